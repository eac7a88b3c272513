#!/usr/bin/env bash
# The history survives the process: each qel-comando run loads historico.json as set-up does and writes its last
# changes when it ends, so a search recorded by one run is listed by the next; a corrupt file reads as empty and is
# kept aside.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_comando_preparar
confere "registra" "null" "$cmd" historico_busca '{"termo":"  gatos  "}'
arquivo=$(find "$tmp/dados" -name historico.json)
[ -n "$arquivo" ] || { echo "FALHOU: historico.json não foi gravado ao sair"; exit 1; }
confere "a próxima execução lista" '["gatos"]' bash -c "\"$cmd\" historico_listar '{\"filtro\":\"GAT\"}' | python3 -c 'import json,sys; print(json.dumps([i[\"url\"] for i in json.load(sys.stdin)]))'"
confere "visitados" '[]' "$cmd" historico_visitados '{"urls":["gatos"]}'
printf '[{"id":1,"id":1}]' > "$arquivo"
# An unreadable file lists as empty and is kept aside, as it was, before anything can write over it.
confere "arquivo corrompido lê vazio" '[]' bash -c "\"$cmd\" historico_listar '{\"filtro\":\"\"}' 2>/dev/null"
confere "arquivo corrompido guardado" '[{"id":1,"id":1}]' cat "$arquivo.ilegivel"
exit $falhou
