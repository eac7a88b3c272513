#!/usr/bin/env bash
# A site that cannot be loaded shows the Portuguese failure page in its tab (a port nobody listens on, a
# certificate no one trusts), with the engine's own English words only behind "Detalhes técnicos"; the reload button
# tries the address again (a second failure, not a reload of the failure page), and once the site answers, "Tentar
# de novo" opens it; a page whose process dies gets the same page; an address on a port the engine refuses (one of
# other services) says so, where the tab was blank.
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
# The retry button is the page's one blue; AZUL is the top left corner of its box, as "x y" of the screen. A look is
# one screenshot and one pass of ImageMagick over its page area: a list of the area's pixels as text cost over a
# second of processor a look, and on a busy machine a wait of 15 s made only a few looks.
azul() {
  local caixa resto
  caixa=$(caixa_da_cor '#1a73e8' 900x560+0+60)
  [ -n "$caixa" ] || return 1
  resto=${caixa#*+}
  AZUL="${resto%%+*} ${resto#*+}"
}
esperar azul 15 || falha "a página de falha não foi pintada"
capturar pagina_falha
echo "ok: o endereço recusado mostra a página de falha"
# What the page shows as text, as the tab's language check reads it (the text on screen, not what a closed box holds).
# The tab last made for an address (the search box's hidden tab opens on the tests' closed port 9 as well).
rotulo_de() { grep -sF "criar: pedido ($1)" "$QEL_TESTE_LOG" | tail -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
texto_da_aba() { grep -F "$1 mensagem: qel-lingua:" "$QEL_TESTE_LOG" | tail -1; }
R=$(rotulo_de "$URL")
esperar 'grep -qF "não aceitou a conexão" <<<"$(texto_da_aba "$R")"' 20 || falha "a aba da falha não deu o seu texto: $(texto_da_aba "$R")"
TEXTO=$(texto_da_aba "$R")
grep -qF "não aceitou a conexão" <<<"$TEXTO" || falha "a página de falha não diz o que houve em português: $TEXTO"
grep -qF "Detalhes técnicos" <<<"$TEXTO" || falha "a página de falha não tem os detalhes técnicos: $TEXTO"
grep -qiE "connect|refused" <<<"$TEXTO" && falha "o texto do motor aparece na página de falha: $TEXTO"
echo "ok: a página de falha diz em português o que houve, e o texto do motor fica nos detalhes técnicos"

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
xdotool mousemove --sync $((BX + 20)) $((BY + 12)) click 1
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
esperar azul 15 || { capturar pagina_encerrada_falhou; falha "a página de falha não apareceu no lugar da página encerrada"; }
capturar pagina_encerrada
read -r BX BY <<<"$AZUL"
xdotool mousemove --sync $((BX + 20)) $((BY + 12)) click 1
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || falha "\"Tentar de novo\" não reabriu o site depois da página encerrada"
echo "ok: uma página cujo processo morre dá a página de falha, e \"Tentar de novo\" a reabre"

# A port of other services, from a second start: the failure page says the port is blocked, with no retry.
# The search box's tab, made ready at start-up, has this address too (the tests' search service): the tab looked
# for is the one the second start made, after the mark.
BLOQUEADA="http://127.0.0.1:9/"
rotulo_novo() { tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido ($1)" | tail -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }
marco
timeout 30 "$QEL" "$BLOQUEADA" >"$TMP/qel2.out" 2>&1 || falha "a segunda execução falhou: $(cat "$TMP/qel2.out")"
esperar '[ -n "$(rotulo_novo "$BLOQUEADA")" ]' 30 || falha "o endereço da porta bloqueada não abriu aba"
RP=$(rotulo_novo "$BLOQUEADA")
esperar_log "$RP falha: Porta bloqueada por segurança" 30 || { capturar porta_bloqueada; falha "a porta bloqueada deixou a aba em branco"; }
# The tab tells its text at each load, the blank page the engine leaves first included: the failure page's is the one
# waited for.
esperar 'grep -qF "pede a porta 9, que a Qel bloqueia por segurança" <<<"$(texto_da_aba "$RP")"' 20 ||
  falha "a página não diz que a porta está bloqueada: $(texto_da_aba "$RP")"
grep -qF "Tentar de novo" <<<"$(texto_da_aba "$RP")" && falha "a porta bloqueada oferece tentar de novo"
capturar_quieta porta_bloqueada
echo "ok: um endereço numa porta que o motor recusa mostra a página que diz por quê"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página mostrou um erro"
exit 0
