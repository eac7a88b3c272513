#!/usr/bin/env bash
# QEL_TESTE_URL end to end: the shell page opens the fixture as a site tab, and the test log holds its creation,
# its document and load lines and the fixture's own message; then a real click and key reach the site's page.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
export QEL_TESTE_URL="http://127.0.0.1:$porta/site.html"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "criar: pedido ($QEL_TESTE_URL)" 90 || falha "a página não pediu a aba"
esperar_log "criar: aba criada" 30 || falha "a aba não foi criada"
esperar_log "DOM pronto" 30 || falha "sem DOM pronto"
esperar_log "carregando: terminou" 30 || falha "a carga não terminou"
esperar_log "mensagem: qel-teste:fixture carregou" 30 || falha "a mensagem da fixture não chegou"
grep -qE '^ *[0-9]+ ms  site-[0-9]+-[0-9a-f]{4} criar: aba criada$' "$QEL_TESTE_LOG" || falha "rótulo da aba fora do formato"
echo "ok: a aba de teste abriu e falou com o Qel"
# A click in the stage and a key typed there reach the site's own page (the window sits at the screen's corner), once
# the tab is shown and drawn.
esperar_log "tela: MOSTRADA" 30 || falha "a aba não foi mostrada"
tela_quieta 5 || true
xdotool mousemove 500 300 click 1
esperar_log "mensagem: qel-teste:clique" 15 || falha "o clique não chegou à página do site"
xdotool key x
esperar_log "mensagem: qel-teste:tecla:x" 15 || falha "a tecla não chegou à página do site"
echo "ok: clique e tecla chegaram à página do site"
capturar_quieta teste_url
