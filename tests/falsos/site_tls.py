# A static site over HTTPS on 127.0.0.1 (a port the system picks) with the tests' own certificate, whatever host
# the client names: serves FOLDER, answers HEAD like GET without the body, prints its port, then serves until killed.
#
#   python3 tests/falsos/site_tls.py pasta > porta &
#   QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:PORTA" QEL_TESTE_CA=tests/falsos/tls-sites/ca.pem qel-comando ...
import functools, http.server, os, ssl, sys

from servir import servir

PASTA = os.path.realpath(sys.argv[1])
TLS = os.path.join(os.path.dirname(os.path.realpath(__file__)), 'tls-sites')


class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, formato, *args):
        sys.stderr.write('%s %s\n' % (self.command, self.path))


contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
contexto.load_cert_chain(os.path.join(TLS, 'servidor.pem'), os.path.join(TLS, 'servidor-chave.pem'))
servir(functools.partial(H, directory=PASTA), tls=contexto)
