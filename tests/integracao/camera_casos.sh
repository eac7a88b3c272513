#!/usr/bin/env bash
# Hand control and the 3D photos in the real app with the tests' camera (tests/falsos/camera_teste.c, a GStreamer
# device provider the engine's own device monitor offers like a USB webcam), one app start per kind of camera, all
# through the real pointer on the rail's buttons. A window manager runs, so the app is the foreground window (head
# tracking and the hand read frames only then).
#   so-30  a camera that gives 30 frames a second and nothing less: the 3D (on from the start) opens it and lights,
#          and hand control then shares it
#   muda   a camera that opens and never sends a frame: hand control and then the 3D say so in a few seconds, stay
#          dark and let the camera go; the 3D asks for no depth model
#   rosto  a face that slides left and right: the 3D (on from the start) draws a site's photo, and the drawing moves
#          with the face; the screenshot is kept
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v openbox >/dev/null || falha "falta o openbox (scripts/dependencias)"
openbox >/dev/null 2>&1 &
PIDS+=($!)

CAMERA="$QEL_BIN/tests/camera-teste"
[ -f "$CAMERA/libgstqelcamerateste.so" ] || falha "a câmera de teste não foi compilada em $CAMERA"
MUDA="A câmera ligou mas não mandou imagem"
site="$TMP/site"
mkdir -p "$site"
cp "$(dirname "$0")"/fixtures/tres-d/fotos.html "$site/"
convert -size 480x360 gradient:'#5fa8e8-#f4f0e0' -fill '#3c8c3c' -draw 'rectangle 0,250 480,360' \
  -fill '#f0c020' -draw 'circle 360,90 400,90' "$site/foto.png"
servir_fixtures "$site"
FOTOS="http://127.0.0.1:$porta/fotos.html"

# iniciar CASO [VARIÁVEL=VALOR...]: the app with a fresh data folder and test log, the camera of kind CASO.
iniciar() {
  local caso=$1
  shift
  [ -n "${QP:-}" ] && fechar_app "$QP"
  export XDG_DATA_HOME="$TMP/$caso" QEL_TESTE_LOG="$TMP/$caso.log" QEL_CAMERA_TESTE_REGISTRO="$TMP/$caso-camera.log"
  export GST_PLUGIN_PATH="$CAMERA" GST_REGISTRY="$TMP/gst-registro.bin" QEL_CAMERA_TESTE="$caso"
  SAIDA="$TMP/$caso.out"
  env "$@" "$QEL" >"$SAIDA" 2>&1 &
  QP=$!
  PIDS+=($QP)
  esperar_log "pagina: carregou" 90 || falha "$caso: a página não carregou"
  esperar_log "barra: dica botaoMao " 30 || falha "$caso: o botão da mão não apareceu"
  janela_principal
}
conta_camera() { grep -c "^$1 " "$QEL_CAMERA_TESTE_REGISTRO" 2>/dev/null || true; }
ligar_mao() {
  marco
  clicar_em "barra: dica botaoMao"
  esperar_depois "camera: opcao mao " 10 || falha "$1: as opções da mão não abriram"
  clicar_em "camera: opcao mao"
}

# ---- so-30 ----
iniciar so-30 QEL_3D_LIGADO=1
esperar_log "camera: 3d aceso" 90 ||
  falha "so-30: o 3D não acendeu: $(grep 'barra: aviso' "$QEL_TESTE_LOG" | tail -1)"
grep -qF "barra: aviso A câmera deste computador não dá a imagem" "$QEL_TESTE_LOG" && falha "so-30: o 3D recusou a câmera"
esperar 'grep -q "^primeiro quadro" "$QEL_CAMERA_TESTE_REGISTRO"' 10 ||
  falha "so-30: a câmera não mandou imagem: $(cat "$QEL_CAMERA_TESTE_REGISTRO")"
echo "ok: so-30: a câmera que só dá 30 quadros por segundo serve ao 3D"
ligar_mao so-30
esperar_depois "camera: mao ligada" 90 || falha "so-30: a mão não ligou com a câmera do 3D"
echo "ok: so-30: e a mão liga junto, com a mesma câmera"

# ---- muda ----
iniciar muda
ligar_mao muda
esperar_depois "barra: aviso $MUDA" 30 ||
  falha "muda: a mão não disse que a câmera não mandou imagem: $(grep 'barra: aviso' "$QEL_TESTE_LOG" | tail -1)"
log_tem "camera: mao ligada" && falha "muda: o botão da mão acendeu"
esperar '[ "$(conta_camera desligou)" -ge 1 ]' 10 || falha "muda: a mão deixou a câmera ligada"
grep -q "^primeiro quadro" "$QEL_CAMERA_TESTE_REGISTRO" && falha "muda: a câmera muda mandou um quadro"
capturar camera_muda
echo "ok: muda: a mão disse que a câmera não mandou imagem, ficou apagada e soltou a câmera"
esperar_depois "barra: aviso fora" 15 || falha "muda: o aviso da mão não saiu"
marco
clicar_em "barra: dica botao3d"
esperar_depois "barra: aviso $MUDA" 30 ||
  falha "muda: o 3D não disse que a câmera não mandou imagem: $(grep 'barra: aviso' "$QEL_TESTE_LOG" | tail -1)"
esperar '[ "$(conta_camera desligou)" -ge 2 ]' 10 || falha "muda: o 3D deixou a câmera ligada"
log_tem "camera: 3d aceso" && falha "muda: o botão 3D acendeu"
grep -F "o modelo não veio para o modo 3D" "$SAIDA" && falha "muda: o 3D tentou trazer o modelo de profundidade"
echo "ok: muda: o 3D também, sem pedir o modelo"

# ---- rosto ----
iniciar rosto QEL_3D_LIGADO=1 QEL_TESTE_URL="$FOTOS" QEL_SEM_COR=1
esperar_log "camera: 3d aceso" 90 || falha "rosto: o 3D não acendeu"
esperar_log "mensagem: qel-teste:3d primeiro desenho" 60 || falha "rosto: a foto não foi desenhada"
esperar_log "mensagem: qel-teste:so o canvas" 20 || falha "rosto: a página não mediu o canvas"
esperar_log "mensagem: qel-teste:desenho mudou 3" 30 || falha "rosto: o desenho não seguiu o rosto da câmera"
capturar_quieta camera_rosto
echo "ok: rosto: a foto do site em 3D se move com o rosto da câmera"
grep -F "didn't exit as expected" "$TMP"/*.out && falha "um processo da página foi encerrado pelo vigia do motor"
exit 0
