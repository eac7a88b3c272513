#!/usr/bin/env bash
# A site that cannot be loaded shows the Portuguese failure page in its tab (a port nobody listens on, a
# certificate no one trusts), the reload button tries the address again (a second failure, not a reload of the
# failure page), and once the site answers, "Tentar de novo" opens it; a page whose process dies gets the same page.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

# A free port: taken and let go at once, so the first load is refused.
P=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
URL="http://127.0.0.1:$P/aba-a.html"
# A site whose certificate no authority the engine trusts signed (the tests' own): opened first, in a tab of its own.
python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/site_tls.py" "$(dirname "$0")/fixtures" >"$TMP/tls.porta" 2>/dev/null &
PIDS+=($!)
TLS="https://127.0.0.1:$(porta_de "$TMP/tls.porta")/aba-a.html" || falha "o site com TLS não começou"
export QEL_TESTE_URL="$TLS|$URL"
export QEL_SEM_COR=1
"$QEL" >"$TMP/qel.out" 2>&1 &
QELPID=$!
PIDS+=($QELPID)
# The engine's web processes under this app (not another test's).
processos_web() {
  local p
  for p in $(pgrep WebKitWebProces); do
    local q=$p
    while [ "$q" -gt 1 ]; do
      [ "$q" = "$QELPID" ] && { echo "$p"; break; }
      q=$(awk '{print $4}' "/proc/$q/stat" 2>/dev/null || echo 1)
    done
  done
}
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
processos_web >"$TMP/processos.inicio"
esperar_log "tela: abrirSite $URL" 90 || falha "a página não abriu $URL"
esperar_log "falha: Conexão não segura" 30 || falha "o certificado recusado não chegou à aba"
esperar_log "falha: O site recusou a conexão" 30 || falha "a falha de conexão não chegou à aba"
esperar_log "tela: MOSTRADA" 30 || falha "a aba com a página de falha não foi mostrada"
# The retry button is the page's one blue; AZUL is its first pixel in the page area, as "x y" of the screen.
azul() {
  local t
  t=$(import -window root -crop 900x560+0+60 -depth 8 txt:- 2>/dev/null) || return 1
  AZUL=$(grep -i -m1 '#1A73E8' <<<"$t" | sed -n 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/p')
  [ -n "$AZUL" ]
}
esperar azul 15 || falha "a página de falha não foi pintada"
capturar pagina_falha
echo "ok: o endereço recusado mostra a página de falha"

# The bar's reload button asks for the address again: a second refusal.
[ "$(grep -cF "falha: O site recusou a conexão" "$QEL_TESTE_LOG")" -eq 1 ] || falha "mais de uma falha antes de recarregar"
esperar '[ -n "$(ponto_de "historico: recarregar")" ]' 10 || falha "o botão de recarregar não apareceu no log"
janela_principal
clicar_em "historico: recarregar"
esperar '[ "$(grep -cF "falha: O site recusou a conexão" "$QEL_TESTE_LOG")" -ge 2 ]' 20 ||
  falha "recarregar não tentou o endereço de novo"
echo "ok: recarregar tenta o endereço que falhou"

# Now the site answers: the page's own link opens it (the fixture is green).
: >"$TMP/servidor.out"
python3 -u -m http.server "$P" --bind 127.0.0.1 --directory "$(dirname "$0")/fixtures" >"$TMP/servidor.out" 2>&1 &
PIDS+=($!)
esperar "grep -q 'Serving HTTP' '$TMP/servidor.out'" 10 || falha "o servidor das fixtures não começou na porta $P"
esperar azul 15 || falha "a página de falha não voltou depois de recarregar"
read -r BX BY <<<"$AZUL"
xdotool mousemove --sync $((BX + 20)) $((BY + 60 + 12)) click 1
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || falha "\"Tentar de novo\" não abriu o site (pixel $(pixel 500 400))"
capturar pagina_falha_depois
grep -q "GET /aba-a.html" "$TMP/servidor.out" || falha "o site não recebeu o pedido"
echo "ok: com o site no ar, \"Tentar de novo\" o abre"

# The tab's web process dies (as in a crash): the failure page takes the empty view's place, at the same address,
# and "Tentar de novo" brings the site back. The shell page's own processes are left alone: only the processes
# that appeared after the start page loaded (the tabs') are killed.
# A process of the list can end by itself before its kill (the engine ends one it no longer needs): that kill is
# no failure, as long as some tab's process was there to kill.
mortos=0
for pid in $(processos_web); do
  grep -qx "$pid" "$TMP/processos.inicio" && continue
  kill -9 "$pid" 2>/dev/null && mortos=$((mortos + 1))
done
[ "$mortos" -gt 0 ] || falha "não havia processo de aba para encerrar"
esperar_log "falha: A página parou de funcionar" 20 || falha "a página encerrada não deu a página de falha"
esperar azul 15 || falha "a página de falha não apareceu no lugar da página encerrada"
capturar pagina_encerrada
read -r BX BY <<<"$AZUL"
xdotool mousemove --sync $((BX + 20)) $((BY + 60 + 12)) click 1
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || falha "\"Tentar de novo\" não reabriu o site depois da página encerrada"
echo "ok: uma página cujo processo morre dá a página de falha, e \"Tentar de novo\" a reabre"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
