#!/usr/bin/env bash
# The presentation editor in the real app (WebKitGTK): a .pptx named on the command line opens an office tab of its
# kind, the page reads the file through the office bridge and the slide editor shows its slides; Ctrl+S with nothing
# changed writes nothing; with the title typed over, Ctrl+S writes the presentation back to the same file through the
# bridge, and what lands on disk is a PowerPoint package holding the
# slide's text. Screenshots of the tab before and after saving.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Aula de ciências.pptx"
# A small package written by hand: one 16:9 slide with a title and a filled rectangle.
python3 - "$ARQUIVO" <<'PY'
import sys, zipfile
ns = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
rel = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{}</Relationships>'
partes = {
  '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/></Types>',
  '_rels/.rels': rel.format('<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>'),
  'ppt/presentation.xml': f'<p:presentation {ns}><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
    '<p:sldSz cx="12192000" cy="6858000"/></p:presentation>',
  'ppt/_rels/presentation.xml.rels': rel.format('<Relationship Id="rId2" Type="slide" Target="slides/slide1.xml"/>'),
  'ppt/slides/slide1.xml': f'<p:sld {ns}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
    '<p:sp><p:nvSpPr><p:cNvPr id="2" name="f"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="762000" y="3810000"/><a:ext cx="3048000" cy="1524000"/></a:xfrm>'
    '<a:prstGeom prst="roundRect"/><a:solidFill><a:srgbClr val="D9572B"/></a:solidFill></p:spPr></p:sp>'
    '<p:sp><p:nvSpPr><p:cNvPr id="3" name="t"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="762000" y="762000"/><a:ext cx="10668000" cy="1524000"/></a:xfrm></p:spPr>'
    '<p:txBody><a:bodyPr/><a:p><a:r><a:t>Olá do teste real</a:t></a:r></a:p></p:txBody></p:sp>'
    '</p:spTree></p:cSld></p:sld>',
}
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for nome, texto in partes.items():
        z.writestr(nome, texto)
PY
CANONICO=$(realpath "$ARQUIVO")
ANTES=$(sha256sum "$CANONICO" | cut -d' ' -f1)

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "criar: pedido (qel://app/office/index.html?tipo=apresentacao&arquivo=" 90 \
  || falha "o .pptx da linha de comando não abriu uma aba de apresentação"
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=apresentacao&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do office"
esperar_log "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a página não pediu o arquivo pela ponte"
echo "ok: a página pediu o .pptx pela ponte"
eval "$(xdotool search --name 'Qel' getwindowgeometry --shell | head -5)"
# laranja_maior: the width of the largest patch of the screen in the rectangle's orange (the presentation's icon,
# the tab's and the slide's picture in the list are smaller ones).
laranja_maior() {
  import -window root "$TMP/tela.png"
  convert "$TMP/tela.png" -fuzz 6% -fill black +opaque '#d9572b' -fill white -opaque '#d9572b' \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { split($2, g, "x"); print g[1]; exit }'
}
# The page asks for the file once the editor is up (its shortcuts bound); the file is shown when the slide's
# orange rectangle (240 x 120 of the slide's 960 x 540) is on the screen, drawn at the slide's fitted scale.
esperar "[ \"\$(laranja_maior)\" -gt 100 ]" 60 || { capturar office_apresentacao_aberta; falha "o slide do arquivo não apareceu"; }
capturar office_apresentacao_aberta

# Ctrl+S in the page: a click on the office bar (beside the file name, left of the buttons) gives the tab the
# keyboard first; the page catches the shortcut wherever the focus is inside it. With nothing changed it writes
# nothing: the file keeps its bytes and its time.
esperar_sinal "$ROTULO" "marca pronto sim" 60 || falha "a página não disse que estava pronta"
MTIME=$(stat -c %Y "$CANONICO")
clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
xdotool key ctrl+s
esperar_sinal "$ROTULO" "marca aviso Tudo salvo: $(basename "$ARQUIVO") não mudou" 30 || { capturar office_apresentacao_falhou; falha "Ctrl+S sem mudança não disse que estava tudo salvo"; }
grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -qF '"op":"gravar"' && falha "Ctrl+S gravou um arquivo que não mudou"
[ "$(sha256sum "$CANONICO" | cut -d' ' -f1) $(stat -c %Y "$CANONICO")" = "$ANTES $MTIME" ] || falha "o arquivo sem mudança mudou no disco"
echo "ok: Ctrl+S sem mudança não gravou nada"

# The title typed over, then Ctrl+S writes the presentation back through the bridge. The rectangle (240 x 120 at
# (60, 300)) tells where the slide is.
esperar_slide 60 300 240 || { capturar office_apresentacao_falhou; falha "o slide não parou na tela"; }
digitar_no_slide 150 120 "Olá do teste real, salvo"
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "o título digitado não mudou a apresentação"
clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
xdotool key ctrl+s
esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 30 \
  || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(sha256sum '$CANONICO' | cut -d' ' -f1)\" != '$ANTES' ]" 20 || falha "o arquivo não mudou no disco"
python3 - "$CANONICO" <<'PY' || falha "o arquivo gravado não é a apresentação"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    nomes = z.namelist()
    assert 'ppt/presentation.xml' in nomes, nomes
    slides = [n for n in nomes if n.startswith('ppt/slides/slide') and n.endswith('.xml')]
    assert len(slides) == 1, slides
    xml = z.read(slides[0]).decode('utf-8')
    assert 'Olá do teste real, salvo' in xml, 'o título digitado não está no slide'
    assert 'D9572B' in xml, 'a forma sumiu'
PY
ls "$TMP/docs" | grep -q "qel-salvando" && falha "ficou um arquivo temporário de gravação"
esperar_sinal "$ROTULO" "marca salvo 1" 30 || falha "a página não disse que salvou"
capturar_quieta office_apresentacao_salva
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: a apresentação aberta pela linha de comando voltou para o mesmo arquivo"
