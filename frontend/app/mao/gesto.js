// ---- hand control: the gesture engine ----
// criarGesto(callbacks, opcoes) turns the detector's answers (one hand's 21 landmarks, or a face's landmarks,
// per camera frame) into a smoothed cursor, snaps it to the nearest target, recognises the gestures and draws
// the ring and the target frame. It never talks to the back end itself: everything goes out through callbacks.
//
// The detector runs outside this page's thread (gesto-detector.js, in its own web process) and is reached
// through a port: { enviar(msg), aoResponder(fn), aoFalhar(fn), encerrar() }. opcoes.criarDetector replaces
// the default port (tests drive the engine with recorded frames through a fake one).
//   page → detector: camera {}, iniciar {modo, maos}, frente {frente}
//   detector → page: camera {} (opened), pronto {modo, placa?}, resultado {t, ms, maos, rostos}, vazio,
//                    erro {mensagem, nome?} (nome: the exception's name, which the user's text is chosen by)
// What the user reads of a failure is Portuguese: the camera's by its exception's name (nucleo/falhas-midia.js), the
// models' in a sentence of this engine's own; the engine's and the models' English stays out.

import { explicarFalhaMidia } from '../nucleo/falhas-midia.js';
import { MAX_MAOS } from './gesto-medidas.js';
import { criarDetectorWebview } from './detector.js';
import { criarPortaDoDetector } from './gesto-porta.js';
import { passoMao } from './gesto-mao.js';
import { esquecerSobrancelha, novaCabeca, passoRosto } from './gesto-rosto.js';
import { corDoSlot, criarDesenho } from './gesto-desenho.js';

const GESTO_MEDIA_RESPOSTAS = 60;
const AVISO_FALHA_MS = 5000;

const TEXTOS_GESTO = Object.freeze({
  ligando: 'Ligando a câmera...',
  preparando: { mao: 'Preparando o reconhecimento de mão...', rosto: 'Preparando o reconhecimento de rosto...' },
  aponte: { mao: 'Aponte a mão para a câmera', rosto: 'Vire o rosto para a câmera' },
  falhaReconhecimento: { mao: 'Não consegui preparar o reconhecimento de mão', rosto: 'Não consegui preparar o reconhecimento de rosto' },
});

// What the first track shows of a person's hand (the calibration reads it), or null with no hand in view.
function medidasDe(tr) {
  if (!tr) return null;
  return { fech: tr.fechamento, rI: tr.razaoPinca, rM: tr.razaoMeio, espMedia: tr.espalhamento, espMaior: tr.espMaior };
}

// The cursors as the cursor window draws them: each track with a drawn position.
function estadoDe(trilhas) {
  return trilhas.filter((tr) => tr.pos).map((tr) => ({
    x: tr.pos.x, y: tr.pos.y, cor: corDoSlot(tr.slot), parado: false, miolo: tr.miolo, pinca: tr.modo !== 'livre',
    emBotao: !!tr.emBotao,
    moldura: tr.mold && tr.mold.a > 0.02
      ? { x: Math.round(tr.mold.x), y: Math.round(tr.mold.y), w: Math.round(tr.mold.w), h: Math.round(tr.mold.h), a: Math.round(tr.mold.a * 100) / 100 }
      : null,
  }));
}

export function criarGesto(cb = {}, opcoes = {}) {
  // The steps' context (mao/gesto-trilhas.js).
  const g = {
    trilhas: [], ultimoCliqueGeral: -Infinity, ultimoLog: -Infinity,
    chamar: (nome, ...args) => { const f = cb[nome]; if (typeof f === 'function') return f(...args); return undefined; },
    agora: () => performance.now(),
    largura: () => window.innerWidth,
    altura: () => window.innerHeight,
  };
  const chamar = g.chamar;
  const cabeca = novaCabeca();
  let modo = 'mao';
  let ligado = false;
  let naFrente = true;
  let tempos = { soma: 0, n: 0 };
  let pararFrente = null;
  const api = { placa: null };
  const desenho = criarDesenho(g, () => ligado);

  function medirTempo(ms) {
    if (!Number.isFinite(ms)) return;
    tempos.soma += ms;
    tempos.n += 1;
    if (tempos.n >= GESTO_MEDIA_RESPOSTAS) {
      window.__qelGestoMs = tempos.soma / tempos.n;
      tempos = { soma: 0, n: 0 };
    }
  }
  const porta = criarPortaDoDetector(opcoes.criarDetector || criarDetectorWebview, (m) => {
    if (m.tipo !== 'resultado' || !ligado || !naFrente) return;
    if (modo === 'rosto') passoRosto(g, cabeca, m.rostos, m.t);
    else {
      passoMao(g, m.maos, m.t);
      medirTempo(m.ms);
    }
  });

  // ---- lifecycle ----
  function limparTrilhas() { g.trilhas = []; }
  function aoMudarFrente(frente) {
    naFrente = frente !== false;
    if (porta.aberta()) { try { porta.enviar({ tipo: 'frente', frente: naFrente }); } catch (e) { /* port gone */ } }
  }
  function ouvirFrente() {
    if (pararFrente || typeof qelHost === 'undefined' || !qelHost.disponivel) return;
    pararFrente = qelHost.ouvir('qel-na-frente', aoMudarFrente).catch(() => null);
  }
  async function iniciarModo() {
    const r = await porta.pedir({ tipo: 'iniciar', modo, maos: MAX_MAOS }, 'pronto');
    if (r && (r.placa === 'GPU' || r.placa === 'CPU')) api.placa = r.placa;
  }

  async function ligar() {
    if (ligado) return true;
    chamar('aoAviso', TEXTOS_GESTO.ligando);
    try {
      porta.garantir();
      await porta.pedir({ tipo: 'camera' }, 'camera');
    } catch (e) {
      desligar();
      chamar('aoAviso', await explicarFalhaMidia(e, 'camera'), AVISO_FALHA_MS);
      return false;
    }
    try {
      chamar('aoAviso', TEXTOS_GESTO.preparando[modo]);
      await iniciarModo();
      ligado = true;
      ouvirFrente();
      porta.enviar({ tipo: 'frente', frente: naFrente });
      chamar('aoAviso', TEXTOS_GESTO.aponte[modo]);
      desenho.pedir();
      return true;
    } catch (e) {
      chamar('aoAviso', TEXTOS_GESTO.falhaReconhecimento[modo], AVISO_FALHA_MS);
      desligar();
      return false;
    }
  }

  function desligar() {
    ligado = false;
    cabeca.inclinacaoArmada = true;
    limparTrilhas();
    desenho.esconder();
    porta.encerrar();
  }

  async function alternarModo(novo) {
    if (novo !== 'mao' && novo !== 'rosto') return modo;
    modo = novo;
    esquecerSobrancelha(cabeca);
    cabeca.inclinacaoArmada = true;
    limparTrilhas();
    if (!ligado) return modo;
    chamar('aoAviso', TEXTOS_GESTO.preparando[modo]);
    try {
      await iniciarModo();
      chamar('aoAviso', TEXTOS_GESTO.aponte[modo]);
    } catch (e) {
      chamar('aoAviso', TEXTOS_GESTO.falhaReconhecimento[modo], AVISO_FALHA_MS);
      if (modo === 'rosto') {
        modo = 'mao';
        limparTrilhas();
        try { await iniciarModo(); } catch (e2) { /* the hand detector's own failure shows on the next frame */ }
      }
    }
    return modo;
  }

  return Object.assign(api, {
    ligar, desligar, alternarModo,
    medidas: () => medidasDe(g.trilhas[0]),
    estado: () => estadoDe(g.trilhas),
    estaLigado: () => ligado,
    modoAtual: () => modo,
  });
}
