#!/usr/bin/env bash
# The chat in the real app, in both themes, between two signed-in people through the local fake of the chat
# service: the app's user (Fulana) opens Contatos from the rail's "Mais" panel and signs in there; the second person (Beltrano, a
# scripted client of the same service) sends her a first message, which arrives as a request with its toast; a real
# click opens it, the field is locked until "Aceitar"; she answers by typing for real, and his answer comes back
# into the conversation. Then the groups view and the page of a group she owns. Screenshots of each. Neither the token nor the
# message texts reach the app's own output.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"


python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/produto_social.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"

OLA="Oi Fulana! Aqui é o Beltrano."
RESPOSTA="Que bom te ver por aqui, Beltrano"
for tema in claro escuro; do
  # A fresh chat service each time: the request is new in each theme.
  : >"$TMP/chat.porta"
  python3 -u "$QEL_FONTE/tests/falsos/chat_servico.py" >"$TMP/chat.porta" 2>"$TMP/chat-$tema.pedidos" &
  PIDS+=($!)
  porta_chat=$(porta_de "$TMP/chat.porta") || falha "o falso do chat não começou ($tema)"
  printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","servidor_chat":"http://127.0.0.1:%s"}\n' "$produto" "$porta_chat" >"$TMP/enderecos.json"

  : >"$QEL_TESTE_LOG"
  # A data folder per theme: each run signs in from scratch.
  export XDG_DATA_HOME="$TMP/dados-$tema"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "chat: mais" 60 || falha "a página não carregou ($tema)"
  # The key module runs on this engine's web cryptography: sealed and opened again, a tampered one refused.
  esperar_log "chat: e2e" 30 || falha "o módulo de chaves não respondeu ($tema)"
  grep -qF "chat: e2e ok" "$QEL_TESTE_LOG" || falha "o módulo de chaves falhou no app: $(grep -F 'chat: e2e' "$QEL_TESTE_LOG") ($tema)"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

  marco
  clicar_em "chat: mais"
  esperar_depois "chat: contatos" 10 || falha "o painel Mais não abriu ($tema)"
  clicar_em "chat: contatos"
  esperar_depois "conta: tela entrar" 20 || falha "Contatos sem conta não mostrou a tela de entrar ($tema)"
  # Typed only once the field has the focus, and each field's whole value awaited before the next click: WebKit
  # queues mouse and key events apart, and a click may overtake a key still in flight.
  clicar_em "conta: usuario"
  esperar_depois "conta: foco usuario" 20 || falha "o campo do usuário não recebeu o foco ($tema)"
  xdotool type --delay 20 fulana
  esperar_depois "conta: valor usuario fulana" 20 || falha "o nome digitado não chegou inteiro ao campo ($tema)"
  clicar_em "conta: senha"
  esperar_depois "conta: foco senha" 20 || falha "o campo da senha não recebeu o foco ($tema)"
  xdotool type --delay 20 segredo
  esperar_depois "conta: tamanho senha 7" 20 || falha "a senha digitada não chegou inteira ao campo ($tema)"
  xdotool key Return
  esperar_log "chat: pronto" 30 || { cat "$TMP/produto.pedidos" >&2; falha "o chat não abriu depois de entrar ($tema)"; }

  marco
  python3 -u "$QEL_FONTE/tests/falsos/chat_cliente.py" "$porta_chat" tk.beltrano.1 u1 "$OLA" 120 >"$TMP/cliente-$tema.out" 2>&1 &
  CPID=$!
  PIDS+=($CPID)
  esperar_depois "chat: aviso Beltrano Souza quer conversar com você" 30 || falha "o pedido não chegou ao app ($tema)"
  esperar_depois "chat: linha u2" 10 || falha "o pedido não entrou na lista ($tema)"
  capturar "chat_pedido_$tema"

  marco
  clicar_em "chat: linha u2"
  esperar_depois "chat: faixa Beltrano Souza quer conversar com você" 20 || falha "a faixa do pedido não apareceu ($tema)"
  esperar_depois "chat: campo travado" 10 || falha "o campo não ficou travado no pedido ($tema)"
  esperar_depois "chat: bolha 1 dele $OLA" 20 || falha "a primeira mensagem não apareceu ($tema)"
  capturar "chat_faixa_$tema"

  marco
  clicar_em "chat: botao aceitar"
  esperar_depois "chat: campo aberto" 20 || falha "aceitar não soltou o campo ($tema)"
  clicar_em "chat: campo aberto"
  esperar_depois "chat: foco campo" 20 || falha "o campo da conversa não recebeu o foco ($tema)"
  xdotool type --delay 20 "$RESPOSTA"
  xdotool key Return
  esperar_depois "chat: bolha 2 minha $RESPOSTA" 20 || falha "a resposta não foi confirmada ($tema)"
  esperar_depois "chat: bolha 3 dele Recebi: $RESPOSTA" 30 || { cat "$TMP/cliente-$tema.out" >&2; falha "a resposta do outro lado não voltou ($tema)"; }
  capturar "chat_conversa_$tema"
  wait "$CPID" || { cat "$TMP/cliente-$tema.out" >&2; falha "o cliente do outro lado não terminou bem ($tema)"; }

  # The groups view and a group's page, as its owner sees it: the privacy button, the request to join, the post.
  marco
  clicar_em "chat: mais"
  esperar_depois "chat: grupos" 10 || falha "o painel Mais não abriu de novo ($tema)"
  clicar_em "chat: grupos"
  esperar_depois "chat: cartao-grupo" 20 || falha "os grupos não apareceram ($tema)"
  capturar "grupos_lista_$tema"
  clicar_em "chat: cartao-grupo"
  esperar_depois "chat: pagina-grupo" 20 || falha "a página do grupo não se desenhou ($tema)"
  capturar "grupos_pagina_$tema"

  for segredo in tk.fulana.1 "$OLA" "$RESPOSTA"; do
    grep -qF -- "$segredo" "$TMP/qel-$tema.out" && falha "\"$segredo\" apareceu na saída do app ($tema)"
  done
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true

  python3 - "$TMP/chat-$tema.pedidos" "$RESPOSTA" <<'PY' || falha "os pedidos ao chat não foram os esperados ($tema)"
import json, sys
linhas = [json.loads(l) for l in open(sys.argv[1])]
assert {"conexao": "u1", "plataforma": "desktop"} in linhas, linhas
do_app = [l["obj"] for l in linhas if l.get("de") == "u1"]
tipos = [o["t"] for o in do_app]
assert "aceitar" in tipos and "enviar" in tipos and tipos.index("aceitar") < tipos.index("enviar"), tipos
envio = next(o for o in do_app if o["t"] == "enviar")
assert envio["para"] == "u2" and envio["texto"] == sys.argv[2], envio
assert envio["eu"] == {"nome": "Fulana de Tal", "foto": ""}, envio
PY
  echo "ok: conversa no tema $tema"
done
