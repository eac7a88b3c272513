#!/usr/bin/env bash
# Values typed into cells and a click soon after, in the real app (WebKitGTK), one app start: a sheet of 100,000 rows
# with 100,000 formulas (every key keeps the page busy) and then a small one (a second launch, a tab of its own).
# Keys and clicks go through the X server as a person types: 40 ms a key, and the click that confirms the cell (on
# the next cell, on a ribbon tab, after Enter or Tab) 0.05 s or 0.3 s after the last key. WebKit hands the page keys
# and clicks through queues of their own, so on a busy page the click came before the last keys (2468 saved as 24,
# the 68 in the next cell). Each sheet is saved with Ctrl+S and read back: every value whole, in its own cell, and no
# other cell written. Screenshots of each sheet typed and saved.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
GRANDE="$TMP/docs/Lançamentos.xlsx"
PEQUENA="$TMP/docs/Poucas.xlsx"
(cd "${QEL_FONTE:?defina QEL_FONTE}" && node --input-type=module -e "
import { writeFileSync } from 'node:fs';
import { planilhaGrande } from './bench/planilha/grande.mjs';
writeFileSync(process.argv[1], await planilhaGrande(100000));
writeFileSync(process.argv[2], await planilhaGrande(9));
" "$GRANDE" "$PEQUENA")
sha() { sha256sum "$1" | cut -d' ' -f1; }

# The cells on the screen, in the 900 × 620 window the app opens: column E from x 476 to 564, 88 px a column; row 1
# from y 250, 24 px a row. The ribbon's tabs above them.
celula() {  # REF: the middle of the cell on the screen, "x y"
  local col=${1%%[0-9]*} lin=${1#[A-Z]}
  echo "$((X + 520 + 88 * ($(printf '%d' "'$col") - 69)))" "$((Y + 262 + 24 * (lin - 1)))"
}
FAIXA_FORMULAS="489 142"

# The cases: the cell typed into, the keys (a value, maybe Enter or Tab: xdotool names), the pause between the last
# key and the click, and where the click lands (a cell, or the ribbon's "Fórmulas" tab).
CASOS=(
  "E1|2468|0.05|E2"
  "E2|9753|0.3|E3"
  "E3|8642 Return|0.05|faixa"
  "E5|4242 Tab|0.05|E7"
  "E8|1357|0.05|E9"
  "E12|3141|0.3|E13"
)
# What each sheet holds in columns E to H once saved, and nothing else there.
ESPERADO='{"E1":2468,"E2":9753,"E3":8642,"E5":4242,"E8":1357,"E12":3141}'

digitar() {  # KEYS: each a value typed at 40 ms a key or a key name
  local k
  for k in $1; do
    if [[ "$k" =~ ^[0-9]+$ ]]; then xdotool type --delay 40 "$k"; else dormir 0.04; xdotool key "$k"; fi
  done
}

digitar_os_casos() {
  local caso ref teclas pausa clique ponto
  for caso in "${CASOS[@]}"; do
    IFS='|' read -r ref teclas pausa clique <<<"$caso"
    # The cell chosen by a click; the keys then come a moment later, as a person's. The cell is often the one the
    # last case's click went to: the pointer is there already (mover_para then does not move it; xdotool's --sync
    # would wait 15 s for a motion), and the click waits a moment more so as not to make a double click of the two.
    read -r px py <<<"$(celula "$ref")"
    [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" = "$px $py " ] && dormir 0.5
    mover_para "$px" "$py"
    xdotool click 1
    dormir 0.3
    digitar "$teclas"
    dormir "$pausa"
    if [ "$clique" = faixa ]; then ponto="$((X + ${FAIXA_FORMULAS% *})) $((Y + ${FAIXA_FORMULAS#* }))"; else ponto=$(celula "$clique"); fi
    xdotool mousemove ${ponto% *} ${ponto#* } click 1
    dormir 0.3
  done
}

# cells_de ARQUIVO: the cells of columns E to H of the workbook's sheet, as JSON {ref: value}.
cells_de() {
  (cd "$QEL_FONTE" && node --input-type=module -e "
import JSZip from 'jszip';
import { readFileSync } from 'node:fs';
const zip = await JSZip.loadAsync(readFileSync(process.argv[1]));
const aba = await zip.file('xl/worksheets/sheet1.xml').async('string');
const sst = await zip.file('xl/sharedStrings.xml')?.async('string') ?? '';
const textos = [...sst.matchAll(/<si>([^]*?)<\/si>/g)].map((m) => [...m[1].matchAll(/<t[^>]*>([^<]*)<\/t>/g)].map((t) => t[1]).join(''));
const celulas = {};
for (const m of aba.matchAll(/<c r=\"([E-H][0-9]+)\"([^>]*?)(?:\/>|>([^]*?)<\/c>)/g)) {
  const [, ref, atributos, corpo = ''] = m;
  const t = /t=\"(\w+)\"/.exec(atributos)?.[1];
  const v = /<v>([^<]*)<\/v>/.exec(corpo)?.[1];
  const embutido = /<is>[^]*?<t[^>]*>([^<]*)<\/t>/.exec(corpo)?.[1];
  if (v === undefined && embutido === undefined) continue;
  celulas[ref] = t === 's' ? textos[Number(v)] : t === 'inlineStr' ? embutido : t === 'str' ? v : Number(v);
}
console.log(JSON.stringify(Object.fromEntries(Object.entries(celulas).sort(([a], [b]) => a.localeCompare(b, 'en', { numeric: true })))));
" "$1")
}

# planilha ARQUIVO NOME PRAZO: the sheet's tab (opened), typed into, saved with Ctrl+S within PRAZO seconds, read back.
planilha() {
  local arquivo=$1 nome=$2 prazo=$3 antes lidas esperadas
  antes=$(sha "$arquivo")
  janela_principal
  capturar_quieta "office_planilha_digitar_${nome}_aberta"
  digitar_os_casos
  capturar_quieta "office_planilha_digitar_${nome}_digitada"
  marco
  xdotool key --clearmodifiers ctrl+s
  esperar "[ \"\$(sha \"$arquivo\")\" != $antes ]" "$prazo" || { capturar "office_planilha_digitar_${nome}_falhou"; falha "$nome: Ctrl+S não gravou"; }
  esperar_sinal_depois "$ROTULO" "marca salvo 1" "$prazo" || falha "$nome: a página não disse que salvou"
  capturar_quieta "office_planilha_digitar_${nome}_salva"
  lidas=$(cells_de "$arquivo")
  esperadas=$(node -e 'console.log(JSON.stringify(JSON.parse(process.argv[1])))' "$ESPERADO")
  [ "$lidas" = "$esperadas" ] || falha "$nome: o arquivo salvo tem $lidas nas colunas E a H, e devia ter $esperadas"
  echo "ok: $nome: os valores digitados estão inteiros, cada um na sua célula ($lidas)"
}

# The large sheet: the page says it is ready once the editor holds the whole workbook and has set itself up.
abrir_na_aba_office "$GRANDE" 1
esperar_sinal "$ROTULO" "marca pronto sim" 180 || falha "a planilha grande não disse que estava pronta"
planilha "$GRANDE" grande 90

# The small one, handed by a second launch to the running app.
marco
"$QEL" "$PEQUENA" >"$TMP/qel-2.out" 2>&1 &
PIDS+=($!)
esperar_depois "\"op\":\"ler\",\"caminho\":\"$(realpath "$PEQUENA")\"" 60 || falha "a segunda chamada não abriu a planilha pequena"
ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=planilha" | head -1 \
  | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba da planilha pequena"
esperar_sinal_depois "$ROTULO" "marca pronto sim" 60 || falha "a planilha pequena não disse que estava pronta"
# A first click on the sheet gives its tab the keyboard.
read -r px py <<<"$(celula E1)"
clicar_na_aba "$ROTULO" "$px" "$py"
planilha "$PEQUENA" pequena 30

grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: nas duas planilhas, cada tecla digitada antes de um clique ficou na célula em que foi digitada"
