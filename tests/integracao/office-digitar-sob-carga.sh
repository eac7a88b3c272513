#!/usr/bin/env bash
# Typing and clicking in the document, presentation and sheet editors of the real app (WebKitGTK) on a loaded
# machine, one app start: the app runs on one processor, and while it is typed into that processor is kept busy by six
# loops of the test's own (the app then gets a seventh of it). In a Word file of eight lines, ten times a click at the
# end of a line and a word typed right after it (at once, or 0.1 s later: the table below); in a deck, a slide's two
# text boxes typed over and a click on the slide 0.05 s after the last key; in a small sheet, a cell clicked, a pause,
# a number typed and the next cell clicked 0.05 s after the last key. WebKit hands the page keys and clicks through
# queues of their own: on a loaded machine keys typed before a click came after it (into the line clicked next, or
# nowhere once a box had closed), and keys typed right after a click came before its release. Each file is saved with
# Ctrl+S and read back: every word at the end of its own line, every box with its whole text, every number whole in
# its own cell. Screenshots of each typed (the sheet's once saved).
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
DOCUMENTO="$TMP/docs/Linhas.docx"
APRESENTACAO="$TMP/docs/Slides.pptx"
PLANILHA="$TMP/docs/Poucas.xlsx"
corpo=""
for n in 1 2 3 4 5 6 7 8; do corpo+="<w:p><w:r><w:t>Linha $n do texto.</w:t></w:r></w:p>"; done
python3 "$QEL_FONTE/tests/falsos/docx_minimo.py" "$DOCUMENTO" '<w:b/>' "$corpo"
(cd "${QEL_FONTE:?defina QEL_FONTE}" && node --input-type=module -e "
import PptxGenJS from 'pptxgenjs';
const p = new PptxGenJS();
p.layout = 'LAYOUT_16x9';
const s = p.addSlide();
s.addText('Título do slide', { x: 0.8, y: 1.2, w: 8.4, h: 1, fontSize: 36, color: '1A1A2E' });
s.addText('Uma linha de texto', { x: 0.8, y: 2.6, w: 8.4, h: 0.8, fontSize: 20, color: '333333' });
await p.writeFile({ fileName: process.argv[1] });
const { planilhaGrande } = await import('./bench/planilha/grande.mjs');
(await import('node:fs')).writeFileSync(process.argv[2], await planilhaGrande(9));
" "$APRESENTACAO" "$PLANILHA")
sha() { sha256sum "$1" | cut -d' ' -f1; }

# One processor of those this test may use, for the app and the loops that keep it busy while it is typed into (some
# 16 s). With two loops the old page still put the keys in their place; with six, 7 of 10 words went elsewhere.
PROCESSADOR=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
LACOS=6
CARGA=()
carregar() {
  local i
  for ((i = 0; i < LACOS; i++)); do
    taskset -c "$PROCESSADOR" sh -c 'while :; do :; done' &
    CARGA+=($!)
    PIDS+=($!)
  done
}
descarregar() {
  local p
  for p in "${CARGA[@]}"; do kill "$p" 2>/dev/null || true; done
  CARGA=()
}

# The document, the app started on the one processor.
CANONICO=$(realpath "$DOCUMENTO")
export QEL_TESTE_LOG="$TMP/teste.log"
taskset -c "$PROCESSADOR" "$QEL" "$DOCUMENTO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "criar: pedido (qel://app/office/index.html?tipo=doc" 120 || falha "o documento não abriu uma aba do office"
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=doc" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
esperar_sinal "$ROTULO" "marca pronto sim" 120 || falha "o documento não disse que estava pronto"
janela_principal
esperar "documento_escrito 258" 60 || { capturar office_sob_carga_falhou; falha "o documento não apareceu"; }
ANTES=$(sha "$DOCUMENTO")

# Round k clicks at the end of line 3k mod 8 + 1 (17.6 px a line from y 267) and types "Qk", at once or 0.1 s after
# the click; a round every 0.4 s.
PAUSAS=(0 0.1 0 0 0.1 0 0.1 0 0 0.1)
carregar
for k in "${!PAUSAS[@]}"; do
  n=$((k + 1))
  linha=$(((n * 3) % 8 + 1))
  y=$((Y + 267 + (176 * (linha - 1)) / 10))
  if [ "${PAUSAS[$k]}" = 0 ]; then
    xdotool mousemove --sync $((X + 560)) "$y" click 1 type --delay 40 "Q$n"
  else
    xdotool mousemove --sync $((X + 560)) "$y" click 1 sleep "${PAUSAS[$k]}" type --delay 40 "Q$n"
  fi
  dormir 0.4
done
descarregar
capturar_quieta office_sob_carga_documento
marco
xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(sha \"$DOCUMENTO\")\" != $ANTES ]" 60 || falha "Ctrl+S não gravou o documento"
esperar_sinal_depois "$ROTULO" "marca salvo 1" 60 || falha "a página do documento não disse que salvou"
python3 - "$DOCUMENTO" <<'PY' || falha "as palavras digitadas não ficaram nas linhas em que foram digitadas"
import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()
textos = [''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', p)) for p in re.findall(r'<w:p\b.*?</w:p>', xml, re.S)]
esperado = {n: f'Linha {n} do texto.' for n in range(1, 9)}
for k in range(1, 11):
    esperado[(k * 3) % 8 + 1] += f'Q{k}'
print(textos, file=sys.stderr)
sys.exit(0 if textos == [esperado[n] for n in range(1, 9)] else 1)
PY
echo "ok: no documento, cada palavra foi para o fim da linha clicada antes dela"

# The deck, handed by a second launch to the running app, in a tab of its own.
marco
"$QEL" "$APRESENTACAO" >"$TMP/qel-2.out" 2>&1 &
PIDS+=($!)
esperar_depois "\"op\":\"ler\",\"caminho\":\"$(realpath "$APRESENTACAO")\"" 60 || falha "a segunda chamada não abriu a apresentação"
ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=apresentacao" | head -1 \
  | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
esperar_sinal_depois "$ROTULO" "marca pronto sim" 120 || falha "a apresentação não disse que estava pronta"
janela_principal
# The slide drawn: the title's dark text on the white slide.
titulo() { [ "$(import -window root -crop "160x30+$((X + 398))+$((Y + 288))" -colorspace gray -format '%[fx:minima<0.3]' info: 2>/dev/null)" = 1 ]; }
esperar titulo 60 || { capturar office_sob_carga_falhou; falha "o slide não apareceu"; }
ANTES=$(sha "$APRESENTACAO")
# A double click opens a box's text, all of it selected: the new text replaces it, and a click where the slide is
# empty, 0.05 s after the last key, closes the box.
carregar
for caixa in "478 302 Novo título" "457 370 Outra linha de texto"; do
  read -r cx cy texto <<<"$caixa"
  xdotool mousemove --sync $((X + cx)) $((Y + cy)) click --repeat 2 --delay 80 1
  dormir 0.5
  xdotool type --delay 40 "$texto"
  dormir 0.05
  xdotool mousemove $((X + 700)) $((Y + 470)) click 1
  dormir 0.4
done
descarregar
capturar_quieta office_sob_carga_apresentacao
marco
xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(sha \"$APRESENTACAO\")\" != $ANTES ]" 60 || falha "Ctrl+S não gravou a apresentação"
esperar_sinal_depois "$ROTULO" "marca salvo 1" 60 || falha "a página da apresentação não disse que salvou"
python3 - "$APRESENTACAO" <<'PY' || falha "as caixas do slide não ficaram com todo o texto digitado"
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
slide = z.read('ppt/slides/slide1.xml').decode()
textos = [''.join(re.findall(r'<a:t>([^<]*)</a:t>', c)) for c in re.findall(r'<p:txBody>.*?</p:txBody>', slide, re.S)]
print(textos, file=sys.stderr)
sys.exit(0 if textos == ['Novo título', 'Outra linha de texto'] else 1)
PY
echo "ok: na apresentação, cada caixa ficou com todo o texto digitado antes do clique"

# The sheet, handed by a third launch to the running app. Its cells on the screen, in the 900 × 620 window: column E
# from x 476, 88 px a column; row 1 from y 250, 24 px a row.
marco
"$QEL" "$PLANILHA" >"$TMP/qel-3.out" 2>&1 &
PIDS+=($!)
esperar_depois "\"op\":\"ler\",\"caminho\":\"$(realpath "$PLANILHA")\"" 60 || falha "a terceira chamada não abriu a planilha"
ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=planilha" | head -1 \
  | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba da planilha"
esperar_sinal_depois "$ROTULO" "marca pronto sim" 60 || falha "a planilha não disse que estava pronta"
janela_principal
celula() {  # REF: the middle of the cell on the screen, "x y"
  local col=${1%%[0-9]*} lin=${1#[A-Z]}
  echo "$((X + 520 + 88 * ($(printf '%d' "'$col") - 69)))" "$((Y + 262 + 24 * (lin - 1)))"
}
read -r px py <<<"$(celula A1)"
clicar_na_aba "$ROTULO" "$px" "$py"
ANTES=$(sha "$PLANILHA")
# A pause of a second between the click on the cell and the first key: the page has no key of the value when the
# click on the next cell is made, and on a loaded machine none when that click reaches it. The 9753 comes 0.3 s
# after its cell's click.
carregar
for caso in "E1 2468 1 E2" "E3 3141 1 E4" "E5 9753 0.3 E6" "E7 8642 1 E8"; do
  read -r ref valor pausa proxima <<<"$caso"
  read -r px py <<<"$(celula "$ref")"
  xdotool mousemove --sync "$px" "$py" click 1
  dormir "$pausa"
  xdotool type --delay 40 "$valor"
  dormir 0.05
  read -r px py <<<"$(celula "$proxima")"
  xdotool mousemove "$px" "$py" click 1
  dormir 0.6
done
descarregar
# Saved with Ctrl+S, a key made after the last click: the page gives that click first (it may still be holding it for
# keys), and the screenshot then shows the sheet as saved.
marco
xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(sha \"$PLANILHA\")\" != $ANTES ]" 60 || falha "Ctrl+S não gravou a planilha"
esperar_sinal_depois "$ROTULO" "marca salvo 1" 60 || falha "a página da planilha não disse que salvou"
capturar_quieta office_sob_carga_planilha
python3 - "$PLANILHA" <<'PY' || falha "os números digitados não ficaram inteiros nas células em que foram digitados"
import re, sys, zipfile
aba = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
celulas = {}
for ref, corpo in re.findall(r'<c r="([E-H][0-9]+)"[^>]*?(?:/>|>(.*?)</c>)', aba, re.S):
    v = re.search(r'<v>([^<]*)</v>', corpo)
    if v:
        celulas[ref] = v.group(1)
print(celulas, file=sys.stderr)
sys.exit(0 if celulas == {'E1': '2468', 'E3': '3141', 'E5': '9753', 'E7': '8642'} else 1)
PY
echo "ok: na planilha, cada número ficou inteiro na célula em que foi digitado"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: com a máquina ocupada, cada tecla foi para onde a pessoa a digitou"
