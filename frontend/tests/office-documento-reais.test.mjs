// Real Word files that other people made (tests/office-reais in `make test`, the whole corpus under
// QEL_TESTES_LONGOS), opened with the real editor in Chromium and saved without an edit: the saved package must
// keep every part byte for byte but the body, and the body its words (as a multiset), paragraphs, tables, pictures,
// links, notes, comment anchors, bookmarks and section properties, except what the file's `perdas` names. Every
// saved package's relationships and content types must agree. Damaged and locked files give their notice and
// nothing is written. One page serves every file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento } from './office-documento-pagina.mjs';
import {
  arquivosDoCorpus, lerArquivo, lerPartes, textoDaParte, palavras, diferencaDePalavras, longo,
} from './office-corpus.mjs';
import { problemasDoPacote, contagensDoCorpo, textoDoCorpo } from './office-documento-docx.mjs';

// Opening a body this large takes the editor's import tens of seconds (in pieces, the page answering meanwhile: see
// office-documento-longo): in `make test` such a file is read (its words and whitespace are checked by
// office-documento-regravar's own tests) but not round-tripped.
const CORPO_GRANDE = 2_000_000;

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// Opens `bytes` in the page's editor and saves them: {perdas, salvo (bytes)} or {erro, aviso}.
async function abrirESalvar(bytes) {
  const r = await pagina.evaluate(async (b64) => {
    const dados = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const doc = await import('/office/documento.js');
    const textoAntes = window.__qelTeste.texto();
    let aberto;
    try {
      aberto = await doc.abrirArquivo(dados, 'real.docx');
    } catch (e) {
      return { erro: e.message, nome: e.name, aviso: document.getElementById('aviso')?.textContent, mudou: window.__qelTeste.texto() !== textoAntes };
    }
    const salvo = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < salvo.length; i += 0x8000) bin += String.fromCharCode(...salvo.subarray(i, i + 0x8000));
    return { perdas: aberto.perdas, salvo: btoa(bin) };
  }, Buffer.from(bytes).toString('base64'));
  if (r.salvo) r.salvo = new Uint8Array(Buffer.from(r.salvo, 'base64'));
  return r;
}

const NOTICIAS = {
  senha: /^O arquivo está protegido por senha\./,
  truncado: /^O arquivo está danificado:/,
};

const arquivos = await arquivosDoCorpus('docx');

test('há arquivos do Word no corpus', () => {
  assert.ok(arquivos.length > 0);
});

for (const arquivo of arquivos) {
  test(`${arquivo.nome}: abre e, salvo sem mudança, guarda tudo o que tinha`, async (t) => {
    const bytes = await lerArquivo(arquivo.caminho);
    if (NOTICIAS[arquivo.estragado]) {
      const r = await abrirESalvar(bytes);
      assert.equal(r.nome, 'ErroDePacote', r.erro);
      assert.match(r.aviso, NOTICIAS[arquivo.estragado]);
      assert.equal(r.aviso, r.erro); // the package's notice as it stands
      assert.equal(r.mudou, false);
      return;
    }
    const antes = await lerPartes(bytes);
    const corpoAntes = textoDaParte(antes, 'word/document.xml');
    if (!longo && corpoAntes.length > CORPO_GRANDE) {
      t.skip(`corpo de ${corpoAntes.length} bytes: só em QEL_TESTES_LONGOS`);
      return;
    }
    const r = await abrirESalvar(bytes);
    assert.ok(r.salvo, r.erro);
    const depois = await lerPartes(r.salvo);
    // No relationship or content type goes wrong that was right (some of these files come with faults of their own).
    assert.deepEqual(problemasDoPacote(depois), problemasDoPacote(antes));
    // Every part but the body passes byte for byte, in its order; nothing is added or left out.
    assert.deepEqual([...depois.keys()], [...antes.keys()]);
    for (const [nome, conteudo] of antes) {
      if (nome === 'word/document.xml') continue;
      assert.ok(Buffer.from(depois.get(nome)).equals(Buffer.from(conteudo)), `${nome} mudou`);
    }
    const corpoDepois = textoDaParte(depois, 'word/document.xml');
    // What a save cannot keep is only what the person changes: a save without a change keeps all of it.
    for (const perda of r.perdas) assert.equal(typeof perda, 'string');
    assert.deepEqual(diferencaDePalavras(palavras(textoDoCorpo(corpoAntes)), palavras(textoDoCorpo(corpoDepois))), []);
    assert.deepEqual(contagensDoCorpo(corpoDepois), contagensDoCorpo(corpoAntes));
  });
}
