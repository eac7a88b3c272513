// Pairs two sequences the way a text diff does: the longest common subsequence, found with Myers' O(ND) walk
// (N the lengths, D the number of differences), so a long document with a few edits pairs at once. Used to put a
// Word file's paragraph facts on the editor's paragraphs, and to tell at save time which blocks the person left
// as they were.

// Past this many differences the walk stops and only the common start and end are paired (and equal items met
// one for one in the middle): two documents that differ that much share little worth finding.
const MAX_DIFERENCAS = 2000;

// For each item of `a`, the index of its partner in `b` or -1; partners keep their order. `chave` maps an item to
// a string (or number) equal for items that pair.
export function parear(a, b, chave = (x) => x) {
  const ka = a.map(chave);
  const kb = b.map(chave);
  const r = new Array(a.length).fill(-1);
  let ini = 0;
  while (ini < ka.length && ini < kb.length && ka[ini] === kb[ini]) { r[ini] = ini; ini++; }
  let fa = ka.length;
  let fb = kb.length;
  while (fa > ini && fb > ini && ka[fa - 1] === kb[fb - 1]) { fa--; fb--; r[fa] = fb; }
  if (fa > ini && fb > ini) for (const [i, j] of meio(ka, kb, ini, fa, ini, fb)) r[i] = j;
  return r;
}

// The pairs of the LCS of ka[a0, a1) and kb[b0, b1). Each round d keeps the frontier it started from (diagonals
// -d..d only), so the walk back can tell which move led to each snake.
function meio(ka, kb, a0, a1, b0, b1) {
  const n = a1 - a0;
  const m = b1 - b0;
  const max = Math.min(n + m, MAX_DIFERENCAS);
  const desloc = max + 1;
  const v = new Int32Array(2 * max + 3);
  const trilha = [];
  let fim = -1;
  for (let d = 0; d <= max && fim < 0; d++) {
    trilha.push(v.slice(desloc - d, desloc + d + 1));
    for (let k = -d; k <= d; k += 2) {
      let x;
      if (k === -d || (k !== d && v[desloc + k - 1] < v[desloc + k + 1])) x = v[desloc + k + 1];
      else x = v[desloc + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && ka[a0 + x] === kb[b0 + y]) { x++; y++; }
      v[desloc + k] = x;
      if (x >= n && y >= m) { fim = d; break; }
    }
  }
  if (fim < 0) return iguaisNaOrdem(ka, kb, a0, a1, b0, b1);
  const pares = [];
  let x = n;
  let y = m;
  for (let d = fim; d > 0; d--) {
    const anterior = trilha[d]; // the frontier after round d - 1, diagonals -d..d
    const em = (k) => anterior[k + d];
    const k = x - y;
    const baixo = k === -d || (k !== d && em(k - 1) < em(k + 1));
    const pk = baixo ? k + 1 : k - 1;
    const px = em(pk);
    const py = px - pk;
    const inicio = baixo ? px : px + 1;
    while (x > inicio) { x--; y--; pares.push([a0 + x, b0 + y]); }
    x = px;
    y = py;
  }
  while (x > 0 && y > 0) { x--; y--; pares.push([a0 + x, b0 + y]); }
  return pares.reverse();
}

function iguaisNaOrdem(ka, kb, a0, a1, b0, b1) {
  const pares = [];
  let j = b0;
  for (let i = a0; i < a1 && j < b1; i++) {
    const achado = kb.indexOf(ka[i], j);
    if (achado >= 0 && achado < b1) { pares.push([i, achado]); j = achado + 1; }
  }
  return pares;
}
