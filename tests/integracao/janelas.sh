#!/usr/bin/env bash
# Floating windows and split screen in the real app, with two fixture sites on 127.0.0.1 opened by the test mode:
# "Dividir tela" in the site menu puts them side by side under their frame bars; dragging the resize corner of a
# frame bar makes the window smaller; dragging the bar moves the tab and its frame bar together, step by step, and
# a release past the stage's left edge snaps the window to the left half. Then, on the start page, a right click on
# the search field shows the engine's own menu and a right click elsewhere the shell's shortcut menu.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

servir_fixtures
A="http://127.0.0.1:$porta/aba-a.html"
B="http://127.0.0.1:$porta/aba-b.html"
export QEL_TESTE_URL="$A|$B"
# The bars keep the theme's colour, so a pixel tells a site from the shell.
export QEL_SEM_COR=1

AZUL=2266cc     # site B
VERDE=22aa66    # site A
LINHA=2e8b30    # the active frame bar's top line (light theme)
e() { [ "$(pixel "$1" "$2")" = "$3" ]; }
nao() { [ "$(pixel "$1" "$2")" != "$3" ]; }

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
for s in "$A" "$B"; do esperar_log "tela: abrirSite $s" 90 || falha "a página não abriu $s"; done
esperar '[ "$(grep -cF "tela: MOSTRADA" "$QEL_TESTE_LOG")" -ge 2 ]' 60 || falha "as duas abas não apareceram"
# The window is 900 × 620 at the screen's corner; the stage is x 76..900, y 44..620. B, opened last, is shown.
esperar "e 500 300 $AZUL" 15 || falha "o palco não mostra B (pixel $(pixel 500 300))"

# The site menu "…" and its row "Dividir tela": with one other tab, the two go side by side, B (active) on the left.
xdotool mousemove 733 22 click 1
# The menu drawn over B where its row is.
esperar "nao 360 355 $AZUL" 10 || falha "o menu do site não abriu"
tela_quieta || true  # its entrance
xdotool mousemove 360 355 click 1
esperar "e 282 300 $AZUL && e 694 300 $VERDE" 15 || falha "dividir não pôs os dois lado a lado ($(pixel 282 300) $(pixel 694 300))"
esperar "e 282 45 $LINHA" 15 || falha "sem a moldura da janela ativa (pixel $(pixel 282 45))"
nao 282 60 "$AZUL" || falha "a moldura não cobre o topo da janela"
capturar_quieta janelas-divididas
echo "ok: dividir a tela mostra B e A lado a lado, cada um sob a sua moldura"

# The resize corner of B's bar (its buttons sit at the bar's right end: maximise, resize, close): 40 px narrower and
# shorter, so the window is 372 × 536 and the stage shows right of and below it.
xdotool mousemove 437 60 mousedown 1
sleep 0.3  # the press held, as a hand does before it drags
for i in 1 2; do xdotool mousemove_relative --sync -- -20 -20; sleep 0.2; done  # a hand's steps, one at a time
xdotool mouseup 1
# The pointer ended over the tab strip: away from it, before the tab preview comes up over the stage. The page's
# right edge (x 448 now) is its 10 px scroll bar, the recolouring's thin one: the page's own colour ends left of it.
xdotool mousemove 600 400
esperar "e 430 300 $AZUL && nao 452 300 $AZUL && e 300 576 $AZUL && nao 300 584 $AZUL" 10 ||
  falha "o canto não mudou o tamanho ($(pixel 430 300) $(pixel 452 300) $(pixel 300 576) $(pixel 300 584))"
echo "ok: o canto da moldura muda o tamanho da janela"

# Moving by the bar, 30 px right and 6 px down a step: at every step the bar's top line and the site below it
# start at the same new left edge.
xdotool mousemove 150 60 mousedown 1
sleep 0.3  # the press held, as a hand does before it drags
for k in 1 2 3 4 5; do
  xdotool mousemove_relative --sync 30 6
  x=$((76 + 30 * k)); y=$((44 + 6 * k))
  esperar "e $((x + 6)) $((y + 1)) $LINHA && e $((x + 6)) $((y + 60)) $AZUL && nao $((x - 6)) $((y + 60)) $AZUL" 5 ||
    { capturar janelas-passo-falhou; falha "passo $k: a aba e a moldura não estão juntas em x $x ($(pixel $((x + 6)) $((y + 1))) $(pixel $((x + 6)) $((y + 60))) $(pixel $((x - 6)) $((y + 60))))"; }
  [ "$k" -eq 3 ] && capturar janelas-arrastando
done
echo "ok: arrastar a moldura leva a aba e a moldura juntas, passo a passo"

# On to the left, past the stage's edge by 90 px: the release snaps the window to the left half, full height.
for i in 1 2 3 4; do xdotool mousemove_relative --sync -- -60 0; sleep 0.15; done  # a hand's steps, one at a time
sleep 0.3  # the pointer at rest before the release
xdotool mouseup 1
# (B's colour ends 10 px left of its half's edge, at 488: its scroll bar.)
esperar "e 300 610 $AZUL && e 470 300 $AZUL && e 496 300 $VERDE && e 282 45 $LINHA" 10 ||
  falha "soltar além da borda esquerda não encaixou na metade ($(pixel 300 610) $(pixel 470 300) $(pixel 496 300) $(pixel 282 45))"
capturar janelas-encaixe
echo "ok: soltar além da borda esquerda encaixa a janela na metade esquerda"

# The start page: a right click on the search field gets the engine's menu (a popup window of its own); elsewhere
# the shell's shortcut menu.
marco
xdotool mousemove 37 95 click 1
esperar_depois "historico: vista inicio" 20 || falha "o trilho não levou à página inicial"
tela_quieta 5 || true  # the view's entrance
antes=$(xwininfo -root -children | grep -c '^ *0x')
janelas_antes=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
# menu_a_vista: one of the windows made since janelas_antes (the engine's menu) is on the screen.
menu_a_vista() {
  local w
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | grep -vxF -f <(printf '%s\n' "$janelas_antes")); do
    xwininfo -id "$w" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
  done
  return 1
}
xdotool mousemove 488 322 click 3
esperar '[ "$(xwininfo -root -children | grep -c "^ *0x")" -gt "$antes" ]' 10 || falha "o botão direito no campo não abriu o menu do motor"
capturar_quieta janelas-menu-do-campo
grep -qF "tela: menu de atalhos aberto" "$QEL_TESTE_LOG" && falha "o campo de texto abriu o menu de atalhos"
xdotool key Escape
esperar '! menu_a_vista' 10 || falha "o Escape não fechou o menu do motor"
xdotool mousemove 488 560 click 3
esperar_log "tela: menu de atalhos aberto" 10 || falha "o botão direito fora do campo não abriu o menu de atalhos"
capturar_quieta janelas-menu-atalhos
echo "ok: botão direito no campo dá o menu do motor; fora dele, o menu de atalhos"

# The menu's last row opens the settings screen, captured as WebKit draws it (its behaviour is in the page tests).
marcar_tela
xdotool mousemove 600 533 click 1
capturar_nova janelas-config-atalhos
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
