// Small fixes for big sites that break inside Qel because of Qel (the change is only in the user's view). The one
// fix: the search engine's open search box keeps the width the site wants, but never past the site's area (the
// site counts on the whole screen; inside Qel the side rail takes part of it).
(() => {
  'use strict';
  if (window.__qelSites) return;
  window.__qelSites = true;
  try {
    if (!/(^|\.)google\.[a-z.]+$/.test(location.hostname)) return;
  } catch (_) { return; }
  const MARGEM = 16;          // px kept free at the right
  const LARGURA_MINIMA = 200; // px: less free width than this is left to the site

  const medir = () => {
    try {
      const caixa = document.querySelector('.A8SBwf');
      if (!caixa) return;
      const raiz = document.documentElement;
      const livre = raiz.clientWidth - caixa.getBoundingClientRect().left - MARGEM;
      if (livre > LARGURA_MINIMA) raiz.style.setProperty('--qel-caixa-max', Math.floor(livre) + 'px');
    } catch (_) { /* the page changed under us */ }
  };
  const comecar = () => {
    try {
      const estilo = document.createElement('style');
      estilo.id = 'qel-sites';
      estilo.textContent = '.emcav.A8SBwf.pD4qTd { max-width: var(--qel-caixa-max, none) !important; }';
      (document.head || document.documentElement).appendChild(estilo);
    } catch (_) { return; }
    medir();
    window.addEventListener('resize', medir, { passive: true });
    document.addEventListener('focusin', () => requestAnimationFrame(medir), true);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', comecar, { once: true });
  else comecar();
})();
