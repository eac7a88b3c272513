#!/usr/bin/env bash
# Hand control over a site in the real app. With a compositing manager: the cursor window covers exactly the main
# window's inner rectangle and takes no input (an xdotool click through it reaches the fixture site's button); the
# test mode plays a recorded hand sequence (fixtures/mao-campo.json) that clicks the site's text field, the hand
# keyboard appears in the cursor window, and the keys it presses arrive in the field ("olá", an accent composed).
# Without a compositing manager the cursor window is not made: the keyboard stays in the shell page.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
command -v xcompmgr >/dev/null || falha "falta o xcompmgr (scripts/dependencias)"
FIXTURES="$(cd "$(dirname "$0")/fixtures" && pwd)"

: >"$TMP/servidor.out"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$FIXTURES" >"$TMP/servidor.out" 2>&1 &
PIDS+=($!)
porta=""
for ((i = 0; i < 100; i++)); do
  porta=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$TMP/servidor.out" | head -1)
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || falha "o servidor das fixtures não começou"
export QEL_TESTE_URL="http://127.0.0.1:$porta/mao.html"
export QEL_TESTE_MAO="$FIXTURES/mao-campo.json"
export QEL_SEM_COR=1

esperar() {  # esperar CONDIÇÃO SEGUNDOS
  local i
  for ((i = 0; i < $2 * 10; i++)); do if eval "$1"; then return 0; fi; sleep 0.1; done
  return 1
}
# geometria NOME: "x y largura altura" of the visible window with that exact title, from the X server.
geometria() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
parar_qel() { kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; }

# ---- with a compositing manager ----
xcompmgr >/dev/null 2>&1 &
XCOMP=$!
PIDS+=($XCOMP)
sleep 0.5
"$QEL" >"$TMP/qel.out" 2>&1 &
PID=$!
PIDS+=($PID)
esperar_log "mensagem: qel-teste:fixture da mão carregou" 90 || falha "a fixture não carregou"
esperar_log "mao: janela do cursor aberta (existe)" 30 || falha "a janela do cursor não abriu"
esperar '[ -n "$(geometria cursor)" ]' 10 || falha "a janela do cursor não está visível"
PRINCIPAL=$(geometria Qel) || falha "a janela principal não está visível"
CURSOR=$(geometria cursor)
[ "$CURSOR" = "$PRINCIPAL" ] || falha "a janela do cursor ($CURSOR) não cobre a principal ($PRINCIPAL)"
echo "ok: a janela do cursor cobre o retângulo interno da principal ($CURSOR)"

esperar_log "mao: teclado aberto na janela do cursor (site)" 30 || falha "o teclado não abriu na janela do cursor"
esperar_log "mensagem: qel-teste:campo focado" 10 || falha "o clique da mão não chegou ao campo do site"
sleep 0.6
capturar cursor-teclado
esperar_log "mao: sequência terminou" 30 || falha "a sequência não terminou"
esperar_log "mensagem: qel-teste:valor:olá" 10 || falha "as teclas não chegaram ao campo ($(grep -F 'qel-teste:valor' "$QEL_TESTE_LOG" | tail -1))"
grep -qF "mao: tecla ausente" "$QEL_TESTE_LOG" && falha "a sequência pediu uma tecla que o teclado não tem"
sleep 0.5
capturar cursor-fim
echo "ok: a sequência clicou o campo do site, o teclado abriu na janela do cursor e \"olá\" chegou ao campo"

# A real click through the cursor window reaches the site's button (stage at 76,44; the button at 300,40 in it).
read -r X Y _ _ <<<"$PRINCIPAL"
xdotool mousemove $((X + 76 + 380)) $((Y + 44 + 65)) click 1
esperar_log "mensagem: qel-teste:botao" 10 || falha "o clique do xdotool não atravessou a janela do cursor"
echo "ok: um clique atravessa a janela do cursor e chega ao botão do site"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
parar_qel
kill "$XCOMP" 2>/dev/null || true
wait "$XCOMP" 2>/dev/null || true

# ---- without one: no see-through window can be made, so the keyboard stays in the shell page ----
: >"$QEL_TESTE_LOG"
rm -rf "$XDG_DATA_HOME"
sleep 0.5
"$QEL" >"$TMP/qel2.out" 2>&1 &
PID=$!
PIDS+=($PID)
esperar_log "mensagem: qel-teste:fixture da mão carregou" 90 || falha "a fixture não carregou (sem compositor)"
esperar_log "mao: sem janela do cursor, anéis e teclado na página" 30 || falha "sem compositor a página não ficou com os anéis"
[ -z "$(xdotool search --name '^cursor$' 2>/dev/null)" ] || falha "sem compositor uma janela do cursor existe"
esperar_log "mao: teclado aberto na página (site)" 30 || falha "sem compositor o teclado não abriu na página"
sleep 0.6
capturar cursor-sem-compositor
esperar_log "mensagem: qel-teste:valor:olá" 30 || falha "sem compositor as teclas não chegaram ao campo"
echo "ok: sem compositor não há janela do cursor; o teclado fica na página e digita no site"
parar_qel
