// The frame bar and preview pages on their own (Chromium, mocked host): what the frame bar reports of the mouse,
// which information it takes, and how the preview card follows its event.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function moldura(query = '?id=site-1-aaaa') {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})], largura: 640, altura: 32 });
  await pagina.goto(`${servidor.url}/moldura.html${query}`);
  return pagina;
}
const enviados = (pagina) => pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'moldura-evento')
  .map((e) => ({ janela: e.janela, ...e.payload })));

test('a moldura avisa que está pronta e desenha os três botões pelo mapa de glifos', async () => {
  const pagina = await moldura();
  assert.deepEqual(await enviados(pagina), [{ janela: 'main', id: 'site-1-aaaa', tipo: 'pronta' }]);
  const glifos = await pagina.evaluate(() => ['maximizar', 'tamanho', 'fechar'].map((id) => document.querySelector('#' + id + ' .ic').textContent.codePointAt(0)));
  assert.deepEqual(glifos, [60386, 60980, 60235]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('arrastar a barra: 3 px só focam; a partir de 4 px início, movimentos e fim com o deslocamento', async () => {
  const pagina = await moldura();
  await pagina.mouse.move(200, 16);
  await pagina.mouse.down();
  await pagina.mouse.move(202, 18);  // 2.8 px
  await pagina.mouse.up();
  assert.deepEqual((await enviados(pagina)).slice(1), [{ janela: 'main', id: 'site-1-aaaa', tipo: 'foco' }]);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('arrastando')), false);
  await pagina.evaluate(() => { window.__emitidos.length = 0; });
  await pagina.mouse.move(200, 16);
  await pagina.mouse.down();
  await pagina.mouse.move(203, 16);  // 3 px: still nothing
  await pagina.mouse.move(204, 16);  // 4 px: the drag starts
  const arrastando = await pagina.evaluate(() => document.body.classList.contains('arrastando'));
  await pagina.mouse.move(230, 6);
  await pagina.mouse.up();
  const base = { janela: 'main', id: 'site-1-aaaa', tipo: 'mover' };
  assert.deepEqual(await enviados(pagina), [
    { janela: 'main', id: 'site-1-aaaa', tipo: 'foco' },
    { ...base, fase: 'inicio', dx: 0, dy: 0 },
    { ...base, fase: 'move', dx: 4, dy: 0 },
    { ...base, fase: 'move', dx: 30, dy: -10 },
    { ...base, fase: 'fim', dx: 30, dy: -10 },
  ]);
  assert.equal(arrastando, true);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('arrastando')), false);
  await pagina.fechar();
});

test('o canto muda o tamanho; apertar maximizar não foca pela barra mas maximiza; fechar e duplo clique', async () => {
  const pagina = await moldura();
  await pagina.evaluate(() => { window.__emitidos.length = 0; });
  const canto = await pagina.locator('#tamanho').boundingBox();
  await pagina.mouse.move(canto.x + 5, canto.y + 5);
  await pagina.mouse.down();
  await pagina.mouse.move(canto.x + 25, canto.y + 5);
  await pagina.mouse.up();
  const t = (await enviados(pagina)).map((e) => [e.tipo, e.fase, e.dx]);
  assert.deepEqual(t, [['foco', undefined, undefined], ['tamanho', 'inicio', 0], ['tamanho', 'move', 20], ['tamanho', 'fim', 20]]);
  await pagina.evaluate(() => { window.__emitidos.length = 0; });
  await pagina.click('#maximizar');
  await pagina.click('#fechar');
  await pagina.mouse.dblclick(200, 16);
  assert.deepEqual((await enviados(pagina)).map((e) => e.tipo), ['maximizar', 'fechar', 'foco', 'foco', 'maximizar']);
  await pagina.fechar();
});

test('moldura-info só vale para a própria aba; sem id nada vale; o ícone cai uma vez para a reserva', async () => {
  const casos = [
    { query: '?id=site-1-aaaa', id: 'site-1-aaaa', aplica: true },
    { query: '?id=site-1-aaaa', id: 'site-2-bbbb', aplica: false },
    { query: '', id: 'site-1-aaaa', aplica: false },
    { query: '', id: '', aplica: false },
  ];
  for (const c of casos) {
    const pagina = await moldura(c.query);
    const base = servidor.url;
    await pagina.evaluate(([id, b]) => window.__entregar('moldura-info', {
      id, nome: '<b>Nome</b>', icone: b + '/nao-existe.png', iconeReserva: b + '/fontes/Ionicons.ttf?reserva', ativa: true, tema: 'escuro',
    }), [c.id, base]);
    // The fallback icon comes after the first one fails to load, which a loaded machine can delay; for the other
    // cases nothing may change: the page takes the info at once (it sets the name and the icon as it hears it), so
    // after a turn of the page nothing has.
    if (c.aplica) {
      await pagina.waitForFunction(() => (document.getElementById('icone').getAttribute('src') || '').includes('reserva'), null,
        { timeout: 10000 }).catch(() => {});
    } else {
      await pagina.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
    }
    const r = await pagina.evaluate(() => ({
      nome: document.getElementById('nome').textContent, negrito: document.querySelectorAll('#nome b').length,
      ativa: document.body.classList.contains('ativa'), tema: document.documentElement.getAttribute('data-tema'),
      icone: document.getElementById('icone').getAttribute('src'),
    }));
    if (c.aplica) {
      assert.deepEqual(r, { nome: '<b>Nome</b>', negrito: 0, ativa: true, tema: 'escuro', icone: base + '/fontes/Ionicons.ttf?reserva' }, JSON.stringify(c));
    } else {
      assert.deepEqual(r, { nome: '', negrito: 0, ativa: false, tema: null, icone: null }, JSON.stringify(c));
    }
    await pagina.fechar();
  }
});

test('a prévia mostra o cartão com foto, host como texto e cores; outra aba refaz a entrada; vazio esconde', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})], largura: 300, altura: 220 });
  await pagina.goto(`${servidor.url}/previa.html?servico=${encodeURIComponent(servidor.url + '/i')}&reserva=${encodeURIComponent(servidor.url + '/r')}`);
  assert.deepEqual(await pagina.evaluate(() => window.__emitidos), [{ evento: 'previa-pronta', payload: null, janela: 'main' }]);
  const foto = 'data:image/png;base64,iVBORw0KGgo=';
  await pagina.evaluate((f) => {
    window.__entradas = 0;
    document.getElementById('cartao').addEventListener('transitionrun', (e) => { if (e.propertyName === 'opacity') window.__entradas++; });
    window.__entregar('qel-previa', { foto: f, host: '<i>a.com</i>', cor: [10, 20, 30], tinta: [255, 255, 255] });
  }, foto);
  // The icon service answers 404 here; the fallback comes after that round trip, which a loaded machine can delay.
  await pagina.waitForFunction(() => (document.getElementById('icone').getAttribute('src') || '').includes('/r/s2/'), null, { timeout: 10000 });
  let r = await pagina.evaluate(() => ({
    aparece: document.getElementById('cartao').classList.contains('aparece'), foto: document.getElementById('foto').getAttribute('src'),
    host: document.getElementById('host').textContent, italico: document.querySelectorAll('#host i').length,
    cor: document.body.style.getPropertyValue('--cor'), tinta: document.body.style.getPropertyValue('--tinta'),
    icone: document.getElementById('icone').getAttribute('src'),
  }));
  assert.deepEqual(r, { aparece: true, foto, host: '<i>a.com</i>', italico: 0, cor: '10 20 30', tinta: '255 255 255',
    icone: servidor.url + '/r/s2/favicons?sz=64&domain=%3Ci%3Ea.com%3C%2Fi%3E' });
  await pagina.evaluate((f) => window.__entregar('qel-previa', { foto: f, host: 'b.com', cor: [1, 2, 3], tinta: [20, 20, 30] }), foto);
  await pagina.waitForFunction(() => window.__entradas >= 2, null, { timeout: 5000 }).catch(() => {});
  assert.equal(await pagina.evaluate(() => window.__entradas), 2, 'a segunda prévia refaz a entrada');
  await pagina.evaluate(() => window.__entregar('qel-previa', {}));
  r = await pagina.evaluate(() => [document.getElementById('cartao').classList.contains('aparece'), document.getElementById('host').textContent]);
  assert.deepEqual(r, [false, 'b.com']);
  // Only an image of the tab is shown, never an address.
  await pagina.evaluate(() => window.__entregar('qel-previa', { foto: 'https://fora.exemplo/x.png', host: 'c.com' }));
  assert.equal(await pagina.evaluate(() => document.getElementById('foto').getAttribute('src')), foto);
  await pagina.fechar();
});
