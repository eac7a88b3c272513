#!/usr/bin/env bash
# A long Word file in the real app (WebKitGTK): the corpus's file of long tables (poi--bug65649.docx, a 12 MB body
# of 478 pages) opens in the office tab's document editor, its first page drawn while the rest is still being laid
# out (the band in the corner says so), and the page keeps answering meanwhile: a click, and at once Ctrl+Home and a
# word, put the word at the start of the document (where the click and Ctrl+Home take the caret, in that order), drawn
# there before the layout is done. Ctrl+S then writes a whole package over the file: every part
# but the body byte for byte, and the body with all its words and the new one. Screenshots of the first page, of the
# typed word and of the saved document.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Contrato longo.docx"
cp "$QEL_FONTE/tests/office-reais/arquivos/poi--bug65649.docx" "$ARQUIVO"
chmod 644 "$ARQUIVO"
cp "$ARQUIVO" "$TMP/original.docx"
CANONICO=$(realpath "$ARQUIVO")
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "office: trilho" 90 || falha "a página não registrou a entrada Office do trilho"
janela_principal
esperar_log "mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a página do office não pediu o arquivo pela ponte"

# While the rest is laid out the editor says so in a band in its corner ("Montando as páginas… N%"), which the
# page's text that the tab posts every second shows: the first page is drawn by then, and the page is answering
# (the tab's own script runs in it). The heading is the first page's first line, dark on white.
esperar_log "Montando as páginas" 120 || { capturar office_documento_longo_falhou; falha "o editor não mostrou o leiaute em andamento"; }
TITULO="320x24+$((X + 330))+$((Y + 256))"
primeira_pagina() {
  [ "$(import -window root -crop "$TITULO" -colorspace gray -format '%[fx:mean<0.95 && minima<0.3]' info: 2>/dev/null)" = 1 ]
}
esperar primeira_pagina 30 || { capturar office_documento_longo_falhou; falha "a primeira página não apareceu"; }
capturar office_documento_longo_primeira
echo "ok: a primeira página do documento longo apareceu com o resto ainda a montar"

# A word typed at the very start while the rest is laid out is drawn in the heading's line, which (centred) then
# reaches left of where the heading began.
A_ESQUERDA="24x20+$((X + 298))+$((Y + 258))"
desenhada() { [ "$(import -window root -crop "$A_ESQUERDA" -colorspace gray -format '%[fx:minima<0.3]' info: 2>/dev/null)" = 1 ]; }
desenhada && falha "já havia texto à esquerda do título"
marco
# A click in the middle of the heading and, at once, Ctrl+Home and the word. The web engine hands the page mouse and
# key events through queues of their own, so with the page busy the keys can reach it before the click's release:
# they must still go where the click puts the caret (Ctrl+Home from there to the start), not where it was before.
inicio=$(date +%s%N)
xdotool mousemove --sync $((X + 480)) $((Y + 268)) click 1 key --clearmodifiers ctrl+Home type --delay 60 'Qelnovo '
esperar desenhada 30 || { capturar office_documento_longo_sem_digitar; falha "a palavra digitada não apareceu"; }
echo "a palavra apareceu $(( ($(date +%s%N) - inicio) / 1000000 )) ms depois do clique (Ctrl+Home e 8 teclas, 60 ms entre elas)"
capturar office_documento_longo_digitado
esperar_depois "Montando as páginas" 3 && echo "ok: a palavra apareceu com o documento ainda a montar" \
  || echo "aviso: o leiaute terminou antes de a palavra aparecer"

gravar_docx "$ORIGINAL" 60
PYTHONPATH="$QEL_FONTE/tests/integracao" python3 - "$TMP/gravado.docx" "$TMP/original.docx" <<'PY' \
  || falha "o arquivo gravado não é o documento inteiro"
import collections, re, sys
from pacote_docx import corpos
corpo, corpo0 = corpos(sys.argv[1], sys.argv[2])
# Words as a multiset: each paragraph's texts joined, the paragraphs apart.
def palavras(doc):
    return collections.Counter(' '.join(''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in doc.split('</w:p>')).split())
antes, depois = palavras(corpo0), palavras(corpo)
assert sum(antes.values()) > 30000, sum(antes.values())
assert not antes - depois, list((antes - depois).items())[:10]
assert depois - antes == collections.Counter({'Qelnovo': 1}), list((depois - antes).items())[:10]
# Typed at the very start, the word opens the first paragraph that has text.
primeiro = next(t for t in (''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in corpo.split('</w:p>')) if t.strip())
assert primeiro.startswith('Qelnovo '), primeiro[:60]
for marca in (r'<w:tbl>', r'<w:tr[ >]', r'<w:tc[ >]', r'<w:sectPr[ >]'):
    assert len(re.findall(marca, corpo)) == len(re.findall(marca, corpo0)), marca
PY
capturar office_documento_longo_salvo
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
# For whoever reads the run: how long the page went without posting its text (it posts every second or so).
awk '/mensagem: qel-texto:/ { ms = $1 + 0; if (antes && ms - antes > maior) maior = ms - antes; antes = ms }
     END { print "o maior intervalo entre os textos que a aba postou: " maior " ms" }' "$QEL_TESTE_LOG"
echo "ok: Ctrl+S gravou o documento longo inteiro, com a palavra nova"
