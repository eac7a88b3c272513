# A static file server on 127.0.0.1 for the downloaded web index, for the command-line test and for trying
# indice_buscar by hand: serves FOLDER under /rel/indice-<versao>/<arquivo> and answers "Range: bytes=a-b" with
# 206 and Content-Range, as a release host does. Prints its port, then serves until killed.
#
#   qel-indice-fixture corpus.tsv pasta && python3 tests/falsos/servidor_indice.py pasta > porta &
#   echo '{"indice_web":"http://127.0.0.1:PORTA/rel/indice-"}' > e.json
#   QEL_TESTE_ENDERECOS=e.json qel-comando indice_buscar '{"termo":"casa azul"}'
import http.server, os, re, sys

from servir import servir

PASTA = os.path.realpath(sys.argv[1])


class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        m = re.fullmatch(r'/rel/indice-(v[0-9]+)/([A-Za-z0-9_.-]+)', self.path)
        caminho = os.path.join(PASTA, m.group(1), m.group(2)) if m else None
        if caminho is None or not os.path.isfile(caminho):
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        with open(caminho, 'rb') as f:
            dados = f.read()
        faixa = re.fullmatch(r'bytes=(\d+)-(\d+)', self.headers.get('Range', ''))
        if faixa and int(faixa.group(1)) < len(dados):
            a, b = int(faixa.group(1)), min(int(faixa.group(2)), len(dados) - 1)
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (a, b, len(dados)))
            dados = dados[a:b + 1]
        else:
            self.send_response(200)
        self.send_header('Content-Length', str(len(dados)))
        self.end_headers()
        self.wfile.write(dados)

    def log_message(self, *a):
        sys.stderr.write(self.path + ' ' + str(self.headers.get('Range', '')) + '\n')


servir(H)
