// aba_texto: posts the page's title, address and visible text (at most 60000 characters) as "qel-texto:".
(() => {
  try {
    const corpo = document.body;
    const texto = (corpo ? corpo.innerText || '' : '').slice(0, 60000);
    window.chrome.webview.postMessage('qel-texto:' + JSON.stringify({ titulo: document.title, url: location.href, texto }));
  } catch (_) {}
})();
