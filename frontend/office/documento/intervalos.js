// The editor's lookup of the paragraphs a selection touches, made to look only near the selection.
//
// The editor's toolbar asks, whenever the open document or the selection changes, which paragraphs the selection
// touches (for the list buttons' state, the paragraph style, the alignment): its lookup first copies every paragraph
// of the document with its start found by walking back through the text, then keeps those in the range. In a long
// document (40,000 paragraphs) that is a quarter of a second of the page's time at the open and at every move of the
// caret. The paragraphs are in the order of the text, so the ones a range touches are a run of them: the first that
// ends at or after the range's start up to the first that ends at or after its end. The lookup is given only that
// run (of every range, for several), which gives the very same list, with the same objects shared between ranges.
// Where the paragraphs are out of order or a range is reversed, the editor's own lookup runs as it is.

// First index in `paragrafos` (ordered) whose paragraph mark is at or after `posicao`.
function primeiroDesde(paragrafos, posicao) {
  let de = 0;
  let ate = paragrafos.length;
  while (de < ate) {
    const meio = (de + ate) >> 1;
    if (paragrafos[meio].startIndex < posicao) de = meio + 1;
    else ate = meio;
  }
  return de;
}

const emOrdem = (paragrafos) => {
  for (let k = 1; k < paragrafos.length; k++) if (!(paragrafos[k - 1].startIndex < paragrafos[k].startIndex)) return false;
  return true;
};

const valido = (r) => Number.isFinite(r?.startOffset) && Number.isFinite(r?.endOffset) && r.startOffset <= r.endOffset;

// The run of paragraphs the ranges touch, as [from, to) in `paragrafos`, or null when the narrowing does not hold.
function trecho(intervalos, paragrafos) {
  if (!Array.isArray(paragrafos) || !intervalos.every(valido) || !emOrdem(paragrafos)) return null;
  let de = paragrafos.length;
  let ate = 0;
  for (const r of intervalos) {
    de = Math.min(de, primeiroDesde(paragrafos, r.startOffset));
    ate = Math.max(ate, Math.min(primeiroDesde(paragrafos, r.endOffset), paragrafos.length - 1) + 1);
  }
  return de < ate ? [de, ate] : [0, 0];
}

// Replaces the editor's range lookups (`BuildTextUtils.range` of its core) by the narrowed ones; each keeps the
// editor's own as `.original`.
export function estreitarIntervalos(BuildTextUtils) {
  const range = BuildTextUtils?.range;
  const umOriginal = range?.getParagraphsInRange;
  const variosOriginal = range?.getParagraphsInRanges;
  if (typeof umOriginal !== 'function' || typeof variosOriginal !== 'function') {
    console.error('editor de documentos: a busca de parágrafos do editor mudou; fica como o editor a faz');
    return;
  }
  if (umOriginal.original) return;
  const um = function (intervalo, paragrafos, texto, prontos) {
    const t = prontos === undefined ? trecho([intervalo], paragrafos) : null;
    return t ? umOriginal.call(this, intervalo, paragrafos.slice(...t), texto) : umOriginal.call(this, intervalo, paragrafos, texto, prontos);
  };
  const varios = function (intervalos, paragrafos, texto) {
    const t = Array.isArray(intervalos) ? trecho(intervalos, paragrafos) : null;
    return t ? variosOriginal.call(this, intervalos, paragrafos.slice(...t), texto) : variosOriginal.call(this, intervalos, paragrafos, texto);
  };
  um.original = umOriginal;
  varios.original = variosOriginal;
  range.getParagraphsInRange = um;
  range.getParagraphsInRanges = varios;
}
