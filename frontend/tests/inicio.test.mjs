// Start-up, background mode and lite mode of the shell page, on a fake clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = { qel_escondida: false, indexador_crawlear_agora: 3, marcar_pronta: null, registrar_travadas: null, modo_lite: null,
  tema_definir: null, aba_dormir: null };

// document.hidden under the test's control (window.__oculta).
const OCULTAVEL = `Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get() { return !!window.__oculta; } });`;

// No long-task entries, as in WebKit (the engine users run): Chromium would report the real long tasks of a loaded
// machine as freezes, and the timer tests would count them.
const SEM_TAREFAS_LONGAS = `Object.defineProperty(PerformanceObserver, 'supportedEntryTypes', { configurable: true,
  get() { return []; } });`;

async function abrir({ respostas = {}, guardado = {} } = {}) {
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }), OCULTAVEL, SEM_TAREFAS_LONGAS,
      `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`],
  });
  // Paused: time moves only when a test moves it.
  await pararRelogio(pagina, new Date('2026-06-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}
const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);

test('o relógio atrasado 149 ms não anota; 150 ms anota um "relogio"; oculta não anota', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(1000);
  assert.deepEqual(await pagina.evaluate(() => travadas), []);
  await pagina.clock.fastForward(250 + 149);
  assert.deepEqual(await pagina.evaluate(() => travadas), []);
  await pagina.clock.fastForward(250 + 150);
  const [item, ...resto] = await pagina.evaluate(() => travadas);
  assert.deepEqual(resto, []);
  assert.deepEqual({ ms: item.ms, tipo: item.tipo, vista: item.vista }, { ms: 150, tipo: 'relogio', vista: 'inicio' });
  assert.equal(typeof item.t, 'number');
  await pagina.evaluate(() => { window.__oculta = true; });
  await pagina.clock.fastForward(250 + 900);
  assert.equal(await pagina.evaluate(() => travadas.length), 1);
  await pagina.fechar();
});

test('750 travadas saem em lotes de 300, 300 e 150, de 10 em 10 s; falha perde o lote', async () => {
  const pagina = await abrir({ respostas: { registrar_travadas: undefined } });
  await pagina.evaluate(() => {
    window.__chamadas.length = 0;
    for (let i = 0; i < 750; i++) travadas.push({ t: i, ms: 200, tipo: 'relogio', vista: 'inicio' });
  });
  const lotes = [];
  for (let i = 0; i < 4; i++) {
    await pagina.clock.runFor(10000);
    lotes.push((await chamadas(pagina, 'registrar_travadas')).map((a) => [a.itens.length, a.itens[0].t]));
  }
  assert.deepEqual(lotes, [[[300, 0]], [[300, 0], [300, 300]], [[300, 0], [300, 300], [150, 600]], [[300, 0], [300, 300], [150, 600]]]);
  assert.equal(await pagina.evaluate(() => travadas.length), 0);
  await pagina.fechar();
});

test('o crawl é pedido uma vez: visível já na abertura; em segundo plano só ao ser mostrada', async () => {
  const casos = [
    { caso: 'visível', escondida: false, antes: 1 },
    { caso: 'segundo plano', escondida: true, antes: 0 },
    { caso: 'qel_escondida falhou', escondida: undefined, antes: 1 },
  ];
  for (const c of casos) {
    const pagina = await abrir({ respostas: { qel_escondida: c.escondida } });
    await pagina.clock.runFor(100);
    assert.equal((await chamadas(pagina, 'indexador_crawlear_agora')).length, c.antes, c.caso);
    for (let i = 0; i < 3; i++) await pagina.evaluate(() => window.__entregar('qel-mostrada', null));
    await pagina.clock.runFor(100);
    assert.equal((await chamadas(pagina, 'indexador_crawlear_agora')).length, 1, c.caso);
    await pagina.fechar();
  }
});

test('qel-mostrada marca a volta, mostra o site ativo e pede reserva de memória', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(1);  // the "abertura" mark waits for the next turn of the event loop
  const r = await pagina.evaluate(() => {
    const vistos = [];
    ganchos.abaAtiva = () => ({ id: 'site-1-aaaa' });
    ganchos.mostrarAba = (id) => vistos.push('mostrar ' + id);
    ganchos.reservarMemoria = () => vistos.push('reservar');
    mostrarVista('site');
    window.__entregar('qel-mostrada', null);
    return vistos;
  });
  assert.deepEqual(r, ['mostrar site-1-aaaa', 'reservar']);
  assert.deepEqual((await chamadas(pagina, 'marcar_pronta')).map((a) => a.tipo), ['abertura', 'mostrada']);
  await pagina.fechar();
});

test('qel-escondida põe as abas para dormir na hora, menos a que tem formulário ou chamada', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => {
    const desligados = [];
    ganchos.maoLigada = () => true;
    ganchos.desligarMao = () => desligados.push('mao');
    ganchos.fecharCursor = () => desligados.push('cursor');
    ganchos.vozLigada = () => true;
    ganchos.desligarVoz = () => desligados.push('voz');
    $('#botaoMao').classList.add('maoLigada');
    let disparou = 0;
    abas.push({ id: 'site-1-aaaa', dormirT: setTimeout(() => disparou++, 15000) },
      { id: 'site-2-bbbb', rascunho: true }, { id: 'site-3-cccc', emChamada: true }, { id: 'site-4-dddd', dormindo: true });
    window.__entregar('qel-escondida', null);
    window.r_disparou = () => disparou;
    return { desligados, mao: $('#botaoMao').classList.contains('maoLigada'), dormindo: abas.map((a) => !!a.dormindo) };
  });
  assert.deepEqual(r.desligados, ['mao', 'cursor', 'voz']);
  assert.equal(r.mao, false);
  assert.deepEqual(r.dormindo, [true, false, false, true]);
  assert.deepEqual(await chamadas(pagina, 'aba_dormir'), [{ rotulo: 'site-1-aaaa', dormir: true }]);
  await pagina.clock.runFor(16000);
  assert.deepEqual(await chamadas(pagina, 'aba_dormir'), [{ rotulo: 'site-1-aaaa', dormir: true }], 'o temporizador foi cancelado');
  assert.equal(await pagina.evaluate(() => r_disparou()), 0);
  // A failure inside the handler is swallowed.
  await pagina.evaluate(() => { ganchos.esconderSites = () => { throw new Error('falhou de propósito'); }; window.__entregar('qel-escondida', null); });
  assert.deepEqual(pagina.erros, []);
  assert.equal(await pagina.locator('.qelErro').count(), 0);
  await pagina.fechar();
});

test('lite: liga e desliga pelo botão, guarda a escolha e volta ligado na carga só com "1"', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { ganchos.marcarVisibilidade = () => window.__chamadas.push({ nome: 'marcarVisibilidade' }); });
  await pagina.click('#botaoMais');
  await pagina.click('#botaoLite');
  assert.equal(await pagina.evaluate(() => $('#modalMais').classList.contains('aberto')), false, 'o painel Mais fecha');
  const ligado = await pagina.evaluate(() => [modoLite, document.body.classList.contains('lite'), $('#botaoLite').classList.contains('maoLigada'),
    localStorage.getItem('qel_lite_v1'), $('#aviso').textContent]);
  assert.deepEqual(ligado, [true, true, true, '1', 'Lite ligado: a Qel gasta o mínimo (sem IA na barra, 3D, voz, mão e animações).']);
  await pagina.click('#botaoMais');
  await pagina.click('#botaoLite');
  const desligado = await pagina.evaluate(() => [modoLite, document.body.classList.contains('lite'), localStorage.getItem('qel_lite_v1'), $('#aviso').textContent]);
  assert.deepEqual(desligado, [false, false, '0', 'Lite desligado: a Qel completa de volta.']);
  assert.deepEqual((await chamadas(pagina, 'modo_lite')).map((a) => a.ligado), [true, false]);
  assert.equal((await chamadas(pagina, 'marcarVisibilidade')).length, 1);
  await pagina.fechar();

  for (const [guardado, esperado] of [['1', true], ['0', false], ['sim', false], ['true', false]]) {
    const p = await abrir({ guardado: { qel_lite_v1: guardado } });
    const r = await p.evaluate(() => [modoLite, document.body.classList.contains('lite'), $('#aviso').classList.contains('aparece')]);
    assert.deepEqual(r, [esperado, esperado, false], `guardado ${guardado}`);
    assert.deepEqual((await chamadas(p, 'modo_lite')).map((a) => a.ligado), esperado ? [true] : [], `guardado ${guardado}`);
    await p.fechar();
  }
});

test('o aviso do 3D aparece uma vez por perfil, 4 s depois da carga', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(3900);
  assert.equal(await pagina.evaluate(() => $('#aviso').classList.contains('aparece')), false);
  await pagina.clock.runFor(200);
  assert.match(await pagina.textContent('#aviso'), /^Novidade: botão 3D na lateral/);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel3dAvisadoBotao')), '1');
  await pagina.fechar();
  const denovo = await abrir({ guardado: { qel3dAvisadoBotao: '1' } });
  await denovo.clock.runFor(5000);
  assert.equal(await denovo.evaluate(() => $('#aviso').classList.contains('aparece')), false);
  await denovo.fechar();
});

// Signing in just before the news was due: the welcome stayed a tenth of a second before the news covered it.
test('o aviso do 3D espera o aviso que já está na tela sair, e aparece depois', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(3800);
  await pagina.evaluate(() => aviso('Bem-vindo, Fulana de Tal!'));
  await pagina.clock.runFor(2000);
  assert.equal(await pagina.textContent('#aviso'), 'Bem-vindo, Fulana de Tal!');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel3dAvisadoBotao')), null, 'not yet shown');
  await pagina.clock.runFor(1200);
  assert.match(await pagina.textContent('#aviso'), /^Novidade: botão 3D na lateral/);
  assert.equal(await pagina.evaluate(() => [$('#aviso').classList.contains('aparece'), localStorage.getItem('qel3dAvisadoBotao')]).then(String), 'true,1');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a reserva de memória: 3 s depois da carga e a cada 5 s, não com a página oculta', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__reservas = []; ganchos.reservarMemoria = () => window.__reservas.push(Math.round(performance.now())); });
  await pagina.clock.runFor(10500);
  const r = await pagina.evaluate(() => window.__reservas.length);
  assert.equal(r, 3, '3 s, 5 s e 10 s');
  await pagina.evaluate(() => { window.__oculta = true; });
  await pagina.clock.runFor(10000);
  assert.equal(await pagina.evaluate(() => window.__reservas.length), 3);
  await pagina.fechar();
});
