// The page's tooltips go to the back end, which shows them inside the window (dicas_gtk.cpp): the title of the
// element under the pointer (the nearest one that has the attribute, as the browser reads it), or an empty text
// when there is none, each time it changes; also when the title of that element changes or it leaves the page.
// An element inside a panel marked data-dica-ao-lado (a popup of several rows) sends {texto, caixa: [x, y, largura,
// altura]} instead, the panel's box in the page's pixels: its tooltip goes beside the panel, not over its rows.
(() => {
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelDica;
  if (!canal) return;
  let sob = null;
  let dito = '';
  const dizer = (texto, caixa) => {
    const chave = caixa ? texto + '\n' + caixa.join(',') : texto;
    if (chave === dito) return;
    dito = chave;
    canal.postMessage(caixa && texto ? { texto, caixa } : texto);
  };
  const caixaDe = (alvo) => {
    const painel = alvo && alvo.closest ? alvo.closest('[data-dica-ao-lado]') : null;
    if (!painel) return null;
    const r = painel.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round);
  };
  const tituloDe = (alvo) => {
    for (let el = alvo; el && el.nodeType === 1; el = el.parentElement) {
      const t = el.getAttribute('title');
      if (t !== null) return t.replace(/\s+/g, ' ').trim();
    }
    return '';
  };
  const conferir = () => (sob && sob.isConnected ? dizer(tituloDe(sob), caixaDe(sob)) : dizer(''));
  addEventListener('mouseover', (ev) => { sob = ev.target; conferir(); }, true);
  addEventListener('mouseout', (ev) => { if (!ev.relatedTarget) { sob = null; conferir(); } }, true);
  new MutationObserver(conferir).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
})();
