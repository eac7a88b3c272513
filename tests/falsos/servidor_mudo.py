#!/usr/bin/env python3
"""A service that never answers: every request is read, its path logged on standard error, and the connection held
open until the fake is killed, as a service behind a dead network or a name server that does not reply would."""
import http.server
import sys
import threading

from servir import servir


class Pedido(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        print(self.path, file=sys.stderr, flush=True)
        threading.Event().wait()


servir(Pedido)
