#!/usr/bin/env bash
# The document editor in the real app (WebKitGTK): a small Word file named on the command line opens in the office
# tab's document editor (the editor's bundle from our own scheme, our Word reader), and Ctrl+S writes it back
# through the office bridge with our Word writer: the file on disk is then a package our writer made, holding the
# same texts. Screenshots of the opened and of the saved document.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Relatório do mês.docx"
# A heading, a centred paragraph with a bold red run, a two-row table and a last paragraph.
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$ARQUIVO" '<w:b/><w:sz w:val="40"/><w:color w:val="2B6CDF"/>' \
  '<w:p><w:pPr><w:pStyle w:val="T1"/></w:pPr><w:r><w:t>Relatório do mês</w:t></w:r></w:p>'\
'<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:t xml:space="preserve">As vendas subiram </w:t></w:r>'\
'<w:r><w:rPr><w:b/><w:color w:val="C00000"/></w:rPr><w:t>12%</w:t></w:r></w:p>'\
'<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="6000"/></w:tblGrid>'\
'<w:tr><w:tc><w:p><w:r><w:t>Mês</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Vendas</w:t></w:r></w:p></w:tc></w:tr>'\
'<w:tr><w:tc><w:p><w:r><w:t>Março</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>1.240</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'\
'<w:p><w:r><w:t>Fim do relatório.</w:t></w:r></w:p>'
CANONICO=$(realpath "$ARQUIVO")
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
janela_principal
esperar_log "mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a página do office não pediu o arquivo pela ponte"

# The document's first line (the heading, left of the page's middle) is drawn once the file is open; the caret at
# the margin is left out of the box. The editor's grey loading placeholder is there before it, so the page must
# also be white where the placeholder was.
FOLHA_X=$((X + 290)); FOLHA_Y=$((Y + 285))
escrito() {
  [ "$(pixel $((X + 700)) $((Y + 500)))" = ffffff ] &&
    [ "$(import -window root -crop "160x40+$FOLHA_X+$FOLHA_Y" -colorspace gray -format '%[fx:mean<0.97]' info: 2>/dev/null)" = 1 ]
}
esperar escrito 60 || { capturar office_documento_falhou; falha "o documento não apareceu no editor"; }
capturar office_documento_aberto
echo "ok: o .docx da linha de comando abriu no editor de documentos"

# Ctrl+S in the tab: back to the same file through the bridge.
xdotool mousemove --sync $((X + 500)) $((Y + 420)) click 1
xdotool key --clearmodifiers ctrl+s
esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 30 || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(sha256sum \"$ARQUIVO\" | cut -d' ' -f1)\" != $ORIGINAL ]" 30 || falha "o arquivo não mudou no disco"
python3 - "$ARQUIVO" <<'PY' || falha "o arquivo gravado não é o documento esperado"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    doc = z.read('word/document.xml').decode()
    core = z.read('docProps/core.xml').decode()
textos = ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', doc))
for esperado in ['Relatório do mês', 'As vendas subiram ', '12%', 'Mês', 'Vendas', 'Março', '1.240', 'Fim do relatório.']:
    assert esperado in textos, (esperado, textos)
assert '<dc:creator>Qel Office</dc:creator>' in core, core
assert 'w:val="Heading1"' in doc, 'sem o título'
assert re.search(r'<w:jc w:val="center"/>', doc), 'sem o alinhamento'
assert '<w:tbl>' in doc, 'sem a tabela'
PY
sleep 1
capturar office_documento_salvo
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S gravou o documento no arquivo original com o nosso gravador"
