// The spreadsheet editor's .xlsx packages (reader and writer in node, as they run in the page): a save writes the
// opened package back with only what changed, so every part it does not model (charts, pictures, comments,
// conditional formats, pivot tables, tables…) and every untouched cell go out as they came; defined names, tables
// and error values are read and written; hostile and damaged files get their notice. Real files from the corpus
// (tests/office-reais; the whole set in the long run) and small fixtures that show each fault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import ExcelJS from 'exceljs';
import { lerXlsx } from '../office/planilha/xlsx-ler.js';
import { gravarXlsx } from '../office/planilha/xlsx-gravar.js';
import { semReferenciasDeTabela } from '../office/planilha/tabelas.js';
import { ErroDePacote } from '../office/comum/pacote.js';
import { arquivosDoCorpus, arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';
import { problemasDoPacote, partesDiferentes } from './office-planilha-pacote.mjs';

const PNG_1x1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// Opens `bytes`, lets `mudar` change the workbook data as the editor would, and saves: gives the new bytes with
// what was read.
async function salvar(bytes, mudar = () => {}, { graficos: novos, imagem = () => PNG_1x1 } = {}) {
  const lido = await lerXlsx(JSZip, bytes);
  const graficos = mudar(lido.dados, lido) ?? novos ?? lido.graficos;
  const formula = (id, l, c) => lido.dados.sheets[id]?.cellData?.[l]?.[c]?.f || '';
  return { lido, bytes: await gravarXlsx(JSZip, lido.dados, graficos, { arquivo: lido.arquivo, formula, imagem }) };
}

const texto = async (bytes, parte) => (await JSZip.loadAsync(bytes)).file(parte).async('string');
const celulaXml = (xml, ref) => new RegExp(`<c r="${ref}"[^>]*?(/>|>.*?</c>)`).exec(xml)?.[0] ?? null;

// A real workbook's part that is no XML (cut short inside its last tag) is named in the sentence the person reads.
test('uma parte que não é XML: a frase nomeia a parte, seja a pasta, os estilos, os textos, uma aba ou as relações dela', async () => {
  const original = await lerArquivo(arquivoDoCorpus('poi--DataTableCities.xlsx').caminho);
  const partes = Object.keys((await JSZip.loadAsync(original)).files);
  const casos = ['xl/workbook.xml', 'xl/styles.xml', 'xl/sharedStrings.xml', 'xl/worksheets/sheet1.xml', 'xl/_rels/workbook.xml.rels'];
  for (const parte of casos) {
    assert.ok(partes.includes(parte), parte);
    const zip = await JSZip.loadAsync(original);
    zip.file(parte, (await zip.file(parte).async('string')).replace(/>\s*$/, ''));
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    await assert.rejects(() => lerXlsx(JSZip, bytes), (e) => {
      assert.ok(e instanceof ErroDePacote, parte);
      assert.equal(e.message, `O arquivo está danificado: a parte ${parte} está danificada e não dá para ler.`);
      return true;
    });
  }
});

test('corpus: aberto e salvo sem mudanças, cada parte sai como entrou; a bomba é recusada, o danificado é refeito', async () => {
  const arquivos = await arquivosDoCorpus('xlsx');
  assert.ok(arquivos.length >= 5);
  for (const { nome, caminho, estragado } of arquivos) {
    const original = await lerArquivo(caminho);
    if (estragado === 'bomba') {
      await assert.rejects(() => lerXlsx(JSZip, original), (e) => e instanceof ErroDePacote && /^O arquivo foi recusado: ele traz entidades XML/.test(e.message), nome);
      continue;
    }
    const { lido, bytes } = await salvar(original);
    const dif = await partesDiferentes(original, bytes);
    if (estragado === 'parte-corrompida') {
      assert.deepEqual(dif, ['_rels/.rels'], nome);
      assert.deepEqual(lido.perdas, ['a lista danificada das partes do arquivo (refeita ao salvar)']);
      assert.deepEqual(await problemasDoPacote(bytes), [], `${nome}: the mended package is sound`);
      continue;
    }
    assert.deepEqual(dif, [], nome);
    assert.deepEqual(lido.perdas, [], nome);
  }
});

test('uma célula mudada: só a aba, os textos e a pasta mudam; desenho, tabelas, dinâmica e gráfico ficam', async () => {
  const arquivo = arquivoDoCorpus('poi--DataTableCities.xlsx');
  const original = await lerArquivo(arquivo.caminho);
  const { bytes } = await salvar(original, (dados) => {
    const id = dados.sheetOrder.find((s) => dados.sheets[s].name === 'Table');
    dados.sheets[id].cellData[3][2] = { v: 'Quarta cidade', t: 1 };
  });
  // The sheet that changed and the new text, nothing else: no formula reads that cell, so every result stays the
  // file's, the workbook needs no "compute again" flag and its list of formula cells in calculation order holds.
  assert.deepEqual(await partesDiferentes(original, bytes), ['xl/sharedStrings.xml', 'xl/worksheets/sheet2.xml']);
  assert.deepEqual(await problemasDoPacote(bytes), []);
  const antes = await texto(original, 'xl/worksheets/sheet2.xml');
  const depois = await texto(bytes, 'xl/worksheets/sheet2.xml');
  assert.match(depois, /<tableParts count="2">/);
  for (const ref of ['C2', 'D15', 'F15', 'J15', 'C5']) assert.equal(celulaXml(depois, ref), celulaXml(antes, ref), `${ref} as it was`);
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  assert.equal(wb.getWorksheet('Table').getCell('C4').value, 'Quarta cidade');
  assert.equal(wb.getWorksheet('Table').getCell('C5').value, (await (async () => { const w = new ExcelJS.Workbook(); await w.xlsx.load(original); return w.getWorksheet('Table').getCell('C5').value; })()));
});

test('tabelas: as referências viram intervalos para o editor, e o arquivo guarda a fórmula como veio', async () => {
  const tabela = { nome: 'Vendas', aba: 'Dados', intervalo: { startRow: 1, endRow: 5, startColumn: 1, endColumn: 3 }, cabecalho: 1, totais: 1, colunas: ['Item', 'Preço', 'Qtd [un]'] };
  const casos = [
    ['coluna', 'SUM(Vendas[Preço])', 'Resumo', 0, 0, "SUM(Dados!$C$3:$C$5)"],
    ['linha de totais', 'Vendas[[#Totals],[Preço]]', 'Resumo', 0, 0, 'Dados!$C$6'],
    ['cabeçalho e dados', 'COUNTA(Vendas[[#Headers],[#Data],[Item]])', 'Dados', 9, 9, 'COUNTA($B$2:$B$5)'],
    ['colunas seguidas', "SUM(Vendas[[Preço]:[Qtd '[un']]])", 'Dados', 9, 9, 'SUM($C$3:$D$5)'],
    ['nome com colchete escapado', "SUM(Vendas['Qtd '[un']])", 'Dados', 9, 9, 'SUM($D$3:$D$5)'],
    ['tudo', 'ROWS(Vendas[#All])', 'Dados', 9, 9, 'ROWS($B$2:$D$6)'],
    ['a tabela sozinha', 'SUM(Vendas)', 'Dados', 9, 9, 'SUM($B$3:$D$5)'],
    ['esta linha, dentro da tabela', '[@Preço]*2', 'Dados', 3, 3, '$C$4*2'],
    ['esta linha, fora da tabela', '[@Preço]*2', 'Dados', 9, 9, '[@Preço]*2'],
    ['coluna desconhecida', 'SUM(Vendas[Nada])', 'Dados', 9, 9, 'SUM(Vendas[Nada])'],
    ['texto com o nome', '"Vendas[Preço]"&Vendas[[#Totals],[Item]]', 'Dados', 9, 9, '"Vendas[Preço]"&$B$6'],
    ['outra pasta', '[1]Plan!$A$1+Vendas[[#Totals],[Preço]]', 'Dados', 9, 9, '[1]Plan!$A$1+$C$6'],
  ];
  for (const [nome, formula, aba, l, c, esperado] of casos) {
    assert.equal(semReferenciasDeTabela(formula, [tabela], aba, l, c), esperado, nome);
  }
  // A real file: the totals that read #NAME? in the editor before now compute; the file keeps its text.
  const arquivo = arquivoDoCorpus('poi--DataTableCities.xlsx');
  const { dados } = await lerXlsx(JSZip, await lerArquivo(arquivo.caminho));
  const formula = dados.sheets[dados.sheetOrder[0]].cellData[4][0];
  assert.deepEqual([formula.f, formula.v], ['=Table!$D$15', 25.396666666666672]);
});

test('nomes definidos: lidos com o escopo, gravados quando mudam, e a aba de um nome local segue a aba', async () => {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('Gastos').getCell('A1').value = 10;
  wb.addWorksheet('Resumo').getCell('A1').value = { formula: 'Total*2', result: 20 };
  wb.addWorksheet('Rascunho');
  wb.definedNames.add('Gastos!$A$1', 'Total');
  const fonte = await wb.xlsx.writeBuffer();
  // A name local to the third sheet, and one of the program's own (kept as it is).
  const zip = await JSZip.loadAsync(fonte);
  const pasta = await zip.file('xl/workbook.xml').async('string');
  zip.file('xl/workbook.xml', pasta.replace('</definedNames>', '<definedName name="Local" localSheetId="2">Rascunho!$B$2</definedName>'
    + '<definedName name="_xlnm.Print_Area" localSheetId="0">Gastos!$A$1:$C$9</definedName></definedNames>'));
  const original = await zip.generateAsync({ type: 'uint8array' });
  const lido = await lerXlsx(JSZip, original);
  const nomes = JSON.parse(lido.dados.resources.find((r) => r.name === 'SHEET_DEFINED_NAME_PLUGIN').data);
  assert.deepEqual(Object.values(nomes).map((n) => [n.name, n.formulaOrRefString, n.localSheetId]), [
    ['Total', '=Gastos!$A$1', 'AllDefaultWorkbook'], ['Local', '=Rascunho!$B$2', 's3'],
  ]);

  // Unchanged: the workbook part stays as it came.
  assert.deepEqual(await partesDiferentes(original, (await salvar(original)).bytes), []);

  // The first sheet deleted: the local name and the print area follow their sheets (the print area's sheet is
  // gone, so is it); a new name and a changed one are written.
  const { bytes } = await salvar(original, (dados) => {
    dados.sheetOrder = dados.sheetOrder.slice(1);
    const recurso = dados.resources.find((r) => r.name === 'SHEET_DEFINED_NAME_PLUGIN');
    const mapa = JSON.parse(recurso.data);
    const [total] = Object.values(mapa).filter((n) => n.name === 'Total');
    total.formulaOrRefString = '=Resumo!$A$1';
    mapa.novo = { id: 'novo', name: 'Taxa', formulaOrRefString: '=0.1', localSheetId: 'AllDefaultWorkbook' };
    recurso.data = JSON.stringify(mapa);
  });
  const xml = await texto(bytes, 'xl/workbook.xml');
  // Each sheet's entry as it was written (its attributes in their order), the deleted one gone.
  assert.match(xml, /<sheets><sheet sheetId="2" name="Resumo" r:id="rId\d+"\/><sheet sheetId="3" name="Rascunho" r:id="rId\d+"\/><\/sheets>/);
  assert.match(xml, /<definedNames><definedName name="Total">Resumo!\$A\$1<\/definedName><definedName name="Local" localSheetId="1">Rascunho!\$B\$2<\/definedName><definedName name="Taxa">0\.1<\/definedName><\/definedNames>/);
  assert.deepEqual(await problemasDoPacote(bytes), []);
  const outro = new ExcelJS.Workbook();
  await outro.xlsx.load(bytes);
  assert.deepEqual(outro.worksheets.map((w) => w.name), ['Resumo', 'Rascunho']);
});

test('valores de erro: gravados como erro com o código; o resultado do arquivo fica quando o editor só dá outro erro', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Contas');
  ws.getCell('A1').value = { formula: 'MAX(B1:B3)', result: { error: '#VALUE!' } };
  ws.getCell('A2').value = { formula: 'SEQUENCIA(3)', result: 7 };
  ws.getCell('A3').value = 1;
  const original = await wb.xlsx.writeBuffer();
  const { bytes } = await salvar(original, (dados) => {
    const cel = dados.sheets.s1.cellData;
    // What the editor computes: another error in A1 and A2, and a new error typed by the person in A4.
    cel[0][0].v = '#SPILL!';
    cel[1][0] = { ...cel[1][0], v: '#NAME?', t: 1 };
    cel[2][0] = { v: 2, t: 2 };
    cel[3] = { 0: { v: '#N/A', t: 1 }, 1: { f: '=1/0', v: '#DIV/0!', t: 1 } };
  });
  const xml = await texto(bytes, 'xl/worksheets/sheet1.xml');
  assert.equal(celulaXml(xml, 'A1'), celulaXml(await texto(original, 'xl/worksheets/sheet1.xml'), 'A1'));
  assert.match(celulaXml(xml, 'A1'), /t="e".*<v>#VALUE!<\/v>/);
  assert.match(celulaXml(xml, 'A2'), /<v>7<\/v>/);
  assert.equal(celulaXml(xml, 'A4'), '<c r="A4" t="e"><v>#N/A</v></c>');
  assert.equal(celulaXml(xml, 'B4'), '<c r="B4" t="e"><f>1/0</f><v>#DIV/0!</v></c>');
  const outro = new ExcelJS.Workbook();
  await outro.xlsx.load(bytes);
  assert.deepEqual(outro.getWorksheet('Contas').getCell('A4').value, { error: '#N/A' });
});

test('um resultado que o editor calculou de novo vai para o arquivo, mesmo quando ele muda a célula no lugar', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Orçamento');
  ws.getCell('A1').value = 5200;
  ws.getCell('A2').value = { formula: 'A1*2', result: 10400 };
  const original = await wb.xlsx.writeBuffer();
  const { bytes } = await salvar(original, (dados) => {
    // The editor holds the very records it was given and writes its results into them.
    const celulas = dados.sheets.s1.cellData;
    celulas[0][0].v = 6000;
    celulas[1][0].v = 12000;
  });
  const outro = new ExcelJS.Workbook();
  await outro.xlsx.load(bytes);
  assert.deepEqual(outro.getWorksheet('Orçamento').getCell('A2').value, { formula: 'A1*2', result: 12000 });
});

test('estilos: a célula mudada guarda o formato do arquivo; um estilo novo entra no fim, sem mexer nos outros', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('S');
  ws.getCell('A1').value = 'título';
  ws.getCell('A1').font = { bold: true, size: 14, name: 'Arial' };
  ws.getCell('A1').protection = { locked: false };
  ws.getCell('A2').value = 5;
  const original = await wb.xlsx.writeBuffer();
  const xfsAntes = (await texto(original, 'xl/styles.xml')).match(/<cellXfs count="(\d+)"/)[1];
  const { bytes } = await salvar(original, (dados) => {
    dados.sheets.s1.cellData[0][0].v = 'outro título';
    dados.sheets.s1.cellData[1][0].s = { bl: 1, bg: { rgb: '#FFEE00' } };
  });
  const xml = await texto(bytes, 'xl/worksheets/sheet1.xml');
  const xfDe = (ref) => Number(/ s="(\d+)"/.exec(celulaXml(xml, ref))?.[1] ?? 0);
  assert.equal(xfDe('A1'), Number(/ s="(\d+)"/.exec(celulaXml(await texto(original, 'xl/worksheets/sheet1.xml'), 'A1'))[1]), 'its own xf, protection and all');
  const estilos = await texto(bytes, 'xl/styles.xml');
  assert.equal(Number(estilos.match(/<cellXfs count="(\d+)"/)[1]), Number(xfsAntes) + 1);
  assert.equal(xfDe('A2'), Number(xfsAntes));
  const outro = new ExcelJS.Workbook();
  await outro.xlsx.load(bytes);
  const a2 = outro.getWorksheet('S').getCell('A2');
  assert.deepEqual([a2.font?.bold, a2.fill?.fgColor?.argb, a2.value], [true, 'FFFFEE00', 5]);
  assert.equal(outro.getWorksheet('S').getCell('A1').protection?.locked, false);
});

test('gráficos: figuras no desenho que a aba já tinha; salvar de novo troca as nossas e deixa as do arquivo', async () => {
  const arquivo = arquivoDoCorpus('poi--DataTableCities.xlsx');
  const original = await lerArquivo(arquivo.caminho);
  const grafico = (x) => ({ aba: 's1', startRow: 2, endRow: 8, startColumn: 0, endColumn: 1, tipo: 'barras', titulo: 'Cidades', x, y: 40, w: 300, h: 200 });
  const uma = await salvar(original, () => [grafico(100)]);
  const desenho = await texto(uma.bytes, 'xl/drawings/drawing1.xml');
  assert.equal((desenho.match(/<xdr:graphicFrame/g) || []).length, 1, "the file's own chart stays");
  assert.equal((desenho.match(/descr="qel:grafico"/g) || []).length, 1);
  assert.deepEqual(await problemasDoPacote(uma.bytes), []);
  const duas = await salvar(uma.bytes, () => [grafico(200), grafico(400)]);
  const depois = await texto(duas.bytes, 'xl/drawings/drawing1.xml');
  assert.equal((depois.match(/descr="qel:grafico"/g) || []).length, 2, 'the earlier picture was replaced');
  assert.equal((depois.match(/<xdr:graphicFrame/g) || []).length, 1);
  assert.deepEqual(await problemasDoPacote(duas.bytes), []);
  const lido = await lerXlsx(JSZip, duas.bytes);
  assert.deepEqual(lido.graficos.map((g) => g.x), [200, 400]);
  // Without charts the hidden sheet and our pictures go; the file's own drawing stays.
  const nenhum = await salvar(duas.bytes, () => []);
  const sem = await JSZip.loadAsync(nenhum.bytes);
  assert.equal(Object.keys(sem.files).filter((n) => n.startsWith('xl/media/')).length, 0);
  assert.doesNotMatch(await sem.file('xl/workbook.xml').async('string'), /_qel/);
  assert.equal(((await sem.file('xl/drawings/drawing1.xml').async('string')).match(/<xdr:graphicFrame/g) || []).length, 1);
  assert.deepEqual(await problemasDoPacote(nenhum.bytes), []);
});

// A file as the earlier version saved it: its charts' pictures written by another writer (no mark of ours), one at
// each chart's cell and size, beside a picture of the person's own.
async function arquivoDaVersaoAnterior(graficos) {
  const wb = new ExcelJS.Workbook();
  wb.creator = 'Qel Office';
  const ws = wb.addWorksheet('Contas');
  ws.getCell('A1').value = 'Mês';
  ws.getCell('B2').value = 120;
  const png = Buffer.from(PNG_1x1, 'base64');
  for (const g of graficos) ws.addImage(wb.addImage({ buffer: png, extension: 'png' }), { tl: { col: g.x / 88, row: g.y / 24 }, ext: { width: g.w, height: g.h } });
  ws.addImage(wb.addImage({ buffer: png, extension: 'png' }), { tl: { col: 1, row: 20 }, ext: { width: 64, height: 64 } });
  wb.addWorksheet('_qel', { state: 'veryHidden' }).getCell('A1').value = JSON.stringify({ graficos });
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

test('arquivo da versão anterior: a figura antiga de cada gráfico é trocada ao salvar, sem duplicar; a figura da pessoa fica', async () => {
  const graficos = [
    { aba: 's1', startRow: 0, endRow: 1, startColumn: 0, endColumn: 1, tipo: 'barras', titulo: 'Um', x: 330, y: 30, w: 480, h: 300 },
    { aba: 's1', startRow: 0, endRow: 1, startColumn: 0, endColumn: 1, tipo: 'linhas', titulo: 'Dois', x: 120, y: 400, w: 300, h: 200 },
  ];
  const original = await arquivoDaVersaoAnterior(graficos);
  const figuras = (xml) => (xml.match(/<xdr:pic>/g) || []).length;
  assert.equal(figuras(await texto(original, 'xl/drawings/drawing1.xml')), 3);
  // Saved without edits, and again with the first chart moved: one picture per chart each time.
  const { bytes } = await salvar(original);
  let desenho = await texto(bytes, 'xl/drawings/drawing1.xml');
  assert.equal(figuras(desenho), 3);
  assert.equal((desenho.match(/descr="qel:grafico"/g) || []).length, 2);
  assert.match(desenho, /<xdr:col>1<\/xdr:col><xdr:colOff>0<\/xdr:colOff><xdr:row>20<\/xdr:row>/, "the person's picture stays where it was");
  const zip = await JSZip.loadAsync(bytes);
  assert.equal(Object.keys(zip.files).filter((n) => n.startsWith('xl/media/') && !zip.files[n].dir).length, 3, 'the old chart images leave the package');
  assert.deepEqual(await problemasDoPacote(bytes), []);
  const movido = await salvar(bytes, () => [{ ...graficos[0], x: 600 }, graficos[1]]);
  desenho = await texto(movido.bytes, 'xl/drawings/drawing1.xml');
  assert.equal(figuras(desenho), 3);
  assert.deepEqual(await problemasDoPacote(movido.bytes), []);
});

test('uma aba apagada leva suas partes e o que só ela alcançava; o resto do pacote fica', async () => {
  const arquivo = arquivoDoCorpus('oxsdk--Comments.xlsx');
  const original = await lerArquivo(arquivo.caminho);
  const { bytes } = await salvar(original, (dados) => {
    dados.sheets.nova = { id: 'nova', name: 'Nova', cellData: { 0: { 0: { v: 'x', t: 1 } } } };
    dados.sheetOrder = ['nova'];
  });
  const dif = await partesDiferentes(original, bytes);
  for (const p of ['xl/comments1.xml(-)', 'xl/drawings/vmlDrawing1.vml(-)', 'xl/printerSettings/printerSettings1.bin(-)',
    'xl/worksheets/_rels/sheet1.xml.rels(-)', 'xl/worksheets/sheet1.xml(-)', 'xl/worksheets/sheet2.xml(+)']) assert.ok(dif.includes(p), `${p} in ${dif}`);
  assert.ok(!dif.includes('xl/theme/theme1.xml') && !dif.includes('docProps/core.xml'));
  assert.deepEqual(await problemasDoPacote(bytes), []);
});

test('arquivo novo: um pacote que outros programas abrem, com abas, nomes, estilos, mesclas e gráficos', async () => {
  const dados = {
    id: 'wb', name: 'Planilha', sheetOrder: ['a'], styles: { c: { bl: 1, bg: { rgb: '#E8F3E8' } } },
    sheets: { a: { id: 'a', name: 'Contas', cellData: { 0: { 0: { v: 'Mês', t: 1, s: 'c' }, 1: { v: 3, t: 2 } }, 1: { 1: { f: '=B1*2', v: 6, t: 2 } } }, mergeData: [{ startRow: 3, endRow: 4, startColumn: 0, endColumn: 1 }] } },
    resources: [{ name: 'SHEET_DEFINED_NAME_PLUGIN', data: JSON.stringify({ q: { id: 'q', name: 'Dobro', formulaOrRefString: '=Contas!$B$2', localSheetId: 'AllDefaultWorkbook' } }) }],
  };
  const grafico = { aba: 'a', startRow: 0, endRow: 1, startColumn: 0, endColumn: 1, tipo: 'barras', titulo: '', x: 10, y: 10, w: 100, h: 80 };
  const bytes = await gravarXlsx(JSZip, dados, [grafico], { imagem: () => PNG_1x1, agora: Date.UTC(2026, 0, 2) });
  assert.deepEqual(await problemasDoPacote(bytes), []);
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  assert.equal(wb.creator, 'Qel Office');
  assert.deepEqual(wb.worksheets.map((w) => [w.name, w.state]), [['Contas', 'visible'], ['_qel', 'veryHidden']]);
  const ws = wb.getWorksheet('Contas');
  assert.deepEqual([ws.getCell('A1').value, ws.getCell('A1').font?.bold, ws.getCell('B2').value], ['Mês', true, { formula: 'B1*2', result: 6 }]);
  assert.deepEqual(ws.model.merges, ['A4:B5']);
  assert.equal(ws.getImages().length, 1);
  assert.deepEqual(wb.definedNames.model, [{ name: 'Dobro', ranges: ['Contas!$B$2'] }]);
});
