// The hand keyboard's painter, one copy for both places that show it: the shell page's own #tecladoMao (when there
// is no cursor window) and the cursor window's #teclado. The shell sends a payload:
//   { aberto: false }  or  { aberto: true, chave, html, estados: [{ c, h }] in key order, faixa }
// Within one layout (the same `chave`) only the keys' classes and labels and the suggestion strip that changed are
// touched, so a key press repaints one key instead of rebuilding the keyboard (no flicker, no lost animation).
(function (global) {
  'use strict';
  const SAIDA_MS = 220;

  function aplicarTeclado(raiz, p) {
    if (!raiz) return;
    clearTimeout(raiz._vtRemover);
    raiz._vtRemover = null;
    const corpo = raiz.querySelector('.vtCorpo');
    const mostrado = !!corpo && !corpo.classList.contains('vtSaindo');
    if (!p || !p.aberto) {
      if (!mostrado) return;
      corpo.classList.add('vtSaindo');
      raiz._vtRemover = setTimeout(() => {
        raiz._vtRemover = null;
        raiz.replaceChildren();
        raiz._vtChave = null;
      }, SAIDA_MS);
      return;
    }
    const estados = Array.isArray(p.estados) ? p.estados : [];
    if (mostrado && raiz._vtChave === p.chave) {
      const teclas = corpo.querySelectorAll('.vtK');
      const n = Math.min(teclas.length, estados.length);
      for (let i = 0; i < n; i++) {
        const el = teclas[i];
        const e = estados[i] || {};
        if (typeof e.c === 'string' && el.className !== e.c) el.className = e.c;
        if (typeof e.h === 'string' && el._vtH !== e.h) {
          el.innerHTML = e.h;
          el._vtH = e.h;
        }
      }
      const faixa = corpo.querySelector('.vtFaixa');
      if (faixa && typeof p.faixa === 'string' && faixa._vtF !== p.faixa) {
        faixa.innerHTML = p.faixa;
        faixa._vtF = p.faixa;
      }
      return;
    }
    raiz.innerHTML = typeof p.html === 'string' ? p.html : '';
    raiz._vtChave = p.chave;
    const novo = raiz.querySelector('.vtCorpo');
    if (!novo) return;
    // Only the page or the place changed: no second entrance.
    if (mostrado) novo.classList.add('vtSemAnim');
    const teclas = novo.querySelectorAll('.vtK');
    for (let i = 0; i < teclas.length && i < estados.length; i++) teclas[i]._vtH = estados[i] && estados[i].h;
    const faixa = novo.querySelector('.vtFaixa');
    if (faixa) faixa._vtF = typeof p.faixa === 'string' ? p.faixa : faixa.innerHTML;
  }

  global.aplicarTeclado = aplicarTeclado;
})(typeof window !== 'undefined' ? window : globalThis);
