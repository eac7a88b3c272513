// A part of a page that brings its own style sheet puts it into the document once, however often it is shown.
const postos = new Set();

export function porEstiloUmaVez(texto) {
  if (postos.has(texto)) return;
  postos.add(texto);
  const s = document.createElement('style');
  s.textContent = texto;
  document.head.append(s);
}
