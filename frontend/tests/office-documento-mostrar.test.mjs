// A Word file shown as the file says, in Chromium with the real editor (the real app shows the same in WebKit:
// tests/integracao/office-documento.sh): list numbers where the file starts and restarts them, tabs that reach the
// file's tab stops. What is read from the editor is what it lays out on its pages (its skeleton's lines and where
// their glyphs are drawn), not its document data.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento } from './office-documento-pagina.mjs';
import { arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// A Word package with this body (and numbering, styles and settings parts, when given).
async function word(corpo, { numeracao = null, estilos = null, configuracoes = null } = {}) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`);
  zip.file('word/_rels/document.xml.rels', `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${
    numeracao ? `<Relationship Id="rNum" Type="${REL}/numbering" Target="numbering.xml"/>` : ''}</Relationships>`);
  zip.file('word/document.xml', `<?xml version="1.0"?><w:document ${NS}><w:body>${corpo}</w:body></w:document>`);
  if (numeracao) zip.file('word/numbering.xml', `<?xml version="1.0"?><w:numbering ${NS}>${numeracao}</w:numbering>`);
  if (estilos) zip.file('word/styles.xml', `<?xml version="1.0"?><w:styles ${NS}>${estilos}</w:styles>`);
  if (configuracoes) zip.file('word/settings.xml', `<?xml version="1.0"?><w:settings ${NS}>${configuracoes}</w:settings>`);
  return zip.generateAsync({ type: 'uint8array' });
}

// Opens `bytes` and gives what the editor laid out, once the layout is complete: the lines' texts, or with `glifos`
// each line's glyphs and where they are drawn (see glifosNaTela).
async function linhasDe(bytes, { glifos = false } = {}) {
  return pagina.evaluate(async ([b64, comGlifos]) => {
    const doc = await import('/office/documento/editor.js');
    await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'teste.docx');
    for (let k = 0; k < 400 && !doc.estadoDoLeiaute().completo; k++) await new Promise((ok) => setTimeout(ok, 25));
    return comGlifos ? doc.glifosNaTela() : doc.linhasNaTela().map((l) => l.replace(/\r$/, ''));
  }, [Buffer.from(bytes).toString('base64'), glifos]);
}

// Where the glyph that begins `depois` starts on the line whose text holds `antes` + `depois`.
function ondeComeca(linhas, antes, depois) {
  const linha = linhas.find((l) => l.texto.includes(antes + depois));
  assert.ok(linha, `nenhuma linha com ${JSON.stringify(antes + depois)}`);
  let pos = 0;
  const alvo = linha.texto.indexOf(antes + depois) + antes.length;
  for (const g of linha.glifos) {
    if (pos === alvo) return g.x;
    pos += g.c.length;
  }
  throw new Error('o texto não começa num glifo');
}

const item = (texto, numId, nivel = 0) => `<w:p><w:pPr><w:numPr><w:ilvl w:val="${nivel}"/><w:numId w:val="${numId}"/></w:numPr></w:pPr><w:r><w:t>${texto}</w:t></w:r></w:p>`;
const nivel = (n, inicio, formato = 'decimal') => `<w:lvl w:ilvl="${n}">${inicio === null ? '' : `<w:start w:val="${inicio}"/>`}<w:numFmt w:val="${formato}"/><w:lvlText w:val="%${n + 1}."/></w:lvl>`;

test('os números das listas são os do arquivo: o começo de cada nível, o começo trocado de uma lista e o recomeço de um nível de dentro', async () => {
  const numeracao = `<w:abstractNum w:abstractNumId="0">${nivel(0, 10)}${nivel(1, 3, 'lowerLetter')}</w:abstractNum>`
    + `<w:abstractNum w:abstractNumId="1">${nivel(0, 1)}</w:abstractNum>`
    + '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
    // The same list type started anew at 5, as Word's "restart numbering" writes it.
    + '<w:num w:numId="2"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>';
  const corpo = item('dez', 1) + item('c de dentro', 1, 1) + item('d de dentro', 1, 1) + item('onze', 1)
    + item('c outra vez', 1, 1) + '<w:p><w:r><w:t>texto</w:t></w:r></w:p>' + item('doze', 1) + item('cinco', 2) + item('seis', 2);
  assert.deepEqual(await linhasDe(await word(corpo, { numeracao })), [
    '10.dez', 'c.c de dentro', 'd.d de dentro', '11.onze', 'c.c outra vez', 'texto', '12.doze', '5.cinco', '6.seis',
  ]);
  // An item a person adds at the end goes on counting. Each key waits for the caret the step before puts: on a
  // loaded machine the click's caret once came after Ctrl+End, and the item went in where the click was.
  const caret = () => pagina.evaluate(() => JSON.stringify(window.__qelTeste.selecao()));
  const antes = await caret();
  const caixa = await pagina.locator('#editor canvas').first().boundingBox();
  await pagina.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
  await pagina.waitForFunction((a) => JSON.stringify(window.__qelTeste.selecao()) !== a, antes);
  await pagina.keyboard.press('Control+End');
  await pagina.waitForFunction(() => window.__qelTeste.selecao()?.startOffset >= window.__qelTeste.texto().length - 2);
  await pagina.keyboard.press('Enter');
  await pagina.keyboard.type('sete');
  await pagina.waitForFunction(async () => (await import('/office/documento/editor.js')).linhasNaTela().some((l) => l.includes('sete')));
  const linhas = await pagina.evaluate(async () => (await import('/office/documento/editor.js')).linhasNaTela().map((l) => l.replace(/\r$/, '')));
  assert.deepEqual(linhas.slice(-3), ['5.cinco', '6.seis', '7.sete']);
});

// Regression: a level whose format is upperLetter showed decimal numbers ("10.", "11." where the file means "J.",
// "K."): the editor drew every numbered list with its own formats.
test('cada nível de lista mostra o formato do arquivo e o seu texto, com os números dos níveis de cima; um formato que o editor não desenha sai em decimal', async () => {
  const lvl = (n, formato, texto, inicio = 1, extra = '') => `<w:lvl w:ilvl="${n}"><w:start w:val="${inicio}"/><w:numFmt w:val="${formato}"/>${extra}<w:lvlText w:val="${texto}"/></w:lvl>`;
  const numeracao = `<w:abstractNum w:abstractNumId="0">${lvl(0, 'upperLetter', '%1.', 10)}${lvl(1, 'lowerRoman', '%1.%2)', 4)}`
    + `${lvl(2, 'bullet', '–')}${lvl(3, 'bullet', '\uf0b7')}</w:abstractNum>`
    + `<w:abstractNum w:abstractNumId="1">${lvl(0, 'upperRoman', 'Cap. %1 -')}${lvl(1, 'decimalZero', '%1.%2.', 8, '<w:isLgl/>')}`
    + `${lvl(2, 'lowerLetter', '(%3)')}${lvl(3, 'ordinal', '%4.')}${lvl(4, 'none', '')}</w:abstractNum>`
    + '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>';
  const casos = [
    // [paragraph (text, numbering, level), what the editor shows]
    [['dez', 1, 0], 'J.dez'],
    [['onze', 1, 0], 'K.onze'],
    [['quatro', 1, 1], 'K.iv)quatro'],
    [['traço', 1, 2], '–traço'],
    [['marcador de fonte', 1, 3], '●marcador de fonte'],
    [['um', 2, 0], 'Cap. I -um'],
    [['legal', 2, 1], '1.08.legal'],
    [['letra', 2, 2], '(a)letra'],
    [['ordinal', 2, 3], '1.ordinal'],
    [['sem número', 2, 4], 'sem número'],
    [['dois', 2, 0], 'Cap. II -dois'],
  ];
  // Each number also as a paragraph of its own, to measure how wide its text is drawn.
  const numeros = casos.map(([[t], visto]) => visto.slice(0, visto.length - t.length)).filter(Boolean);
  const simples = numeros.map((n) => `<w:p><w:r><w:t xml:space="preserve">${n}</w:t></w:r></w:p>`).join('');
  const bytes = await word(casos.map(([[t, numId, n]]) => item(t, numId, n)).join('') + simples, { numeracao });
  assert.deepEqual(await linhasDe(bytes), [...casos.map(([, visto]) => visto), ...numeros]);
  // A number wider than the editor's own hanging space is not drawn over the text: the text starts past its ink.
  const linhas = await linhasDe(bytes, { glifos: true });
  const linha = (texto) => linhas.find((l) => l.texto.replace(/\r$/, '') === texto);
  const tinta = (n) => linha(n).glifos.filter((g) => g.c !== '\r').reduce((soma, g) => soma + g.w, 0);
  for (const [[texto], visto] of casos) {
    const numero = visto.slice(0, visto.length - texto.length);
    if (!numero) continue;
    const [glifo, primeira] = linha(visto).glifos;
    assert.equal(glifo.c, numero);
    assert.ok(primeira.x >= glifo.x + tinta(numero), `${visto}: o texto começa em ${primeira.x}, e o número vai de ${glifo.x} a ${glifo.x + tinta(numero)}`);
  }
  // A paragraph of the lists changed and saved: the numbering part is the file's, byte for byte.
  const numeracaoSalva = await pagina.evaluate(async () => {
    const doc = await import('/office/documento/editor.js');
    await doc.aplicar([{ tipo: 'substituir', i: 0, texto: 'dez mudado' }]);
    const { default: JSZip } = await import('/office/pacotes/documento.js').then((m) => ({ default: m.JSZip }));
    const zip = await JSZip.loadAsync(await window.__qelTeste.exportar());
    return zip.file('word/numbering.xml').async('string');
  });
  assert.equal(numeracaoSalva, `<?xml version="1.0"?><w:numbering ${NS}>${numeracao}</w:numbering>`);
});

test('um arquivo real de listas que começam em 10 mostra os números que o arquivo dá', async () => {
  const linhas = await linhasDe(await lerArquivo(arquivoDoCorpus('poi--ComplexNumberedLists.docx').caminho));
  // Each item says in its text which number the file gives it.
  assert.deepEqual(linhas.filter((l) => /^\d+\./.test(l)), [
    '1.Entry #1', '2.Entry #2, with children', '3.Entry #3', '4.Entry #4', '1.Restarted to 1 from 5', '2.Restarted @ 2',
    '3.Restarted @ 3', '10.Jump to new list at 10', '11.Now 11', '12.Carrying on @ 12', '13.Carrying on @ 13',
  ]);
});

test('uma tabulação no meio da linha vai até a parada do arquivo, ou até a padrão de meia polegada, e não fica colada no texto', async () => {
  const t = (antes, depois, pPr = '') => `<w:p>${pPr}<w:r><w:t>${antes}</w:t><w:tab/><w:t>${depois}</w:t></w:r></w:p>`;
  const estilos = '<w:style w:type="paragraph" w:styleId="ComParadas"><w:name w:val="Com paradas"/><w:pPr><w:tabs>'
    + '<w:tab w:val="left" w:pos="1440"/><w:tab w:val="left" w:pos="4320"/></w:tabs></w:pPr></w:style>';
  const corpo = [
    t('separated', 'by', '<w:pPr><w:tabs><w:tab w:val="left" w:pos="2880"/></w:tabs></w:pPr>'), // 144 pt
    t('x', 'y'), // the default stop: 720 twips here
    t('um', 'dois', '<w:pPr><w:pStyle w:val="ComParadas"/></w:pPr>'), // the style's first stop, 72 pt
    // The style's stop at 72 pt cleared by the paragraph: the next one, 216 pt.
    t('três', 'quatro', '<w:pPr><w:pStyle w:val="ComParadas"/><w:tabs><w:tab w:val="clear" w:pos="1440"/></w:tabs></w:pPr>'),
  ].join('');
  const linhas = await linhasDe(await word(corpo, { estilos, configuracoes: '<w:defaultTabStop w:val="720"/>' }), { glifos: true });
  const casos = [['separated', 'by', 144], ['x', 'y', 36], ['um', 'dois', 72], ['três', 'quatro', 216]];
  for (const [antes, depois, esperado] of casos) {
    const x = ondeComeca(linhas, `${antes}\t`, depois);
    assert.ok(Math.abs(x - esperado) < 0.5, `${antes}→${depois}: ${x} em vez de ${esperado}`);
  }
});

test('um parágrafo da direita para a esquerda começa à direita, com as palavras na ordem de quem o lê e as letras juntas', async () => {
  // Right to left from the default paragraph style, as an Arabic document sets it; its "left" is its start.
  const estilos = '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:pPr><w:bidi/></w:pPr></w:style>';
  const p = (texto, pPr = '') => `<w:p>${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}<w:r><w:rPr><w:rtl/></w:rPr><w:t xml:space="preserve">${texto}</w:t></w:r></w:p>`;
  const corpo = p('لجنة حقوق الطفل', '<w:jc w:val="left"/>') + p('Distr.: General', '<w:bidi w:val="0"/>')
    + p('\u200eلجنة حقوق الطفل\u200f') + p('التعليق العام رقم 20(2016) بشأن') + p('في الوسط', '<w:jc w:val="center"/>');
  const linhas = await linhasDe(await word(corpo, { estilos }), { glifos: true });
  const linha = (comeco) => linhas.find((l) => l.texto.replace(/^\u200e/, '').startsWith(comeco));
  const glifo = (l, c) => l.glifos.find((g) => g.c === c);
  const direita = (l) => Math.max(...l.glifos.filter((g) => g.c.trim()).map((g) => g.x + g.w));
  const esquerda = (l) => Math.min(...l.glifos.filter((g) => g.c.trim()).map((g) => g.x));
  // The first word on the right, at the line's end; the words leftwards in reading order.
  const titulo = linha('لجنة');
  assert.ok(Math.abs(direita(titulo) - titulo.largura) < 0.5, `${direita(titulo)} de ${titulo.largura}`);
  assert.ok(glifo(titulo, 'لجنة').x > glifo(titulo, 'حقوق').x && glifo(titulo, 'حقوق').x > glifo(titulo, 'الطفل').x);
  // A left-to-right paragraph stays as it was: at the left, in the order of its text.
  const latino = linha('Distr.');
  assert.ok(esquerda(latino) < 0.5);
  assert.deepEqual(latino.glifos.map((g) => g.x), [...latino.glifos.map((g) => g.x)].sort((a, b) => a - b));
  // After a direction mark, the word is one glyph, its letters joined (not one glyph per letter).
  const comMarca = linhas.find((l) => l.texto.startsWith('\u200e'));
  assert.ok(glifo(comMarca, 'لجنة'), JSON.stringify(comMarca.glifos.map((g) => g.c)));
  // Numbers and brackets among right-to-left words: "رقم" right of the number, "بشأن" left of the year.
  const numeros = linha('التعليق');
  const x = (c) => numeros.glifos.find((g) => g.c === c).x;
  assert.ok(x('رقم') > x('2') && x('2') > x('بشأن'));
  assert.ok(Math.abs(direita(numeros) - numeros.largura) < 0.5);
  // Centred stays centred.
  const meio = linha('في');
  assert.ok(Math.abs((esquerda(meio) + direita(meio)) / 2 - meio.largura / 2) < 3);
});

test('uma tabela dentro de uma célula fica do tamanho que o arquivo lhe dá, sem passar da célula nem da página', async () => {
  const celula = (conteudo, largura) => `<w:tc><w:tcPr><w:tcW w:w="${largura}" w:type="dxa"/></w:tcPr>${conteudo}<w:p/></w:tc>`;
  const tabela = (tblW, grade, celulas) => `<w:tbl><w:tblPr>${tblW}</w:tblPr><w:tblGrid>${grade.map((w) => `<w:gridCol w:w="${w}"/>`).join('')}</w:tblGrid>`
    + `<w:tr>${celulas.join('')}</w:tr></w:tbl>`;
  const texto = (t) => `<w:p><w:r><w:t>${t}</w:t></w:r></w:p>`;
  // The outer table fills the page (451 pt here, 450 in the file): its cells 150 and 300 pt.
  const dentro = [
    tabela('<w:tblW w:w="0" w:type="auto"/>', [2000, 2000], [celula(texto('grade'), 2000), celula(texto('de 200 pt'), 2000)]),
    tabela('<w:tblW w:w="5000" w:type="pct"/>', [4000], [celula(texto('toda a célula'), 4000)]),
    tabela('<w:tblW w:w="9000" w:type="dxa"/>', [4500, 4500], [celula(texto('larga'), 4500), celula(texto('demais'), 4500)]),
  ];
  const corpo = texto('antes') + tabela('<w:tblW w:w="5000" w:type="pct"/>', [3000, 6000],
    [celula(texto('estreita'), 3000), celula(dentro.join(texto('entre')), 6000)]) + texto('depois');
  const tamanhos = await pagina.evaluate(async (b64) => {
    const doc = await import('/office/documento/editor.js');
    await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'teste.docx');
    const dados = doc.dadosAtuais();
    return [...dados.body.tables].sort((a, b) => a.startIndex - b.startIndex).map((t) => {
      const fonte = dados.tableSource[t.tableId];
      return { largura: fonte.size.width.v, colunas: fonte.tableColumns.map((c) => c.size.width.v) };
    });
  }, Buffer.from(await word(corpo)).toString('base64'));
  const perto = (a, b) => Math.abs(a - b) < 0.5;
  const [fora, grade, toda, larga] = tamanhos;
  assert.ok(perto(fora.largura, 451) && perto(fora.colunas[0], 150.3) && perto(fora.colunas[1], 300.7), JSON.stringify(fora));
  // Inside the 300.7 pt cell, less its margins (10 pt each side): 280.7 pt of room.
  assert.ok(perto(grade.largura, 200 * 451 / 450), JSON.stringify(grade)); // its grid, scaled as the outer table was
  assert.ok(perto(toda.largura, 280.7), JSON.stringify(toda)); // 100 % of the room
  assert.ok(perto(larga.largura, 280.7), JSON.stringify(larga)); // 450 pt wanted: the room is all there is
  for (const t of tamanhos) assert.ok(perto(t.colunas.reduce((s, w) => s + w, 0), t.largura), JSON.stringify(t));
});
