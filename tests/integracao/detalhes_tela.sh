#!/usr/bin/env bash
# Small things seen on screen, in the real app with a window manager and the real pointer: in the rail's "Mais"
# panel an item's tooltip sits beside the panel and covers none of its rows; with the site menu opened from the
# bar's "…" button no tooltip stays over the bar, and after Esc closes it the button shows no focus ring; a quick
# move and click on "…" puts no tooltip over the menu it opened; the
# downloads view's "Limpar lista" sits on its title line; the downloads and history views opened from the home screen
# mark no rail item. (The bar's arrows, enabled only with a page behind or ahead, are in teclas.sh.) Screenshots of
# each.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v openbox >/dev/null || falha "falta o openbox (scripts/dependencias)"
openbox >/dev/null 2>&1 &
PIDS+=($!)

servir_fixtures
export QEL_TESTE_URL="http://127.0.0.1:$porta/aba-a.html"
"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "tela: MOSTRADA" 90 || falha "a aba de teste não foi mostrada"
esperar_log "barra: dica btInfo " 30 || falha "a página não disse onde estão os controles"
janela_principal
[ "$X" -gt 50 ] && [ "$Y" -gt 20 ] || falha "o gerenciador de janelas pôs a janela na beira da tela ($X, $Y)"
# Away from every control (over the site, which has no tooltips), until no tooltip is left up. Not --sync: a synced
# move to where the pointer already is (the screen's middle, at the start) waits for a motion that never comes.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
SEM_DICA=$(flutuantes)
longe() { xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); esperar '[ "$(flutuantes)" = "$SEM_DICA" ]' 5; }
# cobre "x y l a" "x y l a": whether two rectangles (screen pixels) overlap.
cobre() {
  local ax ay al aa bx by bl ba
  read -r ax ay al aa <<<"$1"
  read -r bx by bl ba <<<"$2"
  [ "$ax" -lt $((bx + bl)) ] && [ "$bx" -lt $((ax + al)) ] && [ "$ay" -lt $((by + ba)) ] && [ "$by" -lt $((ay + aa)) ]
}

# ---- the "Mais" panel: each item's tooltip beside the panel ----
longe
clicar_em "barra: dica botaoMais"
esperar_log "telas: mais item botaoLite " 10 || falha "o painel Mais não abriu"
read -r mx my ml ma <<<"$(grep -F "telas: mais caixa " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* caixa //')"
PAINEL="$((X + mx)) $((Y + my)) $ml $ma"
for item in feed botaoMic; do
  # Right of the panel, over its veil: no tooltip there.
  xdotool mousemove --sync $((X + mx + ml + 40)) $((Y + my + ma / 2))
  esperar '[ "$(flutuantes)" = "$SEM_DICA" ]' 5 || falha "uma dica ficou de pé fora dos controles"
  antes=$(flutuantes)
  pairar_em "telas: mais item $item"
  esperar '[ -n "$(nova_dica "$antes")" ]' 5 || { capturar "detalhes_mais_${item}_falhou"; falha "a dica de $item no painel Mais não apareceu"; }
  read -r dica _ <<<"$(nova_dica "$antes")"
  lugar=$(assentada "$dica") || falha "a dica de $item no painel Mais não parou de mudar"
  read -r _ dx dy dw dh <<<"$lugar"
  capturar "detalhes_mais_$item"
  cobre "$dx $dy $dw $dh" "$PAINEL" && falha "a dica de $item (${dw}x$dh em $dx,$dy) cobre o painel Mais ($PAINEL)"
  echo "ok: a dica de $item (${dw}x$dh em $dx,$dy) fica ao lado do painel Mais ($PAINEL)"
done
xdotool key Escape

# ---- the site menu: no tooltip over the bar while it is open ----
longe
antes=$(flutuantes)
pairar_em "barra: dica btInfo"
esperar '[ -n "$(nova_dica "$antes")" ]' 5 || falha "a dica do menu não apareceu"
xdotool click 1
tela_quieta || true  # the menu's entrance
read -r px py <<<"$(ponto_de "barra: dica btInfo")"
xdotool mousemove --sync $((X + px + 3)) $((Y + py + 2))
# Longer than the tooltips' hover delay (500 ms), looking all the while.
for ((i = 0; i < 12; i++)); do
  [ -z "$(nova_dica "$antes")" ] || { capturar detalhes_menu_dica; falha "com o menu do site aberto, uma dica ficou sobre a barra: $(nova_dica "$antes")"; }
  dormir 0.1
done
capturar detalhes_menu_aberto
echo "ok: com o menu do site aberto, nenhuma dica fica sobre a barra"
# Esc closes the menu the mouse opened: the "…" button shows no focus ring (a key pressed while it has the focus
# would make the engine draw one).
marco
xdotool key Escape
esperar_depois "telas: modal nenhum" 10 || falha "Esc não fechou o menu do site"
capturar_quieta detalhes_menu_fechado
anel=$(grep -F "telas: anel de foco " "$QEL_TESTE_LOG" | tail -1 | sed 's/.*anel de foco //')
[ "$anel" = nenhum ] || falha "depois do Esc, o anel de foco ficou em $anel"
echo "ok: depois do Esc que fecha o menu do site, o botão … fica sem o anel de foco"
# The pointer coming to "…" and clicking at once, as a hand does: the button's tooltip, which the page tells the app
# of as the pointer arrives, came up over the menu the click had opened (every time, from a pointer moved and
# clicked by xdotool). Four times, each watched for longer than the tooltips' hover delay.
for ((vez = 1; vez <= 4; vez++)); do
  longe
  marco
  xdotool mousemove --sync $((X + px)) $((Y + py)) click 1
  esperar_depois "telas: modal modalSite" 10 || falha "o clique rápido no … não abriu o menu do site ($vez)"
  for ((i = 0; i < 12; i++)); do
    [ -z "$(nova_dica "$SEM_DICA")" ] || { capturar detalhes_menu_rapido_dica; falha "a dica do … ficou sobre o menu aberto por um clique rápido ($vez): $(nova_dica "$SEM_DICA")"; }
    dormir 0.1
  done
  marco
  xdotool key Escape
  esperar_depois "telas: modal nenhum" 10 || falha "Esc não fechou o menu do site ($vez)"
done
echo "ok: com o menu aberto por um clique rápido no …, a dica dele não aparece sobre o menu"

# ---- the downloads view: "Limpar lista" on its title line ----
longe
xdotool key --clearmodifiers ctrl+j
esperar_log "telas: downloads titulo " 10 || falha "a vista de downloads não abriu"
tela_quieta || true  # the view's entrance: the title where it stays
read -r _ ty _ ta _ _ by _ ba <<<"$(grep -F "telas: downloads titulo " "$QEL_TESTE_LOG" | tail -1 | sed 's/.*titulo //')"
capturar detalhes_downloads
d=$(((2 * ty + ta) - (2 * by + ba)))
[ "${d#-}" -le 4 ] || falha "\"Limpar lista\" (y $by, altura $ba) não está na linha do título (y $ty, altura $ta)"
echo "ok: \"Limpar lista\" está na linha do título"

# ---- downloads and history from the home screen: no rail item is theirs ----
# Each step waits for what the one before did: a key the app takes itself (Ctrl+J) can be handled before a click the
# page has not yet seen.
marco
xdotool key Escape
esperar_depois "telas: vista site " 10 || falha "Esc não fechou a vista de downloads"
marco
clicar_em "barra: dica rota-inicio"
esperar_depois "telas: vista inicio trilho inicio" 10 || falha "o Início não abriu com o seu item marcado"
# The pointer off the rail, so the screenshots show the rail's marks and not its hover.
xdotool mousemove $((X + 640)) $((Y + 400))
for tela in "ctrl+j downloads" "ctrl+h historico"; do
  read -r teclas vista <<<"$tela"
  marco
  xdotool key --clearmodifiers "$teclas"
  esperar_depois "telas: vista $vista trilho " 10 || falha "$teclas não abriu $vista"
  capturar_quieta "detalhes_${vista}_trilho"
  marcado=$(grep -F "telas: vista $vista trilho " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* trilho //')
  [ "$marcado" = nenhum ] || falha "$vista aberto do Início marca $marcado no trilho"
  marco
  xdotool key Escape
  esperar_depois "telas: vista inicio trilho inicio" 10 || falha "Esc não voltou de $vista ao Início"
done
echo "ok: downloads e histórico abertos do Início não marcam nenhum item do trilho"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
