#!/usr/bin/env bash
# A file a site cannot show is downloaded, in the real app. The address of a .zip typed into the home view's bar the
# way people type it (host:port/path, no scheme) opens a tab whose page turns out to be the file: it becomes a
# download of the manager, the tab closes and the home view is back. A page typed the same way opens, and its link to a
# .zip downloads the file while the page stays. Both .zip files are served as application/zip with no attachment
# header, and both end in a finished record with the file's bytes. Screenshots: the home view after the first, the
# page after the second.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

pasta_de_downloads
DADOS_JSON="$XDG_DATA_HOME/br.qel.navegador/downloads.json"

cat >"$TMP/servidor.py" <<'EOF'
import http.server, sys
sys.path.insert(0, sys.argv[1])
from servir import servir
# Every byte value, so nothing on the way may read the file as text.
def bytes_de(semente, n):
    return bytes((i * semente + 11) % 256 for i in range(n))
ARQUIVOS = {"/digitado.zip": bytes_de(7, 300000), "/do-link.zip": bytes_de(13, 120000)}
# A green band along the bottom tells the page is still on screen. Not the body's colour: the recolouring script
# paints a page's own background the app's.
PAGINA = b"""<!doctype html><html><head><title>Pacotes</title></head><body style="margin:0;background:#fff">
<h1>pacotes</h1><a id="z" href="/do-link.zip">baixar</a>
<div style="position:fixed;left:0;right:0;bottom:0;height:200px;background:#2e8b30"></div>
<script>
window.chrome.webview.postMessage('qel-teste:pacotes carregou');
window.addEventListener('load', () => { document.getElementById('z').click(); window.chrome.webview.postMessage('qel-teste:clicou'); });
</script></body></html>"""
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path == "/pacotes.html":
            corpo, tipo = PAGINA, "text/html; charset=utf-8"
        elif self.path in ARQUIVOS:
            corpo, tipo = ARQUIVOS[self.path], "application/zip"
        else:
            corpo, tipo = b"nada", "text/plain"
        self.send_response(200 if corpo != b"nada" else 404)
        self.send_header("Content-Type", tipo)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)
if len(sys.argv) > 2:
    for nome, corpo in ARQUIVOS.items():
        open(sys.argv[2] + nome, "wb").write(corpo)
    sys.exit(0)
servir(H)
EOF
mkdir -p "$TMP/esperados"
python3 "$TMP/servidor.py" "$QEL_FONTE/tests/falsos" "$TMP/esperados"
python3 -u "$TMP/servidor.py" "$QEL_FONTE/tests/falsos" >"$TMP/servidor.porta" 2>"$TMP/servidor.err" &
PIDS+=($!)
porta=$(porta_de "$TMP/servidor.porta") || falha "o servidor dos arquivos não começou"

# concluido URL ID: the record `ID` is the finished download of URL, its file the server's bytes, outside execution.
concluido() {
  python3 - "$DADOS_JSON" "$1" "$2" "$3" <<'PY' || falha "o download $2 não terminou com os bytes do arquivo"
import json, sys, os
lista, url, ident, esperado = json.load(open(sys.argv[1])), sys.argv[2], int(sys.argv[3]), sys.argv[4]
r = {d["id"]: d for d in lista}[ident]
assert r["url"] == url and r["estado"] == "concluido", r
assert r["mime"] == "application/zip", r
dados = open(r["caminho"], "rb").read()
assert dados == open(esperado, "rb").read(), (len(dados), r)
assert r["recebidos"] == len(dados) == r["total"], r
assert not os.access(r["caminho"], os.X_OK), r
PY
}

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
esperar_log "busca: barra " 30 || falha "a barra da tela inicial não apareceu"
janela_principal

# digitar_na_barra TEXTO: types TEXTO into the home view's bar in place of what it holds, and presses Enter; marks the
# log first, so the bar's marks that follow are the next home view's.
digitar_na_barra() {
  clicar_em "busca: barra"
  esperar_depois "busca: foco barra" 20 || falha "a barra não recebeu o foco"
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  marco
  xdotool key Return
}

# A .zip typed as host:port/path: recognised as a web address, opened in a tab, downloaded; the tab goes.
digitar_na_barra "127.0.0.1:$porta/digitado.zip"
esperar_log "criar: pedido (http://127.0.0.1:$porta/digitado.zip)" 30 || falha "o endereço digitado não abriu uma aba"
ROTULO=$(sed -n "s/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar: pedido (http:\/\/127.0.0.1:$porta\/digitado.zip)$/\1/p" "$QEL_TESTE_LOG" | head -1)
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do endereço digitado"
esperar_log "pagina: download 1 concluido" 60 || falha "o .zip do endereço digitado não virou um download concluído"
esperar_log "abas: $ROTULO virou download, de volta a inicio" 30 || falha "a aba do download não voltou à tela inicial"
concluido "http://127.0.0.1:$porta/digitado.zip" 1 "$TMP/esperados/digitado.zip"
grep -F "criar: pedido" "$QEL_TESTE_LOG" | grep -qF "q=127.0.0.1" && falha "o endereço digitado virou uma pesquisa"
# The home view is drawn again, its bar in reach.
esperar_depois "busca: barra " 30 || falha "a tela inicial não voltou"
capturar downloads_sem_pagina_inicio
echo "ok: o endereço digitado de um .zip baixou o arquivo e a tela inicial voltou"

# A page typed the same way; its link to a .zip downloads the file and the page stays on screen.
digitar_na_barra "127.0.0.1:$porta/pacotes.html"
esperar_log "criar: pedido (http://127.0.0.1:$porta/pacotes.html)" 30 || falha "a página digitada não abriu uma aba"
PAGINA=$(sed -n "s/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar: pedido (http:\/\/127.0.0.1:$porta\/pacotes.html)$/\1/p" "$QEL_TESTE_LOG" | head -1)
esperar_log "$PAGINA mensagem: qel-teste:clicou" 30 || falha "a página digitada não abriu"
esperar_log "pagina: download 2 concluido" 60 || falha "o link do .zip não virou um download concluído"
concluido "http://127.0.0.1:$porta/do-link.zip" 2 "$TMP/esperados/do-link.zip"
esperar "[ \"\$(pixel $((X + WIDTH / 2)) $((Y + HEIGHT - 60)))\" = 2e8b30 ]" 30 || { capturar downloads_sem_pagina_link; falha "a página não ficou na tela"; }
grep -qF "abas: $PAGINA virou download" "$QEL_TESTE_LOG" && falha "a aba da página fechou com o download do seu link"
capturar downloads_sem_pagina_link
echo "ok: o link de um .zip baixou o arquivo e a página ficou"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
exit 0
