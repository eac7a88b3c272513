// What the spreadsheet editor (the office page in Chromium) keeps of a file as its program meant it: dates in the
// file's own date system, the formula results the file's program stored (a save gives the editor's result only to
// what an edit reached, logical results stay logical), and numbers shown and typed the Brazilian way while the file
// keeps the format's notation. Small workbooks made here and two real files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { arquivosDoCorpus, lerArquivo } from './office-corpus.mjs';
import { partesDiferentes, problemasDoPacote } from './office-planilha-pacote.mjs';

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

const CABECA = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// A one-sheet workbook as another program writes it: `celulas` the <sheetData> rows, `pasta` what goes in the
// workbook before its sheet list (its workbookPr), a style sheet whose xf 1 shows a date as dd/mm/yyyy, and a
// calculation chain when `cadeia` lists formula cells.
async function pastaPequena({ celulas, pasta = '', cadeia = [] }) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', CABECA + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    + '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    + (cadeia.length ? '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>' : '')
    + '</Types>');
  zip.file('_rels/.rels', CABECA + `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`);
  zip.file('xl/workbook.xml', CABECA + `<workbook ${NS}>${pasta}<sheets><sheet name="Contas" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>`);
  zip.file('xl/_rels/workbook.xml.rels', CABECA + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="${REL}/styles" Target="styles.xml"/>`
    + (cadeia.length ? `<Relationship Id="rId3" Type="${REL}/calcChain" Target="calcChain.xml"/>` : '') + '</Relationships>');
  zip.file('xl/styles.xml', CABECA + `<styleSheet ${NS}><numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>`
    + '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
    + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>');
  zip.file('xl/worksheets/sheet1.xml', CABECA + `<worksheet ${NS}><sheetData>${celulas}</sheetData></worksheet>`);
  if (cadeia.length) zip.file('xl/calcChain.xml', CABECA + `<calcChain ${NS.split(' ')[0]}>${cadeia.map((r, i) => `<c r="${r}"${i ? '' : ' i="1"'}/>`).join('')}</calcChain>`);
  return zip.generateAsync({ type: 'uint8array' });
}

// Opens `bytes` in the editor, runs `passos` there ({api, s: the first sheet}, as the person's edits would), then
// `teclas` here (real keys: digitar), and saves. Gives {salvo, visto}: the saved bytes and what `passos` returned,
// with `digitado`, what `teclas` gave.
async function abrirEditarSalvar(bytes, passos = null, teclas = null) {
  const visto = await pagina.evaluate(async ([b, fn]) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
    const api = window.__qelTeste.api();
    const s = api.getActiveWorkbook().getSheets()[0];
    // eslint-disable-next-line no-new-func
    return fn ? new Function('ctx', `return (${fn})(ctx)`)({ api, s }) : null;
  }, [Array.from(bytes), passos ? passos.toString() : null]);
  const digitado = teclas ? await teclas() : undefined;
  const salvo = await pagina.evaluate(async () => Array.from(await window.__qelTeste.exportar()));
  return { salvo: new Uint8Array(salvo), visto: visto && typeof visto === 'object' ? { ...visto, digitado } : visto };
}

// Real keys into a cell of the active sheet: the cell is chosen, the text typed and Enter pressed, as a person does.
async function digitar(celula, texto, { editar = false } = {}) {
  await pagina.evaluate((r) => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange(r).activate(), celula);
  if (editar) await pagina.keyboard.press('F2');
  await pagina.keyboard.type(texto);
  await pagina.keyboard.press('Enter');
}

const textoDe = async (bytes, parte) => (await JSZip.loadAsync(bytes)).file(parte)?.async('string') ?? null;
// Each <c> element of a sheet part by its reference, as written.
function celulasXml(xml) {
  const m = new Map();
  for (const c of xml.matchAll(/<c r="([A-Z]+\d+)"[^>]*?(?:\/>|>[\s\S]*?<\/c>)/g)) m.set(c[1], c[0]);
  return m;
}
const calculado = () => window.__planilha.calculado();

test('sistema de datas 1904: as datas aparecem como o arquivo as quer, e o que se digita é gravado no sistema do arquivo', async () => {
  // 17816.5 is 11/10/1952 at noon counted from 1904, 10/10/1948 counted from 1900; a "d" cell holds an ISO date.
  const celulas = '<row r="1"><c r="A1" s="1"><v>17816.5</v></c><c r="B1" s="1" t="d"><v>1952-10-11T00:00:00</v></c></row>';
  const casos = [
    ['1904', '<workbookPr date1904="1"/>', '11/10/1952', 17816, 1952, 17817],
    ['1900', '', '10/10/1948', 19278, 1948, 19278],
  ];
  for (const [nome, pasta, mostrado, serialIso, ano, digitado] of casos) {
    const { salvo, visto } = await abrirEditarSalvar(await pastaPequena({ celulas, pasta }), async ({ api, s }) => {
      s.getRange('C1').setValue('=YEAR(A1)');
      s.getRange('D1').setValue('=TEXT(A1,"dd/mm/yyyy")');
      await window.__planilha.calculado();
      const r = { mostrado: s.getRange('A1').getDisplayValue(), iso: s.getRange('B1').getValue(), ano: s.getRange('C1').getValue(), texto: s.getRange('D1').getValue() };
      return r;
    }, async () => {
      // A date typed into a cell, with real keys.
      await digitar('E1', nome === '1904' ? '12/10/1952' : '11/10/1952');
      return pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getSheets()[0].getRange('E1').getValue());
    });
    assert.equal(visto.mostrado, mostrado, nome);
    assert.equal(visto.iso, serialIso, `${nome}: the ISO date as a serial of the file's system`);
    assert.equal(visto.ano, ano, nome);
    assert.equal(visto.texto, mostrado, nome);
    assert.equal(visto.digitado, digitado, nome);
    const xml = await textoDe(salvo, 'xl/worksheets/sheet1.xml');
    assert.match(celulasXml(xml).get('E1'), new RegExp(`<v>${digitado}</v>`), `${nome}: written in the file's system`);
    assert.equal(celulasXml(xml).get('A1'), '<c r="A1" s="1"><v>17816.5</v></c>', nome);
    assert.equal(/date1904="1"/.test(await textoDe(salvo, 'xl/workbook.xml')), nome === '1904', nome);
  }
});

test('arquivo real no sistema 1904: 11 de outubro de 1952, e os textos de data que o arquivo guarda ficam os dele', async () => {
  const [arquivo] = (await arquivosDoCorpus('xlsx')).filter((a) => a.nome === 'poi--DateFormatTests.xlsx');
  assert.ok(arquivo, 'poi--DateFormatTests.xlsx no corpus');
  const original = await lerArquivo(arquivo.caminho);
  const { salvo, visto } = await abrirEditarSalvar(original, async ({ api }) => {
    const s = api.getActiveWorkbook().getSheets().find((x) => x.getSheetName() === 'Tests');
    s.getRange('F2').setValue('=TEXT(C2,"dd/mm/yyyy hh:mm")');
    await window.__planilha.calculado();
    return { data: s.getRange('C2').getDisplayValue(), texto: s.getRange('F2').getValue(), a2: s.getRange('A2').getValue() };
  });
  // The cell's own format (dd-mmm-yyyy hh:mm:ss.000), with the month's name in Portuguese.
  assert.equal(visto.data, '11-out.-1952 14:35:27,000');
  assert.equal(visto.texto, '11/10/1952 14:35');
  assert.equal(visto.a2, '11-10-52');
  // Only the sheet with the new cell changed (and the workbook asks its program to compute again: a new TEXT()
  // result is the editor's); the 31 TEXT() results the file stores are as they were.
  assert.deepEqual(await partesDiferentes(original, salvo), ['xl/workbook.xml', 'xl/worksheets/sheet2.xml']);
  const antes = celulasXml(await textoDe(original, 'xl/worksheets/sheet2.xml'));
  const depois = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet2.xml'));
  for (const [ref, xml] of antes) assert.equal(depois.get(ref), xml, ref);
  assert.deepEqual([...depois.keys()].filter((r) => !antes.has(r)), ['F2']);
});

// A budget as another program saved it: A1 an input, B1 a logical result, C1 a currency text, D1 a product, E1 an
// error, F1 a sum of cells no edit below touches, G1 a lone value; with its calculation chain.
const ORCAMENTO = '<row r="1"><c r="A1"><v>5</v></c><c r="B1" t="b"><f>A1&gt;3</f><v>1</v></c><c r="C1" t="str"><f>TEXT(A1,"$0.00")</f><v>$5.00</v></c>'
  + '<c r="D1"><f>A1*2</f><v>10</v></c><c r="E1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="F1"><f>SUM(H1:H3)</f><v>6</v></c><c r="G1"><v>1</v></c>'
  + '<c r="H1"><v>1</v></c><c r="I1"><f>D1+1</f><v>11</v></c></row><row r="2"><c r="H2"><v>2</v></c></row><row r="3"><c r="H3"><v>3</v></c></row>';
const CADEIA = ['B1', 'C1', 'D1', 'E1', 'F1', 'I1'];

test('resultados guardados: salvar sem mudar não muda nada; uma edição muda só o que a lê; lógicos ficam lógicos', async () => {
  const original = await pastaPequena({ celulas: ORCAMENTO, cadeia: CADEIA });
  const xmlAntes = celulasXml(await textoDe(original, 'xl/worksheets/sheet1.xml'));
  assert.deepEqual(await partesDiferentes(original, (await abrirEditarSalvar(original)).salvo), [], 'a save without edits');

  // A cell nothing reads: that sheet's part alone, every formula as it was, the chain and the workbook kept.
  const solta = (await abrirEditarSalvar(original, ({ s }) => { s.getRange('G1').setValue(9); })).salvo;
  assert.deepEqual(await partesDiferentes(original, solta), ['xl/worksheets/sheet1.xml']);
  const xmlSolta = celulasXml(await textoDe(solta, 'xl/worksheets/sheet1.xml'));
  for (const ref of ['A1', 'B1', 'C1', 'D1', 'E1', 'F1', 'H1', 'I1']) assert.equal(xmlSolta.get(ref), xmlAntes.get(ref), ref);
  assert.equal(xmlSolta.get('G1'), '<c r="G1"><v>9</v></c>');

  // The input A1: what reads it, directly (B1, D1) or through D1 (I1), gets the editor's result, the logical one as
  // a logical; the currency text is laid out by the file's program, so it stays the file's and the workbook asks
  // that program to compute again; E1 and F1 do not read A1.
  const { salvo, visto } = await abrirEditarSalvar(original, async ({ api, s }) => {
    s.getRange('A1').setValue(2);
    await window.__planilha.calculado();
    return s.getRange('C1').getValue();
  });
  assert.match(visto, /2/, 'the editor shows its own result meanwhile');
  assert.deepEqual(await partesDiferentes(original, salvo), ['xl/workbook.xml', 'xl/worksheets/sheet1.xml']);
  const depois = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet1.xml'));
  assert.equal(depois.get('A1'), '<c r="A1"><v>2</v></c>');
  assert.equal(depois.get('B1'), '<c r="B1" t="b"><f>A1&gt;3</f><v>0</v></c>');
  assert.equal(depois.get('D1'), '<c r="D1"><f>A1*2</f><v>4</v></c>');
  assert.equal(depois.get('I1'), '<c r="I1"><f>D1+1</f><v>5</v></c>');
  for (const ref of ['C1', 'E1', 'F1', 'G1', 'H1']) assert.equal(depois.get(ref), xmlAntes.get(ref), ref);
  assert.match(await textoDe(salvo, 'xl/workbook.xml'), /<calcPr calcId="191029" fullCalcOnLoad="1"\/>/);
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('resultados guardados: uma fórmula apagada leva a lista de cálculo; uma fórmula nova que lê a entrada é calculada', async () => {
  const original = await pastaPequena({ celulas: ORCAMENTO, cadeia: CADEIA });
  const { salvo } = await abrirEditarSalvar(original, async ({ api, s }) => {
    s.getRange('F1').clear();
    s.getRange('J1').setValue('=A1+G1=6');
    await window.__planilha.calculado();
  });
  const dif = await partesDiferentes(original, salvo);
  assert.ok(dif.includes('xl/calcChain.xml(-)'), dif.join(' '));
  const depois = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet1.xml'));
  assert.equal(depois.get('F1'), undefined);
  assert.equal(depois.get('J1'), '<c r="J1" t="b"><f>A1+G1=6</f><v>1</v></c>');
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('arquivo real com resultados lógicos e de erro: salvo sem mudar fica igual; uma entrada mudada muda só o que a lê', async () => {
  const [arquivo] = (await arquivosDoCorpus('xlsx')).filter((a) => a.nome === 'poi--FormulaEvalTestData_Copy.xlsx');
  assert.ok(arquivo, 'poi--FormulaEvalTestData_Copy.xlsx no corpus');
  const original = await lerArquivo(arquivo.caminho);
  assert.deepEqual(await partesDiferentes(original, (await abrirEditarSalvar(original)).salvo), [], 'a save without edits');
  // B8 of the first sheet (1 → 5) is read by many of its formulas.
  const { salvo } = await abrirEditarSalvar(original, async ({ api, s }) => {
    s.getRange('B8').setValue(5);
    await window.__planilha.calculado();
  });
  assert.deepEqual(await partesDiferentes(original, salvo), ['xl/workbook.xml', 'xl/worksheets/sheet1.xml']);
  const antes = celulasXml(await textoDe(original, 'xl/worksheets/sheet1.xml'));
  const depois = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet1.xml'));
  const mudadas = [...antes.keys()].filter((r) => depois.get(r) !== antes.get(r));
  assert.deepEqual([...depois.keys()].filter((r) => !antes.has(r)), []);
  // Formulas only (but the edited cell), each with its formula as written and its type kept.
  for (const ref of mudadas.filter((r) => r !== 'B8')) {
    const f = (x) => /<f\b[^>]*>[^<]*<\/f>|<f\b[^>]*\/>/.exec(x)?.[0];
    assert.ok(f(antes.get(ref)), `${ref} holds a formula`);
    assert.equal(f(depois.get(ref)), f(antes.get(ref)), `${ref}: its formula as written`);
    assert.equal(/ t="b"/.test(depois.get(ref)), / t="b"/.test(antes.get(ref)), `${ref}: a logical stays logical`);
  }
  assert.ok(mudadas.length > 10 && mudadas.length < 100, `${mudadas.length} cells changed`);
  assert.equal(depois.get('F8'), '<c r="F8" s="5"><f>B8</f><v>5</v></c>');
  assert.equal(depois.get('E51'), '<c r="E51" s="1" t="b"><f>B8&lt;=C9</f><v>0</v></c>');
  // What B8 does not reach, and the currency text that reads it, are the file's.
  for (const ref of ['I23', 'K23', 'D420', 'E420', 'D35', 'H35']) assert.equal(depois.get(ref), antes.get(ref), ref);
  assert.deepEqual(await problemasDoPacote(salvo), []);
});

test('números à brasileira: vírgula decimal e ponto de milhar na tela e ao digitar; o arquivo guarda o ponto', async () => {
  await pagina.evaluate(() => window.__planilha.trocarPasta({ id: 'wbn', name: 'Planilha', sheetOrder: ['s1'], styles: { m: { n: { pattern: '#,##0.00' } } },
    sheets: { s1: { id: 's1', name: 'Contas', rowCount: 100, columnCount: 26, cellData: { 0: { 0: { v: 12.5, t: 2, s: 'm' }, 1: { v: 1234.5, t: 2, s: 'm' } } } } } }));
  const mostrados = await pagina.evaluate(() => { const s = window.__qelTeste.api().getActiveWorkbook().getActiveSheet(); return [s.getRange('A1').getDisplayValue(), s.getRange('B1').getDisplayValue()]; });
  assert.deepEqual(mostrados, ['12,50', '1.234,50']);
  // Real keys: a number with a decimal comma, a formula that doubles it, a number with a thousands point; then the
  // first number edited again (F2 puts the caret after what the cell editor shows, "12,5") to 12,55.
  await digitar('C1', '12,5');
  await digitar('D1', '=C1*2');
  await digitar('E1', '1.234,5');
  await pagina.waitForFunction(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('D1').getValue() === 25, null, { timeout: 10000 });
  const lidos = await pagina.evaluate(async (fn) => {
    await new Function(`return (${fn})()`)();
    const s = window.__qelTeste.api().getActiveWorkbook().getActiveSheet();
    return ['C1', 'D1', 'E1'].map((r) => [s.getRange(r).getValue(), s.getRange(r).getDisplayValue()]);
  }, calculado.toString());
  assert.deepEqual(lidos, [[12.5, '12,5'], [25, '25'], [1234.5, '1234,5']]);
  await digitar('C1', '5', { editar: true });
  await pagina.waitForFunction(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('D1').getValue() === 25.1, null, { timeout: 10000 });
  assert.deepEqual(await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('C1:D1').getDisplayValues()[0]), ['12,55', '25,1']);
  const salvo = new Uint8Array(await pagina.evaluate(async () => Array.from(await window.__qelTeste.exportar())));
  const xml = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet1.xml'));
  assert.match(xml.get('C1'), /<v>12\.55<\/v>/);
  assert.match(xml.get('D1'), /<f>C1\*2<\/f><v>25\.1<\/v>/);
  assert.match(xml.get('E1'), /<v>1234\.5<\/v>/);
  assert.match(xml.get('A1'), /<v>12\.5<\/v>/);
  assert.deepEqual(pagina.erros, []);
});

// Regression: a value typed into an empty cell brought a font with the editor's own text colour (FF1B1C1F) and a
// cell format using it into xl/styles.xml, in 36 of 37 real workbooks edited: a colour nobody chose.
test('um valor digitado fica no formato da célula, ou no padrão da pasta: styles.xml só muda quando alguém formata', async () => {
  const bytes = await pastaPequena({ celulas: '<row r="1"><c r="A1"><v>5</v></c><c r="B1" s="1"><v>44000</v></c></row>' });
  const estilosAntes = await textoDe(bytes, 'xl/styles.xml');
  const casos = [
    { nome: 'numa célula vazia e numa com formato de data', teclas: [['C3', '1234'], ['B1', '45000']], negrito: null,
      celulas: { C3: '<c r="C3"><v>1234</v></c>', B1: '<c r="B1" s="1"><v>45000</v></c>' } },
    { nome: 'e numa que a pessoa pôs em negrito', teclas: [['C3', '1234'], ['D4', '7']], negrito: 'D4',
      celulas: { C3: '<c r="C3"><v>1234</v></c>', D4: '<c r="D4" s="2"><v>7</v></c>' } },
  ];
  for (const c of casos) {
    const { salvo } = await abrirEditarSalvar(bytes, null, async () => {
      for (const [celula, texto] of c.teclas) await digitar(celula, texto);
      if (c.negrito) {
        await pagina.evaluate((r) => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange(r).setFontWeight('bold'), c.negrito);
      }
    });
    const celulas = celulasXml(await textoDe(salvo, 'xl/worksheets/sheet1.xml'));
    for (const [r, xml] of Object.entries(c.celulas)) assert.equal(celulas.get(r), xml, `${c.nome}: ${r}`);
    const estilos = await textoDe(salvo, 'xl/styles.xml');
    if (!c.negrito) assert.equal(estilos, estilosAntes, c.nome);
    else {
      // One font and one cell format more, both the person's: bold, and no colour.
      assert.match(estilos, /<fonts count="2">.*<font><b\/><sz val="11"\/><name val="Calibri"\/><\/font><\/fonts>/, c.nome);
      assert.match(estilos, /<cellXfs count="3">.*<xf numFmtId="0" fontId="1" [^>]*\/><\/cellXfs>/, c.nome);
      assert.doesNotMatch(estilos, /<color /, c.nome);
    }
  }
  // A real workbook: a value typed into an empty cell of each of its first sheet leaves its style sheet as it was.
  const [real] = (await arquivosDoCorpus('xlsx')).filter((a) => a.nome === 'poi--DataTableCities.xlsx');
  const bytesReais = await lerArquivo(real.caminho);
  const { salvo } = await abrirEditarSalvar(bytesReais, null, () => digitar('H30', '2468'));
  const partes = await partesDiferentes(bytesReais, salvo);
  assert.ok(!partes.includes('xl/styles.xml'), `${real.nome}: ${partes}`);
  assert.match(await textoDe(salvo, 'xl/worksheets/sheet1.xml'), /<c r="H30"><v>2468<\/v><\/c>/);
});
