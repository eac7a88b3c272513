#!/usr/bin/env bash
# qel-comando reads a body from the line, from @arquivo or from standard input; bodies past the 128 KiB limit
# of one argument go through the last two.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar
python3 -c 'import json; print(json.dumps({"msg": "x" * 300000}))' > "$tmp/grande.json"
confere "na linha" "null" "$cmd" teste_marca '{"msg":"oi"}'
confere "de arquivo, 300 KB" "null" "$cmd" teste_marca "@$tmp/grande.json"
confere "da entrada padrão, 300 KB" "null" bash -c "\"$cmd\" teste_marca - < \"$tmp/grande.json\""
confere "arquivo que falta" "não consegui ler o corpo de $tmp/falta.json" "$cmd" teste_marca "@$tmp/falta.json"
confere "corpo aninhado demais" \
  "argumento \`msg\` inválido no comando \`teste_marca\`: corpo da chamada: JSON inválido na posição 513: aninhamento passa do limite de 512 níveis" \
  bash -c "python3 -c 'print(\"{\" + \"[\" * 100000)' | \"$cmd\" teste_marca -"
exit $falhou
