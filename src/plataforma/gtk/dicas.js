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
  const donoDe = (alvo) => {
    for (let el = alvo; el && el.nodeType === 1; el = el.parentElement) if (el.hasAttribute('title')) return el;
    return null;
  };
  const tituloDe = (alvo) => {
    const dono = donoDe(alvo);
    return dono ? dono.getAttribute('title').replace(/\s+/g, ' ').trim() : '';
  };
  // A press, a key or the wheel puts the tooltip of the control under the pointer away until the pointer reaches
  // another one, as the back end does when it sees them. Said from here too: the pointer's arrival on a control and
  // the press that follows at once reach the page in that order, but the text this page sends for the arrival can
  // reach the back end after it saw the press, and it would put up the tooltip of a control just pressed (over the
  // menu it opened).
  let calado = null;
  const conferir = () => {
    if (!sob || !sob.isConnected) return dizer('');
    const dono = donoDe(sob);
    if (dono && dono === calado) return dizer('');
    calado = null;
    return dizer(tituloDe(sob), caixaDe(sob));
  };
  const calar = () => {
    calado = sob && sob.isConnected ? donoDe(sob) : null;
    dizer('');
  };
  for (const tipo of ['pointerdown', 'keydown', 'wheel']) addEventListener(tipo, calar, { capture: true, passive: true });
  addEventListener('mouseover', (ev) => { sob = ev.target; conferir(); }, true);
  addEventListener('mouseout', (ev) => { if (!ev.relatedTarget) { sob = null; conferir(); } }, true);
  new MutationObserver(conferir).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
})();
