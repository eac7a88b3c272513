// Head tracking of the 3D-photo script in the shell page, in Chromium with the page's clock under the test's
// control: which road the face model takes (the gesture worker with a camera of the page's own, or the shell's
// shared detector page) and the hand-over between them. The worker, the camera and the shared detector are
// stand-ins that record what they are asked; the test answers for them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador } from './servidor.mjs';
import { abrirShell3d, ateQue } from './qel3d-shell.mjs';
import { parteComoScript } from './parte-do-app.mjs';

// The shell page's own pieces the 3D button speaks through: the toast (recorded) and the camera's failures.
// (An init script's own declarations stay inside it: the one the 3D script calls is made a global.)
const FALHAS_MIDIA = parteComoScript('nucleo/falhas-midia.js')
  + '\nwindow.explicarFalhaMidia = explicarFalhaMidia;';
const AVISO = 'window.__avisos = []; window.aviso = (t) => window.__avisos.push(t);';

const ATIVO = { ligado: true, forca: 50, definido: true, modo: true, depurar: false };

// window.__reg records: workers (each with the types it was sent), camera requests and their tracks, detector
// ports (user, requests, open or not). __reg.webgl is the worker's probe answer (true, false, or 'nunca' for
// none); __reg.iniciar what the worker answers to its start ('pronto' or 'erro'); __reg.falhaCamera the name of
// the DOMException the camera fails with (none: it opens), __reg.aparelhos the kinds of device the system lists. The shared detector is shaped
// like the shell's (centralDetector / portaDoDetector of mao/detector.js).
const SUBSTITUTOS = `(() => {
  const reg = window.__reg = { workers: [], cameras: 0, faixas: [], portas: [], webgl: false, iniciar: 'pronto', falhaCamera: null,
    aparelhos: ['videoinput'] };
  const depois = (fn) => Promise.resolve().then(fn);
  window.Worker = class {
    constructor(url) { this.url = url; this.enviadas = []; reg.workers.push(this); }
    postMessage(m) {
      this.enviadas.push(m.tipo);
      if (m.imagem && m.imagem.close) m.imagem.close();
      const r = m.tipo === 'sondar' ? (reg.webgl === 'nunca' ? null : { tipo: 'sonda', webgl: reg.webgl })
        : m.tipo === 'iniciar' ? (reg.iniciar === 'erro' ? { tipo: 'erro', mensagem: 'sem WebGL' } : { tipo: 'pronto', modo: m.modo })
        : m.tipo === 'quadro' ? { tipo: 'resultado', t: m.t, rostos: null } : null;
      if (r) depois(() => this.onmessage && this.onmessage({ data: r }));
    }
    terminate() {}
  };
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: {
    enumerateDevices: async () => reg.aparelhos.map((kind) => ({ kind })),
    getUserMedia: async () => {
    reg.cameras += 1;
    if (reg.falhaCamera) throw new DOMException('Invalid constraint', reg.falhaCamera);
    const tela = document.createElement('canvas');
    tela.width = 320; tela.height = 240;
    tela.getContext('2d').fillRect(0, 0, 1, 1);
    const fluxo = tela.captureStream(15);
    reg.faixas.push(...fluxo.getTracks());
    return fluxo;
  } } });
  const usuarios = new Map();
  const ouvintes = [];
  const central = {
    conectar(quem) {
      const porta = { quem, pedidos: [], aberta: true, responder: null, falhar: null,
        enviar(m) { this.pedidos.push(m); }, aoResponder(fn) { this.responder = fn; }, aoFalhar(fn) { this.falhar = fn; },
        encerrar() { this.aberta = false; if (usuarios.get(quem) === porta) usuarios.delete(quem); } };
      usuarios.set(quem, porta);
      reg.portas.push(porta);
      for (const fn of ouvintes) fn(quem);
      return porta;
    },
    emUso: (quem) => usuarios.has(quem),
    aoConectar(fn) { ouvintes.push(fn); },
  };
  window.centralDetector = () => central;
  window.portaDoDetector = (quem) => central.conectar(quem);
  // The detector page's answer to the open port of a user.
  window.__responder = (quem, m) => {
    const p = [...reg.portas].reverse().find((x) => x.quem === quem && x.aberta);
    if (p && p.responder) p.responder(m);
  };
  window.__resumo = () => ({
    workers: reg.workers.map((w) => w.enviadas),
    cameras: reg.cameras,
    faixasVivas: reg.faixas.filter((f) => f.readyState === 'live').length,
    portas: reg.portas.map((p) => ({ quem: p.quem, aberta: p.aberta, pedidos: p.pedidos })),
  });
})();`;

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

// The shell page; `reg` presets the stand-ins, `antes` runs after them and before the 3D script; `ajustes` the
// settings the page starts with.
const abrirShell = ({ reg = {}, antes = '', frente = true, ajustes = ATIVO, respostas = {} } = {}) => abrirShell3d(navegador,
  { tres_d_ajustes: ajustes, qel_na_frente: frente, tres_d_modo: null, tres_d_cabeca: null, tres_d_preparar: null, ...respostas },
  [SUBSTITUTOS, FALHAS_MIDIA, AVISO, `Object.assign(window.__reg, ${JSON.stringify(reg)}); ${antes}`]);
const avisos = (p) => p.evaluate(() => window.__avisos);
const modos = (p) => p.evaluate(() => window.__chamadas.filter((c) => c.nome === 'tres_d_modo').map((c) => c.args.ligado));
const botao = (p) => p.$eval('#botao3d', (b) => ({ aceso: b.classList.contains('maoLigada'), ligando: b.classList.contains('ligando3d') }));
const resumo = (p) => p.evaluate(() => window.__resumo());
const cabecas = (p) => p.evaluate(() => window.__chamadas.filter((c) => c.nome === 'tres_d_cabeca').map((c) => c.args));
const responder = (p, quem, m) => p.evaluate(([q, m]) => window.__responder(q, m), [quem, m]);
const portaAberta = (quem) => () => window.__resumo().portas.some((x) => x.quem === 'cabeca' && x.aberta);
// A face whose eyes' outer corners (landmarks 33 and 263) sit `dx` to the left of the image's middle.
const rosto = (dx) => [Array.from({ length: 468 }, (_, i) => (i === 33 ? { x: 0.45 - dx, y: 0.5 } : i === 263 ? { x: 0.55 - dx, y: 0.5 } : { x: 0, y: 0 }))];

test('worker sem WebGL: a cabeça vem do detector da shell, com a mesma conta, e desligar o 3D solta a porta', async () => {
  const p = await abrirShell({ reg: { webgl: false } });
  await ateQue(p, portaAberta('cabeca'));
  let r = await resumo(p);
  assert.deepEqual(r.workers, [['sondar']], 'o worker só foi sondado');
  assert.equal(r.cameras, 0, 'a página não abriu câmera própria');
  assert.deepEqual(r.portas[0].pedidos, [{ tipo: 'camera', perfil: 'cabeca' }]);
  await responder(p, 'cabeca', { tipo: 'camera' });
  r = await resumo(p);
  // The detector page sends at most one face per 66 ms, the rate of the worker's frames.
  assert.deepEqual(r.portas[0].pedidos.at(-1), { tipo: 'iniciar', modo: 'rosto', intervalo: 66 });
  // Before its model is ready an answer is not a head.
  await responder(p, 'cabeca', { tipo: 'resultado', rostos: rosto(0.2) });
  await responder(p, 'cabeca', { tipo: 'pronto', modo: 'rosto' });
  await responder(p, 'cabeca', { tipo: 'resultado', rostos: null });
  await responder(p, 'cabeca', { tipo: 'resultado', rostos: rosto(0) });
  await responder(p, 'cabeca', { tipo: 'resultado', rostos: rosto(0.05) });
  const c = await cabecas(p);
  assert.equal(c.length, 2, JSON.stringify(c));
  assert.deepEqual(c[0], { x: 0, y: 0 }, 'o primeiro rosto é o centro');
  assert.ok(Math.abs(c[1].x - (0.4 - 0.4 * 0.002)) < 1e-6 && c[1].y === 0, JSON.stringify(c[1]));
  // 3D off: the port is let go (the shared detector closes its camera when nobody else uses it), head at (0, 0).
  await p.evaluate((a) => window.__qel3dAjustes(a), { ...ATIVO, modo: false });
  r = await resumo(p);
  assert.deepEqual(r.portas.map((x) => x.aberta), [false]);
  assert.deepEqual((await cabecas(p)).at(-1), { x: 0, y: 0 });
  await responder(p, 'cabeca', { tipo: 'resultado', rostos: rosto(0.1) });
  assert.equal((await cabecas(p)).length, 3, 'uma resposta depois de desligar não move a cabeça');
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('com a mão ligada o 3D usa o detector dela: nem sonda o worker nem abre câmera', async () => {
  const p = await abrirShell({ reg: { webgl: true }, antes: 'window.centralDetector().conectar("mao");' });
  await ateQue(p, portaAberta('cabeca'));
  const r = await resumo(p);
  assert.deepEqual(r.workers, []);
  assert.equal(r.cameras, 0);
  assert.deepEqual(r.portas.map((x) => [x.quem, x.aberta]), [['mao', true], ['cabeca', true]]);
  await p.fechar();
});

test('worker com WebGL: câmera própria; quando a mão liga, a câmera passa para o detector partilhado', async () => {
  const p = await abrirShell({ reg: { webgl: true } });
  await ateQue(p, () => window.__resumo().faixasVivas === 1 && window.__resumo().workers[0]?.includes('iniciar'));
  let r = await resumo(p);
  assert.deepEqual(r.portas, [], 'nenhuma porta do detector enquanto o worker serve');
  assert.deepEqual(r.workers[0].slice(0, 2), ['sondar', 'iniciar']);
  // Hand control connects to the shared detector: this page's camera stops before the detector opens its own.
  await p.evaluate(() => window.centralDetector().conectar('mao'));
  r = await resumo(p);
  assert.equal(r.faixasVivas, 0, 'a câmera própria ficou aberta junto com a da mão');
  await ateQue(p, portaAberta('cabeca'));
  r = await resumo(p);
  assert.equal(r.cameras, 1);
  assert.equal(r.workers.length, 1, 'o worker é mantido, não recriado');
  assert.deepEqual(r.portas.find((x) => x.quem === 'cabeca').pedidos, [{ tipo: 'camera', perfil: 'cabeca' }]);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

test('o worker não consegue iniciar o modelo: a câmera própria fecha e o detector da shell assume', async () => {
  const p = await abrirShell({ reg: { webgl: true, iniciar: 'erro' } });
  await ateQue(p, portaAberta('cabeca'));
  const r = await resumo(p);
  assert.equal(r.cameras, 1);
  assert.equal(r.faixasVivas, 0);
  // Later switch-ons go straight to the detector.
  await p.evaluate((a) => window.__qel3dAjustes(a), { ...ATIVO, modo: false });
  await p.evaluate((a) => window.__qel3dAjustes(a), ATIVO);
  await ateQue(p, () => window.__resumo().portas.filter((x) => x.quem === 'cabeca').length === 2);
  const depois = await resumo(p);
  assert.equal(depois.cameras, 1);
  assert.equal(depois.workers[0].filter((t) => t === 'sondar').length, 1);
  await p.fechar();
});

test('sem resposta da sonda em 3 s o rastreio vai pelo detector', async () => {
  const p = await abrirShell({ reg: { webgl: 'nunca' } });
  await ateQue(p, () => window.__resumo().workers.length === 1);
  await p.clock.runFor(2900);
  assert.deepEqual((await resumo(p)).portas, []);
  await p.clock.runFor(200);
  await ateQue(p, portaAberta('cabeca'));
  assert.equal((await resumo(p)).cameras, 0);
  await p.fechar();
});

test('câmera recusada no detector: a porta é solta, o 3D desliga e diz por quê, e volta a tentar quando liga de novo', async () => {
  const p = await abrirShell({ reg: { webgl: false } });
  await ateQue(p, portaAberta('cabeca'));
  assert.deepEqual(await botao(p), { aceso: false, ligando: true }, 'not lit before the camera opened');
  await responder(p, 'cabeca', { tipo: 'erro', mensagem: 'The request is not allowed by the user agent', nome: 'NotAllowedError' });
  await ateQue(p, () => window.__avisos.length > 0);
  assert.deepEqual(await avisos(p), ['O sistema não deixou a Qel usar a câmera']);
  assert.deepEqual(await modos(p), [false]);
  assert.deepEqual(await botao(p), { aceso: false, ligando: false });
  assert.deepEqual((await resumo(p)).portas.map((x) => x.aberta), [false]);
  await p.evaluate((a) => window.__qel3dAjustes(a), { ...ATIVO, modo: false });
  await p.evaluate((a) => window.__qel3dAjustes(a), ATIVO);
  await ateQue(p, portaAberta('cabeca'));
  assert.deepEqual((await resumo(p)).portas.map((x) => x.aberta), [false, true]);
  await p.fechar();
});

// regression: the 3D button turned green on a machine with no camera and no depth model, and stayed so, with no word.
test('clicar no 3D: a câmera primeiro, depois o modelo, depois o modo; o botão só acende com a câmera aberta', async () => {
  const p = await abrirShell({ reg: { webgl: false }, ajustes: { ...ATIVO, modo: false } });
  await p.evaluate(() => { window.__manipuladores.tres_d_preparar = () => new Promise((ok) => { window.__soltar = ok; }); });
  await p.click('#botao3d');
  await ateQue(p, portaAberta('cabeca'));
  assert.deepEqual(await botao(p), { aceso: false, ligando: true }, 'preparing: starting, not lit');
  assert.equal(await p.evaluate(() => window.__chamadas.filter((c) => c.nome === 'tres_d_preparar').length), 0,
    'no model before the camera gave a picture');
  await responder(p, 'cabeca', { tipo: 'camera' });
  await ateQue(p, () => window.__chamadas.some((c) => c.nome === 'tres_d_preparar'));
  assert.deepEqual(await modos(p), [], 'the mode waits for the model');
  await p.click('#botao3d');
  await p.evaluate(() => window.__soltar(null));
  await ateQue(p, () => window.__chamadas.some((c) => c.nome === 'tres_d_modo'));
  assert.deepEqual(await modos(p), [true], 'a second click while preparing asks nothing more');
  assert.equal((await p.evaluate(() => window.__chamadas.filter((c) => c.nome === 'tres_d_preparar').length)), 1);
  // The back end pushes the mode on: the camera the click opened goes on, and the button lights.
  await p.evaluate((a) => window.__qel3dAjustes(a), ATIVO);
  assert.deepEqual(await botao(p), { aceso: true, ligando: false });
  const r = await resumo(p);
  assert.deepEqual(r.portas.map((x) => x.aberta), [true], 'one port, kept from the click on');
  assert.deepEqual(r.portas[0].pedidos, [{ tipo: 'camera', perfil: 'cabeca' }, { tipo: 'iniciar', modo: 'rosto', intervalo: 66 }]);
  // A click on the lit button turns it off.
  await p.click('#botao3d');
  assert.deepEqual(await modos(p), [true, false]);
  assert.deepEqual(await avisos(p), []);
  assert.deepEqual(p.erros, []);
  await p.fechar();
});

// regression: with no camera the click first downloaded the 27 MB model, and only then said there was no camera.
test('sem câmera, ou com uma que não manda imagem, o clique no 3D não pede o modelo e diz por quê', async () => {
  const casos = [
    { nome: 'NotFoundError', aviso: 'Não achei nenhuma câmera neste computador' },
    { nome: 'SemImagemError', aviso: 'A câmera ligou mas não mandou imagem: veja se ela está bem conectada e se nenhum outro programa a está usando, e tente de novo' },
    { nome: 'NotReadableError', aviso: 'A câmera está sendo usada por outro programa: feche-o e tente de novo' },
  ];
  for (const c of casos) {
    const p = await abrirShell({ reg: { webgl: false }, ajustes: { ...ATIVO, modo: false } });
    await p.click('#botao3d');
    await ateQue(p, portaAberta('cabeca'));
    await responder(p, 'cabeca', { tipo: 'erro', mensagem: 'Failed to access capture device', nome: c.nome });
    await ateQue(p, () => window.__avisos.length > 0);
    assert.deepEqual(await avisos(p), [c.aviso], c.nome);
    assert.equal(await p.evaluate(() => window.__chamadas.filter((x) => x.nome === 'tres_d_preparar').length), 0, c.nome);
    assert.deepEqual(await modos(p), [], c.nome);
    assert.deepEqual(await botao(p), { aceso: false, ligando: false }, c.nome);
    assert.deepEqual((await resumo(p)).portas.map((x) => x.aberta), [false], `${c.nome}: the camera is let go`);
    await p.fechar();
  }
});

test('o modelo do rosto falha enquanto o de profundidade vem: o modo não liga, a câmera é solta e o 3D diz por quê', async () => {
  const p = await abrirShell({ reg: { webgl: false }, ajustes: { ...ATIVO, modo: false } });
  await p.evaluate(() => { window.__manipuladores.tres_d_preparar = () => new Promise((ok) => { window.__soltar = ok; }); });
  await p.click('#botao3d');
  await ateQue(p, portaAberta('cabeca'));
  await responder(p, 'cabeca', { tipo: 'camera' });
  await ateQue(p, () => window.__chamadas.some((c) => c.nome === 'tres_d_preparar'));
  await responder(p, 'cabeca', { tipo: 'erro', mensagem: 'Aborted()' });
  await ateQue(p, () => window.__avisos.length > 0);
  await p.evaluate(() => window.__soltar(null));
  await p.clock.runFor(100);
  assert.deepEqual(await avisos(p), ['Não consegui preparar o rastreio do rosto para o 3D']);
  assert.deepEqual(await modos(p), [], 'the mode is not turned on');
  assert.deepEqual(await botao(p), { aceso: false, ligando: false });
  assert.deepEqual((await resumo(p)).portas.map((x) => x.aberta), [false], 'the camera is let go');
  await p.fechar();
});

test('sem o modelo de profundidade o 3D não liga, solta a câmera e diz por quê', async () => {
  const texto = 'Não consegui baixar o modelo das fotos em 3D (27 MB). Confira a internet e tente de novo.';
  const p = await abrirShell({ reg: { webgl: false }, ajustes: { ...ATIVO, modo: false } });
  await p.evaluate((t) => { window.__manipuladores.tres_d_preparar = () => { throw t; }; }, texto);
  await p.click('#botao3d');
  await ateQue(p, portaAberta('cabeca'));
  await responder(p, 'cabeca', { tipo: 'camera' });
  await ateQue(p, () => window.__avisos.length > 0);
  assert.deepEqual(await avisos(p), [texto]);
  assert.deepEqual(await modos(p), []);
  assert.deepEqual(await botao(p), { aceso: false, ligando: false });
  assert.deepEqual((await resumo(p)).portas.map((x) => x.aberta), [false], 'the camera is let go');
  await p.fechar();
});

test('câmera própria que falha: o 3D desliga com a razão em português, nunca o inglês do motor', async () => {
  const casos = [
    { falha: 'NotFoundError', aparelhos: [], aviso: 'Não achei nenhuma câmera neste computador' },
    { falha: 'OverconstrainedError', aparelhos: [], aviso: 'Não achei nenhuma câmera neste computador' },
    { falha: 'NotReadableError', aparelhos: ['videoinput'], aviso: 'A câmera está sendo usada por outro programa: feche-o e tente de novo' },
  ];
  for (const c of casos) {
    const p = await abrirShell({ reg: { webgl: true, falhaCamera: c.falha, aparelhos: c.aparelhos } });
    await ateQue(p, () => window.__avisos.length > 0);
    assert.deepEqual(await avisos(p), [c.aviso], c.falha);
    assert.deepEqual(await modos(p), [false], c.falha);
    assert.deepEqual(await botao(p), { aceso: false, ligando: false }, c.falha);
    await p.fechar();
  }
});

test('fora da frente o rastreio pelo detector para e a cabeça volta a zero; de volta à frente recomeça', async () => {
  const p = await abrirShell({ reg: { webgl: false } });
  await ateQue(p, portaAberta('cabeca'));
  await p.evaluate(() => { window.__manipuladores.qel_na_frente = () => false; });
  await p.clock.runFor(1000);
  await ateQue(p, () => window.__resumo().portas.every((x) => !x.aberta));
  assert.deepEqual((await cabecas(p)).at(-1), { x: 0, y: 0 });
  await p.evaluate(() => { window.__manipuladores.qel_na_frente = () => true; });
  await p.clock.runFor(1000);
  await ateQue(p, () => window.__resumo().portas.filter((x) => x.aberta).length === 1);
  assert.equal((await resumo(p)).portas.length, 2);
  await p.fechar();
});
