# A static file server on 127.0.0.1 for the downloaded web index, for the command-line test and for trying
# indice_buscar by hand: serves FOLDER under /rel/indice-<versao>/<arquivo> and answers "Range: bytes=a-b" with
# 206 and Content-Range, as a release host does. Prints its port, then serves until killed.
#
#   qel-indice-fixture corpus.tsv pasta && python3 tests/falsos/servidor_indice.py pasta > porta &
#   echo '{"indice_web":"http://127.0.0.1:PORTA/rel/indice-"}' > e.json
#   QEL_TESTE_ENDERECOS=e.json qel-comando indice_buscar '{"termo":"casa azul"}'
#
# Switches, each FILE as "<versao>/<arquivo>": --cortar FILE answers its ranges with every byte announced and half of
# them sent, then closes; --parar FILE sends a range's headers and then nothing (a stalled transfer); --atraso MS
# makes every other answer wait that long first. Each request is logged on standard error: its path and its Range.
import argparse, http.server, os, re, sys, time

from servir import servir

opcoes = argparse.ArgumentParser()
opcoes.add_argument("pasta")
opcoes.add_argument("--cortar", action="append", default=[])
opcoes.add_argument("--parar", action="append", default=[])
opcoes.add_argument("--atraso", type=int, default=0)
OPCOES = opcoes.parse_args()
PASTA = os.path.realpath(OPCOES.pasta)


class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        m = re.fullmatch(r'/rel/indice-(v[0-9]+)/([A-Za-z0-9_.-]+)', self.path)
        caminho = os.path.join(PASTA, m.group(1), m.group(2)) if m else None
        if caminho is None or not os.path.isfile(caminho):
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        with open(caminho, 'rb') as f:
            dados = f.read()
        arquivo = m.group(1) + '/' + m.group(2)
        faixa = re.fullmatch(r'bytes=(\d+)-(\d+)', self.headers.get('Range', ''))
        cortar = faixa and arquivo in OPCOES.cortar
        parar = faixa and arquivo in OPCOES.parar
        if OPCOES.atraso and not cortar and not parar:
            time.sleep(OPCOES.atraso / 1000)
        if faixa and int(faixa.group(1)) < len(dados):
            a, b = int(faixa.group(1)), min(int(faixa.group(2)), len(dados) - 1)
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (a, b, len(dados)))
            dados = dados[a:b + 1]
        else:
            self.send_response(200)
        self.send_header('Content-Length', str(len(dados)))
        self.end_headers()
        if parar:
            self.wfile.flush()
            time.sleep(120)  # longer than any client waits; the server is killed at the end of its test
            return
        if cortar:
            self.wfile.write(dados[:len(dados) // 2])
            self.close_connection = True
            return
        self.wfile.write(dados)

    def log_message(self, *a):
        sys.stderr.write(self.path + ' ' + str(self.headers.get('Range', '')) + '\n')


servir(H)
