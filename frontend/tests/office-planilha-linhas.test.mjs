// Rows and columns inserted, deleted or moved and sheets renamed in the real spreadsheet editor (the office page in
// Chromium), then saved: what the file carries that the editor does not show (conditional formats, validations,
// notes, pictures, links, tables, print areas, chart series, pivot sources) follows the cells and the new names.
// A workbook made here with another writer, and real files (the sample; the others of the whole set when it is
// beside the clone).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import JSZip from 'jszip';
import ExcelJS from 'exceljs';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';
import { problemasDoPacote } from './office-planilha-pacote.mjs';

const PNG_1x1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
// A real file, wherever the corpus has it (a missing one fails the test).
const arquivoReal = (nome) => lerArquivo(arquivoDoCorpus(nome).caminho);

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;'] });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha/editor.js'); });
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

// Opens `bytes` in the editor, runs `editar` there ({api, wb} at hand, as the person's edits would) and saves.
async function editarESalvar(bytes, editar) {
  const salvo = await pagina.evaluate(async ([b, fn]) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
    const api = window.__qelTeste.api();
    // eslint-disable-next-line no-new-func
    await new Function('ctx', `return (${fn})(ctx)`)({ api, wb: api.getActiveWorkbook() });
    return Array.from(await window.__qelTeste.exportar());
  }, [Array.from(bytes), editar.toString()]);
  return new Uint8Array(salvo);
}

const partes = async (bytes) => {
  const zip = await JSZip.loadAsync(bytes);
  return { zip, texto: (n) => zip.file(n)?.async('string') ?? null };
};

// A workbook with what the editor carries without showing: a conditional format, a validation, a note, a picture,
// a link into the sheet, a print area, and a second sheet whose formula sums the first.
async function pastaComTudo() {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Dados');
  for (let l = 1; l <= 10; l++) {
    ws.getCell(`A${l}`).value = `item ${l}`;
    ws.getCell(`C${l}`).value = l;
  }
  ws.addConditionalFormatting({ ref: 'C2:C10', rules: [{ type: 'expression', formulae: ['$C2>5'], style: { font: { bold: true } }, priority: 1 }] });
  ws.dataValidations.add('B2:B10', { type: 'list', allowBlank: true, formulae: ['$H$1:$H$3'] });
  ws.getCell('B5').note = 'confira';
  ws.getCell('E1').value = { text: 'ir', hyperlink: "#'Dados'!C7" };
  ws.addImage(wb.addImage({ buffer: Buffer.from(PNG_1x1, 'base64'), extension: 'png' }), { tl: { col: 3, row: 2 }, br: { col: 6, row: 8 }, editAs: 'twoCell' });
  ws.pageSetup.printArea = 'A1:C10';
  wb.addWorksheet('Resumo').getCell('A1').value = { formula: 'SUM(Dados!C2:C10)', result: 54 };
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

test('linhas inseridas e colunas apagadas: formatação, validação, nota, figura, link e área de impressão seguem as células', async () => {
  const salvo = await editarESalvar(await pastaComTudo(), async ({ wb }) => {
    const s = wb.getSheetByName('Dados');
    s.insertRows(1, 2);
    s.deleteColumns(0, 1);
  });
  const { texto } = await partes(salvo);
  const aba = await texto('xl/worksheets/sheet1.xml');
  assert.match(aba, /<conditionalFormatting sqref="B4:B12"><cfRule[^>]*><formula>\$B4&gt;5<\/formula>/);
  // The list's source, H1:H3, had the rows inserted inside it: it grew.
  assert.match(aba, /<dataValidation[^>]*sqref="A4:A12"[^>]*><formula1>\$G\$1:\$G\$5<\/formula1>/);
  assert.match(aba, /<hyperlink ref="D1"[^>]*location="#?'Dados'!B9"/);
  const notas = await texto('xl/comments1.xml');
  assert.match(notas, /<comment ref="A7"/);
  assert.match(await texto('xl/drawings/vmlDrawing1.vml'), /<x:Row>6<\/x:Row>\s*<x:Column>0<\/x:Column>/);
  const desenho = await texto('xl/drawings/drawing1.xml');
  assert.match(desenho, /<xdr:from><xdr:col>2<\/xdr:col><xdr:colOff>0<\/xdr:colOff><xdr:row>4<\/xdr:row>/);
  assert.match(desenho, /<xdr:to><xdr:col>5<\/xdr:col><xdr:colOff>0<\/xdr:colOff><xdr:row>10<\/xdr:row>/);
  assert.match(await texto('xl/workbook.xml'), /<definedName name="_xlnm.Print_Area" localSheetId="0">'?Dados'?!\$A\$?1:\$B\$?12<\/definedName>/);
  // The other sheet's formula is the editor's, and it follows too.
  const lido = new ExcelJS.Workbook();
  await lido.xlsx.load(salvo);
  assert.equal(lido.getWorksheet('Resumo').getCell('A1').value.formula, 'SUM(Dados!B4:B12)');
  assert.equal(lido.getWorksheet('Dados').getCell('B7').value, 5);
  assert.deepEqual(await problemasDoPacote(salvo), []);
  assert.deepEqual(pagina.erros, []);
});

test('mesclas do arquivo: linhas inseridas dentro de uma mescla a alargam, e abaixo dela a levam', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Dados');
  ws.getCell('A2').value = 'junto';
  ws.mergeCells('A2:B4');
  ws.getCell('A8').value = 'embaixo';
  ws.mergeCells('A8:C8');
  const mesclas = await pagina.evaluate(async (b) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
    const s = window.__qelTeste.api().getActiveWorkbook().getSheetByName('Dados');
    await s.insertRows(2, 2);
    return s.getSheet().getConfig().mergeData.map((m) => [m.startRow, m.endRow, m.startColumn, m.endColumn]).sort((x, y) => x[0] - y[0]);
  }, Array.from(new Uint8Array(await wb.xlsx.writeBuffer())));
  assert.deepEqual(mesclas, [[1, 5, 0, 1], [9, 9, 0, 2]]);
});

test('desfazer a inserção: tudo volta para as células de antes', async () => {
  const original = await pastaComTudo();
  const salvo = await editarESalvar(original, async ({ api, wb }) => {
    wb.getSheetByName('Dados').insertRows(0, 3);
    await api.undo();
  });
  const { texto } = await partes(salvo);
  const aba = await texto('xl/worksheets/sheet1.xml');
  assert.match(aba, /<conditionalFormatting sqref="C2:C10">/);
  assert.match(await texto('xl/comments1.xml'), /<comment ref="B5"/);
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('linhas apagadas com a nota e o começo da formatação: a nota sai, a formatação encolhe', async () => {
  const salvo = await editarESalvar(await pastaComTudo(), async ({ wb }) => {
    wb.getSheetByName('Dados').deleteRows(1, 4);
  });
  const { texto } = await partes(salvo);
  const aba = await texto('xl/worksheets/sheet1.xml');
  assert.match(aba, /<conditionalFormatting sqref="C2:C6">/);
  assert.match(aba, /<dataValidation[^>]*sqref="B2:B6"/);
  assert.doesNotMatch(await texto('xl/comments1.xml'), /<comment ref=/);
  assert.doesNotMatch(await texto('xl/drawings/vmlDrawing1.vml'), /ObjectType="Note"/);
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('o que não segue as células é dito na hora: uma coluna inserida dentro de uma tabela do arquivo', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Dados');
  ws.addTable({ name: 'Vendas', ref: 'A1', columns: [{ name: 'Mês' }, { name: 'Valor' }, { name: 'Meta' }], rows: [['jan', 10, 12], ['fev', 20, 18]] });
  const bytes = new Uint8Array(await wb.xlsx.writeBuffer());
  const avisos = await pagina.evaluate(async (b) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
    const s = window.__qelTeste.api().getActiveWorkbook().getSheetByName('Dados');
    const texto = () => document.getElementById('aviso')?.textContent ?? '';
    // Rows below the table and columns after it move the table: nothing to say.
    s.insertRows(5, 1);
    s.insertColumns(4, 1);
    const antes = texto();
    s.insertColumns(1, 1);
    return [antes, texto()];
  }, Array.from(bytes));
  assert.doesNotMatch(avisos[0], /tabela/);
  assert.equal(avisos[1], 'Esta mudança não leva junto a tabela “Vendas”: ao salvar, isso fica como estava no arquivo.');
});

test('renomear uma aba: nomes definidos, links, gráficos e tabelas dinâmicas passam a dizer o nome novo', async () => {
  const salvo = await editarESalvar(await pastaComTudo(), async ({ wb }) => {
    wb.getSheetByName('Dados').setName('Vendas de 2024');
  });
  const { texto } = await partes(salvo);
  assert.match(await texto('xl/workbook.xml'), /<definedName name="_xlnm.Print_Area" localSheetId="0">'Vendas de 2024'!\$A\$?1:\$C\$?10<\/definedName>/);
  assert.match(await texto('xl/worksheets/sheet1.xml'), /location="#?'Vendas de 2024'!C7"/);
  assert.match(await texto('docProps/app.xml'), /<vt:lpstr>Vendas de 2024<\/vt:lpstr>/);
  assert.doesNotMatch(await texto('docProps/app.xml'), /<vt:lpstr>Dados<\/vt:lpstr>/);
});

test('arquivos reais com gráficos: renomear e inserir linhas leva as séries junto', async () => {
  const bytes = await arquivoReal('poi--123233_charts.xlsx');
  const { zip } = await partes(bytes);
  const graficos = Object.keys(zip.files).filter((n) => /^xl\/charts\/chart\d+\.xml$/.test(n));
  const antes = await zip.file(graficos[0]).async('string');
  const [, nomeDaAba, linha] = /<c:f>'?([^'!<]+)'?!\$?[A-Z]+\$?(\d+)/.exec(antes);
  const salvo = await editarESalvar(bytes, `async ({ wb }) => {
    const s = wb.getSheetByName(${JSON.stringify(nomeDaAba)});
    s.insertRows(0, 1);
    s.setName('Série nova');
  }`);
  const depois = await (await partes(salvo)).texto(graficos[0]);
  assert.doesNotMatch(depois, new RegExp(`<c:f>'?${nomeDaAba}'?!`));
  const [, linhaDepois] = /<c:f>'Série nova'!\$?[A-Z]+\$?(\d+)/.exec(depois);
  assert.equal(Number(linhaDepois), Number(linha) + 1);
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('arquivo real com tabela dinâmica: a fonte do cache segue o nome e as linhas da aba', async () => {
  const bytes = await arquivoReal('poi--ExcelPivotTableSample.xlsx');
  const { zip } = await partes(bytes);
  const cache = Object.keys(zip.files).find((n) => /pivotCacheDefinition\d*\.xml$/.test(n));
  const fonte = /<worksheetSource ref="([A-Z]+)(\d+):([A-Z]+)(\d+)" sheet="([^"]+)"/.exec(await zip.file(cache).async('string'));
  const salvo = await editarESalvar(bytes, `async ({ wb }) => {
    const s = wb.getSheetByName(${JSON.stringify(fonte[5])});
    s.insertRows(0, 2);
    s.setName('Fonte');
  }`);
  const depois = await (await partes(salvo)).texto(cache);
  assert.match(depois, new RegExp(`<worksheetSource ref="${fonte[1]}${Number(fonte[2]) + 2}:${fonte[3]}${Number(fonte[4]) + 2}" sheet="Fonte"`));
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('arquivos reais: formatação condicional, notas e figuras seguem as linhas e colunas inseridas', async () => {
  const casos = [
    // [file, sheet position, what to check in which part]
    ['poi--ConditionalFormattingSamples.xlsx', 'Products1'],
    ['oxsdk--Comments.xlsx', 'Sheet1'],
    ['poi--picture.xlsx', 'Sheet1'],
  ];
  for (const [nome, aba] of casos) {
    const bytes = await arquivoReal(nome);
    const { zip } = await partes(bytes);
    const parteDaAba = await parteDaAbaChamada(zip, aba);
    const antes = await zip.file(parteDaAba).async('string');
    const relacoes = await zip.file(parteDaAba.replace(/([^/]+)$/, '_rels/$1.rels'))?.async('string') ?? '';
    const salvo = await editarESalvar(bytes, `async ({ wb }) => {
      const s = wb.getSheetByName(${JSON.stringify(aba)});
      s.insertRows(0, 2);
      s.insertColumns(0, 1);
    }`);
    const novo = await partes(salvo);
    const depois = await novo.texto(parteDaAba);
    // Every range a conditional format covers moved two rows down and one column right.
    const sqrefs = (x) => [...x.matchAll(/<conditionalFormatting sqref="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(sqrefs(depois), sqrefs(antes).map((s) => s.split(' ').map(moverRef).join(' ')), nome);
    for (const [, alvo] of relacoes.matchAll(/Target="([^"]+\.(?:xml|vml))"/g)) {
      const parte = path.posix.normalize(path.posix.join(path.posix.dirname(parteDaAba), alvo));
      const a = await zip.file(parte)?.async('string');
      const d = await novo.texto(parte);
      if (!a || !d) continue;
      if (/comments/.test(parte)) {
        assert.deepEqual([...d.matchAll(/<comment ref="([^"]+)"/g)].map((m) => m[1]), [...a.matchAll(/<comment ref="([^"]+)"/g)].map((m) => moverRef(m[1])), `${nome} ${parte}`);
      }
      if (/drawing\d*\.xml$/.test(parte)) {
        const linhas = (x) => [...x.matchAll(/<(?:xdr:)?from><(?:xdr:)?col>(\d+)<\/(?:xdr:)?col><(?:xdr:)?colOff>-?\d+<\/(?:xdr:)?colOff><(?:xdr:)?row>(\d+)</g)].map((m) => [Number(m[1]), Number(m[2])]);
        assert.deepEqual(linhas(d), linhas(a).map(([c, l]) => [c + 1, l + 2]), `${nome} ${parte}`);
      }
    }
    // No fault the file did not already have (one of them links its drawings to places inside it as parts).
    const jaTinha = new Set(await problemasDoPacote(bytes));
    assert.deepEqual((await problemasDoPacote(salvo)).filter((p) => !jaTinha.has(p)), [], nome);
  }
  assert.deepEqual(pagina.erros, []);
});

// "B3" -> "C5" (two rows down, one column right), "A1:B2" -> "B3:C4".
function moverRef(ref) {
  return ref.split(':').map((p) => {
    const m = /^(\$?)([A-Z]+)(\$?)(\d+)$/.exec(p);
    let n = 0;
    for (const ch of m[2]) n = n * 26 + ch.charCodeAt(0) - 64;
    let col = '';
    for (let x = n + 1; x > 0; x = Math.floor((x - 1) / 26)) col = String.fromCharCode(65 + ((x - 1) % 26)) + col;
    return `${m[1]}${col}${m[3]}${Number(m[4]) + 2}`;
  }).join(':');
}

async function parteDaAbaChamada(zip, nome) {
  const pasta = await zip.file('xl/workbook.xml').async('string');
  const rid = new RegExp(`<sheet [^>]*name="${nome}"[^>]*r:id="([^"]+)"`).exec(pasta)[1];
  const rels = await zip.file('xl/_rels/workbook.xml.rels').async('string');
  const alvo = new RegExp(`<Relationship [^>]*Id="${rid}"[^>]*Target="([^"]+)"`).exec(rels)?.[1]
    ?? new RegExp(`<Relationship [^>]*Target="([^"]+)"[^>]*Id="${rid}"`).exec(rels)[1];
  return alvo.startsWith('/') ? alvo.slice(1) : `xl/${alvo}`;
}
