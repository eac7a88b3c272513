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

import { travadas } from '../nucleo/estado.js';
import { explicarFalhaMidia } from '../nucleo/falhas-midia.js';
import {
  ANDANDO_JANELA_MS, ANDANDO_MIN_MS, ANDANDO_PX_S, ANEL_DESLIZE_MS, ESPERA_CLIQUE_MS, ESPERA_QUALQUER_CLIQUE_MS,
  FECHOU_JANELA_MS, FECHOU_QUEDA, filtroEuro, firmar, FLOR_ESPERA_MS, FLOR_FECHAMENTO_MAX, FLOR_JANELA_MS,
  FLOR_SEGURA_MAX_MS, grudar, INCLINACAO_GRAUS, INCLINACAO_PAUSA_MS, INCLINACAO_VOLTA_GRAUS, LIMITES, MAX_MAOS,
  medirMao, medirRosto, MESMA_MAO, MIOLO_ACAO, MIOLO_DESDE, MIOLO_MAX, MOLDURA_DESLIZE_MS, PINCA_CLIQUE_MS,
  PINCA_RELAXADA, pontoDaMao, SOBRANCELHA_SUBIU, SOME_MAO_MS, VENCEDOR_RELAXADO,
} from './gesto-medidas.js';
import { criarDetectorWebview } from './detector.js';
import { corDoTeclado } from './cores-sons.js';

const GESTO_LOG_MS = 1500;
const GESTO_MEDIA_RESPOSTAS = 60;
const COR_ANEL_ESCURO = '#B2FF59';
const COR_ANEL_CLARO = '#2E8B30';
const AVISO_FALHA_MS = 5000;

const TEXTOS_GESTO = Object.freeze({
  ligando: 'Ligando a câmera...',
  preparando: { mao: 'Preparando o reconhecimento de mão...', rosto: 'Preparando o reconhecimento de rosto...' },
  aponte: { mao: 'Aponte a mão para a câmera', rosto: 'Vire o rosto para a câmera' },
  falhaReconhecimento: { mao: 'Não consegui preparar o reconhecimento de mão', rosto: 'Não consegui preparar o reconhecimento de rosto' },
  erroReconhecimento: 'erro no reconhecimento',
});

function novaTrilha(slot) {
  return {
    slot, fx: filtroEuro(), fy: filtroEuro(), bruto: null, visto: 0, firme: null,
    destino: null, pos: null, preso: false, ret: null, desafiante: null, desafio: 0, andando: false, rastroMao: [],
    modo: 'livre', quadrosFechada: 0, quadrosPinca: 0, dedoVisto: null, histDedos: [], pinca: null, virouPunho: false,
    ultimoClique: -Infinity,
    quadrosFlor: 0, florInicio: null, florJunta: null, florMin: Infinity, ultimaFlor: -Infinity,
    fechamento: 0, razaoPinca: 0, razaoMeio: 0, espalhamento: 0, espMaior: 0,
    miolo: 0, mold: null,
  };
}

const com2 = (v) => Number(v).toFixed(2);
const centroDe = (r) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });

export function criarGesto(cb = {}, opcoes = {}) {
  const chamar = (nome, ...args) => { const f = cb[nome]; if (typeof f === 'function') return f(...args); return undefined; };
  const agora = () => performance.now();
  const largura = () => window.innerWidth;
  const altura = () => window.innerHeight;

  let modo = 'mao';
  let ligado = false;
  let trilhas = [];
  let ultimoCliqueGeral = -Infinity;
  let sobrancelhaRepouso = null;
  let sobrancelhaSubiu = false;
  let ultimaInclinacao = -Infinity;
  let inclinacaoArmada = true;
  let naFrente = true;
  let porta = null;
  let pendente = null;
  let ultimoLog = -Infinity;
  let tempos = { soma: 0, n: 0 };
  let desenhoAnterior = null;
  let desenhoPedido = false;
  let pararFrente = null;
  const api = { placa: null };

  // ---- the detector port ----
  const criarDetector = opcoes.criarDetector || criarDetectorWebview;
  function pedir(msg, espera) {
    return new Promise((resolve, reject) => {
      if (pendente) pendente.reject(new Error('pedido substituído'));
      pendente = { espera, resolve, reject };
      try { porta.enviar(msg); } catch (e) { pendente = null; reject(e); }
    });
  }
  function aoResponder(m) {
    if (!m || typeof m !== 'object') return;
    if (pendente && m.tipo === 'erro') {
      const p = pendente;
      pendente = null;
      const erro = new Error(m.mensagem || TEXTOS_GESTO.erroReconhecimento);
      if (typeof m.nome === 'string' && m.nome) erro.name = m.nome;
      p.reject(erro);
      return;
    }
    if (pendente && m.tipo === pendente.espera) { const p = pendente; pendente = null; p.resolve(m); return; }
    if (m.tipo !== 'resultado' || !ligado || !naFrente) return;
    if (modo === 'rosto') passoRosto(m.rostos, m.t);
    else {
      passoMao(m.maos, m.t);
      medirTempo(m.ms);
    }
  }
  function aoFalhar(mensagem) {
    if (!pendente) return;
    const p = pendente;
    pendente = null;
    p.reject(new Error(mensagem || TEXTOS_GESTO.erroReconhecimento));
  }
  function garantirPorta() {
    if (porta) return porta;
    porta = criarDetector();
    porta.aoResponder(aoResponder);
    porta.aoFalhar(aoFalhar);
    return porta;
  }
  function encerrarPorta() {
    if (!porta) return;
    const p = porta;
    porta = null;
    try { p.encerrar(); } catch (e) { /* already gone */ }
    aoFalhar('reconhecimento encerrado');
  }
  function medirTempo(ms) {
    if (!Number.isFinite(ms)) return;
    tempos.soma += ms;
    tempos.n += 1;
    if (tempos.n >= GESTO_MEDIA_RESPOSTAS) {
      window.__qelGestoMs = tempos.soma / tempos.n;
      tempos = { soma: 0, n: 0 };
    }
  }

  // ---- the hand step ----
  function registrarTrilhas(t) {
    const agoraMs = agora();
    if (!trilhas.length || agoraMs - ultimoLog < GESTO_LOG_MS) return;
    if (typeof travadas === 'undefined' || !Array.isArray(travadas)) return;
    ultimoLog = agoraMs;
    for (const tr of trilhas) {
      const modoVisto = tr.florInicio !== null ? 'flor' : tr.modo;
      travadas.push({
        t: Date.now(), ms: 0, tipo: 'mao',
        vista: `fechada=${com2(tr.fechamento)} pinca=${com2(tr.razaoPinca)} meio=${com2(tr.razaoMeio)} ` +
          `flor=${com2(tr.espalhamento)} maior=${com2(tr.espMaior)} modo=${modoVisto}`,
      });
    }
  }

  function descartarVelhas(t) {
    trilhas = trilhas.filter((tr) => t - tr.visto <= SOME_MAO_MS);
  }

  function passoMao(maos, t) {
    registrarTrilhas(t);
    const L = largura();
    const A = altura();
    const pontos = (maos || []).filter((m) => Array.isArray(m) && m.length >= 21).map((lm) => ({ lm, p: pontoDaMao(lm, L, A) }));
    const alvos = chamar('alvos') || [];
    const diagonal = Math.hypot(L, A);
    const pares = [];
    for (const tr of trilhas) {
      for (const d of pontos) {
        const dd = Math.hypot(d.p.x - tr.bruto.x, d.p.y - tr.bruto.y);
        if (dd < MESMA_MAO * diagonal) pares.push({ tr, d, dd });
      }
    }
    pares.sort((a, b) => a.dd - b.dd);
    const usadas = new Set();
    const usados = new Set();
    for (const par of pares) {
      if (usadas.has(par.tr) || usados.has(par.d)) continue;
      usadas.add(par.tr);
      usados.add(par.d);
      processarMao(par.tr, par.d, t, alvos);
    }
    for (const d of pontos) {
      if (usados.has(d) || trilhas.length >= MAX_MAOS) continue;
      let slot = 0;
      while (trilhas.some((tr) => tr.slot === slot)) slot++;
      const tr = novaTrilha(slot);
      trilhas.push(tr);
      usados.add(d);
      processarMao(tr, d, t, alvos);
    }
    descartarVelhas(t);
    chamar('aoQuadro', trilhas);
  }

  function clicar(tr, x, y, direito, n) {
    tr.ultimoClique = n;
    ultimoCliqueGeral = n;
    chamar('aoClicar', x, y, direito);
  }

  // A gesture is timed by its frames' capture times, not by when their answers arrive: a page that stalls and then
  // receives several answers at once would otherwise see a slow pinch as a quick one and two clicks a second apart
  // as one within the repeat guard.
  function processarMao(tr, d, t, alvos) {
    const n = t;
    const m = medirMao(d.lm);
    Object.assign(tr, m);
    const bruto = d.p;
    const f = firmar(tr, { x: tr.fx.filtrar(bruto.x, t), y: tr.fy.filtrar(bruto.y, t) });
    tr.bruto = { x: bruto.x, y: bruto.y };
    tr.visto = t;
    const L = largura();
    const A = altura();

    // The flower: the five tips together, then the hand opened quickly.
    if (tr.modo !== 'segura') {
      if (m.espMaior < LIMITES.florJunta && m.fechamento < FLOR_FECHAMENTO_MAX) tr.quadrosFlor += 1;
      else tr.quadrosFlor = 0;
      if (tr.quadrosFlor >= 2) {
        if (tr.florInicio === null) { tr.florInicio = n; tr.florMin = m.espalhamento; }
        tr.florMin = Math.min(tr.florMin, m.espalhamento);
        tr.florJunta = n;
        if (tr.modo === 'pinca') { tr.modo = 'livre'; tr.pinca = null; }
        tr.miolo = MIOLO_ACAO;
        return;
      }
      if (tr.florInicio !== null && m.espalhamento >= tr.florMin + LIMITES.florAbre) {
        const conta = n - tr.florJunta <= FLOR_JANELA_MS && tr.florJunta - tr.florInicio <= FLOR_SEGURA_MAX_MS &&
          n - tr.ultimaFlor > FLOR_ESPERA_MS;
        tr.florInicio = null;
        tr.florJunta = null;
        tr.florMin = Infinity;
        if (conta) {
          tr.ultimaFlor = n;
          const onde = tr.destino || f;
          chamar('aoFlorescer', { x: onde.x, y: onde.y, slot: tr.slot });
          return;
        }
      }
      if (tr.florJunta !== null && n - tr.florJunta > FLOR_JANELA_MS) {
        tr.florInicio = null;
        tr.florJunta = null;
        tr.florMin = Infinity;
      }
      if (tr.florInicio !== null) return;
    }

    if (tr.modo === 'segura') {
      if (m.fechamento <= LIMITES.fechadaSai) {
        tr.modo = 'livre';
        tr.quadrosFechada = 0;
        const onde = tr.destino || f;
        chamar('aoSegurar', { fase: 'fim', x: onde.x, y: onde.y, slot: tr.slot });
      } else {
        tr.destino = { x: f.x, y: f.y };
        tr.miolo = MIOLO_ACAO;
        chamar('aoSegurar', { fase: 'move', x: f.x, y: f.y, slot: tr.slot });
      }
      return;
    }

    if (tr.modo === 'pinca') {
      const pc = tr.pinca;
      if (m.fechamento >= LIMITES.fechadaEntra) tr.virouPunho = true;
      const razao = pc.botao === 'dir' ? m.razaoMeio : m.razaoPinca;
      if (razao <= pc.solta && !tr.virouPunho) { tr.miolo = MIOLO_ACAO; return; }
      tr.modo = 'livre';
      tr.firme = null;
      tr.pinca = null;
      tr.quadrosPinca = 0;
      tr.dedoVisto = null;
      if (!tr.virouPunho && n - pc.desde <= PINCA_CLIQUE_MS && n - ultimoCliqueGeral >= ESPERA_QUALQUER_CLIQUE_MS &&
          n - tr.ultimoClique >= ESPERA_CLIQUE_MS) {
        clicar(tr, pc.x, pc.y, pc.botao === 'dir', n);
      }
      tr.virouPunho = false;
      return;
    }

    // Mode "livre".
    if (m.fechamento >= LIMITES.fechadaEntra) tr.quadrosFechada += 1;
    else tr.quadrosFechada = 0;
    if (tr.quadrosFechada >= 2) {
      tr.modo = 'segura';
      tr.ret = null;
      tr.preso = false;
      tr.miolo = MIOLO_ACAO;
      const onde = tr.destino || f;
      chamar('aoSegurar', { fase: 'inicio', x: onde.x, y: onde.y, slot: tr.slot });
      return;
    }

    const rI = m.razaoPinca;
    const rM = m.razaoMeio;
    let dedo = null;
    if (m.fechamento < LIMITES.fechadaEntra - 0.05) {
      if (rI < LIMITES.pincaEntra && rM >= rI * LIMITES.pincaVencedor) dedo = 'esq';
      else if (LIMITES.menuPeloMeio && rM < LIMITES.pincaEntra && rI >= rM * LIMITES.pincaVencedor) dedo = 'dir';
      else if (tr.histDedos.length) {
        const maiorI = Math.max(...tr.histDedos.map((h) => h.rI));
        const maiorM = Math.max(...tr.histDedos.map((h) => h.rM));
        const rapido = (r, maior) => r < LIMITES.pincaEntra * PINCA_RELAXADA && r <= (1 - FECHOU_QUEDA) * maior;
        const fechouI = rapido(rI, maiorI);
        const fechouM = rapido(rM, maiorM);
        if (fechouI && (!fechouM || !LIMITES.menuPeloMeio) && rM >= rI * VENCEDOR_RELAXADO) dedo = 'esq';
        else if (LIMITES.menuPeloMeio && fechouM && !fechouI && rI >= rM * VENCEDOR_RELAXADO) dedo = 'dir';
      }
    }
    const veioDeLonge = dedo !== null &&
      tr.histDedos.some((h) => (dedo === 'dir' ? h.rM : h.rI) >= LIMITES.pincaSai);
    tr.histDedos.push({ t: n, rI, rM });
    while (tr.histDedos.length > 1 && n - tr.histDedos[0].t > FECHOU_JANELA_MS) tr.histDedos.shift();

    if (dedo !== null && dedo === tr.dedoVisto) tr.quadrosPinca += 1;
    else tr.quadrosPinca = dedo === null ? 0 : 1;
    tr.dedoVisto = dedo;
    if (dedo !== null && (tr.quadrosPinca >= 2 || veioDeLonge)) {
      const alvo = grudar(tr, f, alvos, L, A);
      const ponto = alvo ? centroDe(alvo) : f;
      tr.modo = 'pinca';
      tr.virouPunho = false;
      tr.pinca = { x: ponto.x, y: ponto.y, desde: n, botao: dedo, solta: Math.max(LIMITES.pincaSai, (dedo === 'dir' ? rM : rI) + 0.12) };
      tr.miolo = MIOLO_ACAO;
      return;
    }

    tr.rastroMao.push({ t: n, x: f.x, y: f.y });
    while (tr.rastroMao.length > 2 && n - tr.rastroMao[1].t >= ANDANDO_JANELA_MS) tr.rastroMao.shift();
    const velho = tr.rastroMao[0];
    const idade = n - velho.t;
    tr.andando = idade >= ANDANDO_MIN_MS && Math.hypot(f.x - velho.x, f.y - velho.y) / (idade / 1000) >= ANDANDO_PX_S;
    grudar(tr, f, alvos, L, A);
    tr.destino = { x: f.x, y: f.y };
    tr.miolo = m.fechamento > MIOLO_DESDE
      ? Math.round((m.fechamento - MIOLO_DESDE) / (LIMITES.fechadaEntra - MIOLO_DESDE) * MIOLO_MAX) : 0;
  }

  // ---- the head step ----
  function passoRosto(rostos, t) {
    const lm = rostos && rostos[0];
    if (!Array.isArray(lm) || lm.length < 400) { descartarVelhas(t); return; }
    const L = largura();
    const A = altura();
    const r = medirRosto(lm, L, A);
    let tr = trilhas.find((x) => x.slot === 0);
    if (!tr) { tr = novaTrilha(0); trilhas = [tr]; }
    const f = firmar(tr, { x: tr.fx.filtrar(r.ponto.x, t), y: tr.fy.filtrar(r.ponto.y, t) });
    tr.bruto = r.ponto;
    tr.visto = t;
    const alvo = grudar(tr, f, chamar('alvos') || [], L, A);
    tr.destino = { x: f.x, y: f.y };
    const n = t;
    if (r.sobrancelha > 0) {
      if (sobrancelhaRepouso === null) sobrancelhaRepouso = r.sobrancelha;
      else {
        const subiu = r.sobrancelha > sobrancelhaRepouso + SOBRANCELHA_SUBIU;
        if (subiu && !sobrancelhaSubiu && n - ultimoCliqueGeral >= ESPERA_CLIQUE_MS) {
          const p = alvo ? centroDe(alvo) : f;
          clicar(tr, p.x, p.y, false, n);
        }
        sobrancelhaSubiu = subiu;
        if (!subiu) sobrancelhaRepouso = 0.97 * sobrancelhaRepouso + 0.03 * r.sobrancelha;
      }
      tr.miolo = sobrancelhaSubiu ? MIOLO_ACAO : 0;
    }
    const angulo = Math.abs(r.inclinacao);
    if (angulo <= INCLINACAO_VOLTA_GRAUS) inclinacaoArmada = true;
    if (inclinacaoArmada && n - ultimaInclinacao >= INCLINACAO_PAUSA_MS && angulo >= INCLINACAO_GRAUS) {
      ultimaInclinacao = n;
      inclinacaoArmada = false;
      if (r.inclinacao > 0) chamar('aoVoltar');
      else chamar('aoAvancar');
    }
  }

  // ---- drawing ----
  const anel = () => document.getElementById('cursor');
  function miolo(el) {
    let m = el.querySelector('.mioloGesto');
    if (!m) { m = document.createElement('div'); m.className = 'mioloGesto'; el.appendChild(m); }
    return m;
  }
  function moldura(i) {
    const existentes = document.querySelectorAll('.molduraGesto');
    if (existentes[i]) return existentes[i];
    const el = document.createElement('div');
    el.className = 'molduraGesto';
    if (i === 0) el.id = 'molduraGesto';
    document.body.appendChild(el);
    return el;
  }
  // Slot 0 wears the hand keyboard's colour where the page has one (the cursor's fragment), else the theme's green.
  function corDoSlot(slot) {
    if (slot === 0 && typeof corDoTeclado === 'function') {
      try { const cor = corDoTeclado(); if (cor) return cor; } catch (e) { /* fall back to the theme's */ }
    }
    return document.documentElement.getAttribute('data-tema') === 'escuro' ? COR_ANEL_ESCURO : COR_ANEL_CLARO;
  }
  function alvoEmVista(tr) {
    return !!tr.ret && (tr.modo === 'livre' || tr.modo === 'pinca') && tr.florInicio === null;
  }
  function desenhar(instante) {
    desenhoPedido = false;
    if (!ligado) return;
    const dt = desenhoAnterior === null ? 16 : Math.min(100, instante - desenhoAnterior);
    desenhoAnterior = instante;
    const k = 1 - Math.exp(-dt / ANEL_DESLIZE_MS);
    const km = 1 - Math.exp(-dt / MOLDURA_DESLIZE_MS);
    const el = anel();
    if (el) {
      el.classList.add('ligado');
      if (!trilhas.length) {
        el.classList.remove('pinca', 'emBotao');
        miolo(el).style.width = miolo(el).style.height = '0px';
        // Before the first hand the empty ring waits in the middle of the window.
        if (!el.style.left) { el.style.left = `${largura() / 2}px`; el.style.top = `${altura() / 2}px`; }
      }
    }
    trilhas.forEach((tr, i) => {
      if (!tr.destino) return;
      tr.pos = tr.pos ? { x: tr.pos.x + k * (tr.destino.x - tr.pos.x), y: tr.pos.y + k * (tr.destino.y - tr.pos.y) } : { ...tr.destino };
      const meta = alvoEmVista(tr)
        ? { x: tr.ret.left - 6, y: tr.ret.top - 6, w: tr.ret.width + 12, h: tr.ret.height + 12, a: 1 }
        : { x: tr.pos.x - 20, y: tr.pos.y - 20, w: 40, h: 40, a: 0 };
      if (!tr.mold) tr.mold = { ...meta, a: 0 };
      for (const c of ['x', 'y', 'w', 'h', 'a']) tr.mold[c] += km * (meta[c] - tr.mold[c]);
      tr.emBotao = meta.a > 0;
      if (i === 0 && el) {
        el.style.left = `${tr.pos.x}px`;
        el.style.top = `${tr.pos.y}px`;
        el.style.borderColor = el.style.color = corDoSlot(tr.slot);
        el.classList.toggle('pinca', tr.modo !== 'livre');
        el.classList.toggle('emBotao', tr.emBotao);
        const d = miolo(el);
        d.style.width = d.style.height = `${tr.miolo}px`;
      }
      const mo = moldura(i);
      const visivel = tr.mold.a > 0.02;
      mo.style.display = visivel ? 'block' : 'none';
      if (visivel) {
        Object.assign(mo.style, {
          left: `${tr.mold.x}px`, top: `${tr.mold.y}px`, width: `${tr.mold.w}px`, height: `${tr.mold.h}px`,
          opacity: String(tr.mold.a), borderRadius: `${Math.min(16, tr.mold.h / 2)}px`, borderColor: corDoSlot(tr.slot),
        });
      }
    });
    for (const mo of Array.from(document.querySelectorAll('.molduraGesto')).slice(trilhas.length)) mo.style.display = 'none';
    pedirDesenho();
  }
  function pedirDesenho() {
    if (desenhoPedido || !ligado) return;
    desenhoPedido = true;
    requestAnimationFrame(desenhar);
  }
  function esconderTudo() {
    const el = anel();
    if (el) el.classList.remove('ligado', 'pinca', 'emBotao');
    for (const mo of document.querySelectorAll('.molduraGesto')) mo.style.display = 'none';
    desenhoAnterior = null;
  }

  // ---- lifecycle ----
  function limparTrilhas() { trilhas = []; }
  function aoMudarFrente(frente) {
    naFrente = frente !== false;
    if (porta) { try { porta.enviar({ tipo: 'frente', frente: naFrente }); } catch (e) { /* port gone */ } }
  }
  function ouvirFrente() {
    if (pararFrente || typeof qelHost === 'undefined' || !qelHost.disponivel) return;
    pararFrente = qelHost.ouvir('qel-na-frente', aoMudarFrente).catch(() => null);
  }
  async function iniciarModo() {
    const r = await pedir({ tipo: 'iniciar', modo, maos: MAX_MAOS }, 'pronto');
    if (r && (r.placa === 'GPU' || r.placa === 'CPU')) api.placa = r.placa;
  }

  async function ligar() {
    if (ligado) return true;
    chamar('aoAviso', TEXTOS_GESTO.ligando);
    try {
      garantirPorta();
      await pedir({ tipo: 'camera' }, 'camera');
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
      pedirDesenho();
      return true;
    } catch (e) {
      chamar('aoAviso', TEXTOS_GESTO.falhaReconhecimento[modo], AVISO_FALHA_MS);
      desligar();
      return false;
    }
  }

  function desligar() {
    ligado = false;
    inclinacaoArmada = true;
    limparTrilhas();
    esconderTudo();
    encerrarPorta();
  }

  async function alternarModo(novo) {
    if (novo !== 'mao' && novo !== 'rosto') return modo;
    modo = novo;
    sobrancelhaRepouso = null;
    sobrancelhaSubiu = false;
    inclinacaoArmada = true;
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

  function medidas() {
    const tr = trilhas[0];
    if (!tr) return null;
    return { fech: tr.fechamento, rI: tr.razaoPinca, rM: tr.razaoMeio, espMedia: tr.espalhamento, espMaior: tr.espMaior };
  }

  function estado() {
    return trilhas.filter((tr) => tr.pos).map((tr) => ({
      x: tr.pos.x, y: tr.pos.y, cor: corDoSlot(tr.slot), parado: false, miolo: tr.miolo, pinca: tr.modo !== 'livre',
      emBotao: !!tr.emBotao,
      moldura: tr.mold && tr.mold.a > 0.02
        ? { x: Math.round(tr.mold.x), y: Math.round(tr.mold.y), w: Math.round(tr.mold.w), h: Math.round(tr.mold.h), a: Math.round(tr.mold.a * 100) / 100 }
        : null,
    }));
  }

  return Object.assign(api, {
    ligar, desligar, alternarModo, medidas, estado,
    estaLigado: () => ligado,
    modoAtual: () => modo,
  });
}
