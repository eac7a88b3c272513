// aba_preencher: writes a text into the page's text field (a site's chat box, say), once per document.
(() => {
  if (window.top !== window || window.__qelPreencheu) return;
  const texto = __TEXTO__;
  const visivel = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 40 && r.height > 10 && getComputedStyle(el).visibility !== 'hidden';
  };
  const editavel = (el) => el.isContentEditable || el.getAttribute('contenteditable') === 'true' || el.getAttribute('contenteditable') === '';
  const achar = () => {
    const f = document.activeElement;
    if (f && f !== document.body && visivel(f)) {
      const t = f.tagName === 'INPUT' ? (f.getAttribute('type') || '').toLowerCase() : null;
      if (editavel(f) || f.tagName === 'TEXTAREA' || (t !== null && ['', 'text', 'search'].includes(t))) return f;
    }
    const candidatos = Array.from(document.querySelectorAll(
      'textarea, [contenteditable="true"], [contenteditable=""], [role="textbox"], input[type="search"], input[type="text"]',
    )).filter((el) => visivel(el) && !el.disabled && !el.readOnly);
    return candidatos.find((el) => el.tagName === 'TEXTAREA' || editavel(el) || el.getAttribute('role') === 'textbox') || candidatos[0] || null;
  };
  const escrever = (campo) => {
    campo.focus();
    let ok = false;
    try { ok = document.execCommand('insertText', false, texto); } catch (_) { ok = false; }
    const atual = 'value' in campo && campo.tagName !== 'DIV' ? String(campo.value) : String(campo.textContent);
    if (!ok || !atual.includes(texto.slice(0, 20))) {
      if ('value' in campo && campo.tagName !== 'DIV') {
        const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(campo), 'value');
        if (d && d.set) d.set.call(campo, texto); else campo.value = texto;
      } else {
        campo.textContent = texto;
      }
      campo.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: texto }));
    }
    window.__qelPreencheu = true;
  };
  const inicio = Date.now();
  const tentar = () => {
    if (window.__qelPreencheu) return;
    const campo = achar();
    if (campo) { escrever(campo); return; }
    if (Date.now() - inicio < 15000) setTimeout(tentar, 300);
  };
  tentar();
})();
