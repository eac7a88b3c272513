// The sheet and document editors draw on demand (Chromium): left alone, their render engine stops asking the browser
// for frames (before, it asked for one at every refresh for as long as the file was open, about a third of a core);
// what changes afterwards is drawn all the same: a value put in a cell, a wheel's scroll (which waits for the
// engine's next frame) and text typed into a document.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import { CONTAR_QUADROS, esperarDescanso as esperarDescansoDe } from './quadros-pedidos.mjs';

let servidor;
let navegador;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The sheet's hidden cell editor and the document's caret blink twice a second, each blink waking the engine for a few
// frames: at rest, fewer than 30 of 120 (every frame of every engine before).
const DESCANSO = 30;
const esperarDescanso = (pagina) => esperarDescansoDe(pagina, DESCANSO);

// What the editor's canvas shows: a digest of its pixels, and how many of them are dark (text; a caret is a few).
const imagem = (pagina, seletor) => pagina.evaluate((s) => {
  const c = document.querySelector(s);
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let resumo = 0;
  let escuros = 0;
  for (let i = 0; i < d.length; i += 4) {
    resumo = (Math.imul(resumo, 31) + d[i] + (d[i + 1] << 8) + (d[i + 2] << 16)) | 0;
    if (d[i + 3] > 128 && d[i] + d[i + 1] + d[i + 2] < 300) escuros++;
  }
  return { resumo, escuros };
}, seletor);

// Waits (10 s at most) until what the canvas shows passes `cond(agora)`; gives whether it did.
async function esperarImagem(pagina, seletor, cond) {
  const fim = Date.now() + 10000;
  for (;;) {
    const agora = await imagem(pagina, seletor);
    if (cond(agora)) return true;
    if (Date.now() > fim) return false;
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

const CANVAS_PLANILHA = 'canvas[id^="univer-sheet-main-canvas_"]';

test('a planilha parada deixa de pedir quadros, e desenha um valor posto numa célula e a rolagem da roda', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;', CONTAR_QUADROS], largura: 1280, altura: 800 });
  try {
    await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
    await pagina.waitForFunction((s) => window.__qelTeste && document.querySelector(s), CANVAS_PLANILHA, { timeout: 60000 });
    const parada = await esperarDescanso(pagina);
    assert.ok(parada < DESCANSO, `a planilha parada pediu ${parada} quadros em 120`);

    let antes = await imagem(pagina, CANVAS_PLANILHA);
    await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange('B3').setValue('desenhado'));
    assert.ok(await esperarImagem(pagina, CANVAS_PLANILHA, (a) => a.escuros > antes.escuros + 100), 'o valor não foi desenhado');
    assert.ok(await esperarDescanso(pagina) < DESCANSO, 'a planilha não voltou a descansar depois do valor');

    // The wheel's scroll is applied at the engine's next frame, which a resting engine must still come to.
    antes = await imagem(pagina, CANVAS_PLANILHA);
    const topoAntes = await pagina.evaluate(() => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getScrollState().sheetViewStartRow);
    await pagina.mouse.move(640, 450);
    await pagina.mouse.wheel(0, 600);
    assert.ok(await esperarImagem(pagina, CANVAS_PLANILHA, (a) => a.resumo !== antes.resumo), 'a rolagem não foi desenhada');
    await pagina.waitForFunction((t) => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getScrollState().sheetViewStartRow > t, topoAntes);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('o documento parado deixa de pedir quadros, e desenha o que se digita nele', async () => {
  const pagina = await abrirDocumento(navegador, servidor, { antes: [CONTAR_QUADROS] });
  try {
    const seletor = 'canvas[id^="univer-doc-main-canvas"]';
    await pagina.waitForFunction((s) => document.querySelector(s), seletor, { timeout: 60000 });
    const parada = await esperarDescanso(pagina);
    assert.ok(parada < DESCANSO, `o documento parado pediu ${parada} quadros em 120`);

    const caixa = await pagina.locator(seletor).boundingBox();
    await pagina.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await esperarDescanso(pagina);
    const antes = await imagem(pagina, seletor);
    await pagina.keyboard.type('Qel desenha', { delay: 30 });
    await pagina.waitForFunction(async () => {
      const doc = await import('/office/documento/editor.js');
      return doc.estado().paragrafos.some((p) => p.texto.includes('Qel desenha'));
    });
    assert.ok(await esperarImagem(pagina, seletor, (a) => a.escuros > antes.escuros + 150), 'o texto não foi desenhado');
    assert.ok(await esperarDescanso(pagina) < DESCANSO, 'o documento não voltou a descansar depois do texto');
    assert.equal(await noEditor(pagina, ({ doc }) => doc.estado().paragrafos.map((p) => p.texto).join('\n').includes('Qel desenha')), true);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});
