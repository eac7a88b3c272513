// ---- hand control: measures, smoothing and target choice ----
// Pure pieces of the gesture engine (mao/gesto.js): what a frame of landmarks measures, the pointer's smoothing,
// and which target a pointer position frames. Landmarks are the detector's normalised image coordinates
// (x, y in 0..1, y downwards; z on about the scale of x).

const PULSO = 0;
const POLEGAR = 4;
const INDICADOR = 8;
const MEIO_PONTA = 12;
const NOS_DOS_DEDOS = [5, 9, 13, 17];
const DEDOS = [[8, 5], [12, 9], [16, 13], [20, 17]];
const PONTAS = [4, 8, 12, 16, 20];
const NARIZ = 1;
const ROSTO_ESQ = 234;
const ROSTO_DIR = 454;
const ROSTO_TOPO = 10;
const ROSTO_QUEIXO = 152;
const SOBRANCELHA_ESQ = 105;
const SOBRANCELHA_DIR = 334;
const OLHO_ESQ = 159;
const OLHO_DIR = 386;

const LIMITES_PADRAO = Object.freeze({
  fechadaEntra: 0.82, fechadaSai: 0.5, pincaEntra: 0.45, pincaSai: 0.6, pincaVencedor: 2,
  florJunta: 0.45, florAbre: 0.2, menuPeloMeio: true,
});
export const CHAVE_LIMITES = 'qel_mao_limites_v2';

// The limits in force: the defaults with the calibration's stored object merged over them (an unreadable or
// foreign value is ignored, key by key, so one bad entry never disables the hand).
export function lerLimites(armazenado) {
  const limites = { ...LIMITES_PADRAO };
  let obj = null;
  try { obj = JSON.parse(armazenado); } catch (e) { obj = null; }
  if (!obj || typeof obj !== 'object' || Array.isArray(obj)) return limites;
  for (const [k, v] of Object.entries(LIMITES_PADRAO)) {
    if (!(k in obj)) continue;
    if (typeof v === 'boolean' ? typeof obj[k] === 'boolean' : Number.isFinite(obj[k])) limites[k] = obj[k];
  }
  return limites;
}
export const LIMITES = lerLimites((() => { try { return localStorage.getItem(CHAVE_LIMITES); } catch (e) { return null; } })());

const ZONA_PALMA = Object.freeze({ x0: 0.22, x1: 0.78, y0: 0.26, y1: 0.86 });
export const MAX_MAOS = 1;
export const SOME_MAO_MS = 350;
export const MESMA_MAO = 0.3;
const FILTRO_CORTE_MIN = 0.3;
const FILTRO_BETA = 0.008;
const FILTRO_CORTE_D = 0.3;
const REPOUSO_PX = 10;
export const ANEL_DESLIZE_MS = 40;
export const MOLDURA_DESLIZE_MS = 55;
const BOLHA_ALCANCE = 140;
const IMA_SOLTA = 26;
const BOLHA_TROCA = 24;
const BOLHA_QUADROS = 3;
export const ANDANDO_PX_S = 250;
export const ANDANDO_JANELA_MS = 150;
export const ANDANDO_MIN_MS = 60;
export const ESPERA_CLIQUE_MS = 900;
export const ESPERA_QUALQUER_CLIQUE_MS = 150;
export const PINCA_CLIQUE_MS = 650;
export const FECHOU_JANELA_MS = 450;
export const FECHOU_QUEDA = 0.4;
export const PINCA_RELAXADA = 1.35;
export const VENCEDOR_RELAXADO = 1.3;
export const FLOR_JANELA_MS = 900;
export const FLOR_SEGURA_MAX_MS = 1000;
export const FLOR_ESPERA_MS = 1200;
export const FLOR_FECHAMENTO_MAX = 0.6;
const HEAD_SENSITIVITY = 6.5;
export const SOBRANCELHA_SUBIU = 0.018;
export const INCLINACAO_GRAUS = 14;
// A tilt counts once: the head must come back within this many degrees of upright before the next one does, so
// a head resting on one side is one step, not a walk through the whole history.
export const INCLINACAO_VOLTA_GRAUS = 7;
export const INCLINACAO_PAUSA_MS = 900;
export const MIOLO_ACAO = 26;
export const MIOLO_MAX = 18;
export const MIOLO_DESDE = 0.35;

const limitar01 = (v) => Math.min(1, Math.max(0, v));
const dist2 = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const dist3 = (a, b) => Math.hypot(a.x - b.x, a.y - b.y, (a.z || 0) - (b.z || 0));

// Distance in three dimensions from p to the segment a-b, clamped to its ends.
function distSegmento(p, a, b) {
  const ab = { x: b.x - a.x, y: b.y - a.y, z: (b.z || 0) - (a.z || 0) };
  const len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  let u = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + ((p.z || 0) - (a.z || 0)) * ab.z) / len2 : 0;
  u = limitar01(u);
  return dist3(p, { x: a.x + u * ab.x, y: a.y + u * ab.y, z: (a.z || 0) + u * ab.z });
}

// What one hand's 21 landmarks measure, each ratio divided by the size of the hand so that it does not depend on
// how far the hand is from the camera.
export function medirMao(lm) {
  const pulso = lm[PULSO];
  let soma = 0;
  for (const [ponta, base] of DEDOS) {
    const b = dist2(lm[base], pulso);
    const razao = dist2(lm[ponta], pulso) / (b === 0 ? 0.01 : b);
    soma += limitar01((1.75 - razao) / 0.65);
  }
  const palma = (dist3(pulso, lm[5]) + dist3(lm[5], lm[17])) / 2 || 0.05;
  const pol = lm[POLEGAR];
  const rI = Math.min(distSegmento(pol, lm[6], lm[7]), distSegmento(pol, lm[7], lm[INDICADOR])) / palma;
  const rM = Math.min(distSegmento(pol, lm[10], lm[11]), distSegmento(pol, lm[11], lm[MEIO_PONTA])) / palma;
  const c = { x: 0, y: 0, z: 0 };
  for (const i of PONTAS) { c.x += lm[i].x / 5; c.y += lm[i].y / 5; c.z += (lm[i].z || 0) / 5; }
  let espSoma = 0;
  let espMaior = 0;
  for (const i of PONTAS) {
    const d = dist3(lm[i], c) / palma;
    espSoma += d;
    espMaior = Math.max(espMaior, d);
  }
  return { fechamento: soma / 4, razaoPinca: rI, razaoMeio: rM, espalhamento: espSoma / 5, espMaior };
}

// The screen point of a hand: the mean of the four knuckles (curling the fingers does not move it), mirrored,
// with the palm zone of the image stretched over the whole window.
export function pontoDaMao(lm, largura, altura) {
  let x = 0;
  let y = 0;
  for (const i of NOS_DOS_DEDOS) { x += lm[i].x / 4; y += lm[i].y / 4; }
  const z = ZONA_PALMA;
  return {
    x: limitar01((1 - x - z.x0) / (z.x1 - z.x0)) * largura,
    y: limitar01((y - z.y0) / (z.y1 - z.y0)) * altura,
  };
}

// One Euro filter (Casiez et al., 2012) for one axis; t in milliseconds.
export function filtroEuro() {
  let anterior = null;
  let tAnterior = 0;
  let dx = 0;
  const alfa = (corte, dt) => { const r = 2 * Math.PI * corte * dt; return r / (r + 1); };
  return {
    filtrar(x, t) {
      if (anterior === null) { anterior = x; tAnterior = t; return x; }
      const dt = Math.max(0.001, (t - tAnterior) / 1000);
      tAnterior = t;
      dx += alfa(FILTRO_CORTE_D, dt) * ((x - anterior) / dt - dx);
      const corte = FILTRO_CORTE_MIN + FILTRO_BETA * Math.abs(dx);
      anterior += alfa(corte, dt) * (x - anterior);
      return anterior;
    },
  };
}

// Rest stabiliser: moves smaller than REPOUSO_PX keep the anchor, so a resting hand holds the cursor still.
export function firmar(trilha, p) {
  if (!trilha.firme || Math.hypot(p.x - trilha.firme.x, p.y - trilha.firme.y) > REPOUSO_PX) trilha.firme = { x: p.x, y: p.y };
  return trilha.firme;
}

// Score of a rectangle for a point: the distance to it, or, inside it, a negative number that lets the smallest
// of several nested rectangles win.
function notaAlvo(p, r) {
  const dx = Math.max(r.left - p.x, 0, p.x - r.right);
  const dy = Math.max(r.top - p.y, 0, p.y - r.bottom);
  if (dx === 0 && dy === 0) return -1 / (1 + r.width * r.height);
  return Math.hypot(dx, dy);
}
const mesmoAlvo = (a, b) => !!a && !!b && Math.abs(a.left - b.left) <= 2 && Math.abs(a.top - b.top) <= 2 &&
  Math.abs(a.width - b.width) <= 2 && Math.abs(a.height - b.height) <= 2;

// Where a click on a target goes: its centre.
export const centroDoAlvo = (r) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });

// Bubble cursor (Grossman and Balakrishnan, 2005): every point belongs to the target whose edge is nearest,
// with hysteresis so that a pointer on the border between two targets does not flicker. Sets and returns the
// track's `ret` (null for none).
export function grudar(trilha, p, alvos, largura, altura) {
  let melhor = null;
  let notaMelhor = Infinity;
  let preso = null;
  for (const r of alvos || []) {
    if (!r || r.width > 0.9 * largura || r.height > 0.35 * altura) continue;
    const n = notaAlvo(p, r);
    if (n < notaMelhor) { melhor = r; notaMelhor = n; }
    if (!preso && mesmoAlvo(r, trilha.ret)) preso = r;
  }
  const escolher = (r) => { trilha.ret = r; trilha.preso = !!r; return r; };
  const notaPreso = preso ? notaAlvo(p, preso) : Infinity;
  if (preso && notaPreso <= BOLHA_ALCANCE + IMA_SOLTA && trilha.andando && notaMelhor <= BOLHA_ALCANCE) {
    trilha.desafiante = null;
    trilha.desafio = 0;
    return escolher(melhor);
  }
  if (preso && notaPreso <= BOLHA_ALCANCE + IMA_SOLTA) {
    const rival = melhor && !mesmoAlvo(melhor, preso) && notaMelhor <= Math.max(0, notaPreso) - BOLHA_TROCA ? melhor : null;
    if (!rival) { trilha.desafiante = null; trilha.desafio = 0; return escolher(preso); }
    trilha.desafio = mesmoAlvo(rival, trilha.desafiante) ? trilha.desafio + 1 : 1;
    trilha.desafiante = rival;
    if (trilha.desafio >= BOLHA_QUADROS) { trilha.desafiante = null; trilha.desafio = 0; return escolher(rival); }
    return escolher(preso);
  }
  trilha.desafiante = null;
  trilha.desafio = 0;
  return escolher(melhor && notaMelhor <= BOLHA_ALCANCE ? melhor : null);
}

// The head's pointer, eyebrow value and tilt from a face's landmarks.
export function medirRosto(lm, largura, altura) {
  const esq = lm[ROSTO_ESQ];
  const dir = lm[ROSTO_DIR];
  const dx = (lm[NARIZ].x - (esq.x + dir.x) / 2) * HEAD_SENSITIVITY;
  const dy = (lm[NARIZ].y - (lm[ROSTO_TOPO].y + lm[ROSTO_QUEIXO].y) / 2) * HEAD_SENSITIVITY;
  const larguraRosto = dist2(dir, esq);
  const sobrancelha = larguraRosto === 0 ? 0
    : ((dist2(lm[OLHO_ESQ], lm[SOBRANCELHA_ESQ]) + dist2(lm[OLHO_DIR], lm[SOBRANCELHA_DIR])) / 2) / larguraRosto;
  return {
    ponto: { x: (1 - limitar01(0.5 + dx)) * largura, y: limitar01(0.5 + dy) * altura },
    sobrancelha,
    inclinacao: Math.atan2(dir.y - esq.y, dir.x - esq.x) * 180 / Math.PI,
  };
}
