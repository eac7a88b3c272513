#!/usr/bin/env bash
# The web engine's store of Qel's own pages damaged between two starts, in the real app: signed in against the local
# fake of the product server and switched to the dark theme by real clicks, the app is ended; the store
# (qel_app_0.localstorage) is then overwritten with random bytes. The next start finds it before the engine does,
# keeps it aside byte for byte with its journal (the engine would have deleted it), says so in a toast, and the page
# puts the theme and the sign-in back from Qel's own copy (ajustes-paginas.json): the page comes up dark and signed
# in. Screenshots of both starts.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

DADOS="$XDG_DATA_HOME/br.qel.navegador"
ARMAZENAMENTO="$DADOS/webkit/dados/localstorage"
python3 -u "$QEL_FONTE/tests/falsos/produto_conta.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"http://127.0.0.1:9"}\n' "$produto" >"$TMP/enderecos.json"

clicar() {
  esperar_log "$1: $2 " 10 || true
  clicar_em "$1: $2"
}
iniciar() {
  : >"$QEL_TESTE_LOG"
  LINHA=0
  "$QEL" >"$TMP/qel-$1.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "pagina: ajustes restaurados " 90 || falha "a página não carregou ($1)"
  janela_principal
}
# The rail's colour, the same in every view, tells the theme.
fundo() { pixel $((X + 37)) $((Y + 420)); }

# ---- the first start: signed in, dark theme ----
iniciar primeira
marco
clicar conta trilho
esperar_depois "conta: tela entrar" 20 || falha "sem conta o perfil não mostrou a tela de entrar"
digitar_em conta usuario fulana
esperar_depois "conta: valor usuario fulana" 20 || falha "o nome não chegou ao campo"
digitar_em conta senha segredo
esperar_depois "conta: tamanho senha 7" 20 || falha "a senha não chegou ao campo"
xdotool key Return
esperar_depois "perfil: vista Fulana de Tal" 20 || falha "o perfil não se desenhou depois de entrar"
marco
rolar_ate pTema 3  # three wheel clicks a turn: the window shows more than seven
CLARO=$(fundo)
clicar perfil pTema
esperar '[ "$(fundo)" != "$CLARO" ]' 10 || falha "o tema escuro não mudou a página"
tela_quieta || true  # the colours change over a transition: the theme's own once it ends
ESCURO=$(fundo)
capturar perfil_paginas_antes
# The engine writes its store a moment after: the copy is written at once, the store is waited for.
esperar "python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); sys.exit(0 if a.get(\"qel_tema\")==\"escuro\" and a.get(\"qel_token\") else 1)' '$DADOS/ajustes-paginas.json' 2>/dev/null" 20 ||
  falha "a cópia dos ajustes não guardou o tema e a entrada: $(cat "$DADOS/ajustes-paginas.json" 2>&1)"
[ "$(stat -c %a "$DADOS/ajustes-paginas.json")" = 600 ] || falha "a cópia dos ajustes não é só do usuário"
fechar_app "$QPID"
[ -s "$ARMAZENAMENTO/qel_app_0.localstorage" ] || falha "o motor não escreveu o armazenamento das páginas"
echo "ok: entrou na conta e pôs o tema escuro; a Qel guardou a sua cópia dos dois"

# ---- the store damaged: random bytes ----
head -c 8192 /dev/urandom >"$ARMAZENAMENTO/qel_app_0.localstorage"
cp "$ARMAZENAMENTO/qel_app_0.localstorage" "$TMP/danificado"

# ---- the next start ----
iniciar segunda
# regression: the engine deleted it, and the theme and the sign-in were gone without a word.
cmp -s "$TMP/danificado" "$ARMAZENAMENTO/qel_app_0.localstorage.ilegivel" || falha "o armazenamento danificado não foi guardado de lado como estava"
esperar_log "pagina: ajustes restaurados qel_tema qel_token" 5 || falha "a página não pôs de volta o tema e a entrada: $(grep 'ajustes restaurados' "$QEL_TESTE_LOG")"
esperar_log "perfil: aviso O armazenamento das páginas da Qel (qel_app_0.localstorage) não se lia e foi guardado como qel_app_0.localstorage.ilegivel em $ARMAZENAMENTO: os ajustes das páginas recomeçaram" 20 ||
  falha "o aviso do armazenamento guardado não apareceu"
esperar '[ "$(fundo)" = "$ESCURO" ]' 20 || { capturar perfil_paginas_falhou; falha "a página não voltou escura ($(fundo), não $ESCURO)"; }
capturar perfil_paginas_depois
marco
clicar conta trilho
esperar_depois "perfil: vista Fulana de Tal" 20 || falha "a entrada na conta não voltou: $(tail -5 "$QEL_TESTE_LOG")"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: o armazenamento danificado ficou de lado, com aviso, e o tema escuro e a entrada na conta voltaram da cópia da Qel"
