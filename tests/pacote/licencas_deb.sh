#!/usr/bin/env bash
# The copyright file of the Debian package comes from what the build bundles (scripts/licencas_deb.py), on a small
# tree of its own: the npm files of the asset table, the packages of the office bundles, what the build files read
# from node_modules and a library copied from npm each get their stanza and their licence's text; a component with
# no line in the licence table, a licence that is not the one the package states, and a library of unknown origin
# each fail the package.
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
tabela() {
  printf '# componentes\n'
  printf 'fonte-a\tExpat\t2020 A\n@escopo/editor\tISC\t2021 E\nruntime\tApache-2.0\tR Inc.\nlista\t0BSD\tL\n'
  printf 'runtime::tls\tBSD-3-clause\tT Project\n'
}
gerar() { python3 "$fonte/scripts/licencas_deb.py" "$R" "$B" "$P" "$TMP/copyright" 2>"$TMP/erro"; }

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
    "Files: node_modules/runtime/libruntime.so\nCopyright: R Inc.\n T Project (tls)\nLicense: Apache-2.0 and BSD-3-clause",
    "License: Expat\n Permission is hereby granted",
    "License: ISC\n Permission to use, copy, modify",
    "License: BSD-3-clause\n Redistribution and use",
    "/usr/share/common-licenses/Apache-2.0",
]:
    assert trecho in t, trecho
PY
echo "ok: cada componente com a sua estrofe e o texto de cada licença"

# casos: what breaks the package, and the text that says why.
casos=(
  "sem linha|grep -v '^@escopo/editor' |sem licença em pacote/licencas.tsv: @escopo/editor@1.0.0"
  "outra licença|sed 's/^fonte-a\tExpat/fonte-a\tISC/' |fonte-a@1.0.0 declara a licença Expat"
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
