// Runs the gesture engine's page fragments in a node vm context with a small stand-in for the page (the ring,
// the frames, local storage, a clock the test moves) and a fake detector that answers the engine's requests and
// replays recorded sequences through the detector's protocol.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { expandirRosto, LARGURA, ALTURA } from './poses.mjs';
import { parteComoScript } from '../parte-do-app.mjs';

const FRAGMENTOS = [
  'nucleo/falhas-midia.js', 'mao/gesto-medidas.js', 'mao/gesto-trilhas.js', 'mao/gesto-porta.js', 'mao/gesto-mao.js',
  'mao/gesto-rosto.js', 'mao/gesto-desenho.js', 'mao/gesto.js',
];

class Elemento {
  constructor(tag) { this.tag = tag; this.id = ''; this.className = ''; this.style = {}; this.filhos = []; this.classes = new Set(); }
  get classList() {
    const c = this.classes;
    return {
      add: (...n) => n.forEach((x) => c.add(x)), remove: (...n) => n.forEach((x) => c.delete(x)),
      toggle: (n, v) => { if (v === undefined ? !c.has(n) : v) c.add(n); else c.delete(n); }, contains: (n) => c.has(n),
    };
  }
  appendChild(e) { this.filhos.push(e); return e; }
  querySelector(sel) { return this.filhos.find((f) => sel === '.' + f.className) || null; }
}

// `aparelhos`: what the system lists as media devices (kind only); none: the page cannot ask.
export function carregarMotor({ armazenado = {}, agora = 0, host = null, aparelhos = null } = {}) {
  const relogio = { agora };
  const quadrosDesenho = [];
  const anel = new Elemento('div');
  anel.id = 'cursor';
  const molduras = [];
  const armazem = new Map(Object.entries(armazenado));
  const documento = {
    documentElement: { getAttribute: () => 'escuro' },
    body: { appendChild: (e) => { if (e.className === 'molduraGesto') molduras.push(e); return e; } },
    getElementById: (id) => (id === 'cursor' ? anel : null),
    querySelectorAll: (sel) => (sel === '.molduraGesto' ? molduras.slice() : []),
    createElement: (tag) => new Elemento(tag),
  };
  const contexto = {
    performance: { now: () => relogio.agora },
    Date: { now: () => 1_700_000_000_000 + relogio.agora },
    document: documento,
    localStorage: {
      getItem: (k) => (armazem.has(k) ? armazem.get(k) : null),
      setItem: (k, v) => { armazem.set(k, String(v)); },
    },
    requestAnimationFrame: (fn) => { quadrosDesenho.push(fn); return quadrosDesenho.length; },
    innerWidth: LARGURA,
    innerHeight: ALTURA,
    console,
    // The page helpers the fragments use (nucleo/ajudantes.js, abas/abas.js), as plain stand-ins.
    nada: () => {},
    mensagemDeFalha: (e) => (e && e.message ? String(e.message) : String(e)),
    ...(host ? { qelHost: host } : {}),
    ...(aparelhos ? { navigator: { mediaDevices: { enumerateDevices: async () => aparelhos.map((kind) => ({ kind })) } } } : {}),
    Math, JSON, Number, Object, Array, Promise, Error, Set, Map, String, Infinity, NaN,
  };
  contexto.window = contexto;
  vm.createContext(contexto);
  const fonte = 'var travadas = [];\n' + FRAGMENTOS.map(parteComoScript).join('\n') +
    '\nthis.__motor = { criarGesto, LIMITES, medirMao, grudar, filtroEuro, lerLimites };';
  vm.runInContext(fonte, contexto, { filename: 'gesto.js' });
  return {
    ...contexto.__motor,
    contexto,
    relogio,
    anel,
    molduras,
    armazem,
    travadas: () => contexto.travadas,
    // Runs the pending display frames at the clock's time.
    desenhar() { const fs = quadrosDesenho.splice(0); for (const f of fs) f(relogio.agora); },
  };
}

// A detector that answers camera and iniciar at once (or with `falha`: the message of a mode's failure, or the
// camera's as a message or as { nome, mensagem }), records what it was sent, and feeds recorded frames to the
// engine with the clock moved to each frame's time.
export function detectorFalso({ falha = null, placa = 'CPU' } = {}) {
  const d = { enviados: [], encerrado: false, responder: null, falhar: null };
  d.criar = () => ({
    enviar(m) {
      d.enviados.push(JSON.parse(JSON.stringify(m)));
      const camera = falha && falha.camera;
      if (m.tipo === 'camera') d.responder(camera ? { tipo: 'erro', ...(typeof camera === 'string' ? { mensagem: camera } : camera) } : { tipo: 'camera' });
      if (m.tipo === 'iniciar') {
        const erro = falha && falha[m.modo];
        d.responder(erro ? { tipo: 'erro', mensagem: erro } : { tipo: 'pronto', modo: m.modo, placa });
      }
    },
    aoResponder(fn) { d.responder = fn; },
    aoFalhar(fn) { d.falhar = fn; },
    encerrar() { d.encerrado = true; },
  });
  d.reproduzir = (motor, quadros, { depois } = {}) => {
    for (const q of quadros) {
      motor.relogio.agora = q.t;
      const rostos = q.rostos ? q.rostos.map(expandirRosto) : null;
      d.responder({ tipo: 'resultado', t: q.t, ms: 40, maos: q.maos ?? null, rostos });
      if (depois) depois(q);
    }
  };
  return d;
}

export function lerSequencia(nome) {
  return JSON.parse(readFileSync(fileURLToPath(new URL(`./sequencias/${nome}.json`, import.meta.url)), 'utf8')).quadros;
}

// The shell's events as the engine hears them (qelHost.ouvir); entregar(evento, payload) delivers one.
export function hostFalso() {
  const ouvintes = new Map();
  return {
    disponivel: true,
    ouvir(evento, fn) { ouvintes.set(evento, fn); return Promise.resolve(() => ouvintes.delete(evento)); },
    entregar(evento, payload) { const fn = ouvintes.get(evento); if (fn) fn(payload); },
  };
}
