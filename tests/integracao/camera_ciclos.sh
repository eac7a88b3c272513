#!/usr/bin/env bash
# Hand control turned on and off ten times in the real app, by the hand button, with the tests' camera (a GStreamer
# device provider, tests/falsos/camera_teste.c, that the engine's device monitor offers like a USB webcam) and a
# compositor, so every turn-on opens the camera, starts the hand model in the hidden detector page and opens the
# cursor window, and every turn-off closes them. After each turn-off the detector's web process (the one that has
# the camera's library loaded) must exit by itself, before the engine's watchdog would end it (ten seconds after the
# page closed; the exit takes about a second, printed for each cycle), and no web process, the cursor window's
# neither, may be ended by that watchdog ("WebProcess didn't exit as expected"), whose abort a crash collector
# gathers as a crash.
# The camera went off each time (its own log), and the app's memory after the tenth turn-off is within
# MEMORIA_MAX_MB of what it was after the second (the first turn-on fills caches once). The figures of every cycle
# are printed. No window manager: the cursor window lets the pointer through by its input shape, which X honours
# directly.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v xcompmgr >/dev/null || falha "falta o xcompmgr (scripts/dependencias)"
xcompmgr >/dev/null 2>&1 &
PIDS+=($!)

CICLOS=10
VIGIA_S=10  # the engine ends a web process this long after its page closed, if it is still there
MEMORIA_MAX_MB=30
CAMERA="$QEL_BIN/tests/camera-teste"
[ -f "$CAMERA/libgstqelcamerateste.so" ] || falha "a câmera de teste não foi compilada em $CAMERA"
export GST_PLUGIN_PATH="$CAMERA" GST_REGISTRY="$TMP/gst-registro.bin" QEL_CAMERA_TESTE_REGISTRO="$TMP/camera.log"
# Freed memory goes back to the allocator at once, not into the sanitizer's quarantine, so the app's resident size
# tells what it still holds.
export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0"

"$QEL" >"$TMP/qel.out" 2>&1 &
QP=$!
PIDS+=($QP)
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
esperar_log "barra: dica botaoMao " 30 || falha "o botão da mão não apareceu"
janela_principal

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$QP/status"; }
processos_web() { pgrep -P "$QP" -f WebKitWebProcess | sort; }
da_camera() { grep -q libgstqelcamerateste "/proc/$1/maps" 2>/dev/null; }
alguem_com_camera() { for p in $(processos_web); do da_camera "$p" && return 0; done; return 1; }
camera_tem() { [ -f "$TMP/camera.log" ] && [ "$(grep -c "^$1 " "$TMP/camera.log")" -ge "$2" ]; }
agora_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }

ligar() {
  marco
  clicar_em "barra: dica botaoMao"
  if [ "$1" = 1 ]; then
    esperar_depois "camera: opcao mao " 10 || falha "as opções da mão não abriram"
    clicar_em "camera: opcao mao"
  fi
  esperar_depois "camera: mao ligada" 90 || { tail -20 "$TMP/qel.out" >&2; falha "a mão não ligou (ciclo $1)"; }
  esperar_depois "camera: cursor fora" 20 || falha "a janela do cursor não abriu (ciclo $1)"
}

antes=$(processos_web)
declare -a memoria saidas
for ((c = 1; c <= CICLOS; c++)); do
  ligar "$c"
  camera_tem "primeiro quadro" "$c" || esperar "camera_tem 'primeiro quadro' $c" 20 || falha "a câmera não mandou imagem (ciclo $c)"
  novos=$(comm -13 <(echo "$antes") <(processos_web))
  detector=""
  for p in $novos; do da_camera "$p" && detector=$p; done
  [ -n "$detector" ] || falha "nenhum processo novo tem a câmera (ciclo $c): $novos"
  marco
  clicar_em "barra: dica botaoMao"
  esperar_depois "camera: mao desligada" 20 || falha "a mão não desligou (ciclo $c)"
  t0=$(agora_ms)
  esperar "! kill -0 $detector 2>/dev/null" $((VIGIA_S + 10)) || falha "o processo do detector não saiu (ciclo $c)"
  saidas[c]=$(($(agora_ms) - t0))
  # The camera says so when its stream stops; when the page's process ends first (the tracks were stopped, and on a
  # loaded machine the exit can come before the engine's pipeline got round to it), the device goes with the process:
  # then no process of the app may still have the camera loaded.
  esperar "camera_tem desligou $c || ! alguem_com_camera" 5 || falha "a câmera ficou ligada (ciclo $c)"
  # Whether it left by itself is what the watchdog says, not the time it took: on a loaded two-core machine an exit
  # by itself took nearly nine seconds. The time (100 ms a look) is printed.
  grep -qF "didn't exit as expected" "$TMP/qel.out" &&
    falha "o vigia do motor encerrou o processo do detector depois de ${saidas[c]} ms (ciclo $c)"
  memoria[c]=$(rss_kb)
  echo "ciclo $c: o detector saiu em ${saidas[c]} ms; memória do app $((memoria[c] / 1024)) MB"
done

grep -F "didn't exit as expected" "$TMP/qel.out" && falha "um processo da página foi encerrado pelo vigia do motor"
cresceu=$(((memoria[CICLOS] - memoria[2]) / 1024))
echo "memória do app: $((memoria[2] / 1024)) MB depois do ciclo 2, $((memoria[CICLOS] / 1024)) MB depois do ciclo $CICLOS" \
  "($cresceu MB, $(((memoria[CICLOS] - memoria[2]) / (CICLOS - 2))) kB por ciclo)"
((cresceu <= MEMORIA_MAX_MB)) || falha "a memória do app cresceu $cresceu MB em $((CICLOS - 2)) ciclos"
capturar camera_ciclos
echo "ok: $CICLOS ciclos, cada processo do detector saiu sozinho, a câmera desligou e a memória ficou onde estava"
