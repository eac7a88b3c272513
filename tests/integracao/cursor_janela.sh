#!/usr/bin/env bash
# Hand control over a site in the real app. With a compositing manager: the cursor window covers exactly the main
# window's inner rectangle and takes no input (an xdotool click through it reaches the fixture site's button); the
# test mode plays a recorded hand sequence (fixtures/mao-campo.json) that clicks the site's text field, the hand
# keyboard appears in the cursor window, and the keys it presses arrive in the field ("olá", an accent composed).
# Without a compositing manager the cursor window is not made: the keyboard stays in the shell page, and the bar
# says once why no cursor shows over the sites.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
# WebKit's default renderer, as users get it: its shared-memory fallback (which the other tests use for their
# screenshots) leaves the old places of a moving ring behind in a see-through page, a fault of that renderer.
unset WEBKIT_DISABLE_DMABUF_RENDERER
command -v xcompmgr >/dev/null || falha "falta o xcompmgr (scripts/dependencias)"
FIXTURES="$(cd "$(dirname "$0")/fixtures" && pwd)"

servir_fixtures "$FIXTURES"
export QEL_TESTE_URL="http://127.0.0.1:$porta/mao.html"
export QEL_TESTE_MAO="$FIXTURES/mao-campo.json"
export QEL_SEM_COR=1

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
sleep 0.5  # xcompmgr takes the screen's compositing a moment after it starts, and nothing tells another client when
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
# The keyboard's entrance, while the recorded hand goes on at its own pace: the screen is never still here.
sleep 0.5
capturar cursor-teclado
esperar_log "mao: sequência terminou" 30 || falha "a sequência não terminou"
esperar_log "mensagem: qel-teste:valor:olá" 10 || falha "as teclas não chegaram ao campo ($(grep -F 'qel-teste:valor' "$QEL_TESTE_LOG" | tail -1))"

# The ring's last frames: the screen still before the screenshot and the look at where the ring was.
capturar_quieta cursor-fim
# The ring started at the middle of the page and moved on: nothing of it stays there (its border ran 19 px left of
# the middle), the site's own colour shows as it does in an empty spot of the stage.
read -r X Y L A <<<"$PRINCIPAL"
VAZIO=$(pixel $((X + L - 60)) $((Y + A / 2)))
RASTRO=$(pixel $((X + L / 2 - 19)) $((Y + A / 2)))
perto() {  # perto RRGGBB RRGGBB: every channel within 8 (a ring's green is far from any page colour)
  local i a b
  for i in 0 2 4; do
    a=$((16#${1:i:2})); b=$((16#${2:i:2}))
    [ $((a > b ? a - b : b - a)) -le 8 ] || return 1
  done
}
perto "$RASTRO" "$VAZIO" || falha "o anel deixou rastro onde esteve ($RASTRO, o palco vazio é $VAZIO)"
echo "ok: a sequência clicou o campo do site, o teclado abriu na janela do cursor e \"olá\" chegou ao campo"

# A real click through the cursor window reaches the site's button (stage at 76,44; the button at 300,40 in it).
read -r X Y _ _ <<<"$PRINCIPAL"
xdotool mousemove $((X + 76 + 380)) $((Y + 44 + 65)) click 1
esperar_log "mensagem: qel-teste:botao" 10 || falha "o clique do xdotool não atravessou a janela do cursor"
echo "ok: um clique atravessa a janela do cursor e chega ao botão do site"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
fechar_app "$PID"
kill "$XCOMP" 2>/dev/null || true
wait "$XCOMP" 2>/dev/null || true

# ---- without one: no see-through window can be made, so the keyboard stays in the shell page ----
: >"$QEL_TESTE_LOG"
# A profile of its own: the first run's web processes may still be writing into the old one.
export XDG_DATA_HOME="$TMP/dados-sem-compositor"
"$QEL" >"$TMP/qel2.out" 2>&1 &
PID=$!
PIDS+=($PID)
esperar_log "mensagem: qel-teste:fixture da mão carregou" 90 || falha "a fixture não carregou (sem compositor)"
esperar_log "mao: sem janela do cursor, anéis e teclado na página" 30 || {
  grep -F "QEL_TESTE_MAO" "$TMP/qel2.out" >&2 || echo "a sequência não foi enviada" >&2
  falha "sem compositor a página não ficou com os anéis"
}
[ -z "$(xdotool search --name '^cursor$' 2>/dev/null)" ] || falha "sem compositor uma janela do cursor existe"
# regression: the person was told nothing (a console line only) of why no cursor shows over the sites.
esperar_log "barra: aviso Sem compositor de janelas, o cursor não aparece nos sites; a mão ainda clica e rola neles" 30 ||
  falha "sem compositor a pessoa não soube por que não há cursor sobre os sites"
esperar_log "mao: teclado aberto na página (site)" 30 || falha "sem compositor o teclado não abriu na página"
sleep 0.5  # the keyboard's entrance, while the recorded hand goes on at its own pace
capturar cursor-sem-compositor
esperar_log "mensagem: qel-teste:valor:olá" 30 || falha "sem compositor as teclas não chegaram ao campo"
[ "$(grep -cF "barra: aviso Sem compositor de janelas" "$QEL_TESTE_LOG")" -eq 1 ] ||
  falha "o aviso sem compositor não veio uma vez só: $(grep -cF "barra: aviso Sem compositor de janelas" "$QEL_TESTE_LOG")"
echo "ok: sem compositor não há janela do cursor; a barra diz uma vez por quê; o teclado fica na página e digita no site"
parar_qel
