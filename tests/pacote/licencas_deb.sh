#!/usr/bin/env bash
# The copyright file of the Debian package comes from what the build bundles (scripts/licencas_deb.py), on a small
# tree of its own: the npm files of the asset table, the packages of the office bundles, what the build files read
# from node_modules, a library copied from npm and the header-only Debian libraries a tiny real build compiles into
# its program (Asio, nlohmann/json; not zlib, which is linked, nor the kernel's and X's interface headers) each get
# their stanza and their licence's text; a component with no line in the licence table, a licence that is not the
# one the package states, a line for what the package no longer carries and a library of unknown origin each fail
# the package.
set -euo pipefail
fonte="${QEL_FONTE:-$(cd "$(dirname "$0")/../.." && pwd)}"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

R="$TMP/raiz" B="$TMP/build" P="$TMP/programa"
pacote_npm() {  # pacote_npm PASTA NOME LICENÇA [TEXTO DO ARQUIVO LICENSE]
  mkdir -p "$R/$1"
  printf '{"name": "%s", "version": "1.0.0", "license": "%s"}\n' "$2" "$3" >"$R/$1/package.json"
  [ -z "${4:-}" ] || printf '%s\n' "$4" >"$R/$1/LICENSE"
}
mkdir -p "$R/frontend" "$R/pacote" "$B/frontend/office-pacotes" "$P/lib"
cp -r "$fonte/pacote/licencas" "$R/pacote/"
pacote_npm node_modules/fonte-a fonte-a MIT "Copyright (c) 2020 A"
printf 'x\n' >"$R/node_modules/fonte-a/a.woff2"
pacote_npm node_modules/@escopo/editor @escopo/editor ISC
pacote_npm node_modules/runtime runtime Apache-2.0
cp /bin/true "$R/node_modules/runtime/libruntime.so"
pacote_npm node_modules/lista lista 0BSD
printf 'fontes/a.woff2  fonte-a/a.woff2\n' >"$R/frontend/ativos-npm.txt"
printf 'node_modules/@escopo/editor\n' >"$B/frontend/office-pacotes/pacotes-componentes.txt"
printf 'set(x ${PROJECT_SOURCE_DIR}/node_modules/lista/lista.json)\nset(y ${PROJECT_SOURCE_DIR}/node_modules/runtime/libruntime.so)\n' \
  >"$R/CMakeLists.txt"
cp /bin/true "$P/qel"
cp "$R/node_modules/runtime/libruntime.so" "$P/lib/libruntime.so"
# The program's build: one object that includes two header-only libraries, a linked one and interface headers.
mkdir -p "$TMP/mini"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(mini CXX)\nadd_executable(qel qel.cpp)\ntarget_link_libraries(qel z)\n' >"$TMP/mini/CMakeLists.txt"
printf '#include <asio/version.hpp>\n#include <nlohmann/json_fwd.hpp>\n#include <zlib.h>\n#include <linux/limits.h>\n#include <X11/X.h>\nint main() { return ASIO_VERSION > 0 && PATH_MAX > 0 && zlibVersion() ? 0 : None; }\n' >"$TMP/mini/qel.cpp"
cmake -S "$TMP/mini" -B "$B" -G Ninja >"$TMP/cmake.out" 2>&1 && cmake --build "$B" >>"$TMP/cmake.out" 2>&1 ||
  { cat "$TMP/cmake.out" >&2; falha "a compilação mínima não compilou"; }
tabela() {
  printf '# componentes\n'
  printf 'fonte-a\tExpat\t2020 A\n@escopo/editor\tISC\t2021 E\nruntime\tApache-2.0\tR Inc.\nlista\t0BSD\tL\n'
  printf 'runtime::tls\tBSD-3-clause\tT Project\n'
  printf 'deb:libasio-dev\tBSL-1.0\t2003-2022 Christopher M. Kohlhoff\ndeb:nlohmann-json3-dev\tExpat\t2013-2022 Niels Lohmann\n'
}
gerar() { python3 "$fonte/scripts/licencas_deb.py" "$R" "$B" "$P" /usr/lib/qel "$TMP/copyright" 2>"$TMP/erro"; }

tabela >"$R/pacote/licencas.tsv"
gerar || { cat "$TMP/erro" >&2; falha "uma árvore completa não gerou o copyright"; }
python3 - "$TMP/copyright" <<'PY' || falha "o copyright gerado não tem o que devia"
import sys
t = open(sys.argv[1], encoding="utf-8").read()
for trecho in [
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
    "Files: *\nCopyright: Equipe Qel\nLicense: LicenseRef-proprietary",
    "Files: node_modules/fonte-a/*\nCopyright: 2020 A\nLicense: Expat",
    "Files: node_modules/@escopo/editor/*\nCopyright: 2021 E\nLicense: ISC",
    "Files: node_modules/lista/*\nCopyright: L\nLicense: 0BSD",
    # An installed file from a component: named where the package installs it (once named by the build tree's path,
    # which the installed system does not have, so only "Files: *" matched it).
    "Files: usr/lib/qel/lib/libruntime.so\nCopyright: R Inc.\n T Project (tls)\nLicense: Apache-2.0 and BSD-3-clause",
    "Files: usr/include/asio.hpp usr/include/asio/*\nCopyright: 2003-2022 Christopher M. Kohlhoff\nLicense: BSL-1.0\nComment: libasio-dev ",
    "(Debian), header-only: compiled into qel",
    "Files: usr/include/nlohmann/*\nCopyright: 2013-2022 Niels Lohmann\nLicense: Expat\nComment: nlohmann-json3-dev ",
    "License: BSL-1.0\n Boost Software License",
    "License: Expat\n Permission is hereby granted",
    "License: ISC\n Permission to use, copy, modify",
    "License: BSD-3-clause\n Redistribution and use",
    "/usr/share/common-licenses/Apache-2.0",
]:
    assert trecho in t, trecho
# The component whose only part in the package is that installed file has no stanza of the build tree's path.
assert "Files: node_modules/runtime/" not in t
# Linked, or only interfaces: no stanza of their own.
for fora in ("zlib1g-dev", "linux-libc-dev", "x11proto-dev"):
    assert fora not in t, fora
PY
echo "ok: cada componente com a sua estrofe e o texto de cada licença"

# casos: what breaks the package, and the text that says why.
casos=(
  "sem linha|grep -v '^@escopo/editor' |sem licença em pacote/licencas.tsv: @escopo/editor@1.0.0"
  "outra licença|sed 's/^fonte-a\tExpat/fonte-a\tISC/' |fonte-a@1.0.0 declara a licença Expat"
  "biblioteca compilada sem linha|grep -v '^deb:libasio-dev' |sem licença em pacote/licencas.tsv: deb:libasio-dev"
  "outra licença de uma do Debian|sed 's/^deb:nlohmann-json3-dev\tExpat/deb:nlohmann-json3-dev\tISC/' |nlohmann-json3-dev"
  "linha do que o pacote não leva|sed '\$a exceljs\tExpat\tG R' |em pacote/licencas.tsv sem estar no pacote: exceljs"
)
for caso in "${casos[@]}"; do
  IFS='|' read -r nome filtro esperado <<<"$caso"
  tabela | eval "$filtro" >"$R/pacote/licencas.tsv"
  if gerar; then falha "$nome: o copyright foi gerado"; fi
  grep -qF "$esperado" "$TMP/erro" || falha "$nome: o erro foi $(cat "$TMP/erro")"
  echo "ok: $nome falha o pacote"
done
tabela >"$R/pacote/licencas.tsv"
cp /bin/false "$P/lib/libdesconhecida.so"
if gerar; then falha "uma biblioteca de origem desconhecida entrou"; fi
grep -qF "lib/libdesconhecida.so entra no pacote e não é da Qel" "$TMP/erro" || falha "o erro foi $(cat "$TMP/erro")"
echo "ok: uma biblioteca de origem desconhecida falha o pacote"
