// Recolours every site to Qel's theme, in the user's view only. In the dark theme the site's main background
// becomes exactly the app's black and the site's other greys move with it by the same amount (cards still stand
// out); in the light theme the same with the app's white. A site of the other family is inverted first (photos
// and videos inverted back) and then adjusted the same way. The change is made in the site's CSS rules, not element
// by element, so hover styles keep working; backgrounds from style sheets we may not read (other origins) are
// corrected on the elements themselves, and only on surfaces of the background's colour. Everything done is
// recorded, and every new plan undoes the old one first, so changes never pile up.
//
// The theme is `prefers-color-scheme`, which follows the app's theme. Once per document, after the body has an
// element child and the first frame in the right colours went to the screen, the host is told "qel-pintou".
(() => {
  'use strict';
  try {
    if (window.__qelCor || location.protocol === 'qel:') return;
  } catch (_) { return; }
  window.__qelCor = true;

  const FAIXA = 0.3;   // a grey moves with the background only within this luminance of it
  const NEUTRA = 30;   // a colour is grey when its largest and smallest components differ by at most this
  const PROPS = ['background-color', 'background'];
  const FILTRO = 'invert(1) hue-rotate(180deg)';
  const PRETO = [0, 0, 0];
  const BRANCO = [255, 255, 255];
  const BASE_ESCURA_PADRAO = [18, 18, 18];
  const PERTO = 4;
  const CACHE_MAX = 4000;
  const SUPERFICIES_TUDO = 6000;
  const SUPERFICIES_NOVAS = 4000;
  const CHECAGEM_MS = 700;
  const VIGIA_INICIAL_MS = 1500;

  const consulta = window.matchMedia('(prefers-color-scheme: dark)');
  const appEscuro = () => consulta.matches;
  const avisar = (m) => { try { window.chrome.webview.postMessage(m); } catch (_) { /* no host channel */ } };

  // ---- colours: [r, g, b] or [r, g, b, alpha], components 0-255 ----
  const lum = (c) => (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255;
  const neutra = (c) => Math.max(c[0], c[1], c[2]) - Math.min(c[0], c[1], c[2]) <= NEUTRA;
  const limitar = (x) => Math.min(255, Math.max(0, x));
  const inversa = (c) => [255 - c[0], 255 - c[1], 255 - c[2]];
  const alfa = (c) => (c.length > 3 ? c[3] : 1);
  const perto = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= PERTO;
  const rgb = (c) => {
    const [r, g, b] = [Math.round(c[0]), Math.round(c[1]), Math.round(c[2])];
    return alfa(c) < 1 ? `rgba(${r}, ${g}, ${b}, ${c[3]})` : `rgb(${r}, ${g}, ${b})`;
  };

  const cache = new Map();
  let pincel = null;
  const pelaTela = (texto) => {
    try {
      if (!pincel) {
        const tela = document.createElement('canvas');
        tela.width = tela.height = 1;
        pincel = tela.getContext('2d', { willReadFrequently: true });
      }
      pincel.clearRect(0, 0, 1, 1);
      pincel.fillStyle = '#000';
      pincel.fillStyle = texto;
      pincel.fillRect(0, 0, 1, 1);
      const d = pincel.getImageData(0, 0, 1, 1).data;
      return [d[0], d[1], d[2], d[3] / 255];
    } catch (_) {
      return null;
    }
  };
  // A colour text as CSS writes it; none for no colour (or one nearly transparent).
  const cor = (texto) => {
    if (texto == null) return null;
    const t = String(texto).trim();
    const chave = t.toLowerCase();
    if (chave === '' || chave === 'transparent' || chave === 'none') return null;
    if (cache.has(t)) return cache.get(t);
    let v = null;
    const f = /^rgba?\(([^)]*)\)$/i.exec(t);
    if (f) {
      const n = f[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      if (n.length >= 3 && n.slice(0, 3).every(Number.isFinite)) v = [n[0], n[1], n[2], n.length > 3 && Number.isFinite(n[3]) ? n[3] : 1];
    } else if (/^(#|(oklch|oklab|lab|lch|hsla?|hwb|color)\()/i.test(t)) {
      v = pelaTela(t);
    }
    if (v && v[3] < 0.05) v = null;
    if (cache.size > CACHE_MAX) cache.clear();
    cache.set(t, v);
    return v;
  };

  // ---- state: all of it undone by desfazer ----
  let plano = null;          // {inverter, base, alvo, delta}
  let trocas = [];           // [declaration, property, previous value, previous priority]
  let feitas = new WeakSet();
  const pintadosQel = new Set();
  let folhaQel = null;
  let estiloReserva = null;
  let veu = null;

  const porEstilo = (texto) => {
    try {
      if (!folhaQel) folhaQel = new CSSStyleSheet();
      folhaQel.replaceSync(texto);
      if (!document.adoptedStyleSheets.includes(folhaQel)) document.adoptedStyleSheets = [...document.adoptedStyleSheets, folhaQel];
      return true;
    } catch (_) {
      // Constructed sheets are what a strict content-security policy lets through; this is the fallback.
      try {
        if (!document.documentElement) return false;
        if (!estiloReserva) estiloReserva = document.createElement('style');
        estiloReserva.textContent = texto;
        if (!estiloReserva.isConnected) document.documentElement.appendChild(estiloReserva);
        return true;
      } catch (_) {
        return false;
      }
    }
  };
  const tirarEstilo = () => {
    try {
      if (folhaQel) document.adoptedStyleSheets = document.adoptedStyleSheets.filter((f) => f !== folhaQel);
    } catch (_) { /* ignored */ }
    try { if (estiloReserva) estiloReserva.remove(); } catch (_) { /* ignored */ }
  };

  // The shell page's own thin, rounded scroll bar.
  const barraDeRolagem = (escuro, inverter) => {
    let polegar = escuro ? [38, 38, 38] : [229, 229, 236];
    let sobre = escuro ? [107, 107, 120] : [154, 154, 168];
    if (inverter) polegar = inversa(polegar), sobre = inversa(sobre);
    return '* { scrollbar-color: auto !important; }' +
      '::-webkit-scrollbar { width: 10px !important; height: 10px !important; background: transparent !important; }' +
      '::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: transparent !important; }' +
      `::-webkit-scrollbar-thumb { background-color: ${rgb(polegar)} !important; border-radius: 10px !important;` +
      ' border: 3px solid transparent !important; background-clip: padding-box !important; }' +
      `::-webkit-scrollbar-thumb:hover { background-color: ${rgb(sobre)} !important; }` +
      '::-webkit-scrollbar-button { display: none !important; }';
  };

  // ---- the page's own background ----
  const fundoDe = (el) => {
    try {
      let v;
      if (pintadosQel.has(el)) {
        // Our own paint is taken off for the read and put back in the same frame, so nothing is drawn.
        const antes = el.style.getPropertyValue('background-color');
        const prioridade = el.style.getPropertyPriority('background-color');
        el.style.removeProperty('background-color');
        v = cor(getComputedStyle(el).backgroundColor);
        el.style.setProperty('background-color', antes, prioridade);
      } else {
        v = cor(getComputedStyle(el).backgroundColor);
      }
      return v && alfa(v) > 0.9 ? v : null;
    } catch (_) {
      return null;
    }
  };
  const baseDaPagina = () => {
    const raiz = document.documentElement;
    if (document.body) {
      const v = fundoDe(document.body);
      if (v) return v;
    }
    let el = document.elementFromPoint(window.innerWidth / 2, Math.min(window.innerHeight - 1, 200));
    for (; el && el !== raiz; el = el.parentElement) {
      const v = fundoDe(el);
      if (v) return v;
    }
    if (raiz) {
      const v = fundoDe(raiz);
      if (v) return v;
      try {
        if (appEscuro() && getComputedStyle(raiz).colorScheme.includes('dark')) return BASE_ESCURA_PADRAO.slice();
      } catch (_) { /* no style yet */ }
    }
    return BRANCO.slice();
  };
  const longeDoPlano = (b) => !perto(b, plano.alvo) && !perto(b, plano.base);

  // ---- adjusting ----
  const ajustada = (v) => {
    if (!plano || alfa(v) < 0.9 || !neutra(v) || Math.abs(lum(v) - lum(plano.base)) > FAIXA) return null;
    const d = plano.delta;
    return rgb([limitar(v[0] + d[0]), limitar(v[1] + d[1]), limitar(v[2] + d[2]), alfa(v)]);
  };
  const ajustarDeclaracao = (decl) => {
    if (!decl || feitas.has(decl)) return;
    feitas.add(decl);
    const nomes = [];
    for (let i = 0; i < decl.length; i++) nomes.push(decl[i]);
    // The engine lists a `background` shorthand as its longhands: its image part tells whether it had one.
    const comImagem = /url\(|gradient/i.test(decl.getPropertyValue('background-image') + decl.getPropertyValue('background'));
    for (const prop of nomes) {
      if (!prop.startsWith('--') && !PROPS.includes(prop)) continue;
      const valor = decl.getPropertyValue(prop).trim();
      if (prop === 'background' && /url\(|gradient/i.test(valor)) continue;
      if (prop === 'background-color' && comImagem) continue;
      const v = cor(valor);
      const nova = v && ajustada(v);
      if (!nova) continue;
      const prioridade = decl.getPropertyPriority(prop);
      trocas.push([decl, prop, decl.getPropertyValue(prop), prioridade]);
      decl.setProperty(prop, nova, prioridade);
    }
  };
  const ajustarRegras = (regras) => {
    for (const r of regras) {
      if (r.style) ajustarDeclaracao(r.style);
      let filhas = null;
      try { filhas = r.cssRules; } catch (_) { /* none */ }
      if (filhas && filhas.length) ajustarRegras(filhas);
    }
  };
  const ajustarFolhas = () => {
    for (const folha of document.styleSheets) {
      if (estiloReserva && folha.ownerNode === estiloReserva) continue;
      let regras;
      try { regras = folha.cssRules; } catch (_) { continue; }  // another origin's sheet: surfaces cover it
      try { ajustarRegras(regras); } catch (_) { /* a rule went away meanwhile */ }
    }
    try {
      for (const folha of document.adoptedStyleSheets) if (folha !== folhaQel) ajustarRegras(folha.cssRules);
    } catch (_) { /* ignored */ }
  };
  const ajustarSuperficies = (raizes) => {
    if (!plano) return;
    const lista = [];
    if (raizes) {
      for (const r of raizes) {
        if (lista.length >= SUPERFICIES_NOVAS) break;
        if (!r.isConnected || r.nodeType !== 1) continue;
        lista.push(r);
        for (const el of r.getElementsByTagName('*')) {
          if (lista.length >= SUPERFICIES_NOVAS) break;
          lista.push(el);
        }
      }
    } else if (document.body) {
      lista.push(document.body);
      const todos = document.body.getElementsByTagName('*');
      for (let i = 0; i < todos.length && i < SUPERFICIES_TUDO; i++) lista.push(todos[i]);
    }
    const alvo = rgb(plano.alvo);
    for (const el of lista) {
      if (el === veu || el === estiloReserva) continue;
      try {
        if (el.hasAttribute('style')) ajustarDeclaracao(el.style);
        const v = cor(getComputedStyle(el).backgroundColor);
        if (!v || alfa(v) < 0.9 || !perto(v, plano.base)) continue;
        trocas.push([el.style, 'background-color', el.style.getPropertyValue('background-color'), el.style.getPropertyPriority('background-color')]);
        el.style.setProperty('background-color', alvo);
        pintadosQel.add(el);
      } catch (_) { /* not styleable */ }
    }
  };

  const desfazer = () => {
    for (let i = trocas.length - 1; i >= 0; i--) {
      const [decl, prop, antes, prioridade] = trocas[i];
      try {
        if (antes === '') decl.removeProperty(prop);
        else decl.setProperty(prop, antes, prioridade);
      } catch (_) { /* ignored */ }
    }
    trocas = [];
    feitas = new WeakSet();
    pintadosQel.clear();
    tirarEstilo();
    plano = null;
  };

  const aplicar = () => {
    if (!document.body) return;
    desfazer();
    const escuro = appEscuro();
    const alvoApp = escuro ? PRETO : BRANCO;
    const base = baseDaPagina();
    const inverter = (lum(base) < 0.45) !== escuro;
    const alvo = inverter ? inversa(alvoApp) : alvoApp.slice();
    plano = { inverter, base, alvo, delta: [alvo[0] - base[0], alvo[1] - base[1], alvo[2] - base[2]] };
    const esquema = inverter ? (escuro ? 'light' : 'dark') : (escuro ? 'dark' : 'light');
    let texto = `html { background-color: ${rgb(alvo)} !important; color-scheme: ${esquema}; }` + barraDeRolagem(escuro, inverter);
    if (inverter) {
      texto += `html { filter: ${FILTRO} !important; }` +
        'img, video, picture, canvas, iframe, embed, object, svg image, [style*="background-image"], [style*="url("]' +
        ` { filter: ${FILTRO} !important; }` +
        'picture img, a[style*="background-image"] img { filter: none !important; }';
    }
    porEstilo(texto);
    ajustarFolhas();
    ajustarSuperficies();
  };

  // ---- later changes, batched into one pass before the next paint ----
  let quadroPedido = false;
  let tudo = false;
  let pendentes = [];
  const depois = (nos) => {
    if (!plano) { pendentes = []; tudo = false; return; }
    if (nos) pendentes.push(...nos); else tudo = true;
    if (quadroPedido) return;
    quadroPedido = true;
    requestAnimationFrame(() => {
      quadroPedido = false;
      const raizes = tudo ? undefined : pendentes;
      tudo = false;
      pendentes = [];
      if (!plano) return;
      ajustarFolhas();
      ajustarSuperficies(raizes);
    });
  };

  // ---- the first painted frame ----
  let pintou = false;
  const relatarPintura = () => {
    if (pintou || !document.body || !document.body.firstElementChild) return;
    pintou = true;
    requestAnimationFrame(() => avisar('qel-pintou'));
  };

  // ---- theme change with the site open: the site may change its own colours a little later, so we wait under a veil ----
  const mudouTema = () => {
    const novo = appEscuro() ? PRETO : BRANCO;
    if (veu) veu.remove();
    const v = document.createElement('div');
    v.style.cssText = 'position:fixed;inset:0;z-index:2147483647;pointer-events:none;opacity:1;transition:opacity .25s ease;';
    veu = v;
    (document.documentElement || document).appendChild(v);
    // Under the inversion the veil is inverted too: painting it the inverse shows the new colour.
    const pintarVeu = () => { v.style.background = rgb(plano && plano.inverter ? inversa(novo) : novo); };
    aplicar();
    pintarVeu();
    const inicio = performance.now();
    let quietos = 0;
    const passo = () => {
      if (veu !== v) return;
      if (plano) {
        if (longeDoPlano(baseDaPagina())) {
          aplicar();
          pintarVeu();
          quietos = 0;
        } else {
          quietos++;
        }
      }
      const passou = performance.now() - inicio;
      if ((quietos >= 24 && passou > 400) || passou > 1500) {
        v.style.opacity = '0';
        setTimeout(() => { v.remove(); if (veu === v) veu = null; }, 280);
        return;
      }
      requestAnimationFrame(passo);
    };
    requestAnimationFrame(passo);
  };

  let iniciado = false;
  const iniciar = () => {
    if (iniciado) return;
    iniciado = true;
    aplicar();
    new MutationObserver((mudancas) => {
      const nos = [];
      for (const m of mudancas)
        for (const n of m.addedNodes) if (n.nodeType === 1 && n !== veu && n !== estiloReserva) nos.push(n);
      if (nos.length) {
        depois(nos);
        relatarPintura();
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
    // A style sheet that arrives late: link's load does not bubble, so it is caught on the way down.
    document.addEventListener('load', (e) => { if (e.target && e.target.tagName === 'LINK') depois(); }, true);
    window.addEventListener('load', () => {
      if (!plano) aplicar();
      else if (longeDoPlano(baseDaPagina())) aplicar();
      else depois();
    }, { once: true });
    try { consulta.addEventListener('change', mudouTema); } catch (_) { consulta.addListener(mudouTema); }
    setInterval(() => {
      if (!plano || veu || document.hidden) return;
      if (longeDoPlano(baseDaPagina())) aplicar();
    }, CHECAGEM_MS);
  };

  // ---- before the first paint: the app's background at once, then the plan as soon as there is a body ----
  const estiloCedo = () => `html { background-color: ${rgb(appEscuro() ? PRETO : BRANCO)} !important; }` + barraDeRolagem(appEscuro(), false);
  if (!plano && !porEstilo(estiloCedo())) {
    const espera = new MutationObserver(() => { if (plano || porEstilo(estiloCedo())) espera.disconnect(); });
    espera.observe(document, { childList: true });
  }
  const comeco = performance.now();
  const quadro = () => {
    if (document.body) {
      if (!iniciado) iniciar();
      else if (plano && longeDoPlano(baseDaPagina())) aplicar();
      relatarPintura();
    }
    if (document.readyState !== 'complete' || performance.now() - comeco < VIGIA_INICIAL_MS) requestAnimationFrame(quadro);
  };
  requestAnimationFrame(quadro);
  document.addEventListener('DOMContentLoaded', () => { if (!iniciado && document.body) iniciar(); }, { once: true });
})();
