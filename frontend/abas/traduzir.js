// aba_traduzir: collects the page's text pieces for translation and posts them in batches as "qel-trad:",
// under the request value; aplicar writes translations back, original restores the page. One object per
// document, under Symbol.for('qel.traducao').
(() => {
  const senha = __SENHA__;
  const chave = Symbol.for('qel.traducao');
  const existente = window[chave];
  if (existente) { existente.recomecar(senha); return; }

  const PULAR = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEXTAREA', 'CODE', 'PRE', 'KBD', 'SAMP', 'VAR', 'TEMPLATE',
    'IFRAME', 'CANVAS', 'SVG', 'MATH', 'SELECT', 'OPTION']);
  const ATRIBUTOS = ['placeholder', 'title', 'alt', 'aria-label'];
  const LETRA = /\p{L}/u;
  let valor = senha;
  let proximo = 1;
  const pecas = new Map();        // id -> {no, atributo, original}
  let enviados = new WeakMap(); // node -> Set of attribute names sent ('' for text)
  let fila = [];
  let temporizador = null;
  let parado = false;
  let aplicando = false;
  let pendentes = new Set();
  let temporizadorMudancas = null;

  const pulado = (el) => {
    if (!el || el.nodeType !== 1) return false;
    const tag = el.tagName.toUpperCase();
    return PULAR.has(tag) || el.isContentEditable || el.getAttribute('translate') === 'no' ||
      (el.classList && el.classList.contains('notranslate'));
  };
  const dentroDePulado = (no) => {
    for (let el = no.nodeType === 1 ? no : no.parentElement; el && el !== document.documentElement; el = el.parentElement)
      if (pulado(el)) return true;
    return false;
  };
  const serve = (t) => { const s = String(t || '').trim(); return s.length > 1 && LETRA.test(s); };
  const prioridade = (el) => {
    if (!el || !el.getBoundingClientRect) return 1;
    const r = el.getBoundingClientRect();
    return r.bottom > 0 && r.top < innerHeight * 1.3 && r.width > 0 ? 0 : 1;
  };
  const marcar = (no, atributo) => {
    let s = enviados.get(no);
    if (!s) { s = new Set(); enviados.set(no, s); }
    if (s.has(atributo)) return false;
    s.add(atributo);
    return true;
  };
  const enfileirar = (no, atributo, texto, el) => {
    const id = proximo++;
    pecas.set(id, { no, atributo, original: texto });
    fila.push([id, texto.trim(), prioridade(el)]);
    if (!temporizador) temporizador = setTimeout(enviar, 30);
  };
  const enviar = () => {
    temporizador = null;
    if (parado || !fila.length) return;
    fila.sort((a, b) => a[2] - b[2]);
    const lote = [];
    let soma = 0;
    while (fila.length && lote.length < 60 && soma < 6000) {
      const p = fila.shift();
      lote.push(p);
      soma += p[1].length;
    }
    try { window.chrome.webview.postMessage('qel-trad:' + valor + ':' + JSON.stringify(lote)); } catch (_) {}
    if (fila.length) temporizador = setTimeout(enviar, 15);
  };
  const varrer = (raiz) => {
    if (!raiz || parado) return;
    if (raiz.nodeType === 3) {
      if (!dentroDePulado(raiz) && serve(raiz.nodeValue) && marcar(raiz, '')) enfileirar(raiz, null, raiz.nodeValue, raiz.parentElement);
      return;
    }
    if (raiz.nodeType !== 1 || dentroDePulado(raiz)) return;
    const andar = document.createTreeWalker(raiz, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode: (n) => (n.nodeType === 1 && pulado(n) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
    });
    for (let n = andar.currentNode; n; n = andar.nextNode()) {
      if (n.nodeType === 3) {
        if (serve(n.nodeValue) && marcar(n, '')) enfileirar(n, null, n.nodeValue, n.parentElement);
        continue;
      }
      for (const a of ATRIBUTOS) {
        const v = n.getAttribute(a);
        if (serve(v) && marcar(n, a)) enfileirar(n, a, v, n);
      }
      if (n.tagName === 'INPUT' && ['submit', 'button', 'reset'].includes((n.getAttribute('type') || '').toLowerCase()) && n.value &&
        marcar(n, 'value')) enfileirar(n, 'value', n.value, n);
    }
  };
  const observador = new MutationObserver((registros) => {
    if (aplicando || parado) return;
    for (const r of registros) {
      if (r.type === 'characterData') {
        const s = enviados.get(r.target);
        if (s) s.delete('');
        pendentes.add(r.target);
      }
      for (const n of r.addedNodes || []) if (n.nodeType === 1 || n.nodeType === 3) pendentes.add(n);
    }
    if (pendentes.size && !temporizadorMudancas) {
      temporizadorMudancas = setTimeout(() => {
        temporizadorMudancas = null;
        const lista = Array.from(pendentes);
        pendentes = new Set();
        for (const n of lista) if (n.isConnected) varrer(n);
      }, 250);
    }
  });
  const observar = () => observador.observe(document.documentElement, { childList: true, characterData: true, subtree: true });
  const objeto = {
    aplicar(itens) {
      aplicando = true;
      try {
        for (const [id, texto] of itens || []) {
          const p = pecas.get(id);
          if (!p || !texto) continue;
          try {
            if (p.atributo === 'value') p.no.value = texto;
            else if (p.atributo) p.no.setAttribute(p.atributo, texto);
            else {
              const antes = p.original.match(/^\s*/)[0];
              const depois = p.original.match(/\s*$/)[0];
              p.no.nodeValue = antes + texto + depois;
            }
          } catch (_) {}
        }
      } finally {
        observador.takeRecords();
        aplicando = false;
      }
    },
    original() {
      parado = true;
      observador.disconnect();
      clearTimeout(temporizador);
      clearTimeout(temporizadorMudancas);
      temporizador = temporizadorMudancas = null;
      for (const p of pecas.values()) {
        try {
          if (p.atributo === 'value') p.no.value = p.original;
          else if (p.atributo) p.no.setAttribute(p.atributo, p.original);
          else p.no.nodeValue = p.original;
        } catch (_) {}
      }
      pecas.clear();
      fila = [];
      pendentes = new Set();
      enviados = new WeakMap();
    },
    recomecar(nova) {
      valor = nova;
      if (parado) { parado = false; observar(); }
      varrer(document.body);
    },
  };
  Object.defineProperty(window, chave, { value: objeto, enumerable: false, configurable: true });
  observar();
  varrer(document.body);
})();
