// Real presentations that other people made (office-corpus.mjs: the committed sample in `make test`, the whole set
// in `make test-longo`), opened with the real editor in the office page in Chromium: saved without edits, every part
// of the package comes back as it was, whatever the file's `perdas` name (they are what an edit would cost); saved
// after one slide's background and first text are changed, that slide's part is the only part that differs; saved
// after the AI removes the first slide and puts a new one first, the package stays whole (relationships, content
// types, slide list) and the other slides keep their text; damaged and locked files give their notice and leave the
// editor as it was. One page serves every file; each file's parts changed by each save are reported (diagnostics).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { arquivosDoCorpus, lerArquivo, lerPartes } from './office-corpus.mjs';
import { problemasDoPacote, slidesEmOrdem, textoDoSlide } from './office-apresentacao-pacote.mjs';

let servidor;
let navegador;
let pagina;

const AVISO = {
  senha: 'O arquivo está protegido por senha. Abra-o no programa em que foi feito, tire a senha e abra de novo.',
  truncado: 'O arquivo está danificado: o pacote está incompleto ou corrompido e não dá para ler.',
};

before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor);
  // A whole deck of pictures goes through the editor: on a machine shared by several builds, that can take a while.
  pagina.setDefaultTimeout(120000);
  await pagina.goto(`${servidor.url}/office/index.html?tipo=apresentacao`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('#editor canvas'));
  await pagina.evaluate(async () => {
    window.editor = await import('/office/apresentacao/editor.js');
    window.b64 = (bytes) => { let s = ''; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
    window.bytes = (b) => Uint8Array.from(atob(b), (c) => c.charCodeAt(0));
    // What a person sees settles over a few frames (the slide fitted to the canvas) before a save.
    window.assentar = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok, 50))));
  });
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

const arquivos = await arquivosDoCorpus('pptx');

for (const arquivo of arquivos) {
  test(`${arquivo.nome}: ${arquivo.estragado ? 'its notice, the editor as it was' : 'saved whole, and whole after an edit'}`, async (t) => {
    const original = await lerArquivo(arquivo.caminho);
    const b64 = Buffer.from(original).toString('base64');
    if (arquivo.estragado) {
      const r = await pagina.evaluate(async (b) => {
        const antes = JSON.stringify(window.__qelTeste.dados());
        try {
          await editor.abrirArquivo(bytes(b), 'x.pptx');
          return { aberto: true };
        } catch (e) {
          return { nome: e.name, mensagem: e.message, igual: JSON.stringify(window.__qelTeste.dados()) === antes };
        }
      }, b64);
      assert.deepEqual(r, { nome: 'ErroDePacote', mensagem: AVISO[arquivo.estragado], igual: true });
      return;
    }
    const salvo = await pagina.evaluate(async (b) => {
      const { perdas } = await editor.abrirArquivo(bytes(b), 'x.pptx');
      await assentar();
      return { perdas, b64: b64(await window.__qelTeste.exportar()) };
    }, b64);
    assert.ok(Array.isArray(salvo.perdas) && salvo.perdas.every((p) => typeof p === 'string' && p), 'perdas are phrases');
    const antes = await lerPartes(original);
    const depois = await lerPartes(Buffer.from(salvo.b64, 'base64'));
    assert.deepEqual([...depois.keys()], [...antes.keys()], 'the same parts in the same order');
    const mudadas = (partes) => [...antes].filter(([nome, b]) => !partes.has(nome) || !Buffer.from(partes.get(nome)).equals(Buffer.from(b)))
      .map(([nome]) => nome).concat([...partes.keys()].filter((nome) => !antes.has(nome)));
    assert.deepEqual(mudadas(depois), [], 'every part as it was');

    // One slide changed (the last: its background, and its first text when it has one): only its part differs.
    const slidesAntes = slidesEmOrdem(antes);
    const umSlide = await pagina.evaluate(async (n) => {
      const texto = editor.estado().slides[n - 1].elementos.find((e) => e.tipo === 'texto');
      const acoes = [{ tipo: 'fundo', slide: n, cor: '#FFE8A0' }];
      if (texto) acoes.push({ tipo: 'texto', slide: n, id: texto.id, texto: 'Texto mudado' });
      await editor.aplicar(acoes);
      await assentar();
      return { texto: !!texto, b64: b64(await window.__qelTeste.exportar()) };
    }, slidesAntes.length);
    const partesDeUm = await lerPartes(Buffer.from(umSlide.b64, 'base64'));
    const editada = slidesAntes.at(-1);
    assert.deepEqual(mudadas(partesDeUm), [editada], 'only the edited slide\'s part changed');
    if (umSlide.texto) assert.match(textoDoSlide(partesDeUm, editada), /Texto mudado/);
    t.diagnostic(`${arquivo.nome}: perdas ${JSON.stringify(salvo.perdas)}; sem edição: nenhuma parte mudou; `
      + `um slide editado (${umSlide.texto ? 'fundo e texto' : 'fundo'}): ${mudadas(partesDeUm).join(', ')}`);

    // An edit through the AI's actions, as a person's request would make it, on the file as it opened.
    await pagina.evaluate(async (b) => { await editor.abrirArquivo(bytes(b), 'x.pptx'); await assentar(); }, b64);
    const editado = await pagina.evaluate(async () => {
      await editor.aplicar([{ tipo: 'apagar_slide', slide: 1 }, { tipo: 'novo_slide', depois: 0, titulo: 'Slide novo', topicos: ['primeiro tópico'] }]);
      await assentar();
      return b64(await window.__qelTeste.exportar());
    });
    const partes = await lerPartes(Buffer.from(editado, 'base64'));
    const problemasAntes = new Set(problemasDoPacote(antes));
    assert.deepEqual(problemasDoPacote(partes).filter((p) => !problemasAntes.has(p)), []);
    const slidesDepois = slidesEmOrdem(partes);
    assert.equal(slidesDepois.length, slidesAntes.length);
    assert.equal(textoDoSlide(partes, slidesDepois[0]), 'Slide novo •  primeiro tópico');
    assert.equal(partes.has(slidesAntes[0]), false, 'the removed slide\'s part is gone');
    for (const [i, parte] of slidesAntes.slice(1).entries()) {
      assert.equal(slidesDepois[i + 1], parte);
      assert.equal(textoDoSlide(partes, parte), textoDoSlide(antes, parte), parte);
    }
    t.diagnostic(`${arquivo.nome}: primeiro slide apagado e um novo no começo: ${mudadas(partes).join(', ')}`);
  });
}
