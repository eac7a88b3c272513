// What a launch hands over (Chromium, mocked host): the addresses the back end kept for the shell page open in tabs,
// one after the other, when the page starts and each time `enderecos-da-linha` says more came.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = {
  aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null, aba_foto: null, aba_deslizar: null,
  memoria_reservar: { reservado: true }, teste_marca: null, tema_definir: null, qel_escondida: true, marcar_pronta: null,
};

// The page with the back end's queue in window.__fila: each call of enderecos_da_linha takes all of it.
async function abrir(fila) {
  const semente = `window.__fila = ${JSON.stringify(fila)};
    window.__manipuladores = window.__manipuladores || {};
    window.__manipuladores.enderecos_da_linha = () => window.__fila.splice(0);`;
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS), semente] });
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}
const criadas = (pagina) => pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).map((c) => c.args.url));
const pronta = (pagina) => pagina.evaluate(() => {
  const c = window.__chamadas.filter((x) => x.nome === 'aba_criar' && !x.args.engatilhada).at(-1);
  window.__entregar('aba-pronta', { rotulo: c.args.rotulo, fase: 'pronta' });
});
async function esperarCriadas(pagina, n) {
  await pagina.waitForFunction((k) => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).length >= k, n);
}

test('as da abertura abrem em ordem, uma aba depois da outra', async () => {
  const pagina = await abrir(['https://a.teste/1', 'file:///tmp/p%C3%A1gina.html']);
  await esperarCriadas(pagina, 1);
  // The second waits for the first tab to be ready.
  assert.deepEqual(await criadas(pagina), ['https://a.teste/1']);
  await pronta(pagina);
  await esperarCriadas(pagina, 2);
  assert.deepEqual(await criadas(pagina), ['https://a.teste/1', 'file:///tmp/p%C3%A1gina.html']);
  await pronta(pagina);
  await pagina.waitForFunction(() => abas.length === 2 && vistaAtual === 'site');
  assert.deepEqual(await pagina.evaluate(() => abas.map((a) => a.url)), ['https://a.teste/1', 'file:///tmp/p%C3%A1gina.html']);
  // A local page's tab is named by its file.
  assert.deepEqual(await pagina.$$eval('#abas .aba .nomeAba', (n) => n.map((e) => e.textContent)), ['a.teste', 'página.html']);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('uma segunda execução avisa, a página pede e abre só o que chegou', async () => {
  const pagina = await abrir([]);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'enderecos_da_linha'));
  assert.deepEqual(await criadas(pagina), []);
  await pagina.evaluate(() => { window.__fila.push('https://b.teste/'); window.__entregar('enderecos-da-linha', null); });
  await esperarCriadas(pagina, 1);
  await pronta(pagina);
  // A notice with nothing new opens nothing again.
  await pagina.evaluate(() => window.__entregar('enderecos-da-linha', null));
  await pagina.waitForFunction(() => window.__chamadas.filter((c) => c.nome === 'enderecos_da_linha').length === 3);
  await pagina.evaluate(() => tomarEnderecosDaLinha());
  assert.deepEqual(await criadas(pagina), ['https://b.teste/']);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um pedido recusado ou uma resposta sem lista não abre nada nem quebra a página', async () => {
  for (const resposta of ['recusa', { x: 1 }, [1, '', null]]) {
    const pagina = await abrir([]);
    await pagina.evaluate((r) => {
      window.__manipuladores.enderecos_da_linha = () => { if (r === 'recusa') throw 'comando recusado'; return r; };
    }, resposta);
    await pagina.evaluate(() => tomarEnderecosDaLinha());
    assert.deepEqual(await criadas(pagina), [], JSON.stringify(resposta));
    assert.deepEqual(pagina.erros, [], JSON.stringify(resposta));
    await pagina.fechar();
  }
});
