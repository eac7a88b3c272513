// A Word file opened in the document editor and saved back (Chromium, the real editor): the reader keeps spaces in
// runs of their own, tabs, line breaks and the initials that open list items; a save writes the opened package
// again with only the body changed, keeps what the editor never showed (notes, comment anchors, bookmarks, links,
// section properties) at its place in a paragraph the person changed, hands a deleted paragraph's bookmark to the
// next one, and adds the styles, numbering, pictures and relationships new content needs, with every relationship
// and content type in agreement. `perdas` names what a save cannot keep.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor, INSERIR } from './office-documento-pagina.mjs';
import { lerPartes, textoDaParte, arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';
import { problemasDoPacote, contagensDoCorpo, elementosDoCorpo } from './office-documento-docx.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// A 2 × 1 PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR42mP8z8DwnwEIGBkAABMDAf8d2rZpAAAAAElFTkSuQmCC';
const NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
  + 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
  + 'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
  + 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
  + 'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const WML = 'application/vnd.openxmlformats-officedocument.wordprocessingml';

const imagem = '<w:r><w:drawing><wp:inline><wp:extent cx="254000" cy="127000"/><wp:docPr id="1" name="Foto"/><a:graphic>'
  + '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rImg"/>'
  + '</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>';
const item = (texto) => `<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>${texto}</w:t></w:r></w:p>`;

const CORPO = [
  // Three runs: the blank has one of its own (and a format of its own).
  '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Siobhan</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t>is</w:t></w:r></w:p>',
  '<w:p><w:r><w:t xml:space="preserve">  dois  espaços\u00a0e</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>tab</w:t><w:br/><w:t>linha</w:t></w:r></w:p>',
  item('S. Safe, here'),
  item('L. P. Hanrahan'),
  '<w:p><w:hyperlink r:id="rLink"><w:r><w:t>link</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> nota</w:t></w:r>'
    + '<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:footnoteReference w:id="1"/></w:r>'
    + '<w:r><w:t xml:space="preserve"> e </w:t></w:r><w:commentRangeStart w:id="0"/><w:r><w:t>comentado</w:t></w:r>'
    + '<w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r><w:r><w:t xml:space="preserve"> fim</w:t></w:r></w:p>',
  '<w:p><w:bookmarkStart w:id="7" w:name="marca"/><w:r><w:t>marcado</w:t></w:r><w:bookmarkEnd w:id="7"/></w:p>',
  `<w:p>${imagem}</w:p>`,
  '<w:p><w:r><w:t>último</w:t></w:r></w:p>',
].join('');
const SECAO = '<w:sectPr><w:headerReference w:type="default" r:id="rHdr"/><w:pgSz w:w="12240" w:h="15840"/></w:sectPr>';

function pacote({ corpo = CORPO, numeracao = true } = {}) {
  const rels = [
    `<Relationship Id="rLink" Type="${REL}/hyperlink" Target="https://exemplo.invalid/a" TargetMode="External"/>`,
    `<Relationship Id="rImg" Type="${REL}/image" Target="media/foto.png"/>`,
    `<Relationship Id="rHdr" Type="${REL}/header" Target="header1.xml"/>`,
    `<Relationship Id="rNotas" Type="${REL}/footnotes" Target="footnotes.xml"/>`,
    `<Relationship Id="rCom" Type="${REL}/comments" Target="comments.xml"/>`,
    `<Relationship Id="rEst" Type="${REL}/styles" Target="styles.xml"/>`,
    numeracao ? `<Relationship Id="rNum" Type="${REL}/numbering" Target="numbering.xml"/>` : '',
  ].join('');
  const tipos = ['document.main', 'header', 'footnotes', 'comments', 'styles', ...(numeracao ? ['numbering'] : [])];
  const nomes = { 'document.main': 'document', header: 'header1' };
  return {
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
      + '<Default Extension="png" ContentType="image/png"/>'
      + tipos.map((t) => `<Override PartName="/word/${nomes[t] || t}.xml" ContentType="${WML}.${t}+xml"/>`).join('') + '</Types>',
    '_rels/.rels': `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${REL}/officeDocument" Target="word/document.xml"/></Relationships>`,
    'word/document.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document ${NS}><w:body>${corpo}${SECAO}</w:body></w:document>`,
    'word/_rels/document.xml.rels': `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rels}</Relationships>`,
    'word/styles.xml': `<?xml version="1.0"?><w:styles ${NS}><w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>`,
    ...(numeracao ? {
      'word/numbering.xml': `<?xml version="1.0"?><w:numbering ${NS}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>`,
    } : {}),
    'word/footnotes.xml': `<?xml version="1.0"?><w:footnotes ${NS}><w:footnote w:id="1"><w:p><w:r><w:t>A nota.</w:t></w:r></w:p></w:footnote></w:footnotes>`,
    'word/comments.xml': `<?xml version="1.0"?><w:comments ${NS}><w:comment w:id="0" w:author="Ana"><w:p><w:r><w:t>Veja.</w:t></w:r></w:p></w:comment></w:comments>`,
    'word/header1.xml': `<?xml version="1.0"?><w:hdr ${NS}><w:p><w:r><w:t>Cabeçalho</w:t></w:r></w:p></w:hdr>`,
    'word/media/foto.png': Buffer.from(PNG, 'base64'),
  };
}

async function bytesDe(partes) {
  const zip = new JSZip();
  for (const [nome, conteudo] of Object.entries(partes)) zip.file(nome, conteudo);
  return zip.generateAsync({ type: 'uint8array' });
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// Opens the package in the page, runs `editar` on the editor (document data in, document data out, or an AI edit),
// saves, and gives {perdas, texto (the editor's stream after opening), editado (its stream when saved), estado,
// partes (of the saved package)}.
async function abrirEditarSalvar(partes, editar = null) {
  const r = await noEditor(pagina, async ({ doc }, [dados64, fonte]) => {
    const bytes = Uint8Array.from(atob(dados64), (c) => c.charCodeAt(0));
    const { perdas } = await doc.abrirArquivo(bytes, 'teste.docx');
    const texto = window.__qelTeste.texto();
    const estado = doc.estado();
    if (fonte) {
      // eslint-disable-next-line no-new-func
      const editar = new Function(`return (${fonte})`)();
      const novo = await editar(doc.dadosAtuais(), doc);
      if (novo) doc.trocarDocumento(novo);
    }
    const editado = window.__qelTeste.texto();
    const salvo = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < salvo.length; i += 0x8000) bin += String.fromCharCode(...salvo.subarray(i, i + 0x8000));
    return { perdas, texto, editado, estado, salvo: btoa(bin) };
  }, [b64(await bytesDe(partes)), editar ? editar.toString() : null]);
  return { ...r, partes: await lerPartes(Buffer.from(r.salvo, 'base64')) };
}

const APAGAR = `function apagar(dados, de, ate) {
  const n = ate - de;
  const corpo = dados.body;
  corpo.dataStream = corpo.dataStream.slice(0, de) + corpo.dataStream.slice(ate);
  const mover = (v) => (v >= ate ? v - n : v >= de ? de : v);
  corpo.paragraphs = (corpo.paragraphs || []).filter((p) => p.startIndex < de || p.startIndex >= ate);
  for (const p of corpo.paragraphs) p.startIndex = mover(p.startIndex);
  for (const s of corpo.sectionBreaks || []) s.startIndex = mover(s.startIndex);
  for (const b of corpo.customBlocks || []) b.startIndex = mover(b.startIndex);
  for (const c of corpo.customRanges || []) { c.startIndex = mover(c.startIndex); c.endIndex = mover(c.endIndex); }
  for (const t of corpo.textRuns || []) { t.st = mover(t.st); t.ed = mover(t.ed); }
  return dados;
}`;

// The runs' text and the hidden pieces of each body paragraph, in order, as tokens.
function pecasDosParagrafos(xml) {
  const corpo = xml.slice(xml.indexOf('<w:body>'), xml.lastIndexOf('<w:sectPr'));
  return [...corpo.matchAll(/<w:p[ >][\s\S]*?<\/w:p>|<w:p\/>/g)].map(([p]) => [...p.matchAll(
    /<w:t(?: [^>]*)?>([^<]*)<\/w:t>|<w:(hyperlink) r:id="([^"]+)"|<w:(footnoteReference|commentRangeStart|commentRangeEnd|commentReference|bookmarkStart|bookmarkEnd|tab|br|drawing)\b/g,
  )].map((m) => m[1] ?? (m[2] ? `${m[2]}:${m[3]}` : `<${m[4]}>`)).join('|'));
}

test('o leitor lê o que está lá: brancos em trechos próprios, espaços seguidos, tabulações, quebras de linha e iniciais de itens de lista', async () => {
  const r = await abrirEditarSalvar(pacote());
  assert.equal(r.texto, [
    'Siobhan is', '  dois  espaços\u00a0e\ttab\u000blinha', 'S. Safe, here', 'L. P. Hanrahan', 'link nota e comentado fim',
    'marcado', '\b', 'último',
  ].join('\r') + '\r\n');
  assert.deepEqual(r.estado.paragrafos.slice(2, 4), [
    { i: 2, estilo: 'lista', texto: 'S. Safe, here' },
    { i: 3, estilo: 'lista', texto: 'L. P. Hanrahan' },
  ]);
  assert.deepEqual(r.perdas, []);
});

test('salvo sem mudança, o pacote aberto volta inteiro: só o corpo é regravado, com o que ele tinha', async () => {
  const original = pacote();
  const r = await abrirEditarSalvar(original);
  assert.deepEqual([...r.partes.keys()].sort(), Object.keys(original).sort());
  for (const [nome, conteudo] of Object.entries(original)) {
    if (nome === 'word/document.xml') continue;
    assert.ok(Buffer.from(r.partes.get(nome)).equals(Buffer.from(conteudo)), `${nome} mudou`);
  }
  const corpo = textoDaParte(r.partes, 'word/document.xml');
  assert.deepEqual(pecasDosParagrafos(corpo), pecasDosParagrafos(original['word/document.xml']));
  assert.deepEqual(contagensDoCorpo(corpo), contagensDoCorpo(original['word/document.xml']));
  assert.match(corpo, /^<\?xml version="1.0" encoding="UTF-8" standalone="yes"\?>/);
  assert.deepEqual(problemasDoPacote(r.partes), []);
});

// A body the editor reads otherwise than the file holds it, written as a person's program writes it: a table that
// opens the document (the editor puts an empty paragraph of its own before it) holding a table, an old-style picture,
// a link on a picture, a HYPERLINK field, a bookmark and a content control, with attributes in single quotes,
// character references, an element written open and closed, and line ends between the body's elements.
const ESTRANHO = [
  "<w:tbl><w:tblPr><w:tblW w:w='5000' w:type='pct'/></w:tblPr><w:tblGrid><w:gridCol w:w='4000'/><w:gridCol w:w='5000'/></w:tblGrid>",
  '<w:tr><w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p><w:pPr><w:jc w:val="center"/></w:pPr>',
  '<w:bookmarkStart w:id="3" w:name="capa"/><w:r><w:t>Capa&#x20;&amp; c&#233;u</w:t></w:r><w:bookmarkEnd w:id="3"/></w:p>',
  '<w:tbl><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid><w:tr><w:tc><w:p><w:hyperlink r:id="rLink"><w:r>',
  '<w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml" style="width:20pt;height:10pt"><v:imagedata r:id="rImg"/></v:shape></w:pict>',
  '</w:r></w:hyperlink></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc>',
  '<w:tc><w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "https://exemplo.invalid/b" </w:instrText></w:r>',
  '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:rPr><w:b></w:b></w:rPr><w:t>campo</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>',
  '<w:sdt><w:sdtPr><w:alias w:val="nome"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>controle</w:t></w:r></w:p></w:sdtContent></w:sdt></w:tc></w:tr></w:tbl>',
  '\r\n<w:p><w:r><w:t>Depois da tabela</w:t></w:r></w:p>\r\n<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t>Fim</w:t></w:r></w:p>\r\n',
].join('');

test('o que ninguém tocou volta como estava, caractere por caractere, por mais que o editor o leia de outro jeito', async () => {
  const original = pacote({ corpo: ESTRANHO });
  const corpo0 = original['word/document.xml'];
  // Saved without a change, no part changes, the body neither.
  const simples = await abrirEditarSalvar(original);
  for (const [nome, conteudo] of Object.entries(original)) {
    assert.ok(Buffer.from(simples.partes.get(nome)).equals(Buffer.from(conteudo)), `${nome} mudou sem mudança`);
  }
  // After an edit of the last paragraph only that element changes: the table, the paragraph before it and the text
  // between the elements are as they were.
  const editado = await abrirEditarSalvar(original, trocas(['Fim', 'Fim de tudo']));
  const xml = textoDaParte(editado.partes, 'word/document.xml');
  const antes = elementosDoCorpo(corpo0);
  const depois = elementosDoCorpo(xml);
  assert.deepEqual(depois.elementos.slice(0, 2), antes.elementos.slice(0, 2));
  assert.match(depois.elementos[2], /Fim de tudo/);
  assert.deepEqual(depois.elementos.slice(3), antes.elementos.slice(3));
  assert.equal(xml.slice(0, xml.indexOf(depois.elementos[2])), corpo0.slice(0, corpo0.indexOf(antes.elementos[2])));
  assert.equal(depois.depois, antes.depois);
  for (const [nome, conteudo] of Object.entries(original)) {
    if (nome !== 'word/document.xml') assert.ok(Buffer.from(editado.partes.get(nome)).equals(Buffer.from(conteudo)), `${nome} mudou`);
  }
  assert.deepEqual(problemasDoPacote(editado.partes), []);
});

test('um parágrafo mudado guarda, nos seus lugares, o link, a nota, a âncora do comentário; o resto fica como era', async () => {
  // "XYZ" typed inside "comentado", and "!" at the end of the first paragraph.
  const r = await abrirEditarSalvar(pacote(), new Function(`return async (dados) => {
    ${INSERIR}
    const fluxo = dados.body.dataStream;
    inserir(dados, fluxo.indexOf('comentado') + 'comen'.length, 'XYZ');
    return inserir(dados, fluxo.indexOf('\\r'), '!');
  }`)());
  const corpo = textoDaParte(r.partes, 'word/document.xml');
  const pecas = pecasDosParagrafos(corpo);
  assert.equal(pecas[0], 'Siobhan| |is!');
  assert.equal(pecas[4], 'hyperlink:rLink|link| nota|<footnoteReference>| e |<commentRangeStart>|comenXYZtado|<commentRangeEnd>|<commentReference>| fim');
  // The paragraphs left alone are as they were, and so is every other part.
  assert.deepEqual(pecas.slice(1, 4), pecasDosParagrafos(pacote()['word/document.xml']).slice(1, 4));
  assert.match(corpo, /<w:r><w:rPr><w:b\/><\/w:rPr><w:t xml:space="preserve">Siobhan<\/w:t><\/w:r>/); // its run's own properties
  assert.match(corpo, /<w:r><w:rPr><w:vertAlign w:val="superscript"\/><\/w:rPr><w:footnoteReference w:id="1"\/><\/w:r>/);
  assert.equal(contagensDoCorpo(corpo).secao, SECAO);
  assert.ok(Buffer.from(r.partes.get('word/_rels/document.xml.rels')).equals(Buffer.from(pacote()['word/_rels/document.xml.rels'])));
  assert.deepEqual(problemasDoPacote(r.partes), []);
});

test('um link para um lugar do documento, num parágrafo mudado, continua apontando para o lugar', async () => {
  const corpo = '<w:p><w:hyperlink w:anchor="fim"><w:r><w:t>ir ao fim</w:t></w:r></w:hyperlink></w:p><w:p><w:bookmarkStart w:id="1" w:name="fim"/><w:r><w:t>fim</w:t></w:r><w:bookmarkEnd w:id="1"/></w:p>';
  const r = await abrirEditarSalvar(pacote({ corpo }), new Function(`return async (dados) => {
    ${INSERIR}
    return inserir(dados, dados.body.dataStream.indexOf(' ao'), '!');
  }`)());
  const xml = textoDaParte(r.partes, 'word/document.xml');
  assert.match(xml, /<w:hyperlink w:anchor="fim" w:history="1"><w:r><w:t xml:space="preserve">ir! ao fim<\/w:t><\/w:r><\/w:hyperlink>/);
  assert.ok(Buffer.from(r.partes.get('word/_rels/document.xml.rels')).equals(Buffer.from(pacote()['word/_rels/document.xml.rels'])));
});

test('apagar o parágrafo de um marcador passa o marcador ao parágrafo seguinte', async () => {
  const r = await abrirEditarSalvar(pacote(), new Function(`return async (dados) => {
    ${APAGAR}
    const de = dados.body.dataStream.indexOf('marcado');
    return apagar(dados, de, de + 'marcado\\r'.length);
  }`)());
  const pecas = pecasDosParagrafos(textoDaParte(r.partes, 'word/document.xml'));
  assert.equal(pecas.length, 7);
  assert.equal(pecas[5], '<bookmarkStart>|<bookmarkEnd>|<drawing>');
});

test('apagar o parágrafo que fecha uma seção não junta as seções: a quebra passa ao parágrafo de antes', async () => {
  const quebra = '<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/></w:sectPr>';
  const casos = [
    {
      nome: 'depois de um parágrafo',
      corpo: `<w:p><w:r><w:t>zero</w:t></w:r></w:p><w:p><w:pPr><w:jc w:val="center"/>${quebra}</w:pPr><w:r><w:t>um</w:t></w:r></w:p><w:p><w:r><w:t>dois</w:t></w:r></w:p>`,
      pecas: ['zero', 'dois'],
      comQuebra: /<w:p><w:pPr>(<w:sectPr>.*?<\/w:sectPr>)<\/w:pPr><w:r><w:t>zero<\/w:t>/,
    },
    {
      // A table cannot hold the break: an empty paragraph keeps it where it was.
      nome: 'depois de uma tabela',
      corpo: `<w:tbl><w:tr><w:tc><w:p><w:r><w:t>zero</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:pPr>${quebra}</w:pPr><w:r><w:t>um</w:t></w:r></w:p><w:p><w:r><w:t>dois</w:t></w:r></w:p>`,
      pecas: ['zero', '', 'dois'],
      comQuebra: /<\/w:tbl><w:p><w:pPr>(<w:sectPr>.*?<\/w:sectPr>)<\/w:pPr><\/w:p><w:p>/,
    },
  ];
  for (const caso of casos) {
    const r = await abrirEditarSalvar(pacote({ corpo: caso.corpo }), new Function(`return async (dados) => {
      ${APAGAR}
      const de = dados.body.dataStream.indexOf('um\\r');
      return apagar(dados, de, de + 'um\\r'.length);
    }`)());
    const xml = textoDaParte(r.partes, 'word/document.xml');
    assert.deepEqual(pecasDosParagrafos(xml), caso.pecas, caso.nome);
    assert.equal(caso.comQuebra.exec(xml)?.[1], quebra, caso.nome);
    // Both sections are still there: the one the break closed and the body's last.
    assert.equal(contagensDoCorpo(xml).sectPr, 2, caso.nome);
  }
});

test('um título, uma lista e uma imagem novos trazem o estilo, a numeração, a parte da imagem e as relações que pedem', async () => {
  const casos = [
    { nome: 'com numeração', numeracao: true },
    { nome: 'sem numeração no pacote', numeracao: false },
  ];
  for (const caso of casos) {
    const r = await abrirEditarSalvar(pacote({ numeracao: caso.numeracao }), async (_dados, doc) => {
      await doc.aplicar([
        { tipo: 'inserir_depois', i: 0, paragrafos: [{ estilo: 'titulo1', texto: 'Novo título' }, { estilo: 'lista_numerada', texto: 'Um item' }] },
      ]);
      // A picture not in the file, as the editor holds one.
      const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      const dados = doc.dadosAtuais();
      const fluxo = dados.body.dataStream;
      const pos = fluxo.indexOf('último');
      dados.body.dataStream = `${fluxo.slice(0, pos)}\b${fluxo.slice(pos)}`;
      for (const lista of ['paragraphs', 'sectionBreaks', 'customBlocks']) for (const x of dados.body[lista] || []) if (x.startIndex >= pos) x.startIndex += 1;
      for (const t of dados.body.textRuns || []) { if (t.st >= pos) t.st += 1; if (t.ed > pos) t.ed += 1; }
      (dados.body.customBlocks ||= []).push({ startIndex: pos, blockId: 'nova' });
      dados.drawings = { ...(dados.drawings || {}), nova: { drawingId: 'nova', source: `data:image/png;base64,${png}`, docTransform: { size: { width: 20, height: 10 } } } };
      return dados;
    });
    const corpo = textoDaParte(r.partes, 'word/document.xml');
    assert.deepEqual(problemasDoPacote(r.partes), [], caso.nome);
    const estilos = textoDaParte(r.partes, 'word/styles.xml');
    const id = /<w:style w:type="paragraph" w:styleId="([^"]+)"><w:name w:val="heading 1"\/>/.exec(estilos)?.[1];
    assert.ok(id, caso.nome);
    assert.match(corpo, new RegExp(`<w:pStyle w:val="${id}"/></w:pPr><w:r><w:t xml:space="preserve">Novo título</w:t>`), caso.nome);
    const numero = /<w:numPr><w:ilvl w:val="0"\/><w:numId w:val="(\d+)"\/><\/w:numPr><\/w:pPr><w:r><w:t xml:space="preserve">Um item/.exec(corpo)?.[1];
    assert.ok(numero, caso.nome);
    const numeracao = textoDaParte(r.partes, 'word/numbering.xml');
    const abstrata = new RegExp(`<w:num w:numId="${numero}"><w:abstractNumId w:val="(\\d+)"/>`).exec(numeracao)?.[1];
    assert.match(numeracao, new RegExp(`<w:abstractNum w:abstractNumId="${abstrata}">.*?<w:numFmt w:val="decimal"/>`), caso.nome);
    // The old list keeps its numbering; the untouched paragraphs are as they were.
    if (caso.numeracao) assert.equal((corpo.match(/<w:numId w:val="1"\/>/g) || []).length, 2, caso.nome);
    const rel = /<a:blip r:embed="([^"]+)"\/>/g;
    const ids = [...corpo.matchAll(rel)].map((m) => m[1]);
    assert.equal(ids.length, 2, caso.nome);
    assert.equal(ids[0], 'rImg', caso.nome);
    const rels = textoDaParte(r.partes, 'word/_rels/document.xml.rels');
    const alvo = new RegExp(`Id="${ids[1]}" Type="${REL}/image" Target="([^"]+)"`).exec(rels)?.[1];
    assert.ok(r.partes.get(`word/${alvo}`)?.length > 0, caso.nome);
  }
});

// --- text boxes ---

const PERDA_DA_BORDA = 'o que você mudar numa caixa de texto ao juntar ou separar parágrafos na borda dela (a caixa fica como era, e o texto mudado fica fora dela)';
const PERDA_DAS_COPIAS = 'o que você mudar nas caixas de texto cujas duas cópias do texto diferem (elas ficam como eram, e o texto mudado fica fora delas)';
const NS_CAIXA = 'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
  + 'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" xmlns:v="urn:schemas-microsoft-com:vml"';
const paragrafo = (texto) => `<w:p><w:r><w:t xml:space="preserve">${texto}</w:t></w:r></w:p>`;
// A text box as Word saves it: a drawing, and the same paragraphs again in an old-style shape for readers of the
// fallback (`reserva`, when it differs: the old-style copy of a box inside this one is an old-style box).
const caixaDupla = (paragrafos, reserva = paragrafos) => `<w:r><mc:AlternateContent ${NS_CAIXA}><mc:Choice Requires="wps"><w:drawing>`
  + '<wp:anchor><wp:extent cx="914400" cy="457200"/><wp:docPr id="90" name="Caixa"/><a:graphic>'
  + '<a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:txbx>'
  + `<w:txbxContent>${paragrafos}</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor>`
  + `</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>${reserva}</w:txbxContent></v:textbox>`
  + '</v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>';
// An old-style box only.
const caixaVml = (paragrafos) => `<w:r><w:pict><v:shape ${NS_CAIXA}><v:textbox><w:txbxContent>${paragrafos}</w:txbxContent></v:textbox></v:shape></w:pict></w:r>`;

// The paragraphs of a part, as texts: those of each text box content (in the order the contents open, each with
// the copy it is in: 'Choice', 'Fallback' or '' for a box without one) and those outside any box, in order.
function textosDasCaixas(xml) {
  const caixas = [];
  const corpo = [];
  const copias = [];
  const dentro = []; // the box contents open
  const abertos = []; // the paragraphs open: {dono, texto}
  const fechar = (p) => (p.dono ? p.dono.paragrafos : corpo).push(p.texto);
  for (const m of xml.matchAll(/<(\/?)(mc:Choice|mc:Fallback|w:txbxContent|w:p)(?=[\s/>])[^>]*?(\/?)>|<w:t(?:\s[^>]*)?>([^<]*)<\/w:t>/g)) {
    const [, fim, nome, vazio, texto] = m;
    if (texto !== undefined) { if (abertos.length) abertos.at(-1).texto += texto.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&'); continue; }
    if (nome.startsWith('mc:')) { if (fim) copias.pop(); else copias.push(nome.slice(3)); continue; }
    if (nome === 'w:txbxContent') {
      if (fim) dentro.pop();
      else { const c = { copia: copias.at(-1) || '', paragrafos: [] }; caixas.push(c); dentro.push(c); }
      continue;
    }
    if (vazio) fechar({ dono: dentro.at(-1), texto: '' });
    else if (fim) fechar(abertos.pop());
    else abertos.push({ dono: dentro.at(-1), texto: '' });
  }
  return { caixas: caixas.map((c) => [c.copia, ...c.paragrafos]), corpo };
}

// An edit of the editor's text: `de` (text in the stream, its first match) replaced by `para`, the stream's indices
// moved as the editor moves them.
const TROCAR = `function trocar(dados, de, para) {
  ${INSERIR}
  ${APAGAR}
  const pos = dados.body.dataStream.indexOf(de);
  if (pos < 0) throw new Error('não está no texto: ' + de);
  inserir(dados, pos + de.length, para);
  return apagar(dados, pos, pos + de.length);
}`;
const trocas = (...pares) => new Function(`return async (dados) => {
  ${TROCAR}
  for (const [de, para] of ${JSON.stringify(pares)}) trocar(dados, de, para);
  return dados;
}`)();
// AI edits (the editor's own paragraph commands).
const acoes = (lista) => new Function(`return async (_dados, doc) => { await doc.aplicar(${JSON.stringify(lista)}); }`)();

test('o que se muda numa caixa de texto é gravado nela, nas duas cópias, e volta ao abrir de novo', async () => {
  const [U, D] = [paragrafo('Um'), paragrafo('Dois')];
  const ancora = (caixas) => `<w:p><w:r><w:t>a</w:t></w:r>${caixas}</w:p>`;
  const depois = paragrafo('Depois');
  const formatos = '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Forte</w:t></w:r><w:r><w:rPr><w:i/><w:color w:val="C00000"/></w:rPr>'
    + '<w:t xml:space="preserve"> e leve</w:t></w:r></w:p>';
  // A box in a box: the drawing's copy holds the inner box as a drawing with its own fallback, the old-style copy as
  // an old-style box.
  const dentroDeCaixa = (dentro) => ancora(caixaDupla(`${paragrafo('Fora')}<w:p><w:r><w:t>Meio</w:t></w:r>${caixaDupla(dentro)}</w:p>`,
    `${paragrafo('Fora')}<w:p><w:r><w:t>Meio</w:t></w:r>${caixaVml(dentro)}</w:p>`)) + depois;
  const casos = [
    {
      nome: 'um parágrafo mudado',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: trocas(['Dois', 'Dois e mais']),
      caixas: [['Choice', 'Um', 'Dois e mais'], ['Fallback', 'Um', 'Dois e mais']],
      corpoSalvo: ['a', 'Depois'],
    },
    {
      // Each run keeps its own properties, in both copies.
      nome: 'trechos de formatos diferentes',
      corpo: ancora(caixaDupla(formatos)) + depois,
      editar: trocas(['For', 'ForXY'], [' e l', ' e muito l']),
      caixas: [['Choice', 'ForXYte e muito leve'], ['Fallback', 'ForXYte e muito leve']],
      corpoSalvo: ['a', 'Depois'],
      xml: [/<w:r><w:rPr><w:b\/><\/w:rPr><w:t xml:space="preserve">ForXYte<\/w:t><\/w:r><w:r><w:rPr><w:i\/><w:color w:val="C00000"\/><\/w:rPr><w:t xml:space="preserve"> e muito leve<\/w:t><\/w:r>/g, 2],
    },
    {
      nome: 'caixa dentro de caixa',
      corpo: dentroDeCaixa(paragrafo('Dentro')),
      editar: trocas(['Fora', 'Por fora'], ['Dentro', 'Bem dentro']),
      caixas: [['Choice', 'Por fora', 'Meio'], ['Choice', 'Bem dentro'], ['Fallback', 'Bem dentro'], ['Fallback', 'Por fora', 'Meio'], ['Fallback', 'Bem dentro']],
      corpoSalvo: ['a', 'Depois'],
    },
    {
      // Each goes into the box of the paragraph after it.
      nome: 'parágrafos novos numa caixa dentro de caixa e na de fora',
      corpo: dentroDeCaixa(paragrafo('Dentro') + paragrafo('Fundo')),
      editar: acoes([{ tipo: 'inserir_depois', i: 1, paragrafos: [{ texto: 'Novo fora' }] }, { tipo: 'inserir_depois', i: 3, paragrafos: [{ texto: 'Novo dentro' }] }]),
      caixas: [['Choice', 'Fora', 'Novo fora', 'Meio'], ['Choice', 'Dentro', 'Novo dentro', 'Fundo'], ['Fallback', 'Dentro', 'Novo dentro', 'Fundo'],
        ['Fallback', 'Fora', 'Novo fora', 'Meio'], ['Fallback', 'Dentro', 'Novo dentro', 'Fundo']],
      corpoSalvo: ['a', 'Depois'],
    },
    {
      nome: 'várias caixas num parágrafo, e o parágrafo mudado também',
      corpo: ancora(caixaDupla(U) + caixaVml(D)) + depois,
      editar: trocas(['a\r', 'a!\r'], ['Um', 'Um só'], ['Dois', 'Dois só']),
      caixas: [['Choice', 'Um só'], ['Fallback', 'Um só'], ['', 'Dois só']],
      corpoSalvo: ['a!', 'Depois'],
    },
    {
      nome: 'caixa numa célula',
      corpo: `<w:tbl><w:tr><w:tc>${ancora(caixaDupla(U))}</w:tc><w:tc>${paragrafo('outra')}</w:tc></w:tr></w:tbl>${depois}`,
      editar: trocas(['Um', 'Um na célula']),
      caixas: [['Choice', 'Um na célula'], ['Fallback', 'Um na célula']],
      corpoSalvo: ['a', 'outra', 'Depois'],
    },
    {
      // Between two of the box's paragraphs it goes in; after its last one it stays out, where the editor showed it.
      nome: 'parágrafos novos',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: acoes([{ tipo: 'inserir_depois', i: 1, paragrafos: [{ texto: 'Novo' }] }, { tipo: 'inserir_depois', i: 2, paragrafos: [{ texto: 'Fora' }] }]),
      caixas: [['Choice', 'Um', 'Novo', 'Dois'], ['Fallback', 'Um', 'Novo', 'Dois']],
      corpoSalvo: ['a', 'Fora', 'Depois'],
    },
    {
      // Split in two, the box's last paragraph gives the box two.
      nome: 'o último parágrafo da caixa partido em dois',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: trocas(['Dois', 'Do\ris']),
      caixas: [['Choice', 'Um', 'Do', 'is'], ['Fallback', 'Um', 'Do', 'is']],
      corpoSalvo: ['a', 'Depois'],
    },
    {
      nome: 'um parágrafo apagado',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: acoes([{ tipo: 'apagar', i: 1 }]),
      caixas: [['Choice', 'Dois'], ['Fallback', 'Dois']],
      corpoSalvo: ['a', 'Depois'],
    },
    {
      // The box keeps an empty paragraph: a box's content cannot be empty.
      nome: 'todos os parágrafos da caixa apagados',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: acoes([{ tipo: 'apagar', i: 1 }, { tipo: 'apagar', i: 2 }]),
      caixas: [['Choice', ''], ['Fallback', '']],
      corpoSalvo: ['a', 'Depois'],
      texto: 'a\r\rDepois\r\n', // read back, the box's empty paragraph
    },
    {
      // Its text goes; the box, whose paragraphs are still there, stays in an empty paragraph.
      nome: 'o parágrafo da âncora apagado',
      corpo: paragrafo('Antes') + ancora(caixaDupla(U + D)) + depois,
      editar: acoes([{ tipo: 'apagar', i: 1 }]),
      caixas: [['Choice', 'Um', 'Dois'], ['Fallback', 'Um', 'Dois']],
      corpoSalvo: ['Antes', '', 'Depois'],
      texto: 'Antes\r\rUm\rDois\rDepois\r\n', // read back, the empty paragraph that holds the box
    },
    {
      // The last paragraph of the box joined to the one after it: which side the text belongs to is not known, so
      // the box stays as it was (what perdas says) and the joined text is written out of it.
      nome: 'parágrafos juntados na borda da caixa',
      corpo: ancora(caixaDupla(U + D)) + depois,
      editar: trocas(['Dois\rDepois', 'Dois Depois']),
      caixas: [['Choice', 'Um', 'Dois'], ['Fallback', 'Um', 'Dois']],
      corpoSalvo: ['a', 'Dois Depois'],
      texto: 'a\rUm\rDois\rDois Depois\r\n',
    },
    {
      // Which copy holds the text the person saw is not known: both stay, and the changed text is written out of them.
      nome: 'caixa cujas cópias diferem',
      corpo: ancora(caixaDupla(U, paragrafo('Um antigo'))) + depois,
      editar: trocas(['Um', 'Um novo']),
      caixas: [['Choice', 'Um'], ['Fallback', 'Um antigo']],
      corpoSalvo: ['a', 'Um novo', 'Depois'],
      texto: 'a\rUm\rUm novo\rDepois\r\n',
      perdas: [PERDA_DA_BORDA, PERDA_DAS_COPIAS],
    },
  ];
  for (const caso of casos) {
    const r = await abrirEditarSalvar(pacote({ corpo: caso.corpo }), caso.editar);
    const xml = textoDaParte(r.partes, 'word/document.xml');
    assert.deepEqual(r.perdas, caso.perdas ?? [PERDA_DA_BORDA], caso.nome);
    const salvo = textosDasCaixas(xml.slice(xml.indexOf('<w:body>')));
    assert.deepEqual(salvo.caixas, caso.caixas, caso.nome);
    assert.deepEqual(salvo.corpo, caso.corpoSalvo, caso.nome);
    if (caso.xml) assert.equal(xml.match(caso.xml[0])?.length, caso.xml[1], caso.nome);
    assert.deepEqual(problemasDoPacote(r.partes), [], caso.nome);
    // Opened again, the editor shows what it showed when saved.
    const reaberto = await abrirEditarSalvar(Object.fromEntries(r.partes));
    assert.equal(reaberto.texto, caso.texto ?? r.editado, caso.nome);
  }
});

// Real files with text boxes saved with a fallback (the sample has the first, the whole set the second): a missing
// one fails the test.
const REAIS_COM_CAIXAS = ['oxsdk--Document.docx', 'oxsdk--Complex01.docx'];

test('um arquivo real com caixas de texto: o texto mudado numa caixa é gravado nela, e o resto fica como era', async () => {
  const [de, para] = ['Here is a text box.', 'Here is an edited text box.'];
  for (const { nome, caminho } of REAIS_COM_CAIXAS.map(arquivoDoCorpus)) {
    const original = await lerPartes(await lerArquivo(caminho));
    const xml0 = textoDaParte(original, 'word/document.xml');
    const r = await abrirEditarSalvar(Object.fromEntries(original), trocas([de, para]));
    const xml = textoDaParte(r.partes, 'word/document.xml');
    // Both copies of the box hold the new text; the old text is nowhere.
    assert.equal(xml.split(para).length - 1, 2, nome);
    assert.ok(!xml.includes(de), nome);
    // The other boxes and the body: every paragraph as it was, save the one changed.
    const antes = textosDasCaixas(xml0.slice(xml0.indexOf('<w:body>')));
    const depois = textosDasCaixas(xml.slice(xml.indexOf('<w:body>')));
    assert.deepEqual(depois.caixas, antes.caixas.map((l) => l.map((t) => (t === de ? para : t))), nome);
    assert.deepEqual(depois.corpo, antes.corpo, nome);
    assert.deepEqual(contagensDoCorpo(xml), contagensDoCorpo(xml0), nome);
    for (const [parte, conteudo] of original) {
      if (parte !== 'word/document.xml') assert.ok(Buffer.from(r.partes.get(parte)).equals(Buffer.from(conteudo)), `${nome}: ${parte} mudou`);
    }
    assert.deepEqual(problemasDoPacote(r.partes), [], nome);
    // Opened again, it shows what the editor showed when saved: the opened text with the one change.
    assert.equal(r.editado, r.texto.replace(de, para), nome);
    assert.equal((await abrirEditarSalvar(Object.fromEntries(r.partes))).texto, r.editado, nome);
  }
});

test('o que um salvamento não guarda vai em perdas, pelo que o arquivo tem', async () => {
  const caixa = '<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent><w:p><w:r><w:t>Capa</w:t></w:r></w:p>'
    + '</w:txbxContent></v:textbox></v:shape></w:pict></w:r>';
  const casos = [
    { nome: 'nada', corpo: '<w:p><w:r><w:t>a</w:t></w:r></w:p>', perdas: [] },
    { nome: 'caixa de texto', corpo: `<w:p>${caixa}<w:r><w:t>a</w:t></w:r></w:p>`, perdas: [PERDA_DA_BORDA], texto: 'a\rCapa\r\n' },
    {
      nome: 'caixa de texto com cópias diferentes',
      corpo: `<w:p><w:r><w:t>a</w:t></w:r>${caixaDupla(paragrafo('Capa'), paragrafo('Capa antiga'))}</w:p>`,
      perdas: [PERDA_DA_BORDA, PERDA_DAS_COPIAS],
      texto: 'a\rCapa\r\n',
    },
    { nome: 'alteração controlada', corpo: '<w:p><w:ins w:id="1" w:author="Ana"><w:r><w:t>a</w:t></w:r></w:ins></w:p>', perdas: ['as marcas de alterações controladas dos parágrafos que você mudar'] },
    { nome: 'campo simples', corpo: '<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>', perdas: ['os campos simples dos parágrafos que você mudar'] },
    { nome: 'controle no parágrafo', corpo: '<w:p><w:sdt><w:sdtContent><w:r><w:t>a</w:t></w:r></w:sdtContent></w:sdt></w:p>', perdas: ['os controles de conteúdo dentro dos parágrafos que você mudar'] },
    { nome: 'controle em volta do parágrafo', corpo: '<w:sdt><w:sdtContent><w:p><w:r><w:t>a</w:t></w:r></w:p></w:sdtContent></w:sdt>', perdas: [] },
  ];
  for (const caso of casos) {
    const r = await abrirEditarSalvar(pacote({ corpo: caso.corpo }));
    assert.deepEqual(r.perdas, caso.perdas, caso.nome);
    if (caso.texto) assert.equal(r.texto, caso.texto, caso.nome);
    // Saved without a change, even these keep all they had.
    assert.deepEqual(contagensDoCorpo(textoDaParte(r.partes, 'word/document.xml')), contagensDoCorpo(pacote({ corpo: caso.corpo })['word/document.xml']), caso.nome);
  }
});

// The body part of what the page's editor saves now.
async function corpoExportado(p) {
  const salvo = await p.evaluate(async () => {
    const bytes = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  });
  return textoDaParte(await lerPartes(Buffer.from(salvo, 'base64')), 'word/document.xml');
}

// Until the editor has laid the pages out, the opening's veil lies over it (a click there reaches no page and the
// keys after it no editor): a test that clicks and types into a document it just opened waits for it to go.
function paginasMontadas(p) {
  return p.waitForFunction(() => !document.querySelector('.qel-documento-abrindo'), null, { timeout: 60000 });
}

test('digitado no editor, num parágrafo vazio e dentro de um trecho, o texto vai sem caractere invisível e sem cor que ninguém escolheu', async () => {
  const corpo = '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Forte</w:t></w:r></w:p><w:p/>';
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate(async (b64) => {
      const doc = await import('/office/documento/editor.js');
      await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'teste.docx');
    }, b64(await bytesDe(pacote({ corpo }))));
    await paginasMontadas(p);
    // Into the empty paragraph at the end, then at the start of the bold run, as a person types.
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+End');
    await p.keyboard.type('Novo');
    await p.keyboard.press('Control+Home');
    await p.keyboard.type('X');
    await p.waitForFunction(() => /^XForte\r\u200b?Novo\u200b?\r/.test(window.__qelTeste.texto()));
    const xml = await corpoExportado(p);
    const [forte, novo] = elementosDoCorpo(xml).elementos;
    assert.ok(!xml.includes('\u200b'), 'um espaço de largura zero foi gravado');
    assert.ok(!xml.includes('<w:color'), 'uma cor foi gravada');
    assert.equal(novo, '<w:p><w:r><w:t xml:space="preserve">Novo</w:t></w:r></w:p>');
    // What went into the bold run is bold as the run is: its own properties, no others.
    const corridas = [...forte.matchAll(/<w:r>(.*?)<w:t(?: [^>]*)?>([^<]*)<\/w:t><\/w:r>/g)];
    assert.equal(corridas.map((m) => m[2]).join(''), 'XForte');
    for (const m of corridas) assert.equal(m[1], '<w:rPr><w:b/></w:rPr>', forte);
    // A new document (written by the library) neither.
    await p.evaluate(() => window.__qelTeste.html('<p>um</p>'));
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+End');
    await p.keyboard.type(' dois');
    await p.waitForFunction(() => window.__qelTeste.texto().startsWith('um dois'));
    const xmlNovo = await corpoExportado(p);
    assert.match(xmlNovo, / dois/);
    assert.ok(!xmlNovo.includes('<w:color'), 'uma cor foi gravada no documento novo');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('um parágrafo da direita para a esquerda guarda a direção e o alinhamento do arquivo; o que se muda vai no sentido dele', async () => {
  const rtl = (texto, pPr = '') => `<w:p><w:pPr><w:bidi/>${pPr}</w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t>${texto}</w:t></w:r></w:p>`;
  const corpo = rtl('أولا', '<w:jc w:val="left"/>') + rtl('ثانيا', '<w:jc w:val="left"/>') + rtl('ثالثا');
  // The editor's alignments: 1 left, 2 centre, 3 right, as the page shows them.
  const alinhar = (de, para) => new Function(`return async (dados) => {
    ${TROCAR}
    trocar(dados, 'أولا', 'أولا جديد');
    const paragrafos = dados.body.paragraphs;
    paragrafos[1].paragraphStyle = { ...paragrafos[1].paragraphStyle, horizontalAlign: ${de} };
    paragrafos[2].paragraphStyle = { ...paragrafos[2].paragraphStyle, horizontalAlign: ${para} };
    return dados;
  }`)();
  const r = await abrirEditarSalvar(pacote({ corpo }), alinhar(2, 1));
  const [um, dois, tres] = elementosDoCorpo(textoDaParte(r.partes, 'word/document.xml')).elementos;
  // Its text changed, its properties as they were.
  assert.match(um, /^<w:p><w:pPr><w:bidi\/><w:jc w:val="left"\/><\/w:pPr><w:r><w:rPr><w:rtl\/><\/w:rPr><w:t xml:space="preserve">أولا جديد<\/w:t><\/w:r><\/w:p>$/);
  assert.match(dois, /<w:pPr><w:bidi\/><w:jc w:val="center"\/><\/w:pPr>/);
  // Put on the left by the person: the end of a right-to-left paragraph, "right" in the file.
  assert.match(tres, /<w:pPr><w:bidi\/><w:jc w:val="right"\/><\/w:pPr>/);
  // Opened again, each where the person put it.
  const reaberto = await noEditor(pagina, async ({ doc }, b64) => {
    await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'teste.docx');
    return doc.dadosAtuais().body.paragraphs.map((p) => [p.paragraphStyle?.horizontalAlign, p.paragraphStyle?.direction]);
  }, r.salvo);
  assert.deepEqual(reaberto, [[3, 2], [2, 2], [1, 2]]);
});

// Each character of a paragraph's text (its runs' text and tabs, inside links too) with the run properties it is
// written with: the w:rPr element's very text, '' for a run without one.
function formatoPorCaractere(paragrafo) {
  const entidades = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
  const r = [];
  for (const [corrida] of paragrafo.matchAll(/<w:r(?:\s[^>]*)?>(?:(?!<\/w:r>)[\s\S])*<\/w:r>/g)) {
    const rPr = /^<w:r(?:\s[^>]*)?>(<w:rPr(?:\/>|>[\s\S]*?<\/w:rPr>))?/.exec(corrida)[1] || '';
    for (const m of corrida.matchAll(/<w:t(?:\s[^>]*)?>([^<]*)<\/w:t>|<w:tab\/>/g)) {
      const texto = m[0].startsWith('<w:tab') ? '\t' : m[1].replace(/&(\w+);/g, (_, e) => entidades[e]);
      for (const c of texto) r.push([c, rPr]);
    }
  }
  return r;
}

// The body paragraph whose text (its runs' text and tabs) begins with `comeco`.
function paragrafoQueComeca(xml, comeco) {
  const achado = [...xml.matchAll(/<w:p[ >](?:(?!<\/w:p>)[\s\S])*<\/w:p>/g)].map(([p]) => p)
    .find((p) => formatoPorCaractere(p).map(([c]) => c).join('').startsWith(comeco));
  assert.ok(achado, `nenhum parágrafo começa com ${JSON.stringify(comeco)}`);
  return achado;
}

// A paragraph in the East Asian and complex-script fonts of the theme, as a program writes a mixed line: a CJK
// character and a Latin phrase in a character style, each run with font properties of its own, and a plain full stop.
const ESTILO_DE_CARACTERE = '<w:style w:type="character" w:styleId="Destaque"><w:name w:val="Destaque"/><w:rPr><w:i/></w:rPr></w:style>';
const LINHA_MISTA = '<w:p><w:r><w:rPr><w:rStyle w:val="Destaque"/><w:rFonts w:hint="eastAsia" w:cstheme="minorBidi"/><w:lang w:eastAsia="zh-CN"/></w:rPr><w:t>世</w:t></w:r>'
  + '<w:r><w:rPr><w:rStyle w:val="Destaque"/><w:rFonts w:cs="Times New Roman" w:cstheme="minorBidi"/></w:rPr><w:t xml:space="preserve"> This costs </w:t></w:r>'
  + '<w:r><w:t>.</w:t></w:r></w:p>';

// Regression: typing into a paragraph rewrote every run of it with the properties of the first run of the same look
// in the editor: "世" and " This costs " lost their character style and theme fonts, "." gained an East Asian font
// hint, and in an Arabic document Latin letters and digits gained w:rtl (which orders them right to left).
test('num parágrafo mudado, cada trecho que ninguém tocou guarda o seu w:rPr como era, e o texto digitado leva o do trecho em que entrou', async () => {
  const mista = pacote({ corpo: LINHA_MISTA + '<w:p><w:r><w:t>fim</w:t></w:r></w:p>' });
  mista['word/styles.xml'] = mista['word/styles.xml'].replace('</w:styles>', `${ESTILO_DE_CARACTERE}</w:styles>`);
  const arabe = await lerArquivo(arquivoDoCorpus('poi--stress011.docx').caminho);
  const casos = [
    // [file, what the paragraph's text begins with, where the keys go in it, what is typed]
    { nome: 'linha mista, no começo', bytes: await bytesDe(mista), comeco: '世 This', em: 0, digitado: 'Novo ' },
    { nome: 'linha mista, no meio do trecho latino', bytes: await bytesDe(mista), comeco: '世 This', em: 6, digitado: ' really' },
    { nome: 'linha mista, no fim', bytes: await bytesDe(mista), comeco: '世 This', em: 13, digitado: ' Fim' },
    { nome: 'árabe, a cota latina', bytes: arabe, comeco: 'CRC/C/GC/20', em: 0, digitado: 'Qel ' },
    { nome: 'árabe, um parágrafo com números, depois das tabulações', bytes: arabe, comeco: '\t\tالتعليق العام', em: 2, digitado: 'كلمة ' },
    { nome: 'árabe, um parágrafo com números, no fim', bytes: arabe, comeco: '\t\tالتعليق العام', em: 'fim', digitado: ' 2024' },
  ];
  for (const c of casos) {
    const p = await abrirDocumento(navegador, servidor);
    try {
      const original = await p.evaluate(async (b64) => {
        const doc = await import('/office/documento/editor.js');
        await doc.abrirArquivo(Uint8Array.from(atob(b64), (x) => x.charCodeAt(0)), 'teste.docx');
        return window.__qelTeste.texto();
      }, b64(c.bytes));
      const antes = formatoPorCaractere(paragrafoQueComeca(textoDaParte(await lerPartes(Buffer.from(c.bytes)), 'word/document.xml'), c.comeco));
      const em = c.em === 'fim' ? antes.length : c.em;
      const comeco = c.comeco.replace(/^\t+/, '');
      const inicio = original.indexOf(comeco) - (c.comeco.length - comeco.length);
      assert.ok(inicio >= 0, c.nome);
      await paginasMontadas(p);
      const caixa = await p.locator('#editor canvas').first().boundingBox();
      await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
      await p.evaluate((pos) => window.__qelTeste.selecionar(pos), inicio + em);
      await p.keyboard.type(c.digitado);
      await p.waitForFunction((t) => window.__qelTeste.texto().includes(t), c.digitado);
      const textoAntes = antes.map(([x]) => x).join('');
      const novoComeco = textoAntes.slice(0, em) + c.digitado + textoAntes.slice(em, em + 3);
      const depois = formatoPorCaractere(paragrafoQueComeca(await corpoExportado(p), c.em === 'fim' ? textoAntes : novoComeco));
      // The text as it was with the keys where they went; every character that was there with its run's very
      // properties; the typed ones with those of the run they went into (the one before them, or the one after).
      const n = [...c.digitado].length;
      assert.deepEqual(depois.map(([x]) => x).join(''), textoAntes.slice(0, em) + c.digitado + textoAntes.slice(em), c.nome);
      assert.deepEqual([...depois.slice(0, em), ...depois.slice(em + n)], antes, c.nome);
      const vizinhos = [antes[em - 1]?.[1], antes[em]?.[1]].filter((v) => v !== undefined);
      const digitados = depois.slice(em, em + n);
      assert.ok(vizinhos.includes(digitados[0][1]), `${c.nome}: ${digitados[0][1]} não é de ${vizinhos.join(' nem ')}`);
      for (const [x, rPr] of digitados) assert.equal(rPr, digitados[0][1], `${c.nome}: ${x}`);
      assert.deepEqual(p.erros, [], c.nome);
    } finally {
      await p.fechar();
    }
  }
});
