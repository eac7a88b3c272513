#!/usr/bin/env bash
# 3D photos in the real app (WebKitGTK under Xvfb, test mode, the mode on from the start, the made-up head of
# QEL_3D_CABECA_FALSA in place of the camera; camera_casos.sh runs the 3D with a camera): a site tab whose page
# answers its own depth requests gets a canvas exactly over its photo's content (screenshot kept), and a page
# whose photo lies on 127.0.0.1 stays flat: the host refuses the request as internal and the page is answered
# null at once. A window manager runs so the app is the foreground window (the script switches the mode off after
# 15 s in the background).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v openbox >/dev/null || falha "falta o openbox (scripts/dependencias)"
openbox >/dev/null 2>&1 &
PIDS+=($!)

site="$TMP/site"
mkdir -p "$site"
cp "$(dirname "$0")"/fixtures/tres-d/*.html "$site/"
# A photo with something to see: sky, ground and a sun.
convert -size 480x360 gradient:'#5fa8e8-#f4f0e0' -fill '#3c8c3c' -draw 'rectangle 0,250 480,360' \
  -fill '#f0c020' -draw 'circle 360,90 400,90' "$site/foto.png"
servir_fixtures "$site"
LOCAL="http://127.0.0.1:$porta/local.html"
FOTOS="http://127.0.0.1:$porta/fotos.html"
export QEL_TESTE_URL="$LOCAL|$FOTOS" QEL_3D_LIGADO=1 QEL_3D_CABECA_FALSA=1 QEL_SEM_COR=1
rotulo_de() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
for s in "$LOCAL" "$FOTOS"; do
  esperar_log "tela: abrirSite $s" 90 || falha "a página não abriu $s"
done
for ((i = 0; i < 300; i++)); do [ -n "$(rotulo_de "$FOTOS")" ] && [ -n "$(rotulo_de "$LOCAL")" ] && break; dormir 0.1; done
RF=$(rotulo_de "$FOTOS")
RL=$(rotulo_de "$LOCAL")
[ -n "$RF" ] && [ -n "$RL" ] || falha "sem rótulo das abas"

esperar_log "$RF mensagem: qel-teste:3d script rodando, ativo=true" 30 || falha "o script 3D não rodou ativo na aba"
esperar_log "$RF mensagem: qel-teste:3d montada: http://127.0.0.1:$porta/foto.png" 30 || falha "a foto não ganhou o canvas"
esperar_log "$RF mensagem: qel-teste:posicao " 20 || falha "a página não disse onde ficou o canvas"
linha=$(grep -F "$RF mensagem: qel-teste:posicao " "$QEL_TESTE_LOG" | head -1)
foto=$(sed -n 's/.*posicao foto=\([0-9,.-]*\) .*/\1/p' <<<"$linha")
canvas=$(sed -n 's/.* canvas=\([0-9,.-]*\).*/\1/p' <<<"$linha")
[ -n "$foto" ] && [ "$foto" = "$canvas" ] || falha "o canvas não está sobre a foto: foto=$foto canvas=$canvas"
esperar_log "$RF mensagem: qel-teste:3d primeiro desenho" 20 || falha "o canvas nunca foi desenhado"
# The canvas is opaque and shows the photo: near the bottom (far away in the map) the ground's green.
esperar_log "$RF mensagem: qel-teste:so o canvas" 20 || falha "a página não mediu o canvas"
pixels=$(grep -F "$RF mensagem: qel-teste:pixels " "$QEL_TESTE_LOG" | head -1 | sed 's/.*qel-teste:pixels //')
[[ "$pixels" =~ ^alfa=255\ chao=([0-9]+),([0-9]+),([0-9]+)\ foto=([0-9]+),([0-9]+),([0-9]+)$ ]] || falha "pixels do canvas: $pixels"
for k in 1 2 3; do
  d=$((BASH_REMATCH[k] - BASH_REMATCH[k + 3]))
  [ "${d#-}" -le 24 ] || falha "o canvas não mostra a foto: $pixels"
done
capturar_quieta tres-d
echo "ok: a foto que a página respondeu ganhou um canvas exatamente sobre ela ($foto)"

esperar_log "$RL 3d recusado: endereço interno" 30 || falha "o pedido da foto local não foi recusado"
esperar_log "$RL mensagem: qel-teste:3d sem mapa: http://127.0.0.1:$porta/foto.png" 20 || falha "a página da foto local não recebeu null"
esperar_log "$RL mensagem: qel-teste:telas=0" 20 || falha "a foto local ganhou canvas"
echo "ok: a foto em 127.0.0.1 ficou plana, com a recusa no log"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
