// What the office page's status line says while a file is being saved (Chromium, with the file host stand-in):
// "Salvando…" from the moment the save is asked for to the host's word that the last piece is written, for every
// kind; back to "Alterações não salvas" when it fails. The spreadsheet editor shows it before it writes the workbook,
// which takes seconds for a large one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice } from './office-pagina.mjs';
import { arquivosDoCorpus, lerArquivo } from './office-corpus.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const status = (pagina) => pagina.evaluate(() => document.getElementById('status').textContent);
// Ctrl+S as the person presses it, and the status line as it is right after the key, in the same turn.
const ctrlS = (pagina) => pagina.evaluate(() => {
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
      await pagina.evaluate(async () => (await import('./nucleo.js')).marcarAlterado());
      assert.equal(await ctrlS(pagina), 'Salvando…', `${tipo}: at once`);
      while (!soltar) await new Promise((ok) => setTimeout(ok, 10));
      assert.equal(await status(pagina), 'Salvando…', `${tipo}: while the host writes`);
      soltar();
      await esperarStatus(pagina, 'Tudo salvo');
      // A save the host refuses: the file is not saved, and the line says so again.
      pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
      await pagina.evaluate(async () => (await import('./nucleo.js')).marcarAlterado());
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
    await pagina.evaluate(async () => { const m = await import('./nucleo.js'); m.marcarAlterado(); m.marcarAlterado(); });
    assert.deepEqual(await rascunhos(), ['qel-rascunho:1'], 'said once, when the state changed');
    await ctrlS(pagina);
    await esperarStatus(pagina, 'Tudo salvo');
    assert.deepEqual(await rascunhos(), ['qel-rascunho:1', 'qel-rascunho:0']);
    pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
    await pagina.evaluate(async () => (await import('./nucleo.js')).marcarAlterado());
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
    const quadros = await pagina.evaluate(() => { window.__fimDoOlhar = true; return window.__quadros; });
    // Every frame from the key on says "Salvando…" until the save ends (the first one may come before the key), and
    // every frame after that "Tudo salvo" (one or more may be drawn before the look stops).
    const desde = quadros.indexOf('Salvando…');
    assert.ok(desde >= 0 && desde <= 1, quadros.join(' | '));
    const fim = quadros.indexOf('Tudo salvo', desde);
    assert.ok(fim > desde, quadros.join(' | '));
    assert.ok(quadros.slice(desde, fim).every((t) => t === 'Salvando…'), quadros.join(' | '));
    assert.ok(quadros.slice(fim).every((t) => t === 'Tudo salvo'), quadros.join(' | '));
    assert.equal(pagina.host.salvos.length, 1);
  } finally {
    await pagina.fechar();
  }
});
