// Link prefetching in site tabs (left out in lite mode): pages behind links the user is likely to open are fetched
// ahead, on hover or touch (after a short hover, same-origin links without a query string) and when they come into
// view (from 2 s after the page's load, at most 10, 2 at a time, 500 ms in view, links of the same host). Kept off
// search engines, AI chats and video sites, off risky links (sign-out, delete, checkout...), off addresses that
// look like searches, and off files: a link with `download`, an address whose last part has an extension that is
// not a page's, or one whose answer (asked first with HEAD) is not an HTML page is never fetched.
//
// A prefetched copy is only worth its transfer when the navigation takes its page from it, and the only prefetch
// a navigation takes its page from is the engine's own (<link rel=prefetch>): a copy fetched by script is kept apart
// from the documents the engine navigates to, so the page would be fetched twice. Where the engine does no link
// prefetching (WebKitGTK: relList says it does not support it), nothing at all is fetched here.
(() => {
  'use strict';
  if (window.top !== window) return;
  let host = '';
  let origem = '';
  try {
    host = location.hostname;
    origem = location.origin;
  } catch (_) { return; }
  if (/(^|\.)(google|bing|duckduckgo|yahoo|yandex|baidu|ecosia|perplexity|chatgpt|openai|claude|gemini|grok|youtube)\./.test(host)) return;
  let suportado = false;
  try { suportado = document.createElement('link').relList.supports('prefetch'); } catch (_) { /* no relList */ }
  if (!suportado) return;

  const ARRISCADO = /(log-?out|sign-?out|logoff|sair|desconectar|delete|remover|excluir|apagar|unsubscribe|descadastr|add-?to-?cart|carrinho|checkout|comprar)/i;
  const PARECE_BUSCA = /[?&](q|query|search)=|\/search\b/i;
  // The extensions of pages; any other extension on an address's last part names a file.
  const EXTENSAO_DE_PAGINA = /^(html?|xhtml|shtml|php\d?|phtml|aspx?|jspx?|cfm|cgi|do|action)$/i;
  const TIPO_DE_PAGINA = /^\s*(text\/html|application\/xhtml\+xml)\s*(;|$)/i;
  const PAIRAR_MS = 65;
  const VIEWPORT = { limite: 10, simultaneos: 2, emVistaMs: 500, depoisDoLoadMs: 2000 };
  // Taken before any of the site's scripts runs: a site that replaces fetch does not see ours.
  const buscar = window.fetch ? window.fetch.bind(window) : null;
  if (!buscar) return;

  const semArquivo = (a, url) => {
    if (a.hasAttribute('download')) return false;
    const ultima = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
    const ponto = ultima.lastIndexOf('.');
    return ponto <= 0 || EXTENSAO_DE_PAGINA.test(ultima.slice(ponto + 1));
  };
  // The link's address when it may be prefetched at all, or none.
  const enderecoDe = (a) => {
    if (!a || !a.href || a.hasAttribute('data-no-instant')) return null;
    let url;
    try { url = new URL(a.href, location.href); } catch (_) { return null; }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    if (ARRISCADO.test(url.href) || !semArquivo(a, url)) return null;
    // The same page with another fragment is no new page.
    if (url.hash && url.pathname + url.search === location.pathname + location.search) return null;
    url.hash = '';
    return url;
  };

  // ---- fetching ahead: HEAD first, then the engine's prefetch of an HTML page ----
  const antecipados = new Set();
  let emVoo = 0;
  const antecipar = async (url, prioridade) => {
    const endereco = url.href;
    if (antecipados.has(endereco)) return;
    antecipados.add(endereco);
    emVoo++;
    try {
      const r = await buscar(endereco, { method: 'HEAD', credentials: 'same-origin', cache: 'no-store' });
      const tipo = r.headers.get('content-type') || '';
      const disposicao = r.headers.get('content-disposition') || '';
      if (!r.ok || !TIPO_DE_PAGINA.test(tipo) || /attachment/i.test(disposicao)) return;
      await new Promise((pronto) => {
        const l = document.createElement('link');
        l.rel = 'prefetch';
        l.href = endereco;
        try { l.fetchPriority = prioridade; } catch (_) { /* older engines */ }
        l.onload = l.onerror = () => pronto();
        (document.head || document.documentElement).appendChild(l);
      });
    } catch (_) {
      /* a HEAD the site refuses, or no network: nothing fetched */
    } finally {
      emVoo--;
      proximo();
    }
  };

  // Risky links are marked as the page's own prefetchers know them (data-no-instant), before anything looks at them.
  const marcar = (e) => {
    try {
      const a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
      if (a && ARRISCADO.test(a.href)) a.setAttribute('data-no-instant', '');
    } catch (_) { /* not an element */ }
  };
  document.addEventListener('mouseover', marcar, { capture: true, passive: true });
  document.addEventListener('touchstart', marcar, { capture: true, passive: true });

  // ---- on hover or touch ----
  let pairando = null;
  let timerPairar = 0;
  const aoPairar = (e, logo) => {
    let a = null;
    try { a = e.target && e.target.closest ? e.target.closest('a[href]') : null; } catch (_) { /* not an element */ }
    if (!a || a === pairando) return;
    pairando = a;
    clearTimeout(timerPairar);
    const url = enderecoDe(a);
    // Same origin only, and no query string (an address with one is often an action, not a page).
    if (!url || url.origin !== origem || url.search) return;
    if (logo) antecipar(url, 'high');
    else timerPairar = setTimeout(() => { if (pairando === a) antecipar(url, 'high'); }, PAIRAR_MS);
  };
  document.addEventListener('mouseover', (e) => aoPairar(e, false), { capture: true, passive: true });
  document.addEventListener('mouseout', (e) => {
    if (pairando && (!e.relatedTarget || !pairando.contains(e.relatedTarget))) {
      pairando = null;
      clearTimeout(timerPairar);
    }
  }, { capture: true, passive: true });
  document.addEventListener('touchstart', (e) => aoPairar(e, true), { capture: true, passive: true });

  // ---- links in view ----
  const fila = [];
  let feitosPorVista = 0;
  const proximo = () => {
    while (fila.length && emVoo < VIEWPORT.simultaneos && feitosPorVista < VIEWPORT.limite) {
      const url = fila.shift();
      if (antecipados.has(url.href)) continue;
      feitosPorVista++;
      antecipar(url, 'low');
    }
  };
  const economia = () => {
    const c = navigator.connection;
    return !!(c && (c.saveData || /2g/.test(c.effectiveType || '')));
  };
  const vigiarVista = () => {
    if (economia() || typeof IntersectionObserver !== 'function') return;
    const esperando = new Map();  // link → its timer while in view
    const vista = new IntersectionObserver((entradas) => {
      for (const e of entradas) {
        const a = e.target;
        if (!e.isIntersecting) {
          clearTimeout(esperando.get(a));
          esperando.delete(a);
          continue;
        }
        if (esperando.has(a)) continue;
        esperando.set(a, setTimeout(() => {
          esperando.delete(a);
          vista.unobserve(a);
          const url = enderecoDe(a);
          if (!url || feitosPorVista >= VIEWPORT.limite) return;
          fila.push(url);
          proximo();
        }, VIEWPORT.emVistaMs));
      }
    });
    for (const a of document.querySelectorAll('a[href]')) {
      const url = enderecoDe(a);
      if (url && url.hostname === host && !PARECE_BUSCA.test(url.href)) vista.observe(a);
    }
  };
  window.addEventListener('load', () => setTimeout(() => { try { vigiarVista(); } catch (_) { /* nothing fetched */ } },
    VIEWPORT.depoisDoLoadMs), { once: true });
})();
