// ---- hand control: the gesture engine's tracks ----
// A track is one cursor: one hand in view, or the face. What the hand and head steps share: a new track, the
// matching of a frame's hands to the tracks, the dropping of tracks gone unseen, a cursor's click, and the
// records of the tracks for the freeze logger.
//
// The steps work on the engine's context `g` (mao/gesto.js): { trilhas, ultimoCliqueGeral, ultimoLog,
// chamar(nome, ...args), agora(), largura(), altura() }.

import { travadas } from '../nucleo/estado.js';
import { filtroEuro, MAX_MAOS, MESMA_MAO, SOME_MAO_MS } from './gesto-medidas.js';

const GESTO_LOG_MS = 1500;

export function novaTrilha(slot) {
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

export function descartarVelhas(g, t) {
  g.trilhas = g.trilhas.filter((tr) => t - tr.visto <= SOME_MAO_MS);
}

export function clicar(g, tr, x, y, direito, n) {
  tr.ultimoClique = n;
  g.ultimoCliqueGeral = n;
  g.chamar('aoClicar', x, y, direito);
}

const com2 = (v) => Number(v).toFixed(2);

// Every GESTO_LOG_MS at most, one record per track of what its hand measures, in the freeze logger's list: what
// a person's hand looked like when a gesture did not come out is read there.
export function registrarTrilhas(g) {
  const agoraMs = g.agora();
  if (!g.trilhas.length || agoraMs - g.ultimoLog < GESTO_LOG_MS) return;
  if (typeof travadas === 'undefined' || !Array.isArray(travadas)) return;
  g.ultimoLog = agoraMs;
  for (const tr of g.trilhas) {
    const modoVisto = tr.florInicio !== null ? 'flor' : tr.modo;
    travadas.push({
      t: Date.now(), ms: 0, tipo: 'mao',
      vista: `fechada=${com2(tr.fechamento)} pinca=${com2(tr.razaoPinca)} meio=${com2(tr.razaoMeio)} ` +
        `flor=${com2(tr.espalhamento)} maior=${com2(tr.espMaior)} modo=${modoVisto}`,
    });
  }
}

// Pairs a frame's hands ({ lm, p }: landmarks and screen point) with the tracks: nearest pairs first, each track
// and each hand used once, none farther apart than MESMA_MAO of the window's diagonal; a hand left over starts a
// track in the lowest free slot while there are fewer than MAX_MAOS. `seguir(tr, hand)` runs for each pair, in
// that order.
export function parearMaos(g, pontos, seguir) {
  const diagonal = Math.hypot(g.largura(), g.altura());
  const pares = [];
  for (const tr of g.trilhas) {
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
    seguir(par.tr, par.d);
  }
  for (const d of pontos) {
    if (usados.has(d) || g.trilhas.length >= MAX_MAOS) continue;
    let slot = 0;
    while (g.trilhas.some((tr) => tr.slot === slot)) slot++;
    const tr = novaTrilha(slot);
    g.trilhas.push(tr);
    usados.add(d);
    seguir(tr, d);
  }
}
