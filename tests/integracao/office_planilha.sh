#!/usr/bin/env bash
# The spreadsheet editor in the real app (WebKitGTK): an .xlsx with a floating chart, named on the command line,
# opens in an office tab that asks the host for it through the office bridge and draws its cells and its chart;
# a value typed into a cell and Ctrl+S write it back to the same file through the bridge, and the file read again
# holds the new value (in the workbook's default format: the style sheet unchanged), the old values, the formula and
# the chart list, with the chart's picture for other programs. Screenshots of the tab.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Contas da casa.xlsx"
# The fixture is written by the editor's own writer (no pictures: node has no canvas).
(cd "${QEL_FONTE:?defina QEL_FONTE}" && node --input-type=module -e "
import JSZip from 'jszip';
import { writeFileSync } from 'node:fs';
import { gravarXlsx } from './frontend/office/planilha/xlsx-gravar.js';
const dados = { id: 'wb', name: 'Planilha', sheetOrder: ['s1'], styles: { cab: { bl: 1, bg: { rgb: '#E8F3E8' } } },
  sheets: { s1: { id: 's1', name: 'Contas', columnData: { 0: { w: 120 } }, cellData: {
    0: { 0: { v: 'Mês', t: 1, s: 'cab' }, 1: { v: 'Luz', t: 1, s: 'cab' }, 2: { v: 'Água', t: 1, s: 'cab' } },
    1: { 0: { v: 'jan', t: 1 }, 1: { v: 120, t: 2 }, 2: { v: 80, t: 2 } },
    2: { 0: { v: 'fev', t: 1 }, 1: { v: 100, t: 2 }, 2: { v: 95, t: 2 } },
    3: { 0: { v: 'mar', t: 1 }, 1: { v: 135, t: 2 }, 2: { v: 70, t: 2 } },
    4: { 0: { v: 'Total', t: 1, s: 'cab' }, 1: { f: '=SUM(B2:B4)', v: 355, t: 2 }, 2: { f: '=SUM(C2:C4)', v: 245, t: 2 } } } } } };
const graficos = [{ aba: 's1', startRow: 0, endRow: 3, startColumn: 0, endColumn: 2, tipo: 'barras', titulo: 'Contas por mês', x: 330, y: 30, w: 480, h: 300 }];
writeFileSync(process.argv[1], await gravarXlsx(JSZip, dados, graficos, { corHex: (c) => c }));
" "$ARQUIVO")
CANONICO=$(realpath "$ARQUIVO")
CODIFICADO=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.!~*()\x27"))' "$CANONICO")
ANTES=$(md5sum <"$ARQUIVO")
cp "$ARQUIVO" "$TMP/original.xlsx"

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "criar: pedido (qel://app/office/index.html?tipo=planilha&arquivo=$CODIFICADO)" 90 \
  || falha "o arquivo da linha de comando não abriu uma aba de planilha"
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=planilha&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$ROTULO" ] || falha "sem o rótulo da aba do office"
esperar_log "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
  || falha "a planilha não pediu o arquivo pela ponte"
echo "ok: a aba da planilha pediu o arquivo pela ponte"
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
# The editor draws the file a moment after it arrives: the header cells' green (cell A1, right of its text) and
# the floating chart's header (#f6f8f6) show it is there.
esperar "[ \"\$(pixel $((X + 190)) $((Y + 256)))\" = e8f3e8 ]" 60 || { capturar office_planilha_falhou; falha "a planilha não apareceu"; }
esperar "[ \"\$(pixel $((X + 690)) $((Y + 268)))\" = f6f8f6 ]" 30 || { capturar office_planilha_falhou; falha "o gráfico não apareceu ($(pixel $((X + 690)) $((Y + 268))) em $X,$Y)"; }
capturar office_planilha_aberta

# A value typed into a cell (B9: a real click and real keys), then Ctrl+S inside the tab: back to the registered
# file through the bridge.
clicar_na_aba "$ROTULO" $((X + 250)) $((Y + 450))
xdotool type --delay 80 42
xdotool key Return
esperar_sinal "$ROTULO" "marca alterado sim" 30 || { capturar office_planilha_falhou; falha "o valor digitado não mudou a planilha"; }
xdotool key ctrl+s
esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 30 \
  || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(md5sum <\"$ARQUIVO\")\" != \"$ANTES\" ]" 20 || falha "o arquivo no disco não mudou"
esperar_sinal "$ROTULO" "marca salvo 1" 30 || falha "a página não disse que salvou"
capturar_quieta office_planilha_salva
(cd "$QEL_FONTE" && node --input-type=module -e "
import ExcelJS from 'exceljs';
const wb = new ExcelJS.Workbook();
await wb.xlsx.readFile(process.argv[1]);
const falhar = (m) => { console.error('FALHOU: ' + m); process.exit(1); };
const nomes = wb.worksheets.map((w) => w.name + ':' + w.state).join(',');
if (nomes !== 'Contas:visible,_qel:veryHidden') falhar('abas ' + nomes);
const ws = wb.getWorksheet('Contas');
if (ws.getCell('A1').value !== 'Mês' || ws.getCell('C4').value !== 70) falhar('valores ' + ws.getCell('A1').value + ' ' + ws.getCell('C4').value);
const f = ws.getCell('B5').value;
if (f?.formula !== 'SUM(B2:B4)' || f?.result !== 355) falhar('fórmula ' + JSON.stringify(f));
if (!ws.getCell('A1').font?.bold) falhar('o cabeçalho perdeu o negrito');
if (ws.getCell('B9').value !== 42) falhar('o valor digitado não foi salvo: ' + JSON.stringify(ws.getCell('B9').value));
const lista = JSON.parse(wb.getWorksheet('_qel').getCell('A1').value).graficos;
if (lista.length !== 1 || lista[0].titulo !== 'Contas por mês' || lista[0].x !== 330 || lista[0].y !== 30) falhar('gráficos ' + JSON.stringify(lista));
if (ws.getImages().length !== 1) falhar('sem a figura do gráfico para outros programas');
if (wb.creator !== 'Qel Office') falhar('autor ' + wb.creator);
" "$ARQUIVO") || falha "o arquivo salvo não é o esperado"
# The typed value takes the cell's format (none: the workbook's default): the style sheet is as it was.
python3 - "$TMP/original.xlsx" "$ARQUIVO" <<'PY' || falha "o valor digitado trouxe um formato que ninguém escolheu"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2]) as b:
    assert a.read('xl/styles.xml') == b.read('xl/styles.xml'), 'xl/styles.xml mudou'
    aba = b.read('xl/worksheets/sheet1.xml').decode()
    celula = re.search(r'<c r="B9"[^>]*>', aba).group(0)
    assert ' s=' not in celula, celula
PY
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: Ctrl+S gravou a planilha com o gráfico no arquivo original"
