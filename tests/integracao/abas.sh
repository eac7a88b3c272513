#!/usr/bin/env bash
# The tab strip in the real app, with two fixture sites on 127.0.0.1 opened by the test mode: both open as tabs
# with every step in the test log; switching shows the other site; a scroll down slides the bar away and the tab
# grows into its place; the preview window shows over the stage while a click at that point reaches the site below;
# and the tab out of sight goes to sleep after its delay. A compositing manager runs, so the preview's see-through
# window is really see-through.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v xcompmgr >/dev/null || falha "falta o xcompmgr (scripts/dependencias)"
xcompmgr >/dev/null 2>&1 &
PIDS+=($!)

servir_fixtures
A="http://127.0.0.1:$porta/aba-a.html"
B="http://127.0.0.1:$porta/aba-b.html"
export QEL_TESTE_URL="$A|$B"
# The bars keep the theme's colour, so a pixel at the bar tells the bar from the site.
export QEL_SEM_COR=1

rotulo_de() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
for s in "$A" "$B"; do
  esperar_log "tela: abrirSite $s" 90 || falha "a página não abriu $s"
  esperar '[ -n "$(rotulo_de "$s")" ]' 30 || falha "sem pedido de aba para $s"
  r=$(rotulo_de "$s")
  for passo in "criar: aba criada" "tela: aba_criar voltou" "DOM pronto" "tela: esperou \"pronta\"" "tela: MOSTRADA"; do
    esperar_log "$r $passo" 30 || falha "$r sem \"$passo\""
  done
done
RA=$(rotulo_de "$A")
RB=$(rotulo_de "$B")
for m in "tela: origem ok" "tela: areaDoPalco ok" "tela: carregamento desenhado"; do
  [ "$(grep -cF "$m" "$QEL_TESTE_LOG")" -eq 2 ] || falha "a marca \"$m\" não veio uma vez por site"
done
echo "ok: as duas fixtures abriram como abas, com cada passo no log ($RA, $RB)"

# The stage's middle shows the site last opened (B, blue).
esperar '[ "$(pixel 500 400)" = 2266cc ]' 10 || falha "o palco não mostra B (pixel $(pixel 500 400))"
capturar abas-b
# Switching: the first tab button of the strip shows A (green); the page reports where each button is.
janela_principal
esperar_log "barra: aba 2 " 10 || falha "a faixa não disse onde estão as abas"
clicar_em "barra: aba 1"
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 10 || falha "trocar de aba não mostrou A (pixel $(pixel 500 400))"
capturar abas-a
echo "ok: trocar de aba mostra o outro site"

# A scroll down of A: the bar slides away and the tab grows up to 6 px from the top.
# The bar's colour is read once nothing more changes on it: the first start's notice about the 3D button sits in the
# bar over a site for 8 s and fades out, and the tab buttons' colours change as the switch made A the active one; the
# pointer leaves the bar first (its glow follows the pointer).
xdotool mousemove 500 400
esperar novidade_do_3d_saiu 30 || falha "o aviso do botão 3D não saiu da barra"
tela_quieta 5 || true
# And the bar's own colour is two reads half a second apart that agree: on a loaded machine the screen was not still
# within those 5 s, and a colour read mid-change was then waited for in vain after the scroll back.
BARRA_ANTES=""
for ((i = 0; i < 20; i++)); do
  a=$(pixel 500 20)
  dormir 0.5
  [ "$a" = "$(pixel 500 20)" ] && { BARRA_ANTES=$a; break; }
done
[ -n "$BARRA_ANTES" ] || falha "a cor da barra não parou de mudar"
[ "$BARRA_ANTES" != 22aa66 ] || falha "a barra já mostrava o site antes da rolagem"
for i in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.05; done  # wheel steps apart, as a hand turns it
esperar '[ "$(pixel 500 20)" = 22aa66 ]' 10 || falha "a barra não deslizou (pixel $(pixel 500 20))"
capturar abas-rolou
# Scrolling back up brings the bar back.
for i in 1 2 3; do xdotool click 4; sleep 0.05; done  # wheel steps apart, as a hand turns it
esperar '[ "$(pixel 500 20)" = "$BARRA_ANTES" ]' 10 || falha "a barra não voltou (pixel $(pixel 500 20), antes $BARRA_ANTES)"
echo "ok: rolar para baixo recolhe a barra e a aba cresce; rolar para cima a traz de volta"

# The preview: resting on B's button shows B's snapshot in the see-through window below the strip.
pairar_em "barra: aba 2"
esperar '[ -n "$(xdotool search --name "^previa$" 2>/dev/null)" ]' 15 || falha "a janela da prévia não foi criada"
W=$(xdotool search --name "^previa$" | head -1)
na_tela() { eval "$(xdotool getwindowgeometry --shell "$W")"; [ "$X" -ge 0 ] && [ "$Y" -ge 0 ]; }
esperar na_tela 10 || falha "a prévia não veio para perto do botão"
tela_quieta 5 || true  # its entrance animation
eval "$(xdotool getwindowgeometry --shell "$W")"
PX=$((X + 150)); PY=$((Y + 80))
esperar '[ "$(pixel $PX $PY)" = 2266cc ]' 5 || falha "a prévia não mostra a foto de B sobre A (pixel $(pixel $PX $PY))"
# Below the card, inside the window, only the card's shadow covers the site: A's green must show through it.
verde() { local p=$1; local r=$((16#${p:0:2})) g=$((16#${p:2:2})) b=$((16#${p:4:2})); [ $((g - r)) -ge 20 ] && [ $((g - b)) -ge 20 ]; }
CANTO=$(pixel $((X + 2)) $((Y + 217)))
verde "$CANTO" || falha "a janela da prévia não é transparente fora do cartão (pixel $CANTO)"
capturar abas-previa
# A click at a point of the preview reaches A's page below it: the window takes no pointer input.
xdotool mousemove --sync "$PX" "$PY" click 1
esperar_log "$RA mensagem: qel-teste:clique-a:" 10 || falha "o clique sobre a prévia não chegou à página de A"
echo "ok: a prévia mostra a foto de B por cima e o clique naquele ponto chega à página de baixo"

# B is out of sight: it sleeps after its delay (15 s); A, shown, stays awake.
esperar_log "$RB dormir: dormiu" 40 || falha "a aba fora de vista não dormiu"
grep -qF "$RA dormir: dormiu" "$QEL_TESTE_LOG" && falha "a aba visível dormiu"
echo "ok: a aba fora de vista dormiu depois do atraso"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
