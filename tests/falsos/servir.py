"""What every fake server here ends with: listen on 127.0.0.1 at a free port, tell the test which one on the first line
of standard output, and answer until killed. One thread per connection unless the fake needs its requests one at a time."""

import http.server


def servir(manipulador, um_por_vez=False):
    classe = http.server.HTTPServer if um_por_vez else http.server.ThreadingHTTPServer
    servidor = classe(("127.0.0.1", 0), manipulador)
    servidor.daemon_threads = True
    print(servidor.server_port, flush=True)
    servidor.serve_forever()
