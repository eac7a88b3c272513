#!/usr/bin/env bash
# indice_buscar and indice_aquecer through qel-comando against a generated index on a local range server: the
# ranked JSON array, then [] with the server gone, and a missing term refused by the command layer.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar
bin="$QEL_BIN/ferramentas"
printf 'https://www.casa.example/\tCasa Azul\tcasa azul praia\nhttps://sao.example/guia\tSão Paulo guia\tcidade casa\nhttps://praia.example/\tPraia\tpraia azul mar\n' > "$tmp/corpus.tsv"
"$bin/qel-indice-fixture" "$tmp/corpus.tsv" "$tmp/indice" --layout dividido --bits-local 4 --paginas-por-arquivo 2 \
  --paginas-por-bloco 1 --fatias 16 --partes 2 >/dev/null
: > "$tmp/porta"
python3 -u "$QEL_FONTE/tests/falsos/servidor_indice.py" "$tmp/indice" > "$tmp/porta" 2> "$tmp/servidor.log" &
pid=$!
PIDS+=("$pid")
porta=""
for ((i = 0; i < 100; i++)); do
  porta=$(head -n1 "$tmp/porta")
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || { echo "o servidor do índice não começou"; exit 1; }
echo "{\"indice_web\":\"http://127.0.0.1:$porta/rel/indice-\"}" > "$tmp/enderecos.json"
export QEL_TESTE_ENDERECOS="$tmp/enderecos.json"

# Three words, so no two pages tie (pages matching the same number of words at the same list positions keep the
# order their lists were summed in, which concurrent lookups do not fix).
confere "busca" '[{"url":"https://www.casa.example/","titulo":"Casa Azul","resumo":"","dominio":"casa.example"},{"url":"https://praia.example/","titulo":"Praia","resumo":"","dominio":"praia.example"},{"url":"https://sao.example/guia","titulo":"São Paulo guia","resumo":"","dominio":"sao.example"}]' \
  "$bin/qel-comando" indice_buscar '{"termo":"Casa azul praia"}'
confere "sem palavras" "[]" "$bin/qel-comando" indice_buscar '{"termo":"de la"}'
confere "aquecer" "null" "$bin/qel-comando" indice_aquecer
confere "sem termo" "argumento \`termo\` inválido no comando \`indice_buscar\`: chave obrigatória ausente" \
  "$bin/qel-comando" indice_buscar '{}'
kill "$pid"; wait "$pid" 2>/dev/null || true
confere "servidor parado" "[]" "$bin/qel-comando" indice_buscar '{"termo":"casa azul"}'
confere "aquecer sem servidor" "null" "$bin/qel-comando" indice_aquecer
exit $falhou
