#!/usr/bin/env bash
# Hand control over a site in the real app. With a compositing manager: the cursor window covers exactly the main
# window's inner rectangle and takes no input (an xdotool click through it reaches the fixture site's button); the
# test mode plays a recorded hand sequence (fixtures/mao-campo.json) that clicks the site's text field, the hand
# keyboard appears in the cursor window, and the keys it presses arrive in the field ("olá", an accent composed).
# Under both of WebKit's renderers the ring, which the cursor window draws itself, shows where the hand came to rest
# and nothing of it stays where it was, and the site shows through the window everywhere else.
# Without a compositing manager the cursor window is not made: the keyboard stays in the shell page, and the bar
# says once why no cursor shows over the sites.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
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

# ---- with a compositing manager, under both of WebKit's renderers ----
# The default one (DMA-BUF), as most users get it, and its shared-memory fallback (machines without DMA-BUF, many
# virtual ones; the other tests use it for their screenshots). The fallback never clears a see-through page's
# buffer between frames, so whatever moves or goes away there stays painted: the rings are drawn by the window.
xcompmgr >/dev/null 2>&1 &
XCOMP=$!
PIDS+=($XCOMP)
sleep 0.5  # xcompmgr takes the screen's compositing a moment after it starts, and nothing tells another client when

# com_compositor RENDERIZADOR: one run of the app over the fixture site, RENDERIZADOR "padrao" or "memoria".
com_compositor() {
  local r=$1
  if [ "$r" = memoria ]; then export WEBKIT_DISABLE_DMABUF_RENDERER=1; else unset WEBKIT_DISABLE_DMABUF_RENDERER; fi
  : >"$QEL_TESTE_LOG"
  # A profile of its own: the previous run's web processes may still be writing into the old one.
  export XDG_DATA_HOME="$TMP/dados-$r"
  "$QEL" >"$TMP/qel-$r.out" 2>&1 &
  PID=$!
  PIDS+=($PID)
  esperar_log "mensagem: qel-teste:fixture da mão carregou" 90 || falha "a fixture não carregou ($r)"
  esperar_log "mao: janela do cursor aberta (existe)" 30 || falha "a janela do cursor não abriu ($r)"
  esperar '[ -n "$(geometria cursor)" ]' 10 || falha "a janela do cursor não está visível ($r)"
  PRINCIPAL=$(geometria Qel) || falha "a janela principal não está visível ($r)"
  CURSOR=$(geometria cursor)
  [ "$CURSOR" = "$PRINCIPAL" ] || falha "a janela do cursor ($CURSOR) não cobre a principal ($PRINCIPAL) ($r)"
  echo "ok ($r): a janela do cursor cobre o retângulo interno da principal ($CURSOR)"

  esperar_log "mao: teclado aberto na janela do cursor (site)" 30 || falha "o teclado não abriu na janela do cursor ($r)"
  esperar_log "mensagem: qel-teste:campo focado" 10 || falha "o clique da mão não chegou ao campo do site ($r)"
  # The keyboard's entrance, while the recorded hand goes on at its own pace: the screen is never still here.
  sleep 0.5
  capturar "cursor-teclado-$r"
  esperar_log "mao: sequência terminou" 30 || falha "a sequência não terminou ($r)"
  esperar_log "mensagem: qel-teste:valor:olá" 10 ||
    falha "as teclas não chegaram ao campo ($(grep -F 'qel-teste:valor' "$QEL_TESTE_LOG" | tail -1)) ($r)"

  # The ring's last frames: the screen still before the screenshot and the look at where the ring was.
  capturar_quieta "cursor-fim-$r"
  # The ring started at the middle of the page and moved on: nothing of it stays there (its border ran 19 px left
  # of the middle), the site's own colour shows as it does in an empty spot of the stage.
  local X Y L A VAZIO RASTRO
  read -r X Y L A <<<"$PRINCIPAL"
  VAZIO=$(pixel $((X + L - 60)) $((Y + A / 2)))
  RASTRO=$(pixel $((X + L / 2 - 19)) $((Y + A / 2)))
  perto "$RASTRO" "$VAZIO" || falha "o anel deixou rastro onde esteve ($RASTRO, o palco vazio é $VAZIO) ($r)"
  # And it shows where it came to rest, as the page says: a full dot over the key it points at, or its border 19 px
  # left of its centre.
  local FORMA COR AX AY DX=0 NO_ANEL BOTAO CAMPO
  read -r FORMA COR AX AY < <(sed -n 's/.*mao: anel \([a-z]*\) \([0-9a-f]\{6\}\) em \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' \
    "$QEL_TESTE_LOG" | tail -1) || true
  [ -n "${AY:-}" ] || falha "a página não disse onde o anel parou ($r)"
  [ "$FORMA" = ponto ] || DX=-19
  NO_ANEL=$(pixel $((X + AX + DX)) $((Y + AY)))
  perto "$NO_ANEL" "$COR" || falha "o anel não aparece onde parou, em $AX,$AY ($NO_ANEL, o anel é $COR) ($r)"
  # See-through where there is no ring: the site's button and field show through the cursor window, each unlike the
  # empty stage (an opaque window would be one colour all over).
  BOTAO=$(pixel $((X + 76 + 310)) $((Y + 44 + 65)))
  CAMPO=$(pixel $((X + 76 + 480)) $((Y + 44 + 170)))
  if perto "$BOTAO" "$VAZIO" || perto "$CAMPO" "$VAZIO"; then
    falha "o site não aparece através da janela do cursor (botão $BOTAO, campo $CAMPO, palco $VAZIO) ($r)"
  fi
  echo "ok ($r): o anel está onde parou ($FORMA $COR em $AX,$AY) e não deixou rastro; o site aparece através da janela"
  echo "ok ($r): a sequência clicou o campo do site, o teclado abriu na janela do cursor e \"olá\" chegou ao campo"

  # A real click through the cursor window reaches the site's button (stage at 76,44; the button at 300,40 in it).
  xdotool mousemove $((X + 76 + 380)) $((Y + 44 + 65)) click 1
  esperar_log "mensagem: qel-teste:botao" 10 || falha "o clique do xdotool não atravessou a janela do cursor ($r)"
  echo "ok ($r): um clique atravessa a janela do cursor e chega ao botão do site"
  grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro ($r)"
  fechar_app "$PID"
}
perto() {  # perto RRGGBB RRGGBB: every channel within 8 (a ring's green is far from any page colour)
  local i a b
  for i in 0 2 4; do
    a=$((16#${1:i:2})); b=$((16#${2:i:2}))
    [ $((a > b ? a - b : b - a)) -le 8 ] || return 1
  done
}
for renderizador in memoria padrao; do com_compositor "$renderizador"; done
kill "$XCOMP" 2>/dev/null || true
wait "$XCOMP" 2>/dev/null || true

# ---- without one: no see-through window can be made, so the keyboard stays in the shell page ----
: >"$QEL_TESTE_LOG"
# A profile of its own: the first runs' web processes may still be writing into the old ones.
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
