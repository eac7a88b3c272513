# Local fakes of the exchange-rate, geocoding and forecast services on 127.0.0.1, for trying the instant answers
# by hand through qel-comando. Prints its port, then serves until killed; each request path goes to stderr.
#
#   python3 tests/falsos/servicos_instantaneos.py > porta &
#   echo '{"cambio":"http://127.0.0.1:PORTA","geocodificacao":"http://127.0.0.1:PORTA","previsao":"http://127.0.0.1:PORTA"}' > e.json
#   QEL_TESTE_ENDERECOS=e.json qel-comando fonte_instantanea '{"termo":"hora em são paulo"}'
import http.server, json, sys, urllib.parse

from servir import servir
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        if u.path == '/latest':
            corpo = {"date": "2025-03-14", "rates": {q['to'][0]: 5.4321 * float(q['amount'][0])}}
        elif u.path == '/v1/search':
            corpo = {"results": [{"name": "São Paulo", "admin1": "São Paulo", "country": "Brasil", "latitude": -23.5475, "longitude": -46.63611}]}
        elif u.path == '/v1/forecast':
            corpo = {"utc_offset_seconds": -10800, "current": {"temperature_2m": 23.6, "weather_code": 2, "relative_humidity_2m": 70},
                     "daily": {"temperature_2m_max": [27.1], "temperature_2m_min": [18.4], "precipitation_probability_max": [30]}}
        else:
            self.send_response(404); self.end_headers(); return
        b = json.dumps(corpo).encode()
        self.send_response(200); self.send_header('Content-Type', 'application/json'); self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def log_message(self, *a): sys.stderr.write(self.path + "\n")
servir(H, um_por_vez=True)
