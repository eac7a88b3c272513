// Keys that come in the middle of a click go where the click puts the caret.
//
// The editor puts the caret of a click when the button comes up (a press that moves on is a selection). The web
// engine hands mouse and key events to the page through queues of their own, each waiting for the page to take
// its last event: while the page is busy (a long document being laid out), a key typed right after a click can
// reach it between the press and the release, and went where the caret was before the click (the release, and
// the caret, came after). A key that comes while a click (a press on the editor that has not moved) is still
// waiting for its release finishes that click first: the release is given to the editor right there, where the
// button went down, and the key follows. The real release, when it comes, finds no click to finish.

// A press whose pointer moved farther than this is a selection being drawn, not a click (the editor's own measure).
const ARRASTO_PX = 3;

export function terminarCliqueAntesDasTeclas(area) {
  let clique = null; // the press waiting for its release: {alvo, evento}
  const terminar = () => {
    if (!clique) return;
    const { alvo, evento: e } = clique;
    clique = null;
    alvo.dispatchEvent(new PointerEvent('pointerup', {
      bubbles: true, cancelable: true, composed: true, view: window, clientX: e.clientX, clientY: e.clientY,
      screenX: e.screenX, screenY: e.screenY, pointerId: e.pointerId, pointerType: e.pointerType, isPrimary: e.isPrimary,
      button: e.button, buttons: 0, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
    }));
  };
  area.addEventListener('pointerdown', (e) => {
    clique = e.isTrusted && e.button === 0 && e.target instanceof HTMLCanvasElement ? { alvo: e.target, evento: e } : null;
  }, true);
  window.addEventListener('pointermove', (e) => {
    if (clique && Math.hypot(e.clientX - clique.evento.clientX, e.clientY - clique.evento.clientY) >= ARRASTO_PX) clique = null;
  }, true);
  for (const tipo of ['pointerup', 'pointercancel']) window.addEventListener(tipo, (e) => { if (e.isTrusted) clique = null; }, true);
  // Before the editor sees the key (its shortcuts and its text input listen further in).
  window.addEventListener('keydown', terminar, true);
  window.addEventListener('beforeinput', terminar, true);
}
