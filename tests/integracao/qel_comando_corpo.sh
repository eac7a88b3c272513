#!/usr/bin/env bash
# qel-comando reads a body from the line, from @arquivo or from standard input; bodies past the 128 KiB limit
# of one argument go through the last two.
set -euo pipefail
cmd="$QEL_BIN/ferramentas/qel-comando"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME="$tmp/dados" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
falhou=0
confere() {  # name, expected first line, command...
  local nome="$1" esperado="$2"; shift 2
  local saida
  saida=$("$@" 2>&1 | head -n1) || true
  if [ "$saida" != "$esperado" ]; then echo "FALHOU $nome: '$saida' (esperava '$esperado')"; falhou=1; else echo "ok $nome"; fi
}
python3 -c 'import json; print(json.dumps({"msg": "x" * 300000}))' > "$tmp/grande.json"
confere "na linha" "null" "$cmd" teste_marca '{"msg":"oi"}'
confere "de arquivo, 300 KB" "null" "$cmd" teste_marca "@$tmp/grande.json"
confere "da entrada padrão, 300 KB" "null" bash -c "\"$cmd\" teste_marca - < \"$tmp/grande.json\""
confere "arquivo que falta" "não consegui ler o corpo de $tmp/falta.json" "$cmd" teste_marca "@$tmp/falta.json"
confere "corpo aninhado demais" \
  "argumento \`msg\` inválido no comando \`teste_marca\`: corpo da chamada: JSON inválido na posição 513: aninhamento passa do limite de 512 níveis" \
  bash -c "python3 -c 'print(\"{\" + \"[\" * 100000)' | \"$cmd\" teste_marca -"
exit $falhou
