import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function abrir(respostas) {
  const pagina = await navegador.newPage();
  if (respostas) await pagina.addInitScript(fonteDaPonteFalsa(respostas));
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}

test('a página chama um comando e mostra a resposta', async () => {
  const pagina = await abrir({ teste_marca: null });
  await pagina.waitForFunction(() => document.getElementById('estado').textContent.startsWith('Pronto'));
  assert.equal(await pagina.textContent('#estado'), 'Pronto. O Qel respondeu: null');
  const chamadas = await pagina.evaluate(() => window.__chamadas);
  assert.deepEqual(chamadas.map((c) => c.args.msg), ['pagina: carregou', 'pagina: resposta null']);
  await pagina.close();
});

test('qel-mostrada aparece na página como texto', async () => {
  const pagina = await abrir({ teste_marca: null });
  await pagina.waitForFunction(() => document.getElementById('estado').textContent.startsWith('Pronto'));
  await pagina.evaluate(() => window.__entregar('qel-mostrada', null));
  assert.equal(await pagina.textContent('#eventos li'), 'Qel voltou para a frente.');
  await pagina.close();
});

test('um erro do Qel é mostrado e a página não quebra', async () => {
  const pagina = await abrir({});
  await pagina.waitForFunction(() => document.getElementById('estado').textContent.startsWith('O Qel não respondeu'));
  assert.match(await pagina.textContent('#estado'), /teste_marca/);
  await pagina.close();
});

test('sem a ponte a página diz que precisa do Qel', async () => {
  const pagina = await abrir(null);
  assert.equal(await pagina.textContent('#estado'), 'Esta página precisa do Qel para funcionar.');
  await pagina.close();
});
