#!/usr/bin/env bash
# The office app in the real app (WebKitGTK): a .docx named on the command line opens an office tab on it; the
# rail's "Office" entry shows the office view (a real click), whose spreadsheet card opens an office tab of its own
# kind; the office page draws its bar in the tab. When the document editor is part of the build, the page asks the
# host for the file through the office bridge and the host's answer reaches it (the editor's bundle loaded from
# our own scheme). Screenshots of the view and of both tabs.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Relatório anual.docx"
printf 'PK\003\004conteudo' >"$ARQUIVO"
CANONICO=$(realpath "$ARQUIVO")
CODIFICADO=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.!~*()\x27"))' "$CANONICO")

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

# The file of the command line: an office tab of its kind on its canonical path.
esperar_log "criar: pedido (qel://app/office/index.html?tipo=doc&arquivo=$CODIFICADO)" 30 \
  || falha "o arquivo da linha de comando não abriu uma aba do office"
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=doc&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do office"
if [ -f "${QEL_FONTE:?defina QEL_FONTE}/frontend/office/documento.js" ]; then
  esperar_log "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
    || falha "a página do office não pediu o arquivo pela ponte"
  echo "ok: a página pediu o arquivo pela ponte"
fi
sleep 2
capturar office_arquivo
echo "ok: o arquivo da linha de comando abriu numa aba do office"

clicar_em "office: trilho"
esperar_log "office: cartao planilha" 20 || falha "a vista do office não desenhou os cartões"
sleep 0.5
capturar office_vista
clicar_em "office: cartao planilha"
esperar_log "criar: pedido (qel://app/office/index.html?tipo=planilha)" 20 || falha "o cartão da planilha não abriu uma aba do office"
sleep 3
capturar office_planilha
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: a vista do office abre uma planilha numa aba"
