// The document editor when things go wrong, in Chromium with the real editor: a Word file from the host that the
// editor cannot read, an HTML import that refuses pictures, an AI edit whose result the editor cannot take back in, and a Word
// file that cannot be written. In each case the user is told why and nothing the user had is lost or overwritten.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import JSZip from 'jszip';
import { PONTE, pedidosOffice, abrirOffice } from './office-pagina.mjs';
import { comParteDanificada, arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The editor's library bundle, served through a stand-in that keeps every export but lets the test decide what the
// HTML import does: window.__importacao(html) giving 'falha' makes it throw, 'vazio' makes it give a document with
// no text; anything else leaves the real import at work.
const PACOTE_COM_IMPORTACAO_CONTROLADA = `
import * as real from './documento.js?real';
export * from './documento.js?real';
export function convertClipboardHtmlToDocumentData(html, id) {
  const escolha = window.__importacao ? window.__importacao(html) : null;
  if (escolha === 'falha') throw new Error('a importação recusou o HTML');
  if (escolha === 'vazio') return { body: { dataStream: '' } };
  return real.convertClipboardHtmlToDocumentData(html, id);
}
`;
const rotaDoPacote = [/\/office\/pacotes\/documento\.js$/, (r) =>
  r.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: PACOTE_COM_IMPORTACAO_CONTROLADA })];

const avisoDa = (p) => p.evaluate(() => document.getElementById('aviso')?.textContent ?? null);
const statusDa = (p) => p.textContent('#status');

// A Word package whose body is no XML (and that the fallback converter cannot read either): it passes the first
// look at its bytes, so it is the editor that must refuse it.
async function wordEstragado() {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  zip.file('word/document.xml', '<w:document><w:body><w:p>isto não fecha');
  return zip.generateAsync({ type: 'uint8array' });
}

// A real Word file whose body begins with a stray "</" and a blank (what a cut or a bad edit leaves), which neither
// reader takes.
async function corpoComLixoNoComeco() {
  const zip = await JSZip.loadAsync(await lerArquivo(arquivoDoCorpus('poi--sample.docx').caminho));
  zip.file('word/document.xml', '</ ' + await zip.file('word/document.xml').async('string'));
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

// Regression: the notice was "Não consegui abrir este documento: error: [xmldom error]…", the fallback converter's
// XML library in English with a replacement character.
test('um arquivo da ponte com uma parte que não é XML: uma frase que nomeia a parte, o editor fica vazio e Ctrl+S não grava por cima do original', async () => {
  const casos = [
    { nome: 'o corpo sem fim', bytes: await wordEstragado() },
    { nome: 'um "</" no começo do corpo de um arquivo real', bytes: await corpoComLixoNoComeco() },
  ];
  for (const caso of casos) {
    const caminho = '/home/ana/Contrato.docx';
    const p = await abrirOffice(navegador, servidor, {
      busca: `?tipo=doc&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false, semPicker: true,
      arquivos: { [caminho]: caso.bytes },
    });
    try {
      await p.waitForFunction(() => window.__qelTeste && document.documentElement.dataset.qelPronto, null, { timeout: 60000 });
      assert.equal(await avisoDa(p), 'O arquivo está danificado: a parte word/document.xml está danificada e não dá para ler.', caso.nome);
      // The editor got the bytes (the file came through the bridge whole) and refused them.
      assert.deepEqual((await pedidosOffice(p)).map((r) => r.op), ['ler'], caso.nome);
      assert.equal(p.host.transferencias.size, 0, caso.nome);
      assert.equal(await p.inputValue('#nome'), 'Documento sem título', caso.nome);
      assert.equal(await p.evaluate(() => window.__qelTeste.texto()), '\r\n', caso.nome);

      // Saving now must not replace the user's file with the empty document: it goes to a new file instead.
      await p.keyboard.press('Control+s');
      await p.waitForFunction(() => document.getElementById('aviso').textContent.startsWith('Baixado')
        || window.__postados.some((t) => t.includes('"op":"gravar"')));
      assert.deepEqual((await pedidosOffice(p)).map((r) => r.op), ['ler'], caso.nome);
      assert.equal(await avisoDa(p), 'Baixado: Documento sem título.docx', caso.nome);
      assert.deepEqual(p.host.salvos, [], caso.nome);
    } finally {
      await p.fechar();
    }
  }
});

// A Word package that reads, as a person's program writes it, with the list of its parts' types.
async function wordLegivel({ comTipos = true } = {}) {
  const zip = new JSZip();
  if (comTipos) {
    zip.file('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
      + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  }
  zip.file('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  zip.file('word/document.xml', '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
    + '<w:body><w:p><w:r><w:t>Cláusula primeira</w:t></w:r></w:p></w:body></w:document>');
  zip.file('docProps/app.xml', '<?xml version="1.0"?><Properties/>');
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

test('um .docx sem a lista de tipos das partes, ou com uma parte danificada: o aviso em português ao abrir, e nada é gravado por cima', async () => {
  const casos = [
    // Read anyway, every save of it failed ("XML inválido"); no other office program opens it either.
    { nome: 'sem a lista de tipos', bytes: await wordLegivel({ comTipos: false }), aviso: 'O arquivo está danificado: falta a lista de tipos das partes do pacote.' },
    // A part no reader needs to open the file: the save, which reads every part, failed with the zip library's text.
    { nome: 'parte danificada', bytes: comParteDanificada(await wordLegivel(), 'docProps/app.xml'),
      aviso: 'O arquivo está danificado: o pacote está incompleto ou corrompido e não dá para ler.' },
  ];
  for (const caso of casos) {
    const caminho = '/home/ana/Contrato.docx';
    const p = await abrirOffice(navegador, servidor, {
      busca: `?tipo=doc&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false, semPicker: true, arquivos: { [caminho]: caso.bytes },
    });
    try {
      await p.waitForFunction(() => window.__qelTeste && document.getElementById('aviso')?.textContent, null, { timeout: 60000 });
      assert.equal(await avisoDa(p), caso.aviso, caso.nome);
      assert.equal(await p.evaluate(() => window.__qelTeste.texto()), '\r\n', caso.nome);
      await p.keyboard.press('Control+s');
      await p.waitForFunction(() => document.getElementById('aviso').textContent.startsWith('Baixado'));
      assert.deepEqual((await pedidosOffice(p)).map((r) => r.op), ['ler'], caso.nome);
      assert.deepEqual(p.host.salvos, [], caso.nome);
    } finally {
      await p.fechar();
    }
  }
});

test('HTML com imagens que a importação recusa entra sem as imagens, e a recusa vai ao log', async () => {
  const p = await abrirDocumento(navegador, servidor, { rotas: [rotaDoPacote] });
  try {
    const r = await p.evaluate(() => {
      const vistos = [];
      const avisos = [];
      const avisar = console.warn;
      console.warn = (...a) => { avisos.push(String(a[0])); avisar(...a); };
      window.__importacao = (html) => { vistos.push(html.includes('<img')); return html.includes('<img') ? 'falha' : null; };
      const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      window.__qelTeste.html(`<p>antes</p><p><img src="${png}" width="40" height="30"></p><p>depois</p>`);
      window.__importacao = null;
      console.warn = avisar;
      return { vistos, avisos, texto: window.__qelTeste.texto() };
    });
    // First with the picture, refused; then the same HTML without it.
    assert.deepEqual(r.vistos, [true, false]);
    assert.match(r.texto, /antes[\s\S]*depois/);
    assert.equal(r.texto.includes('\b'), false, 'ficou um desenho no documento');
    assert.deepEqual(r.avisos, ['com imagens falhou, tentando sem:']);
  } finally {
    await p.fechar();
  }
});

test('uma edição da IA que não remonta: "Não deu certo: não consegui remontar o documento", nada muda e o desfazer anterior continua', async () => {
  const p = await abrirDocumento(navegador, servidor, { antes: [PONTE], rotas: [rotaDoPacote] });
  try {
    await p.evaluate(() => window.__qelTeste.html('<h1>Ata</h1><p>um</p>'));
    const pedir = async (pedido, acoes, importacao) => {
      await p.evaluate(([a, imp]) => {
        window.__ponteOffice.ia_editar = () => { window.__importacao = () => imp; return { dados: { resposta: '', acoes: a } }; };
      }, [acoes, importacao]);
      if (await p.locator('.barra-ia').isHidden()) await p.click('.botao-ia');
      await p.fill('.barra-ia input', pedido);
      await p.press('.barra-ia input', 'Enter');
      await p.waitForFunction(() => document.querySelector('.barra-ia').hidden && document.querySelector('.resposta-ia'));
      return p.evaluate(() => ({
        texto: document.querySelector('.resposta-ia p').textContent,
        botoes: [...document.querySelectorAll('.resposta-ia button')].map((b) => b.textContent),
      }));
    };

    // A first edit that works, to have something to undo.
    assert.deepEqual(await pedir('troca o parágrafo', [{ tipo: 'substituir', i: 1, texto: 'dois' }], null), { texto: 'Feito.', botoes: ['Desfazer', 'Ok'] });
    const enviado = (await pedidosOffice(p)).at(-1);
    assert.deepEqual(enviado.estado, { paragrafos: [{ i: 0, estilo: 'titulo1', texto: 'Ata' }, { i: 1, estilo: 'normal', texto: 'um' }] });
    assert.equal(enviado.tipo, 'documento');
    assert.match(await p.evaluate(() => window.__qelTeste.texto()), /^Ata\rdois\r/);
    await p.evaluate(async () => { (await import('/office/comum/nucleo.js')).marcarAlterado(false); });

    const antes = await noEditor(p, ({ doc }) => doc.dadosAtuais());
    assert.deepEqual(await pedir('apaga o título', [{ tipo: 'apagar', i: 0 }], 'vazio'),
      { texto: 'Não deu certo: não consegui remontar o documento', botoes: ['Ok'] });
    assert.deepEqual(await noEditor(p, ({ doc }) => doc.dadosAtuais()), antes);
    assert.equal(await statusDa(p), 'Tudo salvo');

    // The failed edit kept no snapshot of its own: undo still goes back to before the first edit.
    await p.evaluate(() => { window.__importacao = null; });
    await noEditor(p, ({ doc }) => doc.desfazer());
    assert.match(await p.evaluate(() => window.__qelTeste.texto()), /^Ata\rum\r/);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('o .docx que não se deixa gravar: "Não consegui salvar: " e o erro, nada é baixado e as alterações continuam não salvas', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const baixados = [];
    p.on('download', (d) => baixados.push(d.suggestedFilename()));
    await noEditor(p, async ({ pacote }) => {
      window.__qelTeste.html('<p>texto importante</p>');
      pacote.docx.Packer.toBlob = () => Promise.reject(new Error('sem espaço no disco'));
      (await import('/office/comum/nucleo.js')).marcarAlterado(true);
    });
    await p.click('#acoes button:has-text("Salvar")');
    await p.waitForFunction(() => /^(Não consegui salvar|Baixado|Salvo)/.test(document.getElementById('aviso')?.textContent));
    assert.equal(await avisoDa(p), 'Não consegui salvar: sem espaço no disco');
    assert.equal(await statusDa(p), 'Alterações não salvas');
    assert.match(await p.evaluate(() => window.__qelTeste.texto()), /texto importante/);
    assert.deepEqual(baixados, []);
  } finally {
    await p.fechar();
  }
});

// The editor's model made to differ from the file with no edit marked (a paragraph's spacing changed behind the
// editor's back): what a save makes of the model is then no longer the file's own bytes, and the file must still not
// be written. Regression: a Ctrl+S with nothing changed, right after the layout of a long document in the real app,
// wrote tika--017097.docx anew (51,984 bytes for its 64,325, another SHA-256).
const MEXER_NO_MODELO = ({ doc }) => {
  const dados = doc.dadosAtuais();
  const p = dados.body.paragraphs[0];
  p.paragraphStyle = { ...(p.paragraphStyle || {}), spaceAbove: { v: 7 } };
  doc.trocarDocumento(dados);
};

test('Ctrl+S sem mudança marcada não grava o arquivo, mesmo com o modelo do editor mexido sem uma edição', async () => {
  const casos = [
    // Opened and left alone.
    { nome: 'tika--017097.docx', editar: false },
    // A word typed and saved (the file now holds what that save wrote), then left alone.
    { nome: 'poi--sample.docx', editar: true },
  ];
  for (const caso of casos) {
    const caminho = `/home/ana/${caso.nome}`;
    const original = Buffer.from(await lerArquivo(arquivoDoCorpus(caso.nome).caminho));
    const p = await abrirOffice(navegador, servidor, {
      busca: `?tipo=doc&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false, semPicker: true, arquivos: { [caminho]: original },
    });
    try {
      await p.waitForFunction(() => window.__qelTeste && document.documentElement.dataset.qelPronto === 'sim', null, { timeout: 60000 });
      const gravacoes = async () => (await pedidosOffice(p)).filter((r) => r.op === 'gravar').length;
      let noDisco = original;
      if (caso.editar) {
        const caixa = await p.locator('#editor canvas').first().boundingBox();
        await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
        await p.keyboard.type('Qelnovo ');
        await p.waitForFunction(() => document.getElementById('status').textContent === 'Alterações não salvas');
        await p.keyboard.press('Control+s');
        await p.waitForFunction((n) => document.getElementById('aviso')?.textContent === `Salvo: ${n}`, caso.nome);
        assert.equal(p.host.salvos.length, 1, caso.nome);
        noDisco = p.host.arquivos.get(caminho);
        assert.notDeepEqual(noDisco, original, caso.nome);
      }
      const antes = await gravacoes();
      await noEditor(p, MEXER_NO_MODELO);
      assert.equal(await p.textContent('#status'), 'Tudo salvo', caso.nome);
      await p.keyboard.press('Control+s');
      await p.waitForFunction((n) => /^(Tudo salvo|Salvo):/.test(document.getElementById('aviso')?.textContent ?? '') && document.getElementById('status').textContent === 'Tudo salvo', caso.nome);
      assert.equal(await avisoDa(p), `Tudo salvo: ${caso.nome} não mudou`, caso.nome);
      assert.equal(await gravacoes(), antes, caso.nome);
      assert.deepEqual(p.host.arquivos.get(caminho), noDisco, caso.nome);
      assert.deepEqual(p.erros, [], caso.nome);
    } finally {
      await p.fechar();
    }
  }
});
