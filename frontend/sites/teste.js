// Timing reports for test runs (only injected when the test log is on): when the script, the DOM and the load
// came, visibility changes, and main-thread stalls. Runs in the top frame only, with the host channel.
(() => {
  'use strict';
  if (window.top !== window) return;
  // The mark our own pages read before they add what only tests use (the office editors' hooks).
  window.__qelEmTeste = true;
  const canal = window.chrome && window.chrome.webview;
  if (!canal || typeof canal.postMessage !== 'function') return;
  const avisar = (m) => { try { canal.postMessage('qel-teste:' + m); } catch (_) { /* ignored */ } };
  const t = () => Math.round(performance.now());
  const TIQUE = 50, ATRASO = 80, FIM = 20000, LONGA = 100;

  avisar('script t=' + t() + ' visivel=' + document.visibilityState);
  let anterior = performance.now();
  const tique = setInterval(() => {
    const agora = performance.now();
    const atraso = agora - anterior - TIQUE;
    anterior = agora;
    if (atraso > ATRASO) avisar('travou ' + Math.round(atraso) + ' ms (até t=' + Math.round(agora) + ')');
    if (agora >= FIM) clearInterval(tique);
  }, TIQUE);
  // Engines without long-task observation (WebKit) go without this part.
  try {
    if (typeof PerformanceObserver === 'function' && (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
      new PerformanceObserver((lista) => {
        for (const e of lista.getEntries())
          if (e.duration >= LONGA) avisar('tarefa longa ' + Math.round(e.duration) + ' ms em t=' + Math.round(e.startTime));
      }).observe({ type: 'longtask', buffered: true });
    }
  } catch (_) { /* unsupported */ }
  // Our own pages give their state in data-qel-* attributes of the root element (the office page: data-qel-pronto
  // once the editor is set up with what it opened, data-qel-alterado, data-qel-salvo with the count of its saves):
  // every new value is reported ("marca pronto sim"), so a test waits for the page's own sign and not for a time.
  const marcas = new Map();
  const relatarMarcas = () => {
    for (const a of Array.from(document.documentElement.attributes)) {
      if (!a.name.startsWith('data-qel-') || marcas.get(a.name) === a.value) continue;
      marcas.set(a.name, a.value);
      avisar('marca ' + a.name.slice('data-qel-'.length) + ' ' + a.value);
    }
  };
  const vigiarMarcas = () => {
    relatarMarcas();
    new MutationObserver(relatarMarcas).observe(document.documentElement, { attributes: true });
  };
  if (document.documentElement) vigiarMarcas();
  else {
    new MutationObserver((_, o) => {
      if (!document.documentElement) return;
      o.disconnect();
      vigiarMarcas();
    }).observe(document, { childList: true });
  }
  // The keyboard's coming and going ("foco sim", "foco nao"), and each button release the page takes ("tomou clique"):
  // the engine queues keys apart from clicks, so a key sent before the tab has the keyboard, or before the page has
  // taken the click that puts the caret, goes elsewhere. Reported from the capture phase, while the release is
  // being handled: a key sent after the report comes after it.
  if (document.hasFocus()) avisar('foco sim');
  window.addEventListener('focus', () => avisar('foco sim'));
  window.addEventListener('blur', () => avisar('foco nao'));
  window.addEventListener('mouseup', () => avisar('tomou clique'), true);
  document.addEventListener('DOMContentLoaded', () => avisar('DOM t=' + t()), { once: true });
  window.addEventListener('load', () => avisar('load t=' + t()), { once: true });
  document.addEventListener('visibilitychange', () => avisar('visibilidade ' + document.visibilityState + ' t=' + t()));
})();
