# The little of the WebSocket protocol (RFC 6455) that the chat fakes speak, over a plain socket file: the opening
# handshake on both sides and text frames (masked from a client, bare from a server), with ping, pong and close.
# Frames larger than LIMITE are refused: a fake reads only what a test sends.
import base64, hashlib, os, struct

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
LIMITE = 64 * 1024


def aceite(chave):
    return base64.b64encode(hashlib.sha1((chave + GUID).encode()).digest()).decode()


def ler_cabecalhos(arquivo):
    """The request or status line and the headers (lower-case names) of an HTTP message, or None on EOF."""
    primeira = arquivo.readline(8192)
    if not primeira:
        return None
    cabecalhos = {}
    while True:
        linha = arquivo.readline(8192)
        if not linha or linha in (b"\r\n", b"\n"):
            break
        nome, _, valor = linha.decode("latin-1").partition(":")
        cabecalhos[nome.strip().lower()] = valor.strip()
    return primeira.decode("latin-1").strip(), cabecalhos


def escrever_quadro(arquivo, opcode, dados, mascarar):
    cabeca = bytes([0x80 | opcode])
    n = len(dados)
    bit = 0x80 if mascarar else 0
    if n < 126:
        cabeca += bytes([bit | n])
    elif n < 65536:
        cabeca += bytes([bit | 126]) + struct.pack(">H", n)
    else:
        cabeca += bytes([bit | 127]) + struct.pack(">Q", n)
    if mascarar:
        mascara = os.urandom(4)
        dados = bytes(b ^ mascara[i % 4] for i, b in enumerate(dados))
        cabeca += mascara
    arquivo.write(cabeca + dados)
    arquivo.flush()


def ler_quadro(arquivo, exigir_mascara):
    """(opcode, fin, bytes), or None when the peer went away or broke the framing."""
    dois = arquivo.read(2)
    if len(dois) < 2:
        return None
    fin = bool(dois[0] & 0x80)
    opcode = dois[0] & 0x0F
    mascarado = bool(dois[1] & 0x80)
    n = dois[1] & 0x7F
    if mascarado != exigir_mascara:
        return None
    if n == 126:
        n = struct.unpack(">H", arquivo.read(2))[0]
    elif n == 127:
        n = struct.unpack(">Q", arquivo.read(8))[0]
    if n > LIMITE:
        return None
    mascara = arquivo.read(4) if mascarado else b""
    dados = arquivo.read(n)
    if len(dados) < n:
        return None
    if mascarado:
        dados = bytes(b ^ mascara[i % 4] for i, b in enumerate(dados))
    return opcode, fin, dados


class Conexao:
    """One open WebSocket: texts in and out; `cliente` says which side masks."""

    def __init__(self, arquivo, cliente):
        self.arquivo = arquivo
        self.cliente = cliente
        self.fechada = False

    def enviar(self, texto):
        if not self.fechada:
            escrever_quadro(self.arquivo, 0x1, texto.encode("utf-8"), self.cliente)

    def fechar(self):
        if not self.fechada:
            self.fechada = True
            try:
                escrever_quadro(self.arquivo, 0x8, struct.pack(">H", 1000), self.cliente)
            except OSError:
                pass

    def receber(self):
        """The next text message, or None once the connection is over."""
        partes = []
        while True:
            q = ler_quadro(self.arquivo, not self.cliente)
            if q is None:
                self.fechada = True
                return None
            opcode, fin, dados = q
            if opcode == 0x8:
                self.fechar()
                return None
            if opcode == 0x9:
                escrever_quadro(self.arquivo, 0xA, dados, self.cliente)
                continue
            if opcode == 0xA:
                continue
            if opcode in (0x1, 0x0):
                partes.append(dados)
                if sum(len(p) for p in partes) > LIMITE:
                    self.fechar()
                    return None
                if fin:
                    return b"".join(partes).decode("utf-8", "replace")
                continue
            self.fechar()
            return None


def abrir_cliente(sock, host, caminho):
    """The client's handshake on a connected socket; a Conexao, or None when the server refused."""
    chave = base64.b64encode(os.urandom(16)).decode()
    arquivo = sock.makefile("rwb")
    arquivo.write((f"GET {caminho} HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {chave}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    arquivo.flush()
    resposta = ler_cabecalhos(arquivo)
    if not resposta or " 101 " not in resposta[0] + " " or resposta[1].get("sec-websocket-accept") != aceite(chave):
        return None
    return Conexao(arquivo, cliente=True)
