#!/usr/bin/env bash
# fonte_noticias through qel-comando (the real dispatcher and set-up's states) over a data folder holding a
# radar/noticias.json fixture dated from now: the matching headlines of the last three days, newest first.
set -euo pipefail
: "${QEL_COMANDO:?}"
export ASAN_OPTIONS=detect_leaks=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/dados QEL_SEM_CLASSIFICADOR=1
pasta=$XDG_DATA_HOME/br.qel.navegador/radar
mkdir -p "$pasta"
agora=$(date +%s)
cat >"$pasta/noticias.json" <<JSON
[{"titulo":"Eleições municipais: o calendário","url":"https://a.exemplo/1","dominio":"a.exemplo","publicada":$((agora - 3600))},
 {"titulo":"Reeleição em debate","url":"https://a.exemplo/2","dominio":"a.exemplo","publicada":$((agora - 60))},
 {"titulo":"Eleição antiga","url":"https://b.exemplo/3","dominio":"b.exemplo","publicada":$((agora - 400000))},
 {"titulo":"Resultado da eleição","url":"https://b.exemplo/4","dominio":"b.exemplo","publicada":$((agora - 120))}]
JSON
falha() { echo "FALHOU: $*" >&2; exit 1; }
r=$("$QEL_COMANDO" fonte_noticias '{"termo":"eleição"}' 2>"$tmp/erro" | head -1)
esperado="[{\"titulo\":\"Resultado da eleição\",\"url\":\"https://b.exemplo/4\",\"dominio\":\"b.exemplo\",\"publicada\":$((agora - 120))},{\"titulo\":\"Eleições municipais: o calendário\",\"url\":\"https://a.exemplo/1\",\"dominio\":\"a.exemplo\",\"publicada\":$((agora - 3600))}]"
[ "$r" = "$esperado" ] || { cat "$tmp/erro"; falha "veio $r"; }
[ "$("$QEL_COMANDO" fonte_noticias '{"termo":"notícias"}' 2>/dev/null | head -1)" = "[]" ] || falha "só palavras de notícia deveria dar []"
echo "fonte_noticias: ok"
