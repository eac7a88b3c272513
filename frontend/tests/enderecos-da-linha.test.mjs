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

// The page as a first start meets it: the back end already made the tab `site-1-aaaa`, and the first answer of
// enderecos_da_linha is `resposta` (with the tab's ready report delivered first when `noCaminho`).
async function abrirComAbaFeita(resposta, noCaminho = false) {
  const semente = `window.__rotulos.webviews['site-1-aaaa'] = { x: -20000, y: -20000, largura: 824, altura: 576, elevacoes: 0 };
    window.__manipuladores = window.__manipuladores || {};
    let primeira = true;
    window.__manipuladores.enderecos_da_linha = () => {
      if (!primeira) return [];
      primeira = false;
      if (${noCaminho}) window.__entregar('aba-pronta', { rotulo: 'site-1-aaaa', fase: 'pronta' });
      return ${JSON.stringify(resposta)};
    };`;
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS), semente] });
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}

// The first address of a first start comes with the tab start-up made for it (its page loads while the shell's
// does): the page takes that tab, never makes another for it, and shows it once it is ready, whether it was ready
// before the answer, while the answer was on its way, or later; a tab that turned out to be a download is closed.
test('a aba feita na partida é tomada, não feita de novo, e mostrada quando fica pronta', async () => {
  const feita = (extra) => ({ url: 'https://a.teste/1', rotulo: 'site-1-aaaa', pronta: false, baixou: false, ...extra });
  const casos = [
    { nome: 'pronta depois', item: feita(), depois: true },
    { nome: 'pronta antes da resposta', item: feita({ pronta: true }) },
    { nome: 'pronta com a resposta a caminho', item: feita(), noCaminho: true },
  ];
  for (const c of casos) {
    const pagina = await abrirComAbaFeita([c.item, 'https://b.teste/2'], c.noCaminho);
    await pagina.waitForFunction(() => abas.some((a) => a.id === 'site-1-aaaa'));
    if (c.depois) {
      assert.equal(await pagina.evaluate(() => window.__rotulos.webviews['site-1-aaaa'].x), -20000, `${c.nome}: not shown before it is ready`);
      assert.deepEqual(await criadas(pagina), [], `${c.nome}: the next address waits`);
      await pagina.evaluate(() => window.__entregar('aba-pronta', { rotulo: 'site-1-aaaa', fase: 'pronta' }));
    }
    // Shown on the stage, and only then the next address gets a tab of its own (which hides it again).
    const mostrada = () => window.__operacoes.some((o) => o.op === 'webview_posicionar' && o.args.rotulo === 'site-1-aaaa' && o.args.x > 0);
    await pagina.waitForFunction(mostrada, null, { timeout: 3000 });
    await esperarCriadas(pagina, 1);
    assert.deepEqual(await criadas(pagina), ['https://b.teste/2'], c.nome);
    assert.equal(await pagina.evaluate(() => abas.find((a) => a.id === 'site-1-aaaa').url), 'https://a.teste/1', c.nome);
    assert.deepEqual(pagina.erros, [], c.nome);
    await pagina.fechar();
  }
  // A download instead of a page: its tab goes, and the page stays where it was.
  const pagina = await abrirComAbaFeita([{ url: 'https://a.teste/x.zip', rotulo: 'site-1-aaaa', pronta: false, baixou: true }]);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'enderecos_da_linha'));
  await pagina.waitForFunction(() => !('site-1-aaaa' in window.__rotulos.webviews) && !abas.some((a) => a.id === 'site-1-aaaa'), null, { timeout: 3000 });
  assert.deepEqual(await criadas(pagina), []);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'inicio');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
