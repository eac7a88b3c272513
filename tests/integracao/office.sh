#!/usr/bin/env bash
# The office app in the real app (WebKitGTK): a .docx named on the command line opens an office tab on it; the
# rail's "Office" entry shows the office view (a real click), whose presentation card opens an office tab where the
# presentation editor starts (its bundle loaded from our own scheme, the AI edit bar installed since the page can
# post to its host). When the document editor is part of the build, the first tab asks the host for the file
# through the office bridge and takes the name of the host's answer; until then it shows the editor's failure in
# its place. Ctrl+S in the presentation tab, with no file picker in this engine, saves the file as a download. The
# shell page logs each office tab's title and visible text under the test log. Screenshots of both tabs, of the
# view and after saving.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"
pasta_de_downloads

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Relatório anual.docx"
# The smallest Word file: its content types, the package relation and one paragraph.
python3 - "$ARQUIVO" <<'PY'
import sys, zipfile
W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main'
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr('word/document.xml', f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}"><w:body><w:p><w:r><w:t>Relatório anual de teste</w:t></w:r></w:p></w:body></w:document>')
PY
CANONICO=$(realpath "$ARQUIVO")
CODIFICADO=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.!~*()\x27"))' "$CANONICO")
# rotulo_de URL: the label of the tab the shell asked for URL.
rotulo_de() { grep -F "criar: pedido ($1)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p'; }

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

# The file of the command line: an office tab of its kind on its canonical path.
URL_ARQUIVO="qel://app/office/index.html?tipo=doc&arquivo=$CODIFICADO"
esperar_log "criar: pedido ($URL_ARQUIVO)" 30 || falha "o arquivo da linha de comando não abriu uma aba do office"
R1=$(rotulo_de "$URL_ARQUIVO")
if [ -f "${QEL_FONTE:?defina QEL_FONTE}/frontend/office/documento/editor.js" ]; then
  esperar_log "$R1 mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
    || falha "a página do office não pediu o arquivo pela ponte"
  esperar_log "office: aba $R1 titulo=Relatório anual.docx — Qel Office" 30 || falha "a resposta do ler não chegou à página"
  echo "ok: a página pediu o arquivo pela ponte e abriu a resposta"
else
  esperar_log "office: aba $R1 titulo=Documento sem título — Qel Office texto=Tudo salvo Não consegui abrir o editor: " 60 \
    || falha "sem o editor de documento a página não mostrou a falha no lugar dele"
fi
capturar office_arquivo
echo "ok: o arquivo da linha de comando abriu numa aba do office"

clicar_em "office: trilho"
esperar_log "office: cartao apresentacao" 20 || falha "a vista do office não desenhou os cartões"
capturar_quieta office_vista
clicar_em "office: cartao apresentacao"
URL_APRESENTACAO="qel://app/office/index.html?tipo=apresentacao"
esperar_log "criar: pedido ($URL_APRESENTACAO)" 20 || falha "o cartão da apresentação não abriu uma aba do office"
R2=$(rotulo_de "$URL_APRESENTACAO")
esperar "grep -F 'office: aba $R2 titulo=Apresentação sem título — Qel Office texto=Tudo salvo' '$QEL_TESTE_LOG' | grep -q ' IA'" 60 \
  || falha "o editor de apresentação não começou na aba (sem a barra da IA)"
grep -F "office: aba $R2 " "$QEL_TESTE_LOG" | grep -qF "Não consegui abrir o editor" && falha "a aba da apresentação mostrou a falha do editor"
capturar office_apresentacao
echo "ok: a vista do office abre uma apresentação numa aba, com o editor e a barra da IA"

# Saving: a click in the slide area gives the tab the keyboard, Ctrl+S downloads the .pptx under the default name.
xdotool mousemove --sync $((X + 600)) $((Y + 520)) click 1
xdotool key ctrl+s
SALVO="$BAIXADOS/Apresentação sem título.pptx"
esperar '[ -s "$SALVO" ]' 30 || falha "Ctrl+S não baixou a apresentação (baixados: $(ls "$BAIXADOS"))"
[ "$(head -c 2 "$SALVO")" = PK ] || falha "o arquivo salvo não é um pacote zip"
esperar_sinal "$R2" "marca salvo 1" 30 || falha "a página não disse que salvou"
capturar_quieta office_salvou
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S salva a apresentação como download"
