// A small pose generator for the gesture engine's tests: hands of 21 landmarks and faces of 478, in the
// detector's normalised image coordinates, built so that the engine's measures come out as asked (closure,
// thumb-to-finger ratio, tip spread) at a chosen screen point of a 1280 x 800 window.
// `node frontend/tests/gesto/poses.mjs` rewrites the recorded sequences (sequencias/*.json) from the scripts below.
import { writeFileSync, mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const LARGURA = 1280;
export const ALTURA = 800;
export const QUADRO_MS = 33;

// Hand space: the wrist below the four knuckles, fingers pointing up; one unit is `escala` of the image.
const PULSO = { x: 0, y: 0.2, z: 0 };
const NOS = [{ x: -0.09, y: 0, z: 0 }, { x: -0.03, y: 0, z: 0 }, { x: 0.03, y: 0, z: 0 }, { x: 0.09, y: 0, z: 0 }];
const d3 = (a, b) => Math.hypot(a.x - b.x, a.y - b.y, a.z - b.z);
const PALMA = (d3(PULSO, NOS[0]) + d3(NOS[0], NOS[3])) / 2;
const mistura = (a, b, u) => ({ x: a.x + (b.x - a.x) * u, y: a.y + (b.y - a.y) * u, z: a.z + (b.z - a.z) * u });

// The image point whose knuckle centre lands on screen point (sx, sy) (the engine mirrors x and stretches the palm zone).
function imagemDaTela(sx, sy) {
  return { x: 1 - (0.22 + (sx / LARGURA) * 0.56), y: 0.26 + (sy / ALTURA) * 0.6 };
}

// mao({ x, y, fech, polegar: { dedo: 'indicador'|'meio'|'entre'|'longe', r }, flor }) → 21 landmarks.
//   fech: closure 0 (open) to 1 (fist); r: the thumb's ratio to the touched finger(s);
//   flor: the five tips together, with this largest spread (closure then about 0.5).
export function mao({ x = LARGURA / 2, y = ALTURA / 2, fech = 0, polegar = { dedo: 'longe' }, flor = null, escala = 0.5 } = {}) {
  const p = new Array(21);
  p[0] = { ...PULSO };
  const razao = 1.75 - 0.65 * fech;
  NOS.forEach((base, i) => {
    const b = 5 + 4 * i;
    const ponta = mistura(PULSO, base, razao);
    p[b] = { ...base };
    p[b + 1] = mistura(base, ponta, 1 / 3);
    p[b + 2] = mistura(base, ponta, 2 / 3);
    p[b + 3] = ponta;
  });
  if (flor !== null) {
    const c = { x: 0, y: -0.1, z: 0 };
    const raio = flor * PALMA;
    [4, 8, 12, 16, 20].forEach((i, k) => {
      const a = (2 * Math.PI * k) / 5;
      p[i] = { x: c.x + raio * Math.cos(a), y: c.y + raio * Math.sin(a), z: 0 };
    });
    for (const b of [5, 9, 13, 17]) { p[b + 1] = mistura(p[b], p[b + 3], 1 / 3); p[b + 2] = mistura(p[b], p[b + 3], 2 / 3); }
  } else {
    const r = polegar.r ?? 1;
    const meioDe = (b) => mistura(p[b + 2], p[b + 3], 0.5);
    const acima = (q, d) => ({ x: q.x, y: q.y, z: q.z - d });
    if (polegar.dedo === 'indicador') p[4] = acima(meioDe(5), r * PALMA);
    else if (polegar.dedo === 'meio') p[4] = acima(meioDe(9), r * PALMA);
    else if (polegar.dedo === 'entre') p[4] = acima(mistura(meioDe(5), meioDe(9), 0.5), Math.sqrt(Math.max(0, (r * PALMA) ** 2 - (d3(meioDe(5), meioDe(9)) / 2) ** 2)));
    else p[4] = { x: -0.3, y: 0.05, z: 0 };
  }
  p[1] = mistura(PULSO, p[4], 0.25);
  p[2] = mistura(PULSO, p[4], 0.5);
  p[3] = mistura(PULSO, p[4], 0.75);
  const o = imagemDaTela(x, y);
  return p.map((q) => ({ x: arred(o.x + q.x * escala), y: arred(o.y + q.y * escala), z: arred(q.z * escala) }));
}

// rosto({ nariz: {dx, dy}, sobrancelha, inclinacao }) → 478 landmarks: a face 0.2 wide in the middle of the image,
// the nose moved by dx, dy, the eyebrows `sobrancelha` (of the face width) above the eyelids, tilted by degrees.
export function rosto({ dx = 0, dy = 0, sobrancelha = 0.1, inclinacao = 0 } = {}) {
  const c = { x: 0.5, y: 0.5 };
  const base = new Array(478).fill(null).map(() => ({ x: 0, y: 0 }));
  const w = 0.2;
  base[234] = { x: -w / 2, y: 0 };
  base[454] = { x: w / 2, y: 0 };
  base[10] = { x: 0, y: -0.15 };
  base[152] = { x: 0, y: 0.15 };
  base[1] = { x: dx, y: dy };
  base[159] = { x: -0.04, y: -0.03 };
  base[386] = { x: 0.04, y: -0.03 };
  base[105] = { x: -0.04, y: -0.03 - sobrancelha * w };
  base[334] = { x: 0.04, y: -0.03 - sobrancelha * w };
  const a = (inclinacao * Math.PI) / 180;
  return base.map((q) => ({
    x: arred(c.x + q.x * Math.cos(a) - q.y * Math.sin(a)), y: arred(c.y + q.x * Math.sin(a) + q.y * Math.cos(a)), z: 0,
  }));
}

const arred = (v) => Math.round(v * 1e5) / 1e5;

// Face frames are stored sparse (the points that differ from the face's centre, `resto`); expandirRosto
// gives the detector's dense list back.
const INDICES_ROSTO = [1, 10, 105, 152, 159, 234, 334, 386, 454];
function compactarRosto(lm) {
  const pontos = {};
  for (const i of INDICES_ROSTO) pontos[i] = lm[i];
  return { total: lm.length, resto: lm[0], pontos };
}
export function expandirRosto(r) {
  const lm = new Array(r.total).fill(null).map(() => ({ ...r.resto }));
  for (const [i, q] of Object.entries(r.pontos)) lm[Number(i)] = { ...q };
  return lm;
}

// A sequence from a script of [frame count, pose] steps (pose null: no hand in view); frames QUADRO_MS apart.
function sequencia(passos, gerar = mao, chave = 'maos') {
  const quadros = [];
  let t = 1000;
  for (const [n, pose] of passos) {
    for (let i = 0; i < n; i++) {
      const lm = pose === null ? null : gerar(typeof pose === 'function' ? pose(i) : pose);
      quadros.push({ t, [chave]: lm === null ? null : [chave === 'rostos' ? compactarRosto(lm) : lm] });
      t += QUADRO_MS;
    }
  }
  return quadros;
}

const ABERTA = { fech: 0.1, polegar: { dedo: 'longe' } };
const PERTO = { fech: 0.1, polegar: { dedo: 'indicador', r: 0.5 } };
const TOQUE = { fech: 0.1, polegar: { dedo: 'indicador', r: 0.1 } };
const TOQUE_PERTO = { fech: 0.1, polegar: { dedo: 'indicador', r: 0.2 } };
const MEIO = { fech: 0.1, polegar: { dedo: 'meio', r: 0.1 } };
const ENTRE = { fech: 0.1, polegar: { dedo: 'entre', r: 0.3 } };
const JUNTAS = { flor: 0.2 };
const fechada = (fech) => ({ fech, polegar: { dedo: 'longe' } });

export const SEQUENCIAS = {
  // one frame of touch after the thumb came from far: clicks on release
  'toque-rapido': sequencia([[6, ABERTA], [1, TOQUE], [4, ABERTA]]),
  // the thumb resting near the index (never at 0.6 or more): one frame of touch is not enough, two are
  'polegar-parado-1': sequencia([[10, PERTO], [1, TOQUE_PERTO], [6, { fech: 0.1, polegar: { dedo: 'indicador', r: 0.8 } }]]),
  'polegar-parado-2': sequencia([[10, PERTO], [2, TOQUE_PERTO], [6, { fech: 0.1, polegar: { dedo: 'indicador', r: 0.8 } }]]),
  // a touch held for about 800 ms
  'toque-longo': sequencia([[6, ABERTA], [24, TOQUE], [4, ABERTA]]),
  // a touch closed into a fist before it was let go
  'toque-punho': sequencia([[6, ABERTA], [2, TOQUE], [3, { fech: 0.9, polegar: { dedo: 'indicador', r: 0.1 } }], [4, fechada(0.9)]]),
  // three quick touches: 0.5 s apart (the second dropped), then 1 s later
  'tres-toques': sequencia([[6, ABERTA], [1, TOQUE], [14, ABERTA], [1, TOQUE], [30, ABERTA], [1, TOQUE], [4, ABERTA]]),
  'toque-meio': sequencia([[6, ABERTA], [1, MEIO], [4, ABERTA]]),
  // both the index and the middle finger near the thumb
  'dois-dedos': sequencia([[6, ABERTA], [4, ENTRE], [4, ABERTA]]),
  // closed for 2 frames (grab), half-open (nothing), open (release)
  'agarra': sequencia([[4, ABERTA], [2, fechada(0.9)], [4, fechada(0.7)], [3, (i) => ({ ...fechada(0.7), x: 640 + 20 * i })], [2, fechada(0.45)], [3, ABERTA]]),
  'fechada-um-quadro': sequencia([[4, ABERTA], [1, fechada(0.9)], [4, ABERTA]]),
  // tips together briefly then open, twice 0.6 s apart: one flower
  'flor': sequencia([[4, ABERTA], [5, JUNTAS], [3, ABERTA], [10, ABERTA], [5, JUNTAS], [3, ABERTA]]),
  // tips together for 1.2 s then open: no flower
  'flor-lenta': sequencia([[4, ABERTA], [37, JUNTAS], [4, ABERTA]]),
  // the hand leaves the camera for 300 ms (kept) and, later, for 450 ms (dropped)
  'mao-some': sequencia([[4, ABERTA], [9, null], [4, ABERTA], [14, null], [4, ABERTA]]),
  // a still open hand at the middle of the window
  'parada': sequencia([[16, ABERTA]]),
  // the eyebrows raised for 10 frames twice, 1 s apart, and once held for 1.5 s
  'sobrancelha': sequencia([[5, {}], [10, { sobrancelha: 0.15 }], [20, {}], [45, { sobrancelha: 0.15 }], [5, {}]], rosto, 'rostos'),
  // the head tilted one way for 2 s, level for 1 s, the other way for 330 ms, then by less than 14 degrees
  // a tilt held 2 s, upright for 1 s, the other way, then a small tilt back
  'inclinacao': sequencia([[3, {}], [61, { inclinacao: 20 }], [30, {}], [10, { inclinacao: -20 }], [3, { inclinacao: 10 }]], rosto, 'rostos'),
  // a head resting on one side for 3 s
  'inclinacao-parada': sequencia([[3, {}], [91, { inclinacao: 25 }]], rosto, 'rostos'),
  // tilted, back only to 10 degrees (still leaning) for 1 s, tilted again
  'inclinacao-meio-volta': sequencia([[3, {}], [20, { inclinacao: 20 }], [30, { inclinacao: 10 }], [20, { inclinacao: 20 }]], rosto, 'rostos'),
  // tilted, upright for 1 s, tilted again: two steps
  'inclinacao-duas': sequencia([[3, {}], [20, { inclinacao: 20 }], [30, { inclinacao: 3 }], [20, { inclinacao: 20 }]], rosto, 'rostos'),
  // tilted, upright for a moment, tilted again, all within 900 ms: one step
  'inclinacao-rapida': sequencia([[3, {}], [6, { inclinacao: -20 }], [4, {}], [6, { inclinacao: -20 }], [3, {}]], rosto, 'rostos'),
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const pasta = fileURLToPath(new URL('./sequencias/', import.meta.url));
  mkdirSync(pasta, { recursive: true });
  for (const [nome, quadros] of Object.entries(SEQUENCIAS)) {
    writeFileSync(`${pasta}${nome}.json`, JSON.stringify({ largura: LARGURA, altura: ALTURA, quadros }) + '\n');
  }
}
