// aba_lingua: posts a sample of the page's text with its declared language, under the request value.
(() => {
  try {
    const senha = __SENHA__;
    const corpo = document.body;
    const texto = (corpo ? corpo.innerText || '' : '').replace(/\s+/g, ' ').slice(0, 3000);
    const lang = document.documentElement.getAttribute('lang') || '';
    window.chrome.webview.postMessage('qel-lingua:' + senha + ':' + JSON.stringify({ lang, texto }));
  } catch (_) {}
})();
