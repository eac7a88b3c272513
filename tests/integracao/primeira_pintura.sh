#!/usr/bin/env bash
# The first paint does not wait for the site icons: with both icon services never answering (a dead network, a name
# server that does not reply), the start page is painted at once, and the icons are still asked for afterwards.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/servidor_mudo.py" >"$TMP/mudo.porta" 2>"$TMP/mudo.pedidos" &
PIDS+=($!)
mudo="http://127.0.0.1:$(porta_de "$TMP/mudo.porta")" || falha "o serviço mudo não começou"
printf '{"*":"http://127.0.0.1:9","icones_sites":"%s","favicons":"%s"}\n' "$mudo" "$mudo" >"$TMP/enderecos.json"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
# Painted: the window shows more than its background colour (the logo, the search box, the rail).
pintada() { import -window root -crop 900x620+0+0 "$TMP/tela.png" && [ "$(identify -format %k "$TMP/tela.png")" -gt 16 ]; }
esperar pintada 30 || falha "a página não foi pintada enquanto os ícones esperavam resposta"
capturar primeira_pintura
esperar '[ -s "$TMP/mudo.pedidos" ]' 30 || falha "os ícones dos sites não foram pedidos depois da carga"
grep -q "^/ip3/" "$TMP/mudo.pedidos" || falha "os pedidos ao serviço de ícones não foram os esperados: $(head -3 "$TMP/mudo.pedidos")"
echo "ok: a página foi pintada com os serviços de ícones mudos, e os ícones foram pedidos depois"
