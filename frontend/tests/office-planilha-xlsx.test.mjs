// Reading and writing .xlsx files with the spreadsheet editor's own reader and writer (ExcelJS runs in node as it
// runs in the page): a workbook written and read back keeps its cells, styles, sizes and charts; a file made by
// ExcelJS itself, with what other programs write (dates, rich text, links, errors, shared formulas, merges), reads
// as the editor expects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import { lerXlsx, pastaVazia } from '../office/planilha/xlsx-ler.js';
import { gravarXlsx } from '../office/planilha/xlsx-gravar.js';

// The page's colour normaliser accepts "#RRGGBB" and "RRGGBB"; that is all these fixtures hold.
const corHex = (c) => (/^#?[0-9a-f]{6}$/i.test(String(c)) ? '#' + String(c).replace('#', '').toUpperCase() : null);
const PNG_1x1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

function pastaDeExemplo() {
  return {
    id: 'wbx', name: 'Planilha', sheetOrder: ['a', 'b', 'c'],
    styles: {
      forte: { bl: 1, it: 1, ul: { s: 1 }, st: { s: 1 }, fs: 14, ff: 'Arial', cl: { rgb: '#112233' }, bg: { rgb: '#E8F3E8' }, ht: 2, vt: 1, tb: 3 },
      moeda: { n: { pattern: '#,##0.00' }, ht: 5, bd: { t: { s: 1, cl: { rgb: '#FF0000' } }, b: { s: 13, cl: { rgb: '#000000' } }, l: { s: 7 }, r: { s: 12 } } },
    },
    sheets: {
      a: {
        id: 'a', name: 'Contas', tabColor: '#1E8E4A', freeze: { xSplit: 1, ySplit: 2, startRow: 2, startColumn: 1 },
        cellData: {
          0: { 0: { v: 'Item', t: 1, s: 'forte' }, 1: { v: 'Valor', t: 1 } },
          1: { 0: { v: 'Luz', t: 1 }, 1: { v: 120.5, t: 2, s: 'moeda' }, 2: { v: 1, t: 3 } },
          2: { 0: { p: { body: { dataStream: 'rico\r\n' } } }, 1: { v: '7', t: 2 }, 2: { v: 0, t: 3 } },
          3: { 1: { v: 127.5, t: 2, f: '=SUM(B2:B3)' }, 3: { v: 'junto', t: 1 } },
        },
        columnData: { 0: { w: 145 }, 4: { hd: 1 } },
        rowData: { 0: { h: 40 }, 5: { hd: 1 } },
        mergeData: [{ startRow: 3, endRow: 4, startColumn: 3, endColumn: 4 }],
      },
      b: { id: 'b', name: 'Escondida', hidden: 1, cellData: { 0: { 0: { v: 'x', t: 1 } } } },
      c: { id: 'c', name: 'Gráficos', cellData: { 0: { 0: { v: 1, t: 2 } } } },
    },
  };
}

const graficosDeExemplo = [
  { aba: 'a', startRow: 0, endRow: 2, startColumn: 0, endColumn: 1, tipo: 'barras', titulo: 'Um', x: 176, y: 48, w: 480, h: 300 },
  { aba: 'c', startRow: 0, endRow: 0, startColumn: 0, endColumn: 0, tipo: 'pizza', titulo: '', x: 0, y: 0, w: 200, h: 100 },
  { aba: 'sumiu', startRow: 0, endRow: 0, startColumn: 0, endColumn: 0, tipo: 'linhas', titulo: '', x: 0, y: 0, w: 1, h: 1 },
];

async function abrirComExcelJS(bytes) {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  return wb;
}

test('gravar e ler de volta: valores, fórmulas, estilos, tamanhos, mesclas, painéis, abas ocultas', async () => {
  const bytes = await gravarXlsx(JSZip, pastaDeExemplo(), [], {
    corHex, formula: (id, l, c) => (id === 'a' && l === 2 && c === 1 ? '=3+4' : ''),
  });
  const { dados, graficos } = await lerXlsx(JSZip, bytes, { agora: 42 });
  assert.equal(dados.id, 'wb42');
  assert.equal(dados.name, 'Planilha');
  assert.deepEqual(graficos, []);
  assert.deepEqual(dados.sheetOrder, ['s1', 's2', 's3']);
  const a = dados.sheets.s1;
  const estilo = (cel) => dados.styles[cel.s];
  assert.equal(a.name, 'Contas');
  assert.deepEqual(a.cellData[0][1], { v: 'Valor', t: 1 });
  assert.deepEqual(estilo(a.cellData[0][0]), pastaDeExemplo().styles.forte);
  // A style without a font is written with the file's default font, which reads back as such.
  assert.deepEqual(estilo(a.cellData[1][1]), {
    fs: 11, ff: 'Calibri', n: { pattern: '#,##0.00' }, ht: 4,
    bd: { t: { s: 1, cl: { rgb: '#FF0000' } }, b: { s: 13, cl: { rgb: '#000000' } }, l: { s: 7, cl: { rgb: '#000000' } }, r: { s: 12, cl: { rgb: '#000000' } } },
  });
  assert.equal(a.cellData[1][1].v, 120.5);
  assert.deepEqual([a.cellData[1][2].v, a.cellData[1][2].t, a.cellData[2][2].v, a.cellData[2][2].t], [1, 3, 0, 3]);
  assert.deepEqual(a.cellData[2][0], { v: 'rico', t: 1 }, 'rich text is written as its text');
  assert.deepEqual(a.cellData[2][1], { f: '=3+4', v: 7, t: 2 }, "the editor's formula wins over the stored value");
  assert.deepEqual(a.cellData[3][1], { f: '=SUM(B2:B3)', v: 127.5, t: 2 });
  assert.equal(a.cellData[4]?.[4], undefined, 'merged cells other than the first are not stored');
  assert.deepEqual(a.mergeData, [{ startRow: 3, endRow: 4, startColumn: 3, endColumn: 4 }]);
  assert.deepEqual(a.columnData[0], { w: 145 });
  assert.equal(a.columnData[4].hd, 1);
  assert.deepEqual(a.rowData[0], { h: 40 });
  assert.equal(a.rowData[5].hd, 1);
  assert.deepEqual(a.freeze, { xSplit: 1, ySplit: 2, startRow: 2, startColumn: 1 });
  assert.equal(a.tabColor, '#1E8E4A');
  assert.deepEqual([a.rowCount, a.columnCount], [1000, 26]);
  assert.equal(dados.sheets.s2.hidden, 1);
  assert.equal(dados.sheets.s3.hidden, undefined);
  // One entry per distinct style.
  assert.equal(Object.keys(dados.styles).length, 2);

  const wb = await abrirComExcelJS(bytes);
  assert.equal(wb.creator, 'Qel Office');
  assert.deepEqual(wb.worksheets.map((ws) => [ws.name, ws.state]), [['Contas', 'visible'], ['Escondida', 'hidden'], ['Gráficos', 'visible']]);
  const ws = wb.getWorksheet('Contas');
  assert.equal(ws.getColumn(1).width, 20);
  assert.equal(ws.getRow(1).height, 30);
  assert.equal(ws.getCell('C2').value, true);
  assert.deepEqual(ws.getCell('B4').value, { formula: 'SUM(B2:B3)', result: 127.5 });
});

test('gráficos: a lista vai na aba _qel muito oculta e cada gráfico vira figura na sua aba', async () => {
  const pedidos = [];
  const bytes = await gravarXlsx(JSZip, pastaDeExemplo(), graficosDeExemplo, {
    corHex, imagem: (g) => { pedidos.push(g.titulo); return PNG_1x1; },
  });
  const wb = await abrirComExcelJS(bytes);
  const qel = wb.getWorksheet('_qel');
  assert.equal(qel.state, 'veryHidden');
  // The exact text other versions read: the charts of existing sheets only, each naming its sheet by position.
  assert.equal(qel.getCell('A1').value, '{"graficos":['
    + '{"aba":"s1","startRow":0,"endRow":2,"startColumn":0,"endColumn":1,"tipo":"barras","titulo":"Um","x":176,"y":48,"w":480,"h":300},'
    + '{"aba":"s3","startRow":0,"endRow":0,"startColumn":0,"endColumn":0,"tipo":"pizza","titulo":"","x":0,"y":0,"w":200,"h":100}]}');
  assert.equal(wb.worksheets.at(-1).name, '_qel');
  const figuras = wb.getWorksheet('Contas').getImages();
  assert.equal(figuras.length, 1);
  assert.deepEqual([figuras[0].range.tl.nativeCol, figuras[0].range.tl.nativeRow], [2, 2], 'anchored at x / 88, y / 24');
  assert.equal(wb.getWorksheet('Gráficos').getImages().length, 1);
  assert.deepEqual(pedidos, ['Um', '']);

  const { dados, graficos } = await lerXlsx(JSZip, bytes);
  assert.deepEqual(dados.sheetOrder, ['s1', 's2', 's3'], '_qel is not a sheet');
  assert.deepEqual(graficos, [{ ...graficosDeExemplo[0], aba: 's1' }, { ...graficosDeExemplo[1], aba: 's3' }]);
});

test('arquivo feito pelo ExcelJS: datas, texto rico, links, erros, fórmulas compartilhadas e mesclas', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Dados', { properties: { tabColor: { argb: 'FFC2185B' } }, views: [{ state: 'frozen', xSplit: 0, ySplit: 1 }] });
  ws.getCell('A1').value = new Date(Date.UTC(2024, 0, 15, 12, 0, 0));
  ws.getCell('A2').value = new Date(Date.UTC(2024, 0, 15));
  ws.getCell('A2').numFmt = 'mm-dd-yy';
  ws.getCell('A3').value = new Date(Date.UTC(2024, 0, 15));
  ws.getCell('A3').numFmt = 'yyyy-mm-dd';
  ws.getCell('B1').value = { richText: [{ text: 'Olá, ' }, { font: { bold: true }, text: 'mundo' }] };
  ws.getCell('B2').value = { text: 'site', hyperlink: 'http://127.0.0.1/' };
  ws.getCell('B3').value = { error: '#N/A' };
  ws.getCell('C1').value = 2;
  ws.getCell('C2').value = 3;
  ws.getCell('D1').value = { formula: 'C1*10', result: 20 };
  ws.getCell('D2').value = { sharedFormula: 'D1', result: 30 };
  ws.getCell('D3').value = { formula: '1/0', result: { error: '#DIV/0!' } };
  ws.getCell('D4').value = { formula: 'C1>1' };
  ws.getCell('E1').value = false;
  ws.getCell('E2').value = '';
  ws.getCell('F1').value = 'mesclada';
  ws.mergeCells('F1:G3');
  ws.getCell('F1').fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF2B6CDF' } };
  ws.getCell('C1').fill = { type: 'pattern', pattern: 'none' };
  ws.getCell('C2').font = { color: { theme: 1 }, underline: 'none' };
  ws.getCell('C2').alignment = { horizontal: 'centerContinuous', vertical: 'middle' };
  ws.getCell('A1').alignment = { horizontal: 'fill' };
  ws.getCell('Z60').value = 'longe';
  const vazia = wb.addWorksheet('Muito oculta', { state: 'veryHidden' });
  vazia.getCell('A1').value = 1;
  const { dados } = await lerXlsx(JSZip, await wb.xlsx.writeBuffer());
  const d = dados.sheets.s1;
  const estilo = (cel) => dados.styles[cel.s] ?? null;
  assert.deepEqual([d.cellData[0][0].v, d.cellData[0][0].t], [45306.5, 2], 'a date is its serial day, time as fraction');
  // ExcelJS writes its default font (Calibri 11, the theme's dark text colour) into every style it writes: the
  // reader keeps what the file says.
  const semFonte = (e) => { const { fs, ff, cl, ...resto } = e || {}; assert.deepEqual([fs, ff, cl], [11, 'Calibri', { rgb: '#000000' }]); return resto; };
  assert.deepEqual(semFonte(estilo(d.cellData[0][0])), { ht: 1, n: { pattern: 'dd/mm/yyyy' } });
  assert.deepEqual(semFonte(estilo(d.cellData[1][0])), { n: { pattern: 'dd/mm/yyyy' } }, 'mm-dd-yy becomes dd/mm/yyyy');
  assert.deepEqual(semFonte(estilo(d.cellData[2][0])), { n: { pattern: 'yyyy-mm-dd' } }, 'a date keeps its own format');
  assert.deepEqual(d.cellData[0][1], { v: 'Olá, mundo', t: 1 });
  assert.deepEqual(d.cellData[1][1], { v: 'site', t: 1 });
  assert.deepEqual(d.cellData[2][1], { v: '#N/A', t: 1 });
  // A shared formula: its first cell holds the text, the others name the group, which the editor shifts.
  assert.deepEqual(d.cellData[0][3], { f: '=C1*10', si: 's1-0', v: 20, t: 2 });
  assert.deepEqual(d.cellData[1][3], { si: 's1-0', v: 30, t: 2 });
  assert.deepEqual(d.cellData[2][3], { f: '=1/0', v: '#DIV/0!', t: 1 });
  assert.deepEqual(d.cellData[3][3], { f: '=C1>1' }, 'no cached result: no value');
  assert.deepEqual(d.cellData[0][4], { v: 0, t: 3 });
  assert.equal(d.cellData[1][4], undefined, 'empty values are not stored');
  assert.equal(d.cellData[0][2].s, undefined, 'a fill of pattern none is no background');
  assert.deepEqual(estilo(d.cellData[1][2]), { cl: { rgb: '#000000' }, ht: 2, vt: 2 }, "a theme colour is the theme's, underline none is none");
  assert.deepEqual(semFonte(estilo(d.cellData[0][5])), { bg: { rgb: '#2B6CDF' } });
  // A cell a merge covers keeps its own format (the range's borders live there) and holds no value.
  assert.deepEqual(d.cellData[0][6], { s: d.cellData[0][5].s });
  assert.deepEqual(d.mergeData, [{ startRow: 0, endRow: 2, startColumn: 5, endColumn: 6 }]);
  assert.deepEqual(d.freeze, { xSplit: 0, ySplit: 1, startRow: 1, startColumn: 0 });
  assert.equal(d.tabColor, '#C2185B');
  assert.deepEqual([d.rowCount, d.columnCount], [1000, 31], 'Z is column 26: 26 + 5 columns');
  assert.equal(dados.sheets.s2.hidden, 1, 'very hidden stays hidden');
});

test('tamanho da aba: 100 linhas e 5 colunas além da última usada', async () => {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('G').getCell(1200, 40).value = 1;
  const { dados } = await lerXlsx(JSZip, await wb.xlsx.writeBuffer());
  assert.deepEqual([dados.sheets.s1.rowCount, dados.sheets.s1.columnCount], [1300, 45]);
});

test('lista de gráficos estragada ou sem abas: abre sem gráficos, ou a planilha vazia', async () => {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('Dados').getCell('A1').value = 1;
  wb.addWorksheet('_qel', { state: 'veryHidden' }).getCell('A1').value = '{"graficos": [{"aba": "s1"';
  const { dados, graficos } = await lerXlsx(JSZip, await wb.xlsx.writeBuffer());
  assert.deepEqual(graficos, []);
  assert.deepEqual(dados.sheetOrder, ['s1']);

  const soGraficos = new ExcelJS.Workbook();
  soGraficos.addWorksheet('_qel', { state: 'veryHidden' }).getCell('A1').value = '{"graficos":[]}';
  const so = await lerXlsx(JSZip, await soGraficos.xlsx.writeBuffer());
  assert.deepEqual([so.dados, so.graficos], [pastaVazia(), []]);
  assert.deepEqual(pastaVazia().sheets.s1, { id: 's1', name: 'Planilha1', rowCount: 1000, columnCount: 26, cellData: {}, rowData: {}, columnData: {}, mergeData: [] });
});

test('um arquivo que não é .xlsx falha com erro', async () => {
  await assert.rejects(() => lerXlsx(JSZip, new TextEncoder().encode('isto não é um zip')));
});
