// Right-to-left text in the document editor: the Unicode bidirectional algorithm (levels of a text, its visual
// order) and the step that puts a laid-out line's glyphs in that order.
//
// The editor lays every line out left to right in the order of the text: a right-to-left paragraph would begin at
// the left, its words run backwards, and numbers and brackets among them come out of place. Its layout calls
// `ordenarLinha` on every line once the line is aligned (a hook the bundle adds to it, see pacotes/emendas.mjs), in
// the layout worker and on the page alike: the glyphs keep their widths and their order in the line (the order of
// the text, by which a click finds its character), and their left edges become those of the visual order, the
// paragraph's own direction (the editor's paragraph style `direction`) as the base. A line that holds no
// right-to-left text in a left-to-right paragraph is left as it is.
//
// The algorithm is that of Unicode's UAX #9 for one paragraph, with the character classes of the scripts in use
// (Latin, Greek, Cyrillic, Hebrew, Arabic, Syriac, Thaana, N'Ko, the punctuation and symbol blocks) read from the
// ranges below, and the others from their general category. Explicit embeddings, overrides and isolates are
// honoured; a line is taken as its own paragraph (what a neutral at a line's edge resolves to may differ from the
// whole paragraph's).

// Bidirectional classes.
export const C = {
  L: 'L', R: 'R', AL: 'AL', EN: 'EN', ES: 'ES', ET: 'ET', AN: 'AN', CS: 'CS', NSM: 'NSM', BN: 'BN', B: 'B', S: 'S',
  WS: 'WS', ON: 'ON', LRE: 'LRE', LRO: 'LRO', RLE: 'RLE', RLO: 'RLO', PDF: 'PDF', LRI: 'LRI', RLI: 'RLI', FSI: 'FSI',
  PDI: 'PDI',
};

// [first, last, class], in order; code points outside them take a class from their general category.
const FAIXAS = [
  [0x00, 0x08, C.BN], [0x09, 0x09, C.S], [0x0a, 0x0a, C.B], [0x0b, 0x0b, C.S], [0x0c, 0x0c, C.WS], [0x0d, 0x0d, C.B],
  [0x0e, 0x1b, C.BN], [0x1c, 0x1e, C.B], [0x1f, 0x1f, C.S], [0x20, 0x20, C.WS], [0x21, 0x22, C.ON], [0x23, 0x25, C.ET],
  [0x26, 0x2a, C.ON], [0x2b, 0x2b, C.ES], [0x2c, 0x2c, C.CS], [0x2d, 0x2d, C.ES], [0x2e, 0x2f, C.CS], [0x30, 0x39, C.EN],
  [0x3a, 0x3a, C.CS], [0x3b, 0x40, C.ON], [0x5b, 0x60, C.ON], [0x7b, 0x7e, C.ON], [0x7f, 0x84, C.BN], [0x85, 0x85, C.B],
  [0x86, 0x9f, C.BN], [0xa0, 0xa0, C.CS], [0xa1, 0xa1, C.ON], [0xa2, 0xa5, C.ET], [0xa6, 0xa9, C.ON], [0xab, 0xac, C.ON],
  [0xad, 0xad, C.BN], [0xae, 0xaf, C.ON], [0xb0, 0xb1, C.ET], [0xb2, 0xb3, C.EN], [0xb4, 0xb4, C.ON], [0xb6, 0xb8, C.ON],
  [0xb9, 0xb9, C.EN], [0xbb, 0xbf, C.ON], [0xd7, 0xd7, C.ON], [0xf7, 0xf7, C.ON],
  [0x0300, 0x036f, C.NSM], [0x0483, 0x0489, C.NSM],
  [0x0590, 0x0590, C.R], [0x0591, 0x05bd, C.NSM], [0x05be, 0x05be, C.R], [0x05bf, 0x05bf, C.NSM], [0x05c0, 0x05c0, C.R],
  [0x05c1, 0x05c2, C.NSM], [0x05c3, 0x05c3, C.R], [0x05c4, 0x05c5, C.NSM], [0x05c6, 0x05c6, C.R], [0x05c7, 0x05c7, C.NSM],
  [0x05c8, 0x05ff, C.R],
  [0x0600, 0x0605, C.AN], [0x0606, 0x0607, C.ON], [0x0608, 0x0608, C.AL], [0x0609, 0x060a, C.ET], [0x060b, 0x060b, C.AL],
  [0x060c, 0x060c, C.CS], [0x060d, 0x060d, C.AL], [0x060e, 0x060f, C.ON], [0x0610, 0x061a, C.NSM], [0x061b, 0x064a, C.AL],
  [0x064b, 0x065f, C.NSM], [0x0660, 0x0669, C.AN], [0x066a, 0x066a, C.ET], [0x066b, 0x066c, C.AN], [0x066d, 0x066f, C.AL],
  [0x0670, 0x0670, C.NSM], [0x0671, 0x06d5, C.AL], [0x06d6, 0x06dc, C.NSM], [0x06dd, 0x06dd, C.AN], [0x06de, 0x06de, C.ON],
  [0x06df, 0x06e4, C.NSM], [0x06e5, 0x06e6, C.AL], [0x06e7, 0x06e8, C.NSM], [0x06e9, 0x06e9, C.ON], [0x06ea, 0x06ed, C.NSM],
  [0x06ee, 0x06ef, C.AL], [0x06f0, 0x06f9, C.EN], [0x06fa, 0x0710, C.AL], [0x0711, 0x0711, C.NSM], [0x0712, 0x072f, C.AL],
  [0x0730, 0x074a, C.NSM], [0x074b, 0x07a5, C.AL], [0x07a6, 0x07b0, C.NSM], [0x07b1, 0x07bf, C.AL], [0x07c0, 0x07ea, C.R],
  [0x07eb, 0x07f3, C.NSM], [0x07f4, 0x07ff, C.R], [0x0800, 0x085f, C.R], [0x0860, 0x08d2, C.AL], [0x08d3, 0x08e1, C.NSM],
  [0x08e2, 0x08e2, C.AN], [0x08e3, 0x08ff, C.NSM],
  [0x2000, 0x200a, C.WS], [0x200b, 0x200d, C.BN], [0x200e, 0x200e, C.L], [0x200f, 0x200f, C.R], [0x2010, 0x2027, C.ON],
  [0x2028, 0x2028, C.WS], [0x2029, 0x2029, C.B], [0x202a, 0x202a, C.LRE], [0x202b, 0x202b, C.RLE], [0x202c, 0x202c, C.PDF],
  [0x202d, 0x202d, C.LRO], [0x202e, 0x202e, C.RLO], [0x202f, 0x202f, C.CS], [0x2030, 0x2034, C.ET], [0x2035, 0x2043, C.ON],
  [0x2044, 0x2044, C.CS], [0x2045, 0x205e, C.ON], [0x205f, 0x205f, C.WS], [0x2060, 0x2064, C.BN], [0x2066, 0x2066, C.LRI],
  [0x2067, 0x2067, C.RLI], [0x2068, 0x2068, C.FSI], [0x2069, 0x2069, C.PDI], [0x206a, 0x206f, C.BN], [0x2070, 0x2070, C.EN],
  [0x2074, 0x2079, C.EN], [0x207a, 0x207b, C.ES], [0x207c, 0x207e, C.ON], [0x2080, 0x2089, C.EN], [0x208a, 0x208b, C.ES],
  [0x208c, 0x208e, C.ON], [0x20a0, 0x20cf, C.ET], [0x20d0, 0x20ff, C.NSM], [0x2212, 0x2212, C.ES], [0x2213, 0x2213, C.ET],
  [0x3000, 0x3000, C.WS], [0x3001, 0x3004, C.ON], [0x3008, 0x3020, C.ON],
  [0xfb1d, 0xfb1d, C.R], [0xfb1e, 0xfb1e, C.NSM], [0xfb1f, 0xfb28, C.R], [0xfb29, 0xfb29, C.ES], [0xfb2a, 0xfb4f, C.R],
  [0xfb50, 0xfd3d, C.AL], [0xfd3e, 0xfd3f, C.ON], [0xfd40, 0xfdff, C.AL], [0xfe00, 0xfe0f, C.NSM], [0xfe10, 0xfe19, C.ON],
  [0xfe20, 0xfe2f, C.NSM], [0xfe30, 0xfe4f, C.ON], [0xfe50, 0xfe50, C.CS], [0xfe51, 0xfe51, C.ON], [0xfe52, 0xfe52, C.CS],
  [0xfe54, 0xfe54, C.ON], [0xfe55, 0xfe55, C.CS], [0xfe56, 0xfe5e, C.ON], [0xfe5f, 0xfe5f, C.ET], [0xfe60, 0xfe61, C.ON],
  [0xfe62, 0xfe63, C.ES], [0xfe64, 0xfe66, C.ON], [0xfe68, 0xfe68, C.ON], [0xfe69, 0xfe6a, C.ET], [0xfe6b, 0xfe6b, C.ON],
  [0xfe70, 0xfefe, C.AL], [0xfeff, 0xfeff, C.BN], [0xff01, 0xff02, C.ON], [0xff03, 0xff05, C.ET], [0xff06, 0xff0a, C.ON],
  [0xff0b, 0xff0b, C.ES], [0xff0c, 0xff0c, C.CS], [0xff0d, 0xff0d, C.ES], [0xff0e, 0xff0f, C.CS], [0xff10, 0xff19, C.EN],
  [0xff1a, 0xff1a, C.CS], [0xff1b, 0xff20, C.ON], [0xff3b, 0xff40, C.ON], [0xff5b, 0xff65, C.ON], [0xffe0, 0xffe1, C.ET],
  [0xffe2, 0xffe4, C.ON], [0xffe5, 0xffe6, C.ET], [0xffe8, 0xffee, C.ON], [0xfff9, 0xfffd, C.ON],
  [0x10800, 0x10cff, C.R], [0x10d00, 0x10d3f, C.AL], [0x10d40, 0x10e5f, C.R], [0x10e60, 0x10e7e, C.AN], [0x10e7f, 0x10eff, C.R],
  [0x10f00, 0x10f2f, C.R], [0x10f30, 0x10f6f, C.AL], [0x10f70, 0x10fff, C.R], [0x1e800, 0x1ec6f, C.R], [0x1ec70, 0x1ecbf, C.AL],
  [0x1ecc0, 0x1ecff, C.R], [0x1ed00, 0x1ed4f, C.AL], [0x1ed50, 0x1edff, C.R], [0x1ee00, 0x1eeff, C.AL], [0x1ef00, 0x1efff, C.R],
];

export function classeBidi(cp) {
  let de = 0;
  let ate = FAIXAS.length - 1;
  while (de <= ate) {
    const meio = (de + ate) >> 1;
    const [a, b, c] = FAIXAS[meio];
    if (cp < a) ate = meio - 1;
    else if (cp > b) de = meio + 1;
    else return c;
  }
  const ch = String.fromCodePoint(cp);
  if (/\p{M}/u.test(ch)) return C.NSM;
  if (/[\p{L}\p{N}]/u.test(ch)) return C.L;
  if (/\p{Zs}/u.test(ch)) return C.WS;
  if (/[\p{Cc}\p{Cf}]/u.test(ch)) return C.BN;
  return C.ON;
}

// Bracket pairs (the opening one of each) and the characters a right-to-left run shows mirrored.
const PARES = new Map([['(', ')'], ['[', ']'], ['{', '}'], ['\u0f3a', '\u0f3b'], ['\u0f3c', '\u0f3d'], ['\u169b', '\u169c'],
  ['\u2045', '\u2046'], ['\u207d', '\u207e'], ['\u208d', '\u208e'], ['\u2308', '\u2309'], ['\u230a', '\u230b'], ['\u2329', '\u232a'],
  ['\u2768', '\u2769'], ['\u276a', '\u276b'], ['\u276c', '\u276d'], ['\u276e', '\u276f'], ['\u2770', '\u2771'], ['\u2772', '\u2773'],
  ['\u2774', '\u2775'], ['\u27e6', '\u27e7'], ['\u27e8', '\u27e9'], ['\u27ea', '\u27eb'], ['\u2983', '\u2984'], ['\u2985', '\u2986'],
  ['\u3008', '\u3009'], ['\u300a', '\u300b'], ['\u300c', '\u300d'], ['\u300e', '\u300f'], ['\u3010', '\u3011'], ['\u3014', '\u3015'],
  ['\u3016', '\u3017'], ['\u3018', '\u3019'], ['\u301a', '\u301b'], ['\ufe59', '\ufe5a'], ['\ufe5b', '\ufe5c'], ['\ufe5d', '\ufe5e'],
  ['\uff08', '\uff09'], ['\uff3b', '\uff3d'], ['\uff5b', '\uff5d'], ['\uff5f', '\uff60'], ['\uff62', '\uff63']]);
const FECHA = new Map([...PARES].map(([a, f]) => [f, a]));
const ESPELHO = new Map([...PARES, ...[['<', '>'], ['\u00ab', '\u00bb'], ['\u2039', '\u203a'], ['\u2264', '\u2265'], ['\u2208', '\u220b'],
  ['\u2282', '\u2283'], ['\u2286', '\u2287'], ['\u226a', '\u226b']]].flatMap(([a, b]) => [[a, b], [b, a]]));

// The mirror image of a character shown in a right-to-left run, or the character itself.
export const espelho = (ch) => ESPELHO.get(ch) ?? ch;

const PROFUNDIDADE_MAXIMA = 125;
const ehIsolante = (c) => c === C.LRI || c === C.RLI || c === C.FSI;
const ehForte = (c) => c === C.L || c === C.R || c === C.AL;
const ehNeutro = (c) => c === C.B || c === C.S || c === C.WS || c === C.ON || ehIsolante(c) || c === C.PDI;
const removido = (c) => c === C.BN || c === C.LRE || c === C.RLE || c === C.LRO || c === C.RLO || c === C.PDF;
const direcaoDe = (nivel) => (nivel % 2 ? C.R : C.L);

// The direction of the first strong character of classes[de, ate) outside isolates (rule P2), or null.
function primeiroForte(classes, de, ate) {
  let isolados = 0;
  for (let i = de; i < ate; i++) {
    const c = classes[i];
    if (ehIsolante(c)) isolados++;
    else if (c === C.PDI) { if (isolados > 0) isolados--; } else if (isolados === 0 && ehForte(c)) return c === C.L ? C.L : C.R;
  }
  return null;
}

// The matching PDI of each isolate initiator and the reverse (rule BD9), as index → index.
function paresDeIsolamento(classes) {
  const par = new Map();
  const pilha = [];
  classes.forEach((c, i) => {
    if (ehIsolante(c)) pilha.push(i);
    else if (c === C.PDI && pilha.length) {
      const j = pilha.pop();
      par.set(j, i);
      par.set(i, j);
    } else if (c === C.B) pilha.length = 0;
  });
  return par;
}

const comoForte = (c) => (c === C.EN || c === C.AN ? C.R : c);

// X1-X8: the explicit levels (into `niveis`) and the directions overrides force (into `tipos`).
function niveisExplicitos(original, tipos, niveis, base, isolamento) {
  const n = original.length;
  const pilha = [{ nivel: base, forcado: null, isolado: false }];
  let excessoIsolados = 0;
  let excessoEmbutidos = 0;
  let isoladosValidos = 0;
  const topo = () => pilha[pilha.length - 1];
  const proximo = (impar) => {
    const atual = topo().nivel;
    return impar ? (atual % 2 ? atual + 2 : atual + 1) : (atual % 2 ? atual + 1 : atual + 2);
  };
  for (let i = 0; i < n; i++) {
    const c = original[i];
    if (c === C.RLE || c === C.LRE || c === C.RLO || c === C.LRO) {
      const nivel = proximo(c === C.RLE || c === C.RLO);
      niveis[i] = topo().nivel;
      if (nivel <= PROFUNDIDADE_MAXIMA && excessoIsolados === 0 && excessoEmbutidos === 0) {
        pilha.push({ nivel, forcado: c === C.RLO ? C.R : c === C.LRO ? C.L : null, isolado: false });
      } else if (excessoIsolados === 0) excessoEmbutidos++;
    } else if (ehIsolante(c)) {
      niveis[i] = topo().nivel;
      if (topo().forcado) tipos[i] = topo().forcado;
      let rtl = c === C.RLI;
      if (c === C.FSI) rtl = primeiroForte(original, i + 1, isolamento.get(i) ?? n) === C.R;
      const nivel = proximo(rtl);
      if (nivel <= PROFUNDIDADE_MAXIMA && excessoIsolados === 0 && excessoEmbutidos === 0) {
        isoladosValidos++;
        pilha.push({ nivel, forcado: null, isolado: true });
      } else excessoIsolados++;
    } else if (c === C.PDI) {
      if (excessoIsolados > 0) excessoIsolados--;
      else if (isoladosValidos > 0) {
        excessoEmbutidos = 0;
        while (!topo().isolado) pilha.pop();
        pilha.pop();
        isoladosValidos--;
      }
      niveis[i] = topo().nivel;
      if (topo().forcado) tipos[i] = topo().forcado;
    } else if (c === C.PDF) {
      niveis[i] = topo().nivel;
      if (excessoIsolados > 0) continue;
      if (excessoEmbutidos > 0) excessoEmbutidos--;
      else if (!topo().isolado && pilha.length >= 2) pilha.pop();
    } else if (c === C.B) {
      niveis[i] = base;
    } else {
      niveis[i] = topo().nivel;
      if (c !== C.BN && topo().forcado) tipos[i] = topo().forcado;
    }
  }
}

// X10: the isolating run sequences (lists of indices), from the level runs of what X9 keeps.
function sequenciasIsolantes(original, niveis, isolamento) {
  const n = original.length;
  const mantidos = [];
  for (let i = 0; i < n; i++) if (!removido(original[i])) mantidos.push(i);
  const corridas = [];
  for (const i of mantidos) {
    const ultima = corridas[corridas.length - 1];
    if (ultima && niveis[ultima[ultima.length - 1]] === niveis[i]) ultima.push(i);
    else corridas.push([i]);
  }
  const corridaDe = new Map();
  corridas.forEach((r, k) => corridaDe.set(r[0], k));
  const sequencias = [];
  corridas.forEach((r) => {
    const primeiro = r[0];
    if (original[primeiro] === C.PDI && isolamento.has(primeiro)) return; // continues an earlier sequence
    const seq = [...r];
    let fim = r[r.length - 1];
    while (ehIsolante(original[fim]) && isolamento.has(fim)) {
      const k = corridaDe.get(isolamento.get(fim));
      if (k === undefined) break;
      seq.push(...corridas[k]);
      fim = corridas[k][corridas[k].length - 1];
    }
    sequencias.push(seq);
  });
  return sequencias;
}

// W1-W7 on the types `t` of one isolating run sequence that starts after `sos`.
function regrasFracas(t, sos) {
  const m = t.length;
  // W1
  for (let k = 0; k < m; k++) {
    if (t[k] !== C.NSM) continue;
    const antes = k ? t[k - 1] : sos;
    t[k] = ehIsolante(antes) || antes === C.PDI ? C.ON : antes;
  }
  // W2, W3
  let forte = sos;
  for (let k = 0; k < m; k++) {
    if (t[k] === C.EN && forte === C.AL) t[k] = C.AN;
    if (ehForte(t[k])) forte = t[k];
  }
  for (let k = 0; k < m; k++) if (t[k] === C.AL) t[k] = C.R;
  // W4
  for (let k = 1; k < m - 1; k++) {
    if (t[k] === C.ES && t[k - 1] === C.EN && t[k + 1] === C.EN) t[k] = C.EN;
    else if (t[k] === C.CS && t[k - 1] === t[k + 1] && (t[k - 1] === C.EN || t[k - 1] === C.AN)) t[k] = t[k - 1];
  }
  // W5
  for (let k = 0; k < m; k++) {
    if (t[k] !== C.ET) continue;
    let fim = k;
    while (fim < m && t[fim] === C.ET) fim++;
    if ((k > 0 && t[k - 1] === C.EN) || (fim < m && t[fim] === C.EN)) for (let q = k; q < fim; q++) t[q] = C.EN;
    k = fim - 1;
  }
  // W6
  for (let k = 0; k < m; k++) if (t[k] === C.ES || t[k] === C.ET || t[k] === C.CS) t[k] = C.ON;
  // W7
  forte = sos;
  for (let k = 0; k < m; k++) {
    if (t[k] === C.EN && forte === C.L) t[k] = C.L;
    if (t[k] === C.L || t[k] === C.R) forte = t[k];
  }
}

// N0: the bracket pairs of one sequence (`seq`, its types `t`) take the embedding direction `e`, or the direction
// before them, from the strong types between them.
function paresDeColchetes(texto, seq, original, t, e, sos) {
  const m = t.length;
  const pares = [];
  const abertos = [];
  for (let k = 0; k < m; k++) {
    if (t[k] !== C.ON) continue;
    const ch = texto[seq[k]];
    if (PARES.has(ch)) {
      if (abertos.length >= 63) break;
      abertos.push({ k, fecha: PARES.get(ch) });
    } else if (FECHA.has(ch)) {
      for (let q = abertos.length - 1; q >= 0; q--) {
        if (abertos[q].fecha === ch) {
          pares.push([abertos[q].k, k]);
          abertos.length = q;
          break;
        }
      }
    }
  }
  pares.sort((a, b) => a[0] - b[0]);
  for (const [a, f] of pares) {
    let achouE = false;
    let achouO = false;
    for (let k = a + 1; k < f; k++) {
      const s = comoForte(t[k]);
      if (s === e) achouE = true;
      else if (s === C.L || s === C.R) achouO = true;
    }
    let novo = null;
    if (achouE) novo = e;
    else if (achouO) {
      let antes = sos;
      for (let k = a - 1; k >= 0; k--) {
        const s = comoForte(t[k]);
        if (s === C.L || s === C.R) { antes = s; break; }
      }
      novo = antes !== e ? antes : e;
    }
    if (!novo) continue;
    for (const k of [a, f]) {
      t[k] = novo;
      for (let q = k + 1; q < m && original[seq[q]] === C.NSM; q++) t[q] = novo;
    }
  }
}

// N1, N2: a run of neutrals takes the direction of the strong types around it when they agree, else `e`.
function neutros(t, sos, eos, e) {
  const m = t.length;
  for (let k = 0; k < m; k++) {
    if (!ehNeutro(t[k])) continue;
    let fim = k;
    while (fim < m && ehNeutro(t[fim])) fim++;
    const antes = k ? comoForte(t[k - 1]) : sos;
    const depois = fim < m ? comoForte(t[fim]) : eos;
    const direcao = antes === depois && (antes === C.L || antes === C.R) ? antes : e;
    for (let q = k; q < fim; q++) t[q] = direcao;
    k = fim - 1;
  }
}

// The resolved embedding level of each character of `texto` (a string: one level per UTF-16 unit, the units of a
// code point sharing its level), in a paragraph of level `base` (0 left to right, 1 right to left). `classes`
// gives each unit's class instead of reading it from the text (the second unit of a pair takes BN).
export function niveisBidi(texto, base, classes = classesDe(texto)) {
  const n = classes.length;
  const original = classes.slice();
  const tipos = classes.slice();
  const niveis = new Array(n).fill(base);
  const isolamento = paresDeIsolamento(original);

  niveisExplicitos(original, tipos, niveis, base, isolamento);

  const sequencias = sequenciasIsolantes(original, niveis, isolamento);

  // The levels X1-X8 gave (what sos and eos are taken from, whatever I1 and I2 make of them).
  const explicitos = niveis.slice();
  const nivelAntes = (i) => {
    for (let j = i - 1; j >= 0; j--) if (!removido(original[j])) return explicitos[j];
    return base;
  };
  const nivelDepois = (i) => {
    for (let j = i + 1; j < n; j++) if (!removido(original[j])) return explicitos[j];
    return base;
  };

  for (const seq of sequencias) {
    const nivel = niveis[seq[0]];
    const sos = direcaoDe(Math.max(nivel, nivelAntes(seq[0])));
    const ultimo = seq[seq.length - 1];
    const eos = direcaoDe(Math.max(nivel, ehIsolante(original[ultimo]) ? base : nivelDepois(ultimo)));
    const t = seq.map((i) => tipos[i]);
    regrasFracas(t, sos);
    // N0: bracket pairs.
    const e = direcaoDe(nivel);
    paresDeColchetes(texto, seq, original, t, e, sos);
    neutros(t, sos, eos, e);
    // I1, I2
    seq.forEach((i, k) => {
      const c = t[k];
      if (niveis[i] % 2 === 0) { if (c === C.R) niveis[i] += 1; else if (c === C.AN || c === C.EN) niveis[i] += 2; } else if (c === C.L || c === C.EN || c === C.AN) niveis[i] += 1;
    });
  }

  // Removed characters take the level of the one before them (they show nothing).
  for (let i = 0; i < n; i++) if (removido(original[i])) niveis[i] = i ? niveis[i - 1] : base;
  // L1: separators, and the white space before them and at the end, go back to the paragraph's level.
  let final = true;
  for (let i = n - 1; i >= 0; i--) {
    const c = original[i];
    if (c === C.S || c === C.B) { niveis[i] = base; final = true; } else if (final && (c === C.WS || ehIsolante(c) || c === C.PDI || removido(c))) niveis[i] = base;
    else final = false;
  }
  return niveis;
}

// Each UTF-16 unit's class: a pair's second unit is BN (it takes the level of the first).
export function classesDe(texto) {
  const r = [];
  for (let i = 0; i < texto.length; i++) {
    const cp = texto.codePointAt(i);
    r.push(classeBidi(cp));
    if (cp > 0xffff) { r.push(C.BN); i++; }
  }
  return r;
}

// The visual order of items with these levels (rule L2): their indices, left to right.
export function ordemVisual(niveis) {
  const ordem = niveis.map((_, i) => i);
  if (!niveis.length) return ordem;
  const maior = Math.max(...niveis);
  let menorImpar = Infinity;
  for (const v of niveis) if (v % 2 && v < menorImpar) menorImpar = v;
  for (let nivel = maior; nivel >= menorImpar; nivel--) {
    for (let i = 0; i < ordem.length; i++) {
      if (niveis[ordem[i]] < nivel) continue;
      let fim = i;
      while (fim < ordem.length && niveis[ordem[fim]] >= nivel) fim++;
      ordem.splice(i, fim - i, ...ordem.slice(i, fim).reverse());
      i = fim;
    }
  }
  return ordem;
}

// --- the laid-out line ---

// The editor's glyph kinds, horizontal alignments and right-to-left direction.
const GLIFO_LISTA = 2;
const GLIFO_TAB = 4;
const ALINHA = { NENHUM: 0, JUSTIFICADO: 4, AMBOS: 5, DISTRIBUIDO: 6 };
const DIRECAO_RTL = 2;
// Right-to-left characters and controls: a left-to-right line with none of them needs nothing.
const TEM_RTL = /[\u0590-\u08ff\u200f\u202b\u202e\u2067\ufb1d-\ufdff\ufe70-\ufefe]|[\ud802\ud803\ud83a\ud83b]/;

// The text a glyph stands for in the algorithm: the paragraph mark is a paragraph separator, a picture or another
// object a neutral, a tab a segment separator.
function textoDoGlifo(g) {
  if (g.glyphType === GLIFO_TAB) return '\t';
  const c = g.qelConteudo ?? g.content ?? '';
  if (c === '\r') return '\u2029';
  if (c === '\b' || c === '\ufffc') return '\ufffc';
  return c;
}

// Puts the glyphs of `linha` (a line the editor laid out and aligned) where the visual order of its text wants them,
// in the paragraph whose resolved style is `estilo`. A list's number or bullet stays at the line's start.
export function ordenarLinha(linha, estilo) {
  const rtl = estilo?.direction === DIRECAO_RTL;
  for (const divisao of linha?.divides || []) {
    const glifos = divisao.glyphGroup || [];
    if (!glifos.length) continue;
    const textos = glifos.map(textoDoGlifo);
    if (!rtl && !TEM_RTL.test(textos.join(''))) continue;
    // A glyph's level is that of its first character that shows (its characters share one).
    const marcador = glifos[0].glyphType === GLIFO_LISTA ? 1 : 0;
    const texto = textos.slice(marcador).join('');
    const niveis = niveisBidi(texto, rtl ? 1 : 0);
    const classes = classesDe(texto);
    const doGlifo = [];
    let pos = 0;
    for (let k = marcador; k < glifos.length; k++) {
      const n = textos[k].length;
      let nivel = null;
      for (let q = pos; q < pos + n; q++) if (!removido(classes[q])) { nivel = niveis[q]; break; }
      doGlifo.push(nivel ?? (pos > 0 ? niveis[pos - 1] : rtl ? 1 : 0));
      pos += n;
    }
    // White space at the line's end goes where the paragraph ends: for a right-to-left one, left of its text and
    // outside it, so the text stays where the editor aligned the line.
    let fimDoTexto = glifos.length;
    while (fimDoTexto > marcador && /^[\s\u2029]*$/.test(textos[fimDoTexto - 1])) fimDoTexto--;
    const ordem = ordemVisual(doGlifo).map((k) => k + marcador);
    const inicio = Math.min(...glifos.map((g) => g.left));
    const sobra = rtl ? glifos.slice(fimDoTexto).reduce((s, g) => s + g.width, 0) : 0;
    let x = inicio - sobra;
    const noLugar = [];
    if (marcador && !rtl) noLugar.push(glifos[0]);
    for (const k of ordem) noLugar.push(glifos[k]);
    if (marcador && rtl) noLugar.push(glifos[0]);
    for (const g of noLugar) {
      g.left = x;
      x += g.width;
    }
    // Brackets and the like in a right-to-left run are shown as their mirror images.
    glifos.forEach((g, k) => {
      if (k < marcador) return;
      const original = g.qelConteudo ?? g.content;
      if (typeof original !== 'string' || original.length !== 1 || !ESPELHO.has(original)) return;
      g.qelConteudo = original;
      g.content = doGlifo[k - marcador] % 2 ? espelho(original) : original;
    });
    // A justified right-to-left paragraph's last line (and any line the editor did not stretch) ends at the right.
    const alinhamento = estilo?.horizontalAlign ?? ALINHA.NENHUM;
    if (rtl && !divisao.isFull && [ALINHA.NENHUM, ALINHA.JUSTIFICADO, ALINHA.AMBOS, ALINHA.DISTRIBUIDO].includes(alinhamento)
        && Number.isFinite(divisao.width)) {
      const largura = glifos.slice(0, fimDoTexto).reduce((s, g) => s + g.width, 0);
      divisao.paddingLeft = Math.max(0, divisao.width - largura);
    }
  }
}

// Has the editor's layout (which looks for it here, see pacotes/emendas.mjs) call ordenarLinha.
export function instalarOrdemVisual(alvo = globalThis) {
  alvo.__qelOrdenarLinha = ordenarLinha;
}
