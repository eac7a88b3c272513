// The recogniser of gesto-worker.js under node, over a stand-in for the landmark solution: the detector protocol
// (iniciar → pronto once per mode, quadro → resultado or vazio, failures → erro) and the image always closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const fonte = readFileSync(fileURLToPath(new URL('../gesto-worker.js', import.meta.url)), 'utf8');

// A page-like context where "loading" a solution script defines a fake solution class; `resultado` is what the
// fake answers for each frame, `falhar` makes initialize or send throw.
function carregar({ resultado = { multiHandLandmarks: [] }, falhar = {} } = {}) {
  const registro = { scripts: [], criados: [], fechados: 0, enviados: [] };
  class Solucao {
    constructor(o) { this.o = o; registro.criados.push(this); }
    setOptions(op) { this.opcoes = op; }
    onResults(fn) { this.fn = fn; }
    async initialize() { if (falhar.initialize) throw new Error(falhar.initialize); }
    async send(entrada, t) {
      if (falhar.send) throw new Error(falhar.send);
      registro.enviados.push(t);
      this.fn(typeof resultado === 'function' ? resultado() : resultado);
    }
    async close() { registro.fechados += 1; }
  }
  const ctx = {
    performance: { now: () => 5 },
    document: {
      createElement: () => ({}),
      head: { appendChild: (s) => { registro.scripts.push(s.src); ctx.Hands = Solucao; ctx.FaceMesh = Solucao; queueMicrotask(() => s.onload()); } },
    },
    Promise, Error, Map, Array, String, queueMicrotask,
  };
  vm.createContext(ctx);
  vm.runInContext(fonte, ctx);
  const respostas = [];
  const r = ctx.criarReconhecedor((m) => respostas.push(JSON.parse(JSON.stringify(m))));
  return { r, respostas, registro };
}
const imagem = () => { const i = { fechada: false, close() { i.fechada = true; } }; return i; };

test('iniciar carrega a solução do modo uma vez e responde pronto com a placa', async () => {
  const { r, respostas, registro } = carregar();
  assert.equal(await r.receber({ tipo: 'iniciar', modo: 'mao', maos: 1 }), true);
  assert.equal(await r.receber({ tipo: 'iniciar', modo: 'mao', maos: 1 }), true);
  assert.deepEqual(respostas, [{ tipo: 'pronto', modo: 'mao', placa: 'CPU' }, { tipo: 'pronto', modo: 'mao' }]);
  assert.deepEqual(registro.scripts, ['mp/hands/hands.js']);
  assert.deepEqual(JSON.parse(JSON.stringify(registro.criados[0].opcoes)), { maxNumHands: 1, modelComplexity: 0 });
  // The model files are asked for under the solution's own folder.
  assert.equal(registro.criados[0].o.locateFile('hands.binarypb'), 'mp/hands/hands.binarypb');
  // Changing the mode closes the old detector and loads the face solution.
  await r.receber({ tipo: 'iniciar', modo: 'rosto', maos: 1 });
  assert.equal(registro.fechados, 1);
  assert.deepEqual(registro.scripts, ['mp/hands/hands.js', 'mp/face_mesh/face_mesh.js']);
  assert.deepEqual(respostas.at(-1), { tipo: 'pronto', modo: 'rosto', placa: 'CPU' });
});

test('quadro: resultado com as mãos, ou null sem mão; vazio sem detector do modo; a imagem sempre fechada', async () => {
  const ponto = { x: 0.5, y: 0.4, z: -0.01, visibility: 1 };
  const casos = [
    { caso: 'sem mão', resultado: { multiHandLandmarks: [] }, maos: null },
    { caso: 'uma mão', resultado: { multiHandLandmarks: [Array(21).fill(ponto)] }, maos: [Array(21).fill({ x: 0.5, y: 0.4, z: -0.01 })] },
  ];
  for (const c of casos) {
    const { r, respostas } = carregar({ resultado: c.resultado });
    const antes = imagem();
    await r.receber({ tipo: 'quadro', imagem: antes, t: 10, modo: 'mao' });
    assert.deepEqual(respostas, [{ tipo: 'vazio' }], `${c.caso}: antes do iniciar`);
    assert.equal(antes.fechada, true);
    await r.receber({ tipo: 'iniciar', modo: 'mao', maos: 1 });
    const outra = imagem();
    await r.receber({ tipo: 'quadro', imagem: outra, t: 20, modo: 'rosto' });
    assert.deepEqual(respostas.at(-1), { tipo: 'vazio' }, `${c.caso}: modo diferente`);
    assert.equal(outra.fechada, true);
    const img = imagem();
    await r.receber({ tipo: 'quadro', imagem: img, t: 30, modo: 'mao' });
    assert.deepEqual(respostas.at(-1), { tipo: 'resultado', t: 30, ms: 0, maos: c.maos, rostos: null }, c.caso);
    assert.equal(img.fechada, true);
  }
});

test('falhas viram erro com a mensagem, e a imagem é fechada mesmo assim', async () => {
  const a = carregar({ falhar: { initialize: 'sem WebGL' } });
  assert.equal(await a.r.receber({ tipo: 'iniciar', modo: 'mao', maos: 1 }), false);
  assert.deepEqual(a.respostas, [{ tipo: 'erro', mensagem: 'sem WebGL' }]);
  const b = carregar({ falhar: { send: 'contexto perdido' } });
  await b.r.receber({ tipo: 'iniciar', modo: 'mao', maos: 1 });
  const img = imagem();
  assert.equal(await b.r.receber({ tipo: 'quadro', imagem: img, t: 1, modo: 'mao' }), false);
  assert.deepEqual(b.respostas.at(-1), { tipo: 'erro', mensagem: 'contexto perdido' });
  assert.equal(img.fechada, true);
  const c = carregar();
  await c.r.receber({ tipo: 'iniciar', modo: 'olho', maos: 1 });
  assert.deepEqual(c.respostas, [{ tipo: 'erro', mensagem: 'modo desconhecido: olho' }]);
});

test('os destinatários do pedido (para) vão em cada resposta; dois inícios do mesmo modo juntos carregam uma cópia só', async () => {
  const { r, respostas, registro } = carregar();
  await Promise.all([r.receber({ tipo: 'iniciar', modo: 'rosto', para: 'cabeca' }), r.receber({ tipo: 'iniciar', modo: 'rosto', para: 'mao' })]);
  assert.equal(registro.criados.length, 1, 'o modelo foi carregado duas vezes');
  assert.deepEqual(respostas, [{ tipo: 'pronto', modo: 'rosto', placa: 'CPU', para: 'cabeca' }, { tipo: 'pronto', modo: 'rosto', para: 'mao' }]);
  await r.receber({ tipo: 'quadro', imagem: imagem(), t: 7, modo: 'rosto', para: ['mao', 'cabeca'] });
  assert.deepEqual(respostas.at(-1), { tipo: 'resultado', t: 7, ms: 0, maos: null, rostos: null, para: ['mao', 'cabeca'] });
  await r.receber({ tipo: 'quadro', imagem: imagem(), t: 8, modo: 'mao', para: 'mao' });
  assert.deepEqual(respostas.at(-1), { tipo: 'vazio', para: 'mao' });
  const f = carregar({ falhar: { initialize: 'sem WebGL' } });
  assert.equal(await f.r.receber({ tipo: 'iniciar', modo: 'rosto', para: 'cabeca' }), false);
  assert.deepEqual(f.respostas, [{ tipo: 'erro', mensagem: 'sem WebGL', para: 'cabeca' }]);
});

test('no worker, sondar diz se ele consegue um contexto WebGL', () => {
  const casos = [
    { caso: 'sem OffscreenCanvas', OffscreenCanvas: undefined, webgl: false },
    { caso: 'sem contexto', OffscreenCanvas: class { getContext() { return null; } }, webgl: false },
    { caso: 'só WebGL 1', OffscreenCanvas: class { getContext(t) { return t === 'webgl' ? {} : null; } }, webgl: true },
    { caso: 'WebGL 2', OffscreenCanvas: class { getContext(t) { return t === 'webgl2' ? {} : null; } }, webgl: true },
    { caso: 'getContext falha', OffscreenCanvas: class { getContext() { throw new Error('x'); } }, webgl: false },
  ];
  for (const c of casos) {
    const enviadas = [];
    const ctx = { importScripts() {}, postMessage: (m) => enviadas.push(m), OffscreenCanvas: c.OffscreenCanvas, Promise, Error, Map, Array, String };
    ctx.self = ctx;
    vm.createContext(ctx);
    vm.runInContext(fonte, ctx);
    ctx.onmessage({ data: { tipo: 'sondar' } });
    assert.deepEqual(JSON.parse(JSON.stringify(enviadas)), [{ tipo: 'sonda', webgl: c.webgl }], c.caso);
  }
});
