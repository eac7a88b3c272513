// Saving a presentation that came from a file, in Chromium (the reader and the writer use the page's XML parser):
// a hand-written 16:9 package with a layout and a master, notes, a group, a table, a picture, an animation and a
// link between slides is read (placeholders take their layout's box and size), saved untouched (every part as it
// was), and saved after each kind of edit: only what was edited changes, and the package stays whole.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { lerPartes } from './office-corpus.mjs';
import { problemasDoPacote, slidesEmOrdem, textoDoSlide } from './office-apresentacao-pacote.mjs';

let servidor;
let navegador;
let pagina;

const BIBLIOTECA = new URL('../../node_modules/pptxgenjs/dist/pptxgen.bundle.js', import.meta.url);

const NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
  + 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
  + 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';
const T = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const rels = (lista) => '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + lista.map(([id, tipo, alvo, extra = '']) => `<Relationship Id="${id}" Type="${T}${tipo}" Target="${alvo}"${extra}/>`).join('') + '</Relationships>';
const xfrm = (x, y, cx, cy) => `<a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`;
const arvore = (conteudo) => '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
  + conteudo + '</p:spTree>';
const ph = (id, tipo, idx, spPr, corpo) => `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="ph${id}"/><p:cNvSpPr/><p:nvPr><p:ph${tipo ? ` type="${tipo}"` : ''}${idx ? ` idx="${idx}"` : ''}/></p:nvPr></p:nvSpPr>`
  + `<p:spPr>${spPr}</p:spPr>${corpo}</p:sp>`;
const corpo = (paragrafos, lst = '') => `<p:txBody><a:bodyPr/>${lst ? `<a:lstStyle>${lst}</a:lstStyle>` : '<a:lstStyle/>'}${paragrafos}</p:txBody>`;
const CT = 'application/vnd.openxmlformats-officedocument.presentationml.';
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const GIF = 'R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

const GRUPO = '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="grupo"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
  + `<p:sp><p:nvSpPr><p:cNvPr id="6" name="dentro"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>${xfrm(0, 0, 100, 100)}</p:spPr>${corpo('<a:p><a:r><a:t>no grupo</a:t></a:r></a:p>')}</p:sp></p:grpSp>`;
const TABELA = '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="7" name="tabela"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
  + '<p:xfrm><a:off x="1270000" y="3810000"/><a:ext cx="5080000" cy="1270000"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
  + '<a:tbl><a:tblPr firstRow="1"/><a:tblGrid><a:gridCol w="2540000"/><a:gridCol w="2540000"/></a:tblGrid>'
  + '<a:tr h="635000"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>cidade</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>gente</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr>'
  + '<a:tr h="635000"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Recife</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>1,5 milhão</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr>'
  + '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>';
const FOTO = `<p:pic><p:nvPicPr><p:cNvPr id="8" name="foto"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId3"/></p:blipFill><p:spPr>${xfrm(8890000, 635000, 1270000, 1270000)}</p:spPr></p:pic>`;
// The picture fades in on a click.
const ANIMACAO = '<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot"><p:childTnLst><p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>'
  + '<p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst><p:par><p:cTn id="4" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>'
  + '<p:par><p:cTn id="5" presetID="10" presetClass="entr" presetSubtype="0" fill="hold" nodeType="clickEffect"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>'
  + '<p:animEffect transition="in" filter="fade"><p:cBhvr><p:cTn id="6" dur="500"/><p:tgtEl><p:spTgt spid="8"/></p:tgtEl></p:cBhvr></p:animEffect>'
  + '</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>'
  + '</p:childTnLst></p:cTn><p:prevCondLst/><p:nextCondLst/></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>';

// 16:9 (12,192,000 EMU wide: 12,700 EMU per slide pixel).
const PACOTE = {
  '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    + '<Default Extension="png" ContentType="image/png"/>'
    + `<Override PartName="/ppt/presentation.xml" ContentType="${CT}presentation.main+xml"/>`
    + `<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="${CT}slideMaster+xml"/>`
    + `<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="${CT}slideLayout+xml"/>`
    + `<Override PartName="/ppt/slides/slide1.xml" ContentType="${CT}slide+xml"/><Override PartName="/ppt/slides/slide2.xml" ContentType="${CT}slide+xml"/>`
    + `<Override PartName="/ppt/notesSlides/notesSlide1.xml" ContentType="${CT}notesSlide+xml"/>`
    + '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>',
  '_rels/.rels': rels([['rId1', 'officeDocument', 'ppt/presentation.xml'], ['rId2', 'extended-properties', 'docProps/app.xml']]),
  'docProps/app.xml': '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Slides>2</Slides></Properties>',
  'ppt/presentation.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:presentation ${NS}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>`
    + '<p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/></p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
    + '<p:defaultTextStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></p:defaultTextStyle></p:presentation>',
  'ppt/_rels/presentation.xml.rels': rels([['rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'], ['rId2', 'slide', 'slides/slide1.xml'], ['rId3', 'slide', 'slides/slide2.xml']]),
  'ppt/slideMasters/slideMaster1.xml': `<?xml version="1.0"?><p:sldMaster ${NS}><p:cSld>${arvore(
    ph(2, 'title', null, xfrm(0, 0, 12192000, 1270000), corpo(''))
    + ph(3, 'body', '1', xfrm(635000, 1905000, 10922000, 3810000), corpo('')))}</p:cSld>`
    + '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>'
    + '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4400"/></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr sz="2800"/></a:lvl1pPr><a:lvl2pPr><a:defRPr sz="2400" i="1"/></a:lvl2pPr></p:bodyStyle></p:txStyles></p:sldMaster>',
  'ppt/slideMasters/_rels/slideMaster1.xml.rels': rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml']]),
  // The layout places the title and sizes it 36 pt; the body keeps the master's box and sizes.
  'ppt/slideLayouts/slideLayout1.xml': `<?xml version="1.0"?><p:sldLayout ${NS}><p:cSld>${arvore(
    ph(2, 'title', null, xfrm(1270000, 635000, 9144000, 1270000), corpo('', '<a:lvl1pPr><a:defRPr sz="3600" b="0"/></a:lvl1pPr>'))
    + ph(3, null, '1', '', corpo('')))}</p:cSld></p:sldLayout>`,
  'ppt/slideLayouts/_rels/slideLayout1.xml.rels': rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml']]),
  'ppt/slides/slide1.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:sld ${NS}><p:cSld>${arvore(
    ph(2, 'title', null, '', corpo('<a:p><a:r><a:rPr lang="pt-BR"/><a:t>Capitais</a:t></a:r></a:p>'))
    + ph(3, null, '1', '', corpo('<a:p><a:r><a:rPr lang="pt-BR"/><a:t>Norte</a:t></a:r></a:p><a:p><a:pPr lvl="1"/><a:r><a:rPr lang="pt-BR" u="sng"/><a:t>Manaus</a:t></a:r></a:p>'))
    + GRUPO + TABELA + FOTO)}</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>${ANIMACAO}</p:sld>`,
  'ppt/slides/_rels/slide1.xml.rels': rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'], ['rId2', 'notesSlide', '../notesSlides/notesSlide1.xml'], ['rId3', 'image', '../media/image1.png']]),
  'ppt/slides/slide2.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:sld ${NS}><p:cSld>${arvore(
    `<p:sp><p:nvSpPr><p:cNvPr id="2" name="caixa"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr>${xfrm(635000, 635000, 6350000, 635000)}</p:spPr>`
    + corpo('<a:p><a:r><a:rPr lang="pt-BR"><a:hlinkClick r:id="rId2" action="ppaction://hlinksldjump"/></a:rPr><a:t>Volta ao começo</a:t></a:r></a:p>') + '</p:sp>')}</p:cSld></p:sld>`,
  'ppt/slides/_rels/slide2.xml.rels': rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'], ['rId2', 'slide', 'slide1.xml']]),
  'ppt/notesSlides/notesSlide1.xml': `<?xml version="1.0"?><p:notes ${NS}><p:cSld>${arvore(ph(2, 'body', '1', '', corpo('<a:p><a:r><a:t>Falar devagar</a:t></a:r></a:p>')))}</p:cSld></p:notes>`,
  'ppt/notesSlides/_rels/notesSlide1.xml.rels': rels([['rId1', 'slide', '../slides/slide1.xml']]),
  'ppt/media/image1.png': { base64: PNG },
};

before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor);
  const biblioteca = await readFile(BIBLIOTECA);
  await pagina.route(`${servidor.url}/teste-regravar.html`, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><meta charset="utf-8"><body></body>' }));
  await pagina.route(`${servidor.url}/npm-teste/pptxgen.js`, (r) => r.fulfill({ contentType: 'text/javascript', body: biblioteca }));
  await pagina.goto(`${servidor.url}/teste-regravar.html`);
  await pagina.addScriptTag({ url: '/npm-teste/pptxgen.js' });
  await pagina.evaluate(async (partes) => {
    window.ler = await import('/office/apresentacao/ler.js');
    window.regravar = await import('/office/apresentacao/regravar.js');
    window.dados = await import('/office/apresentacao/dados.js');
    const zip = new JSZip();
    for (const [nome, v] of Object.entries(partes)) zip.file(nome, typeof v === 'string' ? v : v.base64, { base64: typeof v !== 'string' });
    window.original = await zip.generateAsync({ type: 'uint8array' });
    window.b64 = (bytes) => { let s = ''; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
    // Reads the package, lets `editar` change the data (with the slides in order and the PNG/GIF at hand), saves.
    window.salvarCom = async (editar) => {
      const { dados: d, origem } = await ler.lerPacotePptx(await JSZip.loadAsync(window.original));
      const slides = dados.slidesEmOrdem(d);
      const porTexto = (s, t) => Object.values(s.pageElements).find((e) => dados.textoDoElemento(e).startsWith(t));
      await editar({ d, slides, porTexto, dados });
      return b64(await regravar.regravarPptx(d, origem, { JSZip }));
    };
  }, PACOTE);
  assert.deepEqual(pagina.erros, []);
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

// Each piece of XML found in `s`, whole, in the order given.
function emOrdem(s, ...pedacos) {
  const onde = pedacos.map((p) => s.indexOf(p));
  assert.ok(onde.every((i) => i >= 0), `not all of ${pedacos.join(' ')} in ${s}`);
  assert.deepEqual([...onde].sort((a, b) => a - b), onde, s);
}
// The first slide's title and text, by their ids (a part written again has its empty elements written short).
const TITULO = '<p:cNvPr id="2" name="ph2"/>';
const CORPO = '<p:cNvPr id="3" name="ph3"/>';

const partesDoOriginal = async () => lerPartes(Buffer.from(await pagina.evaluate(() => b64(window.original)), 'base64'));
const texto = (partes, nome) => new TextDecoder().decode(partes.get(nome));

test('placeholders take their layout\'s box and text size, and their master\'s when the layout has none; a table shows as a picture', async () => {
  const r = await pagina.evaluate(async () => {
    const { dados: d } = await ler.lerPacotePptx(await JSZip.loadAsync(window.original));
    const [um] = dados.slidesEmOrdem(d);
    return Object.values(um.pageElements).sort((a, b) => a.zIndex - b.zIndex)
      .map((e) => [e.type, e.left, e.top, e.width, e.height, e.richText ?? null, (e.image?.imageProperties?.contentUrl ?? '').slice(0, 26)]);
  });
  assert.deepEqual(r, [
    // The title: the layout's box (100, 50, 720 x 100), its 36 pt and its plain weight.
    [2, 100, 50, 720, 100, { text: 'Capitais', fs: 36, cl: { rgb: '#1A1A2E' } }, ''],
    // The body: the master's box and the master's 28 pt for its first paragraph's level.
    [2, 50, 150, 860, 300, { text: 'Norte\nManaus', fs: 28, cl: { rgb: '#1A1A2E' } }, ''],
    // The group is not shown; the table is, as an SVG picture of its box; then the picture.
    [1, 100, 300, 400, 100, null, 'data:image/svg+xml;base64,'],
    [1, 700, 50, 100, 100, null, 'data:image/png;base64,iVBO'],
  ]);
  const svg = await pagina.evaluate(async () => {
    const { dados: d } = await ler.lerPacotePptx(await JSZip.loadAsync(window.original));
    const tabela = Object.values(dados.slidesEmOrdem(d)[0].pageElements).find((e) => e.top === 300);
    return decodeURIComponent(escape(atob(tabela.image.imageProperties.contentUrl.split(',')[1])));
  });
  for (const palavra of ['cidade', 'gente', 'Recife', '1,5 milhão']) assert.ok(svg.includes(`>${palavra}</text>`), palavra);
});

test('saved untouched, every part of the package comes back as it was', async () => {
  const antes = await partesDoOriginal();
  const depois = await lerPartes(Buffer.from(await pagina.evaluate(() => salvarCom(() => {})), 'base64'));
  assert.deepEqual([...depois.keys()], [...antes.keys()]);
  for (const [nome, bytes] of antes) assert.ok(Buffer.from(depois.get(nome)).equals(Buffer.from(bytes)), nome);
});

// Each edit, what it must leave changed (every other part byte for byte), and what the saved package holds.
const EDICOES = [
  {
    nome: 'moving the title writes its own box and touches nothing else of the slide',
    editar: `({ slides, porTexto }) => { const t = porTexto(slides[0], 'Capitais'); t.left = 200; t.top = 60; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide1.xml');
      assert.match(s, /<p:nvPr><p:ph type="title"\/><\/p:nvPr><\/p:nvSpPr><p:spPr><a:xfrm><a:off x="2540000" y="762000"\/><a:ext cx="9144000" cy="1270000"\/><\/a:xfrm><\/p:spPr>/);
      assert.ok(s.includes(GRUPO) && s.includes(TABELA) && s.includes(FOTO), 'the other children as they were');
      assert.ok(s.includes('<p:spTgt spid="8"/>'), 'the animation stays');
    },
  },
  {
    nome: 'new text keeps each line\'s paragraph and run properties',
    editar: `({ slides, porTexto }) => { porTexto(slides[0], 'Norte').richText.text = 'Sul\\nPorto Alegre\\nCuritiba'; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide1.xml');
      assert.ok(s.includes('<a:p><a:r><a:rPr lang="pt-BR"/><a:t>Sul</a:t></a:r></a:p>'
        + '<a:p><a:pPr lvl="1"/><a:r><a:rPr lang="pt-BR" u="sng"/><a:t>Porto Alegre</a:t></a:r></a:p>'
        + '<a:p><a:pPr lvl="1"/><a:r><a:rPr lang="pt-BR" u="sng"/><a:t>Curitiba</a:t></a:r></a:p>'), s);
    },
  },
  {
    nome: 'a new size and weight go into every run of the text',
    editar: `({ slides, porTexto }) => { const t = porTexto(slides[0], 'Norte'); t.richText.fs = 20; t.richText.bl = 1; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide1.xml');
      assert.ok(s.includes('<a:rPr lang="pt-BR" sz="2000" b="1"/><a:t>Norte</a:t>'), s);
      assert.ok(s.includes('<a:rPr lang="pt-BR" u="sng" sz="2000" b="1"/><a:t>Manaus</a:t>'), s);
    },
  },
  {
    nome: 'a deleted picture leaves the tree with its animation; moving the table moves its frame',
    editar: `({ slides }) => { const s = slides[0]; const [tabela, foto] = Object.values(s.pageElements).filter((e) => e.type === 1);
      delete s.pageElements[foto.id]; tabela.left = 0; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide1.xml');
      assert.ok(!s.includes('<p:pic>') && !s.includes('<p:timing>'), s);
      assert.ok(s.includes('<p:xfrm><a:off x="0" y="3810000"/><a:ext cx="5080000" cy="1270000"/></p:xfrm>'), s);
      assert.ok(s.includes('<a:t>Recife</a:t>'));
    },
  },
  {
    nome: 'new elements join the tree with their picture as a part of its own; a new background',
    editar: `({ slides, dados }) => {
      const s = slides[1];
      for (const el of [dados.elementoTexto({ texto: 'Nova <caixa> & "aspas"', left: 10, top: 400, width: 300, height: 40, fs: 24, negrito: true, cor: '#AA0000' }),
        dados.elementoImagem({ endereco: 'data:image/gif;base64,${GIF}', left: 500, top: 400, width: 50, height: 50 })]) s.pageElements[el.id] = el;
      s.pageBackgroundFill = { rgb: '#FFEEDD' };
    }`,
    mudam: ['ppt/slides/slide2.xml', 'ppt/slides/_rels/slide2.xml.rels', '[Content_Types].xml', '+ppt/media/imagem-qel1.gif'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide2.xml');
      assert.match(s, /<p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="FFEEDD"\/><\/a:solidFill><a:effectLst\/><\/p:bgPr><\/p:bg>/);
      assert.ok(s.includes('<a:t>Nova &lt;caixa&gt; &amp; "aspas"</a:t>'), s);
      assert.match(s, /<a:rPr lang="pt-BR" sz="2400" b="1"><a:solidFill><a:srgbClr val="AA0000"\/><\/a:solidFill><\/a:rPr>/);
      assert.match(s, /<p:cNvPr id="3" name="Texto 3"\/>.*<p:cNvPr id="4" name="Imagem 4"\/>.*<a:blip r:embed="rId3"\/>/);
      assert.match(texto(p, 'ppt/slides/_rels/slide2.xml.rels'), /Id="rId3" Type="[^"]*\/image" Target="..\/media\/imagem-qel1.gif"/);
      assert.match(texto(p, '[Content_Types].xml'), /<Default Extension="gif" ContentType="image\/gif"\/>/);
    },
  },
  {
    nome: 'the title brought to the front goes over everything, every other child where it was',
    editar: `({ slides, porTexto }) => { porTexto(slides[0], 'Capitais').zIndex = 6; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) { emOrdem(texto(p, 'ppt/slides/slide1.xml'), CORPO, GRUPO, TABELA, FOTO, TITULO); },
  },
  {
    nome: 'the picture sent to the back goes under everything, with its animation',
    editar: `({ slides }) => { Object.values(slides[0].pageElements).find((e) => e.left === 700).zIndex = -1; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) {
      const s = texto(p, 'ppt/slides/slide1.xml');
      emOrdem(s, '<p:grpSpPr/>', FOTO, TITULO, CORPO, GRUPO, TABELA);
      assert.ok(s.includes(ANIMACAO), 'the animation stays');
    },
  },
  {
    nome: 'the text brought over the table goes just over it; what the editor does not show keeps its place',
    editar: `({ slides, porTexto }) => { porTexto(slides[0], 'Norte').zIndex = 5; }`,
    mudam: ['ppt/slides/slide1.xml'],
    conferir(p) { emOrdem(texto(p, 'ppt/slides/slide1.xml'), TITULO, GRUPO, TABELA, CORPO, FOTO); },
  },
  {
    nome: 'a z-index that leaves the stacking as it was changes nothing',
    editar: `({ slides, porTexto }) => { porTexto(slides[0], 'Capitais').zIndex = 3; }`,
    mudam: [],
    conferir() {},
  },
  {
    nome: 'a new text put under the slide\'s box goes under it',
    editar: `({ slides, dados }) => {
      const el = dados.elementoTexto({ texto: 'Por baixo', left: 10, top: 10, width: 300, height: 40 });
      el.zIndex = 1;
      slides[1].pageElements[el.id] = el;
    }`,
    mudam: ['ppt/slides/slide2.xml'],
    conferir(p) { emOrdem(texto(p, 'ppt/slides/slide2.xml'), '<p:cNvPr id="3" name="Texto 3"/>', '<a:t>Por baixo</a:t>', '<p:cNvPr id="2" name="caixa"/>'); },
  },
  {
    nome: 'a removed slide takes its notes, its content types and the links to it',
    editar: `({ d, slides }) => { d.body.pageOrder = [slides[1].id]; delete d.body.pages[slides[0].id]; }`,
    mudam: ['ppt/presentation.xml', 'ppt/_rels/presentation.xml.rels', '[Content_Types].xml', 'ppt/slides/slide2.xml',
      'ppt/slides/_rels/slide2.xml.rels', '-ppt/slides/slide1.xml', '-ppt/slides/_rels/slide1.xml.rels',
      '-ppt/notesSlides/notesSlide1.xml', '-ppt/notesSlides/_rels/notesSlide1.xml.rels'],
    conferir(p) {
      assert.deepEqual(slidesEmOrdem(p), ['ppt/slides/slide2.xml']);
      assert.ok(!texto(p, '[Content_Types].xml').includes('slide1.xml') && !texto(p, '[Content_Types].xml').includes('notesSlide1'));
      const s = texto(p, 'ppt/slides/slide2.xml');
      assert.ok(!s.includes('hlinkClick') && s.includes('<a:t>Volta ao começo</a:t>'), s);
    },
  },
  {
    nome: 'a new slide between the two, on the layout of the slide before it, and the order kept',
    editar: `({ d, slides, dados }) => {
      const novo = dados.slideDeConteudo({ titulo: 'Meio', topicos: ['um'] }, 1);
      d.body.pages[novo.id] = novo; d.body.pageOrder = [slides[1].id, novo.id, slides[0].id];
    }`,
    mudam: ['ppt/presentation.xml', 'ppt/_rels/presentation.xml.rels', '[Content_Types].xml', '+ppt/slides/slide3.xml', '+ppt/slides/_rels/slide3.xml.rels'],
    conferir(p) {
      assert.deepEqual(slidesEmOrdem(p), ['ppt/slides/slide2.xml', 'ppt/slides/slide3.xml', 'ppt/slides/slide1.xml']);
      assert.match(texto(p, 'ppt/presentation.xml'), /<p:sldIdLst><p:sldId id="257" r:id="rId3"\/><p:sldId id="258" r:id="rId4"\/><p:sldId id="256" r:id="rId2"\/><\/p:sldIdLst>/);
      assert.match(texto(p, 'ppt/slides/_rels/slide3.xml.rels'), /Type="[^"]*\/slideLayout" Target="..\/slideLayouts\/slideLayout1.xml"/);
      assert.equal(textoDoSlide(p, 'ppt/slides/slide3.xml'), 'Meio •  um');
      assert.match(texto(p, '[Content_Types].xml'), /<Override PartName="\/ppt\/slides\/slide3.xml" ContentType="application\/vnd.openxmlformats-officedocument.presentationml.slide\+xml"\/>/);
    },
  },
];

test('each edit changes only what it edited, and the saved package stays whole', async () => {
  const antes = await partesDoOriginal();
  for (const caso of EDICOES) {
    const b64 = await pagina.evaluate((fonte) => salvarCom(eval(fonte)), caso.editar);
    const depois = await lerPartes(Buffer.from(b64, 'base64'));
    const mudaram = [];
    for (const [nome, bytes] of antes) {
      if (!depois.has(nome)) mudaram.push('-' + nome);
      else if (!Buffer.from(depois.get(nome)).equals(Buffer.from(bytes))) mudaram.push(nome);
    }
    for (const nome of depois.keys()) if (!antes.has(nome)) mudaram.push('+' + nome);
    assert.deepEqual(mudaram.sort(), [...caso.mudam].sort(), caso.nome);
    assert.deepEqual(problemasDoPacote(depois), [], caso.nome);
    caso.conferir(depois);
    // And it reads back.
    const lido = await pagina.evaluate(async (b) => {
      const d = await ler.lerPptx(Uint8Array.from(atob(b), (c) => c.charCodeAt(0)), { JSZip });
      return d.body.pageOrder.length;
    }, b64);
    assert.equal(lido, slidesEmOrdem(depois).length, caso.nome);
  }
});
