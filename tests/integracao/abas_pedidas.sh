#!/usr/bin/env bash
# The tabs and windows a site asks for, and whose keys and clicks they get, in the real app with a page on 127.0.0.1
# (clicks and keys through the X server). Each way of asking gives what it should: a link or a form with a target,
# window.open without a size, the middle button, Ctrl with a click and Ctrl+Enter on a link, and the right-click
# menu's "Abrir link em nova aba" give a tab with the page kept; only window.open with a size gives a window, of
# that size. The tab on screen has the keyboard: what is typed after a tab the page opened is shown goes to that
# tab's field, none of it to the hidden opener, which reports itself hidden; Ctrl+T answers in a tab whose field
# took the keyboard by itself; a key the shell takes reaches no page, not even its release in the tab shown after
# Ctrl+W, and a page that opens a tab on every key-down gets none from Ctrl+T; a key a slow page left unused while
# Ctrl+T took the keyboard away reaches neither the home box nor costs the page its next key. The engine's confirm
# box takes the mouse. No GLib warning or critical on the way. One app start; screenshots of the menu, the popup and
# the box.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
cc -o "$TMP/fechar_janela" "$(dirname "$0")/fechar_janela.c" -lX11 || falha "não compilei o auxiliar de fechar janela"

servir_fixtures
BASE="http://127.0.0.1:$porta"
URL="$BASE/pedidos.html"
HOSTIL="$BASE/pedidos.html?abrir-na-tecla"
# The hostile copy first, so the tab left of every new one is the pedidos page, shown again when it closes.
export QEL_TESTE_URL="$HOSTIL|$URL"
export QEL_SEM_COR=1

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
rotulo_de() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
esperar_log "tela: abrirSite $HOSTIL" 90 || falha "a página hostil não abriu"
esperar '[ -n "$(rotulo_de "$HOSTIL")" ]' 30 || falha "sem o rótulo da aba hostil"
H=$(rotulo_de "$HOSTIL")
esperar_log "tela: abrirSite $URL" 60 || falha "a página não abriu $URL"
esperar '[ -n "$(rotulo_de "$URL")" ]' 30 || falha "sem o rótulo da aba"
R=$(rotulo_de "$URL")
esperar_log "$R mensagem: qel-teste:pedidos carregou" 60 || falha "a página dos pedidos não carregou"
esperar_log "$R tela: MOSTRADA" 30 || falha "a aba não foi mostrada"
janela_principal
tela_quieta 5 || true

# The point the page saw for a press places the page in the window.
mover_para $((X + 600)) $((Y + 500))
xdotool click 1
esperar_log "$R mensagem: qel-teste:pedidos clique " 20 || falha "o clique não chegou à página"
read -r cx cy <<<"$(grep -F "$R mensagem: qel-teste:pedidos clique " "$QEL_TESTE_LOG" | head -1 | sed 's/.* clique //')"
PX=$((X + 600 - cx)); PY=$((Y + 500 - cy))
sobre() {  # CÉLULA: the real pointer over the cell's middle
  local x y
  read -r x y <<<"$(grep -F "$R mensagem: qel-teste:pedidos ponto $1 " "$QEL_TESTE_LOG" | tail -1 | sed "s/.* ponto $1 //")"
  [ -n "$x" ] || falha "a página não disse onde fica \"$1\""
  mover_para $((PX + x)) $((PY + y))
}
novo_rotulo() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | tail -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

# The strip is laid out anew for the home view, its tabs elsewhere than over a site. Its probe looks every 200 ms
# and writes only what changed (a site shown for less than a look leaves no line): once the screen is still and a
# look has passed, its last line is where the first tab is.
faixa_do_inicio() {
  tela_quieta 3 || true
  dormir 0.3
}

# ---- every kind of request: a tab, the page kept; closing it with Ctrl+W shows the page again ----
# NOME|ALVO|AÇÃO: ALVO is the query of the address asked for; AÇÃO the xdotool words done over the cell.
CASOS=(
  "link com target|?link|link|click 1"
  "formulário com target|?form=1|form|click 1"
  "window.open sem tamanho|?aberta|aberta|click 1"
  "botão do meio|?comum|comum|click 2"
  "Ctrl com clique|?comum|comum|keydown ctrl click 1 keyup ctrl"
)
abriu_aba() {  # NOME ALVO: waits for the tab of $BASE/alvo.html+ALVO, shown with its page, and closes it again
  local alvo="$BASE/alvo.html$2" n
  esperar_depois "$R nova janela: aba $alvo" 20 || { capturar "abas-pedidas-$1"; falha "$1: não pediu uma aba para $alvo"; }
  esperar_depois "tela: abrirSite $alvo" 20 || falha "$1: a tela não abriu a aba"
  esperar '[ -n "$(novo_rotulo "$alvo")" ]' 20 || falha "$1: sem o rótulo da aba nova"
  n=$(novo_rotulo "$alvo")
  esperar_depois "$n mensagem: qel-teste:alvo carregou $2" 30 || falha "$1: a aba nova não carregou"
  esperar_depois "$n tela: MOSTRADA" 30 || falha "$1: a aba nova não foi mostrada"
  esperar_sinal_depois "$n" "foco sim" 20 || falha "$1: a aba nova não ficou com o teclado"
  esperar_depois "$R mensagem: qel-teste:visibilidade hidden" 20 || falha "$1: a página que abriu a aba não ficou escondida"
  marco
  xdotool key --clearmodifiers ctrl+w
  esperar_depois "$R mensagem: qel-teste:visibilidade visible" 20 || falha "$1: Ctrl+W não voltou à página"
  esperar_sinal_depois "$R" "foco sim" 20 || falha "$1: a página mostrada de novo não ficou com o teclado"
}
for caso in "${CASOS[@]}"; do
  IFS='|' read -r nome alvo celula acao <<<"$caso"
  marco
  sobre "$celula"
  # shellcheck disable=SC2086
  xdotool $acao
  abriu_aba "$nome" "$alvo"
done
# Ctrl+Enter on the focused link: the page puts the keyboard on it at an "f" (a click on it would follow it).
marco
xdotool key f
esperar_depois "$R mensagem: qel-teste:pedidos foco no link" 10 || falha "a página não pôs o teclado no link"
xdotool key ctrl+Return
abriu_aba "Ctrl+Enter" "?link"
# The page never went anywhere: it loaded once.
[ "$(grep -cF "$R mensagem: qel-teste:pedidos carregou" "$QEL_TESTE_LOG")" -eq 1 ] || falha "a página dos pedidos saiu do lugar"
# The key the shell took at Ctrl+W is its own to the end: the page shown after it gets no release of it.
grep -qF "$R mensagem: qel-teste:pedidos keyup w" "$QEL_TESTE_LOG" && falha "a página recebeu a tecla do Ctrl+W"
echo "ok: link e formulário com target, window.open sem tamanho, o botão do meio, Ctrl com clique e Ctrl+Enter abrem uma aba e a página fica"

# ---- a key the page was slow to leave unused, while Ctrl+T took the keyboard away ----
# It stays the page's: the home box does not get it, and the page's own next key reaches it.
marco
xdotool key q ctrl+t
esperar_depois "$R mensagem: qel-teste:visibilidade hidden" 20 || falha "Ctrl+T depois da tecla lenta não saiu do site"
xdotool type --delay 40 z
esperar 'tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -q "teclas: busca valor .*z$"' 20 || falha "depois do Ctrl+T, o que se digita não chegou à caixa"
caixa_tem=$(grep -F "teclas: busca valor " "$QEL_TESTE_LOG" | tail -1 | sed 's/.*teclas: busca valor //')
[ "$caixa_tem" = z ] || falha "a caixa recebeu a tecla da página: \"$caixa_tem\""
faixa_do_inicio
marco
clicar_em "barra: aba 2"
esperar_sinal_depois "$R" "foco sim" 20 || falha "a página dos pedidos não voltou com o teclado"
xdotool key x
esperar_depois "$R mensagem: qel-teste:pedidos keydown x" 10 || falha "a primeira tecla depois da volta não chegou à página"
echo "ok: uma tecla que a página demorou a recusar continua dela, e a tecla seguinte chega à página"

# ---- the right-click menu ----
marco
sobre link
xdotool click 3
tela_quieta 3 || true
capturar abas-pedidas-menu
# Down past our submenu and the engine's "open link" to the item in the place of its "open in new window".
xdotool key Down Down Down Return
abriu_aba "o menu" "?link"
echo "ok: \"Abrir link em nova aba\" no menu do botão direito abre uma aba"

# ---- window.open with a size: a window of that size ----
marco
sobre tamanho
xdotool click 1
esperar_depois "$R nova janela: janela-site-0 $BASE/alvo.html?tamanho" 20 || falha "window.open com tamanho não abriu uma janela"
popup() { xdotool search --name '^127\.0\.0\.1$' 2>/dev/null | head -1; }
esperar '[ -n "$(popup)" ]' 20 || falha "a janela do pop-up não apareceu"
W=$(popup)
esperar '[ "$(xdotool getwindowgeometry --shell "$W" | sed -n "s/^WIDTH=//p;s/^HEIGHT=//p" | tr "\n" x)" = 420x320x ]' 10 ||
  falha "o pop-up não tem o tamanho pedido: $(xdotool getwindowgeometry "$W" | tr '\n' ' ')"
grep -qF "tela: abrirSite $BASE/alvo.html?tamanho" "$QEL_TESTE_LOG" && falha "o pop-up com tamanho abriu também uma aba"
# The window shows the page it asked for over the main window: the dark letters of its first line, where the main
# window has only its light bar.
escrito() { [ "$(import -window root -crop 150x18+80+42 -colorspace gray -format '%[fx:minima<0.3]' info: 2>/dev/null)" = 1 ]; }
esperar escrito 20 || { capturar abas-pedidas-popup-falhou; falha "a janela do pop-up não mostra a página"; }
capturar_quieta abas-pedidas-popup
"$TMP/fechar_janela" "$W"
esperar '[ -z "$(popup)" ]' 20 || falha "o pop-up não fechou"
echo "ok: window.open com tamanho abre uma janela de 420x320, e só ela"

# ---- a login page of another host opened on a click: what is typed goes to its field ----
marco
sobre entrar
xdotool click 1
esperar_depois "$R nova janela: aba http://localhost:$porta/alvo.html?entrar" 20 || falha "o clique não pediu a página de entrar"
esperar '[ -n "$(novo_rotulo "http://localhost:$porta/alvo.html?entrar")" ]' 20 || falha "sem o rótulo da página de entrar"
E=$(novo_rotulo "http://localhost:$porta/alvo.html?entrar")
esperar_depois "$E tela: MOSTRADA" 30 || falha "a página de entrar não foi mostrada"
esperar_sinal_depois "$E" "foco sim" 20 || falha "a página de entrar não ficou com o teclado"
marco
xdotool type --delay 40 segredo
esperar_depois "$E mensagem: qel-teste:alvo campo segredo" 20 || falha "o que se digitou não chegou ao campo da página mostrada"
depois_tem "$R mensagem: qel-teste:pedidos key" && falha "a página escondida recebeu teclas: $(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "$R mensagem: qel-teste:pedidos key" | head -3)"
grep -F "$R mensagem: qel-teste:visibilidade " "$QEL_TESTE_LOG" | tail -1 | grep -q 'hidden t=' || falha "a página escondida não se diz escondida"
marco
xdotool key --clearmodifiers ctrl+w
esperar_depois "$R mensagem: qel-teste:visibilidade visible" 20 || falha "Ctrl+W não voltou à página dos pedidos"
echo "ok: o que se digita depois da aba aberta aparecer vai para o campo dela, nada para a página escondida"

# ---- the engine's confirm box takes the mouse ----
# The box sits in the middle of the stage, over the page dimmed to grey. cinzas GEOMETRIA: the grey levels (0-255)
# of a line of the screen, one a line; borda INÍCIO: how many of them from line INÍCIO on are the box's (lighter than
# the dimmed page: even its border lines and the separator between its buttons are).
cinzas() { import -window root -crop "$1" -colorspace gray -depth 8 txt:- 2>/dev/null | sed -n 's/.*gray(\([0-9.]*\)%\{0,1\}).*/\1/p'; }
borda() { awk -v i="$1" 'NR > i { if ($1 < 150) exit; n++ } END { print n + 0 }'; }
caixa() {  # asks the box and sets CX0 CX1 CY1: its left and right edges along its foot, and its foot
  local meio_x=$((PX + (X + WIDTH - PX) / 2)) meio_y=$((PY + (Y + HEIGHT - PY) / 2)) baixo esq dir
  marco
  sobre alerta
  xdotool click 1
  esperar '[ "$(cinzas "1x1+$((meio_x + 300))+$meio_y")" -lt 150 ] && [ "$(cinzas "1x1+$meio_x+$meio_y")" -ge 150 ]' 20 ||
    { capturar abas-pedidas-caixa-falhou; falha "a caixa de confirmação não apareceu"; }
  baixo=$(cinzas "1x$((Y + HEIGHT - meio_y))+$meio_x+$meio_y" | borda 0)
  CY1=$((meio_y + baixo - 1))
  # Along a line just above its foot: below the buttons' labels, inside their row.
  esq=$(cinzas "$((meio_x - X))x1+$X+$((CY1 - 4))" | tac | borda 0)
  dir=$(cinzas "$((X + WIDTH - meio_x))x1+$meio_x+$((CY1 - 4))" | borda 0)
  CX0=$((meio_x - esq + 1)); CX1=$((meio_x + dir - 1))
  [ $((CX1 - CX0)) -gt 100 ] && [ "$baixo" -gt 20 ] || { capturar abas-pedidas-caixa-falhou; falha "a caixa não tem a forma esperada ($CX0-$CX1, pé $CY1)"; }
}
caixa
capturar abas-pedidas-caixa
# OK on the right of the buttons' row at the box's foot, Cancel on its left.
mover_para $(((CX0 + CX1) / 2 + (CX1 - CX0) / 4)) $((CY1 - 20))
xdotool click 1
esperar_depois "$R mensagem: qel-teste:pedidos alerta sim" 10 || { capturar abas-pedidas-caixa-ok; falha "o botão OK da caixa não tomou o clique"; }
caixa
mover_para $(((CX0 + CX1) / 2 - (CX1 - CX0) / 4)) $((CY1 - 20))
xdotool click 1
esperar_depois "$R mensagem: qel-teste:pedidos alerta nao" 10 || falha "o botão Cancelar da caixa não tomou o clique"
echo "ok: a caixa de confirmação responde ao mouse"

# ---- Ctrl+T in a tab whose field took the keyboard by itself ----
marco
sobre campo
xdotool click 1
esperar_depois "tela: abrirSite $BASE/alvo.html?campo" 20 || falha "o link com target não abriu uma aba com o campo"
esperar '[ -n "$(novo_rotulo "$BASE/alvo.html?campo")" ]' 20 || falha "sem o rótulo da aba com o campo"
C=$(novo_rotulo "$BASE/alvo.html?campo")
esperar_sinal_depois "$C" "foco sim" 30 || falha "a aba com o campo não ficou com o teclado"
marco
xdotool key --clearmodifiers ctrl+t
esperar_depois "busca: foco barra" 20 || falha "Ctrl+T na aba com o campo não abriu a busca"
xdotool type --delay 40 ola
esperar_depois "teclas: busca valor ola" 20 || falha "depois do Ctrl+T, o que se digita não chegou à caixa"
depois_tem "$C mensagem: qel-teste:alvo keydown t" && falha "a aba recebeu a tecla do Ctrl+T"
echo "ok: Ctrl+T responde na aba cujo campo tomou o teclado sozinho"

faixa_do_inicio

# ---- a page that opens a tab on every key-down: Ctrl+T is the shell's, never its gesture ----
mostrar_hostil() {
  marco
  clicar_em "barra: aba 1"
  esperar_sinal_depois "$H" "foco sim" 30 || falha "a aba hostil não voltou à tela com o teclado"
}
mostrar_hostil
marco
xdotool key --clearmodifiers ctrl+t
# The page leaves the screen as the home view comes with its box, which takes the keyboard (the box's own mark may
# not come again: the site was on screen for less than its probe's look).
esperar_depois "$H mensagem: qel-teste:visibilidade hidden" 20 || falha "Ctrl+T na página hostil não saiu do site"
xdotool type --delay 40 oi
esperar_depois "teclas: busca valor oi" 20 || falha "Ctrl+T na página hostil não abriu a busca"
faixa_do_inicio
# A key the page does get is its gesture (the page is hostile as it says): the tab it opens comes after any that the
# Ctrl+T would have given it, and is its only one.
mostrar_hostil
xdotool key x
esperar_depois "$H nova janela: aba $BASE/alvo.html?na-tecla-" 20 || falha "a página hostil não abre uma aba com uma tecla sua"
[ "$(grep -cF "$H nova janela:" "$QEL_TESTE_LOG")" -eq 1 ] || falha "o Ctrl+T deu à página hostil janelas novas: $(grep -F "$H nova janela:" "$QEL_TESTE_LOG" | tr '\n' ' ')"
grep -qE "$H mensagem: qel-teste:pedidos key(down|up) t\$" "$QEL_TESTE_LOG" && falha "a página hostil recebeu a tecla do Ctrl+T"
echo "ok: o Ctrl+T não chega à página que abre abas a cada tecla"

grep -E "(Gtk|GLib|GLib-GObject)-(WARNING|CRITICAL)" "$TMP/qel.out" && falha "o GTK ou o GLib reclamaram"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
