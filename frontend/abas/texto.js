// aba_texto: posts the page's title, address and visible text (at most 60000 characters) as "qel-texto:", under
// the request value.
(() => {
  try {
    const senha = __SENHA__;
    const corpo = document.body;
    const texto = (corpo ? corpo.innerText || '' : '').slice(0, 60000);
    window.chrome.webview.postMessage('qel-texto:' + senha + ':' + JSON.stringify({ titulo: document.title, url: location.href, texto }));
  } catch (_) {}
})();
