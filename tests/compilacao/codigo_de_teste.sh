#!/usr/bin/env bash
# The code only tests use stays out of the program a person runs: a product build (no QEL_CODIGO_DE_TESTE, as the
# release preset, `make run` and the Debian package build) compiles the *_de_produto.cpp side of each test switch
# and no *_de_teste.cpp, and its asset table gets no test probes' script (app-teste.js); the test build (QEL_BIN,
# this suite's own) has both. Configuring is enough to tell: the compile groups and the generator's command are
# written then (the bundler of the shell page's script is asked for the probes' bundle only in a test build).
set -euo pipefail
fonte="${QEL_FONTE:-$(cd "$(dirname "$0")/../.." && pwd)}"
teste="${QEL_BIN:?defina QEL_BIN}"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

cmake -S "$fonte" -B "$TMP/produto" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$TMP/configurar.log" 2>&1 ||
  { tail -20 "$TMP/configurar.log" >&2; falha "a compilação de produto não configurou"; }

# compila PASTA PADRAO: a source the build at PASTA compiles (directly, or included by one of its compile groups).
compila() {
  grep -rqE "$2" "$1/build.ninja" && return 0
  grep -rqsE "#include \"[^\"]*$2\"" "$1"/src/*_grupos "$1"/tests/*_grupos 2>/dev/null
}
gera_teste() { grep -qE 'empacotar_app\.mjs .*--com-teste' "$1/build.ninja"; }

compila "$TMP/produto" 'gravar_devagar_de_produto\.cpp' || falha "a compilação de produto não compila gravar_devagar_de_produto.cpp"
! compila "$TMP/produto" '_de_teste(_test)?\.cpp' || falha "a compilação de produto compila código de teste: $(grep -rhoE '[^/" ]*_de_teste(_test)?\.cpp' "$TMP/produto/build.ninja" "$TMP"/produto/src/*_grupos | sort -u | tr '\n' ' ')"
! gera_teste "$TMP/produto" || falha "a tabela de ativos da compilação de produto leva o app-teste.js"
compila "$teste" 'gravar_devagar_de_teste\.cpp' || falha "a compilação de teste ($teste) não compila gravar_devagar_de_teste.cpp"
gera_teste "$teste" || falha "a tabela de ativos da compilação de teste não leva o app-teste.js"
echo "ok: o código só de teste fica fora da compilação de produto e dentro da de teste"
