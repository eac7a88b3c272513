# A second person for the real app's chat test: signs in to the local chat fake with a token, sends a first
# message to a user (a request), waits until that user accepts, then answers the first message it receives from
# them with "Recebi: " + its text, and ends. Every object it receives goes to stdout as one JSON line.
#   chat_cliente.py PORTA TOKEN PARA TEXTO [SEGUNDOS]
import json, socket, sys, time

import ws_mini

porta, token, para, texto = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
limite = time.monotonic() + (float(sys.argv[5]) if len(sys.argv) > 5 else 120)

sock = socket.create_connection(("127.0.0.1", porta), timeout=5)
sock.settimeout(max(1, limite - time.monotonic()))
conexao = ws_mini.abrir_cliente(sock, "127.0.0.1:%d" % porta, "/ws?token=%s&plataforma=teste" % token)
if conexao is None:
    sys.exit("o falso do chat recusou o cliente")
conexao.enviar(json.dumps({"t": "enviar", "para": para, "texto": texto, "cid": "cli1",
                           "eu": {"nome": "Beltrano Souza", "foto": ""}, "paraMeta": {"nome": "", "foto": ""}}, ensure_ascii=False))
aceito = False
while time.monotonic() < limite:
    recebido = conexao.receber()
    if recebido is None:
        sys.exit("o falso do chat fechou a conexão")
    print(recebido, flush=True)
    o = json.loads(recebido)
    if o.get("t") == "estado" and o.get("peer") == para and o.get("estado") == "aceita":
        aceito = True
    if o.get("t") == "msg" and o.get("peer") == para and not o["m"].get("deMim"):
        if not aceito:
            sys.exit("mensagem antes de aceitar")
        conexao.enviar(json.dumps({"t": "enviar", "para": para, "texto": "Recebi: " + o["m"]["texto"], "cid": "cli2",
                                   "eu": {"nome": "Beltrano Souza", "foto": ""}}, ensure_ascii=False))
        resposta = json.loads(conexao.receber() or "{}")
        print(json.dumps(resposta, ensure_ascii=False), flush=True)
        conexao.fechar()
        sys.exit(0 if resposta.get("t") == "ok" else "a resposta não foi aceita")
sys.exit("o tempo acabou")
