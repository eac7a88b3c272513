// The tab strip in the shell page (Chromium, mocked host, fake clock): opening, showing and closing tabs, the
// loading wait, the bar that slides away, the site colours, the preview window and sleeping tabs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const FOTO = 'data:image/png;base64,iVBORw0KGgo=';
const RESPOSTAS = {
  aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null, aba_foto: FOTO, aba_deslizar: null,
  memoria_reservar: { reservado: true }, teste_marca: null, tema_definir: null, qel_escondida: true, marcar_pronta: null,
  modo_lite: null,
};

async function abrir({ guardado = {}, respostas = {}, largura, altura } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }), semente], largura, altura });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}

// Opens a site through abrirSite, delivering aba-pronta at once; answers the new label.
async function abrirPronto(pagina, url) {
  const rotulo = await pagina.evaluate(async (u) => {
    const p = abrirSite(u);
    await new Promise((ok) => setTimeout(ok, 0));
    return p;
  }, url).catch(() => null);
  return rotulo;
}

test('a página carrega sem erro com a faixa de abas', async () => {
  const pagina = await abrir();
  assert.deepEqual(pagina.erros, []);
  assert.equal(await pagina.evaluate(() => typeof abrirSite), 'function');
  await pagina.fechar();
});

// Starts abrirSite and answers the label aba_criar got; the opening waits for aba-pronta (or the clock).
async function comecarAbrir(pagina, url) {
  await pagina.evaluate((u) => { window.__abertura = abrirSite(u); }, url);
  return pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).at(-1).args.rotulo);
}
async function abrirAte(pagina, url) {
  const rotulo = await comecarAbrir(pagina, url);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  assert.equal(await pagina.evaluate(() => window.__abertura), rotulo);
  return rotulo;
}
// What the opening settled on, or 'pendente' while it still waits (never waits for it: a test that fails must say so).
const assentada = (pagina) => pagina.evaluate(() => Promise.race([window.__abertura, Promise.resolve().then(() => 'pendente')]));
const estado = (pagina) => pagina.evaluate(() => ({
  vista: vistaAtual,
  ativa: abaAtivaId,
  ordem: ordemAbas.slice(),
  faixa: $$('#abas .aba').map((b) => ({ rotulo: b.dataset.rotulo, ativa: b.classList.contains('ativa'), nome: b.querySelector('.nomeAba').textContent })),
  webviews: JSON.parse(JSON.stringify(window.__rotulos.webviews)),
}));
const NO_PALCO = { x: 76, y: 44, largura: 1204, altura: 756 };
const noPalco = (w) => w && w.x === NO_PALCO.x && w.y === NO_PALCO.y && w.largura === NO_PALCO.largura && w.altura === NO_PALCO.altura;
const foraDaJanela = (w) => w && w.x === -20000 && w.y === -20000;

test('abrir nasce fora da janela e mostra no palco; trocar mostra a outra; fechar a única volta ao início', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const criar = await pagina.evaluate(() => window.__chamadas.find((c) => c.nome === 'aba_criar' && !c.args.engatilhada).args);
  assert.deepEqual({ ...criar, rotulo: undefined }, {
    rotulo: undefined, url: 'https://a.exemplo/', x: -20000, y: -20000, largura: 1204, altura: 756,
    cor: [255, 255, 255], anonima: false, escuro: false,
  });
  assert.match(a, /^site-\d+-[0-9a-f]{1,4}$/);
  let e = await estado(pagina);
  assert.equal(e.vista, 'site');
  assert.ok(noPalco(e.webviews[a]), JSON.stringify(e.webviews[a]));
  assert.deepEqual(e.faixa, [{ rotulo: a, ativa: true, nome: 'a.exemplo' }]);

  const b = await abrirAte(pagina, 'https://b.exemplo/x');
  e = await estado(pagina);
  assert.ok(noPalco(e.webviews[b]) && foraDaJanela(e.webviews[a]), JSON.stringify(e.webviews));
  assert.deepEqual(e.ordem, [a, b]);

  await pagina.click(`#abas .aba[data-rotulo="${a}"] .nomeAba`);
  e = await estado(pagina);
  assert.equal(e.ativa, a);
  assert.ok(noPalco(e.webviews[a]) && foraDaJanela(e.webviews[b]), JSON.stringify(e.webviews));
  assert.deepEqual(e.ordem, [b, a]);

  // Closing the background tab leaves the active one where it is.
  await pagina.evaluate((r) => fecharAba(r), b);
  e = await estado(pagina);
  assert.equal(e.ativa, a);
  assert.equal(e.vista, 'site');
  assert.equal(b in e.webviews, false, 'a webview fechada some');
  assert.ok(noPalco(e.webviews[a]));
  assert.deepEqual(e.faixa.map((f) => f.rotulo), [a]);

  // Closing the only tab goes home.
  await pagina.click(`#abas .aba[data-rotulo="${a}"] .fecharAba`);
  await pagina.clock.runFor(170);
  e = await estado(pagina);
  assert.equal(e.vista, 'inicio');
  assert.equal(e.ativa, null);
  assert.deepEqual(e.faixa, []);
  assert.deepEqual(e.webviews, {});
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a aba mostrada fica com o teclado: ao abrir, ao trocar pela faixa e ao voltar de um modal; com um modal aberto, não', async () => {
  const pagina = await abrir();
  const focos = () => pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'webview_focar').map((o) => o.args.rotulo));
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  assert.deepEqual(await focos(), [a]);
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  assert.deepEqual(await focos(), [a, b]);
  await pagina.click(`#abas .aba[data-rotulo="${a}"] .nomeAba`);
  assert.deepEqual(await focos(), [a, b, a]);
  // A modal over the site is this page's: the tab shown under it does not take the keyboard until it closes.
  await pagina.evaluate(() => abrirModal('#modalMais'));
  await pagina.evaluate((r) => mostrarAba(r), b);
  assert.deepEqual(await focos(), [a, b, a]);
  await pagina.evaluate(() => fecharModais());
  assert.deepEqual(await focos(), [a, b, a, b]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um site cujo DOM nunca fica pronto aparece depois de 4500 ms', async () => {
  const pagina = await abrir();
  const r = await comecarAbrir(pagina, 'https://lento.exemplo/');
  await pagina.clock.runFor(4400);
  let e = await estado(pagina);
  assert.ok(foraDaJanela(e.webviews[r]), 'ainda fora da janela');
  assert.equal(await pagina.evaluate(() => $('#carregandoSite').classList.contains('aparece')), true);
  await pagina.clock.runFor(100);
  assert.equal(await pagina.evaluate(() => window.__abertura), r);
  e = await estado(pagina);
  assert.ok(noPalco(e.webviews[r]), JSON.stringify(e.webviews[r]));
  await pagina.clock.runFor(280);
  assert.equal(await pagina.evaluate(() => $('#carregandoSite').classList.contains('aparece')), false);
  await pagina.fechar();
});

test('um endereço que vira download fecha a aba aberta para ele e volta ao que a tela mostrava; aba com página fica', async () => {
  const pagina = await abrir();
  const baixou = (r) => pagina.evaluate((x) => window.__entregar('aba-baixou', { rotulo: x }), r);
  // From the home view: the tab goes and the home view comes back.
  const zip = await comecarAbrir(pagina, 'http://127.0.0.1:8080/a.zip');
  await baixou(zip);
  assert.equal(await assentada(pagina), undefined);
  let e = await estado(pagina);
  assert.equal(e.vista, 'inicio');
  assert.equal(e.ativa, null);
  assert.deepEqual(e.faixa, []);
  assert.deepEqual(e.webviews, {}, 'the webview opened for the file is closed');
  assert.equal(await pagina.evaluate(() => $('#carregandoSite').classList.contains('saindo')), true);
  // While it fades, a click on the home view's bar is the bar's (a person clicks it as soon as it shows).
  assert.equal(await pagina.evaluate(() => {
    const r = $('#busca').getBoundingClientRect();
    return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.id;
  }), 'busca');

  // Over a site: that site is shown again, where it was.
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const outro = await comecarAbrir(pagina, 'https://b.exemplo/b.zip');
  await baixou(outro);
  assert.equal(await assentada(pagina), undefined);
  e = await estado(pagina);
  assert.equal(e.vista, 'site');
  assert.equal(e.ativa, a);
  assert.deepEqual(e.faixa.map((f) => f.rotulo), [a]);
  assert.ok(noPalco(e.webviews[a]), JSON.stringify(e.webviews[a]));

  // A tab that showed a page keeps it: the engine leaves the page there and only the file downloads.
  await baixou(a);
  e = await estado(pagina);
  assert.equal(e.ativa, a);
  assert.deepEqual(e.faixa.map((f) => f.rotulo), [a]);

  // A server slow to answer: the tab was shown blank after 4500 ms, and the download that comes later closes it.
  const lento = await comecarAbrir(pagina, 'https://lento.exemplo/c.iso');
  await pagina.clock.runFor(4500);
  assert.equal(await assentada(pagina), lento);
  assert.equal((await estado(pagina)).ativa, lento);
  await baixou(lento);
  e = await estado(pagina);
  assert.equal(e.ativa, a);
  assert.equal(e.vista, 'site');
  assert.deepEqual(e.faixa.map((f) => f.rotulo), [a]);
  assert.equal(lento in e.webviews, false);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um site aberto depois que o usuário saiu da vista do site é criado mas não mostrado', async () => {
  const pagina = await abrir();
  const r = await comecarAbrir(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => irPara('inicio'));
  await pagina.evaluate((x) => window.__entregar('aba-pronta', { rotulo: x, fase: 'pronta' }), r);
  assert.equal(await pagina.evaluate(() => window.__abertura), r);
  const e = await estado(pagina);
  assert.equal(e.vista, 'inicio');
  assert.ok(foraDaJanela(e.webviews[r]), JSON.stringify(e.webviews[r]));
  assert.equal(e.faixa.length, 1);
  await pagina.fechar();
});

test('uma falha ao criar mostra o aviso com o texto do erro e não deixa aba', async () => {
  const pagina = await abrir({ respostas: { aba_criar: undefined } });
  await pagina.evaluate(() => { window.__manipuladores.aba_criar = () => { throw 'endereço inválido'; }; });
  const r = await pagina.evaluate(() => abrirSite('nada').then((v) => v === undefined));
  assert.equal(r, true, 'nenhum rótulo volta');
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), 'Não consegui abrir: endereço inválido');
  assert.equal(await pagina.evaluate(() => abas.length), 0);
  await pagina.fechar();
});

test('um site que tentou abrir mais janelas num clique: o aviso diz uma vez, e só para uma aba aberta', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => window.__entregar('aba-janelas-recusadas', { rotulo: 'site-9-ffff', fase: '' }));
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), '', 'rótulo que não é aba');
  await pagina.evaluate((r) => window.__entregar('aba-janelas-recusadas', { rotulo: r, fase: '' }), a);
  assert.deepEqual(await pagina.evaluate(() => [$('#aviso').textContent, $('#aviso').classList.contains('aparece')]),
    ['Este site tentou abrir várias janelas de uma vez; só a primeira abriu.', true]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a rolagem recolhe a barra só descendo além de y 140, volta subindo, e nunca com janelas flutuantes', async () => {
  const pagina = await abrir();
  const r = await abrirAte(pagina, 'https://a.exemplo/');
  const casos = [
    { caso: 'desce em 100: nada', desce: true, y: 100, recolhida: false },
    { caso: 'desce em 140: nada', desce: true, y: 140, recolhida: false },
    { caso: 'desce em 141: recolhe', desce: true, y: 141, recolhida: true },
    { caso: 'desce mais: continua', desce: true, y: 900, recolhida: true },
    { caso: 'sobe em 850: volta', desce: false, y: 850, recolhida: false },
  ];
  for (const c of casos) {
    await pagina.evaluate(([x, d, y]) => window.__entregar('aba-rolou', { rotulo: x, desce: d, y }), [r, c.desce, c.y]);
    await pagina.clock.runFor(300);
    const v = await pagina.evaluate(() => [barraRecolhida, document.body.classList.contains('barraRecolhida')]);
    assert.deepEqual(v, [c.recolhida, c.recolhida], c.caso);
  }
  const deslizes = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_deslizar').map((c) => c.args));
  assert.equal(deslizes.length, 2);
  assert.deepEqual(deslizes[0], { rotulo: r, x: 76, deY: 44, ateY: 6, largura: 1204, altura: 794, ms: 260 });
  assert.deepEqual([deslizes[1].deY, deslizes[1].ateY], [6, 44]);
  // With floating windows in use the bar stays.
  await pagina.evaluate(() => { ganchos.janelasEmUso = () => true; ganchos.janelaDaAba = () => true; });
  await pagina.evaluate((x) => window.__entregar('aba-rolou', { rotulo: x, desce: true, y: 2000 }), r);
  await pagina.clock.runFor(300);
  assert.equal(await pagina.evaluate(() => barraRecolhida), false);
  await pagina.fechar();
});

test('a cor guardada só serve ao tema que combina, e o 301º site tira o mais antigo', async () => {
  const claro = { topo: [240, 240, 240], lado: [250, 250, 250] };
  const escuro = { topo: [20, 20, 30], lado: [10, 10, 10] };
  const pagina = await abrir({ guardado: { qel_cores_sites: JSON.stringify({ 'claro.exemplo': claro, 'escuro.exemplo': escuro }) } });
  const r = await pagina.evaluate(() => {
    const a = [corConhecida('claro.exemplo'), corConhecida('escuro.exemplo'), corConhecida('nenhum.exemplo')];
    definirTema('escuro');
    const b = [corConhecida('claro.exemplo'), corConhecida('escuro.exemplo')];
    definirTema('claro');
    return { a, b };
  });
  assert.deepEqual(r.a, [claro, null, null]);
  assert.deepEqual(r.b, [null, escuro]);

  const loja = await pagina.evaluate(() => {
    localStorage.removeItem('qel_cores_sites');
    for (let i = 0; i < 301; i++) guardarCorDoSite('h' + i + '.exemplo', { topo: [i % 256, 0, 0], lado: [0, 0, 0] });
    guardarCorDoSite('h5.exemplo', { topo: [1, 2, 3], lado: [4, 5, 6] });
    guardarCorDoSite('', { topo: [1, 2, 3], lado: [4, 5, 6] });
    return Object.keys(JSON.parse(localStorage.getItem('qel_cores_sites')));
  });
  assert.equal(loja.length, 300);
  assert.equal(loja[0], 'h1.exemplo', 'h0 era o mais antigo');
  assert.equal(loja.at(-1), 'h5.exemplo', 'guardar de novo põe no fim');
  assert.equal(loja.includes(''), false);
  await pagina.fechar();
});

test('luminância, tinta e o limiar de 14 que evita piscar', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => ({
    preto: luminancia([0, 0, 0]), branco: luminancia([255, 255, 255]), meio: Math.round(luminancia([128, 128, 128]) * 1e4) / 1e4,
    tintas: [[0, 0, 0], [255, 255, 255], [124, 124, 124], [125, 125, 125], [200, 30, 30]].map(tintaPara),
  }));
  // boundary: white text up to luminance 0.2031 (grey 124 is 0.2016, grey 125 is 0.2051)
  assert.deepEqual(r, { preto: 0, branco: 1, meio: 0.2159, tintas: [[255, 255, 255], [20, 20, 30], [255, 255, 255], [20, 20, 30], [255, 255, 255]] });
  const a = await abrirAte(pagina, 'https://cor.exemplo/');
  const vars = await pagina.evaluate(() => {
    const lido = () => getComputedStyle(document.documentElement).getPropertyValue('--cb').trim();
    aplicarCorSite({ topo: [100, 100, 100], lado: [0, 0, 0] });
    const a1 = lido();
    aplicarCorSite({ topo: [108, 108, 108], lado: [0, 0, 0] });  // distance 13.9: kept
    const a2 = lido();
    aplicarCorSite({ topo: [109, 109, 109], lado: [0, 0, 0] });  // distance 15.6: changes
    const a3 = lido();
    return [a1, a2, a3, document.body.classList.contains('corSite'), getComputedStyle(document.documentElement).getPropertyValue('--tt').trim()];
  });
  assert.deepEqual(vars, ['100 100 100', '100 100 100', '109 109 109', true, '255 255 255']);
  assert.deepEqual(await pagina.evaluate(() => JSON.parse(localStorage.getItem('qel_cores_sites'))['cor.exemplo']),
    { topo: [109, 109, 109], lado: [0, 0, 0] });
  assert.ok(a);
  await pagina.fechar();
});

// regression: the engine keeps memory for every value a custom property of an element's own style takes, for as long
// as the page lives. The bar's colour went into the root's style on every switch, and the bars' glow into theirs on
// every pointer move: the shell page's process grew by megabytes every hundred switches and never gave them back.
test('trocar de aba pela faixa dá a cor de cada site à barra sem escrever propriedades no estilo de elemento nenhum', async () => {
  const CORES = { 'a.exemplo': [200, 40, 40], 'b.exemplo': [30, 120, 200], 'c.exemplo': [250, 240, 200] };
  const pagina = await abrir();
  const hostDe = {};
  for (const h of Object.keys(CORES)) hostDe[await abrirAte(pagina, `https://${h}/`)] = h;
  await pagina.evaluate((cores) => {
    window.__manipuladores.aba_cor = ({ rotulo }) => {
      const c = cores[new URL(abas.find((a) => a.id === rotulo).url).hostname];
      return { topo: c, lado: c.map((v) => 255 - v) };
    };
    window.__escritasNoElemento = [];
    const original = CSSStyleDeclaration.prototype.setProperty;
    CSSStyleDeclaration.prototype.setProperty = function (nome, ...resto) {
      if (String(nome).startsWith('--') && !this.parentRule) window.__escritasNoElemento.push(nome);
      return original.call(this, nome, ...resto);
    };
  }, CORES);
  const regras = () => pagina.evaluate(() => ({
    folhas: document.styleSheets.length,
    regras: [...document.styleSheets].reduce((n, f) => n + f.cssRules.length, 0),
  }));
  const lidas = () => pagina.evaluate(() => ['--cb', '--ct'].map((v) => getComputedStyle(document.documentElement).getPropertyValue(v).trim()));
  let depoisDaPrimeira = null;
  const ordem = Object.keys(hostDe);
  for (let i = 0; i < 12; i++) {
    const rotulo = ordem[(i + 1) % ordem.length];
    await pagina.click(`#abas .aba[data-rotulo="${rotulo}"] .nomeAba`);
    await pagina.clock.runFor(300);
    const c = CORES[hostDe[rotulo]];
    assert.deepEqual(await lidas(), [c.join(' '), c.map((v) => 255 - v).join(' ')], `troca ${i + 1}, ${hostDe[rotulo]}`);
    depoisDaPrimeira ??= await regras();
  }
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('corSite')), true);
  // The glow's picture (300 px, its light at the centre) still sits under the pointer, on the bar and on the rail.
  for (const [x, y, id, outra] of [[400, 20, 'barra', 'trilho'], [900, 30, 'barra', 'trilho'], [30, 300, 'trilho', 'barra']]) {
    await pagina.mouse.move(x, y);
    const brilho = await pagina.evaluate(([x, y, id, outra]) => {
      const el = document.getElementById(id);
      const r = el.getBoundingClientRect();
      return {
        acesas: [id, outra].map((b) => document.getElementById(b).classList.contains('iluminada')),
        centro: getComputedStyle(el).backgroundPosition.split(' ').map((v, k) => parseFloat(v) + 150 + (k ? r.top : r.left)),
      };
    }, [x, y, id, outra]);
    assert.deepEqual(brilho, { acesas: [true, false], centro: [x, y] }, `${id} em ${x},${y}`);
  }
  assert.deepEqual(await pagina.evaluate(() => window.__escritasNoElemento), []);
  assert.deepEqual(await regras(), depoisDaPrimeira, 'nenhuma folha nem regra a mais por troca');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('aba anônima nunca guarda a cor do site; modo lite não lê cor', async () => {
  const pagina = await abrir({ respostas: { aba_cor: { topo: [10, 20, 30], lado: [1, 2, 3] } } });
  await pagina.evaluate(() => { modoAnonimo = true; });
  await abrirAte(pagina, 'https://segredo.exemplo/');
  await pagina.clock.runFor(300);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('corSite')), true, 'a cor foi aplicada');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_cores_sites')), null);
  await pagina.evaluate(() => { modoAnonimo = false; modoLite = true; });
  const antes = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_cor').length);
  await pagina.evaluate(() => lerCorSite());
  assert.equal(await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_cor').length), antes);
  await pagina.fechar();
});

test('uma aba com rascunho ou em chamada nunca dorme; as outras dormem depois de 15 s e a reserva segue 400 ms depois', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  const c = await abrirAte(pagina, 'https://c.exemplo/');
  await pagina.evaluate(([x, y]) => {
    window.__entregar('aba-rascunho', { rotulo: x, fase: '1' });
    window.__entregar('aba-chamada', { rotulo: y, fase: '1' });
  }, [a, b]);
  await pagina.evaluate((x) => mostrarAba(x), c);
  // The site tabs' sleep (the primed search tab sleeps too while a site is on screen: ocioso.test.mjs).
  const dormir = () => pagina.evaluate((sites) => window.__chamadas.filter((k) => k.nome === 'aba_dormir' && sites.includes(k.args.rotulo))
    .map((k) => [k.args.rotulo, k.args.dormir]), [a, b, c]);
  await pagina.clock.runFor(60000);
  assert.deepEqual(await dormir(), [], 'rascunho e chamada seguram as duas');
  const reservas = await pagina.evaluate(() => window.__chamadas.filter((k) => k.nome === 'memoria_reservar').map((k) => k.args.visiveis));
  assert.deepEqual(reservas.at(-1), [c]);
  assert.deepEqual(await pagina.evaluate(() => window.__qelReserva), { reservado: true });
  // The call ends: that tab may sleep after its delay; the draft one still not.
  await pagina.evaluate((y) => window.__entregar('aba-chamada', { rotulo: y, fase: '0' }), b);
  await pagina.clock.runFor(14900);
  assert.deepEqual(await dormir(), []);
  await pagina.clock.runFor(200);
  assert.deepEqual(await dormir(), [[b, true]]);
  // Showing it again wakes it.
  await pagina.evaluate((y) => mostrarAba(y), b);
  assert.deepEqual((await dormir()).at(-1), [b, false]);
  // The draft ends out of sight (a form sent, an office page that saved): that tab too sleeps after its delay.
  await pagina.evaluate((x) => window.__entregar('aba-rascunho', { rotulo: x, fase: '0' }), a);
  const dormiu = async (x) => (await dormir()).some(([r, d]) => r === x && d);
  await pagina.clock.runFor(14900);
  assert.equal(await dormiu(a), false);
  await pagina.clock.runFor(200);
  assert.equal(await dormiu(a), true);
  await pagina.fechar();
});

test('pairar sobre duas abas mostra só a prévia da segunda, com a foto, o host e as cores', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
  await pagina.clock.runFor(300);
  await pagina.hover(`#abas .aba[data-rotulo="${b}"]`);
  await pagina.clock.runFor(450);
  // The preview page says it listens once it has loaded.
  await pagina.evaluate(() => window.__entregar('previa-pronta', null));
  await pagina.clock.runFor(50);
  const r = await pagina.evaluate(() => ({
    criadas: window.__operacoes.filter((o) => o.op === 'janela_criar').map((o) => o.args),
    ignora: window.__rotulos.janelas.previa && window.__rotulos.janelas.previa.ignoraCursor,
    fotos: window.__chamadas.filter((c) => c.nome === 'aba_foto').map((c) => c.args.rotulo),
    previas: window.__emitidos.filter((e) => e.evento === 'qel-previa'),
    pos: [window.__rotulos.janelas.previa.x, window.__rotulos.janelas.previa.y],
    botao: (() => { const q = $$('#abas .aba')[1].getBoundingClientRect(); return [q.left, q.bottom]; })(),
  }));
  assert.equal(r.criadas.length, 1);
  assert.equal(r.criadas[0].largura, 300);
  assert.equal(r.criadas[0].transparente && r.criadas[0].sempreNoTopo && !r.criadas[0].focada && !r.criadas[0].naBarraDeTarefas, true);
  assert.match(r.criadas[0].pagina, /^previa\.html\?servico=https%3A%2F%2F/);
  assert.equal(r.ignora, true);
  assert.deepEqual(r.fotos, [b]);
  assert.equal(r.previas.length, 1);
  assert.deepEqual(r.previas[0], { evento: 'qel-previa', janela: 'previa', payload: { foto: FOTO, host: 'b.exemplo', cor: [255, 255, 255], tinta: [20, 20, 30] } });
  // The mock's window sits at (40, 30) physical, scale 1.
  assert.deepEqual(r.pos, [40 + r.botao[0] - 10, 30 + r.botao[1] + 2]);
  // Leaving hides it, and 200 ms later it goes out of sight.
  await pagina.mouse.move(600, 400);
  await pagina.clock.runFor(200);
  const fim = await pagina.evaluate(() => [window.__emitidos.at(-1).payload, window.__rotulos.janelas.previa.x]);
  assert.deepEqual(fim, [{}, -4000]);
  await pagina.fechar();
});

// The preview's window is a web process of its own (~35 MiB): kept out of sight while it is used now and then,
// let go once it has rested hidden long enough, and made again at the next rest on a tab.
test('a janela da prévia é solta 30 s depois de escondida e volta na próxima pausa sobre uma aba', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const operacoes = (op) => pagina.evaluate((op) => window.__operacoes.filter((o) => o.op === op).length, op);
  const mostrar = async () => {
    const antes = await pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'qel-previa' && e.payload.foto).length);
    await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
    await pagina.clock.runFor(460);
    await pagina.evaluate(() => window.__entregar('previa-pronta', null));
    await pagina.clock.runFor(50);
    await pagina.waitForFunction((n) => window.__emitidos.filter((e) => e.evento === 'qel-previa' && e.payload.foto).length > n, antes);
  };
  const sair = async () => { await pagina.mouse.move(600, 400); await pagina.clock.runFor(200); };
  await mostrar();
  await sair();
  // Shown again before the time is up: the same window, nothing let go.
  await pagina.clock.runFor(20000);
  await mostrar();
  await sair();
  assert.deepEqual([await operacoes('janela_criar'), await operacoes('janela_destruir')], [1, 0]);
  await pagina.clock.runFor(29500);
  assert.equal(await operacoes('janela_destruir'), 0, 'solta antes da hora');
  await pagina.clock.runFor(600);
  assert.equal(await operacoes('janela_destruir'), 1);
  assert.equal(await pagina.evaluate(() => 'previa' in window.__rotulos.janelas), false);
  // The next rest on the tab makes it again and shows the photo in it.
  await mostrar();
  assert.equal(await operacoes('janela_criar'), 2);
  assert.notEqual(await pagina.evaluate(() => window.__rotulos.janelas.previa.x), -4000);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('uma prévia que chega depois que o ponteiro saiu é descartada', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => { window.__manipuladores.aba_foto = () => new Promise((ok) => { window.__soltarFoto = () => ok('data:image/png;base64,AA=='); }); });
  await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
  await pagina.clock.runFor(460);
  await pagina.evaluate(() => window.__entregar('previa-pronta', null));
  await pagina.mouse.move(600, 400);
  await pagina.evaluate(() => window.__soltarFoto());
  await pagina.clock.runFor(10);
  const previas = await pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'qel-previa' && e.payload.foto));
  assert.deepEqual(previas, []);
  await pagina.fechar();
});

// Under load the strip was drawn anew between the rest on a tab and the photo's answer, and the pointer then left:
// the old button never heard it leave, and the preview was placed by its zero rectangle at the window's corner.
test('a faixa redesenhada durante a pausa: sem o ponteiro no botão novo, nenhuma prévia; mostrada, ela some', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => { window.__manipuladores.aba_foto = () => new Promise((ok) => { window.__soltarFoto = () => ok('data:image/png;base64,AA=='); }); });
  await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
  await pagina.clock.runFor(460);
  await pagina.evaluate(() => window.__entregar('previa-pronta', null));
  await pagina.mouse.move(600, 400);
  await pagina.evaluate(() => renderAbas());
  await pagina.evaluate(() => window.__soltarFoto());
  await pagina.clock.runFor(210);
  const mostradas = await pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'qel-previa' && e.payload.foto));
  assert.deepEqual(mostradas, []);
  assert.equal(await pagina.evaluate(() => window.__rotulos.janelas.previa.x), -4000, 'never moved to the corner');
  // Shown, then the strip is drawn anew with the pointer gone: the preview goes out of sight.
  await pagina.evaluate(() => { window.__manipuladores.aba_foto = () => 'data:image/png;base64,AA=='; });
  await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
  await pagina.clock.runFor(460);
  await pagina.waitForFunction(() => window.__emitidos.some((e) => e.evento === 'qel-previa' && e.payload.foto));
  const [x] = await pagina.evaluate(() => [window.__rotulos.janelas.previa.x]);
  assert.notEqual(x, -4000);
  await pagina.evaluate(() => renderAbas());
  await pagina.mouse.move(600, 400);
  await pagina.clock.runFor(210);
  assert.deepEqual(await pagina.evaluate(() => [window.__emitidos.at(-1).payload, window.__rotulos.janelas.previa.x]), [{}, -4000]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um host com marcação aparece como texto na faixa e no painel de carregamento', async () => {
  const pagina = await abrir();
  const url = 'https://x/<img src=x onerror="window.__injetou=1">';
  await pagina.evaluate(() => { window.host = (u) => (String(u).includes('<img') ? '<img src=x onerror="window.__injetou=1">' : u); });
  // host() is the page's helper: with a hostile text from it, nothing it returns may become markup.
  const r = await pagina.evaluate(async (u) => {
    abas.push({ id: 'site-1-aaaa', webview: qelHost.webviewDe('site-1-aaaa'), url: u, anonima: false, dormindo: false, dormirT: null });
    renderAbas();
    mostrarCarregamento(u, null);
    return { imgs: $$('#abas img, #carregandoSite img').filter((i) => i.getAttribute('src') === 'x').length, nome: $('#abas .nomeAba').textContent, painel: $('#carregandoSite b').textContent };
  }, url);
  await pagina.clock.runFor(50);
  assert.equal(r.imgs, 0);
  assert.equal(await pagina.evaluate(() => window.__injetou), undefined);
  assert.equal(r.nome, r.painel);
  await pagina.fechar();
});

test('modo de teste: teste-abrir abre cada endereço 8 s depois do anterior e marca cada passo', async () => {
  const pagina = await abrir();
  assert.deepEqual(await pagina.evaluate(() => { marcaTeste('antes'); return window.__chamadas.filter((c) => c.nome === 'teste_marca'); }), []);
  await pagina.evaluate(() => window.__entregar('teste-abrir', 'https://um.exemplo/|https://dois.exemplo/'));
  // The search box's primed tab is created too; only the opened sites count here.
  const criados = () => pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).map((c) => c.args.url));
  assert.deepEqual(await criados(), ['https://um.exemplo/']);
  await pagina.clock.runFor(7900);
  assert.deepEqual(await criados(), ['https://um.exemplo/']);
  await pagina.clock.runFor(100);
  assert.deepEqual(await criados(), ['https://um.exemplo/', 'https://dois.exemplo/']);
  await pagina.clock.runFor(4500);
  const marcas = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'teste_marca').map((c) => c.args.msg));
  const r1 = await pagina.evaluate(() => window.__chamadas.find((c) => c.nome === 'aba_criar' && !c.args.engatilhada).args.rotulo);
  assert.deepEqual(marcas.slice(0, 7), [
    'tela: abrirSite https://um.exemplo/', 'tela: origem ok', 'tela: areaDoPalco ok', 'tela: carregamento desenhado',
    r1 + ' tela: aba_criar voltou', r1 + ' tela: esperou "pronta"', r1 + ' tela: MOSTRADA',
  ]);
  assert.equal(marcas.filter((m) => m.endsWith('tela: MOSTRADA')).length, 2);
  await pagina.fechar();
});

test('uma janela de prévia cuja página não avisa que ouve é usada depois da espera de 2500 ms', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.hover(`#abas .aba[data-rotulo="${a}"]`);
  await pagina.clock.runFor(450 + 2400);
  const previas = () => pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'qel-previa' && e.payload.foto).length);
  assert.equal(await previas(), 0);
  await pagina.clock.runFor(150);
  assert.equal(await previas(), 1);
  await pagina.fechar();
});

test('a origem do clique: o cartão apertado há menos de 1500 ms; e o clique anunciado pela mão vai para as travadas', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => {
    const c = document.createElement('div');
    c.className = 'resultado';
    c.id = 'cartaoTeste';
    c.style.cssText = 'position:fixed;left:300px;top:200px;width:120px;height:60px;border-radius:9px;background:rgb(1, 2, 3);z-index:999';
    c.innerHTML = '<span id="dentro">x</span>';
    document.body.append(c);
    const mini = document.createElement('div');
    mini.className = 'chip';
    mini.style.cssText = 'position:fixed;left:10px;top:700px;width:6px;height:6px;z-index:999';
    document.body.append(mini);
  });
  await pagina.mouse.click(310, 210);
  const perto = await pagina.evaluate(() => origemDoClique());
  assert.deepEqual(perto, { x: 300, y: 200, w: 120, h: 60, raio: 9, fundo: 'rgb(1, 2, 3)' });
  await pagina.clock.runFor(1501);
  assert.equal(await pagina.evaluate(() => origemDoClique()), null, 'velho demais');
  await pagina.mouse.click(12, 702);
  assert.equal(await pagina.evaluate(() => origemDoClique()), null, 'menor que 8 px');
  await pagina.evaluate(() => { travadas.length = 0; ganchos.anunciarCliqueDaMao(); });
  await pagina.mouse.click(310, 210);
  await pagina.mouse.click(311, 211);
  const t = await pagina.evaluate(() => travadas.map((x) => [x.tipo, x.ms, x.vista]));
  assert.deepEqual(t, [['mao-chegou 310,210 em div#cartaoTeste', 0, 'inicio']], 'só o primeiro depois do anúncio');
  await pagina.fechar();
});

// The strip of a window at its own size, 900 x 620: what each tab shows of its title, whether the strip scrolls,
// and where the active tab is against the strip's visible part and the new-tab button.
const HOSTS = ['[::1]', 'exemplo.com.br', 'pt.wikipedia.org', 'noticias.exemplo', 'a.b', 'correio.exemplo.com',
  'loja.exemplo.net', 'x.io', 'docs.exemplo', 'video.exemplo', 'mapas.exemplo', 'musica.exemplo'];
const faixaMedida = (pagina) => pagina.evaluate(() => {
  const f = $('#abas');
  const fr = f.getBoundingClientRect();
  const mais = $('#abaNova').getBoundingClientRect();
  const abas = $$('#abas .aba').map((b) => {
    const r = b.getBoundingClientRect();
    const n = b.querySelector('.nomeAba');
    return {
      rotulo: b.dataset.rotulo, esq: r.left, dir: r.right, texto: n.clientWidth, cortado: n.scrollWidth > n.clientWidth, nome: n.textContent,
      fechar: getComputedStyle(b.querySelector('.fecharAba')).display !== 'none',
    };
  });
  const ativa = abas.find((a) => a.rotulo === abaAtivaId) || null;
  return {
    esq: fr.left, dir: fr.right, rola: f.scrollWidth > f.clientWidth + 1, rolagem: f.scrollLeft, mais: mais.left, abas, ativa,
    cortadaEsq: f.classList.contains('cortadaEsq'), cortadaDir: f.classList.contains('cortadaDir'),
  };
});
// Tabs drawn anew grow in over 220 ms (a CSS animation of the strip): measured once that is over.
const assentar = (pagina) => pagina.waitForFunction(() => document.getElementById('abas').getAnimations({ subtree: true })
  .every((a) => a.playState === 'finished' || a.effect?.getComputedTiming().endTime === Infinity));
// Whole in sight: inside the strip's visible part, clear of an end that fades because more tabs go on past it, and
// left of the new-tab button.
const inteira = (m, a) => a && a.esq >= m.esq + (m.cortadaEsq ? 16 : 0) - 0.5 && a.dir <= m.dir - (m.cortadaDir ? 16 : 0) + 0.5 &&
  a.dir <= m.mais + 0.5;
const TEXTO_MINIMO_PX = 48;  // about seven letters: a title shorter than that shows whole

test('numa janela de 900 px os títulos ficam legíveis, a faixa rola quando não cabem e a aba ativa fica inteira à vista', async () => {
  const pagina = await abrir({ largura: 900, altura: 620 });
  const rotulos = [];
  for (const [i, h] of HOSTS.entries()) {
    rotulos.push(await abrirAte(pagina, h === '[::1]' ? 'http://[::1]:8000/' : `https://${h}/`));
    await assentar(pagina);
    const m = await faixaMedida(pagina);
    const caso = `${i + 1} abas`;
    // regression: with 6-7 tabs the titles shrank to nothing and "[::1]" showed "[:"
    for (const a of m.abas) assert.ok(!a.cortado || a.texto >= TEXTO_MINIMO_PX, `${caso}: ${a.nome} mostra ${a.texto} px do título`);
    assert.equal(m.abas[0].cortado, false, `${caso}: [::1] cabe inteiro`);
    // regression: the 7th tab, active, was cut off under the new-tab button
    assert.ok(inteira(m, m.ativa), `${caso}: a aba ativa ${JSON.stringify(m.ativa)} fora de ${m.esq}..${Math.min(m.dir, m.mais)}`);
    if (i < 3) assert.equal(m.rola, false, `${caso}: cabem sem rolar`);
  }
  let m = await faixaMedida(pagina);
  assert.equal(m.rola, true, 'doze abas não cabem: a faixa rola');
  assert.ok(m.rolagem > 0, 'rolada até a última, a ativa');
  assert.deepEqual([m.cortadaEsq, m.cortadaDir], [true, false], 'só a ponta esquerda tem abas escondidas');
  // Squeezed, the tabs give the close mark's room to the title, but for the active one and the one under the pointer.
  assert.deepEqual(m.abas.filter((a) => a.fechar).map((a) => a.rotulo), [m.ativa.rotulo]);
  const outra = m.abas.find((a) => a.rotulo !== m.ativa.rotulo && a.esq >= m.esq + 16 && a.dir <= m.dir);
  await pagina.mouse.move((outra.esq + outra.dir) / 2, 22);
  assert.equal((await faixaMedida(pagina)).abas.find((a) => a.rotulo === outra.rotulo).fechar, true, 'sob o ponteiro');
  await pagina.mouse.move(600, 400);

  // Showing the first tab brings it into sight; the wheel over the strip scrolls it sideways.
  await pagina.evaluate((r) => mostrarAba(r), rotulos[0]);
  await assentar(pagina);
  m = await faixaMedida(pagina);
  assert.equal(m.ativa.rotulo, rotulos[0]);
  assert.ok(inteira(m, m.ativa), `a primeira aba ${JSON.stringify(m.ativa)}`);
  assert.equal(m.rolagem, 0);
  await pagina.mouse.move(m.abas[1].esq + 20, 22);
  await pagina.mouse.wheel(0, 300);
  await pagina.waitForFunction(() => $('#abas').scrollLeft > 0);
  m = await faixaMedida(pagina);
  assert.deepEqual([m.cortadaEsq, m.cortadaDir], [true, true], 'rolada ao meio, as duas pontas esmaecem');

  // A window wide enough gives every tab its full 200 px, and nothing scrolls.
  await pagina.setViewportSize({ width: 3200, height: 620 });
  // The strip looks at its tabs again on the window's resize event, which a loaded machine can deliver late.
  await pagina.waitForFunction(() => !$('#abas').classList.contains('apertada'));
  await assentar(pagina);
  m = await faixaMedida(pagina);
  assert.equal(m.rola, false, 'na janela larga não rola');
  assert.equal(m.rolagem, 0);
  assert.ok(m.abas.every((a) => Math.abs(a.dir - a.esq - 200) < 0.5), JSON.stringify(m.abas.map((a) => a.dir - a.esq)));
  assert.ok(m.abas.every((a) => a.fechar), 'com espaço, todas mostram o fechar');

  // Closing tabs down to three in the 900-px window: no scrolling left, the active tab whole.
  await pagina.setViewportSize({ width: 900, height: 620 });
  for (const r of rotulos.slice(3)) await pagina.evaluate((x) => fecharAba(x), r);
  await assentar(pagina);
  m = await faixaMedida(pagina);
  assert.equal(m.abas.length, 3);
  assert.equal(m.rola, false);
  assert.equal(m.rolagem, 0);
  assert.ok(inteira(m, m.ativa));
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

// A tab's button is pressed while the strip is drawn again (a tab opening beside it becomes ready, a title or an
// address comes in): the release still shows the pressed tab. The strip used to build every button anew, and a press
// whose button left the page between down and up made no click.
test('um clique numa aba chega mesmo com a faixa redesenhada entre apertar e soltar', async () => {
  const pagina = await abrir();
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  assert.equal((await estado(pagina)).ativa, b);
  const redesenhos = {
    'a faixa redesenhada': () => renderAbas(),
    'outra aba aberta': () => { abrirSite('https://c.exemplo/'); },
    'o endereço da aba mudou': () => { abas[0].url = 'https://a.exemplo/outra'; renderAbas(); },
  };
  for (const [caso, redesenhar] of Object.entries(redesenhos)) {
    for (const parte of ['.nomeAba', '']) {
      const outra = (await estado(pagina)).ativa;
      const alvo = outra === a ? b : a;
      const caixa = await pagina.locator(`#abas .aba[data-rotulo="${alvo}"] ${parte}`.trim()).first().boundingBox();
      await pagina.mouse.move(caixa.x + Math.min(caixa.width / 2, 30), caixa.y + caixa.height / 2);
      await pagina.mouse.down();
      await pagina.evaluate(`(${redesenhar})()`);
      await pagina.mouse.up();
      const e = await estado(pagina);
      assert.equal(e.ativa, alvo, `${caso} (${parte || 'o botão'}): ${JSON.stringify(e.faixa)}`);
      assert.equal(e.faixa.find((f) => f.rotulo === alvo).ativa, true, caso);
    }
  }
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
