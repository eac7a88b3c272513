#!/usr/bin/env bash
# A text box in the real app (WebKitGTK): a Word file whose first paragraph anchors a text box saved with a
# fallback (the drawing's copy and the old-style copy of its text) opens in the office tab's document editor, which
# shows the box's paragraphs after that paragraph; words typed into the box's paragraph and Ctrl+S write them into
# the box, into both copies, and nowhere else. A copy of the saved file then opens in a tab of its own with the
# edit in place. Screenshots of the opened, the saved and the reopened document.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Capa com caixa.docx"
NS='xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'\
' xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"'\
' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'\
' xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" xmlns:v="urn:schemas-microsoft-com:vml"'
TEXTO_DA_CAIXA='<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Resumo </w:t></w:r><w:r><w:t>na caixa</w:t></w:r></w:p>'
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$ARQUIVO" '<w:b/><w:sz w:val="40"/>' \
  '<w:p><w:pPr><w:pStyle w:val="T1"/></w:pPr><w:r><w:t>Capa do relatório</w:t></w:r>'\
"<w:r><mc:AlternateContent $NS><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:extent cx=\"2743200\" cy=\"914400\"/>"\
'<wp:docPr id="1" name="Caixa"/><a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'\
"<wps:wsp><wps:txbx><w:txbxContent>$TEXTO_DA_CAIXA</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic>"\
"</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape style=\"width:216pt;height:72pt\"><v:textbox><w:txbxContent>$TEXTO_DA_CAIXA"\
'</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>'\
'<w:p><w:r><w:t>Fim do relatório.</w:t></w:r></w:p>'
cp "$ARQUIVO" "$TMP/docs/original.docx"
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)

abrir_na_aba_office "$ARQUIVO" 1
janela_principal
# The heading is drawn once the file is open, below the band that says what a save of a file with text boxes
# cannot keep.
escrito() { documento_escrito 330; }
esperar escrito 60 || { capturar office_documento_caixa_falhou; falha "o documento não apareceu no editor"; }
capturar office_documento_caixa_aberto
echo "ok: o .docx com uma caixa de texto abriu, com o texto da caixa depois do título"

# The box's paragraph is the line under the heading: words typed at its end, then Ctrl+S.
xdotool mousemove --sync $((X + 500)) $((Y + 420)) click 1
xdotool key --clearmodifiers ctrl+Home
xdotool key --clearmodifiers Down End
xdotool type --delay 60 ' editada'
sleep 0.5  # the editor takes typed text in turns of its own, and gives no sign of having taken the last key
gravar_docx "$ORIGINAL" 30
PYTHONPATH="$QEL_FONTE/tests/integracao" python3 - "$TMP/gravado.docx" "$TMP/docs/original.docx" <<'PY' \
  || falha "o arquivo gravado não tem a mudança na caixa"
import re, sys
from pacote_docx import corpos
doc, _ = corpos(sys.argv[1], sys.argv[2])
texto = lambda xml: ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', xml))
caixas = re.findall(r'<w:txbxContent>(.*?)</w:txbxContent>', doc)
# Both copies hold the edit, with the bold run as it was; outside the box the text is as it was.
assert [texto(c) for c in caixas] == ['Resumo na caixa editada'] * 2, [texto(c) for c in caixas]
assert all('<w:rPr><w:b/></w:rPr><w:t xml:space="preserve">Resumo </w:t>' in c for c in caixas), caixas
fora = re.sub(r'<mc:AlternateContent.*?</mc:AlternateContent>', '', doc)
assert texto(fora) == 'Capa do relatórioFim do relatório.', texto(fora)
PY
capturar_quieta office_documento_caixa_salvo
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S gravou o texto mudado dentro da caixa, nas duas cópias"

# The saved file opened again (a copy, in a tab of its own): the editor shows the box's text with the edit.
REABERTO="$TMP/docs/Reaberto.docx"
cp "$ARQUIVO" "$REABERTO"
CANONICO_REABERTO=$(realpath "$REABERTO")
"$QEL" "$REABERTO" >"$TMP/qel2.out" 2>&1 &
PIDS+=($!)
# What the second start said (it hands the file to the first and ends), should the file never reach the page.
segunda() { echo "a segunda chamada da Qel disse: $(tr '\n' ' ' <"$TMP/qel2.out")"; }
esperar_log "\"op\":\"ler\",\"caminho\":\"$CANONICO_REABERTO\"" 60 || falha "a página do office não pediu o arquivo salvo; $(segunda)"
ROTULO_REABERTO=$(grep -F "\"op\":\"ler\",\"caminho\":\"$CANONICO_REABERTO\"" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) mensagem.*/\1/p')
janela_principal
# The new tab's editor holds the file (the first tab's page, drawn until the new one is, would pass for it).
esperar_sinal "$ROTULO_REABERTO" "marca pronto sim" 60 || { capturar office_documento_caixa_reaberto_falhou; falha "o arquivo salvo não abriu no editor"; }
esperar escrito 60 || { capturar office_documento_caixa_reaberto_falhou; falha "o arquivo salvo não apareceu no editor"; }
capturar_quieta office_documento_caixa_reaberto
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: o arquivo salvo abriu de novo com a mudança na caixa"
