// The hidden detector page in Chromium with its fake camera: over the (mocked) bridge it opens the camera, loads
// the landmark models from the npm package files the asset table serves, and answers frames (no hand in the fake
// camera's picture); while the application is not in front it reads no frame.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { servirFrontend, abrirPagina, pararRelogio, CHROMIUM, RECURSOS_DESLIGADOS } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => {
  servidor = await servirFrontend();
  navegador = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', RECURSOS_DESLIGADOS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const respostas = (pagina) => pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'gesto-resposta').map((e) => e.payload));
// An upper bound only: the wait ends as soon as the answers are in. A model's first frame builds its graph and
// compiles its code, which took 54-74 s on a machine loaded by the whole test suite (later frames: under 1 s).
async function esperar(pagina, cond, ms = 200000) {
  const ate = Date.now() + ms;
  for (;;) {
    const r = await respostas(pagina);
    if (cond(r)) return r;
    if (Date.now() > ate) return r;
    await new Promise((ok) => setTimeout(ok, 100));
  }
}
const pedir = (pagina, m) => pagina.evaluate((m) => window.__entregar('gesto-pedido', m), m);

test('detector: câmera, modelos do pacote, quadros respondidos, e nada lido fora da frente', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})], largura: 320, altura: 240 });
  await pagina.goto(`${servidor.url}/gesto-detector.html`);
  let r = await esperar(pagina, (l) => l.some((m) => m.tipo === 'carregado'), 10000);
  assert.equal(r[0].tipo, 'carregado');
  await pedir(pagina, { tipo: 'camera' });
  r = await esperar(pagina, (l) => l.some((m) => m.tipo === 'camera' || m.tipo === 'erro'));
  assert.deepEqual(r.at(-1), { tipo: 'camera' });
  await pedir(pagina, { tipo: 'iniciar', modo: 'mao', maos: 1 });
  r = await esperar(pagina, (l) => l.filter((m) => m.tipo === 'resultado').length >= 3 || l.some((m) => m.tipo === 'erro'));
  assert.deepEqual(r.find((m) => m.tipo === 'pronto'), { tipo: 'pronto', modo: 'mao', placa: 'CPU' });
  const resultados = r.filter((m) => m.tipo === 'resultado');
  assert.ok(resultados.length >= 3, JSON.stringify(r.slice(-3)));
  for (const m of resultados) {
    assert.equal(m.maos, null);
    assert.equal(m.rostos, null);
    assert.ok(m.ms > 0 && Number.isFinite(m.t));
  }
  // A second iniciar for the running mode answers at once, without a delegate.
  await pedir(pagina, { tipo: 'iniciar', modo: 'mao', maos: 1 });
  r = await esperar(pagina, (l) => l.filter((m) => m.tipo === 'pronto').length >= 2, 30000);
  assert.deepEqual(r.filter((m) => m.tipo === 'pronto').at(-1), { tipo: 'pronto', modo: 'mao' });
  // Head mode: the face model replaces the hand model.
  const antesRosto = (await respostas(pagina)).length;
  await pedir(pagina, { tipo: 'iniciar', modo: 'rosto', maos: 1 });
  // A hand frame still in flight may be answered before the face model is ready: wait for a result after "pronto".
  const rostoDepoisDoPronto = (l) => {
    const d = l.slice(antesRosto);
    const i = d.findIndex((m) => m.tipo === 'pronto');
    return i >= 0 && d.slice(i).some((m) => m.tipo === 'resultado' && m.t > 0);
  };
  r = await esperar(pagina, (l) => rostoDepoisDoPronto(l) || l.slice(antesRosto).some((m) => m.tipo === 'erro'));
  const depois = r.slice(antesRosto);
  assert.deepEqual(depois.find((m) => m.tipo === 'pronto'), { tipo: 'pronto', modo: 'rosto', placa: 'CPU' });
  const iPronto = depois.findIndex((m) => m.tipo === 'pronto');
  const rosto = depois.slice(iPronto).find((m) => m.tipo === 'resultado');
  assert.ok(rosto, JSON.stringify(depois.slice(-3)));
  assert.equal(rosto.rostos, null);
  assert.equal(rosto.maos, null);
  // Not in front: once the frame in flight is answered (how long that takes depends on the machine's load), no
  // more frames are read.
  await pagina.evaluate(() => window.__entregar('qel-na-frente', false));
  const parado = await quieto(pagina, 3000);
  // What is checked is that nothing comes: the window is the check itself (a detector that read frames out of front
  // would answer several in it, at the pace seen above), not a wait for a sign.
  await new Promise((ok) => setTimeout(ok, 3000));
  assert.equal((await respostas(pagina)).length, parado, 'leu quadros fora da frente');
  await pagina.evaluate(() => window.__entregar('qel-na-frente', true));
  r = await esperar(pagina, (l) => l.length > parado + 1, 60000);
  assert.ok(r.length > parado + 1, 'voltou a ler na frente');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('detector partilhado: a cabeça e a mão numa câmera só, cada resposta a quem pediu, e a câmera fecha quando os dois saem', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})], largura: 320, altura: 240 });
  await pagina.goto(`${servidor.url}/gesto-detector.html`);
  await esperar(pagina, (l) => l.some((m) => m.tipo === 'carregado'), 10000);
  const video = () => pagina.evaluate(() => {
    const v = document.getElementById('camera');
    return { largura: v.videoWidth, vivas: v.srcObject ? v.srcObject.getTracks().filter((t) => t.readyState === 'live').length : 0 };
  });
  const para = (quem) => (l) => l.filter((m) => m.para === quem || (Array.isArray(m.para) && m.para.includes(quem)));
  const resultadosDe = (quem) => (l) => para(quem)(l).filter((m) => m.tipo === 'resultado');
  // Head tracking alone: the small picture, the face model, at most one frame per interval.
  await pedir(pagina, { tipo: 'camera', perfil: 'cabeca', de: 'cabeca' });
  let r = await esperar(pagina, (l) => para('cabeca')(l).length > 0);
  assert.deepEqual(para('cabeca')(r)[0], { tipo: 'camera', para: 'cabeca' });
  await ateQueVideo(pagina, 320);
  await pedir(pagina, { tipo: 'iniciar', modo: 'rosto', intervalo: 200, de: 'cabeca' });
  r = await esperar(pagina, (l) => resultadosDe('cabeca')(l).length >= 3 || l.some((m) => m.tipo === 'erro'));
  assert.deepEqual(para('cabeca')(r).find((m) => m.tipo === 'pronto'), { tipo: 'pronto', modo: 'rosto', placa: 'CPU', para: 'cabeca' });
  const tempos = resultadosDe('cabeca')(r).map((m) => m.t);
  assert.ok(tempos.length >= 3, JSON.stringify(r.slice(-3)));
  for (let i = 1; i < tempos.length; i++) assert.ok(tempos[i] - tempos[i - 1] >= 200, `quadros a ${tempos[i] - tempos[i - 1]} ms`);
  for (const m of resultadosDe('cabeca')(r)) { assert.equal(m.rostos, null); assert.equal(m.para, 'cabeca'); }
  // Hand control joins: the same camera at its larger size, its own model, answers to each.
  await pedir(pagina, { tipo: 'camera', de: 'mao' });
  // Counted in the same turn of the page as the request: a head frame answered between two round trips to the
  // browser came before the hand model was asked for.
  const nAntesDoInicio = await pagina.evaluate((m) => {
    const n = window.__emitidos.filter((e) => e.evento === 'gesto-resposta').length;
    window.__entregar('gesto-pedido', m);
    return n;
  }, { tipo: 'iniciar', modo: 'mao', maos: 1, de: 'mao' });
  const nCabeca = resultadosDe('cabeca')(r).length;
  r = await esperar(pagina, (l) => (resultadosDe('mao')(l).length >= 3 && resultadosDe('cabeca')(l).length >= nCabeca + 2) || l.some((m) => m.tipo === 'erro'));
  assert.deepEqual(para('mao')(r).slice(0, 2), [{ tipo: 'camera', para: 'mao' }, { tipo: 'pronto', modo: 'mao', placa: 'CPU', para: 'mao' }]);
  // While the hand model started, head tracking was held: at most the frame already in flight was answered.
  const iProntoMao = r.findIndex((m, i) => i >= nAntesDoInicio && m.tipo === 'pronto' && m.para === 'mao');
  const cabecaDuranteInicio = resultadosDe('cabeca')(r.slice(nAntesDoInicio, iProntoMao));
  assert.ok(cabecaDuranteInicio.length <= 1, `${cabecaDuranteInicio.length} quadros da cabeça enquanto o modelo da mão iniciava`);
  assert.ok(resultadosDe('mao')(r).length >= 3 && resultadosDe('cabeca')(r).length >= nCabeca + 2, JSON.stringify(r.slice(-4)));
  assert.deepEqual(await video(pagina), { largura: 640, vivas: 1 }, 'uma câmera só, no tamanho da mão');
  // Hand control in head mode: the face model already runs, one run answers both.
  await pedir(pagina, { tipo: 'iniciar', modo: 'rosto', maos: 1, de: 'mao' });
  r = await esperar(pagina, (l) => l.some((m) => m.tipo === 'resultado' && Array.isArray(m.para)) || l.some((m) => m.tipo === 'erro'));
  assert.deepEqual(para('mao')(r).filter((m) => m.tipo === 'pronto').at(-1), { tipo: 'pronto', modo: 'rosto', para: 'mao' });
  assert.deepEqual([...r.find((m) => Array.isArray(m.para)).para].sort(), ['cabeca', 'mao']);
  // Hand control leaves: head tracking goes on alone, on the small picture again; then it leaves too and the
  // camera stops.
  await pedir(pagina, { tipo: 'sair', de: 'mao' });
  await ateQueVideo(pagina, 320);
  const nSo = (await respostas(pagina)).length;
  r = await esperar(pagina, (l) => resultadosDe('cabeca')(l.slice(nSo)).length >= 2);
  const sozinha = resultadosDe('cabeca')(r.slice(nSo));
  assert.ok(sozinha.length >= 2 && sozinha.every((m) => m.para === 'cabeca'), JSON.stringify(r.slice(nSo, nSo + 3)));
  assert.deepEqual(await video(pagina), { largura: 320, vivas: 1 });
  await pedir(pagina, { tipo: 'sair', de: 'cabeca' });
  await ateQueVideo(pagina, 0);
  assert.deepEqual(await video(pagina), { largura: 0, vivas: 0 });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

// regression: hand control turned on while the face model was still loading broke that loading ("undefined is not
// an object (evaluating 'HEAP8.buffer')"), and the 3D went off with "Não consegui preparar o rastreio do rosto".
test('detector partilhado: a mão e a cabeça pedem seus modelos juntas, e os dois iniciam', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})], largura: 320, altura: 240 });
  await pagina.goto(`${servidor.url}/gesto-detector.html`);
  await esperar(pagina, (l) => l.some((m) => m.tipo === 'carregado'), 10000);
  await pedir(pagina, { tipo: 'camera', perfil: 'cabeca', de: 'cabeca' });
  await pedir(pagina, { tipo: 'camera', de: 'mao' });
  await esperar(pagina, (l) => l.filter((m) => m.tipo === 'camera').length >= 2 || l.some((m) => m.tipo === 'erro'));
  // Both in one turn of the page, as the shell sends them when the two modes start together.
  await pagina.evaluate(() => {
    window.__entregar('gesto-pedido', { tipo: 'iniciar', modo: 'rosto', intervalo: 66, de: 'cabeca' });
    window.__entregar('gesto-pedido', { tipo: 'iniciar', modo: 'mao', maos: 1, de: 'mao' });
  });
  const r = await esperar(pagina, (l) => l.filter((m) => m.tipo === 'pronto').length >= 2 || l.some((m) => m.tipo === 'erro'));
  assert.deepEqual(r.filter((m) => m.tipo === 'erro'), []);
  assert.deepEqual(r.filter((m) => m.tipo === 'pronto').sort((a, b) => a.para.localeCompare(b.para)), [
    { tipo: 'pronto', modo: 'rosto', placa: 'CPU', para: 'cabeca' },
    { tipo: 'pronto', modo: 'mao', placa: 'CPU', para: 'mao' },
  ]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

// A camera that opens and never sends a frame (a canvas stream that is never drawn into), and every constraint the
// page asks of it.
const CAMERA_MUDA = `(() => {
  window.__pedidosCamera = [];
  window.__faixas = [];
  navigator.mediaDevices.getUserMedia = async (c) => {
    window.__pedidosCamera.push(JSON.parse(JSON.stringify(c)));
    const tela = document.createElement('canvas');
    tela.width = 320;
    tela.height = 240;
    const fluxo = tela.captureStream(0);
    window.__faixas.push(...fluxo.getTracks());
    return fluxo;
  };
})();`;

// regression: such a camera left the person with "Ligando a câmera..." gone and nothing else, the light on.
test('câmera que abre e não manda imagem: em 5 s o detector a solta e responde SemImagemError; a da cabeça é pedida com taxa ideal, sem máximo', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({}), CAMERA_MUDA], largura: 320, altura: 240 });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/gesto-detector.html`);
  await pagina.clock.runFor(100);
  let r = await esperar(pagina, (l) => l.some((m) => m.tipo === 'carregado'), 10000);
  await pedir(pagina, { tipo: 'camera', perfil: 'cabeca', de: 'cabeca' });
  await pagina.clock.runFor(4800);
  r = await respostas(pagina);
  assert.ok(!r.some((m) => m.tipo === 'erro' || m.tipo === 'camera'), 'a few seconds are given: ' + JSON.stringify(r));
  await pagina.clock.runFor(400);
  r = await esperar(pagina, (l) => l.some((m) => m.tipo === 'erro' || m.tipo === 'camera'), 10000);
  assert.deepEqual(r.at(-1), { tipo: 'erro', mensagem: 'a câmera não mandou imagem', nome: 'SemImagemError', para: 'cabeca' });
  const estado = await pagina.evaluate(() => ({
    faixas: window.__faixas.map((f) => f.readyState), fonte: document.getElementById('camera').srcObject, pedidos: window.__pedidosCamera,
  }));
  assert.deepEqual(estado.faixas, ['ended'], 'the camera is let go');
  assert.equal(estado.fonte, null);
  // regression: 3D asked for at most 15 frames a second, and a camera that gives only 30 was refused.
  assert.deepEqual(estado.pedidos[0].video.frameRate, { ideal: 15 });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

// The number of answers once it has not changed for `ms` (a page that keeps reading frames never gets there: after
// a minute the count is returned anyway, and the caller's next look sees it grow).
async function quieto(pagina, ms) {
  const ate = Date.now() + 60000;
  let n = (await respostas(pagina)).length;
  let desde = Date.now();
  while (Date.now() - desde < ms && Date.now() < ate) {
    await new Promise((ok) => setTimeout(ok, 100));
    const agora = (await respostas(pagina)).length;
    if (agora !== n) { n = agora; desde = Date.now(); }
  }
  return n;
}

async function ateQueVideo(pagina, largura, ms = 20000) {
  const ate = Date.now() + ms;
  for (;;) {
    const w = await pagina.evaluate(() => { const v = document.getElementById('camera'); return v.srcObject ? v.videoWidth : 0; });
    if (w === largura || Date.now() > ate) return w;
    await new Promise((ok) => setTimeout(ok, 100));
  }
}
