#!/usr/bin/env bash
# A build with nothing changed does no work, even when it configures again first (scripts/compilar configures at
# every run): a small project built with the shared helpers of cmake/Qel.cmake, configured, built, configured again,
# must have nothing left to build. And the build's summary counts the project's own compiles: the empty file every
# library carries is not one of them.
set -euo pipefail
fonte="${QEL_FONTE:-$(cd "$(dirname "$0")/../.." && pwd)}"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

mkdir -p "$TMP/p/um" "$TMP/p/dois"
ln -s "$fonte/cmake" "$TMP/p/cmake"  # the helpers find their own files beside the project's sources
cat >"$TMP/p/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(pequeno CXX)
include(cmake/Qel.cmake)
qel_biblioteca(um DIR \${PROJECT_SOURCE_DIR}/um)
qel_biblioteca(dois DIR \${PROJECT_SOURCE_DIR}/dois DEPS um)
add_executable(programa \${PROJECT_SOURCE_DIR}/programa.cpp)
target_link_libraries(programa PRIVATE dois)
CMAKE
printf 'int um() { return 1; }\n' >"$TMP/p/um/a.cpp"
printf 'int um_b() { return 2; }\n' >"$TMP/p/um/b.cpp"
printf 'int um();\nint dois() { return um() + 1; }\n' >"$TMP/p/dois/a.cpp"
printf 'int dois();\nint main() { return dois() == 2 ? 0 : 1; }\n' >"$TMP/p/programa.cpp"

configurar() { cmake -S "$TMP/p" -B "$TMP/b" -G Ninja >"$TMP/configurar.out" 2>&1 || { cat "$TMP/configurar.out" >&2; falha "não configurou"; }; }
configurar
cmake --build "$TMP/b" >"$TMP/compilar.out" 2>&1 || { cat "$TMP/compilar.out" >&2; falha "não compilou"; }
"$TMP/b/programa" || falha "o programa de teste não rodou"
for vez in 1 2; do
  configurar
  # A dry run cannot tell: it stops at the check of the sources' globs. The build itself may only check them.
  feito=$(cmake --build "$TMP/b" 2>&1) || { echo "$feito" >&2; falha "não compilou de novo"; }
  if grep -E '^\[[0-9]+/[0-9]+\]' <<<"$feito" | grep -qv 'Re-checking globbed directories'; then
    falha "depois de configurar de novo (vez $vez), sem nada mudado, a compilação ainda fez:"$'\n'"$feito"
  fi
done
echo "ok: configurar de novo sem mudar nada não deixa nada para compilar"

# The summary: the empty file's hits are left out; group files and sources count.
printf '%s\n' "# qel_vazio.cpp" direct_cache_hit "# $fonte/build/release/qel_vazio.cpp" direct_cache_hit \
  "# src/abas/abas.cpp" cache_miss "# build/release/src/qel_abas_grupos/src_abas_0.cpp" direct_cache_hit \
  "# src/base/log.cpp" preprocessed_cache_hit >"$TMP/registro.log"
resumo=$(cd "$fonte" && bash scripts/relatorio_ccache "$TMP/registro.log")
[ "$resumo" = "cache do compilador: 2 de 3 compilações (66.7 %) vieram do cache; compiladas de novo: 1 (src/abas/abas.cpp)" ] ||
  falha "o resumo do cache foi: $resumo"
printf '%s\n' "# qel_vazio.cpp" direct_cache_hit "# qel_vazio.cpp" direct_cache_hit >"$TMP/so_vazio.log"
resumo=$(cd "$fonte" && bash scripts/relatorio_ccache "$TMP/so_vazio.log")
[ "$resumo" = "cache do compilador: nenhuma compilação aproveitável" ] || falha "só o arquivo vazio deu: $resumo"
echo "ok: o resumo do cache conta só as fontes do projeto"
