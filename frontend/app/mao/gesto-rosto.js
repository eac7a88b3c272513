// ---- hand control: the head step ----
// In head mode the cursor follows the nose, a raised eyebrow clicks once per raise, and tilting the head goes back
// or forward, once per tilt (the head must come back near upright before the next one counts).

import {
  centroDoAlvo, ESPERA_CLIQUE_MS, firmar, grudar, INCLINACAO_GRAUS, INCLINACAO_PAUSA_MS, INCLINACAO_VOLTA_GRAUS, medirRosto,
  MIOLO_ACAO, SOBRANCELHA_SUBIU,
} from './gesto-medidas.js';
import { clicar, descartarVelhas, novaTrilha } from './gesto-trilhas.js';

// What the head step keeps between frames: the eyebrow's resting value and whether it is raised, the last tilt's
// time and whether a tilt may count again.
export function novaCabeca() {
  return { sobrancelhaRepouso: null, sobrancelhaSubiu: false, ultimaInclinacao: -Infinity, inclinacaoArmada: true };
}

// A new mode starts the eyebrow over: the resting value is learnt again from the next face.
export function esquecerSobrancelha(c) {
  c.sobrancelhaRepouso = null;
  c.sobrancelhaSubiu = false;
}

// The faces of one answer, frame time t.
export function passoRosto(g, c, rostos, t) {
  const lm = rostos && rostos[0];
  if (!Array.isArray(lm) || lm.length < 400) { descartarVelhas(g, t); return; }
  const L = g.largura();
  const A = g.altura();
  const r = medirRosto(lm, L, A);
  let tr = g.trilhas.find((x) => x.slot === 0);
  if (!tr) { tr = novaTrilha(0); g.trilhas = [tr]; }
  const f = firmar(tr, { x: tr.fx.filtrar(r.ponto.x, t), y: tr.fy.filtrar(r.ponto.y, t) });
  tr.bruto = r.ponto;
  tr.visto = t;
  const alvo = grudar(tr, f, g.chamar('alvos') || [], L, A);
  tr.destino = { x: f.x, y: f.y };
  sobrancelha(g, c, tr, r.sobrancelha, alvo ? centroDoAlvo(alvo) : f, t);
  inclinacao(g, c, r.inclinacao, t);
}

// The eyebrow clicks on the frame it is raised over its resting value, at the framed target's centre (or the
// cursor); the resting value follows the eyebrow slowly while it is down.
function sobrancelha(g, c, tr, valor, ponto, n) {
  if (!(valor > 0)) return;
  if (c.sobrancelhaRepouso === null) c.sobrancelhaRepouso = valor;
  else {
    const subiu = valor > c.sobrancelhaRepouso + SOBRANCELHA_SUBIU;
    if (subiu && !c.sobrancelhaSubiu && n - g.ultimoCliqueGeral >= ESPERA_CLIQUE_MS) clicar(g, tr, ponto.x, ponto.y, false, n);
    c.sobrancelhaSubiu = subiu;
    if (!subiu) c.sobrancelhaRepouso = 0.97 * c.sobrancelhaRepouso + 0.03 * valor;
  }
  tr.miolo = c.sobrancelhaSubiu ? MIOLO_ACAO : 0;
}

function inclinacao(g, c, graus, n) {
  const angulo = Math.abs(graus);
  if (angulo <= INCLINACAO_VOLTA_GRAUS) c.inclinacaoArmada = true;
  if (c.inclinacaoArmada && n - c.ultimaInclinacao >= INCLINACAO_PAUSA_MS && angulo >= INCLINACAO_GRAUS) {
    c.ultimaInclinacao = n;
    c.inclinacaoArmada = false;
    if (graus > 0) g.chamar('aoVoltar');
    else g.chamar('aoAvancar');
  }
}
