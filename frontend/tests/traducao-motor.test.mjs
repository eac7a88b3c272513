// The real bergamot engine in headless Chromium, from the pages' origin: /traducao.js reads the fixture registry,
// starts the worker (WebAssembly) and asks the back end for the model files; with no model to be had, the engine
// answers its missing-model error. That error comes only after the worker started and answered, so it shows the
// worker and WebAssembly run. A worker that cannot start fails the request instead of leaving it waiting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function pagina() {
  const p = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({}), "localStorage.setItem('qel3dAvisadoBotao', '1')"] });
  await p.goto(`${servidor.url}/index.html`);
  return p;
}

test('o worker do motor sobe no Chromium e o motor responde que o modelo não veio', async () => {
  const p = await pagina();
  const r = await p.evaluate(async (registro) => {
    const m = await import('./traducao.js');
    const avisos = [];
    const pedidos = [];
    const t = m.criarTradutor({
      registro, modelos: 'https://modelos.exemplo', aoBaixar: (b) => avisos.push(b),
      invocar: async (nome, args) => { pedidos.push({ nome, ...args }); throw new Error('rede parada há 60 s'); },
    });
    const linguas = [...await t.linguasPara('pt')].sort();
    let erro = null;
    try { await t.traduzir('en', 'pt', 'Hello world', 0, 'aba-1'); } catch (e) { erro = e.message; }
    return { linguas, erro, avisos, pedidos };
  }, `${servidor.url}/tests/traducao/registro.json`);
  assert.deepEqual(r.linguas, ['en', 'es', 'ja']);
  assert.match(r.erro, /^Could not fetch https:\/\/modelos\.exemplo\/main\/en-pt-1\.1a1-\w+\.bin for en->pt model/);
  assert.ok(r.pedidos.length >= 1);
  assert.equal(r.pedidos[0].nome, 'traducao_modelo');
  assert.match(r.pedidos[0].url, /^https:\/\/modelos\.exemplo\/main\/en-pt-1\.1a1-/);
  assert.equal(r.avisos[0], true);
  await p.fechar();
});

test('um worker que não sobe falha os pedidos em vez de deixá-los esperando', async () => {
  const p = await pagina();
  const r = await p.evaluate(async (registro) => {
    const m = await import('./traducao.js');
    const real = await import('./bergamot/translator.js');
    // The engine's module with a worker that cannot start.
    class Quebrado extends real.TranslatorBacking {
      async loadWorker() { throw new Error('sem WebAssembly'); }
    }
    const motor = { BatchTranslator: real.BatchTranslator, TranslatorBacking: Quebrado };
    const t = m.criarTradutor({ registro, modelos: 'https://modelos.exemplo', carregarMotor: async () => motor, invocar: async () => null });
    const um = await t.traduzir('en', 'pt', 'Hello', 0, 'a').then(() => 'traduziu', (e) => 'falhou: ' + e.constructor.name);
    // The next request gets a new engine (and fails the same way, without hanging).
    const dois = await t.traduzir('en', 'pt', 'Hello', 0, 'a').then(() => 'traduziu', (e) => 'falhou: ' + e.constructor.name);
    return { um, dois };
  }, `${servidor.url}/tests/traducao/registro.json`);
  assert.deepEqual(r, { um: 'falhou: CancelledError', dois: 'falhou: CancelledError' });
  await p.fechar();
});
