"""What every fake server here ends with: listen on 127.0.0.1 at a free port, tell the test which one on the first line
of standard output, and answer until killed. One thread per connection unless the fake needs its requests one at a time."""

import http.server


def servir(manipulador, um_por_vez=False, tls=None):
    """tls: an ssl.SSLContext for a fake that speaks HTTPS."""
    classe = http.server.HTTPServer if um_por_vez else http.server.ThreadingHTTPServer
    servidor = classe(("127.0.0.1", 0), manipulador)
    if tls is not None:
        servidor.socket = tls.wrap_socket(servidor.socket, server_side=True)
    servidor.daemon_threads = True
    print(servidor.server_port, flush=True)
    servidor.serve_forever()
