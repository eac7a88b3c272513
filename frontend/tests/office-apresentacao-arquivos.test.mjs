// Reading and writing PowerPoint files, in Chromium (the reader parses XML with the page's DOMParser): a small
// package written by hand in the test, files written by our writer and read back, and bad input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';

let servidor;
let navegador;
let pagina;

const BIBLIOTECA = new URL('../../node_modules/pptxgenjs/dist/pptxgen.bundle.js', import.meta.url);

before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor);
  // A blank page with the writer library (which carries the zip library) and our modules on window.
  const biblioteca = await readFile(BIBLIOTECA);
  await pagina.route(`${servidor.url}/teste-apresentacao.html`, (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><meta charset="utf-8"><body></body>' }));
  await pagina.route(`${servidor.url}/npm-teste/pptxgen.js`, (r) => r.fulfill({ contentType: 'text/javascript', body: biblioteca }));
  await pagina.goto(`${servidor.url}/teste-apresentacao.html`);
  await pagina.addScriptTag({ url: '/npm-teste/pptxgen.js' });
  await pagina.evaluate(async () => {
    window.ler = await import('/office/apresentacao/ler.js');
    window.gravar = await import('/office/apresentacao/gravar.js');
    window.dados = await import('/office/apresentacao/dados.js');
    const libs = { JSZip: window.JSZip, PptxGenJS: window.PptxGenJS };
    window.libs = libs;
    // A zip from {name: text, or {base64}}.
    window.montar = async (partes) => {
      const zip = new JSZip();
      for (const [nome, v] of Object.entries(partes)) zip.file(nome, typeof v === 'string' ? v : v.base64, { base64: typeof v !== 'string' });
      return zip.generateAsync({ type: 'uint8array' });
    };
    // Reads a package and gives the slides as plain records, elements in z-order.
    window.lerResumo = async (bytes) => {
      const d = await ler.lerPptx(bytes, libs);
      return {
        id: d.id, title: d.title, pageSize: d.pageSize,
        slides: d.body.pageOrder.map((id) => d.body.pages[id]).map((s) => ({
          fundo: s.pageBackgroundFill.rgb,
          elementos: Object.values(s.pageElements).sort((a, b) => a.zIndex - b.zIndex),
        })),
      };
    };
  });
  assert.deepEqual(pagina.erros, []);
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

const NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
  + 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
  + 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';
const rels = (lista) => '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + lista.map(([id, alvo, extra = '']) => `<Relationship Id="${id}" Type="x" Target="${alvo}" ${extra}/>`).join('') + '</Relationships>';
const xfrm = (x, y, cx, cy, rot) => `<a:xfrm${rot ? ` rot="${rot}"` : ''}><a:off x="${x}" y="${y}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`;
const slide = (arvore, bg = '') => `<?xml version="1.0"?><p:sld ${NS}><p:cSld>${bg}<p:spTree>`
  + '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
  + arvore + '</p:spTree></p:cSld></p:sld>';
// A 1x1 transparent PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// A 4:3 package: two listed slides, a target from the root and one going up a folder.
const PACOTE_4_3 = {
  'ppt/presentation.xml': `<?xml version="1.0"?><p:presentation ${NS}><p:sldIdLst><p:sldId id="256" r:id="rId2"/>`
    + '<p:sldId id="258" r:id="rId3"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/></p:presentation>',
  'ppt/_rels/presentation.xml.rels': rels([['rId2', 'slides/slide1.xml'], ['rId3', '/ppt/slides/slide2.xml']]),
  'ppt/slides/_rels/slide1.xml.rels': rels([['rId1', '../media/foto.jpg'], ['rId9', 'https://exemplo.invalid/x.png', 'TargetMode="External"']]),
  'ppt/media/foto.jpg': { base64: PNG },
  'ppt/slides/slide1.xml': slide(
    // k = 2: a title placeholder, rotated 90 degrees, two paragraphs, no size: 40 and bold.
    '<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>'
    + `<p:spPr>${xfrm(914400, 457200, 4572000, 914400, 5400000)}</p:spPr>`
    + '<p:txBody><a:bodyPr/><a:p><a:r><a:t>Olá</a:t></a:r></a:p><a:p><a:r><a:t>mun</a:t></a:r><a:r><a:t>do</a:t></a:r></a:p></p:txBody></p:sp>'
    // k = 3: a filled rounded rectangle with a 3 pt blue outline and no text.
    + `<p:sp><p:nvSpPr><p:cNvPr id="3" name="f"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>${xfrm(0, 0, 1828800, 914400)}`
    + '<a:prstGeom prst="roundRect"/><a:solidFill><a:srgbClr val="00ff00"/></a:solidFill>'
    + '<a:ln w="38100"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln></p:spPr></p:sp>'
    // k = 4: no transform, italic 28 pt text in its own colour.
    + '<p:sp><p:nvSpPr><p:cNvPr id="4" name="x"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>'
    + '<a:p><a:r><a:rPr sz="2800" b="0" i="1"><a:solidFill><a:srgbClr val="123456"/></a:solidFill></a:rPr><a:t>itálico</a:t></a:r></a:p></p:txBody></p:sp>'
    // k = 5: a theme-coloured ellipse with blank text: nothing.
    + `<p:sp><p:nvSpPr><p:cNvPr id="5" name="e"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>${xfrm(0, 0, 914400, 914400)}`
    + '<a:prstGeom prst="ellipse"/><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></p:spPr>'
    + '<p:txBody><a:bodyPr/><a:p><a:r><a:t>  </a:t></a:r></a:p></p:txBody></p:sp>'
    // k = 6: a picture, and k = 7 one whose image is outside the package.
    + `<p:pic><p:nvPicPr><p:cNvPr id="6" name="p"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId1"/></p:blipFill>`
    + `<p:spPr>${xfrm(4572000, 3429000, 914400, 457200)}</p:spPr></p:pic>`
    + `<p:pic><p:nvPicPr><p:cNvPr id="7" name="q"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId9"/></p:blipFill><p:spPr/></p:pic>`,
    '<p:bg><p:bgPr><a:solidFill><a:srgbClr val="0a0B0c"/></a:solidFill></p:bgPr></p:bg>'),
  'ppt/slides/slide2.xml': slide(
    `<p:sp><p:nvSpPr><p:cNvPr id="2" name="c"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>${xfrm(0, 0, 1828800, 914400)}`
    + '<a:prstGeom prst="ellipse"/><a:solidFill><a:srgbClr val="FFAA00"/></a:solidFill><a:ln><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></p:spPr>'
    + '<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr><a:defRPr sz="1800"/></a:lvl1pPr></a:lstStyle><a:p><a:r><a:t>Dentro</a:t></a:r></a:p></p:txBody></p:sp>'),
};

test('a hand-written 4:3 package: size, order, positions, shapes, texts, pictures and backgrounds', async () => {
  const r = await pagina.evaluate(async (partes) => lerResumo(await montar(partes)), PACOTE_4_3);
  assert.match(r.id, /^slides\d+$/);
  assert.equal(r.title, 'Apresentação');
  assert.deepEqual(r.pageSize, { width: 960, height: 720 });
  assert.equal(r.slides.length, 2);
  const [um, dois] = r.slides;
  assert.equal(um.fundo, '#0A0B0C');
  assert.deepEqual(um.elementos.map((e) => e.zIndex), [2, 3, 4, 5]);
  const [titulo, forma, italico, foto] = um.elementos;
  assert.deepEqual([titulo.type, titulo.left, titulo.top, titulo.width, titulo.height, titulo.angle], [2, 96, 48, 480, 96, 90]);
  assert.deepEqual(titulo.richText, { text: 'Olá\nmundo', fs: 40, bl: 1, cl: { rgb: '#1A1A2E' } });
  assert.deepEqual([forma.type, forma.left, forma.top, forma.width, forma.height], [0, 0, 0, 192, 96]);
  assert.equal(forma.shape.shapeType, 'roundRect');
  assert.deepEqual(forma.shape.shapeProperties, {
    shapeBackgroundFill: { rgb: '#00FF00' }, radius: 96 * 0.12, outline: { outlineFill: { rgb: '#0000FF' }, weight: 3 },
  });
  assert.deepEqual([italico.left, italico.top, italico.width, italico.height], [60, 40 + 120 * 4, 840, 100]);
  assert.deepEqual(italico.richText, { text: 'itálico', fs: 28, it: 1, cl: { rgb: '#123456' } });
  assert.equal(foto.type, 1);
  assert.deepEqual([foto.left, foto.top, foto.width, foto.height], [480, 360, 96, 48]);
  assert.equal(foto.image.imageProperties.contentUrl, 'data:image/jpeg;base64,' + PNG);
  assert.equal(dois.fundo, '#FFFFFF');
  const [elipse, dentro] = dois.elementos;
  assert.equal(elipse.shape.shapeType, 'ellipse');
  assert.deepEqual(elipse.shape.shapeProperties, {
    shapeBackgroundFill: { rgb: '#FFAA00' }, radius: 48, outline: { outlineFill: { rgb: '#000000' }, weight: 1 },
  });
  assert.deepEqual(dentro.richText, { text: 'Dentro', fs: 18, cl: { rgb: '#1A1A2E' } });
});

test('relationship targets resolve against the part folder', async () => {
  const casos = [
    ['ppt/slides/slide1.xml', '../media/a.png', 'ppt/media/a.png'],
    ['ppt/slides/slide1.xml', './b.png', 'ppt/slides/b.png'],
    ['ppt/presentation.xml', 'slides/slide1.xml', 'ppt/slides/slide1.xml'],
    ['ppt/presentation.xml', '/ppt/slides/s.xml', 'ppt/slides/s.xml'],
    ['ppt/slides/slide1.xml', '../../../x.png', 'x.png'],
  ];
  const r = await pagina.evaluate((c) => c.map(([p, a]) => ler.resolverAlvo(p, a)), casos);
  assert.deepEqual(r, casos.map((c) => c[2]));
});

test('a package without slides opens as a new presentation; bad files fail with a reason', async () => {
  const vazio = await pagina.evaluate(async () => lerResumo(await montar({
    'ppt/presentation.xml': '<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"/>',
  })));
  assert.deepEqual(vazio.pageSize, { width: 960, height: 540 });
  assert.deepEqual(vazio.slides.map((s) => s.elementos.map((e) => e.richText.text)), [['Título da apresentação', 'Subtítulo']]);
  const erros = await pagina.evaluate(async () => {
    const falha = async (bytes) => { try { await ler.lerPptx(bytes, libs); return null; } catch (e) { return e.message; } };
    return {
      naoZip: await falha(new TextEncoder().encode('isto não é um zip')),
      semApresentacao: await falha(await montar({ 'word/document.xml': '<w/>' })),
      xmlQuebrado: await falha(await montar({ 'ppt/presentation.xml': '<p:presentation' })),
      bomba: await falha(await montar({ 'ppt/presentation.xml': '<?xml version="1.0"?><!DOCTYPE p [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;">]><p:presentation>&b;</p:presentation>' })),
    };
  });
  assert.ok(erros.naoZip, 'not a zip');
  assert.equal(erros.semApresentacao, 'o arquivo não tem ppt/presentation.xml');
  assert.equal(erros.xmlQuebrado, 'a parte ppt/presentation.xml não é XML válido');
  assert.equal(erros.bomba, 'a parte ppt/presentation.xml declara entidades XML, o que um arquivo do PowerPoint não faz');
});

// Regression: a deck whose slide part was missing opened as the new presentation (or without that slide) under the
// file's name, with no word, and a save wrote that over the file.
test('a listed slide that is missing or unreadable makes the file a damaged one, refused with a sentence', async () => {
  const comSlide2 = (parte2, extra = {}) => ({ ...PACOTE_4_3, 'ppt/slides/slide2.xml': parte2, ...extra });
  const semParte = { ...PACOTE_4_3 };
  delete semParte['ppt/slides/slide2.xml'];
  const casos = [
    { nome: 'the part is not in the package', partes: semParte,
      erro: 'O arquivo está danificado: falta o slide 2 (a parte ppt/slides/slide2.xml não está no pacote), e salvar por cima o perderia.' },
    { nome: 'the list names a relationship that does not exist', partes: {
      ...PACOTE_4_3, 'ppt/presentation.xml': PACOTE_4_3['ppt/presentation.xml'].replace('r:id="rId3"', 'r:id="rId9"') },
    erro: 'O arquivo está danificado: falta o slide 2 (a lista de slides aponta para uma parte que não existe), e salvar por cima o perderia.' },
    { nome: 'the part is no XML', partes: comSlide2('<p:sld'),
      erro: 'O arquivo está danificado: o slide 2 não dá para ler (a parte ppt/slides/slide2.xml não é XML válido).' },
  ];
  for (const c of casos) {
    const r = await pagina.evaluate(async (partes) => {
      try { await ler.lerPptx(await montar(partes), libs); return null; } catch (e) { return [e.name, e.message]; }
    }, c.partes);
    assert.deepEqual(r, ['ErroDePacote', c.erro], c.nome);
  }
  // A slide part whose compressed bytes do not give the size the zip's directory says: the zip library's own English
  // ("uncompressed data size mismatch") never reaches the person.
  const corrompido = await pagina.evaluate(async (partes) => {
    const zip = new JSZip();
    for (const [nome, v] of Object.entries(partes)) zip.file(nome, typeof v === 'string' ? v : v.base64, { base64: typeof v !== 'string' });
    const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
    // The central directory's uncompressed size of the slide part, one more than the truth.
    const nome = new TextEncoder().encode('ppt/slides/slide2.xml');
    const v = new DataView(bytes.buffer);
    for (let i = bytes.length - 46; i >= 0; i--) {
      if (v.getUint32(i, true) !== 0x02014b50 || v.getUint16(i + 28, true) !== nome.length) continue;
      if (!nome.every((b, k) => bytes[i + 46 + k] === b)) continue;
      v.setUint32(i + 24, v.getUint32(i + 24, true) + 1, true);
    }
    try { await ler.lerPptx(bytes, libs); return null; } catch (e) { return [e.name, e.message]; }
  }, PACOTE_4_3);
  assert.deepEqual(corrompido, ['ErroDePacote', 'O arquivo está danificado: a parte ppt/slides/slide2.xml, do slide 2, está corrompida e não dá para ler.']);
});

test('what a save cannot keep is read from the texts the editor shows', async () => {
  const texto = (paragrafos) => slide('<p:sp><p:nvSpPr><p:cNvPr id="2" name="t"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
    + `<p:spPr>${xfrm(0, 0, 914400, 914400)}</p:spPr><p:txBody><a:bodyPr/>${paragrafos}</p:txBody></p:sp>`);
  const run = (t, rPr = '') => `<a:r>${rPr}<a:t>${t}</a:t></a:r>`;
  const casos = [
    { nome: 'runs that differ only in language and spelling marks', p: `<a:p>${run('a', '<a:rPr lang="pt-BR" dirty="0"/>')}${run('b', '<a:rPr lang="en-US" err="1"/>')}</a:p>`, perdas: [] },
    { nome: 'one bold word', p: `<a:p>${run('a')}${run('b', '<a:rPr b="1"/>')}</a:p>`, perdas: ['estilos'] },
    { nome: 'a link', p: `<a:p>${run('a', '<a:rPr><a:hlinkClick r:id="rId1"/></a:rPr>')}</a:p>`, perdas: ['links'] },
    { nome: 'the slide number', p: '<a:p><a:fld id="{1}" type="slidenum"><a:t>3</a:t></a:fld></a:p>', perdas: ['campos'] },
    { nome: 'an equation', p: `<a:p>${run('x')}<a14:m xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main"/></a:p>`, perdas: ['outros'] },
    { nome: 'paragraphs each in a style of its own', p: `<a:p>${run('a', '<a:rPr sz="2000"/>')}</a:p><a:p>${run('b', '<a:rPr sz="3000"/>')}</a:p>`, perdas: [] },
  ];
  const frases = await pagina.evaluate(() => ler.PERDAS);
  for (const c of casos) {
    const r = await pagina.evaluate(async (partes) => {
      const zip = await JSZip.loadAsync(await montar(partes));
      return (await ler.lerPacotePptx(zip)).perdas;
    }, { ...PACOTE_4_3, 'ppt/slides/slide2.xml': texto(c.p) });
    assert.deepEqual(r, c.perdas.map((k) => frases[k]), c.nome);
  }
  // A table's text is drawn as a picture and never rewritten: its runs cost nothing.
  const tabela = await pagina.evaluate(async (partes) => (await ler.lerPacotePptx(await JSZip.loadAsync(await montar(partes)))).perdas, {
    ...PACOTE_4_3, 'ppt/slides/slide2.xml': slide('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="T"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
      + '<p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
      + `<a:tbl><a:tblGrid><a:gridCol w="914400"/></a:tblGrid><a:tr h="0"><a:tc><a:txBody><a:bodyPr/><a:p>${run('a')}${run('b', '<a:rPr b="1"/>')}</a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>`
      + '</a:graphicData></a:graphic></p:graphicFrame>'),
  });
  assert.deepEqual(tabela, []);
});

test('our writer: layout, and everything the reader keeps comes back', async () => {
  const r = await pagina.evaluate(async (png) => {
    const { elementoTexto, elementoForma, elementoImagem, novoSlide, apresentacaoDe } = dados;
    const texto = elementoTexto({ texto: 'Linha 1\nLinha 2', left: 100, top: 50, width: 500, height: 120, fs: 30, negrito: true, italico: true, cor: '#AA0000' });
    texto.angle = 30;
    const forma = elementoForma({ tipoForma: 'ellipse', fundo: '#00AA00', raio: 40, contorno: { cor: '#0000AA', peso: 4 }, left: 10, top: 300, width: 200, height: 80 });
    const imagem = elementoImagem({ endereco: 'data:image/png;base64,' + png, left: 700, top: 400, width: 100, height: 100 });
    const semCor = elementoTexto({ texto: 'cor ruim', left: 0, top: 600, width: 1, height: 1, cor: 'vermelho' });
    const d = apresentacaoDe([novoSlide([texto, forma, imagem, semCor], '#EEEEEE'), novoSlide([])], { titulo: 'Ida e volta', altura: 720 });
    const bytes = await gravar.gravarPptx(d, libs);
    const zip = await JSZip.loadAsync(bytes);
    const sldSz = (await zip.file('ppt/presentation.xml').async('string')).match(/<p:sldSz[^>]*>/)[0];
    return { sldSz, lido: await lerResumo(bytes), ids: [texto.id, forma.id, imagem.id] };
  }, PNG);
  // 13.333 in wide; 13.333 x 720 / 960 in high, in EMU.
  assert.match(r.sldSz, new RegExp(`cx="${Math.round(13.333 * 914400)}"`));
  assert.match(r.sldSz, new RegExp(`cy="${Math.round(13.333 * 720 / 960 * 914400)}"`));
  assert.deepEqual(r.lido.pageSize, { width: 960, height: 720 });
  assert.equal(r.lido.slides.length, 2);
  const [um, dois] = r.lido.slides;
  assert.equal(um.fundo, '#EEEEEE');
  assert.equal(dois.elementos.length, 0);
  assert.equal(um.elementos.length, 4);
  const [texto, forma, imagem, semCor] = um.elementos;
  const perto = (a, b, nome) => assert.ok(Math.abs(a - b) <= 1, `${nome}: ${a} vs ${b}`);
  for (const [el, [l, t, w, h]] of [[texto, [100, 50, 500, 120]], [forma, [10, 300, 200, 80]], [imagem, [700, 400, 100, 100]]]) {
    perto(el.left, l, 'left'); perto(el.top, t, 'top'); perto(el.width, w, 'width'); perto(el.height, h, 'height');
  }
  assert.equal(texto.angle, 30);
  assert.deepEqual(texto.richText, { text: 'Linha 1\nLinha 2', fs: 30, bl: 1, it: 1, cl: { rgb: '#AA0000' } });
  assert.equal(forma.shape.shapeType, 'ellipse');
  assert.equal(forma.shape.shapeProperties.shapeBackgroundFill.rgb, '#00AA00');
  assert.deepEqual(forma.shape.shapeProperties.outline, { outlineFill: { rgb: '#0000AA' }, weight: 4 });
  assert.equal(imagem.image.imageProperties.contentUrl, 'data:image/png;base64,' + PNG);
  // A colour the file cannot hold is left out rather than written broken: the library writes its black.
  assert.deepEqual(semCor.richText, { text: 'cor ruim', fs: 24, cl: { rgb: '#000000' } });
});

test('a recipe written and read back keeps its slides, texts and sizes', async () => {
  const r = await pagina.evaluate(async () => {
    const d = dados.dadosDeReceita({ titulo: 'Sistema solar', slides: [
      { titulo: 'O Sistema Solar', topicos: ['Uma volta pelos planetas'] },
      { titulo: 'Planetas', topicos: ['Mercúrio', 'Vênus', 'Terra', 'Marte', 'Júpiter', 'Saturno', 'Urano'] },
    ] });
    const lido = await lerResumo(await gravar.gravarPptx(d, libs));
    return lido.slides.map((s) => s.elementos.map((e) => (e.type === 2 ? [e.richText.text, e.richText.fs, e.richText.bl ?? 0] : [e.shape.shapeType, e.shape.shapeProperties.shapeBackgroundFill.rgb])));
  });
  assert.deepEqual(r, [
    [['rect', '#1A1A2E'], ['rect', '#2E8B30'], ['O Sistema Solar', 44, 1], ['Uma volta pelos planetas', 22, 0]],
    [['rect', '#2E8B30'], ['Planetas', 32, 1], ...['Mercúrio', 'Vênus', 'Terra', 'Marte', 'Júpiter', 'Saturno'].map((t) => ['•  ' + t, 18, 0])],
  ]);
});

test('writing without a presentation fails with "apresentação vazia"', async () => {
  const r = await pagina.evaluate(async () => {
    const out = [];
    for (const d of [null, undefined, { body: { pages: {}, pageOrder: [] } }]) {
      try { await gravar.gravarPptx(d, libs); out.push('gravou'); } catch (e) { out.push(e.message); }
    }
    return out;
  });
  assert.deepEqual(r, ['apresentação vazia', 'apresentação vazia', 'apresentação vazia']);
});

// A table drawn for the slide editor, checked as the page lays its text out: the picture's SVG put into the page,
// each text line's box measured against the cell its line starts in. Gives, per cell (from top left), {texto (its
// lines joined), fora (lines that run out of it)}.
async function celulasDaTabela(bytes) {
  return pagina.evaluate(async (b) => {
    const d = await ler.lerPptx(Uint8Array.from(atob(b), (c) => c.charCodeAt(0)), libs);
    const saida = [];
    for (const id of d.body.pageOrder) {
      for (const el of Object.values(d.body.pages[id].pageElements)) {
        const url = el.image?.imageProperties?.contentUrl ?? '';
        if (!url.startsWith('data:image/svg+xml;base64,')) continue;
        const caixa = document.createElement('div');
        caixa.innerHTML = decodeURIComponent(escape(atob(url.split(',')[1])));
        document.body.append(caixa);
        const celulas = [...caixa.querySelectorAll('rect')].filter((r) => !r.closest('clipPath')).map((r) => {
          const [x, y, w, h] = ['x', 'y', 'width', 'height'].map((a) => Number(r.getAttribute(a)));
          return { x, y, w, h, linhas: [], fora: [] };
        });
        for (const t of caixa.querySelectorAll('text')) {
          const [tx, ty] = [Number(t.getAttribute('x')), Number(t.getAttribute('y')) - 1];
          const c = celulas.find((q) => tx >= q.x && tx < q.x + q.w && ty >= q.y && ty < q.y + q.h);
          if (!c) { saida.push({ texto: t.textContent, fora: [t.textContent] }); continue; }
          c.linhas.push(t.textContent);
          const r = t.getBBox();
          if (r.x < c.x - 0.5 || r.y < c.y - 0.5 || r.x + r.width > c.x + c.w + 0.5 || r.y + r.height > c.y + c.h + 0.5) c.fora.push(t.textContent);
        }
        for (const c of celulas) saida.push({ texto: c.linhas.join(' '), fora: c.fora });
        caixa.remove();
      }
    }
    return saida;
  }, Buffer.from(bytes).toString('base64'));
}

// A graphic frame of cx x cy EMU holding a table of `linhas` (texts in 24 pt) in columns of `colunas` EMU.
const tabelaXml = (linhas, { colunas, cx, cy }) => {
  const celula = (t) => `<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="pt-BR" sz="2400"/><a:t>${t}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>`;
  return '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="tabela"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
    + `<p:xfrm><a:off x="457200" y="457200"/><a:ext cx="${cx}" cy="${cy}"/></p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">`
    + `<a:tbl><a:tblPr firstRow="1"/><a:tblGrid>${colunas.map((w) => `<a:gridCol w="${w}"/>`).join('')}</a:tblGrid>`
    + linhas.map((l) => `<a:tr h="370840">${l.map(celula).join('')}</a:tr>`).join('')
    + '</a:tbl></a:graphicData></a:graphic></p:graphicFrame>';
};

test('a table\'s text stays inside its cells: wrapped as the page measures it, long words broken, a full frame\'s text made smaller', async () => {
  const casos = [
    // A real file's header: words a little too wide for their cells at their size, in bold.
    { nome: 'pypptx--tbl-cell.pptx', bytes: await readFile(new URL('../../tests/office-reais/arquivos/pypptx--tbl-cell.pptx', import.meta.url)) },
    // A word longer than its column, and a frame whose rows are too low for the text they hold.
    {
      nome: 'à mão',
      bytes: Buffer.from(await pagina.evaluate(async (partes) => Array.from(await montar(partes)), {
        ...PACOTE_4_3,
        'ppt/presentation.xml': PACOTE_4_3['ppt/presentation.xml'].replace(/<p:sldId id="257"[^>]*\/>/, ''),
        'ppt/slides/slide1.xml': slide(tabelaXml([
          ['Pneumoultramicroscopicossilicovulcanoconiótico', 'Um cabeçalho de várias palavras que não cabem numa linha só'],
          ['curto', 'Uma célula com bastante texto para quebrar em muitas linhas dentro de uma tabela baixa'],
        ], { colunas: [1371600, 2743200], cx: 4114800, cy: 914400 })),
      })),
    },
  ];
  for (const { nome, bytes } of casos) {
    const celulas = await celulasDaTabela(bytes);
    assert.ok(celulas.length > 0, nome);
    for (const c of celulas) assert.deepEqual(c.fora, [], `${nome}: "${c.texto}" runs out of its cell`);
    if (nome === 'à mão') {
      // Every letter is drawn, the long word in pieces of its own.
      assert.equal(celulas.map((c) => c.texto).join('').replace(/\s+/g, ''), ['Pneumoultramicroscopicossilicovulcanoconiótico',
        'Um cabeçalho de várias palavras que não cabem numa linha só', 'curto',
        'Uma célula com bastante texto para quebrar em muitas linhas dentro de uma tabela baixa'].join('').replace(/\s+/g, ''));
    } else {
      for (const t of ['having custom margins', 'vert anchor is inherited', 'vert anchor is top', 'vert anchor is bottom', 'unladen swallows']) {
        assert.ok(celulas.some((c) => c.texto === t), `${nome}: ${t}`);
      }
    }
  }
});
