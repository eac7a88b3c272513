// The scripts every site tab gets: recolouring to the app's theme, the per-site fix, the scroll/draft/call/click
// reports, link prefetching and test timing. Each page here is a small fixture under tests/sitios/, with a stub
// host channel that records what the scripts post.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { servirFrontend, abrirNavegador, pararRelogio } from './servidor.mjs';

const raiz = fileURLToPath(new URL('..', import.meta.url));
const fonte = (caminho) => readFileSync(raiz + caminho, 'utf8');
const scriptAntecipar = () => fonte('sites/antecipar.js');
const CANAL = `window.__msgs = []; window.chrome = { webview: { postMessage: (m) => window.__msgs.push(m) } };`;

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// A fresh page with the host channel stub and the given scripts at document start. `hosts` maps other origins the
// fixture may reach to our server (so a sheet can come from another origin); everything else is refused.
// `pedidos` collects every address asked for, `metodos` each request as "METHOD /path".
async function abrir(caminho, { scripts = [fonte('qel-cor.js')], tema = 'light', url, relogio = false, pedidos, metodos } = {}) {
  const contexto = await navegador.newContext({ viewport: { width: 1000, height: 700 }, colorScheme: tema });
  const outra = servidor.url.replace('127.0.0.1', 'localhost');
  await contexto.route(() => true, async (rota) => {
    const endereco = rota.request().url();
    pedidos?.push(endereco);
    metodos?.push(rota.request().method() + ' ' + new URL(endereco).pathname);
    if (endereco.startsWith(servidor.url + '/')) return rota.continue();
    if (endereco.startsWith(outra + '/')) return rota.continue();
    if (url && endereco.startsWith(url)) {
      const corpo = readFileSync(raiz + caminho, 'utf8');
      return rota.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: corpo });
    }
    return rota.abort();
  });
  const pagina = await contexto.newPage();
  pagina.erros = [];
  pagina.on('pageerror', (e) => pagina.erros.push(String(e)));
  // A paused clock: the page's timers run only when the test moves time on.
  if (relogio) {
    await pararRelogio(pagina, new Date('2026-01-01T00:00:01Z'));
  }
  await pagina.addInitScript(CANAL);
  for (const s of scripts) await pagina.addInitScript(s);
  pagina.fechar = () => contexto.close();
  const destino = url || `${servidor.url}/${caminho}`;
  await pagina.goto(destino);
  return pagina;
}

const fundo = (pagina, seletor) => pagina.$eval(seletor, (el) => getComputedStyle(el).backgroundColor);
const mensagens = (pagina) => pagina.evaluate(() => window.__msgs.slice());
// Waits from this side (the page's clock may be paused, and with it its animation frames).
// entre: what to do between two looks (the page's fake clock run on, for a page that has one).
async function ateQue(pagina, condicao, ms = 5000, entre = null) {
  const fim = Date.now() + ms;
  while (Date.now() < fim) {
    if (await pagina.evaluate(condicao)) return;
    await new Promise((ok) => setTimeout(ok, 20));
    if (entre) await entre();
  }
  throw new Error('a condição não veio: ' + condicao);
}
const esperarMensagem = (pagina, m, timeout = 5000) =>
  pagina.waitForFunction((x) => window.__msgs.includes(x), m, { timeout });

// ---- recolouring ----

test('site escuro no tema escuro: o fundo vira preto e os cinzas próximos andam o mesmo tanto', async () => {
  const p = await abrir('tests/sitios/escuro.html', { tema: 'dark' });
  await esperarMensagem(p, 'qel-pintou');
  assert.equal(await fundo(p, 'html'), 'rgb(0, 0, 0)');
  assert.equal(await fundo(p, 'body'), 'rgb(0, 0, 0)');
  assert.equal(await fundo(p, '#cartao'), 'rgb(12, 12, 12)', '#1e1e1e menos 18');
  assert.equal(await fundo(p, '#var'), 'rgb(6, 6, 6)', 'propriedade personalizada #181818 menos 18');
  assert.equal(await fundo(p, '#vermelho'), 'rgb(192, 32, 32)', 'cor que não é cinza fica');
  assert.equal(await fundo(p, '#longe'), 'rgb(224, 224, 224)', 'cinza longe da luminância do fundo fica');
  assert.equal(await p.$eval('html', (el) => getComputedStyle(el).filter), 'none');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('site claro no tema escuro: a página é invertida e as fotos desinvertidas', async () => {
  const p = await abrir('tests/sitios/claro.html', { tema: 'dark' });
  await esperarMensagem(p, 'qel-pintou');
  const filtro = (s) => p.$eval(s, (el) => getComputedStyle(el).filter);
  assert.match(await filtro('html'), /invert\(1\) hue-rotate\(180deg\)/);
  assert.match(await filtro('#foto'), /invert\(1\)/);
  assert.equal(await filtro('#dentro'), 'none', 'imagem dentro de picture não é filtrada duas vezes');
  // The target is white (the inverse of black): after the inversion the site shows black.
  assert.equal(await fundo(p, 'html'), 'rgb(255, 255, 255)');
  assert.equal(await fundo(p, 'body'), 'rgb(255, 255, 255)', '#f5f5f5 mais 10');
  assert.equal(await fundo(p, '#cartao'), 'rgb(234, 234, 234)');
  assert.equal(await p.$eval('html', (el) => getComputedStyle(el).colorScheme), 'light');
  await p.fechar();
});

test('site claro no tema claro: sem inversão; gradiente e imagem de fundo ficam como estão; estilo inline ajustado', async () => {
  const p = await abrir('tests/sitios/claro.html', { tema: 'light' });
  await esperarMensagem(p, 'qel-pintou');
  assert.equal(await p.$eval('html', (el) => getComputedStyle(el).filter), 'none');
  assert.equal(await fundo(p, 'body'), 'rgb(255, 255, 255)');
  assert.equal(await fundo(p, '#cartao'), 'rgb(234, 234, 234)');
  assert.equal(await fundo(p, '#inline'), 'rgb(248, 248, 248)', '#eeeeee mais 10');
  assert.match(await p.$eval('#gradiente', (el) => getComputedStyle(el).backgroundImage), /linear-gradient/);
  // Declarations with an image or a gradient keep their colour (the surface pass may still paint the element).
  const regras = await p.evaluate(() => [...document.styleSheets[0].cssRules].map((r) => r.style.backgroundColor));
  assert.deepEqual([regras[0], regras[1], regras[3]], ['rgb(255, 255, 255)', 'rgb(234, 234, 234)', 'rgb(245, 245, 245)']);
  assert.match(await p.$eval('#imagem', (el) => getComputedStyle(el).backgroundImage), /nada\.png/);
  await p.fechar();
});

test('site escuro no tema claro: invertido, alvo preto', async () => {
  const p = await abrir('tests/sitios/escuro.html', { tema: 'light' });
  await esperarMensagem(p, 'qel-pintou');
  assert.match(await p.$eval('html', (el) => getComputedStyle(el).filter), /invert/);
  assert.equal(await fundo(p, 'html'), 'rgb(0, 0, 0)');
  assert.equal(await fundo(p, '#cartao'), 'rgb(12, 12, 12)');
  assert.equal(await p.$eval('html', (el) => getComputedStyle(el).colorScheme), 'dark');
  await p.fechar();
});

test('página sem fundo: base branca, a não ser que declare esquema escuro com o app escuro', async () => {
  const casos = [
    { pagina: 'vazio.html', tema: 'light', html: 'rgb(255, 255, 255)', filtro: false },
    { pagina: 'vazio.html', tema: 'dark', html: 'rgb(255, 255, 255)', filtro: true },
    { pagina: 'vazio-escuro.html', tema: 'dark', html: 'rgb(0, 0, 0)', filtro: false },
  ];
  for (const c of casos) {
    const p = await abrir(`tests/sitios/${c.pagina}`, { tema: c.tema });
    await esperarMensagem(p, 'qel-pintou');
    assert.equal(await fundo(p, 'html'), c.html, `${c.pagina} ${c.tema}`);
    assert.equal(/invert/.test(await p.$eval('html', (el) => getComputedStyle(el).filter)), c.filtro, `${c.pagina} ${c.tema}`);
    await p.fechar();
  }
});

test('folha de outra origem: as superfícies da cor do fundo são pintadas nos próprios elementos', async () => {
  const p = await abrir('tests/sitios/vazio.html', { tema: 'dark' });
  const corpo = readFileSync(raiz + 'tests/sitios/externa.html', 'utf8').replace('__OUTRA__', 'http://outra.test');
  await p.route('http://outra.test/**', (r) => r.fulfill({ contentType: 'text/css', body: readFileSync(raiz + 'tests/sitios/externa.css', 'utf8') }));
  await p.route(`${servidor.url}/tests/sitios/externa-real.html`, (r) => r.fulfill({ contentType: 'text/html', body: corpo }));
  await p.goto(`${servidor.url}/tests/sitios/externa-real.html`);
  assert.equal(await p.evaluate(() => { try { return document.styleSheets[0].cssRules.length; } catch { return 'ilegível'; } }), 'ilegível');
  await p.waitForFunction(() => getComputedStyle(document.getElementById('superficie')).backgroundColor === 'rgb(0, 0, 0)', null, { timeout: 5000 });
  assert.equal(await p.$eval('#superficie', (el) => el.style.backgroundColor), 'rgb(0, 0, 0)', 'pintado inline');
  assert.equal(await fundo(p, '#outra'), 'rgb(48, 48, 48)', 'superfície de outra cor fica');
  await p.fechar();
});

test('folha tardia força novo plano sem ajustar duas vezes', async () => {
  // The page's clock is the test's: the periodic checks (every 700 ms) run when the test moves time on.
  const p = await abrir('tests/sitios/tardia.html', { tema: 'dark', relogio: true });
  await ateQue(p, () => document.readyState === 'complete');
  await p.clock.runFor(100);
  await esperarMensagem(p, 'qel-pintou');
  assert.match(await p.$eval('html', (el) => getComputedStyle(el).filter), /invert/, 'primeiro plano: site claro');
  await p.evaluate(() => window.escurecer());
  // The periodic check sees the base move away from both the plan's base and target, and plans again.
  await p.clock.runFor(800);
  await ateQue(p, () => getComputedStyle(document.documentElement).filter === 'none');
  assert.equal(await fundo(p, 'body'), 'rgb(0, 0, 0)');
  assert.equal(await fundo(p, '#cartao'), 'rgb(10, 10, 10)', '#2a2a2a menos 32, uma vez só');
  // Two more checks.
  await p.clock.runFor(1600);
  assert.equal(await fundo(p, '#cartao'), 'rgb(10, 10, 10)', 'nada se acumula nas checagens seguintes');
  await p.fechar();
});

// Every timer and animation frame the scripts after it arm, counted as each one fires, by kind and delay.
const CONTADOR = `window.__disparos = [];
for (const nome of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {
  const original = window[nome];
  window[nome] = function (fn, ms, ...resto) {
    const tipo = nome === 'requestAnimationFrame' ? 'quadro' : nome + ' ' + ms;
    return original.call(this, function (...a) { window.__disparos.push(tipo); return typeof fn === 'function' ? fn.apply(this, a) : undefined; }, ms, ...resto);
  };
}`;

test('site parado: nenhum temporizador nem quadro nosso dispara; um sinal de mudança faz ler o fundo de novo, e depois para', async () => {
  const clicarNoBotao = async (p) => {
    const r = await p.$eval('#botao', (el) => { const c = el.getBoundingClientRect(); return { x: c.x + c.width / 2, y: c.y + c.height / 2 }; });
    await p.mouse.click(r.x, r.y);
  };
  // Each way the light fixture turns dark after its load; none of them adds an element to the body.
  const casos = [
    ['uma classe na raiz', (p) => p.evaluate(() => document.documentElement.classList.add('escuro'))],
    ['um atributo do corpo', (p) => p.evaluate(() => { document.body.dataset.tema = 'escuro'; })],
    ['uma classe lá dentro, que uma regra do corpo segue', (p) => p.evaluate(() => document.getElementById('cartao').classList.add('escura'))],
    ['uma folha nova', (p) => p.evaluate(() => document.head.append(Object.assign(document.createElement('style'), { textContent: 'body { background-color: #202020 !important; }' })))],
    ['uma regra mudada pelo script do site num clique', clicarNoBotao],
    ['uma regra mudada pelo script do site numa tecla', (p) => p.keyboard.press('e')],
    ['a janela estreitada além de uma regra de mídia', (p) => p.setViewportSize({ width: 600, height: 700 })],
  ];
  const parado = async (p, quando) => {
    await p.clock.runFor(10000);
    await p.evaluate(() => { window.__disparos = []; });
    await p.clock.runFor(60000);
    assert.deepEqual(await p.evaluate(() => window.__disparos), [], quando);
  };
  for (const [nome, mudar] of casos) {
    const p = await abrir('tests/sitios/muda.html', { tema: 'dark', relogio: true, scripts: [CONTADOR, fonte('qel-cor.js')] });
    await ateQue(p, () => document.readyState === 'complete');
    await p.clock.runFor(100);
    await esperarMensagem(p, 'qel-pintou');
    assert.match(await p.$eval('html', (el) => getComputedStyle(el).filter), /invert/, `${nome}: a light site first`);
    await parado(p, `${nome}: a minute at rest after the load`);
    await mudar(p);
    // The page's clock is ours: it goes on while we wait, since a sign of change (a resize) can reach the page
    // after the first stretch of time has already run.
    await p.clock.runFor(800);
    await ateQue(p, () => getComputedStyle(document.documentElement).filter === 'none', 5000, () => p.clock.runFor(100))
      .catch((e) => { throw new Error(`${nome}: ${e.message}`); });
    assert.equal(await fundo(p, 'body'), 'rgb(0, 0, 0)', `${nome}: the dark site takes the app's black`);
    await parado(p, `${nome}: a minute at rest after the change`);
    assert.deepEqual(p.erros, [], nome);
    await p.fechar();
  }
});

test('troca de tema com o site aberto: véu por cima e retirado em até cerca de 1,8 s', async () => {
  const p = await abrir('tests/sitios/escuro.html', { tema: 'dark' });
  await esperarMensagem(p, 'qel-pintou');
  const t0 = Date.now();
  await p.emulateMedia({ colorScheme: 'light' });
  await p.waitForFunction(() => [...document.documentElement.children].some((e) => e.tagName === 'DIV' && e.style.zIndex === '2147483647'),
    null, { timeout: 1000 });
  await p.waitForFunction(() => ![...document.documentElement.children].some((e) => e.tagName === 'DIV' && e.style.zIndex === '2147483647'),
    null, { timeout: 3000 });
  assert.ok(Date.now() - t0 < 4000, `véu durou ${Date.now() - t0} ms`);
  assert.match(await p.$eval('html', (el) => getComputedStyle(el).filter), /invert/, 'site escuro no tema claro é invertido');
  assert.equal(await fundo(p, '#cartao'), 'rgb(12, 12, 12)');
  await p.fechar();
});

test('qel-pintou uma vez por documento, só depois de o corpo ter um filho; segunda execução não faz nada', async () => {
  // The page's clock is the test's: every frame of the first seconds' watch runs when the test moves time on.
  const p = await abrir('tests/sitios/escuro.html', { tema: 'dark', scripts: [fonte('qel-cor.js'), fonte('qel-cor.js')], relogio: true });
  await ateQue(p, () => document.readyState === 'complete');
  await p.clock.runFor(100);
  await esperarMensagem(p, 'qel-pintou');
  await p.clock.runFor(2000);
  assert.deepEqual((await mensagens(p)).filter((m) => m === 'qel-pintou'), ['qel-pintou']);
  await p.fechar();
  const vazio = await abrir('tests/sitios/vazio.html', { tema: 'dark' });
  await esperarMensagem(vazio, 'qel-pintou');
  await vazio.fechar();
});

// ---- scroll, draft, call and click reports ----

test('rolagem: 3 px não relata; 4 px relata na hora e de novo 120 ms depois; roda para cima no topo relata sobe', async () => {
  const p = await abrir('tests/sitios/rolagem.html', { scripts: [fonte('sites/rolagem.js')], relogio: true });
  const rolagens = async () => (await mensagens(p)).filter((m) => m.startsWith('qel-rolagem:'));
  await p.clock.runFor(2000);
  await p.evaluate(() => { window.__msgs = []; });
  await p.evaluate(() => window.scrollTo(0, 3));
  await p.clock.runFor(300);
  assert.deepEqual(await rolagens(), [], '3 px é pouco');
  await p.evaluate(() => window.scrollTo(0, 7));
  await ateQue(p, () => window.__msgs.length > 0);
  assert.deepEqual(await rolagens(), ['qel-rolagem:desce:7']);
  await p.clock.runFor(119);
  assert.equal((await rolagens()).length, 1);
  await p.clock.runFor(2);
  assert.deepEqual(await rolagens(), ['qel-rolagem:desce:7', 'qel-rolagem:desce:7'], 'o relato do fim');
  // Right after a report, a move waits for the tail.
  await p.evaluate(() => window.scrollTo(0, 0));
  await p.waitForTimeout(100);  // the scroll event comes with a frame drawn in real time (the page's clock stays still)
  assert.equal((await rolagens()).length, 2);
  await p.clock.runFor(121);
  await ateQue(p, () => window.__msgs.length > 2);
  assert.deepEqual((await rolagens()).slice(2), ['qel-rolagem:sobe:0']);
  await p.clock.runFor(200);
  await p.evaluate(() => { window.__msgs = []; });
  await p.evaluate(() => window.dispatchEvent(new WheelEvent('wheel', { deltaY: -50 })));
  assert.deepEqual(await rolagens(), ['qel-rolagem:sobe:0']);
  await p.fechar();
});

test('página mais curta que a janela relata sobe no load e 1,5 s depois', async () => {
  const p = await abrir('tests/sitios/curta.html', { scripts: [fonte('sites/rolagem.js')], relogio: true });
  await ateQue(p, () => document.readyState === 'complete' && window.__msgs.length >= 1);
  assert.deepEqual(await mensagens(p), ['qel-rolagem:sobe:0']);
  await p.clock.runFor(1501);
  assert.deepEqual(await mensagens(p), ['qel-rolagem:sobe:0', 'qel-rolagem:sobe:0']);
  await p.fechar();
});

test('rascunho: digitar relata 1 uma vez; enviar relata 0; clique relatado só em coisa clicável', async () => {
  const p = await abrir('tests/sitios/rolagem.html', { scripts: [fonte('sites/rolagem.js')] });
  await p.evaluate(() => { window.__msgs = []; });
  await p.click('#campo');
  await p.keyboard.type('abc');
  await p.evaluate(() => document.getElementById('campo').dispatchEvent(new Event('input', { bubbles: true })));
  let m = await mensagens(p);
  assert.deepEqual(m.filter((x) => x.startsWith('qel-rascunho')), ['qel-rascunho:1'], 'um evento sintético não conta e o 1 vem uma vez');
  assert.deepEqual(m.filter((x) => x === 'qel-clique'), [], 'clicar num campo de texto não é clique relatado');
  await p.click('#enviar');
  m = await mensagens(p);
  assert.deepEqual(m.filter((x) => x.startsWith('qel-rascunho')), ['qel-rascunho:1', 'qel-rascunho:0']);
  assert.deepEqual(m.filter((x) => x === 'qel-clique'), ['qel-clique'], 'o botão conta');
  await p.click('#nada');
  await p.click('#link');
  assert.equal((await mensagens(p)).filter((x) => x === 'qel-clique').length, 2, 'o div não conta, o link conta');
  await p.fechar();
});

test('chamada: conexão que nunca conecta não liga; microfone liga até as trilhas acabarem (pela checagem de 3 s)', async () => {
  const contexto = await navegador.newContext();
  await contexto.route(() => true, (r) => (r.request().url().startsWith(servidor.url) ? r.continue() : r.abort()));
  const p = await contexto.newPage();
  await p.addInitScript(CANAL);
  // A fake microphone: the page's getUserMedia gives a stream whose one track the test can end.
  await p.addInitScript(() => {
    const md = navigator.mediaDevices || (navigator.mediaDevices = {});
    md.getUserMedia = async () => {
      const ctx = new AudioContext();
      const dest = ctx.createMediaStreamDestination();
      window.__fluxo = dest.stream;
      return dest.stream;
    };
  });
  await p.addInitScript(fonte('sites/rolagem.js'));
  await p.goto(`${servidor.url}/tests/sitios/curta.html`);
  await p.evaluate(() => { window.__msgs = []; window.__pc = new RTCPeerConnection(); });
  await p.waitForTimeout(200);  // a report of a call would come at once; that none comes gives no sign
  assert.deepEqual((await mensagens(p)).filter((m) => m.startsWith('qel-chamada')), []);
  const recebido = await p.evaluate(async () => (await navigator.mediaDevices.getUserMedia({ audio: true })) === window.__fluxo);
  assert.equal(recebido, true, 'o site recebe o próprio fluxo');
  await p.waitForFunction(() => window.__msgs.includes('qel-chamada:1'));
  // Stopping a track fires no event: the periodic check sees it.
  await p.evaluate(() => { for (const t of window.__fluxo.getTracks()) t.stop(); window.__pc.close(); });
  await p.waitForFunction(() => window.__msgs.includes('qel-chamada:0'), null, { timeout: 5000 });
  await contexto.close();
});

// ---- prefetching and the per-site fix ----

// The prefetcher's own times run on the page's clock: 2 s after load it looks for the links (once the page is idle),
// and fetches one that stays 500 ms in view. The observer that tells it a link is in view answers in real time, so
// the clock moves on in steps with a moment between them, until `veio()` or well past where the fetch comes (5 s).
async function passarTempoDeAntecipar(p, veio) {
  await ateQue(p, () => document.readyState === 'complete');
  for (let t = 0; t < 5000 && !veio(); t += 250) {
    await p.clock.runFor(250);
    await p.waitForTimeout(40);
  }
}

test('antecipação: o link em vista é buscado, o de sair e o de busca nunca', async () => {
  const pedidos = [];
  const p = await abrir('tests/sitios/links.html', { scripts: [CANAL, scriptAntecipar()], pedidos, relogio: true });
  await passarTempoDeAntecipar(p, () => pedidos.some((u) => u.endsWith('/tests/sitios/alvo-a.html')));
  await p.hover('#sair');
  await p.clock.runFor(300);
  await p.waitForTimeout(300);  // a fetch the hover would start reaches the route a moment later; its absence gives no sign
  assert.equal(await p.$eval('#sair', (a) => a.hasAttribute('data-no-instant')), true);
  assert.equal(await p.$eval('#a', (a) => a.hasAttribute('data-no-instant')), false);
  const buscados = pedidos.map((u) => new URL(u).pathname + new URL(u).search);
  assert.ok(buscados.includes('/tests/sitios/alvo-a.html'), buscados.join(' '));
  assert.ok(!buscados.some((u) => u.includes('logout')), buscados.join(' '));
  assert.ok(!buscados.some((u) => u.includes('q=gatos')), buscados.join(' '));
  assert.equal(await p.evaluate(() => typeof window.quicklink), 'undefined', 'nenhuma variável global na página');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('antecipação: arquivos nunca são buscados (download, extensão que não é de página, resposta que não é HTML); a página sim', async () => {
  const metodos = [];
  const p = await abrir('tests/sitios/links-arquivos.html', { scripts: [CANAL, scriptAntecipar()], metodos, relogio: true });
  const veio = () => metodos.includes('GET /tests/sitios/alvo-a.html') && metodos.includes('HEAD /tests/sitios/relatorio');
  await passarTempoDeAntecipar(p, veio);
  // On hover as well (65 ms on the link).
  for (const id of ['#baixar', '#zip', '#pdf', '#tipo']) {
    await p.hover(id);
    await p.clock.runFor(100);
  }
  await p.waitForTimeout(300);  // a fetch the hover would start reaches the route a moment later; its absence gives no sign
  const gets = metodos.filter((m) => m.startsWith('GET ') && !m.endsWith('links-arquivos.html'));
  assert.deepEqual(gets, ['GET /tests/sitios/alvo-a.html'], metodos.join(' | '));
  // The address without an extension was asked its type first, and answered no page.
  assert.ok(metodos.includes('HEAD /tests/sitios/relatorio'), metodos.join(' | '));
  assert.ok(!metodos.some((m) => /pacote\.zip|manual\.PDF|alvo-b/.test(m)), metodos.join(' | '));
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

// A server of its own that counts what it is asked (the page routes of the other tests turn the browser's cache off):
// a page linking another, both sent as many static sites send them, with a date and no cache rules.
async function servidorQueConta() {
  const pedidos = [];
  const corpo = { '/': '<!doctype html><meta charset=utf-8><body><a id=a href="/alvo.html">alvo</a></body>',
    '/alvo.html': '<!doctype html><meta charset=utf-8><title>alvo</title><body>alvo</body>' };
  const s = createServer((req, res) => {
    pedidos.push(req.method + ' ' + req.url);
    if (!(req.url in corpo)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'last-modified': 'Mon, 01 Jun 2026 10:00:00 GMT' });
    res.end(corpo[req.url]);
  });
  await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${s.address().port}`, pedidos, fechar: () => new Promise((ok) => s.close(ok)) };
}

test('antecipação: passar o mouse busca a página uma vez, e o clique mostra essa cópia sem pedir de novo', async () => {
  const local = await servidorQueConta();
  const contexto = await navegador.newContext();
  const p = await contexto.newPage();
  await p.addInitScript(CANAL);
  await p.addInitScript(scriptAntecipar());
  await p.goto(local.url + '/');
  await p.hover('#a');
  const buscou = () => local.pedidos.includes('GET /alvo.html');
  for (const fim = Date.now() + 5000; !buscou() && Date.now() < fim;) await p.waitForTimeout(20);
  assert.ok(buscou(), local.pedidos.join(' | '));
  await p.waitForTimeout(300);  // the prefetched copy lands in the cache a moment after its request
  await Promise.all([p.waitForURL('**/alvo.html'), p.click('#a')]);
  assert.equal(await p.title(), 'alvo');
  assert.deepEqual(local.pedidos.filter((m) => m.endsWith('/alvo.html')), ['HEAD /alvo.html', 'GET /alvo.html'], local.pedidos.join(' | '));
  await contexto.close();
  await local.fechar();
});

test('antecipação: nada em site de vídeo, de busca ou de IA', async () => {
  for (const url of ['https://www.youtube.com/', 'https://m.duckduckgo.com/', 'https://chatgpt.com/']) {
    const pedidos = [];
    const p = await abrir('tests/sitios/links.html', { scripts: [CANAL, scriptAntecipar()], url, pedidos, relogio: true });
    await passarTempoDeAntecipar(p, () => false);
    await p.hover('#a');
    await p.clock.runFor(300);
    await p.waitForTimeout(300);  // a fetch the hover would start reaches the route a moment later; its absence gives no sign
    assert.deepEqual(pedidos.filter((u) => u.includes('alvo-a')), [], url);
    await p.fechar();
  }
});

test('ajuste do buscador só nos seus próprios endereços', async () => {
  const pagina = '<!doctype html><html><head></head><body><div class="emcav A8SBwf pD4qTd" style="margin-left:300px">caixa</div></body></html>';
  for (const [url, espera] of [['https://www.google.com.br/search?q=x', true], ['https://google.com/', true], ['https://exemplo.com/', false],
    ['https://meugoogle.com/', false]]) {
    const contexto = await navegador.newContext({ viewport: { width: 1000, height: 700 } });
    await contexto.route(() => true, (r) => (r.request().url() === url ? r.fulfill({ contentType: 'text/html', body: pagina }) : r.abort()));
    const p = await contexto.newPage();
    await p.addInitScript(fonte('qel-sites.js'));
    await p.goto(url);
    const estado = await p.evaluate(() => ({
      estilo: !!document.getElementById('qel-sites'),
      max: document.documentElement.style.getPropertyValue('--qel-caixa-max'),
    }));
    assert.equal(estado.estilo, espera, url);
    assert.equal(estado.max, espera ? '676px' : '', url);  // 1000 - (8 + 300) - 16
    await contexto.close();
  }
});

test('tempos de teste: script, DOM e load relatados', async () => {
  const p = await abrir('tests/sitios/curta.html', { scripts: [fonte('sites/teste.js')] });
  await p.waitForFunction(() => window.__msgs.some((m) => m.startsWith('qel-teste:load t=')));
  const m = await mensagens(p);
  assert.match(m[0], /^qel-teste:script t=\d+ visivel=visible$/);
  assert.ok(m.some((x) => /^qel-teste:DOM t=\d+$/.test(x)), m.join(' | '));
  await p.fechar();
});

test('o script de teste relata cada estado novo que a página dá na raiz, o teclado e os cliques que ela recebe', async () => {
  const p = await abrir('tests/sitios/curta.html', { scripts: [fonte('sites/teste.js')] });
  await p.waitForFunction(() => window.__msgs.some((m) => m.startsWith('qel-teste:load t=')));
  const marcas = async () => (await mensagens(p)).filter((m) => /^qel-teste:(marca|foco|tomou)/.test(m));
  const antes = (await marcas()).filter((m) => !m.startsWith('qel-teste:foco'));
  assert.deepEqual(antes, [], 'nada antes de a página dar um estado');
  // Each new value once, in order; the same value again, or an attribute of another name, says nothing.
  await p.evaluate(() => {
    const r = document.documentElement;
    r.dataset.qelPronto = 'sim';
    r.dataset.tema = 'escuro';
  });
  await esperarMensagem(p, 'qel-teste:marca pronto sim');
  await p.evaluate(() => { document.documentElement.dataset.qelPronto = 'sim'; });
  await p.evaluate(() => { document.documentElement.dataset.qelSalvo = '1'; });
  await esperarMensagem(p, 'qel-teste:marca salvo 1');
  await p.evaluate(() => { document.documentElement.dataset.qelSalvo = '2'; });
  await esperarMensagem(p, 'qel-teste:marca salvo 2');
  assert.deepEqual((await marcas()).filter((m) => m.startsWith('qel-teste:marca')),
    ['qel-teste:marca pronto sim', 'qel-teste:marca salvo 1', 'qel-teste:marca salvo 2']);
  // A button released anywhere in the page, even where a handler stops it from going further.
  await p.evaluate(() => {
    const b = document.createElement('button');
    b.textContent = 'parado';
    b.style.cssText = 'position:fixed;left:10px;top:10px;width:80px;height:30px';
    b.addEventListener('mouseup', (e) => e.stopPropagation());
    document.body.append(b);
  });
  await p.mouse.click(40, 25);
  await esperarMensagem(p, 'qel-teste:tomou clique');
  // The keyboard leaving the page and coming back.
  await p.evaluate(() => { window.dispatchEvent(new Event('blur')); window.dispatchEvent(new Event('focus')); });
  await esperarMensagem(p, 'qel-teste:foco nao');
  const m = await mensagens(p);
  assert.equal(m.lastIndexOf('qel-teste:foco sim') > m.indexOf('qel-teste:foco nao'), true, m.join(' | '));
  assert.deepEqual(p.erros, []);
  await p.fechar();
});
