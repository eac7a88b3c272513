// What the office page's status line says while a file is being saved (Chromium, with the file host stand-in):
// "Salvando…" from the moment the save is asked for to the host's word that the last piece is written, for every
// kind; back to "Alterações não salvas" when it fails. The spreadsheet editor shows it before it writes the workbook,
// which takes seconds for a large one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice } from './office-pagina.mjs';
import { arquivosDoCorpus, arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const status = (pagina) => pagina.evaluate(() => document.getElementById('status').textContent);
// Ctrl+S as the person presses it, and the status line as it is right after the key, in the same turn.
const ctrlS = (pagina) => pagina.evaluate(() => {
  // How many frames were drawn before the key (when a test counts them).
  if (window.__quadros) window.__quadrosAntesDaTecla = window.__quadros.length;
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
  return document.getElementById('status').textContent;
});
const esperarStatus = (pagina, texto) => pagina.waitForFunction((t) => document.getElementById('status').textContent === t, texto, { timeout: 60000 });

test('cada tipo: "Salvando…" desde o Ctrl+S até o host confirmar o último pedaço; uma falha volta a "Alterações não salvas"', async () => {
  for (const [tipo, nome] of [['doc', 'carta.docx'], ['planilha', 'contas.xlsx'], ['apresentacao', 'aula.pptx']]) {
    const caminho = '/casa/ana/' + nome;
    const pagina = await abrirOffice(navegador, servidor, { busca: `?tipo=${tipo}&arquivo=${encodeURIComponent(caminho)}`, arquivos: { [caminho]: [0x50, 0x4b, 3, 4] } });
    try {
      await pagina.waitForFunction((n) => document.getElementById('nome').value === n && !document.getElementById('abrindo-arquivo'), nome);
      let soltar;
      pagina.host.antesDoPedaco = () => new Promise((ok) => { soltar = ok; });
      await pagina.evaluate(async () => (await import('./comum/nucleo.js')).marcarAlterado());
      assert.equal(await ctrlS(pagina), 'Salvando…', `${tipo}: at once`);
      while (!soltar) await new Promise((ok) => setTimeout(ok, 10));
      assert.equal(await status(pagina), 'Salvando…', `${tipo}: while the host writes`);
      soltar();
      await esperarStatus(pagina, 'Tudo salvo');
      // A save the host refuses (of content other than what is on disk now): the file is not saved, and the line
      // says so again.
      pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
      await pagina.evaluate(async () => { window.__conteudo = [1, 2, 3, 4]; (await import('./comum/nucleo.js')).marcarAlterado(); });
      assert.equal(await ctrlS(pagina), 'Salvando…', tipo);
      await esperarStatus(pagina, 'Alterações não salvas');
    } finally {
      await pagina.fechar();
    }
  }
});

test('a página diz à Qel se tem alterações não salvas: 1 na primeira mudança, 0 quando salvou; uma gravação recusada não diz 0', async () => {
  const caminho = '/casa/ana/carta.docx';
  const pagina = await abrirOffice(navegador, servidor, { busca: `?tipo=doc&arquivo=${encodeURIComponent(caminho)}`, arquivos: { [caminho]: [0x50, 0x4b, 3, 4] } });
  const rascunhos = () => pagina.evaluate(() => window.__postados.filter((t) => t.startsWith('qel-rascunho:')));
  try {
    await pagina.waitForFunction((n) => document.getElementById('nome').value === n && !document.getElementById('abrindo-arquivo'), 'carta.docx');
    assert.deepEqual(await rascunhos(), [], 'opening the file changed nothing');
    await pagina.evaluate(async () => { const m = await import('./comum/nucleo.js'); m.marcarAlterado(); m.marcarAlterado(); });
    assert.deepEqual(await rascunhos(), ['qel-rascunho:1'], 'said once, when the state changed');
    await ctrlS(pagina);
    await esperarStatus(pagina, 'Tudo salvo');
    assert.deepEqual(await rascunhos(), ['qel-rascunho:1', 'qel-rascunho:0']);
    pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
    await pagina.evaluate(async () => { window.__conteudo = [1, 2, 3, 4]; (await import('./comum/nucleo.js')).marcarAlterado(); });
    await ctrlS(pagina);
    await esperarStatus(pagina, 'Alterações não salvas');
    assert.deepEqual(await rascunhos(), ['qel-rascunho:1', 'qel-rascunho:0', 'qel-rascunho:1'], 'a save that failed left the changes unsaved');
  } finally {
    await pagina.fechar();
  }
});

test('planilha de verdade: "Salvando…" já está na tela antes de a pasta ser escrita, e fica até o fim', async () => {
  const [arquivo] = (await arquivosDoCorpus('xlsx')).filter((a) => a.nome === 'poi--FormulaEvalTestData_Copy.xlsx');
  assert.ok(arquivo, 'poi--FormulaEvalTestData_Copy.xlsx no corpus');
  const caminho = '/casa/ana/testes.xlsx';
  const pagina = await abrirOffice(navegador, servidor, {
    busca: `?tipo=planilha&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false, arquivos: { [caminho]: await lerArquivo(arquivo.caminho) },
  });
  try {
    await pagina.waitForFunction(() => window.__qelTeste && !document.getElementById('abrindo-arquivo'), null, { timeout: 60000 });
    await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('B8').setValue(5));
    await esperarStatus(pagina, 'Alterações não salvas');
    // What the line says at each frame drawn until the save ends, and when the package was asked to be written.
    await pagina.evaluate(() => {
      window.__quadros = [];
      const olhar = () => {
        window.__quadros.push(document.getElementById('status').textContent);
        if (!window.__fimDoOlhar) requestAnimationFrame(olhar);
      };
      requestAnimationFrame(olhar);
    });
    assert.equal(await ctrlS(pagina), 'Salvando…');
    await esperarStatus(pagina, 'Tudo salvo');
    const [quadros, desde] = await pagina.evaluate(() => { window.__fimDoOlhar = true; return [window.__quadros, window.__quadrosAntesDaTecla]; });
    // Every frame from the key on says "Salvando…" until the save ends (how many came before the key depends on the
    // machine's load: they are left out), some were drawn while the save went on, and every frame after that says
    // "Tudo salvo" (one or more may be drawn before the look stops).
    assert.ok(desde >= 0, quadros.join(' | '));
    const fim = quadros.indexOf('Tudo salvo', desde);
    assert.ok(fim > desde, quadros.join(' | '));
    assert.ok(quadros.slice(desde, fim).every((t) => t === 'Salvando…'), quadros.join(' | '));
    assert.ok(quadros.slice(fim).every((t) => t === 'Tudo salvo'), quadros.join(' | '));
    assert.equal(pagina.host.salvos.length, 1);
  } finally {
    await pagina.fechar();
  }
});

// The module of the editor's own whose exported function begins the making of the file, served with that function
// telling the page (window.__aoExportar) each time it is called.
function avisarAoExportar(modulo, nome) {
  return [new RegExp(`/office/${modulo}$`), async (rota) => {
    const resposta = await rota.fetch();
    const fonte = await resposta.text();
    const declaracao = new RegExp(`export (function|const) ${nome}\\b`);
    if (!declaracao.test(fonte)) throw new Error(`${modulo} não declara mais ${nome}`);
    const original = `${nome}SemAviso`;
    const corpo = fonte.replace(declaracao, (_, tipo) => `${tipo} ${original}`)
      + `\nexport function ${nome}(...a) { window.__aoExportar?.(); return ${original}(...a); }\n`;
    await rota.fulfill({ response: resposta, body: corpo });
  }];
}

test('documento e apresentação de verdade: um quadro com "Salvando…" é desenhado antes de o arquivo começar a ser feito', async () => {
  const casos = [
    // [kind, corpus file, the editor's module and function that a save calls first to make the file, an edit (the
    // AI edit bar's actions, which change the file as a person's edit does)]
    ['doc', 'poi--sample.docx', 'documento/blocos.js', 'blocosDoDocumento', [{ tipo: 'substituir', i: 0, texto: 'Mudado' }]],
    ['apresentacao', 'poi--sample.pptx', 'apresentacao/dados.js', 'dadosDoEditor', [{ tipo: 'fundo', slide: 1, cor: '#FFEEDD' }]],
  ];
  for (const [tipo, nome, modulo, funcao, edicao] of casos) {
    const caminho = '/casa/ana/' + nome;
    const pagina = await abrirOffice(navegador, servidor, {
      busca: `?tipo=${tipo}&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false,
      arquivos: { [caminho]: await lerArquivo(arquivoDoCorpus(nome).caminho) }, rotas: [avisarAoExportar(modulo, funcao)],
    });
    try {
      await pagina.waitForFunction((n) => window.__qelTeste && document.getElementById('nome').value === n
        && !document.getElementById('abrindo-arquivo'), nome, { timeout: 60000 });
      await pagina.evaluate(async ([t, acoes]) => (await import(`./${t === 'doc' ? 'documento' : 'apresentacao'}/editor.js`)).aplicar(acoes), [tipo, edicao]);
      await esperarStatus(pagina, 'Alterações não salvas');
      // The status line at every frame drawn from the key on, and what had been drawn when the file began to be made.
      await pagina.evaluate(() => {
        window.__quadros = null;
        window.__aoExportar = () => { if (window.__quadros && !window.__antesDaExportacao) window.__antesDaExportacao = [...window.__quadros]; };
        const olhar = () => {
          window.__quadros?.push(document.getElementById('status').textContent);
          if (!window.__antesDaExportacao) requestAnimationFrame(olhar);
        };
        requestAnimationFrame(olhar);
      });
      // On the page's body, as a key reaches it (the editor's own key handling takes only keys of an element).
      await pagina.evaluate(() => {
        window.__quadros = [];
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
      });
      await esperarStatus(pagina, 'Tudo salvo');
      const antes = await pagina.evaluate(() => window.__antesDaExportacao);
      assert.ok(antes, `${tipo}: the save made the file`);
      assert.ok(antes.includes('Salvando…'), `${tipo}: frames before the file was made: ${antes.join(' | ') || 'none'}`);
      assert.equal(pagina.host.salvos.length, 1, tipo);
      assert.deepEqual(pagina.erros, [], tipo);
    } finally {
      await pagina.fechar();
    }
  }
});

test('um arquivo aberto enquanto o conteúdo do salvamento é feito não recebe esse conteúdo, e o salvamento diz por quê', async () => {
  const caminho = '/casa/ana/carta.docx';
  const pagina = await abrirOffice(navegador, servidor, { busca: `?tipo=doc&arquivo=${encodeURIComponent(caminho)}`, arquivos: { [caminho]: [0x50, 0x4b, 3, 4] } });
  try {
    await pagina.waitForFunction(() => document.getElementById('nome').value === 'carta.docx' && !document.getElementById('abrindo-arquivo'));
    const r = await pagina.evaluate(async () => {
      const { salvarArquivo, lembrarCaminho } = await import('./comum/nucleo.js');
      // The content is made over several turns; meanwhile the page takes another file of the host.
      const feito = salvarArquivo(async () => {
        await new Promise((ok) => setTimeout(ok, 20));
        lembrarCaminho('/casa/ana/outra.docx');
        return new Uint8Array([0x50, 0x4b, 5, 6]);
      }, 'docx');
      try { await feito; return { ok: true }; } catch (e) { return { erro: e.message }; }
    });
    assert.deepEqual(r, { erro: 'outro arquivo foi aberto enquanto este era salvo' });
    assert.equal(pagina.host.salvos.length, 0, 'nothing written, to either file');
  } finally {
    await pagina.fechar();
  }
});
