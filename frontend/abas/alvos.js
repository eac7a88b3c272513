// aba_alvos: lists what a hand or voice can aim at in the visible part of the page, under the request value.
(() => {
  if (window.top !== window || !window.chrome || !window.chrome.webview) return;
  const senha = __SENHA__;
  const papeis = ['button', 'link', 'tab', 'menuitem', 'checkbox', 'switch', 'option', 'radio'];
  const tiposInput = ['submit', 'button', 'search', 'text', 'email', 'password', 'checkbox', 'radio'];
  const seletor = [
    'a[href]', 'button', ...papeis.map((p) => `[role="${p}"]`), ...tiposInput.map((t) => `input[type="${t}"]`),
    'select', 'textarea', 'summary', 'label[for]', '[onclick]', '[aria-label]', '[tabindex]:not([tabindex="-1"])',
    '[contenteditable="true"]', '[contenteditable=""]', '[role="textbox"]', '[role="searchbox"]', '[role="combobox"]',
    'input:not([type])',
  ].join(',');
  const limpar = (t) => String(t || '').replace(/\s+/g, ' ').trim();
  const editavel = (el) => el.isContentEditable || el.getAttribute('contenteditable') === 'true' || el.getAttribute('contenteditable') === '';
  const escrita = (el) => {
    if (el.tagName === 'TEXTAREA' || editavel(el)) return 2;
    const papel = el.getAttribute('role');
    if (papel === 'textbox' || papel === 'searchbox' || papel === 'combobox') return 1;
    if (el.tagName === 'INPUT') {
      const t = (el.getAttribute('type') || '').toLowerCase();
      if (['', 'text', 'search', 'email', 'password', 'url', 'tel', 'number'].includes(t)) return 1;
    }
    return 0;
  };
  const alvos = [];
  const vistos = new Set();
  for (const el of document.querySelectorAll(seletor)) {
    if (alvos.length >= 400) break;
    const r = el.getBoundingClientRect();
    if (r.width < 4 || r.height < 4) continue;
    if (r.bottom < 0 || r.right < 0 || r.top > innerHeight || r.left > innerWidth) continue;
    const estilo = getComputedStyle(el);
    if (estilo.visibility === 'hidden' || estilo.display === 'none' || Number(estilo.opacity) === 0) continue;
    let t = '';
    for (const c of [el.getAttribute('aria-label'), el.getAttribute('title'), el.innerText, el.value, el.getAttribute('placeholder')]) {
      t = limpar(c);
      if (t) break;
    }
    if (!t) {
      const img = el.querySelector('img[alt]');
      if (img) t = img.getAttribute('alt').trim();
    }
    t = t.slice(0, 80);
    const x = Math.round(r.left + r.width / 2);
    const y = Math.round(r.top + r.height / 2);
    const chave = t + '|' + x + ',' + y;
    if (vistos.has(chave)) continue;
    vistos.add(chave);
    alvos.push({ t, x, y, l: Math.round(r.left), tp: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height), e: escrita(el) });
  }
  window.chrome.webview.postMessage('qel-alvos:' + senha + ':' + JSON.stringify(alvos));
})();
