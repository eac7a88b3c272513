#!/usr/bin/env bash
# The document editor in the real app (WebKitGTK): a small Word file named on the command line opens in the office
# tab's document editor (the editor's bundle from our own scheme, our Word reader); a word typed into it and Ctrl+S
# write it back through the office bridge into the same package: the file on disk keeps its own parts and
# formatting, holds the same texts and the new word, and its relationships and content types agree. Then a real
# file with inline pictures (from the office corpus) opens in a 1280 × 800 window with its pictures drawn.
# Screenshots of the opened and of the saved document, and of the pictures.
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
cp "$ARQUIVO" "$TMP/docs/original.docx"
CANONICO=$(realpath "$ARQUIVO")
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
janela_principal
esperar_log "mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a página do office não pediu o arquivo pela ponte"

# The document's first line, the heading, is drawn once the file is open.
esperar "documento_escrito 285" 60 || { capturar office_documento_falhou; falha "o documento não apareceu no editor"; }
capturar office_documento_aberto
echo "ok: o .docx da linha de comando abriu no editor de documentos"

# A word typed at the end of the last paragraph, then Ctrl+S in the tab: back to the same file through the bridge.
xdotool mousemove --sync $((X + 500)) $((Y + 420)) click 1
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelnovo'
sleep 0.5  # the editor takes typed text in turns of its own, and gives no sign of having taken the last key
gravar_docx "$ORIGINAL" 30
PYTHONPATH="$QEL_FONTE/tests/integracao" python3 - "$TMP/gravado.docx" "$TMP/docs/original.docx" <<'PY' \
  || falha "o arquivo gravado não é o documento esperado"
import re, sys
from pacote_docx import corpos
doc, _ = corpos(sys.argv[1], sys.argv[2])
textos = ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', doc))
for esperado in ['Relatório do mês', 'As vendas subiram ', '12%', 'Mês', 'Vendas', 'Março', '1.240', 'Fim do relatório.', 'Qelnovo']:
    assert esperado in textos, (esperado, textos)
assert 'w:val="T1"' in doc, 'o título perdeu o seu estilo'
assert re.search(r'<w:jc w:val="center"/>', doc), 'sem o alinhamento'
assert '<w:tbl>' in doc, 'sem a tabela'
PY
capturar_quieta office_documento_salvo
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S gravou o documento no próprio pacote, com a palavra nova"

# A real file with inline pictures (a PNG, a JPEG and pictures the editor cannot draw), named to a second launch
# (which hands it to the running app, in an office tab of its own), in a window of the screen's size: the PNG's
# colours must be on the page where the layout put it.
FOTOS="$TMP/docs/Várias imagens.docx"
cp "$QEL_FONTE/tests/office-reais/arquivos/poi--VariousPictures.docx" "$FOTOS"
chmod 644 "$FOTOS"
CANONICO_FOTOS=$(realpath "$FOTOS")
"$QEL" "$FOTOS" >"$TMP/qel2.out" 2>&1 &
PIDS+=($!)
esperar_log "\"op\":\"ler\",\"caminho\":\"$CANONICO_FOTOS\"" 60 || falha "a página do office não pediu o arquivo com imagens"
janela_principal
for j in $(xdotool search --name '^Qel$'); do
  eval "$(xdotool getwindowgeometry --shell "$j")"
  [ "$WIDTH" -gt 300 ] && { xdotool windowmove "$j" 0 0 windowsize "$j" 1280 800; break; }
done
esperar 'janela_principal; [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 800 ]' 10 || falha "a janela não ficou com 1280 × 800"
janela_principal
# The picture of the cat (yellow and black on white) sits in the page's left half, below the title lines: some
# hundred pixels of its yellow must be on the screen, within 30 s.
amarelo() {
  import -window root -crop "700x500+$X+$((Y + 150))" "$TMP/tela.png" 2>/dev/null &&
    [ "$(convert "$TMP/tela.png" -fx 'r > 0.8 && g > 0.55 && g < 0.8 && b < 0.25 ? 1 : 0' -format '%[fx:mean*w*h]' info: 2>/dev/null | cut -d. -f1)" -gt 200 ]
}
esperar amarelo 30 || { capturar office_documento_imagens_falhou; falha "as imagens do documento não apareceram"; }
capturar office_documento_imagens
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: o .docx com imagens abriu com as imagens desenhadas, numa janela de 1280 × 800"
