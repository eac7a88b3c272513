// Find in the page in the shell page (Chromium, mocked host, fake clock): the bar's find box for the site shown, its
// count from aba-busca, its keys, the keyboard handed to the page's own webview and back to the site, and the box
// closing with its tab or screen. The bar's forward arrow and zoom follow the tab shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = {
  aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null, aba_foto: null, aba_deslizar: null,
  memoria_reservar: { reservado: true }, teste_marca: null, tema_definir: null, qel_escondida: true, marcar_pronta: null,
  modo_lite: null, aba_buscar: null, aba_buscar_fechar: null, aba_acao: null, aba_avancar: null,
};

async function abrir() {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS)] });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}
// A site tab, shown: aba_criar is answered and the tab reports its page ready.
async function abrirSitePronto(pagina, url) {
  await pagina.evaluate((u) => { window.__abertura = abrirSite(u); }, url);
  const rotulo = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).at(-1).args.rotulo);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  assert.equal(await pagina.evaluate(() => window.__abertura), rotulo);
  return rotulo;
}
const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
const focos = (pagina) => pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'webview_focar').map((o) => o.args.rotulo));
const limpar = (pagina) => pagina.evaluate(() => { window.__chamadas.length = 0; window.__operacoes.length = 0; });
const caixa = (pagina) => pagina.evaluate(() => ({
  aberta: !$('#buscaPagina').hidden,
  conta: $('#buscaPaginaConta').textContent,
  semResultado: $('#buscaPagina').classList.contains('semResultado'),
  foco: document.activeElement && document.activeElement.id,
}));

test('Ctrl+F abre a caixa, dá o teclado à página e busca o que se digita; a contagem vem do aba-busca', async () => {
  const pagina = await abrir();
  const r = await abrirSitePronto(pagina, 'https://a.exemplo/');
  await limpar(pagina);
  await pagina.keyboard.press('Control+f');
  assert.deepEqual(await caixa(pagina), { aberta: true, conta: '', semResultado: false, foco: 'buscaPaginaCampo' });
  assert.deepEqual(await focos(pagina), ['main'], 'the keyboard comes to the shell page\'s own webview');
  await pagina.keyboard.type('gato');
  const buscas = await chamadas(pagina, 'aba_buscar');
  assert.deepEqual(buscas.at(-1), { rotulo: r, texto: 'gato' });
  assert.equal(buscas.length, 4, 'one search per letter typed');
  await pagina.evaluate((rotulo) => {
    window.__entregar('aba-busca', { rotulo, aberta: true, texto: 'gat', atual: 1, total: 9 });  // old news
    window.__entregar('aba-busca', { rotulo: 'site-9-zzzz', aberta: true, texto: 'gato', atual: 5, total: 5 });  // another tab
    window.__entregar('aba-busca', { rotulo, aberta: true, texto: 'gato', atual: 2, total: 7 });
  }, r);
  assert.equal((await caixa(pagina)).conta, '2 de 7');
  await pagina.evaluate((rotulo) => window.__entregar('aba-busca', { rotulo, aberta: true, texto: 'gato', atual: 0, total: 0 }), r);
  assert.deepEqual(await caixa(pagina), { aberta: true, conta: '0 de 0', semResultado: true, foco: 'buscaPaginaCampo' });
  await pagina.evaluate((rotulo) => window.__entregar('aba-busca', { rotulo, aberta: true, texto: 'gato', atual: 3, total: 1001 }), r);
  assert.equal((await caixa(pagina)).conta, '3 de 1000+');
  await pagina.fechar();
});

test('Enter, F3 e Ctrl+G andam para a frente, com Shift para trás; Esc fecha e devolve o teclado ao site', async () => {
  const pagina = await abrir();
  const r = await abrirSitePronto(pagina, 'https://a.exemplo/');
  await pagina.keyboard.press('Control+f');
  await pagina.keyboard.type('gato');
  await limpar(pagina);
  for (const tecla of ['Enter', 'Shift+Enter', 'F3', 'Shift+F3', 'Control+g', 'Control+Shift+G']) await pagina.keyboard.press(tecla);
  assert.deepEqual((await chamadas(pagina, 'aba_buscar')).map((a) => [a.texto, a.passo]), [
    ['gato', 'proxima'], ['gato', 'anterior'], ['gato', 'proxima'], ['gato', 'anterior'], ['gato', 'proxima'], ['gato', 'anterior'],
  ]);
  await pagina.click('#buscaPaginaProxima');
  await pagina.click('#buscaPaginaAnterior');
  assert.deepEqual((await chamadas(pagina, 'aba_buscar')).slice(-2).map((a) => a.passo), ['proxima', 'anterior']);
  await limpar(pagina);
  await pagina.focus('#buscaPaginaCampo');
  await pagina.keyboard.press('Escape');
  assert.equal((await caixa(pagina)).aberta, false);
  assert.deepEqual(await chamadas(pagina, 'aba_buscar_fechar'), [{ rotulo: r }]);
  assert.deepEqual(await focos(pagina), [r], 'the site gets the keyboard back');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'site', 'Esc in the box closes only the box');
  // The close button does the same.
  await pagina.keyboard.press('Control+f');
  await limpar(pagina);
  await pagina.click('#buscaPaginaFechar');
  assert.deepEqual(await chamadas(pagina, 'aba_buscar_fechar'), [{ rotulo: r }]);
  assert.deepEqual(await focos(pagina), [r]);
  await pagina.fechar();
});

test('a busca pedida de dentro do site abre a caixa da aba com o último texto; fechada lá dentro, o site fica com o teclado', async () => {
  const pagina = await abrir();
  const r = await abrirSitePronto(pagina, 'https://a.exemplo/');
  await pagina.evaluate((rotulo) => window.__entregar('atalho-da-aba', { rotulo, atalho: 'buscar' }), r);
  assert.equal((await caixa(pagina)).aberta, true);
  await pagina.keyboard.type('gato');
  await pagina.evaluate((rotulo) => window.__entregar('aba-busca', { rotulo, aberta: false, texto: '', atual: 0, total: 0 }), r);
  await limpar(pagina);
  assert.equal((await caixa(pagina)).aberta, false);
  assert.deepEqual(await focos(pagina), [], 'closed from inside the site: the keyboard stays there');
  // Opened again: the text is kept, selected, and searched again at once.
  await pagina.evaluate((rotulo) => window.__entregar('atalho-da-aba', { rotulo, atalho: 'buscar' }), r);
  assert.deepEqual(await chamadas(pagina, 'aba_buscar'), [{ rotulo: r, texto: 'gato' }]);
  assert.deepEqual(await pagina.evaluate(() => [$('#buscaPaginaCampo').selectionStart, $('#buscaPaginaCampo').selectionEnd]), [0, 4]);
  await pagina.fechar();
});

test('outra aba ou outra tela fecha a caixa sem mexer no teclado; com a caixa aberta a barra não desliza', async () => {
  const pagina = await abrir();
  const a = await abrirSitePronto(pagina, 'https://a.exemplo/');
  const b = await abrirSitePronto(pagina, 'https://b.exemplo/');
  await pagina.keyboard.press('Control+f');
  await pagina.evaluate(() => recolherBarra(true));
  await pagina.clock.runFor(400);
  assert.equal(await pagina.evaluate(() => barraRecolhida), false, 'the box lives in the bar');
  await limpar(pagina);
  await pagina.evaluate((r) => mostrarAba(r), a);
  assert.equal((await caixa(pagina)).aberta, false);
  assert.deepEqual(await chamadas(pagina, 'aba_buscar_fechar'), [{ rotulo: b }]);
  assert.deepEqual(await focos(pagina), []);
  await pagina.keyboard.press('Control+f');
  await limpar(pagina);
  await pagina.evaluate(() => irPara('inicio'));
  assert.equal((await caixa(pagina)).aberta, false);
  assert.deepEqual(await chamadas(pagina, 'aba_buscar_fechar'), [{ rotulo: a }]);
  // On the home view Ctrl+F opens nothing.
  await pagina.keyboard.press('Control+f');
  assert.equal((await caixa(pagina)).aberta, false);
  await pagina.fechar();
});

test('as teclas do navegador com o teclado na barra agem sobre o site mostrado, e só nele', async () => {
  const pagina = await abrir();
  const r = await abrirSitePronto(pagina, 'https://a.exemplo/');
  await limpar(pagina);
  const casos = [
    ['F5', 'recarregar'], ['Control+r', 'recarregar'], ['Control+F5', 'recarregar-sem-cache'], ['Shift+F5', 'recarregar-sem-cache'],
    ['Control+Shift+R', 'recarregar-sem-cache'], ['Control+Equal', 'zoom-mais'], ['Control+Shift+Equal', 'zoom-mais'],
    ['Control+Minus', 'zoom-menos'], ['Control+0', 'zoom-padrao'], ['Control+p', 'imprimir'],
  ];
  for (const [tecla] of casos) await pagina.keyboard.press(tecla);
  assert.deepEqual((await chamadas(pagina, 'aba_acao')).map((a) => a.acao), casos.map((c) => c[1]));
  assert.ok((await chamadas(pagina, 'aba_acao')).every((a) => a.rotulo === r));
  await pagina.keyboard.press('Alt+ArrowRight');
  assert.deepEqual(await chamadas(pagina, 'aba_avancar'), [{ label: r }]);
  // With a modal open, or on the home view, the keys are not the site's.
  await limpar(pagina);
  await pagina.evaluate(() => abrirModal('#modalSite'));
  await pagina.keyboard.press('F5');
  await pagina.evaluate(() => { fecharModais(false); irPara('inicio'); });
  for (const [tecla] of casos) await pagina.keyboard.press(tecla);
  assert.deepEqual(await chamadas(pagina, 'aba_acao'), []);
  await pagina.fechar();
});

// The back end gives a new tab its site's level while it makes the tab, before aba_criar answers: the pill showed
// nothing until the zoom changed again.
test('uma aba nova num site com zoom mostra o zoom na barra desde o começo', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    window.__abertura = abrirSite('https://a.exemplo/');
    const rotulo = window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).at(-1).args.rotulo;
    window.__entregar('aba-zoom', { rotulo, nivel: 110 });
    return rotulo;
  });
  await pagina.evaluate((rotulo) => window.__entregar('aba-pronta', { rotulo, fase: 'pronta' }), r);
  assert.equal(await pagina.evaluate(() => window.__abertura), r);
  assert.deepEqual(await pagina.evaluate(() => ({ oculto: $('#seloZoom').hidden, texto: $('#seloZoom span').textContent })),
    { oculto: false, texto: '110%' });
  await pagina.fechar();
});

test('a seta de avançar e o zoom da barra seguem a aba mostrada', async () => {
  const pagina = await abrir();
  const a = await abrirSitePronto(pagina, 'https://a.exemplo/');
  const b = await abrirSitePronto(pagina, 'https://b.exemplo/');
  const barra = () => pagina.evaluate(() => ({
    avancar: !$('#btAvancar').disabled, zoom: $('#seloZoom').hidden ? null : $('#seloZoom span').textContent,
  }));
  assert.deepEqual(await barra(), { avancar: false, zoom: null }, 'a new tab has nothing ahead and its zoom is 100 %');
  await pagina.evaluate((r) => {
    window.__entregar('aba-historico', { rotulo: r, voltar: true, avancar: true });
    window.__entregar('aba-zoom', { rotulo: r, nivel: 125 });
  }, a);
  assert.deepEqual(await barra(), { avancar: false, zoom: null }, 'another tab than the one shown');
  await pagina.evaluate((r) => mostrarAba(r), a);
  assert.deepEqual(await barra(), { avancar: true, zoom: '125%' });
  await limpar(pagina);
  await pagina.click('#seloZoom');
  assert.deepEqual(await chamadas(pagina, 'aba_acao'), [{ rotulo: a, acao: 'zoom-padrao' }]);
  await pagina.evaluate((r) => window.__entregar('aba-zoom', { rotulo: r, nivel: 100 }), a);
  assert.deepEqual(await barra(), { avancar: true, zoom: null });
  await pagina.evaluate((r) => mostrarAba(r), b);
  assert.deepEqual(await barra(), { avancar: false, zoom: null });
  await pagina.fechar();
});
