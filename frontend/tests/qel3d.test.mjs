// The 3D-photo script (qel3d.js) in Chromium with software WebGL and the page's clock under the test's control:
// which photos are asked for, the canvas over each photo (and over the site's own crop), the queue of at most two
// requests with its 45 s give-up, typing and full screen, the settings switch, and in the shell the 3D button and
// the automatic switch-off in the background. The host channel of a site tab and the shell's bridge are stubs;
// the depth answers are small fixtures made with ImageMagick.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, CHROMIUM, RECURSOS_DESLIGADOS } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { FONTE_3D as FONTE, abrirShell3d, ateQue } from './qel3d-shell.mjs';

const magick = (...args) => execFileSync('convert', args, { maxBuffer: 1 << 24 });
// The site's photo and the answer's photo: a horizontal gradient, red on the left and blue on the right.
const GRADIENTE = magick('-size', '300x400', 'gradient:red-blue', '-rotate', '-90', 'png:-');
const FOTO_JPEG = magick('-size', '300x400', 'gradient:red-blue', '-rotate', '-90', '-quality', '92', 'jpg:-');
// Depth: white (near) at the top, black (far) at the bottom.
const MAPA = magick('-size', '128x96', 'gradient:white-black', '-colorspace', 'gray', '-depth', '8', 'png:-');
const MINI = magick('-size', '120x90', 'xc:gray', 'png:-');
const GIF = magick('-size', '400x300', 'xc:green', 'gif:-');
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><rect width="400" height="300" fill="teal"/></svg>';
const RESPOSTA = { foto: FOTO_JPEG.toString('base64'), mapa: MAPA.toString('base64'), largura: 400, altura: 300, ms: 7 };
const ATIVO = { ligado: true, forca: 100, definido: true, modo: true, depurar: false };
const CANAL = 'window.__msgs = []; window.chrome = { webview: { postMessage: (m) => window.__msgs.push(m) } };';

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

// A site tab at http://fotos.teste/ showing `corpo`; every photo path there answers the gradient (mini.png,
// a.svg and b.gif their own kinds); nothing else is reachable.
async function abrirSite(corpo, { cfg = ATIVO, antes = [] } = {}) {
  const contexto = await navegador.newContext({ viewport: { width: 1000, height: 700 } });
  await contexto.route(() => true, (rota) => {
    const u = new URL(rota.request().url());
    if (u.hostname !== 'fotos.teste') return rota.abort();
    if (u.pathname === '/') return rota.fulfill({ contentType: 'text/html; charset=utf-8', body: `<!doctype html><html><body style="margin:0">${corpo}</body></html>` });
    if (u.pathname.endsWith('mini.png')) return rota.fulfill({ contentType: 'image/png', body: MINI });
    if (u.pathname.endsWith('.gif')) return rota.fulfill({ contentType: 'image/gif', body: GIF });
    if (u.pathname.endsWith('.svg')) return rota.fulfill({ contentType: 'image/svg+xml', body: SVG });
    if (u.pathname.endsWith('.png')) return rota.fulfill({ contentType: 'image/png', body: GRADIENTE });
    return rota.fulfill({ status: 404, body: '' });
  });
  const p = await contexto.newPage();
  p.erros = [];
  p.on('pageerror', (e) => p.erros.push(String(e)));
  await p.clock.install({ time: new Date('2026-12-15T12:00:00Z') });
  await p.addInitScript(CANAL + `window.__QEL3D_CFG = ${JSON.stringify(cfg)};`);
  for (const s of antes) await p.addInitScript(s);
  await p.addInitScript(FONTE);
  await p.goto('http://fotos.teste/');
  await p.waitForFunction(() => [...document.images].every((i) => i.complete));
  p.fechar = () => contexto.close();
  return p;
}

const pedidos = (p) => p.evaluate(() => window.__msgs.filter((m) => m.startsWith('qel-3d:')).map((m) => {
  const [, n, ...resto] = m.split(':');
  return { n: Number(n), url: resto.join(':') };
}));
const responder = (p, n, r = RESPOSTA) => p.evaluate(([n, r]) => window.__qel3dResposta(n, r), [n, r]);
const telas = (p) => p.$$eval('canvas[data-qel3d]', (cs) => cs.map((c) => {
  const r = c.getBoundingClientRect();
  return { x: r.x, y: r.y, l: r.width, a: r.height, display: c.style.display, antes: c.previousElementSibling?.id || '' };
}));
const nTelas = (p, n) => ateQue(p, (n) => document.querySelectorAll('canvas[data-qel3d]').length === n, n);
// The red of the canvas's pixel at (x, y) of its backing store.
const vermelho = (p, x, y) => p.evaluate(([x, y]) => {
  const c = document.querySelector('canvas[data-qel3d]');
  return c.getContext('2d').getImageData(x, y, 1, 1).data[0];
}, [x, y]);
// Lets the page's animation frames run for `ms` of its clock.
const correr = async (p, ms) => { for (let t = 0; t < ms; t += 50) await p.clock.runFor(50); };

async function montada(corpo, opcoes) {
  const p = await abrirSite(corpo, opcoes);
  await ateQue(p, () => window.__msgs.some((m) => m.startsWith('qel-3d:')));
  const [pedido] = await pedidos(p);
  await responder(p, pedido.n);
  await nTelas(p, 1);
  await correr(p, 200);
  return p;
}

test('SVG, GIF, endereço data, miniatura de 120 × 90 e foto dentro de botão nunca são pedidos', async () => {
  const dataPng = `data:image/png;base64,${GRADIENTE.toString('base64')}`;
  const p = await abrirSite(`
    <img src="/a.svg" width="400" height="300">
    <img src="/b.gif" width="400" height="300">
    <img src="${dataPng}" width="400" height="300">
    <img src="/mini.png">
    <button><img src="/dentro.png" width="400" height="300"></button>
    <div role="button"><img src="/papel.png" width="400" height="300"></div>
    <img id="boa" src="/boa.png?v=1" width="400" height="300">`);
  await ateQue(p, () => window.__msgs.some((m) => m.startsWith('qel-3d:')));
  await correr(p, 500);
  assert.deepEqual((await pedidos(p)).map((x) => x.url), ['http://fotos.teste/boa.png?v=1']);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('com o modo desligado nada é pedido e nenhum canvas existe', async () => {
  const p = await abrirSite('<img src="/foto.png" width="400" height="300">', { cfg: { ...ATIVO, modo: false } });
  await correr(p, 500);
  assert.deepEqual(await pedidos(p), []);
  // Switched on by the back end's push: the photo is asked for then.
  await p.evaluate((c) => window.__qel3dAjustes(c), ATIVO);
  await ateQue(p, () => window.__msgs.some((m) => m.startsWith('qel-3d:1:')));
  await p.fechar();
});

test('o canvas cobre a foto exatamente e não pega cliques', async () => {
  const p = await montada('<div style="position:relative;padding:20px"><a id="ligacao" href="#clicada"><img id="foto" src="/foto.png" width="400" height="300" style="border:3px solid black;padding:5px"></a></div>');
  const caixa = await p.$eval('#foto', (i) => { const r = i.getBoundingClientRect(); return { x: r.x + 8, y: r.y + 8, l: r.width - 16, a: r.height - 16 }; });
  const [t] = await telas(p);
  for (const k of ['x', 'y', 'l', 'a']) assert.ok(Math.abs(t[k] - caixa[k]) <= 1, `${k}: ${t[k]} ≠ ${caixa[k]}`);
  await p.mouse.click(caixa.x + 100, caixa.y + 100);
  assert.equal(await p.evaluate(() => location.hash), '#clicada');
  await p.fechar();
});

test('trocar o src tira o canvas velho e pede a foto nova', async () => {
  const p = await montada('<img id="foto" src="/foto.png" width="400" height="300">');
  await p.evaluate(() => { document.getElementById('foto').src = '/outra.png'; });
  await nTelas(p, 0);
  await ateQue(p, () => window.__msgs.some((m) => m === 'qel-3d:2:http://fotos.teste/outra.png'));
  await p.fechar();
});

// regression: every site tab on screen got the head position while 3D was on, photo or not, and a site's script
// could wrap the page function and hear each one.
test('a aba diz ao host quando passa a mostrar uma foto em 3D e quando deixa de mostrar; o site não troca as funções da página', async () => {
  const fotos = (p) => p.evaluate(() => window.__msgs.filter((m) => m.startsWith('qel-3d-fotos:')));
  const p = await abrirSite('<img id="foto" src="/foto.png" width="400" height="300"><img id="outra" src="/outra.png" width="400" height="300">');
  await ateQue(p, () => window.__msgs.filter((m) => m.startsWith('qel-3d:')).length === 2);
  assert.deepEqual(await fotos(p), [], 'nothing drawn yet');
  for (const { n } of await pedidos(p)) await responder(p, n);
  await nTelas(p, 2);
  assert.deepEqual(await fotos(p), ['qel-3d-fotos:1'], 'said once, for the first canvas');
  // The site's own script tries to take the head for itself.
  const tentativa = await p.evaluate(() => {
    const antes = window.__qel3dCabeca;
    window.__ouvidas = 0;
    try { window.__qel3dCabeca = () => { window.__ouvidas++; }; } catch (e) { /* strict code would throw */ }
    let redefinida = true;
    try { Object.defineProperty(window, '__qel3dCabeca', { value: () => { window.__ouvidas++; } }); } catch (e) { redefinida = false; }
    window.__qel3dCabeca && window.__qel3dCabeca(0.5, 0);
    return { mesma: window.__qel3dCabeca === antes, redefinida, ouvidas: window.__ouvidas };
  });
  assert.deepEqual(tentativa, { mesma: true, redefinida: false, ouvidas: 0 });
  // One photo goes: the other still shows; then the last one goes.
  await p.evaluate(() => document.getElementById('foto').remove());
  await nTelas(p, 1);
  await correr(p, 200);
  assert.deepEqual(await fotos(p), ['qel-3d-fotos:1']);
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, modo: false });
  await nTelas(p, 0);
  assert.deepEqual(await fotos(p), ['qel-3d-fotos:1', 'qel-3d-fotos:0']);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('object-fit cover numa caixa quadrada mostra o mesmo recorte central que o site', async () => {
  const p = await montada('<img id="foto" src="/foto.png" style="width:300px;height:300px;object-fit:cover">');
  const [t] = await telas(p);
  assert.deepEqual([t.l, t.a], [300, 300], 'o canvas cobre a caixa toda');
  // The site shows columns 50..350 of the 400-wide photo: the canvas's left edge is the photo's column 50.
  const site = await p.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 300; c.height = 300;
    const g = c.getContext('2d');
    g.drawImage(document.getElementById('foto'), 50, 0, 300, 300, 0, 0, 300, 300);
    return [g.getImageData(2, 150, 1, 1).data[0], g.getImageData(297, 150, 1, 1).data[0]];
  });
  const escala = await p.evaluate(() => document.querySelector('canvas[data-qel3d]').width / 300);
  const nosso = [await vermelho(p, Math.round(2 * escala), Math.round(150 * escala)), await vermelho(p, Math.round(297 * escala), Math.round(150 * escala))];
  for (let i = 0; i < 2; i++) assert.ok(Math.abs(nosso[i] - site[i]) <= 8, `borda ${i}: ${nosso[i]} ≠ ${site[i]}`);
  assert.ok(site[0] < 240, 'o recorte corta a borda vermelha da foto');
  await p.fechar();
});

test('digitar acomoda o deslocamento e ele volta 1,5 s depois da última tecla', async () => {
  const p = await montada('<input id="caixa"><br><img id="foto" src="/foto.png" width="400" height="300">');
  // From here the page's time moves only when the test moves it, however slow the machine.
  // (a second ahead, so the pause is never asked for a time the page has already passed).
  await p.clock.pauseAt(await p.evaluate(() => Date.now() + 1000));
  const parado = await vermelho(p, 200, 10);
  await p.evaluate(() => window.__qel3dCabeca(1.5, 0));
  await correr(p, 1000);
  const deslocado = await vermelho(p, 200, 10);
  assert.ok(Math.abs(deslocado - parado) >= 10, `a cabeça deveria deslocar a foto: ${parado} → ${deslocado}`);
  await p.focus('#caixa');
  await p.keyboard.press('a');
  await correr(p, 1000);
  assert.ok(Math.abs((await vermelho(p, 200, 10)) - parado) <= 2, 'digitando, a foto volta ao lugar');
  await correr(p, 1000);
  assert.ok(Math.abs((await vermelho(p, 200, 10)) - deslocado) <= 2, 'depois da pausa, o deslocamento volta');
  await p.fechar();
});

test('em tela cheia os canvas somem e voltam ao sair', async () => {
  const p = await montada('<button id="cheia" onclick="document.getElementById(\'palco\').requestFullscreen()">tela cheia</button><div id="palco"><img src="/foto.png" width="400" height="300"></div>');
  await p.click('#cheia');
  await ateQue(p, () => !!document.fullscreenElement);
  await correr(p, 200);
  assert.equal((await telas(p))[0].display, 'none');
  await p.evaluate(() => document.exitFullscreen());
  await ateQue(p, () => !document.fullscreenElement);
  await correr(p, 200);
  assert.equal((await telas(p))[0].display, '');
  await p.fechar();
});

test('no máximo dois pedidos em voo; 45 s sem resposta deixam a foto plana e a resposta tardia é ignorada', async () => {
  const fotos = [1, 2, 3, 4].map((i) => `<img src="/f${i}.png" width="400" height="300">`).join('');
  const p = await abrirSite(fotos);
  await ateQue(p, () => window.__msgs.filter((m) => m.startsWith('qel-3d:')).length === 2);
  await correr(p, 2000);
  assert.equal((await pedidos(p)).length, 2, 'dois de cada vez');
  await p.clock.runFor(45000);
  await ateQue(p, () => window.__msgs.filter((m) => m.startsWith('qel-3d:')).length === 4);
  await responder(p, 1);
  await responder(p, 2);
  await correr(p, 500);
  assert.equal((await telas(p)).length, 0, 'as respostas depois de 45 s não montam nada');
  // The next two still count: answered in time, each gets its canvas.
  await responder(p, 3);
  await nTelas(p, 1);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('ajustes com ligado false tiram todos os canvas de uma vez', async () => {
  const p = await abrirSite('<img src="/a.png" width="400" height="300"><img src="/b.png" width="400" height="300">');
  await ateQue(p, () => window.__msgs.filter((m) => m.startsWith('qel-3d:')).length === 2);
  await responder(p, 1);
  await responder(p, 2);
  await nTelas(p, 2);
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, ligado: false });
  assert.equal((await telas(p)).length, 0);
  await p.fechar();
});

test('em modo de teste a aba relata os passos ao host', async () => {
  const p = await montada('<img src="/foto.png" width="400" height="300">', { cfg: { ...ATIVO, depurar: true } });
  const relatos = await p.evaluate(() => window.__msgs.filter((m) => m.startsWith('qel-teste:3d ')));
  for (const passo of ['script rodando, ativo=true', 'aceita: ', 'montada: ', 'quadro 1', 'primeiro desenho: ']) {
    assert.ok(relatos.some((r) => r.startsWith('qel-teste:3d ' + passo)), passo);
  }
  await p.fechar();
});

// ---- the shell page ----

const abrirShell = (respostas) => abrirShell3d(navegador, respostas);
const chamadas = (p, nome) => p.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);

test('na shell: o botão acende com o modo, e 16 s em segundo plano desligam o 3D', async () => {
  // Test mode's fake head stands for the camera: the button is lit once the mode is on.
  const p = await abrirShell({ tres_d_ajustes: { ...ATIVO, cabecaFalsa: true }, qel_na_frente: false, tres_d_modo: null, tres_d_cabeca: null,
    tres_d_preparar: null });
  await ateQue(p, () => document.getElementById('botao3d').classList.contains('maoLigada'));
  await p.clock.runFor(14000);
  assert.deepEqual(await chamadas(p, 'tres_d_modo'), [], '14 s ainda não bastam');
  await p.clock.runFor(2000);
  assert.deepEqual(await chamadas(p, 'tres_d_modo'), [{ ligado: false }]);
  // The back end's push turns the button dark; a click asks for the depth model, then for the mode.
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, cabecaFalsa: true, modo: false });
  assert.equal(await p.$eval('#botao3d', (b) => b.classList.contains('maoLigada')), false);
  await p.click('#botao3d');
  await ateQue(p, () => window.__chamadas.filter((c) => c.nome === 'tres_d_modo').length === 2);
  assert.deepEqual((await chamadas(p, 'tres_d_modo')).at(-1), { ligado: true });
  assert.deepEqual(await chamadas(p, 'tres_d_preparar'), [{}]);
  // With the feature off the button is hidden.
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, ligado: false });
  assert.equal(await p.$eval('#botao3d', (b) => b.style.display), 'none');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

// Counts the WebGL contexts the page asks for (the script's drawing surface is its only one).
const CONTAR_GL = `window.__contextosGl = 0;
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (tipo, ...resto) {
    if (/^webgl/.test(tipo)) window.__contextosGl++;
    return original.call(this, tipo, ...resto);
  };`;

test('na shell o contexto de WebGL só existe depois que o modo liga, e o botão funciona sem ele', async () => {
  // A shell page with a photo of its own: with the mode off nothing of the 3D is drawn, so no context is made
  // (in software GL one holds the shader compiler's tens of MiB for the page's whole life).
  const p = await abrirShell3d(navegador, { tres_d_ajustes: { ...ATIVO, cabecaFalsa: true, modo: false }, qel_na_frente: true,
    tres_d_modo: null, tres_d_cabeca: null, tres_d_preparar: null }, [CONTAR_GL]);
  await ateQue(p, () => window.__chamadas.some((c) => c.nome === 'tres_d_ajustes'));
  await p.clock.runFor(2000);
  assert.equal(await p.evaluate(() => window.__contextosGl), 0, 'contexto feito com o modo desligado');
  assert.equal(await p.$eval('#botao3d', (b) => b.style.display), '', 'o botão aparece com o recurso ligado');
  // The click still asks for the depth model and then for the mode.
  await p.click('#botao3d');
  await ateQue(p, () => window.__chamadas.some((c) => c.nome === 'tres_d_modo'));
  assert.deepEqual(await chamadas(p, 'tres_d_modo'), [{ ligado: true }]);
  assert.deepEqual(await chamadas(p, 'tres_d_preparar'), [{}]);
  // The back end's push of the mode makes the context once, and the button lights.
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, cabecaFalsa: true });
  await ateQue(p, () => document.getElementById('botao3d').classList.contains('maoLigada'));
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, cabecaFalsa: true, modo: false });
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, cabecaFalsa: true });
  assert.equal(await p.evaluate(() => window.__contextosGl), 1);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('na shell em modo de teste a cabeça é falsa e segue para as abas', async () => {
  const p = await abrirShell({ tres_d_ajustes: { ...ATIVO, cabecaFalsa: true }, qel_na_frente: false, tres_d_modo: null, tres_d_cabeca: null });
  await ateQue(p, () => document.getElementById('botao3d').classList.contains('maoLigada'));
  await p.clock.runFor(66 * 3);
  const cabecas = await chamadas(p, 'tres_d_cabeca');
  assert.ok(cabecas.length >= 3, `cabeças: ${cabecas.length}`);
  const [a, b] = cabecas;
  assert.ok(Math.abs(a.x - Math.sin(0.07) * 0.8) < 1e-9 && Math.abs(a.y - Math.cos(0.049) * 0.4) < 1e-9, JSON.stringify(a));
  assert.ok(Math.abs(b.x - Math.sin(0.14) * 0.8) < 1e-9, JSON.stringify(b));
  // Switched off: the fake head stops at (0, 0).
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, cabecaFalsa: true, modo: false });
  assert.deepEqual((await chamadas(p, 'tres_d_cabeca')).at(-1), { x: 0, y: 0 });
  const n = (await chamadas(p, 'tres_d_cabeca')).length;
  await p.clock.runFor(500);
  assert.equal((await chamadas(p, 'tres_d_cabeca')).length, n);
  await p.fechar();
});

test('na shell com a câmera: o primeiro rosto vira o centro e a cabeça é o desvio dos olhos, para a página e para as abas', async () => {
  // A fake camera and a stand-in for the gesture worker: the eyes' outer corners (landmarks 33 and 263) at the
  // middle of the first frame, then 0.05 to the left of the image.
  const camera = await (await import('playwright-core')).chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', RECURSOS_DESLIGADOS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
      '--unsafely-treat-insecure-origin-as-secure=http://app.teste'],
  });
  const trabalhador = `let n = 0;
    onmessage = (e) => {
      const m = e.data;
      if (m.tipo === 'iniciar') postMessage({ tipo: 'pronto', modo: m.modo });
      if (m.tipo !== 'quadro') return;
      if (m.imagem && m.imagem.close) m.imagem.close();
      const dx = n++ === 0 ? 0 : 0.05;
      const pts = Array.from({ length: 468 }, (_, i) => i === 33 ? { x: 0.45 - dx, y: 0.5 } : i === 263 ? { x: 0.55 - dx, y: 0.5 } : { x: 0, y: 0 });
      postMessage({ tipo: 'resultado', t: m.t, rostos: [pts] });
    };`;
  const contexto = await camera.newContext({ viewport: { width: 800, height: 600 } });
  await contexto.route(() => true, (rota) => {
    const u = new URL(rota.request().url());
    if (u.hostname !== 'app.teste') return rota.abort();
    if (u.pathname === '/gesto-worker.js') return rota.fulfill({ contentType: 'text/javascript', body: trabalhador });
    return rota.fulfill({ contentType: 'text/html; charset=utf-8', body: '<!doctype html><button id="botao3d">3D</button>' });
  });
  const p = await contexto.newPage();
  await p.addInitScript(fonteDaPonteFalsa({ tres_d_ajustes: ATIVO, qel_na_frente: true, tres_d_modo: null, tres_d_cabeca: null }));
  await p.addInitScript(FONTE);
  await p.goto('http://app.teste/');
  await ateQue(p, () => window.__chamadas.filter((c) => c.nome === 'tres_d_cabeca').length >= 3, undefined, 20000);
  const cabecas = await chamadas(p, 'tres_d_cabeca');
  assert.deepEqual(cabecas[0], { x: 0, y: 0 }, 'o primeiro rosto é o centro');
  assert.ok(Math.abs(cabecas[1].x - (0.4 - 0.4 * 0.002)) < 1e-6 && cabecas[1].y === 0, JSON.stringify(cabecas[1]));
  // Switched off: the camera stops and the head goes back to (0, 0).
  await p.evaluate((c) => window.__qel3dAjustes(c), { ...ATIVO, modo: false });
  assert.deepEqual((await chamadas(p, 'tres_d_cabeca')).at(-1), { x: 0, y: 0 });
  assert.equal(await p.evaluate(() => document.querySelectorAll('video').length), 0, 'o vídeo nunca entra no documento');
  await contexto.close();
  await camera.close();
});
