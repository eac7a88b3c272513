// The shell page while nothing happens, on a fake clock: with a site on screen and nobody touching anything, it asks
// the host for nothing but the memory reservation's pacing, and runs no animation; what a clock used to poll comes
// from the host's events (the address), and the watches of the hand keyboard and of the 3D mode run only while
// their subject is there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirPalco, abrirAte, chamadasDe, esquecerChamadas } from './palco.mjs';
import { abrirShellComMao } from './mao-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const contar = (nomes) => nomes.reduce((c, n) => ({ ...c, [n]: (c[n] || 0) + 1 }), {});
const nomesDasChamadas = (pagina) => pagina.evaluate(() => window.__chamadas.map((c) => c.nome));

test('um site na tela e ninguém mexendo: 60 s sem chamar o anfitrião além da reserva, e nenhuma animação sem fim', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina', qel_na_frente: true } });
  await abrirAte(pagina, 'http://127.0.0.1/pagina');
  // What showing the tab asks for, and the tab's sleep timers, come and go first.
  await pagina.clock.runFor(20000);
  await esquecerChamadas(pagina);
  await pagina.clock.runFor(60000);
  assert.deepEqual(contar(await nomesDasChamadas(pagina)), { memoria_reservar: 12 },
    'only the reservation, every 5 s while the page is seen');
  // Animations run on the page's own timeline, not on the test's clock: the ones that would never end are those
  // that ask for frames forever.
  assert.deepEqual(await pagina.evaluate(() => document.getAnimations()
    .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations === Infinity)
    .map((a) => `${a.animationName || a.constructor.name} em ${a.effect?.target?.id || a.effect?.target?.className}`)), []);
  await pagina.fechar();
});

// Every timer and animation frame the page's scripts fire, by kind and delay, into window.__disparos (put over the
// fake clock before the page's scripts run, so the timers armed at the start are seen too).
const CONTAR_DISPAROS = `(() => {
  window.__disparos = [];
  for (const nome of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
    const original = window[nome];
    window[nome] = function (fn, ms, ...resto) {
      const marca = nome === 'requestAnimationFrame' ? nome : nome + ' ' + ms;
      const chamar = typeof fn === 'function' ? function (...a) { window.__disparos.push(marca); return fn.apply(this, a); } : fn;
      return original.call(this, chamar, ms, ...resto);
    };
  }
})();`;

test('um site na tela e ninguém mexendo: nada da página dispara em 60 s além da reserva, onde o sistema guarda memória; uma travada anotada sai 10 s depois', async () => {
  const ITEM = { t: 1, ms: 0, tipo: 'calibracao', vista: 'site' };
  const casos = [
    { caso: 'o sistema guarda memória', capacidades: undefined, parada: { 'setInterval 5000': 12 }, reservas: 1 },
    { caso: 'o sistema não guarda nada', capacidades: { reservaMemoria: false }, parada: {}, reservas: 0 },
  ];
  for (const c of casos) {
    const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina', qel_na_frente: true },
      capacidades: c.capacidades, depoisDoRelogio: [CONTAR_DISPAROS] });
    await abrirAte(pagina, 'http://127.0.0.1/pagina');
    await pagina.clock.runFor(20000);
    assert.equal(Math.min(1, (await chamadasDe(pagina, 'memoria_reservar')).length), c.reservas, `${c.caso}: reserved from the start`);
    await pagina.evaluate(() => { window.__disparos.length = 0; });
    await pagina.clock.runFor(60000);
    assert.deepEqual(contar(await pagina.evaluate(() => window.__disparos)), c.parada, c.caso);
    // An item in the freeze queue (the hand's records go there too) goes out in the next batch, and then the page
    // is still again.
    await esquecerChamadas(pagina);
    await pagina.evaluate((item) => { window.__disparos.length = 0; travadas.push(item); }, ITEM);
    await pagina.clock.runFor(9900);
    assert.deepEqual(await chamadasDe(pagina, 'registrar_travadas'), [], `${c.caso}: the batch waits`);
    await pagina.clock.runFor(100);
    assert.deepEqual(await chamadasDe(pagina, 'registrar_travadas'), [{ itens: [ITEM] }], c.caso);
    await pagina.evaluate(() => { window.__disparos = window.__disparos.filter((d) => d !== 'setInterval 5000'); });
    await pagina.clock.runFor(30000);
    assert.deepEqual(contar(await pagina.evaluate(() => window.__disparos.filter((d) => d !== 'setInterval 5000'))),
      { 'setTimeout 10000': 1 }, `${c.caso}: one batch, then nothing`);
    await pagina.fechar();
  }
});

test('parada, a página não arma temporizador nenhum; o relógio das travadas anda só com a página em uso e vista', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina', qel_na_frente: true } });
  await abrirAte(pagina, 'http://127.0.0.1/pagina');
  await pagina.clock.runFor(20000);
  // Every timer armed from now on, by its delay.
  await pagina.evaluate(() => {
    window.__armados = [];
    for (const nome of ['setTimeout', 'setInterval']) {
      const original = window[nome];
      window[nome] = function (fn, ms, ...resto) { window.__armados.push(`${nome} ${ms}`); return original.call(this, fn, ms, ...resto); };
    }
  });
  await pagina.clock.runFor(60000);
  assert.deepEqual(await pagina.evaluate(() => window.__armados), []);
  // The freeze clock: each tick moves the time it next expects itself. At rest it is still; a sign of use (the
  // person's pointer or keys on the page, a message from the host) sets it going until the page has rested again.
  // Hidden (the window in the background), it stops; seen again, it runs again.
  const oculta = (sim) => pagina.evaluate((s) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => s });
    document.dispatchEvent(new Event('visibilitychange'));
  }, sim);
  const andou = async () => {
    const antes = await pagina.evaluate(() => relogioEsperado);
    await pagina.clock.runFor(2000);
    return Math.round(await pagina.evaluate(() => relogioEsperado) - antes);
  };
  assert.equal(await andou(), 0, 'still at rest, the page seen');
  const REPOUSO = await pagina.evaluate(() => RELOGIO_REPOUSO_MS);
  const usos = [
    ['o ponteiro', () => pagina.mouse.move(300, 20)],
    ['uma tecla', () => pagina.keyboard.press('Shift')],
    ['um aviso do anfitrião', () => pagina.evaluate(() => window.__entregar('aba-historico', { rotulo: 'x', voltar: true, avancar: false }))],
  ];
  for (const [nome, usar] of usos) {
    await usar();
    assert.equal(await andou(), 2000, `${nome}: ticking`);
    await pagina.clock.runFor(REPOUSO);
    assert.equal(await andou(), 0, `${nome}: still once the page rested`);
  }
  await pagina.mouse.move(310, 22);
  await oculta(true);
  assert.equal(await andou(), 0, 'still while hidden');
  await oculta(false);
  assert.equal(await andou(), 2000, 'ticking again once seen');
  await pagina.fechar();
});

test('o ponto das notificações é pedido de minuto em minuto só com alguém na conta', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina' } });
  await abrirAte(pagina, 'http://127.0.0.1/pagina');
  await pagina.evaluate(() => { window.__pontos = 0; ganchos.atualizarPontos = () => { window.__pontos++; }; });
  const pedidos = async (ms) => {
    const antes = await pagina.evaluate(() => window.__pontos);
    await pagina.clock.runFor(ms);
    return (await pagina.evaluate(() => window.__pontos)) - antes;
  };
  assert.equal(await pedidos(180000), 0, 'signed out');
  await pagina.evaluate(() => guardarToken('a.b.c'));
  assert.equal(await pedidos(180000), 3, 'signed in');
  await pagina.evaluate(() => sairDaConta());
  assert.equal(await pedidos(180000), 0, 'signed out again');
  await pagina.fechar();
});

test('o endereço do site vem do aviso do anfitrião: uma leitura por aviso da aba ativa, e a faixa mostra o novo', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina' } });
  const rotulo = await abrirAte(pagina, 'http://127.0.0.1/pagina');
  await pagina.clock.runFor(20000);
  await esquecerChamadas(pagina);
  await pagina.evaluate(() => { window.__manipuladores.aba_url = () => 'http://127.0.0.1/outra#parte'; });
  await pagina.evaluate((r) => window.__entregar('aba-endereco', { rotulo: r, fase: 'endereco' }), rotulo);
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadasDe(pagina, 'aba_url'), [{ label: rotulo }]);
  assert.equal(await pagina.evaluate((r) => abas.find((a) => a.id === r).url, rotulo), 'http://127.0.0.1/outra#parte');
  // Another tab's report, or one while the site is not shown, reads nothing.
  await pagina.evaluate(() => window.__entregar('aba-endereco', { rotulo: 'site-9-zzzz', fase: 'endereco' }));
  await pagina.evaluate(() => irPara('inicio'));
  await pagina.evaluate((r) => window.__entregar('aba-endereco', { rotulo: r, fase: 'endereco' }), rotulo);
  await pagina.clock.runFor(10000);
  assert.equal((await chamadasDe(pagina, 'aba_url')).length, 1);
  await pagina.fechar();
});

test('o teclado da mão é vigiado só enquanto está aberto', async () => {
  const pagina = await abrirShellComMao(navegador, servidor);
  const vigiado = () => pagina.evaluate(() => vigiaTecladoT !== null);
  assert.equal(await vigiado(), false);
  await pagina.evaluate(() => tecladoMao.abrir({ left: 100, top: 100, width: 200, height: 30, right: 300, bottom: 130 }, 'qel'));
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true);
  assert.equal(await vigiado(), true);
  await pagina.clock.runFor(2000);
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true, 'open while hand control is on');
  // Hand control went without closing it: the watch closes it, and then stops.
  await pagina.evaluate(() => { window.__motor.modo = 'cabeca'; });
  await pagina.clock.runFor(800);
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  assert.equal(await vigiado(), false);
  // Opened and closed by hand: no watch left behind.
  await pagina.evaluate(() => { window.__motor.modo = 'mao'; tecladoMao.abrir({ left: 0, top: 0, width: 10, height: 10, right: 10, bottom: 10 }, 'qel'); tecladoMao.fechar(); });
  assert.equal(await vigiado(), false);
  await pagina.fechar();
});

// Where a text cursor would blink: the id (or tag) of the field holding a collapsed selection, or 'nenhum'. A caret
// in a field makes the engine repaint the page twice a second, drawn or not; one in plain text blinks nowhere.
const cursorDeTexto = (pagina) => pagina.evaluate(() => {
  const s = getSelection();
  if (!s || s.type !== 'Caret') return 'nenhum';
  const n = s.anchorNode;
  const el = n.nodeType === 1 ? (n.childNodes[s.anchorOffset] || n) : n.parentElement;
  const campo = el && el.nodeType === 1 && (el.matches('input, textarea') ? el : el.closest('[contenteditable]:not([contenteditable="false"])'));
  return campo ? campo.id || campo.tagName.toLowerCase() : 'nenhum';
});

test('um campo que some da tela não deixa o cursor de texto piscando atrás do site', async () => {
  const casos = [
    ['a busca do início, e um site aberto por cima', async (p) => { await abrirAte(p, 'http://127.0.0.1/pagina'); }],
    ['a busca do início, e a tela dos downloads', async (p) => { await p.evaluate(() => mostrarVista('downloads')); }],
  ];
  for (const [nome, sair] of casos) {
    const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina' } });
    await pagina.evaluate(() => $('#busca').focus());
    await pagina.clock.runFor(10);
    assert.equal(await cursorDeTexto(pagina), 'busca', `${nome}: the box has the caret first`);
    await sair(pagina);
    await pagina.clock.runFor(500);
    assert.equal(await cursorDeTexto(pagina), 'nenhum', nome);
    // A field that is still drawn keeps its caret: going back home puts it in the box again.
    await pagina.evaluate(() => irPara('inicio'));
    await pagina.clock.runFor(10);
    assert.equal(await cursorDeTexto(pagina), 'busca', `${nome}: back home`);
    await pagina.fechar();
  }
});

// The primed search tab is a page out of sight like any other: while a site fills the screen (no search box in
// sight) it sleeps after as long as a hidden tab takes, so its page's process ends; a view with the box wakes it,
// and a search that fires it while it sleeps wakes it as it is shown.
test('a aba de busca preparada dorme com um site na tela e acorda quando a busca volta', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_url: 'http://127.0.0.1/pagina', aba_disparar: null } });
  await pagina.clock.runFor(3000);
  const preparada = (await chamadasDe(pagina, 'aba_criar')).find((c) => c.engatilhada)?.rotulo;
  assert.match(preparada ?? '', /-e[0-9a-f]{4}$/, 'primed 3 s after start');
  const DORMIR_MS_DA_PAGINA = await pagina.evaluate(() => DORMIR_MS);
  const sonos = async () => (await chamadasDe(pagina, 'aba_dormir')).filter((c) => c.rotulo === preparada).map((c) => c.dormir);
  // On the home view it stays awake, however long.
  await pagina.clock.runFor(60000);
  assert.deepEqual(await sonos(), []);
  const site = await abrirAte(pagina, 'http://127.0.0.1/pagina');
  await pagina.clock.runFor(DORMIR_MS_DA_PAGINA - 100);
  assert.deepEqual(await sonos(), [], 'awake for a while over the site');
  await pagina.clock.runFor(200);
  assert.deepEqual(await sonos(), [true], 'asleep once the site has been on screen as long as a hidden tab waits');
  await pagina.evaluate(() => irPara('inicio'));
  assert.deepEqual(await sonos(), [true, false], 'woken with the search box in sight');
  // Back and forth before the wait is over: it never sleeps.
  await pagina.evaluate((r) => mostrarAba(r), site);
  await pagina.clock.runFor(DORMIR_MS_DA_PAGINA / 2);
  await pagina.evaluate(() => irPara('inicio'));
  await pagina.evaluate((r) => mostrarAba(r), site);
  await pagina.clock.runFor(DORMIR_MS_DA_PAGINA / 2 + 100);
  assert.deepEqual(await sonos(), [true, false]);
  await pagina.clock.runFor(DORMIR_MS_DA_PAGINA);
  assert.deepEqual(await sonos(), [true, false, true]);
  // A search over the site (the voice's): the sleeping tab takes it and is woken as it is shown.
  await pagina.evaluate(() => buscar('gatos'));
  await pagina.clock.runFor(10);
  assert.deepEqual((await chamadasDe(pagina, 'aba_disparar')).map((c) => c.rotulo), [preparada]);
  assert.deepEqual(await sonos(), [true, false, true, false]);
  assert.equal(await pagina.evaluate(() => abaAtivaId), preparada);
  await pagina.fechar();
});
