#!/usr/bin/env bash
# Small things of a site tab, in the real app with keys and clicks through the X server: the site menu's "Salvar
# imagem como…" asks where in a save dialog that starts in the download folder with the image's name (Enter saves
# there, a path typed saves there instead, Esc saves nothing); a new tab on a site zoomed to 110 % shows the "110%"
# pill from the start. One app start; screenshots of the dialog and of the bar.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
# A window manager, as a desktop has: it gives the save dialog the keyboard when it comes up.
command -v openbox >/dev/null || falha "falta o openbox (scripts/dependencias)"
openbox >/dev/null 2>&1 &
PIDS+=($!)
pasta_de_downloads
export QEL_SEM_COR=1

SITE="$TMP/site"
mkdir -p "$SITE"
convert -size 240x160 xc:'#cc3366' "$SITE/foto.png"
# The image's middle and each press, in the page's pixels, and its width, which shrinks when the page is zoomed in.
cat >"$SITE/imagem.html" <<'HTML'
<!doctype html><html><head><meta charset="utf-8"><title>Imagem</title></head>
<body style="margin:0">
<img id="foto" src="foto.png" style="position:absolute;left:120px;top:90px;width:240px;height:160px">
<script>
const avisar = (m) => window.chrome.webview.postMessage('qel-teste:' + m);
const foto = document.getElementById('foto');
const dizer = () => {
  const r = foto.getBoundingClientRect();
  avisar('imagem meio ' + Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2) + ' largura ' + innerWidth);
};
foto.complete ? dizer() : foto.addEventListener('load', dizer);
addEventListener('resize', dizer);
let clicou = false;
document.addEventListener('mousedown', (e) => { if (!clicou) { clicou = true; avisar('imagem clique ' + e.clientX + ' ' + e.clientY); } }, true);
</script></body></html>
HTML
servir_fixtures "$SITE"
URL="http://127.0.0.1:$porta/imagem.html"
rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | tail -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

"$QEL" "$URL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar '[ -n "$(rotulo_de "$URL")" ]' 90 || falha "a página não abriu"
R=$(rotulo_de "$URL")
esperar_log "$R mensagem: qel-teste:imagem meio " 60 || falha "a página da imagem não carregou"
janela_principal
# The image's colour somewhere in the window: the page is on screen.
imagem_na_tela() {
  local t
  t=$(import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" -depth 8 txt:- 2>/dev/null) && grep -qi '#CC3366' <<<"$t"
}
esperar imagem_na_tela 30 || falha "a página não está na tela"
# A press in the page gives it the keyboard and places the page in the window.
clicar_na_aba "$R" $((X + 600)) $((Y + 450))
read -r cx cy <<<"$(grep -F "$R mensagem: qel-teste:imagem clique " "$QEL_TESTE_LOG" | head -1 | sed 's/.* clique //')"
PX=$((X + 600 - cx)); PY=$((Y + 450 - cy))
read -r mx my _ <<<"$(grep -F "$R mensagem: qel-teste:imagem meio " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* meio //')"

# ---- "Salvar imagem como…" ----
dialogo() { xdotool search --onlyvisible --name '^Salvar imagem como$' 2>/dev/null | head -1; }
# The window under the pointer holds the app's own: the last save dialog is gone from the screen, the window
# manager's frame around it included. The app closes the dialog before the file is written, but on a busy machine
# the display server and the window manager take it off the screen some time after the file is there, and a press
# there meanwhile goes to the closing dialog, not to the page.
qel_sob_o_ponteiro() {
  local w
  w=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  [ -n "$w" ] && xwininfo -id "$w" -tree 2>/dev/null | grep -qF '"Qel": ("qel" "Qel")'
}
# The image's menu, and its item by its key (the engine's own key for the item it replaces).
salvar_como() {
  # The pointer stays on the image between two menus: mover_para moves it only when it is elsewhere.
  mover_para $((PX + mx)) $((PY + my))
  esperar qel_sob_o_ponteiro 20 || falha "a caixa de salvar não saiu de sobre a imagem ($1)"
  marco
  xdotool click 3
  # The menu takes the keyboard from the page as it opens.
  esperar_sinal_depois "$R" "foco nao" 10 || { capturar detalhes_site_sem_menu; falha "o clique direito não abriu o menu ($1)"; }
  tela_quieta 2 || true  # the menu's entrance
  xdotool key v
  esperar '[ -n "$(dialogo)" ]' 15 || { capturar detalhes_site_sem_dialogo; falha "\"Salvar imagem como\" não perguntou onde ($1): $(ls "$BAIXADOS")"; }
  tela_quieta 3 || true  # the dialog lists its folder
}
salvar_como "na pasta de downloads"
capturar detalhes_site_salvar
xdotool key Return
esperar '[ -s "$BAIXADOS/foto.png" ]' 20 || falha "Enter não salvou a imagem na pasta de downloads: $(ls -A "$BAIXADOS")"
esperar 'cmp -s "$BAIXADOS/foto.png" "$SITE/foto.png"' 20 || falha "a imagem salva não é a da página"
esperar '[ -z "$(dialogo)" ]' 10 || falha "a caixa de salvar ficou aberta"
echo "ok: \"Salvar imagem como\" pergunta onde, já na pasta de downloads com o nome da imagem, e Enter salva lá"

OUTRA="$TMP/escolhida"
mkdir -p "$OUTRA"
salvar_como "noutra pasta"
xdotool key ctrl+a
xdotool type --delay 20 "$OUTRA/rosa.png"
xdotool key Return
esperar '[ -s "$OUTRA/rosa.png" ]' 20 || falha "a imagem não foi para o caminho digitado: $(ls -A "$OUTRA")"
esperar 'cmp -s "$OUTRA/rosa.png" "$SITE/foto.png"' 20 || falha "a imagem salva noutra pasta não é a da página"
[ "$(ls -A "$BAIXADOS")" = foto.png ] || falha "a pasta de downloads ganhou outro arquivo: $(ls -A "$BAIXADOS")"
echo "ok: um caminho digitado na caixa leva a imagem para lá"

salvar_como "desistindo"
xdotool key Escape
esperar '[ -z "$(dialogo)" ]' 10 || falha "Esc não fechou a caixa de salvar"
# The image comes from this machine in milliseconds: a download that went on anyway would be in a folder by now.
dormir 0.5
[ "$(ls -A "$BAIXADOS")" = foto.png ] && [ "$(ls -A "$OUTRA")" = rosa.png ] ||
  falha "Esc na caixa salvou a imagem mesmo assim: $(ls -A "$BAIXADOS" "$OUTRA")"
echo "ok: Esc na caixa de salvar não salva nada"

# ---- a new tab on a site zoomed in ----
# What the bar's probe last said of its zoom pill (it writes a line only when that changes).
selo() { grep -F "teclas: zoom " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* //'; }
LARGURA0=$(grep -F "$R mensagem: qel-teste:imagem meio " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* largura //')
Z110=$(((LARGURA0 * 100 + 55) / 110))
clicar_na_aba "$R" $((X + 600)) $((Y + 450))
xdotool key --clearmodifiers ctrl+plus
# The width a tab's page last said, within a pixel of ESPERADA.
largura_de() {
  local l
  l=$(grep -F "$1 mensagem: qel-teste:imagem meio " "$QEL_TESTE_LOG" | tail -1 | sed 's/.* largura //')
  [ -n "$l" ] && [ $((l - $2)) -le 1 ] && [ $(($2 - l)) -le 1 ]
}
esperar 'largura_de "$R" "$Z110"' 20 || falha "Ctrl+mais não aumentou o zoom do site"
esperar '[ "$(selo)" = "110%" ]' 10 || falha "a barra não mostra o zoom de 110 %"
# The same site in a tab of its own, from a second start: it comes at 110 % and so does its pill.
timeout 30 "$QEL" "$URL" >"$TMP/qel2.out" 2>&1 || falha "a segunda execução falhou: $(cat "$TMP/qel2.out")"
esperar '[ "$(rotulo_de "$URL")" != "$R" ]' 30 || falha "a segunda aba não abriu"
R2=$(rotulo_de "$URL")
esperar_log "$R2 mensagem: qel-teste:imagem meio " 60 || falha "a página da segunda aba não carregou"
esperar 'largura_de "$R2" "$Z110"' 20 || falha "a segunda aba não veio a 110 % (esperava a largura $Z110)"
esperar imagem_na_tela 30 || falha "a segunda aba não está na tela"
# Two looks of the bar's probe (one each 200 ms) with the new tab on screen: a pill put away would be written.
dormir 0.45
[ "$(selo)" = "110%" ] || { capturar detalhes_site_zoom_falhou; falha "a aba nova a 110 % não mostra o zoom na barra ($(selo))"; }
capturar_quieta detalhes_site_zoom
echo "ok: uma aba nova num site com zoom de 110 % mostra \"110%\" na barra desde o começo"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
