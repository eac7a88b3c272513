// The question the office page asks before its tab closes with changes not saved (office/comum/fechar.js), over the real
// document editor in Chromium: its keys are its own, also when the keyboard went back to the editor behind it
// (in WebKit a key typed before the close reaches the page after the question opened, and takes the focus back
// into the editor's text input).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento } from './office-documento-pagina.mjs';
import { PONTE } from './office-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const texto = (p) => p.evaluate(() => window.__qelTeste.texto());
const palavrasDoFechar = (p) => p.evaluate(() => window.__postados.filter((t) => t.startsWith('qel-fechar:')));

// Asks the page to close as the host does, and gives the keyboard back to the editor's text input.
async function perguntarComTecladoNoEditor(p) {
  await p.evaluate(() => window.__qelPedirFechar());
  await p.waitForSelector('.pergunta-fechar');
  await p.evaluate(() => document.querySelector('[data-u-comp="editor"]').focus());
  assert.equal(await p.evaluate(() => document.activeElement.dataset.uComp), 'editor');
}

test('Tab, Escape e Enter na pergunta de fechar não chegam ao editor, mesmo com o teclado nele', async () => {
  const p = await abrirDocumento(navegador, servidor, { antes: [PONTE] });
  try {
    await p.evaluate(() => window.__qelTeste.html('<p>Carta de teste</p><p>Fim.</p>'));
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+End');
    await p.keyboard.type(' Qel');
    await p.waitForFunction(() => window.__qelTeste.texto().includes('Qel'));
    const digitado = await texto(p);
    assert.equal(digitado, 'Carta de teste\rFim. Qel\r\n');

    // Tab goes round the buttons, Escape is "Cancelar": the question closes, the tab stays, the text is as typed.
    await perguntarComTecladoNoEditor(p);
    await p.keyboard.press('Tab');
    assert.equal(await p.textContent('.pergunta-fechar button.escolhido'), 'Não salvar');
    await p.keyboard.press('Shift+Tab');
    assert.equal(await p.textContent('.pergunta-fechar button.escolhido'), 'Salvar');
    await p.keyboard.press('Escape');
    await p.waitForSelector('.pergunta-fechar', { state: 'detached' });
    // The host heard of the change when it came (the desktop's logout is held while it is not saved).
    assert.deepEqual(await palavrasDoFechar(p), ['qel-fechar:alterado', 'qel-fechar:perguntando', 'qel-fechar:ficar']);
    assert.equal(await texto(p), digitado);

    // Enter is "Salvar": the file is saved as it was typed (no line break of the Enter in it), then the tab may close.
    await perguntarComTecladoNoEditor(p);
    const [baixado] = await Promise.all([p.waitForEvent('download'), p.keyboard.press('Enter')]);
    await p.waitForFunction(() => window.__postados.includes('qel-fechar:sair'));
    assert.equal(await texto(p), digitado);
    assert.ok(await baixado.path());
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});
