#!/usr/bin/env bash
# The slide fits the presentation editor in the real app (WebKitGTK): a 16:9 and a 4:3 deck, each opened from the
# command line in a window of 1280 x 800 and then of 1000 x 680, show their whole slide beside the slide list (never
# under it), inside the window, as large as the space allows and in the slide's proportion, and its picture in the
# slide list in that proportion too. The slides' background is a green no other thing on the page has, so the slide
# is the largest green patch on the screen and its picture in the list the next one. The 4:3 deck's presentation part
# begins with a byte-order mark. Screenshots of both decks at 1280 x 800.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

VERDE='#2e8b57'
mkdir -p "$TMP/docs"
# deck ARQUIVO CX CY: one slide of CX x CY EMU, green, with a title and three lines of text.
deck() {
  python3 - "$@" <<'PY'
import sys, zipfile
arquivo, cx, cy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ns = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
rel = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{}</Relationships>'
def caixa(i, x, y, w, h, linhas, sz):
    ps = ''.join(f'<a:p><a:r><a:rPr sz="{sz}"><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill></a:rPr><a:t>{t}</a:t></a:r></a:p>' for t in linhas)
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{i}" name="t{i}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="{x}" y="{y}"/>'
            f'<a:ext cx="{w}" cy="{h}"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/>{ps}</p:txBody></p:sp>')
u = cx // 20
arvore = caixa(2, u, u, cx - 2 * u, cy // 6, ['Um slide inteiro na tela'], 4000) + caixa(3, u, cy // 3, cx - 2 * u, cy // 2, ['Primeira linha', 'Segunda linha', 'Terceira linha'], 2800)
partes = {
  '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/></Types>',
  '_rels/.rels': rel.format('<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>'),
  # The 4:3 deck's presentation part begins with a byte-order mark, as some writers make it.
  'ppt/presentation.xml': ('\ufeff' if cx == 9144000 else '') + f'<?xml version="1.0" encoding="UTF-8"?><p:presentation {ns}><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="{cx}" cy="{cy}"/></p:presentation>',
  'ppt/_rels/presentation.xml.rels': rel.format('<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>'),
  'ppt/slides/slide1.xml': f'<p:sld {ns}><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="2E8B57"/></a:solidFill></p:bgPr></p:bg><p:spTree>'
    '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>' + arvore + '</p:spTree></p:cSld></p:sld>',
}
with zipfile.ZipFile(arquivo, 'w') as z:
    for nome, texto in partes.items():
        z.writestr(nome, texto)
PY
}

# manchas COR: the screen's patches of COR, largest first, one "W H X Y" a line.
manchas() {
  import -window root "$TMP/tela.png"
  convert "$TMP/tela.png" -fuzz 4% -fill black +opaque "$1" -fill white -opaque "$1" \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { split($2, g, /[x+]/); print g[1], g[2], g[3], g[4], $4 }' | sort -k5 -n -r | cut -d' ' -f1-4
}

# conferir NOME PROPORÇÃO: waits until the slide's patch stays put, then checks where it is.
conferir() {
  local nome="$1" proporcao="$2" antes="" agora="" fim=$((SECONDS + 60))
  while ((SECONDS < fim)); do
    agora=$(manchas "$VERDE" | head -2 | tr '\n' ' ')
    [ -n "$agora" ] && [ "$agora" = "$antes" ] && break
    antes=$agora
    sleep 0.3
  done
  [ -n "$agora" ] && [ "$agora" = "$antes" ] || { capturar "office_apresentacao_encaixe_falha"; falha "$nome: o slide não parou na tela"; }
  read -r w h x y mw mh mx my <<<"$agora"
  [ -n "${mw:-}" ] || falha "$nome: a miniatura do slide não apareceu na lista"
  echo "slide: ${w}x${h}+$x+$y; miniatura: ${mw}x${mh}+$mx+$my; janela: ${WIDTH}x${HEIGHT}+$X+$Y"
  ((x > mx + mw)) || falha "$nome: o slide começa em $x, debaixo da lista de slides (que vai até $((mx + mw)))"
  ((x + w <= X + WIDTH && y + h <= Y + HEIGHT)) || falha "$nome: o slide sai da janela (${w}x${h}+$x+$y)"
  awk -v w="$w" -v h="$h" -v p="$proporcao" 'BEGIN { exit !(w / h > p * 0.98 && w / h < p * 1.02) }' \
    || falha "$nome: o slide está fora da proporção ($w x $h)"
  # Its picture in the list too (the picture's patch of green is the slide inside a one-pixel outline).
  awk -v w="$mw" -v h="$mh" -v p="$proporcao" 'BEGIN { exit !(w / h > p * 0.97 && w / h < p * 1.03) }' \
    || falha "$nome: a miniatura do slide está fora da proporção ($mw x $mh)"
  # As large as the space allows: its gap to the window's right edge or to its bottom is only the margin (24 px) and
  # a scroll bar's breadth.
  local folga_x=$((X + WIDTH - x - w)) folga_y=$((Y + HEIGHT - y - h))
  ((folga_x <= 44 || folga_y <= 44)) || falha "$nome: o slide ficou pequeno (${w}x${h}, sobram $folga_x e $folga_y px)"
  echo "ok: $nome inteiro na tela, ao lado da lista"
}

for formato in 16x9 4x3; do
  if [ "$formato" = 16x9 ]; then deck "$TMP/docs/Largo.pptx" 12192000 6858000; ARQUIVO="$TMP/docs/Largo.pptx"; P=1.7778
  else deck "$TMP/docs/Quadrado.pptx" 9144000 6858000; ARQUIVO="$TMP/docs/Quadrado.pptx"; P=1.3333; fi
  : >"$QEL_TESTE_LOG"
  "$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "op\":\"ler\",\"caminho\":\"$(realpath "$ARQUIVO")\"" 90 || falha "$formato: a página não pediu o arquivo"
  janela_principal
  JANELA=$(xdotool search --name '^Qel$' | while read -r j; do eval "$(xdotool getwindowgeometry --shell "$j")"; [ "$WIDTH" -gt 300 ] && echo "$j" && break; done)
  for tamanho in 1280x800 1000x680; do
    marcar_tela
    xdotool windowmove "$JANELA" 0 0 windowsize --sync "$JANELA" "${tamanho%x*}" "${tamanho#*x}" 2>/dev/null || true
    esperar "eval \"\$(xdotool getwindowgeometry --shell $JANELA)\"; [ \"\${WIDTH}x\${HEIGHT}\" = $tamanho ]" 10 \
      || falha "$formato: a janela não ficou em $tamanho"
    # The editor draws the slide again at the window's new size (then conferir waits until it stays put).
    tela_mudou || true
    conferir "$formato em $tamanho" "$P"
    [ "$tamanho" = 1280x800 ] && capturar "office_apresentacao_$formato"
  done
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "$formato: a página registrou um erro"
  kill "$QPID"
  wait "$QPID" 2>/dev/null || true
done
echo "ok: os slides 16:9 e 4:3 cabem inteiros no editor a cada tamanho da janela"
