#!/usr/bin/env bash
# Real workbooks in the spreadsheet editor of the real app (WebKitGTK): a workbook whose totals come from its
# tables (a copy of poi--DataTableCities.xlsx, with a pivot table and a chart the editor does not draw) and a budget
# with defined names made by another program open from the command line through the office bridge and show their
# totals computed, not "#NAME?"; a value typed into a cell and Ctrl+S write the file back with every part the
# editor does not model as it came. Screenshots of both.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

AMOSTRA="${QEL_FONTE:?defina QEL_FONTE}/tests/office-reais/arquivos"
mkdir -p "$TMP/docs"
CIDADES="$TMP/docs/Cidades.xlsx"
cp "$AMOSTRA/poi--DataTableCities.xlsx" "$CIDADES"
chmod 644 "$CIDADES"
ORCAMENTO="$TMP/docs/Orçamento.xlsx"
# The budget: two named ranges and totals that use them, written by ExcelJS (another program's writer).
(cd "$QEL_FONTE" && node --input-type=module -e "
import ExcelJS from 'exceljs';
const wb = new ExcelJS.Workbook();
const ws = wb.addWorksheet('Orçamento');
ws.columns = [{ width: 22 }, { width: 14 }];
ws.addRows([['Receitas', null], ['Salário', 5200], ['Freelas', 1300], ['Despesas', null], ['Aluguel', 1800], ['Mercado', 950], ['Luz', 210]]);
wb.definedNames.add('Orçamento!\$B\$2:\$B\$3', 'Receitas');
wb.definedNames.add('Orçamento!\$B\$5:\$B\$7', 'Despesas');
ws.getCell('A9').value = 'Total de receitas';
ws.getCell('B9').value = { formula: 'SUM(Receitas)', result: 6500 };
ws.getCell('A10').value = 'Total de despesas';
ws.getCell('B10').value = { formula: 'SUM(Despesas)', result: 2960 };
ws.getCell('A11').value = 'Sobra';
ws.getCell('B11').value = { formula: 'B9-B10', result: 3540 };
for (const r of [1, 4, 9, 10, 11]) ws.getCell('A' + r).font = { bold: true };
await wb.xlsx.writeFile(process.argv[1]);
" "$ORCAMENTO")

abrir_e_capturar() {  # arquivo, nome da captura; sets ROTULO, the office tab's label
  local arquivo="$1" captura="$2" canonico
  canonico=$(realpath "$arquivo")
  "$QEL" "$arquivo" >>"$TMP/qel.out" 2>&1 &
  PIDS+=($!)
  esperar_log "op\":\"ler\",\"caminho\":\"$canonico\"}" 90 || falha "$(basename "$arquivo") não pediu o arquivo pela ponte"
  ROTULO=$(grep -F "op\":\"ler\",\"caminho\":\"$canonico\"}" "$QEL_TESTE_LOG" | tail -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) mensagem.*/\1/p')
  # The editor draws the file a moment after it arrives, and says when it is set up; the open notice goes after a
  # few seconds.
  esperar_sinal "$ROTULO" "marca pronto sim" 90 || { capturar "${captura}_falhou"; falha "$(basename "$arquivo") não ficou pronto no editor"; }
  esperar '[ -z "$(ultima_marca "$ROTULO" aviso)" ]' 30 || { capturar "${captura}_falhou"; falha "o aviso de $(basename "$arquivo") não saiu"; }
  capturar_quieta "$captura"
}

ANTES=$(md5sum <"$ORCAMENTO")
abrir_e_capturar "$ORCAMENTO" office_planilha_orcamento
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
# A new salary (B2) and Ctrl+S: the totals that use the names follow it.
clicar_na_aba "$ROTULO" $((X + 330)) $((Y + 278))
xdotool type --delay 80 6000
xdotool key Return
esperar_sinal "$ROTULO" "marca alterado sim" 30 || { capturar office_planilha_orcamento_falhou; falha "o salário novo não mudou a planilha"; }
capturar_quieta office_planilha_orcamento_editado
xdotool key ctrl+s
esperar "[ \"\$(md5sum <\"$ORCAMENTO\")\" != \"$ANTES\" ]" 30 || falha "Ctrl+S não gravou o orçamento"
(cd "$QEL_FONTE" && node --input-type=module -e "
import ExcelJS from 'exceljs';
const wb = new ExcelJS.Workbook();
await wb.xlsx.readFile(process.argv[1]);
const falhar = (m) => { console.error('FALHOU: ' + m); process.exit(1); };
const ws = wb.getWorksheet('Orçamento');
const valor = (a1) => ws.getCell(a1).value;
if (valor('B2') !== 6000) falhar('B2 ' + JSON.stringify(valor('B2')));
if (valor('B9')?.formula !== 'SUM(Receitas)' || valor('B9')?.result !== 7300) falhar('B9 ' + JSON.stringify(valor('B9')));
if (valor('B11')?.result !== 4340) falhar('B11 ' + JSON.stringify(valor('B11')));
const nomes = wb.definedNames.model.map((n) => n.name + '=' + n.ranges.join(',')).sort().join(' ');
if (nomes !== 'Despesas=\'Orçamento\'!\$B\$5:\$B\$7 Receitas=\'Orçamento\'!\$B\$2:\$B\$3') falhar('nomes ' + nomes);
" "$ORCAMENTO") || falha "o orçamento salvo não é o esperado"
echo "ok: o orçamento com nomes definidos calculou os totais e foi salvo com os nomes"
fechar_app "${PIDS[-1]}"
ANTES=$(md5sum <"$CIDADES")
abrir_e_capturar "$CIDADES" office_planilha_cidades
eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"
# A value in an empty cell of the first sheet (H3, right of its totals), then Ctrl+S back to the file.
clicar_na_aba "$ROTULO" $((X + 760)) $((Y + 288))
xdotool type --delay 80 77
xdotool key Return
esperar_sinal "$ROTULO" "marca alterado sim" 30 || { capturar office_planilha_cidades_falhou; falha "o valor digitado não mudou a planilha"; }
xdotool key ctrl+s
esperar "[ \"\$(md5sum <\"$CIDADES\")\" != \"$ANTES\" ]" 30 || { capturar office_planilha_cidades_falhou; falha "Ctrl+S não gravou a planilha"; }
esperar_sinal "$ROTULO" "marca salvo 1" 30 || falha "a página não disse que salvou a planilha"
capturar_quieta office_planilha_cidades_salva
(cd "$QEL_FONTE" && node --input-type=module -e "
import JSZip from 'jszip';
import ExcelJS from 'exceljs';
import { readFileSync } from 'node:fs';
const falhar = (m) => { console.error('FALHOU: ' + m); process.exit(1); };
const [original, salvo] = await Promise.all([process.argv[1], process.argv[2]].map((c) => JSZip.loadAsync(readFileSync(c))));
// Every part the editor does not model comes back byte for byte: the tables, the pivot table and its cache,
// the chart and its drawing.
for (const nome of Object.keys(original.files).filter((n) => /^xl\/(tables|pivotTables|pivotCache|charts|drawings)\//.test(n))) {
  const a = await original.file(nome).async('uint8array');
  const b = await salvo.file(nome)?.async('uint8array');
  if (!b || Buffer.compare(Buffer.from(a), Buffer.from(b)) !== 0) falhar('a parte mudou ou sumiu: ' + nome);
}
const wb = new ExcelJS.Workbook();
await wb.xlsx.load(readFileSync(process.argv[2]));
const ws = wb.worksheets[0];
if (ws.getCell('H3').value !== 77) falhar('o valor digitado não foi salvo: ' + JSON.stringify(ws.getCell('H3').value));
const d5 = ws.getCell('D5').value;
if (d5?.formula !== 'BigCity[[#Totals],[Population]]' || d5?.result !== 198905700) falhar('o total mudou: ' + JSON.stringify(d5));
" "$AMOSTRA/poi--DataTableCities.xlsx" "$CIDADES") || falha "o arquivo salvo não é o esperado"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: a planilha com tabelas abriu com os totais e Ctrl+S gravou só o que mudou"
