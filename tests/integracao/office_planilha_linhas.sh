#!/usr/bin/env bash
# A row inserted in the spreadsheet editor of the real app (WebKitGTK), through the row header's menu, takes along
# what the file carries on its cells and the editor does not show: a workbook with a conditional format and a note,
# made by another program's writer, opens from the command line, gets a row above row 3 (inside the format's range,
# above the note) and is saved with Ctrl+S; the file read again has the format's range grown by the row and the
# note one row down, on the same cell as its text. Screenshots of the menu and of the saved sheet.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Notas.xlsx"
(cd "${QEL_FONTE:?defina QEL_FONTE}" && node --input-type=module -e "
import ExcelJS from 'exceljs';
const wb = new ExcelJS.Workbook();
const ws = wb.addWorksheet('Dados');
for (let l = 1; l <= 10; l++) { ws.getCell('A' + l).value = 'item ' + l; ws.getCell('C' + l).value = l; }
ws.addConditionalFormatting({ ref: 'C2:C10', rules: [{ type: 'expression', formulae: ['\$C2>5'], style: { font: { bold: true } }, priority: 1 }] });
ws.getCell('B5').note = 'confira';
await wb.xlsx.writeFile(process.argv[1]);
" "$ARQUIVO")
CANONICO=$(realpath "$ARQUIVO")
ANTES=$(md5sum <"$ARQUIVO")

"$QEL" "$ARQUIVO" >"$TMP/qel.out" 2>&1 &
PIDS+=($!)
esperar_log "op\":\"ler\",\"caminho\":\"$CANONICO\"}" 90 || falha "a planilha não pediu o arquivo pela ponte"
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
# The editor draws the file a moment after it arrives: the first cell's text ("item 1") shows it is there.
esperar "[ \"\$(pixel $((X + 135)) $((Y + 259)))\" != ffffff ] || [ \"\$(pixel $((X + 140)) $((Y + 259)))\" != ffffff ]" 60 \
  || { capturar office_planilha_linhas_falhou; falha "a planilha não apareceu"; }
# The first cells are drawn while the sheet is still being put together (a right-click then gets the browser's own
# menu): the tab takes the file's name once the editor holds the whole workbook, and the page says it is ready once
# the editor has finished setting itself up.
esperar_log "titulo=Notas.xlsx — Qel Office" 90 || { capturar office_planilha_linhas_falhou; falha "a planilha não terminou de abrir"; }
ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=planilha&arquivo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
esperar_sinal "$ROTULO" "marca pronto sim" 30 || { capturar office_planilha_linhas_falhou; falha "a planilha não disse que estava pronta"; }
# The header of row 3, its menu, and "Inserir 1 linhas acima".
xdotool mousemove --sync $((X + 99)) $((Y + 298)) click 3
# The menu drawn: the text of its entry where the click goes next (on the sheet that place is the blank right end of
# cell A5).
esperar "[ \"\$(import -window root -crop 36x20+$((X + 168))+$((Y + 328)) -colorspace gray -format '%[fx:minima<0.5]' info: 2>/dev/null)\" = 1 ]" 30 ||
  { capturar office_planilha_linhas_falhou; falha "o menu do cabeçalho da linha não apareceu"; }
capturar_quieta office_planilha_linhas_menu
marco
xdotool mousemove --sync $((X + 170)) $((Y + 339)) click 1
# The row inserted is a change of the workbook: the page says it holds unsaved changes.
esperar_sinal_depois "$ROTULO" "marca alterado sim" 30 || { capturar office_planilha_linhas_falhou; falha "inserir a linha não mudou a planilha"; }
xdotool key ctrl+s
esperar "[ \"\$(md5sum <\"$ARQUIVO\")\" != \"$ANTES\" ]" 30 || { capturar office_planilha_linhas_falhou; falha "Ctrl+S não gravou a planilha"; }
esperar_sinal "$ROTULO" "marca salvo 1" 30 || falha "a página não disse que salvou"
capturar_quieta office_planilha_linhas_salva
(cd "$QEL_FONTE" && node --input-type=module -e "
import JSZip from 'jszip';
import { readFileSync } from 'node:fs';
const zip = await JSZip.loadAsync(readFileSync(process.argv[1]));
const falhar = (m) => { console.error('FALHOU: ' + m); process.exit(1); };
const aba = await zip.file('xl/worksheets/sheet1.xml').async('string');
const notas = await zip.file('xl/comments1.xml').async('string');
if (!/<conditionalFormatting sqref=\"C2:C11\"><cfRule[^>]*><formula>\\\$C2&gt;5<\/formula>/.test(aba)) falhar('formatação ' + (aba.match(/<conditionalFormatting[^]*?<\/conditionalFormatting>/) || [''])[0]);
if (!/<comment ref=\"B6\"/.test(notas)) falhar('nota ' + notas);
if (!/<c r=\"A4\"[^>]*t=\"s\"/.test(aba) || /<c r=\"A3\"/.test(aba)) falhar('a linha nova não está na aba');
" "$ARQUIVO") || falha "o arquivo salvo não levou a formatação e a nota junto com as células"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: a linha inserida levou a formatação condicional e a nota do arquivo junto"
