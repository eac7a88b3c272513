// The page's tooltips go to the back end, which shows them inside the window (dicas_gtk.cpp): the title of the
// element under the pointer (the nearest one that has the attribute, as the browser reads it), or an empty text
// when there is none, each time it changes; also when the title of that element changes or it leaves the page.
(() => {
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelDica;
  if (!canal) return;
  let sob = null;
  let dito = '';
  const dizer = (texto) => {
    if (texto === dito) return;
    dito = texto;
    canal.postMessage(texto);
  };
  const tituloDe = (alvo) => {
    for (let el = alvo; el && el.nodeType === 1; el = el.parentElement) {
      const t = el.getAttribute('title');
      if (t !== null) return t.replace(/\s+/g, ' ').trim();
    }
    return '';
  };
  const conferir = () => dizer(sob && sob.isConnected ? tituloDe(sob) : '');
  addEventListener('mouseover', (ev) => { sob = ev.target; conferir(); }, true);
  addEventListener('mouseout', (ev) => { if (!ev.relatedTarget) { sob = null; conferir(); } }, true);
  new MutationObserver(conferir).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
})();
