#!/usr/bin/env bash
# The shell page's frame in the real app, with a window manager: the page loads with no error bar, both themes
# are captured, the page's minimise and maximise buttons change the window's state, a drag on the rail's empty
# middle moves the window, and the close button hides (background mode on) or quits (off).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v openbox >/dev/null || falha "falta o gerenciador de janelas openbox (scripts/dependencias)"
DADOS="$XDG_DATA_HOME/br.qel.navegador"
# The first close's notice about background mode is another script's (segundo_plano.sh): this profile has seen it.
(umask 077; mkdir -p "$DADOS" && printf 1 >"$DADOS/segundo-plano-avisado")

openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
for i in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; dormir 0.1; done

janela() { xdotool search --onlyvisible --name '^Qel$' 2>/dev/null | head -1; }
geometria() { xdotool getwindowgeometry --shell "$1"; }  # X= Y= WIDTH= HEIGHT=
maximizada() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
sem_erro_na_pagina() { ! grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG"; }
# clicar JANELA X Y: a click at the window's own coordinates.
clicar() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

abrir() {  # abrir TEMA: starts the app with that theme and waits for its page
  QEL_TESTE_TEMA=$1 "$QEL" >"$TMP/qel-$1.out" 2>&1 &
  PID=$!
  PIDS+=($PID)
  esperar_log "pagina: carregou" 90 || falha "a página não carregou ($1)"
  esperar '[ -n "$(janela)" ]' 30 || falha "a janela não apareceu ($1)"
  tela_quieta 5 || true  # fonts and the first frames
  sem_erro_na_pagina || falha "a página mostrou um erro ($1)"
  capturar "moldura-$1"
}

# Light theme, background mode off: the close button ends the process with 0.
mkdir -p "$DADOS" && printf 1 >"$DADOS/segundo-plano-desligado"
abrir claro
W=$(janela)
eval "$(geometria "$W")"
clicar "$W" $((WIDTH - 23)) 22
set +e
timeout 30 tail --pid="$PID" -f /dev/null
wait "$PID"
rc=$?
set -e
[ "$rc" -eq 0 ] || falha "fechar com o segundo plano desligado saiu com $rc"
echo "ok: tema claro sem erro; fechar com o segundo plano desligado encerrou com 0"

# Dark theme, background mode on.
rm -f "$DADOS/segundo-plano-desligado"
: >"$QEL_TESTE_LOG"
abrir escuro
echo "ok: tema escuro sem erro"

W=$(janela)
eval "$(geometria "$W")"
LARGURA=$WIDTH
# The window buttons sit at the bar's right end, 46 px each: minimise, maximise, close.
# On a loaded machine the first click can reach the page before its frame answers clicks: the button is pressed again
# while the window is still there (a second press on a minimised window cannot happen, it is not visible).
for tentativa in 1 2 3; do
  clicar "$W" $((LARGURA - 46 * 2 - 23)) 22
  esperar '[ -z "$(janela)" ]' 10 && break
done
[ -z "$(janela)" ] || falha "minimizar não minimizou"
echo "ok: o botão de minimizar minimizou"
xdotool windowactivate "$W" 2>/dev/null || xdotool windowmap "$W"
esperar '[ -n "$(janela)" ]' 10 || falha "a janela não voltou"
tela_quieta || true  # drawn again

clicar "$W" $((LARGURA - 46 - 23)) 22
esperar "maximizada $W" 10 || falha "maximizar não maximizou"
capturar moldura-maximizada
eval "$(geometria "$W")"
clicar "$W" $((WIDTH - 46 - 23)) 22
esperar "! maximizada $W" 10 || falha "o segundo clique não restaurou"
echo "ok: o botão de maximizar maximiza e restaura"
tela_quieta || true  # drawn again at its size

eval "$(geometria "$W")"
X0=$X; Y0=$Y
# A hand's drag: the press held a moment before the pointer moves, two steps, a moment before the release.
xdotool mousemove --window "$W" 38 400 mousedown 1
sleep 0.4  # the press held, as a hand does before it drags
xdotool mousemove_relative --sync 60 40
sleep 0.2  # between two steps of the hand
xdotool mousemove_relative --sync 60 40
sleep 0.4  # the pointer at rest before the release
xdotool mouseup 1
movida() { eval "$(geometria "$W")"; [ $((X - X0)) -ge 80 ] && [ $((Y - Y0)) -ge 50 ]; }
esperar movida 5 || falha "arrastar o trilho não moveu a janela ($X0,$Y0 → $X,$Y)"
echo "ok: arrastar o meio do trilho moveu a janela ($X0,$Y0 → $X,$Y)"

# Background mode on (the default): close hides and the process stays.
clicar "$W" $((WIDTH - 23)) 22
esperar '[ -z "$(janela)" ]' 10 || falha "fechar não escondeu a janela"
esperar_log "pagina: qel-escondida" 10 || falha "a página não soube que foi escondida"
kill -0 "$PID" || falha "fechar com o segundo plano ligado encerrou o processo"
echo "ok: fechar com o segundo plano ligado escondeu a janela"

sem_erro_na_pagina || falha "a página mostrou um erro"
