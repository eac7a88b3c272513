# A local fake of the chat service on 127.0.0.1, for page tests and the real app's chat test: WebSocket at /ws with
# the query token=<session token>&plataforma=..., JSON objects both ways. The users are the tokens given on the
# command line as a JSON object {token: user id} (by default the two of produto_conta.py's world: tk.fulana.1 → u1,
# tk.beltrano.1 → u2). An unknown token gets 401 and no socket.
#
# What it does, as the real service does for the page: sends the conversation list when a socket opens and on
# "lista"; "enviar" to someone new makes a request (the sender's state pedido_enviado, the other's pedido_recebido)
# and one message goes out until the other accepts ("aguardando" after that); "aceitar", "recusar", "bloquear",
# "desbloquear", "lido", "apagar_conversa" and "historico" as the protocol says; each accepted message is answered
# "ok" to the socket that sent it and pushed as "msg" to the sender's other sockets and to every socket of the other
# person. Empty or over-4,000-character texts are "invalida".
#
# Prints its port, then serves until killed; every connection and every object received goes to stderr as one
# JSON line ({"conexao": user, "plataforma": ...} or {"de": user, "obj": ...}).
import json, socketserver, sys, threading, time, urllib.parse

import ws_mini
from servir import servir

USUARIOS = json.loads(sys.argv[1]) if len(sys.argv) > 1 else {"tk.fulana.1": "u1", "tk.beltrano.1": "u2"}
TEXTO_MAX = 4000

trava = threading.RLock()
sockets = {}       # user id → list of Conexao
conversas = {}     # frozenset({a, b}) → {"estado": {a: ..., b: ...}, "mensagens": [...], "apagada": {user: ts}}
nao_lidas = {}     # (user, peer) → count
nomes = {}         # user id → the name that user sent with its messages
contador = [0]


def registrar(linha):
    print(json.dumps(linha, ensure_ascii=False), file=sys.stderr, flush=True)


def mandar(conexao, obj):
    try:
        conexao.enviar(json.dumps(obj, ensure_ascii=False))
    except OSError:
        pass


def para_todos(usuario, obj, exceto=None):
    for c in list(sockets.get(usuario, [])):
        if c is not exceto:
            mandar(c, obj)


def visto_por(usuario, m):
    return {"id": m["id"], "cid": m["cid"], "deMim": m["de"] == usuario, "texto": m["texto"], "ts": m["ts"]}


def visiveis(conv, usuario):
    desde = conv["apagada"].get(usuario, -1)
    return [m for m in conv["mensagens"] if m["ts"] > desde]


def registro(usuario, peer, conv):
    msgs = visiveis(conv, usuario)
    r = {"peer": peer, "estado": conv["estado"][usuario], "nome": nomes.get(peer, ""), "foto": "",
         "naoLidas": nao_lidas.get((usuario, peer), 0)}
    if msgs:
        r["ultima"] = visto_por(usuario, msgs[-1])
    return r


def lista(usuario):
    saida = []
    for chave, conv in conversas.items():
        if usuario in chave and (visiveis(conv, usuario) or conv["estado"][usuario] != "aceita"):
            (peer,) = chave - {usuario}
            saida.append(registro(usuario, peer, conv))
    return {"t": "lista", "conversas": saida}


def enviar(usuario, conexao, o):
    para = str(o.get("para", ""))
    texto = o.get("texto") if isinstance(o.get("texto"), str) else ""
    cid = o.get("cid")
    if not texto.strip() or len(texto) > TEXTO_MAX or not para or para == usuario:
        return mandar(conexao, {"t": "erro", "cid": cid, "motivo": "invalida"})
    chave = frozenset({usuario, para})
    conv = conversas.get(chave)
    if conv is None:
        conv = conversas[chave] = {"estado": {usuario: "pedido_enviado", para: "pedido_recebido"}, "mensagens": [], "apagada": {}}
    meu, dele = conv["estado"][usuario], conv["estado"][para]
    if meu == "bloqueado":
        return mandar(conexao, {"t": "erro", "cid": cid, "motivo": "voce_bloqueou"})
    if dele == "bloqueado":
        return mandar(conexao, {"t": "erro", "cid": cid, "motivo": "bloqueado"})
    if meu == "pedido_recebido" or (meu == "pedido_enviado" and any(m["de"] == usuario for m in conv["mensagens"])):
        return mandar(conexao, {"t": "erro", "cid": cid, "motivo": "aguardando"})
    eu = o.get("eu") if isinstance(o.get("eu"), dict) else {}
    if isinstance(eu.get("nome"), str) and eu["nome"]:
        nomes[usuario] = eu["nome"]
    contador[0] += 1
    ts = max(int(time.time() * 1000), (conv["mensagens"][-1]["ts"] + 1) if conv["mensagens"] else 0)
    m = {"id": "m%d" % contador[0], "cid": cid, "de": usuario, "texto": texto, "ts": ts}
    conv["mensagens"].append(m)
    nao_lidas[(para, usuario)] = nao_lidas.get((para, usuario), 0) + 1
    mandar(conexao, {"t": "ok", "cid": cid, "id": m["id"], "ts": ts, "estado": meu})
    para_todos(usuario, {"t": "msg", "peer": para, "m": visto_por(usuario, m), "estado": meu}, exceto=conexao)
    para_todos(para, {"t": "msg", "peer": usuario, "m": visto_por(para, m), "estado": dele, "nome": nomes.get(usuario, "")})


def mudar_estado(usuario, peer, estado_meu, estado_dele=None):
    chave = frozenset({usuario, peer})
    conv = conversas.setdefault(chave, {"estado": {usuario: "aceita", peer: "aceita"}, "mensagens": [], "apagada": {}})
    conv["estado"][usuario] = estado_meu
    para_todos(usuario, {"t": "estado", "peer": peer, "estado": estado_meu})
    if estado_dele is not None:
        conv["estado"][peer] = estado_dele
        para_todos(peer, {"t": "estado", "peer": usuario, "estado": estado_dele})


def tratar(usuario, conexao, o):
    t = o.get("t")
    peer = str(o.get("peer", ""))
    conv = conversas.get(frozenset({usuario, peer}))
    if t == "lista":
        mandar(conexao, lista(usuario))
    elif t == "enviar":
        enviar(usuario, conexao, o)
    elif t == "historico":
        r = {"t": "historico", "peer": peer, "mensagens": [visto_por(usuario, m) for m in visiveis(conv, usuario)] if conv else []}
        if conv:
            r["contato"] = {"estado": conv["estado"][usuario]}
        mandar(conexao, r)
    elif t == "lido":
        nao_lidas[(usuario, peer)] = 0
        para_todos(usuario, {"t": "lido", "peer": peer}, exceto=conexao)
    elif t == "aceitar" and conv and conv["estado"][usuario] == "pedido_recebido":
        mudar_estado(usuario, peer, "aceita", "aceita")
    elif t == "recusar" and conv and conv["estado"][usuario] == "pedido_recebido":
        del conversas[frozenset({usuario, peer})]
        para_todos(usuario, {"t": "estado", "peer": peer, "estado": "recusado"})
        para_todos(peer, {"t": "estado", "peer": usuario, "estado": "recusado"})
    elif t == "bloquear":
        mudar_estado(usuario, peer, "bloqueado")
    elif t == "desbloquear" and conv and conv["estado"][usuario] == "bloqueado":
        mudar_estado(usuario, peer, "aceita")
    elif t == "apagar_conversa" and conv:
        conv["apagada"][usuario] = int(time.time() * 1000)
        nao_lidas[(usuario, peer)] = 0
        para_todos(usuario, {"t": "conversa_apagada", "peer": peer})


class Pedido(socketserver.StreamRequestHandler):
    def handle(self):
        cab = ws_mini.ler_cabecalhos(self.rfile)
        if not cab:
            return
        linha, cabecalhos = cab
        partes = linha.split(" ")
        alvo = urllib.parse.urlsplit(partes[1] if len(partes) > 1 else "/")
        consulta = urllib.parse.parse_qs(alvo.query)
        usuario = USUARIOS.get((consulta.get("token") or [""])[0])
        chave = cabecalhos.get("sec-websocket-key")
        if alvo.path != "/ws" or not chave or cabecalhos.get("upgrade", "").lower() != "websocket":
            self.wfile.write(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if usuario is None:
            self.wfile.write(b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        self.wfile.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          f"Sec-WebSocket-Accept: {ws_mini.aceite(chave)}\r\n\r\n").encode())
        self.wfile.flush()
        conexao = ws_mini.Conexao(_Duplo(self.rfile, self.wfile), cliente=False)
        registrar({"conexao": usuario, "plataforma": (consulta.get("plataforma") or [""])[0]})
        with trava:
            sockets.setdefault(usuario, []).append(conexao)
            mandar(conexao, lista(usuario))
        try:
            while True:
                texto = conexao.receber()
                if texto is None:
                    break
                try:
                    o = json.loads(texto)
                except ValueError:
                    continue
                if not isinstance(o, dict):
                    continue
                registrar({"de": usuario, "obj": o})
                with trava:
                    tratar(usuario, conexao, o)
        finally:
            with trava:
                sockets[usuario] = [c for c in sockets.get(usuario, []) if c is not conexao]


class _Duplo:
    """Reads from one file and writes to another: the handler's two halves of the socket."""

    def __init__(self, leitura, escrita):
        self.read = leitura.read
        self.readline = leitura.readline
        self.write = escrita.write
        self.flush = escrita.flush


servir(Pedido)
