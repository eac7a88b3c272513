// The office page while it opens the registered file it was started on (Chromium, with the file host stand-in; as
// after a sleeping tab wakes, when the page starts again): the file's name from the first moment, a cover over the
// editor, and no key, shortcut or save reaches the editor until it holds the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice } from './office-pagina.mjs';
import { arquivosDoCorpus, lerArquivo } from './office-corpus.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The file's read is held until the test lets it go (window.__soltarLer), as a slow start of a woken tab holds it.
const SEGURAR_LEITURA = `window.__ponteOffice = window.__ponteOffice || {};
window.__ponteOffice.ler = (p) => new Promise((ok) => { window.__soltarLer = () => ok(window.__hostOffice(p)); });`;

test('planilha aberta pela ponte: o nome do arquivo desde o início, e o que se digita antes de ela chegar não vai para célula nenhuma', async () => {
  const [arquivo] = (await arquivosDoCorpus('xlsx')).filter((a) => a.nome === 'poi--InlineStrings.xlsx');
  assert.ok(arquivo, 'poi--InlineStrings.xlsx no corpus');
  const caminho = '/casa/ana/Contas do mês.xlsx';
  const pagina = await abrirOffice(navegador, servidor, {
    busca: `?tipo=planilha&arquivo=${encodeURIComponent(caminho)}`, editorFalso: false, arquivos: { [caminho]: await lerArquivo(arquivo.caminho) },
  });
  try {
    await pagina.evaluate(SEGURAR_LEITURA);
    await pagina.waitForFunction(() => window.__qelTeste && typeof window.__soltarLer === 'function', null, { timeout: 60000 });
    assert.equal(await pagina.evaluate(() => document.getElementById('nome').value), 'Contas do mês.xlsx');
    assert.equal(await pagina.title(), 'Contas do mês.xlsx — Qel Office');
    assert.equal(await pagina.locator('#abrindo-arquivo').textContent(), 'Abrindo “Contas do mês.xlsx”…');
    assert.equal(await pagina.evaluate(() => document.getElementById('status').textContent), 'Abrindo…');
    // Keys while it opens: into the cell editor (what the sheet shows is the empty workbook), a paste, and Ctrl+S.
    const a1Antes = await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('A1').getValue());
    await pagina.keyboard.type('999');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.press('Control+s');
    assert.equal(await pagina.evaluate(() => document.getElementById('status').textContent), 'Abrindo…');
    assert.equal(await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('A1').getValue()), a1Antes);
    await pagina.evaluate(() => window.__soltarLer());
    await pagina.waitForFunction(() => !document.getElementById('abrindo-arquivo'), null, { timeout: 60000 });
    await pagina.waitForFunction(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('A1').getValue() !== null, null, { timeout: 60000 });
    const depois = await pagina.evaluate(() => ({
      status: document.getElementById('status').textContent,
      valores: window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('A1:C3').getValues().flat(),
    }));
    assert.equal(depois.status, 'Tudo salvo');
    assert.ok(!depois.valores.some((v) => String(v).includes('999')), JSON.stringify(depois.valores));
    assert.deepEqual(pagina.host.salvos, [], 'nothing saved');
    // Once the file is there, keys reach it.
    await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('F9').activate());
    await pagina.keyboard.type('42');
    await pagina.keyboard.press('Enter');
    await pagina.waitForFunction(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('F9').getValue() === 42);
    assert.equal(await pagina.evaluate(() => document.getElementById('status').textContent), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});
