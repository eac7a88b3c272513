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
  document.addEventListener('DOMContentLoaded', () => avisar('DOM t=' + t()), { once: true });
  window.addEventListener('load', () => avisar('load t=' + t()), { once: true });
  document.addEventListener('visibilitychange', () => avisar('visibilidade ' + document.visibilityState + ' t=' + t()));
})();
