#!/usr/bin/env bash
# Word files shown as the files say, in the real app (WebKitGTK), each in an office tab of its own (one app, one
# launch per file), in a 1280 × 800 window: tabs that reach their tab stops (a small file), an Arabic document laid out
# right to left (poi--stress011.docx), lists that start at 10 (poi--ComplexNumberedLists.docx) and tables inside
# tables that stay within the page (tika--017097.docx), the last three from the corpus of real files. A screenshot of
# each; what is checked is read from the screen's pixels (the page is 595 pt drawn 594 px wide, its text from x 453 to
# 903 of the window). Then the file of tables is saved as it opened (every part comes back as it was) and with a word
# typed into its first table (only that element of the body changes, every other one is the very text it was).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

# The corpus of real files, as the page tests find it (the sample committed with the tests, or a folder named by
# QEL_CORPUS_OFFICE): a missing file fails the test.
CORPUS=""
for pasta in "${QEL_CORPUS_OFFICE:-}" "$QEL_FONTE/tests/office-reais/arquivos"; do
  [ -n "$pasta" ] && [ -d "$pasta" ] && { CORPUS="$pasta"; break; }
done
mkdir -p "$TMP/docs"
for f in poi--stress011.docx poi--ComplexNumberedLists.docx tika--017097.docx; do
  [ -n "$CORPUS" ] && [ -f "$CORPUS/$f" ] || falha "$f não está no corpus de arquivos reais (QEL_CORPUS_OFFICE ou tests/office-reais/arquivos)"
  cp "$CORPUS/$f" "$TMP/docs/$f"
  chmod 644 "$TMP/docs/$f"
done
# "Nome:", a tab and "Ana" in a paragraph with a tab stop at 3 inches (216 pt); "separated", a tab and "by" with the
# default stops of half an inch.
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$TMP/docs/tabs.docx" '<w:b/>' \
  '<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="4320"/></w:tabs></w:pPr><w:r><w:t>Nome:</w:t><w:tab/><w:t>Ana</w:t></w:r></w:p>'\
'<w:p><w:r><w:t>separated</w:t><w:tab/><w:t>by a tab</w:t></w:r></w:p>'

# tinta X Y L A: whether the screen's box of L × A pixels at X, Y holds something drawn (a pixel darker than mid grey).
tinta() { [ "$(import -window root -crop "${3}x${4}+$1+$2" -colorspace gray -format '%[fx:minima<0.5]' info: 2>/dev/null)" = 1 ]; }
# borda_esquerda X Y L A: the x of the leftmost drawn pixel in that box (empty when there is none).
borda_esquerda() {
  import -window root "$TMP/tela.png"
  convert "$TMP/tela.png" -crop "${3}x${4}+$1+$2" +repage -colorspace gray -threshold 50% -trim -format '%X' info: 2>/dev/null \
    | sed -n 's/^+\{0,1\}\([0-9]*\).*/\1/p' | awk -v x="$1" 'NF { print x + $1 }' || true
}
# parada: the page's right two thirds drawn twice, 300 ms apart, the same (the editor done with its layout; the caret,
# which blinks at the page's left margin, is left out).
parada() {
  import -window root -crop "420x500+560+280" "$TMP/a.png"
  sleep 0.3  # two looks apart: the same picture twice is a page at rest
  import -window root -crop "420x500+560+280" "$TMP/b.png"
  [ "$(compare -metric AE "$TMP/a.png" "$TMP/b.png" null: 2>&1 || true)" = 0 ]
}
# abrir ARQUIVO: opens it in an office tab of the running app (the first one starts the app) and waits until it is in
# the editor, laid out and drawn.
abrir() {
  "$QEL" "$TMP/docs/$1" >>"$TMP/qel.out" 2>&1 &
  PIDS+=($!)
  esperar "grep -F 'Aberto: $1' '$QEL_TESTE_LOG' | grep -qF ' office: aba '" 90 || { capturar "office_mostrar_$1_falhou"; falha "$1 não abriu no editor"; }
  janela_principal
  if [ "$WIDTH" != 1280 ]; then
    for j in $(xdotool search --name '^Qel$'); do
      eval "$(xdotool getwindowgeometry --shell "$j")"
      [ "$WIDTH" -gt 300 ] && { xdotool windowmove "$j" 0 0 windowsize "$j" 1280 800; break; }
    done
    janela_principal
  fi
  # The tab's text (which the app logs as it changes) without the editor's band of a layout in progress.
  ROTULO=$(grep -F "Aberto: $1" "$QEL_TESTE_LOG" | sed -n 's/.* office: aba \(site-[^ ]*\) .*/\1/p' | head -1)
  [ -n "$ROTULO" ] || falha "$1: sem o rótulo da aba"
  esperar montado 120 || { capturar "office_mostrar_$1_falhou"; falha "$1 não terminou de montar as páginas"; }
  esperar parada 60 || { capturar "office_mostrar_$1_falhou"; falha "$1 não parou de ser desenhado"; }
}
montado() {
  local ultima
  ultima=$(grep -F "office: aba $ROTULO " "$QEL_TESTE_LOG" | tail -1)
  ! grep -qE "Montando as páginas|Abrindo o documento" <<<"$ultima"
}

abrir tabs.docx
capturar office_mostrar_tabs
# "Ana" at the stop, 216 pt from the margin (x 669), with nothing between "Nome:" and it; "by" at the next half inch
# after "separated" (72 pt, x 525: "separated" ends at x 515), not a hair's breadth after it.
tinta 667 258 30 14 || falha "\"Ana\" não está na parada de 3 polegadas"
tinta 500 258 160 14 && falha "há texto entre \"Nome:\" e a parada"
tinta 524 276 8 12 || falha "\"by\" não está na parada padrão de meia polegada"
tinta 517 276 6 12 && falha "\"by\" ficou colado em \"separated\""
echo "ok: as tabulações vão até as paradas do arquivo e até as padrão"

abrir poi--stress011.docx
capturar office_mostrar_rtl
# Below the header table, the committee's name (a short right-to-left line) ends at the right margin and starts far
# from the left one.
esquerda=$(borda_esquerda 453 494 452 16)
[ -n "$esquerda" ] && [ "$esquerda" -gt 650 ] || falha "a linha da direita para a esquerda começa em x=${esquerda:-nenhum}"
tinta 890 494 14 16 || falha "a linha da direita para a esquerda não chega à margem direita"
echo "ok: o documento em árabe vai da direita para a esquerda (a linha começa em x=$esquerda)"

abrir poi--ComplexNumberedLists.docx
capturar office_mostrar_listas
# "1. Entry #1" leaves a gap after its number; "10.Jump to new list at 10" has its second digit there.
tinta 465 279 7 12 && falha "o item 1 tem algo depois do número"
tinta 465 455 7 12 || falha "a lista que começa em 10 não mostra 10"
echo "ok: a lista que começa em 10 mostra 10"

abrir tika--017097.docx
capturar office_mostrar_tabelas
# Between the text's right edge and the page's, nothing of the tables inside tables.
tinta 910 270 60 520 && falha "uma tabela passa da margem direita da página"
echo "ok: as tabelas dentro de tabelas ficam dentro da página"

# Saved with Ctrl+S as it opened, nothing is written: the file keeps its bytes and its time; saved after a word typed
# into the first table (inside a table inside a table), only the body changed, and in it only that table.
ARQUIVO="$TMP/docs/tika--017097.docx"
CANONICO=$(realpath "$ARQUIVO")
cp "$ARQUIVO" "$TMP/tika-original.docx"
ANTES="$(sha256sum "$ARQUIVO" | cut -d' ' -f1) $(stat -c %Y "$ARQUIVO")"
# The keys go to the tab once a click (on the grey beside the page, which changes nothing) has given it the focus.
xdotool mousemove --sync 1100 500 click 1
marco
xdotool key --clearmodifiers ctrl+s
esperar_sinal_depois "$ROTULO" "marca aviso Tudo salvo: tika--017097.docx não mudou" 60 || falha "Ctrl+S sem mudança não disse que estava tudo salvo"
grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -qF '"op":"gravar"' && falha "Ctrl+S gravou um arquivo que não mudou"
[ "$(sha256sum "$ARQUIVO" | cut -d' ' -f1) $(stat -c %Y "$ARQUIVO")" = "$ANTES" ] || falha "o arquivo sem mudança mudou no disco"
xdotool mousemove --sync 560 355 click 1 type --delay 40 'Qelnovo '
esperar "grep -F 'office: aba $ROTULO ' '$QEL_TESTE_LOG' | tail -1 | grep -qF 'Alterações não salvas'" 20 || falha "a palavra não entrou no documento"
marco
gravar_docx "$(sha256sum "$ARQUIVO" | cut -d' ' -f1)" 60
capturar office_mostrar_tabelas_salvo
python3 - "$TMP/tika-original.docx" "$TMP/gravado.docx" <<'PY2' || falha "o que os salvamentos gravaram não é o esperado"
import re, sys, zipfile
def partes(c):
    with zipfile.ZipFile(c) as z:
        return {n: z.read(n) for n in z.namelist() if not n.endswith('/')}
def elementos(xml):
    """The body's elements, each as the text it stands in, and the text around them."""
    corpo = re.search(r'<w:body>', xml).end()
    fim, filhos, pos, nivel, inicio = None, [], corpo, 0, None
    for m in re.finditer(r'<!--.*?-->|<\?.*?\?>|<(/?)([\w:]+)(?:[^>"\']|"[^"]*"|\'[^\']*\')*?(/?)>', xml[corpo:], re.S):
        fecha, nome, vazio = m.group(1), m.group(2), m.group(3)
        if nome is None:
            continue
        a, b = corpo + m.start(), corpo + m.end()
        if fecha:
            if nivel == 0:
                fim = a
                break
            nivel -= 1
            if nivel == 0:
                filhos.append(xml[inicio:b])
        elif vazio:
            if nivel == 0:
                filhos.append(xml[a:b])
        else:
            if nivel == 0:
                inicio = a
            nivel += 1
    return xml[:corpo], filhos, xml[fim:]
original, editado = (partes(c) for c in sys.argv[1:3])
assert [n for n in original if editado.get(n) != original[n]] == ['word/document.xml'], 'salvo com a palavra, outra parte mudou'
antes, depois = elementos(original['word/document.xml'].decode()), elementos(editado['word/document.xml'].decode())
assert antes[0] == depois[0] and antes[2] == depois[2], 'o texto em volta do corpo mudou'
assert len(antes[1]) == len(depois[1]), (len(antes[1]), len(depois[1]))
mudados = [k for k, (a, d) in enumerate(zip(antes[1], depois[1])) if a != d]
assert mudados == [0] and 'Qelnovo' in depois[1][0], mudados
print(f'ok: salvo sem mudança, as {len(original)} partes como eram; com a palavra, só o elemento 0 dos {len(antes[1])} do corpo mudou')
PY2
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: os arquivos aparecem como os arquivos dizem"
