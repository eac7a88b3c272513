// ---- hand control: the hand step ----
// One answer's hands become tracks (mao/gesto-trilhas.js), and each track goes one step through the hand's
// grammar: the flower (the five tips together, then the hand opened quickly), the grab ("segura": the hand closed
// until it opens), the touch ("pinca": the thumb on the index clicks, on the middle finger right-clicks, when it
// lets go) and the free hand ("livre": moves the cursor, and starts a grab or a touch).
//
// A gesture is timed by its frames' capture times, not by when their answers arrive: a page that stalls and then
// receives several answers at once would otherwise see a slow pinch as a quick one and two clicks a second apart
// as one within the repeat guard.

import {
  ANDANDO_JANELA_MS, ANDANDO_MIN_MS, ANDANDO_PX_S, centroDoAlvo, ESPERA_CLIQUE_MS, ESPERA_QUALQUER_CLIQUE_MS, FECHOU_JANELA_MS,
  FECHOU_QUEDA, firmar, FLOR_ESPERA_MS, FLOR_FECHAMENTO_MAX, FLOR_JANELA_MS, FLOR_SEGURA_MAX_MS, grudar, LIMITES,
  medirMao, MIOLO_ACAO, MIOLO_DESDE, MIOLO_MAX, PINCA_CLIQUE_MS, PINCA_RELAXADA, pontoDaMao, VENCEDOR_RELAXADO,
} from './gesto-medidas.js';
import { clicar, descartarVelhas, parearMaos, registrarTrilhas } from './gesto-trilhas.js';

// The hands of one answer, frame time t.
export function passoMao(g, maos, t) {
  registrarTrilhas(g);
  const L = g.largura();
  const A = g.altura();
  const pontos = (maos || []).filter((m) => Array.isArray(m) && m.length >= 21).map((lm) => ({ lm, p: pontoDaMao(lm, L, A) }));
  const alvos = g.chamar('alvos') || [];
  parearMaos(g, pontos, (tr, d) => processarMao(g, tr, d, t, alvos));
  descartarVelhas(g, t);
  g.chamar('aoQuadro', g.trilhas);
}

function processarMao(g, tr, d, t, alvos) {
  const m = medirMao(d.lm);
  Object.assign(tr, m);
  const bruto = d.p;
  const f = firmar(tr, { x: tr.fx.filtrar(bruto.x, t), y: tr.fy.filtrar(bruto.y, t) });
  tr.bruto = { x: bruto.x, y: bruto.y };
  tr.visto = t;
  if (tr.modo !== 'segura' && passoFlor(g, tr, m, f, t)) return;
  if (tr.modo === 'segura') passoSegura(g, tr, m, f);
  else if (tr.modo === 'pinca') passoPinca(g, tr, m, t);
  else passoLivre(g, tr, m, f, t, alvos);
}

const esquecerFlor = (tr) => { tr.florInicio = null; tr.florJunta = null; tr.florMin = Infinity; };

// The flower, in every mode but the grab. True when the step ends here: the tips are together (the cursor does not
// move and nothing clicks meanwhile), or the flower has just counted.
function passoFlor(g, tr, m, f, n) {
  if (m.espMaior < LIMITES.florJunta && m.fechamento < FLOR_FECHAMENTO_MAX) tr.quadrosFlor += 1;
  else tr.quadrosFlor = 0;
  if (tr.quadrosFlor >= 2) {
    if (tr.florInicio === null) { tr.florInicio = n; tr.florMin = m.espalhamento; }
    tr.florMin = Math.min(tr.florMin, m.espalhamento);
    tr.florJunta = n;
    // Bringing the tips together cancels a touch in progress, without its click.
    if (tr.modo === 'pinca') { tr.modo = 'livre'; tr.pinca = null; }
    tr.miolo = MIOLO_ACAO;
    return true;
  }
  if (tr.florInicio !== null && m.espalhamento >= tr.florMin + LIMITES.florAbre) {
    const conta = n - tr.florJunta <= FLOR_JANELA_MS && tr.florJunta - tr.florInicio <= FLOR_SEGURA_MAX_MS &&
      n - tr.ultimaFlor > FLOR_ESPERA_MS;
    esquecerFlor(tr);
    if (conta) {
      tr.ultimaFlor = n;
      const onde = tr.destino || f;
      g.chamar('aoFlorescer', { x: onde.x, y: onde.y, slot: tr.slot });
      return true;
    }
  }
  if (tr.florJunta !== null && n - tr.florJunta > FLOR_JANELA_MS) esquecerFlor(tr);
  return tr.florInicio !== null;
}

// The grab: it follows the hand until the hand opens.
function passoSegura(g, tr, m, f) {
  if (m.fechamento <= LIMITES.fechadaSai) {
    tr.modo = 'livre';
    tr.quadrosFechada = 0;
    const onde = tr.destino || f;
    g.chamar('aoSegurar', { fase: 'fim', x: onde.x, y: onde.y, slot: tr.slot });
  } else {
    tr.destino = { x: f.x, y: f.y };
    tr.miolo = MIOLO_ACAO;
    g.chamar('aoSegurar', { fase: 'move', x: f.x, y: f.y, slot: tr.slot });
  }
}

// The touch: it lasts while the finger stays on the thumb; letting go clicks where the touch began, unless it was
// held too long, turned into a fist, or came too soon after a click.
function passoPinca(g, tr, m, n) {
  const pc = tr.pinca;
  if (m.fechamento >= LIMITES.fechadaEntra) tr.virouPunho = true;
  const razao = pc.botao === 'dir' ? m.razaoMeio : m.razaoPinca;
  if (razao <= pc.solta && !tr.virouPunho) { tr.miolo = MIOLO_ACAO; return; }
  tr.modo = 'livre';
  tr.firme = null;
  tr.pinca = null;
  tr.quadrosPinca = 0;
  tr.dedoVisto = null;
  if (!tr.virouPunho && n - pc.desde <= PINCA_CLIQUE_MS && n - g.ultimoCliqueGeral >= ESPERA_QUALQUER_CLIQUE_MS &&
      n - tr.ultimoClique >= ESPERA_CLIQUE_MS) {
    clicar(g, tr, pc.x, pc.y, pc.botao === 'dir', n);
  }
  tr.virouPunho = false;
}

// The finger touching the thumb in this frame ('esq' the index, 'dir' the middle finger, or null): a clear touch,
// or a relaxed one, whose ratio fell fast within the thumb's recent history.
function dedoQueToca(tr, m) {
  const rI = m.razaoPinca;
  const rM = m.razaoMeio;
  if (!(m.fechamento < LIMITES.fechadaEntra - 0.05)) return null;
  if (rI < LIMITES.pincaEntra && rM >= rI * LIMITES.pincaVencedor) return 'esq';
  if (LIMITES.menuPeloMeio && rM < LIMITES.pincaEntra && rI >= rM * LIMITES.pincaVencedor) return 'dir';
  if (!tr.histDedos.length) return null;
  const maiorI = Math.max(...tr.histDedos.map((h) => h.rI));
  const maiorM = Math.max(...tr.histDedos.map((h) => h.rM));
  const rapido = (r, maior) => r < LIMITES.pincaEntra * PINCA_RELAXADA && r <= (1 - FECHOU_QUEDA) * maior;
  const fechouI = rapido(rI, maiorI);
  const fechouM = rapido(rM, maiorM);
  if (fechouI && (!fechouM || !LIMITES.menuPeloMeio) && rM >= rI * VENCEDOR_RELAXADO) return 'esq';
  if (LIMITES.menuPeloMeio && fechouM && !fechouI && rI >= rM * VENCEDOR_RELAXADO) return 'dir';
  return null;
}

// The free hand: two closed frames start a grab, a finger on the thumb (two frames, or one when it came from
// far) starts a touch at the framed target's centre; otherwise the hand moves the cursor.
function passoLivre(g, tr, m, f, n, alvos) {
  if (m.fechamento >= LIMITES.fechadaEntra) tr.quadrosFechada += 1;
  else tr.quadrosFechada = 0;
  if (tr.quadrosFechada >= 2) {
    tr.modo = 'segura';
    tr.ret = null;
    tr.preso = false;
    tr.miolo = MIOLO_ACAO;
    const onde = tr.destino || f;
    g.chamar('aoSegurar', { fase: 'inicio', x: onde.x, y: onde.y, slot: tr.slot });
    return;
  }
  const rI = m.razaoPinca;
  const rM = m.razaoMeio;
  const dedo = dedoQueToca(tr, m);
  const veioDeLonge = dedo !== null &&
    tr.histDedos.some((h) => (dedo === 'dir' ? h.rM : h.rI) >= LIMITES.pincaSai);
  tr.histDedos.push({ t: n, rI, rM });
  while (tr.histDedos.length > 1 && n - tr.histDedos[0].t > FECHOU_JANELA_MS) tr.histDedos.shift();

  if (dedo !== null && dedo === tr.dedoVisto) tr.quadrosPinca += 1;
  else tr.quadrosPinca = dedo === null ? 0 : 1;
  tr.dedoVisto = dedo;
  if (dedo !== null && (tr.quadrosPinca >= 2 || veioDeLonge)) {
    const alvo = grudar(tr, f, alvos, g.largura(), g.altura());
    const ponto = alvo ? centroDoAlvo(alvo) : f;
    tr.modo = 'pinca';
    tr.virouPunho = false;
    tr.pinca = { x: ponto.x, y: ponto.y, desde: n, botao: dedo, solta: Math.max(LIMITES.pincaSai, (dedo === 'dir' ? rM : rI) + 0.12) };
    tr.miolo = MIOLO_ACAO;
    return;
  }
  moverCursor(g, tr, m, f, n, alvos);
}

// The hand moves the cursor: whether it is travelling (which lets the framed target go at once), the target it
// frames, and the inner dot that grows as the hand closes.
function moverCursor(g, tr, m, f, n, alvos) {
  tr.rastroMao.push({ t: n, x: f.x, y: f.y });
  while (tr.rastroMao.length > 2 && n - tr.rastroMao[1].t >= ANDANDO_JANELA_MS) tr.rastroMao.shift();
  const velho = tr.rastroMao[0];
  const idade = n - velho.t;
  tr.andando = idade >= ANDANDO_MIN_MS && Math.hypot(f.x - velho.x, f.y - velho.y) / (idade / 1000) >= ANDANDO_PX_S;
  grudar(tr, f, alvos, g.largura(), g.altura());
  tr.destino = { x: f.x, y: f.y };
  tr.miolo = m.fechamento > MIOLO_DESDE
    ? Math.round((m.fechamento - MIOLO_DESDE) / (LIMITES.fechadaEntra - MIOLO_DESDE) * MIOLO_MAX) : 0;
}
