// ---- pieces of the search results page that other answers (the trail card and view) draw with ----

// n grey placeholder blocks that shimmer while their content is on its way.
const esqueletos = (n) => '<div class="esqueleto"></div>'.repeat(Math.max(0, Math.trunc(Number(n) || 0)));

// Every element under `raiz` carrying a data-abrir address opens it in a site tab; the click goes no further, so
// a link inside a clickable card does not also click the card. Bound once per element.
function ligarAbrir(raiz) {
  if (!raiz) return;
  for (const el of $$('[data-abrir]', raiz)) {
    if (el.dataset.abrirLigado) continue;
    el.dataset.abrirLigado = '1';
    el.addEventListener('click', (ev) => {
      ev.stopPropagation();
      ganchos.abrirSite(el.dataset.abrir);
    });
  }
}
