#!/usr/bin/env bash
# Typing into a slide's text box in the real app (WebKitGTK): a double-click on the box opens the field over it, the
# keys typed replace its text, Escape ends the edit, Ctrl+S writes the presentation back to its file, and the file
# opened again shows the typed text in the box. Screenshots of the typed slide and of the slide reopened.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Slides digitados.pptx"
# One 16:9 slide (960 x 540 in the editor): an orange mark at (60, 40), 120 x 60, that tells where the slide is on
# the screen, and a text box "Subtítulo" at (80, 290), 800 x 50, 22 pt, grey. One pixel is 12,700 EMU.
python3 - "$ARQUIVO" <<'PY'
import sys, zipfile
ns = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
rel = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{}</Relationships>'
px = lambda v: str(v * 12700)
def caixa(id_, x, y, w, h, dentro):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{id_}" name="s{id_}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
            f'<a:xfrm><a:off x="{px(x)}" y="{px(y)}"/><a:ext cx="{px(w)}" cy="{px(h)}"/></a:xfrm>{dentro}</p:sp>')
marca = caixa(2, 60, 40, 120, 60, '<a:prstGeom prst="rect"/><a:solidFill><a:srgbClr val="D9572B"/></a:solidFill></p:spPr>')
texto = caixa(3, 80, 290, 800, 50, '</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr sz="2200"><a:solidFill><a:srgbClr val="6B6B78"/>'
              '</a:solidFill></a:rPr><a:t>Subtítulo</a:t></a:r></a:p></p:txBody>')
partes = {
  '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/></Types>',
  '_rels/.rels': rel.format('<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>'),
  'ppt/presentation.xml': f'<p:presentation {ns}><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
    '<p:sldSz cx="12192000" cy="6858000"/></p:presentation>',
  'ppt/_rels/presentation.xml.rels': rel.format('<Relationship Id="rId2" Type="slide" Target="slides/slide1.xml"/>'),
  'ppt/slides/slide1.xml': f'<p:sld {ns}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
    f'<p:grpSpPr/>{marca}{texto}</p:spTree></p:cSld></p:sld>',
}
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for nome, conteudo in partes.items():
        z.writestr(nome, conteudo)
PY
CANONICO=$(realpath "$ARQUIVO")
DIGITADO="Texto digitado no Qel"

# na_tela CONDIÇÃO SEGUNDOS: like esperar, for a condition that reads the screen: each look takes a screenshot and
# some of a second, so the time allowed is counted in seconds, not in looks.
na_tela() {
  local fim=$((SECONDS + $2))
  while ((SECONDS < fim)); do
    if eval "$1"; then return 0; fi
    dormir 0.1
  done
  return 1
}

abrir() {
  : >"$QEL_TESTE_LOG"
  "$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 90 || falha "a página não pediu o arquivo"
  esperar_slide || { capturar office_apresentacao_texto_falha; falha "o slide do arquivo não apareceu"; }
  ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=apresentacao&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
}

abrir
echo "ok: slide na tela em $SX,$SY, $ESCALA px por pixel do slide"
SLIDE="$(px 960)x$(px 540)+$SX+$SY"
ANTES=$(sha256sum "$CANONICO" | cut -d' ' -f1)

# The double-click on the box's text opens the field over it, with its dashed accent border.
xdotool mousemove --sync $((SX + $(px 120))) $((SY + $(px 305))) click --repeat 2 --delay 60 1
na_tela "[ -n \"\$(caixa_da_cor '#2b6cdf' '$SLIDE')\" ]" 30 || { capturar office_apresentacao_texto_falha; falha "o campo do texto não abriu sobre a caixa"; }
campo=$(caixa_da_cor '#2b6cdf' "$SLIDE")
echo "ok: o campo abriu em $campo"
# The field holds the box's text selected: what is typed replaces it.
xdotool type --delay 30 "$DIGITADO"
xdotool key Escape
na_tela "[ -z \"\$(caixa_da_cor '#2b6cdf' '$SLIDE')\" ]" 30 || { capturar office_apresentacao_texto_falha; falha "Escape não terminou a edição"; }
capturar office_apresentacao_texto_digitado

xdotool key ctrl+s
esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 30 || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(sha256sum '$CANONICO' | cut -d' ' -f1)\" != '$ANTES' ]" 20 || falha "o arquivo não mudou no disco"
python3 - "$CANONICO" "$DIGITADO" <<'PY' || falha "o arquivo gravado não tem o texto digitado"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    xml = z.read('ppt/slides/slide1.xml').decode('utf-8')
assert sys.argv[2] in xml, 'o texto digitado não está no slide'
assert 'Subtítulo' not in xml, 'o texto de antes ficou'
run = re.search(r'<a:r>(?:(?!</a:r>).)*' + re.escape(sys.argv[2]), xml, re.S).group(0)
assert 'b="1"' not in run, 'a caixa ficou em negrito'
assert '6B6B78' in run, 'a caixa perdeu a sua cor'
PY
echo "ok: o texto digitado foi gravado no arquivo"

# Opened again, the box shows the typed text: its grey ink on the box's line now runs past where "Subtítulo" ended.
kill "$QPID"
wait "$QPID" 2>/dev/null || true
abrir
# The box's text may be drawn after the mark has stopped moving (and the slide may be fitted once more): the slide is
# found again before each look at the box's line.
tinta_na_linha() {
  esperar_slide || return 1
  LINHA="$(px 800)x$(px 50)+$((SX + $(px 80)))+$((SY + $(px 290)))"
  tinta=$(caixa_da_cor '#6b6b78' "$LINHA")
  [ -n "$tinta" ]
}
na_tela tinta_na_linha 30 || { capturar office_apresentacao_texto_reaberto; falha "a caixa reaberta está vazia"; }
largura=${tinta%%x*}
capturar office_apresentacao_texto_reaberto
[ "$largura" -gt "$(px 200)" ] || falha "a caixa reaberta não mostra o texto digitado (tinta de $largura px)"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: reaberto, o slide mostra o texto digitado ($largura px de tinta)"
