// Site tabs post "qel-" strings to the host through window.chrome.webview.postMessage, which exists in the top
// frame only. Anything that is not a string is dropped here and again on the host side.
(() => {
  'use strict';
  if (window.top !== window) return;
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qelSite;
  if (!canal) return;
  const webview = Object.freeze({ postMessage(m) { if (typeof m === 'string') canal.postMessage(m); } });
  const chrome = window.chrome || {};
  try { Object.defineProperty(chrome, 'webview', { value: webview, configurable: false }); } catch (_) {}
  if (!window.chrome) Object.defineProperty(window, 'chrome', { value: chrome, configurable: true });
})();
