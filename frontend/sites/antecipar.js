// Link prefetching in site tabs (left out in lite mode): pages behind links the user is likely to open are fetched
// ahead, by two published libraries run inside this wrapper: a hover prefetcher (on hover or touch) and a viewport
// prefetcher (links that come into view while the browser is idle). The wrapper keeps them off search engines, AI
// chats and video sites, off risky links (sign-out, delete, checkout...) and off addresses that look like searches.
// The libraries' sources are spliced in where the markers stand when the tab's scripts are put together; each runs
// in its own function, so neither leaves a global behind in the site's page.
(() => {
  'use strict';
  if (window.top !== window) return;
  let host = '';
  try { host = location.hostname; } catch (_) { return; }
  if (/(^|\.)(google|bing|duckduckgo|yahoo|yandex|baidu|ecosia|perplexity|chatgpt|openai|claude|gemini|grok|youtube)\./.test(host)) return;

  const ARRISCADO = /(log-?out|sign-?out|logoff|sair|desconectar|delete|remover|excluir|apagar|unsubscribe|descadastr|add-?to-?cart|carrinho|checkout|comprar)/i;
  const PARECE_BUSCA = /[?&](q|query|search)=|\/search\b/i;
  const VIEWPORT = { limite: 10, simultaneos: 2, emVistaMs: 500, depoisDoLoadMs: 2000 };

  // Registered before the hover library's own listeners, so a risky link is marked before it looks at it.
  const marcar = (e) => {
    try {
      const a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
      if (a && ARRISCADO.test(a.href)) a.setAttribute('data-no-instant', '');
    } catch (_) { /* not an element */ }
  };
  document.addEventListener('mouseover', marcar, { capture: true, passive: true });
  document.addEventListener('touchstart', marcar, { capture: true, passive: true });

  const pairar = () => {
    /*__INSTANT_PAGE__*/
  };
  const bibliotecaViewport = () => {
    const exports = {};
    const module = {};
    (function () {
      /*__QUICKLINK__*/
    }).call(exports);
    return exports;
  };

  const comecarPairar = () => { try { pairar(); } catch (_) { /* the library's trouble stays inside */ } };
  if (document.body) comecarPairar();
  else document.addEventListener('DOMContentLoaded', comecarPairar, { once: true });

  window.addEventListener('load', () => {
    setTimeout(() => {
      try {
        bibliotecaViewport().listen({
          limit: VIEWPORT.limite,
          throttle: VIEWPORT.simultaneos,
          delay: VIEWPORT.emVistaMs,
          ignores: [(endereco) => ARRISCADO.test(endereco), (endereco) => PARECE_BUSCA.test(endereco)],
        });
      } catch (_) { /* the library's trouble stays inside */ }
    }, VIEWPORT.depoisDoLoadMs);
  }, { once: true });
})();
