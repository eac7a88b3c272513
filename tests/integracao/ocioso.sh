#!/usr/bin/env bash
# The real app with one site tab given on the command line, once nobody touches it: nothing of ours keeps asking
# the engine for frames. The site's own page, once it has rested, sees none of the timers and animation frames of
# the scripts the app adds to it fire (the page counts them itself, fixtures/parada.html); a click that makes it
# turn dark still gets it recoloured. The shell page never asks for the memory reservation, which Linux does not
# keep. The shell page holds no text cursor behind a site, neither after the start (the start page
# put the focus in its search box) nor after a site opened from the box by typing its address and Enter: a caret
# left in a field that is no longer drawn blinks on, a repaint of the page and a frame of the window twice a second.
# The shell page's freeze clock, a timer that only measures its own lateness and runs while the page is in use (here
# the pointer just moved over its rail), still sees the page stopped for half a second (the app's web processes
# stopped and let go): the freeze reaches travadas.log (late by the half second less the part of a tick, 250 ms at
# most, that had passed when it stopped). Screenshots of the box with the address and of the site opened from it.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
"$QEL" "http://127.0.0.1:$porta/parada.html" >"$TMP/qel.out" 2>&1 &
QPID=$!
PIDS+=($QPID)
esperar_log "DOM pronto" 90 || falha "o site não carregou"
esperar_log "telas: vista site " 30 || falha "a página não disse que mostra o site"
janela_principal

ultimo_cursor() { grep -F "telas: cursor de texto " "$QEL_TESTE_LOG" | tail -1 | sed 's/.*telas: cursor de texto //'; }
sem_cursor() {  # ONDE
  esperar '[ "$(ultimo_cursor)" = nenhum ]' 10 || falha "$1, o cursor de texto ficou em: $(ultimo_cursor)"
}
sem_cursor "com o site da linha de comando na tela"
echo "ok: com o site da linha de comando na tela, a página da casca não guarda cursor de texto"

esperar_log "mensagem: qel-teste:parada " 60 || falha "o site parado não relatou o que disparou nele"
PARADA_RELATO=$(grep -F "mensagem: qel-teste:parada " "$QEL_TESTE_LOG" | head -1 | sed 's/.*qel-teste:parada //')
[ "${PARADA_RELATO%% *}" = 0 ] || falha "no site parado, os scripts do app ainda disparam: $PARADA_RELATO"
capturar ocioso_parada
echo "ok: no site parado, nenhum temporizador nem quadro dos scripts do app disparou"
# Linux keeps nothing resident for a process that asks: by now (12 s after the site loaded) the page has asked for
# no memory reservation, each of which left a line in travadas.log (every 5 s, and when the tabs on screen changed).
TRAVADAS="$XDG_DATA_HOME/br.qel.navegador/travadas.log"
[ -f "$TRAVADAS" ] || falha "sem travadas.log (a abertura da página anota nele)"
RESERVAS=$(awk -F "\t" '$2 == "reserva"' "$TRAVADAS")
[ -z "$RESERVAS" ] || falha "a página pediu a reserva de memória, que o Linux não guarda: $(head -3 <<<"$RESERVAS")"
echo "ok: a página não pediu a reserva de memória, que o Linux não guarda"
# Resting is not sleeping: a click that makes the site turn itself dark (a rule its script changes, which no
# observer is told of) has the recolouring read the background again; in the light theme the dark site is inverted.
xdotool mousemove 500 300 click 1
esperar_log "mensagem: qel-teste:parada escura " 30 || falha "o site parado não relatou o clique"
PARADA_FILTRO=$(grep -F "mensagem: qel-teste:parada escura " "$QEL_TESTE_LOG" | head -1 | sed 's/.*qel-teste:parada escura //')
[[ "$PARADA_FILTRO" == *invert* ]] || falha "o site que escureceu depois do clique não foi recolorido (filtro: $PARADA_FILTRO)"
echo "ok: o site que escureceu depois de um clique foi recolorido ($PARADA_FILTRO)"

# A new tab: the start page, its box with the focus; the address typed there opens the site over it.
xdotool key --clearmodifiers ctrl+t
esperar '[ "$(ultimo_cursor)" = busca ]' 10 || falha "Ctrl+T não pôs o cursor na busca do início ($(ultimo_cursor))"
marco
xdotool type --delay 20 "http://127.0.0.1:$porta/aba-b.html"
capturar_quieta ocioso_endereco
xdotool key Return
esperar_depois "telas: vista site " 30 || falha "o endereço digitado não abriu o site"
esperar_depois "DOM pronto" 30 || falha "o site digitado não carregou"
sem_cursor "com o site aberto pela busca na tela"
capturar_quieta ocioso_site
echo "ok: com o site aberto pela busca na tela, a página da casca não guarda cursor de texto"

# A freeze of the shell page in use: the pointer over its rail, then the app's web processes, the shell page's among
# them, stopped for half a second.
WEB=$(ps --ppid "$QPID" -o pid=,comm= | awk '$2 ~ /^WebKitWebProces/ { print $1 }')
[ -n "$WEB" ] || falha "sem os processos web do app"
xdotool mousemove 37 400 sleep 0.1 mousemove 37 420
dormir 0.5
PARADA=$(date +%s%3N)
# A process of the list may end by itself meanwhile (a primed search tab falls asleep with a site on screen).
kill -STOP $WEB 2>/dev/null || true
dormir 0.5
kill -CONT $WEB 2>/dev/null || true
esperar '[ -f "$TRAVADAS" ] && awk -F "\t" '"'"'$2 == "relogio" && $1 >= '"$PARADA"' && $3 + 0 >= 250 { achou = 1 } END { exit !achou }'"'"' "$TRAVADAS"' 25 ||
  falha "a parada da página da casca não chegou ao registro de travadas: $(cat "$TRAVADAS" 2>/dev/null)"
echo "ok: a parada da página da casca chegou ao registro de travadas ($(awk -F "\t" '$2 == "relogio"' "$TRAVADAS" | tail -1 | cut -f3))"
