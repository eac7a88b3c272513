#!/usr/bin/env bash
# The voice in the real app: WebKit's mock capture devices stand in for the microphone (QEL_CAMERA_FALSA), with a
# steady tone the page mixes in (QEL_TESTE_MICROFONE) that makes one long utterance, cut after 9.5 s; the speech
# stand-in's scripted model answers «abre uma aba nova», and the classifier is the generated tiny model. From the downloads view, Ctrl+Shift+Space prepares the
# voice, the utterance goes through voz_transcrever, voz_entender answers nova_aba and the home view opens; the
# voice log holds the commands' lines. A second start, whose scripted model fails every transcription, shows the
# failure in the bubble and leaves the page's own line in the voice log. A third start keeps the published speech
# model's entry, which the stand-in cannot load: the preparation says at once that dictation is not available and
# which commands work, the bubble shows it, and the model hub (a local server here) is never asked for the model.
# Screenshots with the bubble open are kept.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

M="$QEL_BIN/tests/modelo-classificador"
[ -f "$M/modelo.onnx" ] || falha "o modelo mínimo do classificador não foi gerado em $M"
tamanho() { stat -c %s "$1"; }
resumo() { sha256sum "$1" | cut -d' ' -f1; }
fechada=http://127.0.0.1:9  # the model hub and the search sites: a closed local port
printf '{"*":"%s","hub_modelos":"%s","busca_web":"%s","ia_perplexity":"%s","ia_chatgpt":"%s","ia_claude":"%s","ia_grok":"%s"}\n' \
  $fechada $fechada $fechada $fechada $fechada $fechada $fechada >"$TMP/enderecos.json"
export QEL_TESTE_ENDERECOS="$TMP/enderecos.json" QEL_TESTE_CABECA="$M/cabeca.json" QEL_CAMERA_FALSA=1
# The mock microphone's hum comes from a timer that falls behind on a loaded machine, and the gap reaches the page as
# silence that ends the utterance ("ruído descartado"): the page mixes its own steady tone in.
export QEL_TESTE_MICROFONE=1

# iniciar NOME ROTEIRO: a fresh data folder and test log with the tiny classifier and a scripted speech model (the
# sizes and digests of both as the model table's test entries, so nothing is fetched), then the app. With an empty
# ROTEIRO the speech model keeps its published entry and no file is put in place.
iniciar() {
  export XDG_DATA_HOME="$TMP/$1" QEL_TESTE_LOG="$TMP/$1.log"
  DADOS="$XDG_DATA_HOME/br.qel.navegador"
  LOG_VOZ="$DADOS/voz/voz.log"
  mkdir -p "$DADOS/classificador" "$DADOS/voz"
  cp "$M/modelo.onnx" "$M/tokenizer.json" "$DADOS/classificador/"
  local modelo="$DADOS/voz/parakeet-v3-q4_k.bin" voz=""
  if [ -n "$2" ]; then
    printf '%b' "$2" >"$modelo"
    voz=",
 \"voz_modelo\": {\"caminho\": \"/voz.bin\", \"tamanho\": $(tamanho "$modelo"), \"sha256\": \"$(resumo "$modelo")\"}"
  fi
  cat >"$TMP/$1-modelos.json" <<JSON
{"classificador_modelo": {"caminho": "/modelo.onnx", "tamanho": $(tamanho "$M/modelo.onnx"), "sha256": "$(resumo "$M/modelo.onnx")"},
 "classificador_tokenizer": {"caminho": "/tokenizer.json", "tamanho": $(tamanho "$M/tokenizer.json"), "sha256": "$(resumo "$M/tokenizer.json")"}$voz}
JSON
  export QEL_TESTE_MODELOS="$TMP/$1-modelos.json"
  "$QEL" >"$TMP/$1.out" 2>&1 &
  QEL_PID=$!
  PIDS+=($QEL_PID)
  esperar_log "pagina: carregou" 90 || falha "a página não carregou"
  # The pointer over the window: with no window manager, the keys go to the window under it.
  mover_para 640 400
}
registro_tem() {  # TEXTO [SEGUNDOS]: the voice log holds it (waited for, 5 s unless said)
  local i
  for ((i = 0; i < ${2:-5} * 10; i++)); do grep -qF -- "$1" "$LOG_VOZ" 2>/dev/null && return 0; dormir 0.1; done
  sed 's/^/  voz.log: /' "$LOG_VOZ" >&2
  return 1
}
parar_qel() { kill "$QEL_PID" 2>/dev/null || true; wait "$QEL_PID" 2>/dev/null || true; }

iniciar acerto 'qel-parakeet roteiro\nsegmento abre uma aba nova\np 0.9\np 0.9\np 0.9\np 0.9\n'
# Away from the home view first, so that the command's effect shows.
tecla_ate ctrl+j "historico: vista downloads" || falha "Ctrl+J não abriu os downloads"
xdotool key ctrl+shift+space
esperar_log "voz: ligada (comando) em downloads" 120 || { tail -30 "$TMP/acerto.out" >&2; falha "a voz não ligou"; }
grep -qF "voz: microfone de teste com tom" "$QEL_TESTE_LOG" || falha "o microfone de teste não ganhou o tom"
echo "ok: a voz ligou"
esperar_log "voz: nova_aba -> inicio" 120 || { sed 's/^/  voz.log: /' "$LOG_VOZ" >&2; falha "o comando não chegou à aba nova"; }
capturar voz_balao
echo "ok: «abre uma aba nova» abriu o início"
for linha in 'preparar: ok (RAM livre agora: ' ' s -> "abre uma aba nova" [pt conf ' \
  'entender: "abre uma aba nova" (' ' botões na tela) -> nova_aba "" nota '; do
  registro_tem "$linha" || falha "o registro da voz não tem «$linha»"
done
xdotool key ctrl+shift+space
esperar_log "voz: desligada" 30 || falha "a voz não desligou"
registro_tem 'desligada (memória liberada)' || falha "voz_desligar não registrou"
echo "ok: os comandos escreveram no registro da voz"
sed 's/^/  voz.log: /' "$LOG_VOZ"
grep -F 'voz:' "$QEL_TESTE_LOG" | sed 's/^/  log: /'
parar_qel

iniciar falha 'qel-parakeet roteiro\nfalhar\n'
xdotool key ctrl+shift+space
esperar_log "voz: ligada (comando) em inicio" 120 || { tail -30 "$TMP/falha.out" >&2; falha "a voz não ligou na segunda vez"; }
registro_tem 'tela: erro ao transcrever/executar: ' 60 || falha "a página não registrou a falha da transcrição"
capturar voz_balao_falha
registro_tem ' s de áudio -> ERRO ' || falha "voz_transcrever não registrou a falha"
echo "ok: a falha da transcrição ficou no balão e no registro da voz"
sed 's/^/  voz.log: /' "$LOG_VOZ"
parar_qel

# The published speech model and the stand-in: refused before anything is fetched. The hub is a local server that
# notes every request (the language model's download asks it too, for its own file).
mkdir -p "$TMP/hub"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$TMP/hub" >"$TMP/hub.log" 2>&1 &
PIDS+=($!)
porta=""
for _ in $(seq 1 200); do
  porta=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$TMP/hub.log" | head -1)
  [ -n "$porta" ] && break
  sleep 0.05
done
[ -n "$porta" ] || falha "o hub de teste não subiu"
sed "s|\"hub_modelos\":\"[^\"]*\"|\"hub_modelos\":\"http://127.0.0.1:$porta\"|" "$TMP/enderecos.json" >"$TMP/enderecos-hub.json"
export QEL_TESTE_ENDERECOS="$TMP/enderecos-hub.json"
iniciar sem_ditado ''
xdotool key ctrl+shift+space
sem_ditado='O ditado não está disponível nesta versão.'
registro_tem "preparar: ERRO $sem_ditado" 60 || falha "voz_preparar não recusou o modelo publicado"
registro_tem "tela: erro ao preparar: $sem_ditado" || falha "a página não mostrou a recusa"
capturar voz_balao_sem_ditado
grep -q 'preparar: ok' "$LOG_VOZ" && falha "a voz não deveria ter ligado"
grep -F '"GET ' "$TMP/hub.log" | grep -q parakeet && falha "o hub recebeu um pedido do modelo de fala"
[ -e "$DADOS/voz/parakeet-v3-q4_k.bin" ] && falha "nenhum modelo de fala deveria existir"
echo "ok: sem ditado nesta versão, dito no balão, sem pedir o modelo ao hub"
sed 's/^/  voz.log: /' "$LOG_VOZ"
