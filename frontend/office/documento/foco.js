// Text typed while the keyboard's focus is outside the editor, but its caret is in it.
//
// The editor takes text through a hidden editable element of its own, which it empties whenever that element gets the
// focus. WebKit puts what a key types where the page's selection is, also while the focus is on another element (a
// button of the bar, the close question): the selection is still in the editor's element, so the text goes there, and
// the element gets the focus in the middle of that insertion; the editor emptied it before it read the text, and the
// character was lost (a word typed right before Ctrl+W, whose last keys reach the page after the close question took
// the focus, lost one of them). Such an insertion now gives the element the focus first, so the editor has emptied it
// before the text comes.

// The editor's own text input (the office suite marks it so).
const ehEntradaDoEditor = (el) => el instanceof HTMLElement && el.isContentEditable && el.dataset.uComp === 'editor';

export function focarAntesDeInserir() {
  window.addEventListener('beforeinput', (e) => {
    const alvo = e.target;
    if (!ehEntradaDoEditor(alvo) || alvo === document.activeElement) return;
    alvo.focus({ preventScroll: true });
  }, true);
}
