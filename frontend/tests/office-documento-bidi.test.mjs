// The bidirectional algorithm the document editor lays right-to-left lines out with (documento/bidi.js), against the
// browser's own: each text, in a paragraph of each direction, is put on a page one character to an element and the
// order the browser draws them in is the one the algorithm must give. Then a laid-out line as the editor hands it
// over (glyphs with widths, left to right in the order of the text) is put in visual order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { ordenarLinha } from '../office/documento/bidi.js';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor);
  await pagina.goto(`${servidor.url}/office/index.html?tipo=doc`);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const TEXTOS = [
  // From a real Arabic document: a number with a year in brackets, a document symbol between direction marks.
  'التعليق العام رقم 20(2016) بشأن إعمال حقوق الطفل',
  'الفصل 3: \u200eCRC/C/GC/20\u200f اللجنة',
  'CRC/C/GC/20*',
  '\u200eلجنة حقوق الطفل\u200f',
  '٢٠١٦ م، في الفقرة ١٢-١٥',
  'السعر 25.5% فقط، أو $30 للجميع.',
  '+972-3-1234567 هاتف',
  'abc אבג def',
  'abc אבג 123 def',
  'אבג (abc) דהו',
  'هذا (test [مثال] هنا) فقط',
  'a (b [c] d) e',
  '1. البند الأول: نص',
  '- 5 - 6',
  'أ \u2066abc 123\u2069 ب',
  'ب \u2067abc אבג\u2069 c',
  'abc \u202bאבג 123\u202c def',
  'abc \u202eabc\u202c def',
  'ا\tب\tc',
  'Word (في النص) here.',
  'قال: "مرحبا" ثم مشى.  ',
];

// The visual order of the characters of `texto` as the browser draws it in a paragraph of direction `dir`: the
// indices of the characters that show, left to right, and those that do not (format characters, and the second
// letter of a ligature such as lam-alef, which the first one draws).
function ordemDoNavegador(texto, dir) {
  return pagina.evaluate(([t, d]) => {
    const caixa = document.createElement('div');
    caixa.dir = d;
    caixa.style.cssText = 'position:absolute;left:0;top:0;white-space:pre;font:20px sans-serif;width:max-content';
    const pedacos = [];
    for (let i = 0; i < t.length; i++) {
      const s = document.createElement('span');
      s.textContent = t[i];
      caixa.append(s);
      pedacos.push(s);
    }
    document.body.append(caixa);
    const medidos = pedacos.map((s, i) => ({ i, x: s.getBoundingClientRect().left, w: s.getBoundingClientRect().width }));
    caixa.remove();
    return {
      ordem: medidos.filter((p) => p.w > 0.01).sort((a, b) => a.x - b.x || a.i - b.i).map((p) => p.i),
      invisiveis: medidos.filter((p) => p.w <= 0.01).map((p) => p.i),
    };
  }, [texto, dir]);
}

// The same by our algorithm, through the layout step: one glyph per character, each as wide as one unit.
function ordemNossa(texto, dir) {
  const glifos = [...texto].map((c) => ({ content: c, width: 1, left: 0, glyphType: 0 }));
  glifos.forEach((g, k) => { g.left = k; });
  ordenarLinha({ divides: [{ glyphGroup: glifos, width: Infinity, isFull: true }] }, { direction: dir === 'rtl' ? 2 : 1 });
  return glifos.map((g, i) => ({ i, x: g.left, c: texto[i] }))
    .filter((g) => !/[\u200b-\u200f\u202a-\u202e\u2066-\u2069]/.test(g.c))
    .sort((a, b) => a.x - b.x).map((g) => g.i);
}

test('a ordem visual dos caracteres é a que o navegador desenha, nas duas direções de parágrafo', async () => {
  const erradas = [];
  for (const texto of TEXTOS) {
    for (const dir of ['ltr', 'rtl']) {
      // White space at the line's end has no place of its own in the browser's drawing (it hangs past the edge).
      const { ordem, invisiveis } = await ordemDoNavegador(texto, dir);
      const semFim = (lista) => lista.filter((i) => i < texto.trimEnd().length && !invisiveis.includes(i));
      const nossa = semFim(ordemNossa(texto, dir));
      const doNavegador = semFim(ordem);
      if (JSON.stringify(nossa) !== JSON.stringify(doNavegador)) erradas.push(`${dir} ${JSON.stringify(texto)}: ${nossa} em vez de ${doNavegador}`);
    }
  }
  assert.deepEqual(erradas, []);
});

test('uma linha posta na ordem visual: larguras mantidas, a marca de lista no começo, os parênteses espelhados, o fim à direita', () => {
  const linha = (conteudos, extra = {}) => {
    let x = 0;
    const glifos = conteudos.map(([c, w, glyphType = 0]) => { const g = { content: c, width: w, left: x, glyphType }; x += w; return g; });
    return { divides: [{ glyphGroup: glifos, width: 100, isFull: false, paddingLeft: 0, ...extra }] };
  };
  // A right-to-left line of a numbered list: the number on the right, then the words from the right.
  const l = linha([['1.', 10, 2], ['أ', 5], [' ', 2], ['(', 2], ['ب', 5], [')', 2], [' ', 2], ['\r', 0]]);
  ordenarLinha(l, { direction: 2, horizontalAlign: 4 });
  const [numero, a, espaco, abre, b, fecha] = l.divides[0].glyphGroup;
  assert.equal(numero.left, 16); // right of the text (16 wide: the trailing space goes left of it, outside)
  assert.ok(a.left > b.left && b.left > 0, 'as palavras da direita para a esquerda');
  assert.deepEqual([abre.content, fecha.content], [')', '(']); // drawn mirrored in a right-to-left run
  assert.ok(abre.left > b.left && fecha.left < b.left);
  assert.equal(espaco.width, 2);
  // A justified paragraph's last line ends at the right: 100 wide, 26 of glyphs but the trailing space.
  assert.equal(l.divides[0].paddingLeft, 74);
  // Laid out again from the same glyphs (the editor may align a line twice), the same places.
  const antes = l.divides[0].glyphGroup.map((g) => [g.content, g.left]);
  let x = 0;
  for (const g of l.divides[0].glyphGroup) { g.left = x; x += g.width; }
  ordenarLinha(l, { direction: 2, horizontalAlign: 4 });
  assert.deepEqual(l.divides[0].glyphGroup.map((g) => [g.content, g.left]), antes);
  // A left-to-right line without right-to-left text is left alone.
  const latina = linha([['a', 5], [' ', 2], ['(b)', 9]]);
  ordenarLinha(latina, { direction: 1 });
  assert.deepEqual(latina.divides[0].glyphGroup.map((g) => g.left), [0, 5, 7]);
});
