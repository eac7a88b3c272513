#!/usr/bin/env bash
# The home search box in the real app: the search engine's address points at a local page server and the
# suggestions come from the local Wikipedia fake. Typing shows the list (screenshot), and Enter turns the primed
# tab into the results tab, whose address is the engine's with the encoded text.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/wikimedia.py" >"$TMP/wiki.porta" 2>"$TMP/wiki.pedidos" &
PIDS+=($!)
# The engine's stand-in: its home page (what the primed tab loads) has a search field; its results page reports the
# address it was opened with.
cat >"$TMP/motor.py" <<'EOF'
import http.server, socketserver
INICIO = b"""<!doctype html><html><body><form action="/search"><input name="q"></form>
<script>window.chrome.webview.postMessage('qel-teste:motor inicio');</script></body></html>"""
RESULTADOS = b"""<!doctype html><html><body style="background:#36c"><h1>resultados</h1>
<script>window.chrome.webview.postMessage('qel-teste:motor resultados ' + location.pathname + location.search);</script></body></html>"""
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        corpo = RESULTADOS if self.path.startswith("/search?") else INICIO if self.path == "/" else None
        if corpo is None:
            self.send_response(404); self.send_header("Content-Length", "0"); self.end_headers(); return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)
    def log_message(self, *a):
        pass
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
s = S(("127.0.0.1", 0), H)
print(s.server_port, flush=True)
s.serve_forever()
EOF
python3 -u "$TMP/motor.py" >"$TMP/motor.porta" 2>&1 &
PIDS+=($!)
wiki=$(porta_de "$TMP/wiki.porta") || falha "o falso da Wikipédia não começou"
motor=$(porta_de "$TMP/motor.porta") || falha "o falso do buscador não começou"
fechada=http://127.0.0.1:9  # every other service (the AI sites among them): a closed local port
printf '{"*":"%s","wikipedia_pt":"%s","busca_web":"%s"}\n' \
  $fechada "http://127.0.0.1:$wiki/wikipedia" "http://127.0.0.1:$motor" >"$TMP/enderecos.json"
export QEL_TESTE_ENDERECOS="$TMP/enderecos.json"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
# The primed tab: created off screen 3 s after start-up on the engine's home page, which loads.
esperar_log "criar: pedido (http://127.0.0.1:$motor/)" 60 || falha "a aba engatilhada não foi pedida"
rotulo=$(sed -n "s/^ *[0-9]* ms  \(site-[0-9]*-e[0-9a-f]\{4\}\) criar: pedido (http:\/\/127.0.0.1:$motor\/)$/\1/p" "$QEL_TESTE_LOG" | head -1)
[ -n "$rotulo" ] || falha "rótulo da aba engatilhada fora do formato"
esperar_log "busca: engatilhada $rotulo" 30 || falha "a página não guardou a aba engatilhada"
esperar_log "$rotulo mensagem: qel-teste:motor inicio" 30 || falha "a página inicial do buscador não carregou na engatilhada"
echo "ok: aba engatilhada $rotulo"

# The app puts the focus in the bar by itself; keys go to the window under the pointer.
mover_para 450 560
xdotool type --delay 60 "vila se"
esperar_log "busca: lista wiki:Vila Serena" 30 || falha "a lista de sugestões não apareceu"
grep -q "generator=prefixsearch" "$TMP/wiki.pedidos" || falha "a sugestão não foi pedida ao falso da Wikipédia"
capturar_quieta busca_lista
echo "ok: a lista de sugestões abriu"

xdotool key Return
esperar_log "busca: disparou $rotulo (http://127.0.0.1:$motor/search?q=vila%20se)" 30 || falha "o Enter não disparou a aba engatilhada"
esperar_log "$rotulo mensagem: qel-teste:motor resultados /search?q=vila%20se" 30 || falha "a aba engatilhada não abriu os resultados"
grep -F "criar: pedido" "$QEL_TESTE_LOG" | grep -qF "/search?q=" && falha "o Enter criou outra aba em vez de disparar a engatilhada"
echo "ok: o Enter virou a aba engatilhada na aba de resultados"
capturar_quieta busca_resultados
# Another primed tab comes 1.5 s after the firing.
n=$(grep -c "criar: pedido (http://127.0.0.1:$motor/)" "$QEL_TESTE_LOG" || true)
for ((i = 0; i < 100 && n < 2; i++)); do dormir 0.1; n=$(grep -c "criar: pedido (http://127.0.0.1:$motor/)" "$QEL_TESTE_LOG" || true); done
[ "$n" -ge 2 ] || falha "nenhuma nova aba engatilhada depois do disparo"
echo "ok: nova aba engatilhada depois do disparo"
# With the results on screen no search box is in sight: the new primed tab sleeps as a hidden tab does (its page's
# process ends), and the home view wakes it, its page loaded again.
esperar_log "busca: engatilhada site-" 30 || true
nova=$(sed -n 's/^ *[0-9]* ms  busca: engatilhada \(site-[0-9]*-e[0-9a-f]\{4\}\) .*/\1/p' "$QEL_TESTE_LOG" | grep -vx "$rotulo" | head -1)
[ -n "$nova" ] || falha "a nova aba engatilhada não foi guardada pela página"
esperar_log "$nova dormir: dormiu" 30 || falha "a aba engatilhada não dormiu com os resultados na tela"
echo "ok: com um site na tela a aba engatilhada dorme"
marco
janela_principal
xdotool mousemove --sync $((X + 37)) $((Y + 92)) click 1
esperar_depois "$nova mensagem: qel-teste:motor inicio" 30 || falha "o Início não acordou a aba engatilhada"
capturar_quieta busca_inicio_de_novo
echo "ok: o Início acorda a aba engatilhada"
# The steps, as the test log holds them.
grep -E "criar: pedido|busca: (engatilhada|disparou)|qel-teste:motor" "$QEL_TESTE_LOG" | sed 's/^/  log: /'
