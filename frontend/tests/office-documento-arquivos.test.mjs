// The document editor's Word files, in Chromium: our writer read back by our reader, a real file made by the docx
// library, a small hand-made package for what that library does not write, the mammoth fallback, files that are
// no document, and saving and opening through the page's buttons.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import { PONTE } from './office-pagina.mjs';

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

test('o que o nosso gravador escreve o nosso leitor lê de volta: blocos, estilos dos trechos, formato e tabela', async () => {
  const r = await noEditor(pagina, async ({ doc, blocos: b, formato }, png) => {
    window.__qelTeste.html('<h1>Título</h1><h2>Sub</h2><h3>Três</h3>'
      + '<p>simples <b>negrito</b> <i>itálico</i> <u>sub</u> <s>risco</s> x<sup>2</sup> '
      + '<span style="color:#ff0000;font-size:14pt;font-family:Georgia;background-color:#ffff00">cores</span></p>'
      + `<p>foto <img src="data:image/png;base64,${png}" width="40" height="20"></p>`
      + '<ul><li>um</li><li>dois</li></ul><ol><li>primeiro</li></ol>'
      + '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table><p>fim</p>');
    const dados = doc.dadosAtuais();
    const { fatos } = formato.fatosDosBlocos(b.blocosDoDocumento(dados));
    fatos[0] = { alinha: 2, linha: 1.5, antes: 6, depois: 12 };
    formato.aplicarFormatoDoWord(dados, fatos, []);
    doc.trocarDocumento(dados);
    const antes = doc.estado();
    const blocosAntes = b.blocosDoDocumento(doc.dadosAtuais());
    const bytes = await window.__qelTeste.exportar();
    await window.__qelTeste.importar(bytes);
    const depois = b.blocosDoDocumento(doc.dadosAtuais());
    const tabela = Object.values(doc.dadosAtuais().tableSource)[0];
    const zip = await (await import('/office/comum/nucleo.js')).carregarPacote('documento').then((p) => p.JSZip.loadAsync(bytes));
    return {
      antes, depois: doc.estado(), blocosAntes, blocosDepois: depois,
      colunas: tabela.tableColumns.map((c) => c.size.width.v), largura: tabela.size.width.v,
      nome: document.getElementById('nome').value, status: document.getElementById('status').textContent,
      core: await zip.file('docProps/core.xml').async('string'),
      secao: (await zip.file('word/document.xml').async('string')).match(/<w:pgSz[^>]*>|<w:pgMar[^>]*>/g),
    };
  }, PNG);
  assert.deepEqual(r.depois, r.antes);
  const trechos = (blocos, k) => blocos[k].pedacos.map((p) => (p.imagem ? { w: p.imagem.w, h: p.imagem.h } : { texto: p.texto, ...p.estilo }));
  assert.deepEqual(trechos(r.blocosDepois, 3), trechos(r.blocosAntes, 3));
  assert.deepEqual(trechos(r.blocosDepois, 3).find((t) => t.texto === 'cores'),
    { texto: 'cores', cl: { rgb: 'rgb(255,0,0)' }, fs: 14, ff: 'Georgia', bg: { rgb: 'rgb(255,255,0)' } });
  // The picture keeps its size in pt through the file.
  assert.deepEqual(trechos(r.blocosDepois, 4).at(-1), trechos(r.blocosAntes, 4).at(-1));
  const e = r.blocosDepois[0].estilo;
  assert.deepEqual([e.horizontalAlign, e.lineSpacing, e.spaceAbove.v, e.spaceBelow.v], [2, 1.5, 6, 12]);
  assert.deepEqual(r.colunas, [225.5, 225.5]);
  assert.equal(r.largura, 451);
  assert.equal(r.nome, 'teste.docx');
  assert.equal(r.status, 'Tudo salvo');
  assert.match(r.core, /<dc:creator>Qel Office<\/dc:creator>/);
  assert.deepEqual(r.secao, ['<w:pgSz w:w="11906" w:h="16838" w:orient="portrait"/>',
    '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>']);
});

test('um documento novo grava os links (da web, de e-mail, para um lugar do documento) e o leitor os lê de volta', async () => {
  const r = await noEditor(pagina, async ({ doc, blocos: b }) => {
    window.__qelTeste.html('<p>veja <a href="https://exemplo.invalid/a?x=1&amp;y=2">o site</a>, '
      + '<a href="mailto:ana@exemplo.invalid">escreva</a> e <a href="#inicio">volte</a> fim</p><p>sem link</p>');
    const links = (blocos) => blocos.flatMap((bl) => (bl.pedacos || []).filter((p) => p.link).map((p) => [p.texto, p.link]));
    const antes = links(b.blocosDoDocumento(doc.dadosAtuais()));
    const bytes = await window.__qelTeste.exportar();
    const zip = await (await import('/office/comum/nucleo.js')).carregarPacote('documento').then((p) => p.JSZip.loadAsync(bytes));
    await window.__qelTeste.importar(bytes);
    return {
      antes, depois: links(b.blocosDoDocumento(doc.dadosAtuais())), texto: window.__qelTeste.texto(),
      corpo: await zip.file('word/document.xml').async('string'),
      rels: await zip.file('word/_rels/document.xml.rels').async('string'),
    };
  });
  const esperado = [['o site', 'https://exemplo.invalid/a?x=1&y=2'], ['escreva', 'mailto:ana@exemplo.invalid'], ['volte', '#inicio']];
  assert.deepEqual(r.antes, esperado);
  assert.deepEqual(r.depois, esperado);
  assert.equal(r.texto, 'veja o site, escreva e volte fim\rsem link\r\n');
  assert.match(r.corpo, /<w:hyperlink [^>]*w:anchor="inicio"[^>]*>/);
  for (const alvo of ['https://exemplo.invalid/a?x=1&amp;y=2', 'mailto:ana@exemplo.invalid']) {
    const id = new RegExp(`Id="([^"]+)"[^>]*Target="${alvo.replace(/[?.]/g, '\\$&')}"[^>]*TargetMode="External"`).exec(r.rels)?.[1];
    assert.ok(id, alvo);
    assert.match(r.corpo, new RegExp(`<w:hyperlink [^>]*r:id="${id}"`));
  }
});

test('uma parte longa lida em pedaços dá o mesmo documento que lida de uma vez', async () => {
  const r = await noEditor(pagina, async () => {
    const xml = await import('/office/documento/docx-xml.js');
    const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
    const celula = (k) => `<w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t xml:space="preserve">c${k} &amp; &lt;x&gt; </w:t></w:r></w:p></w:tc>`;
    const corpo = Array.from({ length: 300 }, (_, k) => (k % 7 === 3
      ? `<w:tbl><w:tblGrid><w:gridCol w:w="1"/></w:tblGrid>${`<w:tr>${celula(k)}${celula(k + 1)}</w:tr>`.repeat(20)}</w:tbl>`
      : `<w:p w:rsidR="0A${k}"><w:pPr><w:jc w:val="a&gt;b"/></w:pPr><!-- nota ${k} --><w:r><w:t>texto ${k} é</w:t></w:r><w:r><w:br/><w:t><![CDATA[<não>]]></w:t></w:r></w:p>`)).join('\n');
    const texto = `<?xml version="1.0" encoding="UTF-8"?>\r\n<w:document ${W} xmlns:r="urn:r"><w:body>${corpo}<w:sectPr/></w:body></w:document>`;
    const s = new XMLSerializer();
    const inteiro = s.serializeToString(xml.lerXml(texto));
    const tamanhos = [200, 1000, 7777, 50000];
    const emPedacos = [];
    let pausas = 0;
    for (const tamanho of tamanhos) emPedacos.push(s.serializeToString(await xml.lerXmlEmPartes(texto, { tamanho, pausa: async () => { pausas++; } })));
    let erro = null;
    try { await xml.lerXmlEmPartes(texto.replace('</w:body>', ''), { tamanho: 500 }); } catch (e) { erro = e.message; }
    return { iguais: emPedacos.map((e) => e === inteiro), pausas, tamanho: texto.length, erro };
  });
  assert.deepEqual(r.iguais, [true, true, true, true]);
  assert.ok(r.pausas > r.tamanho / 7777, `${r.pausas} pausas`);
  // A broken part is as broken in pieces.
  assert.equal(r.erro, 'XML inválido');
});

test('salvar e abrir de novo não acrescenta linhas vazias depois das tabelas', async () => {
  const estados = await noEditor(pagina, async ({ doc }) => {
    window.__qelTeste.html('<p>a</p><table><tr><td>x</td></tr></table><p>b</p><table><tr><td>y</td></tr></table><table><tr><td>z</td></tr></table>');
    const r = [];
    for (let k = 0; k < 3; k++) {
      await window.__qelTeste.importar(await window.__qelTeste.exportar());
      r.push(doc.estado().paragrafos.map((p) => p.estilo));
    }
    return r;
  });
  assert.deepEqual(estados[1], estados[0]);
  assert.deepEqual(estados[2], estados[0]);
  assert.deepEqual(estados[0].filter((e) => e === 'tabela').length, 3);
});

test('um arquivo feito pela biblioteca docx: estilos herdados, listas, links, realces, grade da tabela e imagem', async () => {
  const r = await noEditor(pagina, async ({ ler, pacote, doc }, png) => {
    const d = pacote.docx;
    const bin = atob(png);
    const dadosPng = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const documento = new d.Document({
      styles: {
        paragraphStyles: [
          { id: 'Meio', name: 'Meio', basedOn: 'Heading2', paragraph: { alignment: d.AlignmentType.RIGHT } },
          { id: 'Meu', name: 'Meu', basedOn: 'Meio', run: { bold: true } },
        ],
      },
      numbering: {
        config: [{ reference: 'num', levels: [{ level: 0, format: d.LevelFormat.DECIMAL, text: '%1.' }, { level: 1, format: d.LevelFormat.LOWER_LETTER, text: '%2)' }] }],
      },
      sections: [{
        children: [
          new d.Paragraph({ style: 'Meu', children: [new d.TextRun('herdado')] }),
          new d.Paragraph({
            spacing: { line: 360, before: 240, after: 100 },
            alignment: d.AlignmentType.JUSTIFIED,
            children: [
              new d.TextRun({ text: 'marca', highlight: 'yellow' }), new d.TextRun({ text: 'fundo', shading: { type: d.ShadingType.CLEAR, fill: '00ff00', color: 'auto' } }),
              new d.ExternalHyperlink({ link: 'https://exemplo.invalid/', children: [new d.TextRun({ text: 'link', italics: true })] }),
              new d.TextRun({ text: 'fonte', font: 'Courier New', size: 18 }),
            ],
          }),
          new d.Paragraph({ spacing: { line: 300, lineRule: d.LineRuleType.EXACT }, pageBreakBefore: true, children: [new d.TextRun('exato')] }),
          new d.Paragraph({ bullet: { level: 0 }, children: [new d.TextRun('ponto')] }),
          new d.Paragraph({ numbering: { reference: 'num', level: 0 }, children: [new d.TextRun('n1')] }),
          new d.Paragraph({ numbering: { reference: 'num', level: 1 }, children: [new d.TextRun('n1a')] }),
          new d.Table({
            columnWidths: [1000, 3000],
            rows: [
              new d.TableRow({ children: [new d.TableCell({ children: [new d.Paragraph('c1')] }), new d.TableCell({ children: [new d.Paragraph('c2')] })] }),
              new d.TableRow({ children: [new d.TableCell({ columnSpan: 2, children: [new d.Paragraph('largo')] })] }),
            ],
          }),
          new d.Paragraph({ children: [new d.ImageRun({ type: 'png', data: dadosPng, transformation: { width: 40, height: 20 } })] }),
          new d.Paragraph({}),
        ],
      }],
    });
    const bytes = new Uint8Array(await (await d.Packer.toBlob(documento)).arrayBuffer());
    const lido = await ler.lerDocx(bytes, pacote.JSZip);
    await window.__qelTeste.importar(bytes);
    const dados = doc.dadosAtuais();
    delete lido.marcas;
    delete lido.origem;
    return {
      lido,
      estado: doc.estado(),
      colunas: Object.values(dados.tableSource)[0].tableColumns.map((c) => c.size.width.v),
    };
  }, PNG);
  const semLista = { lista: null, quebraAntes: false };
  const p = (texto, campos) => ({ alinha: 0, linha: 0, antes: null, depois: null, titulo: 0, ...semLista, texto, ...campos });
  // Each list keeps the Word numbering it came from (the library numbers its bullets 1 and its own lists from 2).
  const numeros = r.lido.paragrafos.slice(3, 6).map((f) => f.lista.id);
  assert.equal(numeros[1], numeros[2]);
  assert.notEqual(numeros[0], numeros[1]);
  assert.deepEqual(r.lido.paragrafos, [
    p('herdado', { alinha: 3, titulo: 2 }), // two parents up to Heading2
    p('marcafundolinkfonte', { alinha: 4, linha: 1.5, antes: 12, depois: 5 }),
    p('exato', { quebraAntes: true }), // exact: not a multiple
    p('ponto', { lista: { nivel: 0, numerada: false, id: numeros[0] } }),
    p('n1', { lista: { nivel: 0, numerada: true, id: numeros[1] } }),
    p('n1a', { lista: { nivel: 1, numerada: true, id: numeros[1] } }),
    p('c1'), p('c2'), p('largo'),
    p('\b'), // the picture
    p(''), // empty
  ]);
  assert.deepEqual(r.lido.tabelas, [[1000, 3000]]);
  const h = r.lido.html;
  // Bold from the paragraph's own style, the colour and size from the library's Heading2 two parents up.
  assert.match(h, /^<h2><span style="font-weight:bold;color:#[0-9A-F]{6};font-size:13pt">herdado<\/span><\/h2>/);
  assert.match(h, /<span style="background-color:#FFFF00">marca<\/span><span style="background-color:#00FF00">fundo<\/span>/);
  assert.match(h, /<a href="https:\/\/exemplo.invalid\/"><span style="font-style:italic">link<\/span><\/a><span style="font-size:9pt;font-family:&#39;Courier New&#39;">fonte<\/span>/);
  // List items go in as paragraphs (the import would read a leading "A. " as an item's marker); the lists are put
  // back on the editor's paragraphs.
  assert.match(h, /<p>ponto<\/p><p>n1<\/p><p>n1a<\/p>/);
  assert.match(h, /<table><tr><td><p>c1<\/p><\/td><td><p>c2<\/p><\/td><\/tr><tr><td colspan="2"><p>largo<\/p><\/td><\/tr><\/table>/);
  assert.match(h, /<p><img src="data:image\/png;base64,[^"]+" style="width:30px;height:15px"><\/p><p>[\ue100-\uf8ff]<\/p>$/); // an empty paragraph's stand-in
  assert.deepEqual(r.estado.paragrafos.slice(0, 6).map((p) => [p.estilo, p.texto]), [
    ['titulo2', 'herdado'], ['normal', 'marcafundolinkfonte'], ['normal', 'exato'], ['lista', 'ponto'],
    ['lista_numerada', 'n1'], ['lista_numerada', 'n1a'],
  ]);
  // The table's grid is 1:3 over the usable 451 pt.
  assert.deepEqual(r.colunas, [112.75, 338.25]);
});

// A package written by hand, for what the docx library does not write.
const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
  + 'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const desenho = (id, extensao = '') => `<w:r><w:drawing><wp:inline>${extensao}<a:graphic><a:graphicData><a:blip r:embed="${id}"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>`;
const PACOTE_A_MAO = {
  '[Content_Types].xml': '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    + '<Default Extension="png" ContentType="image/png"/><Default Extension="gif" ContentType="image/gif"/><Default Extension="emf" ContentType="image/x-emf"/>'
    + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  'word/document.xml': `<?xml version="1.0"?><w:document ${W}><w:body>
    <w:p><w:pPr><w:pStyle w:val="Ciclo"/></w:pPr><w:r><w:t>ciclo</w:t></w:r></w:p>
    <w:p><w:pPr><w:pStyle w:val="Capa"/></w:pPr><w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t>capa &lt;b&gt;</w:t></w:r></w:p>
    <w:p><w:r><w:rPr><w:highlight w:val="darkCyan"/><w:u w:val="none"/><w:dstrike/><w:color w:val="auto"/></w:rPr><w:t xml:space="preserve">a </w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type="page"/></w:r>
      <w:smartTag><w:r><w:t>s</w:t></w:r></w:smartTag><w:ins><w:r><w:t>i</w:t></w:r></w:ins><w:fldSimple><w:r><w:t>f</w:t></w:r></w:fldSimple>
      <w:del><w:r><w:delText>apagado</w:delText></w:r></w:del><w:sdt><w:sdtContent><w:r><w:t>c</w:t></w:r></w:sdtContent></w:sdt></w:p>
    <w:sdt><w:sdtContent><w:p><w:r><w:t>controle</w:t></w:r></w:p></w:sdtContent></w:sdt>
    <w:p><w:pPr><w:numPr><w:ilvl w:val="12"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>fundo</w:t></w:r></w:p>
    <w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr><w:r><w:t>sem marca</w:t></w:r></w:p>
    <w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="0"/></w:numPr></w:pPr><w:r><w:t>sem lista</w:t></w:r></w:p>
    <w:p>${desenho('rAbs', '<wp:extent cx="127000" cy="254000"/>')}${desenho('rEmf')}${desenho('rRel')}${desenho('rAbs')}</w:p>
  </w:body></w:document>`,
  'word/styles.xml': `<?xml version="1.0"?><w:styles ${W}>
    <w:style w:styleId="Ciclo"><w:name w:val="Ciclo"/><w:basedOn w:val="Volta"/></w:style>
    <w:style w:styleId="Volta"><w:name w:val="Volta"/><w:basedOn w:val="Ciclo"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
    <w:style w:styleId="Capa"><w:name w:val="Title"/><w:rPr><w:b/><w:i w:val="false"/><w:sz w:val="56"/></w:rPr></w:style>
  </w:styles>`,
  'word/numbering.xml': `<?xml version="1.0"?><w:numbering ${W}>
    <w:abstractNum w:abstractNumId="10"><w:lvl w:ilvl="8"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>
    <w:abstractNum w:abstractNumId="20"><w:lvl w:ilvl="0"><w:numFmt w:val="none"/></w:lvl></w:abstractNum>
    <w:num w:numId="1"><w:abstractNumId w:val="10"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="20"/></w:num>
  </w:numbering>`,
  'word/_rels/document.xml.rels': '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="rAbs" Target="/word/media/a.png"/><Relationship Id="rEmf" Target="media/b.emf"/><Relationship Id="rRel" Target="./media/c.gif"/></Relationships>',
};

test('um pacote feito à mão: ciclos de estilos, alternâncias, conteúdos aninhados, listas nos limites e imagens', async () => {
  const r = await noEditor(pagina, async ({ ler, pacote }, [partes, png]) => {
    const zip = new pacote.JSZip();
    for (const [nome, texto] of Object.entries(partes)) zip.file(nome, texto);
    zip.file('word/media/a.png', png, { base64: true });
    zip.file('word/media/b.emf', 'emf');
    zip.file('word/media/c.gif', 'R0lGODlhAQABAAAAACw=', { base64: true });
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    const lido = await ler.lerDocx(bytes, pacote.JSZip);
    // The stand-ins of white space and breaks, made readable.
    const legivel = { ' ': '_', '\t': '[tab]', '\u000b': '[linha]', '\f': '[página]' };
    const html = lido.html.replace(/[\ue100-\uf8ff]/g, (c) => legivel[lido.marcas.paraOriginal.get(c)] ?? '?');
    await window.__qelTeste.importar(bytes);
    return { paragrafos: lido.paragrafos, tabelas: lido.tabelas, html, texto: window.__qelTeste.texto() };
  }, [PACOTE_A_MAO, PNG]);
  const p = (texto, campos) => ({ alinha: 0, linha: 0, antes: null, depois: null, titulo: 0, lista: null, quebraAntes: false, texto, ...campos });
  assert.deepEqual(r.paragrafos, [
    p('ciclo', { alinha: 2 }), // a loop of parents ends after eight steps; the centre comes from the parent
    p('capa <b>', { titulo: 1 }), // "Title" is a level-1 heading
    // A tab, a line break, a page break; the runs inside a smart tag, an insertion, a simple field and a content
    // control, not the deleted text.
    p('a \tb\u000bc\fsifc'),
    p('controle'), // the paragraph inside a content control counts
    p('fundo', { lista: { nivel: 8, numerada: true, id: '1' } }), // level 12 is read as 8
    p('sem marca', { lista: { nivel: 0, numerada: false, id: '2' } }), // the format "none" is not numbered
    p('sem lista'), // numbering id 0 means no list
    p('\b\b\b'), // three pictures
  ]);
  assert.deepEqual(r.tabelas, []);
  // The pictures' bytes are checked by their type only.
  const html = r.html.replace(/(data:[^;]+;base64,)[^"]*/g, '$1…');
  assert.equal(html, [
    '<p>ciclo</p>',
    // The run's own b=0 wins over the style's bold; the style's i=false and size still apply; text is escaped.
    '<h1><span style="font-weight:normal;font-style:normal;font-size:28pt">capa_&lt;b&gt;</span></h1>',
    // No underline (none), double strike, no colour (auto).
    '<p><span style="text-decoration:line-through;background-color:#008080">a_</span>'
      + '<span style="text-decoration:line-through;background-color:#008080">[tab]</span>'
      + '<span style="text-decoration:line-through;background-color:#008080">b</span>[linha]'
      + '<span style="text-decoration:line-through;background-color:#008080">c</span>[página]sifc</p>',
    '<p>controle</p>', // a content control around a whole paragraph
    '<p>fundo</p>',
    '<p>sem_marca</p>',
    '<p>sem_lista</p>',
    // The absolute target is read once for its two uses (its size from its extent, then the default); EMF is
    // not drawn; "./media" is under word/.
    '<p><img src="data:image/png;base64,…" style="width:10px;height:20px">'
      + '<img src="data:image/gif;base64,…" style="width:200px;height:150px">'
      + '<img src="data:image/png;base64,…" style="width:200px;height:150px"></p>',
  ].join(''));
  // In the editor every character is where the file has it.
  assert.equal(r.texto, 'ciclo\rcapa <b>\ra \tb\u000bc\fsifc\rcontrole\rfundo\rsem marca\rsem lista\r\b\b\b\r\n');
});

test('um pacote sem word/document.xml não é documento do Word; o mammoth ainda lê o que o pacote aponta', async () => {
  const r = await noEditor(pagina, async ({ ler, pacote, doc }) => {
    const d = pacote.docx;
    const original = new Uint8Array(await (await d.Packer.toBlob(new d.Document({
      sections: [{ children: [new d.Paragraph({ heading: d.HeadingLevel.HEADING_1, children: [new d.TextRun('Movido')] }), new d.Paragraph('corpo')] }],
    }))).arrayBuffer());
    // The same package with its main part under another name: the package's own relationship still names it.
    const zip = await pacote.JSZip.loadAsync(original);
    const troca = async (de, para) => { zip.file(para, await zip.file(de).async('uint8array')); zip.remove(de); };
    await troca('word/document.xml', 'word/principal.xml');
    await troca('word/_rels/document.xml.rels', 'word/_rels/principal.xml.rels');
    for (const nome of ['_rels/.rels', '[Content_Types].xml']) zip.file(nome, (await zip.file(nome).async('string')).replaceAll('document.xml', 'principal.xml'));
    const movido = await zip.generateAsync({ type: 'uint8array' });
    let erroProprio = null;
    await ler.lerDocx(movido, pacote.JSZip).catch((e) => { erroProprio = e.message; });
    const avisos = [];
    const warn = console.warn;
    console.warn = (...a) => { avisos.push(String(a[0])); warn(...a); };
    try {
      await window.__qelTeste.importar(movido);
    } finally {
      console.warn = warn;
    }
    return { erroProprio, avisos, estado: doc.estado() };
  });
  assert.equal(r.erroProprio, 'não parece um documento do Word');
  assert.ok(r.avisos.includes('leitor próprio falhou, indo pelo mammoth:'), r.avisos.join('\n'));
  assert.deepEqual(r.estado.paragrafos.map((p) => [p.estilo, p.texto]), [['titulo1', 'Movido'], ['normal', 'corpo']]);
});

test('bytes que nenhum leitor entende: aviso de erro e o documento aberto fica como estava', async () => {
  const casos = [
    // The package's own notice, as it stands.
    { nome: 'lixo', tipo: 'bytes', aviso: () => 'O arquivo não é um documento do Word: o conteúdo é de outro tipo.' },
    { nome: 'zip vazio', tipo: 'zip', aviso: () => 'O arquivo está danificado: falta a lista de tipos das partes do pacote.' },
  ];
  for (const caso of casos) {
    const r = await noEditor(pagina, async ({ doc, pacote }, tipo) => {
      window.__qelTeste.html('<p>fica</p>');
      document.getElementById('nome').value = 'meu.docx';
      const antes = doc.dadosAtuais();
      const bytes = tipo === 'zip' ? await new pacote.JSZip().generateAsync({ type: 'uint8array' }) : new TextEncoder().encode('não é zip');
      let erro = null;
      await window.__qelTeste.importar(bytes).catch((e) => { erro = e.message; });
      return { antes, depois: doc.dadosAtuais(), erro, aviso: document.getElementById('aviso')?.textContent, nome: document.getElementById('nome').value };
    }, caso.tipo);
    assert.ok(r.erro, caso.nome);
    assert.equal(r.aviso, caso.aviso(r.erro), caso.nome);
    assert.deepEqual(r.depois, r.antes, caso.nome);
    assert.equal(r.nome, 'meu.docx', caso.nome);
  }
});

test('Salvar baixa o .docx com o nome do campo, e o arquivo baixado abre pelo botão Abrir', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate(() => window.__qelTeste.html('<h1>Baixado</h1><p>conteúdo <b>forte</b></p>'));
    await p.fill('#nome', 'relatorio.xlsx');
    const [download] = await Promise.all([p.waitForEvent('download'), p.click('#acoes button:has-text("Salvar")')]);
    assert.equal(download.suggestedFilename(), 'relatorio.docx');
    const bytes = await readFile(await download.path());
    assert.equal(bytes.subarray(0, 2).toString(), 'PK');
    assert.equal(await p.textContent('#status'), 'Tudo salvo');

    // Ctrl+S saves too, under the same rules.
    await p.fill('#nome', '');
    const [outro] = await Promise.all([p.waitForEvent('download'), p.keyboard.press('Control+s')]);
    assert.equal(outro.suggestedFilename(), 'Sem título.docx');

    await p.evaluate(() => window.__qelTeste.html('<p>outro</p>'));
    const [escolha] = await Promise.all([p.waitForEvent('filechooser'), p.click('#acoes button:has-text("Abrir")')]);
    await escolha.setFiles({ name: 'de volta.docx', mimeType: 'application/octet-stream', buffer: bytes });
    await p.waitForFunction(() => window.__qelTeste.texto().startsWith('Baixado'));
    assert.equal(await p.inputValue('#nome'), 'de volta.docx');
    assert.equal(await p.textContent('#aviso'), 'Aberto: de volta.docx');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

// A Word file of one paragraph whose text is a tracked insertion (which a save of a changed paragraph drops).
async function wordComRevisao(texto) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  zip.file('word/document.xml', '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
    + `<w:p><w:ins w:id="1" w:author="Ana"><w:r><w:t>${texto}</w:t></w:r></w:ins></w:p></w:body></w:document>`);
  return Buffer.from(await zip.generateAsync({ type: 'uint8array' }));
}

test('Abrir pelo botão um arquivo com o que um salvamento perde mostra a frase da faixa, como uma abertura pela ponte', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const abrir = async (nome, buffer, texto) => {
      const [escolha] = await Promise.all([p.waitForEvent('filechooser'), p.click('#acoes button:has-text("Abrir")')]);
      await escolha.setFiles({ name: nome, mimeType: 'application/octet-stream', buffer });
      await p.waitForFunction((t) => window.__qelTeste.texto().startsWith(t), texto);
      return p.evaluate(() => ({ oculta: document.getElementById('perdas').hidden, frase: document.querySelector('#perdas .frase').textContent }));
    };
    // Opened through the page's picker there is no original to keep beside the file: the sentence says only what is lost.
    assert.deepEqual(await abrir('revisado.docx', await wordComRevisao('inserido'), 'inserido'), {
      oculta: false,
      frase: 'Ao salvar, este arquivo perde as marcas de alterações controladas dos parágrafos que você mudar, que o editor ainda não guarda.',
    });
    // A file that loses nothing takes the band away.
    const limpo = await noEditor(p, async ({ gravar, pacote }) => {
      const bytes = await gravar.criarGravador(pacote.docx)([{ tipo: 'p', pedacos: [{ texto: 'limpo', estilo: {} }], estilo: {}, lista: null }]);
      return Array.from(bytes);
    });
    assert.equal((await abrir('limpo.docx', Buffer.from(limpo), 'limpo')).oculta, true);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('digitar no editor marca o arquivo como alterado; trocar o documento marca como salvo', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate(() => window.__qelTeste.html('<p>texto</p>'));
    assert.equal(await p.textContent('#status'), 'Tudo salvo');
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.type('novo ');
    await p.waitForFunction(() => document.getElementById('status').textContent === 'Alterações não salvas');
    assert.match(await p.evaluate(() => window.__qelTeste.texto()), /novo/);
  } finally {
    await p.fechar();
  }
});

test('teclas que chegam no meio de um clique (antes de o botão subir) vão para onde o clique põe o cursor', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate(() => window.__qelTeste.html('<p>Primeiro parágrafo aqui.</p><p>Segundo parágrafo, bem mais comprido que o primeiro.</p>'));
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    // The caret at the document's start, the editor holding the keys.
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+Home');
    // The keys come between the press and the release (in the second paragraph), as the web engine can hand them
    // over when the page is busy.
    await p.mouse.move(caixa.x + caixa.width / 2, caixa.y + 150);
    await p.mouse.down();
    await p.keyboard.type('XY');
    await p.mouse.up();
    // Keys that went nowhere never come: the text is looked at after a bounded wait.
    await p.waitForFunction(() => window.__qelTeste.texto().includes('XY'), null, { timeout: 5000 }).catch(() => {});
    const texto = await p.evaluate(() => window.__qelTeste.texto());
    assert.ok(!texto.startsWith('XY'), JSON.stringify(texto));
    assert.match(texto, /^Primeiro parágrafo aqui\.\rSegundo[^\r]*XY[^\r]*\r/);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

// The line drawn on the editor's pages that holds `texto`, once there is one (the editor lays a change out a moment
// after it).
async function linhaNaTela(p, texto) {
  for (let k = 0; k < 100; k++) {
    const linha = await p.evaluate(async (t) => (await import('/office/documento/editor.js')).linhasNaTela().find((l) => l.includes(t)) ?? null, texto);
    if (linha !== null) return linha;
    await p.waitForTimeout(50);
  }
  return null;
}

test('o que se digita no parágrafo logo depois de uma tabela aparece onde entrou, na mesma linha', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate(() => window.__qelTeste.html('<p>antes</p><table><tr><td>célula</td></tr></table><p>Fim do relatório.</p>'));
    assert.ok(await linhaNaTela(p, 'Fim do relatório.'));
    // At the end of the paragraph: the words go on its line.
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+End');
    await p.keyboard.type(' Qelnovo');
    await p.waitForFunction(() => window.__qelTeste.texto().includes('Qelnovo'));
    assert.match(await p.evaluate(() => window.__qelTeste.texto()), /Fim do relatório\. Qelnovo\r\n$/);
    assert.equal((await linhaNaTela(p, 'Qelnovo')).trim(), 'Fim do relatório. Qelnovo');
    // Inside it, after its first word: drawn where it went in.
    await p.keyboard.press('Home');
    for (let k = 0; k < 3; k++) await p.keyboard.press('ArrowRight');
    await p.keyboard.type(' X');
    await p.waitForFunction(() => window.__qelTeste.texto().includes('Fim X do'));
    assert.equal((await linhaNaTela(p, ' X')).trim(), 'Fim X do relatório. Qelnovo');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('a barra do office não muda de altura quando o status passa a "Alterações não salvas" numa janela estreita', async () => {
  // The office tab of the app's default window: 900 px less the side rail.
  for (const largura of [824, 700, 520]) {
    const p = await abrirDocumento(navegador, servidor, { largura, altura: 620, antes: [PONTE] });
    try {
      await p.evaluate(() => window.__qelTeste.html('<p>texto</p>'));
      const medir = () => p.evaluate(() => ({
        barra: document.getElementById('barra').getBoundingClientRect().height,
        ia: Math.round(document.querySelector('.botao-ia').getBoundingClientRect().top),
        direita: document.querySelector('.botao-ia').getBoundingClientRect().right,
      }));
      const salvo = await medir();
      await p.evaluate(async () => (await import('/office/comum/nucleo.js')).marcarAlterado(true));
      assert.equal(await p.textContent('#status'), 'Alterações não salvas');
      const alterado = await medir();
      assert.equal(alterado.barra, salvo.barra, `largura ${largura}`);
      assert.equal(alterado.ia, salvo.ia, `largura ${largura}`);
      assert.ok(alterado.direita <= largura, `largura ${largura}: o botão IA saiu da janela (${alterado.direita})`);
    } finally {
      await p.fechar();
    }
  }
});

test('as imagens de um arquivo aparecem na página, no lugar que o texto lhes deixa', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const vermelhos = await p.evaluate(async () => {
      // A 60 × 40 picture of pure red, in a file made by the docx library.
      const tela = document.createElement('canvas');
      tela.width = 60;
      tela.height = 40;
      const c = tela.getContext('2d');
      c.fillStyle = '#ff0000';
      c.fillRect(0, 0, 60, 40);
      const png = Uint8Array.from(atob(tela.toDataURL('image/png').split(',')[1]), (x) => x.charCodeAt(0));
      const d = (await (await import('/office/comum/nucleo.js')).carregarPacote('documento')).docx;
      const arquivo = new d.Document({ sections: [{ children: [
        new d.Paragraph('antes'),
        new d.Paragraph({ children: [new d.ImageRun({ type: 'png', data: png, transformation: { width: 60, height: 40 } })] }),
        new d.Paragraph('depois'),
      ] }] });
      await window.__qelTeste.importar(new Uint8Array(await (await d.Packer.toBlob(arquivo)).arrayBuffer()));
      // Red pixels on the editor's canvases, once the picture has had time to load and be painted.
      const contar = () => {
        let n = 0;
        for (const t of document.querySelectorAll('#editor canvas')) {
          const dados = t.getContext('2d')?.getImageData(0, 0, t.width, t.height).data;
          for (let i = 0; dados && i < dados.length; i += 4) if (dados[i] > 240 && dados[i + 1] < 20 && dados[i + 2] < 20) n++;
        }
        return n;
      };
      for (let k = 0; k < 40 && contar() === 0; k++) await new Promise((ok) => setTimeout(ok, 100));
      return contar();
    });
    // The picture is 45 × 30 pt; the page is drawn at about one device pixel per pt or more.
    assert.ok(vermelhos > 45 * 30 * 0.8, `${vermelhos} pixels vermelhos`);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});
