// ---- no text cursor left blinking in a field that is not drawn ----
// When a focused field stops being drawn (its view or modal hidden, a site laid over the stage), the engine takes
// the focus from it but leaves the selection's caret inside it, and a caret in a field blinks whether or not anyone
// can see it: a repaint of this page and a frame of the whole window twice a second, for as long as nothing else
// takes the focus. A blur of our own clears the caret; this clears the one the engine leaves behind, once the focus
// has settled (a move from one field to another passes through no focus at all).

// The field that holds a collapsed selection, or null. A caret in plain text is drawn nowhere and blinks nowhere.
export function campoDoCursor(sel) {
  if (!sel || sel.type !== 'Caret' || !sel.anchorNode) return null;
  const n = sel.anchorNode;
  // A caret inside a text field is reported at the field's place in its parent.
  const el = n.nodeType === 1 ? (n.childNodes[sel.anchorOffset] || n) : n.parentElement;
  if (!el || el.nodeType !== 1) return null;
  if (el.matches('input, textarea')) return el;
  return el.isContentEditable ? el : null;
}

function soltarCursorSemFoco() {
  const foco = document.activeElement;
  if (foco && foco !== document.body && foco !== document.documentElement) return;
  const sel = getSelection();
  if (campoDoCursor(sel)) sel.removeAllRanges();
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  document.addEventListener('focusout', () => setTimeout(soltarCursorSemFoco, 0), true);
}
