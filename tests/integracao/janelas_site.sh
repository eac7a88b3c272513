#!/usr/bin/env bash
# A site that asks for 150 new windows on one click, in the real app: the shell opens one new tab for it and says
# once that the site tried to open more; the same page's own load, with no click, opens none.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
export QEL_TESTE_URL="http://127.0.0.1:$porta/janelas.html"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "mensagem: qel-teste:janelas carregou" 90 || falha "a página das janelas não carregou"
esperar_log "tela: MOSTRADA" 30 || falha "a aba não foi mostrada"
ROTULO=$(grep -F "criar: pedido ($QEL_TESTE_URL)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba"
sleep 1
xdotool mousemove 500 400 click 1
esperar_log "$ROTULO mensagem: qel-teste:janelas pedidas" 15 || falha "o clique não chegou à página"
esperar_log "tela: abrirSite http://127.0.0.1:$porta/aba-b.html?clique-0" 15 || falha "o clique não abriu a primeira janela"
esperar_log "abas: $ROTULO janelas recusadas" 15 || falha "a tela não avisou das janelas recusadas"
sleep 0.3  # the notice's entrance
capturar janelas_site
esperar_log "mensagem: qel-teste:aba-b carregou" 30 || falha "a aba nova não carregou"
# The tab that opened is the click's first; nothing of the page's load, no other of the click.
[ "$(grep -cF "criar: pedido (http://127.0.0.1:$porta/aba-b.html?" "$QEL_TESTE_LOG")" -eq 1 ] || falha "abriu mais de uma aba: $(grep -cF "criar: pedido (http://127.0.0.1:$porta/aba-b.html?" "$QEL_TESTE_LOG")"
grep -qF "aba-b.html?sem-gesto-" "$QEL_TESTE_LOG" && falha "a página abriu uma janela sem clique"
[ "$(grep -cF "abas: $ROTULO janelas recusadas" "$QEL_TESTE_LOG")" -eq 1 ] || falha "o aviso veio mais de uma vez"
echo "ok: um clique com 150 pedidos abriu uma aba, e a tela avisou uma vez"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
