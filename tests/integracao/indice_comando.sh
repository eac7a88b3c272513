#!/usr/bin/env bash
# indice_buscar and indice_aquecer through qel-comando against a generated index on a local range server: the
# ranked JSON array, then [] with the server gone, and a missing term refused by the command layer. Then servers
# that cut short or stall one page pack: the other pages still come, the search says what it went without, and
# the stalled pack is asked once for three searches.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar
bin="$QEL_BIN/ferramentas"
printf 'https://www.casa.example/\tCasa Azul\tcasa azul praia\nhttps://sao.example/guia\tSão Paulo guia\tcidade casa\nhttps://praia.example/\tPraia\tpraia azul mar\n' > "$tmp/corpus.tsv"
"$bin/qel-indice-fixture" "$tmp/corpus.tsv" "$tmp/indice" --layout dividido --bits-local 4 --paginas-por-arquivo 2 \
  --paginas-por-bloco 1 --fatias 16 --partes 2 >/dev/null
# servidor ARGUMENTOS...: a range server of the index with those switches; sets $porta and $servidor_pid, and
# points the index setting at it (its requests are logged in $tmp/servidor.log).
servidor() {
  : > "$tmp/porta"
  python3 -u "$QEL_FONTE/tests/falsos/servidor_indice.py" "$tmp/indice" "$@" > "$tmp/porta" 2> "$tmp/servidor.log" &
  servidor_pid=$!
  PIDS+=("$servidor_pid")
  porta=""
  for ((i = 0; i < 100; i++)); do
    porta=$(head -n1 "$tmp/porta")
    [ -n "$porta" ] && break
    sleep 0.1
  done
  [ -n "$porta" ] || { echo "o servidor do índice não começou"; exit 1; }
  echo "{\"indice_web\":\"http://127.0.0.1:$porta/rel/indice-\"}" > "$tmp/enderecos.json"
}
servidor
export QEL_TESTE_ENDERECOS="$tmp/enderecos.json"

# Three words, so no two pages tie (pages matching the same number of words at the same list positions keep the
# order their lists were summed in, which concurrent lookups do not fix).
confere "busca" '[{"url":"https://www.casa.example/","titulo":"Casa Azul","resumo":"","dominio":"casa.example"},{"url":"https://praia.example/","titulo":"Praia","resumo":"","dominio":"praia.example"},{"url":"https://sao.example/guia","titulo":"São Paulo guia","resumo":"","dominio":"sao.example"}]' \
  "$bin/qel-comando" indice_buscar '{"termo":"Casa azul praia"}'
confere "sem palavras" "[]" "$bin/qel-comando" indice_buscar '{"termo":"de la"}'
confere "aquecer" "null" "$bin/qel-comando" indice_aquecer
confere "sem termo" "argumento \`termo\` inválido no comando \`indice_buscar\`: chave obrigatória ausente" \
  "$bin/qel-comando" indice_buscar '{}'
kill "$servidor_pid"; wait "$servidor_pid" 2>/dev/null || true
confere "servidor parado" "[]" "$bin/qel-comando" indice_buscar '{"termo":"casa azul"}'
confere "aquecer sem servidor" "null" "$bin/qel-comando" indice_aquecer

# Page 2 ("Praia") lies alone in p1.pack; pages 0 and 1 in p0.pack.
sem_praia='[{"url":"https://www.casa.example/","titulo":"Casa Azul","resumo":"","dominio":"casa.example"},{"url":"https://sao.example/guia","titulo":"São Paulo guia","resumo":"","dominio":"sao.example"}]'

# regression: a page pack cut short mid-answer ended the collecting of the blocks, and the pages still on their way
# were dropped with nothing said. The cut answer comes first (the others wait 300 ms), so the old collecting kept
# none.
servidor --cortar v3/p1.pack --atraso 300
"$bin/qel-comando" indice_buscar '{"termo":"Casa azul praia"}' > "$tmp/cortado.out" 2> "$tmp/cortado.err" || true
if [ "$(head -n1 "$tmp/cortado.out")" = "$sem_praia" ]; then
  echo "ok pack cortado: as outras páginas vieram"
else
  echo "FALHOU pack cortado: $(cat "$tmp/cortado.out" "$tmp/cortado.err")"; falhou=1
fi
if grep -qF "[indice] a busca ficou sem 1 de 3 blocos de páginas (p1.pack): as páginas deles não estão na resposta" "$tmp/cortado.err"; then
  echo "ok pack cortado dito"
else
  echo "FALHOU pack cortado dito: $(cat "$tmp/cortado.err")"; falhou=1
fi
kill "$servidor_pid"; wait "$servidor_pid" 2>/dev/null || true

# regression: a stalled page pack cost every search its own 8 s time-out. Three searches in one process: the first
# waits it out, the other two do not ask for it.
servidor --parar v3/p1.pack
"$bin/qel-comando" indice_buscar '{"termo":"Casa azul praia"}' indice_buscar '{"termo":"Casa azul praia"}' \
  indice_buscar '{"termo":"Casa azul praia"}' > "$tmp/parado.out" 2> "$tmp/parado.err" || true
if [ "$(head -n3 "$tmp/parado.out")" = "$(printf '%s\n%s\n%s' "$sem_praia" "$sem_praia" "$sem_praia")" ]; then
  echo "ok pack parado: três buscas com as outras páginas"
else
  echo "FALHOU pack parado: $(cat "$tmp/parado.out" "$tmp/parado.err")"; falhou=1
fi
pedidos=$(grep -c "^/rel/indice-v3/p1.pack " "$tmp/servidor.log" || true)
if [ "$pedidos" = 1 ]; then
  echo "ok pack parado pedido uma vez"
else
  echo "FALHOU pack parado pedido $pedidos vezes em três buscas"; falhou=1
fi
kill "$servidor_pid"; wait "$servidor_pid" 2>/dev/null || true
exit $falhou
