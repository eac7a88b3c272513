#!/usr/bin/env bash
# The speed and the time left of a download in the real app: a site's file of 12,000,000 bytes served at a steady
# 1,000,000 bytes a second (16,000-byte writes on a schedule), which WebKit reports in bursts of reports microseconds
# apart, after bytes it held while the download was being handed over (they all come at its start). Every report
# the page gets once those have left the one-second window of the speed shows a speed within 20 % of the one the
# server kept and a time left within 20 % (and a second) of the real one; the screenshot shows the pill in the bar
# while it runs.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

pasta_de_downloads
TOTAL=12000000
TAXA=1000000

cat >"$TMP/servidor.py" <<'PY'
import http.server, sys, time
sys.path.insert(0, sys.argv[1])
from servir import servir
TOTAL, TAXA, PEDACO = int(sys.argv[2]), int(sys.argv[3]), 16000
PAGINA = b"""<!doctype html><html><head><title>Arquivo</title></head><body>
<a id="a" href="/grande.bin">grande</a>
<script>window.addEventListener('load', () => { document.getElementById('a').click(); window.chrome.webview.postMessage('qel-teste:clicou'); });</script>
</body></html>"""
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path == "/pagina.html":
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(PAGINA)))
            self.end_headers()
            self.wfile.write(PAGINA)
            return
        if self.path != "/grande.bin":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="grande.bin"')
        self.send_header("Content-Length", str(TOTAL))
        self.end_headers()
        inicio = time.monotonic()
        enviados = 0
        while enviados < TOTAL:
            # Each write leaves when the schedule says: the rate holds over any stretch longer than one write.
            espera = inicio + enviados / TAXA - time.monotonic()
            if espera > 0:
                time.sleep(espera)
            n = min(PEDACO, TOTAL - enviados)
            self.wfile.write(b"x" * n)
            self.wfile.flush()
            enviados += n
        print(f"enviado {enviados} em {time.monotonic() - inicio:.3f}", file=sys.stderr, flush=True)
servir(H)
PY
python3 -u "$TMP/servidor.py" "$QEL_FONTE/tests/falsos" $TOTAL $TAXA >"$TMP/servidor.out" 2>"$TMP/servidor.err" &
PIDS+=($!)
porta=$(porta_de "$TMP/servidor.out") || falha "o servidor não começou"
export QEL_TESTE_URL="http://127.0.0.1:$porta/pagina.html"

"$QEL" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "pagina: download 1 baixando" 90 || falha "o download não começou"
# The pill in the bar while it runs, for the screenshot, once the first start's toast about the 3D button (which
# covers the bar) has gone: the file lasts long enough for that.
esperar novidade_do_3d_saiu 30 || falha "o aviso do botão 3D não saiu"
grep -qF "pagina: download 1 concluido" "$QEL_TESTE_LOG" && falha "o download terminou antes do aviso sair: não há pílula para mostrar"
capturar downloads_velocidade
esperar_log "pagina: download 1 concluido" 30 || falha "o download não terminou"
[ "$(stat -c %s "$BAIXADOS/grande.bin")" -eq $TOTAL ] || falha "o arquivo baixado não tem $TOTAL bytes"
segundos=$(sed -n 's/^enviado [0-9]* em \([0-9.]*\)$/\1/p' "$TMP/servidor.err")
[ -n "$segundos" ] || falha "o servidor não disse quanto levou"

# Each report with the time the page got it (ms since the start): "ms received total speed: shown".
grep -F "pagina: download 1 progresso " "$QEL_TESTE_LOG" \
  | sed -E 's/^ *([0-9]+) ms .*pagina: download 1 progresso /\1 /' >"$TMP/progresso.txt"
python3 - "$TMP/progresso.txt" $TOTAL "$segundos" <<'PY' || falha "a velocidade ou o tempo que falta não batem com os do servidor"
import re, sys
total, segundos = int(sys.argv[2]), float(sys.argv[3])
real = total / segundos  # the rate the server kept, bytes a second
relatos = []
for linha in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"(\d+) (\d+) (-?\d+) (\d+):\s*(.*)$", linha.strip())
    assert m, linha
    relatos.append((int(m[1]), int(m[2]), int(m[3]), int(m[4]), m[5], linha))
# The held bytes come in a burst at the start, as large as the hand-over was long (longer on a loaded machine).
# The burst is over at the report before the first one whose bytes came at about the server's rate; a report counts
# once the one-second window of the speed (and a tenth more, for the report's way to the page) is past that.
fim_rajada = None
for (t0, r0, *_), (t1, r1, *_) in zip(relatos, relatos[1:]):
    if r1 > r0 and r0 > 0 and (r1 - r0) <= 1.25 * real * (t1 - t0) / 1000:
        fim_rajada = t0
        break
assert fim_rajada is not None, "nenhum relato chegou no ritmo do servidor"
vistos = 0
for t, recebidos, total_visto, velocidade, mostra, linha in relatos:
    if t < fim_rajada + 1100 or recebidos < 1.5 * real or recebidos >= total:
        continue  # the start's held bytes are still in the window, and the last report
    vistos += 1
    assert abs(velocidade - real) <= 0.2 * real, f"{velocidade} B/s mostrado, {real:.0f} B/s real: {linha}"
    falta_real = (total - recebidos) / real
    s = re.search(r"faltam (\d+) s", mostra)
    assert s, f"sem tempo em segundos: {linha}"
    assert abs(int(s[1]) - falta_real) <= 1 + 0.2 * falta_real, f"faltam {s[1]} s mostrado, {falta_real:.1f} s real: {linha}"
    assert re.search(r"(\d+,\d) (KB|MB)/s", mostra), linha
assert vistos >= 3, f"só {vistos} relatos depois do primeiro segundo"
print(f"ok: {vistos} relatos, taxa real {real:.0f} B/s")
PY
sed "s/^/  relato: /" "$TMP/progresso.txt"
echo "ok: a velocidade e o tempo que falta seguiram os do servidor"
