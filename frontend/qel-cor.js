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
  const QUIETA_MS = 5000;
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

  let textoQel = null;
  let textoCedo = null;  // the style put before the first paint
  const porEstilo = (texto) => {
    try {
      if (!folhaQel) folhaQel = new CSSStyleSheet();
      // The same text again changes nothing, and replacing it would make the engine resolve every style again.
      if (texto !== textoQel) folhaQel.replaceSync(texto);
      textoQel = texto;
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
  // `semNossoEstilo`: for a new plan, the root is read without our style (which paints it), taken off only then.
  const baseDaPagina = (semNossoEstilo) => {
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
      if (semNossoEstilo) tirarEstilo();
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
  // Elements that never have a box of their own: their background is never seen.
  const SEM_CAIXA = new Set(['SCRIPT', 'STYLE', 'LINK', 'META', 'TITLE', 'HEAD', 'TEMPLATE', 'NOSCRIPT', 'BR', 'WBR', 'SOURCE',
    'TRACK', 'BASE', 'PARAM']);
  // Set when a pass left elements out (a page larger than a pass): the ones that come into view are looked at then.
  let truncada = false;
  // The last element of the page, in document order, that a pass looked at: while the parser is still reading the
  // document, each frame goes on from there.
  let ultimoVisto = null;

  // What the user sees: the elements under a grid of points of the window, each with its ancestors, and every
  // element between the first and the last of them in document order (the page's flow: rows and cells between two
  // hits are in view too), at most SUPERFICIES_NOVAS. Fixed and sticky elements are seen but do not bound the run:
  // they stand anywhere in the document. Hit testing needs the page's layout: called only in a frame, where the
  // engine lays the page out anyway (anywhere else it would lay out a large page before its time, and again for
  // the frame).
  const aVista = () => {
    const vistos = [];
    const raiz = document.documentElement;
    const w = Math.max(1, window.innerWidth - 1);
    const h = Math.max(1, window.innerHeight - 1);
    let primeiro = null;
    let ultimo = null;
    for (let i = 0; i <= 6; i++) {
      for (let j = 0; j <= 6; j++) {
        let el = null;
        try { el = document.elementFromPoint((w * i) / 6, (h * j) / 6); } catch (_) { /* no layout */ }
        if (!el || el === raiz || el === document.body) continue;
        let solto = false;
        try { solto = /fixed|sticky/.test(getComputedStyle(el).position); } catch (_) { /* not styleable */ }
        if (!solto) {
          if (!primeiro || (el.compareDocumentPosition(primeiro) & Node.DOCUMENT_POSITION_FOLLOWING)) primeiro = el;
          if (!ultimo || (el.compareDocumentPosition(ultimo) & Node.DOCUMENT_POSITION_PRECEDING)) ultimo = el;
        }
        for (; el && el !== document.body && el !== raiz; el = el.parentElement) vistos.push(el);
      }
    }
    if (primeiro && ultimo && document.body) {
      const andar = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
      andar.currentNode = primeiro;
      let passou = false;  // past the last hit: only its own descendants are left
      for (let el = primeiro, n = 0; el && n < SUPERFICIES_NOVAS; el = andar.nextNode(), n++) {
        if (passou && !ultimo.contains(el)) break;
        vistos.push(el);
        if (el === ultimo) passou = true;
      }
    }
    return vistos;
  };

  // What a pass looks at: with roots, each connected element root and its descendants, at most SUPERFICIES_NOVAS in
  // all; without, the body, the elements in view (in a frame only), then the body's descendants in document order,
  // up to SUPERFICIES_TUDO besides the body.
  const listaDeSuperficies = (raizes, noQuadro) => {
    const lista = [];
    const ja = new Set();
    const por = (el) => {
      if (ja.has(el) || SEM_CAIXA.has(el.tagName)) return;
      ja.add(el);
      lista.push(el);
    };
    if (raizes) {
      for (const r of raizes) {
        if (lista.length >= SUPERFICIES_NOVAS) { truncada = true; break; }
        if (!r.isConnected || r.nodeType !== 1) continue;
        por(r);
        const dentro = r.getElementsByTagName('*');
        for (let i = 0; i < dentro.length; i++) {
          if (lista.length >= SUPERFICIES_NOVAS) { truncada = true; break; }
          por(dentro[i]);
        }
      }
    } else if (document.body) {
      por(document.body);
      if (noQuadro) for (const el of aVista()) por(el);
      const todos = document.body.getElementsByTagName('*');
      const fim = Math.min(todos.length, SUPERFICIES_TUDO);
      for (let i = 0; i < fim && lista.length <= SUPERFICIES_TUDO; i++) por(todos[i]);
      truncada = todos.length > fim;
      ultimoVisto = fim ? todos[fim - 1] : document.body;
    }
    return lista;
  };

  // The elements after the last one a pass saw, in document order, up to SUPERFICIES_NOVAS: what the parser made
  // since. Nothing when that element has left the page (a full pass then starts again from the top).
  const seguintes = () => {
    const lista = [];
    if (!document.body || !ultimoVisto || !ultimoVisto.isConnected || !document.body.contains(ultimoVisto)) return lista;
    const andar = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT);
    andar.currentNode = ultimoVisto;
    for (let el = andar.nextNode(); el && lista.length < SUPERFICIES_NOVAS; el = andar.nextNode()) {
      ultimoVisto = el;
      if (!SEM_CAIXA.has(el.tagName)) lista.push(el);
    }
    return lista;
  };

  // One pass over the elements given: their inline declarations adjusted, then every element's background read,
  // then the ones on the base's colour painted with the target. Writes first, then the reads, then the paints: a
  // read after a write makes the engine resolve the page's styles again, and one such read per element of a large
  // page costs seconds; this way a pass costs the engine one resolution at most.
  const pintarSuperficies = (lista) => {
    if (!plano || !lista.length) return;
    for (const el of lista) {
      try { if (el.hasAttribute('style')) ajustarDeclaracao(el.style); } catch (_) { /* not styleable */ }
    }
    const aPintar = [];
    for (const el of lista) {
      if (el === veu || el === estiloReserva) continue;
      try {
        const v = cor(getComputedStyle(el).backgroundColor);
        if (v && alfa(v) >= 0.9 && perto(v, plano.base)) aPintar.push(el);
      } catch (_) { /* not an element with a style */ }
    }
    const alvo = rgb(plano.alvo);
    for (const el of aPintar) {
      try {
        trocas.push([el.style, 'background-color', el.style.getPropertyValue('background-color'), el.style.getPropertyPriority('background-color')]);
        el.style.setProperty('background-color', alvo);
        pintadosQel.add(el);
      } catch (_) { /* not styleable */ }
    }
  };
  const ajustarSuperficies = (raizes, noQuadro) => {
    if (plano) pintarSuperficies(listaDeSuperficies(raizes, noQuadro));
  };

  // `manterEstilo`: the style text stays for a new plan to replace (taking it away and putting it back would make
  // the engine resolve every style of the page twice).
  const desfazer = (manterEstilo) => {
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
    if (!manterEstilo) tirarEstilo();
    plano = null;
  };

  // `noQuadro`: called in a frame, so the surfaces are adjusted at once; elsewhere they are left to the next frame,
  // where the engine resolves the page's styles anyway (our style and rules have just made them all stale).
  const aplicar = (noQuadro) => {
    if (!document.body) return;
    // The style put before the first paint (the app's background on the root, the scroll bars) stays while the
    // body and the element in view are read; a plan's style (with its colour scheme, which the site's own colours
    // may follow) goes first, as everything else.
    desfazer(textoQel === textoCedo);
    const escuro = appEscuro();
    const alvoApp = escuro ? PRETO : BRANCO;
    const base = baseDaPagina(true);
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
    if (noQuadro) ajustarSuperficies(undefined, true);
    else depois();
  };

  // ---- later changes, batched into one pass before the next paint ----
  let quadroPedido = false;
  let tudo = false;
  let conferir = false;
  let pendentes = [];
  // Nodes to look at in the next frame (none: the whole page); `conferirBase`: read the page's background first and
  // plan again if it moved away from the plan.
  const depois = (nos, conferirBase) => {
    if (!plano && !conferirBase) { pendentes = []; tudo = false; return; }
    if (conferirBase) conferir = true;
    if (!nos) tudo = true;
    else {
      for (const n of nos) {
        if (pendentes.length >= SUPERFICIES_NOVAS) { truncada = true; break; }
        pendentes.push(n);
      }
    }
    if (quadroPedido) return;
    quadroPedido = true;
    requestAnimationFrame(() => {
      quadroPedido = false;
      const raizes = tudo ? undefined : pendentes;
      const base = conferir;
      tudo = false;
      conferir = false;
      pendentes = [];
      if (base && (!plano || longeDoPlano(baseDaPagina()))) {
        aplicar(true);
        return;
      }
      if (!plano) return;
      ajustarFolhas();
      ajustarSuperficies(raizes, true);
    });
  };

  // Scrolling a page larger than a pass brings elements no pass looked at: the ones in view are looked at before
  // the next frame.
  let rolagemPedida = false;
  const aoRolar = () => {
    if (!truncada || !plano || rolagemPedida) return;
    rolagemPedida = true;
    requestAnimationFrame(() => {
      rolagemPedida = false;
      if (plano) pintarSuperficies([...new Set(aVista())].filter((el) => !SEM_CAIXA.has(el.tagName)));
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
          aplicar(true);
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

  // ---- the page's background, looked at again while the page changes ----
  // A site can move its background without adding a node: a class or an attribute on the root or the body, a class
  // deeper down that its rules follow, a rule changed by its script after a click or a key, a media rule crossed by
  // a resize, a transition. So the background is read every CHECAGEM_MS while there is a sign of change, and for
  // QUIETA_MS after the last one; a page at rest has no timer of ours, and its process sleeps.
  let checagemT = 0;
  let ultimoSinal = -Infinity;
  const checar = () => {
    checagemT = 0;
    // While the parser is still reading the document, the frames watch the page; under a veil, its own frames.
    if (plano && !veu && !document.hidden && document.readyState !== 'loading' && longeDoPlano(baseDaPagina())) aplicar();
    if (!document.hidden && performance.now() - ultimoSinal < QUIETA_MS) checagemT = setTimeout(checar, CHECAGEM_MS);
  };
  const mexeu = () => {
    ultimoSinal = performance.now();
    if (!checagemT && !document.hidden) checagemT = setTimeout(checar, CHECAGEM_MS);
  };
  // Attributes count only where their value changed over the batch: the script's own read of a surface it painted
  // takes its colour off and puts it back, and must not keep the checks going.
  const mudouAtributo = (mudancas) => {
    const antes = new Map();
    for (const m of mudancas) {
      const chave = m.target;
      let daquele = antes.get(chave);
      if (!daquele) antes.set(chave, (daquele = new Map()));
      if (!daquele.has(m.attributeName)) daquele.set(m.attributeName, m.oldValue);
    }
    for (const [el, nomes] of antes)
      for (const [nome, velho] of nomes) if (el.getAttribute(nome) !== velho) return mexeu();
  };
  let vigiaClasses = null;
  let vigiaRaiz = null;
  let corpoVigiado = null;
  const vigiarAtributos = () => {
    const raiz = document.documentElement;
    if (!raiz) return;
    if (!vigiaClasses) {
      vigiaClasses = new MutationObserver(mudouAtributo);
      vigiaClasses.observe(raiz, { attributes: true, attributeOldValue: true, attributeFilter: ['class'], subtree: true });
      vigiaRaiz = new MutationObserver(mudouAtributo);
    }
    if (corpoVigiado && document.body === corpoVigiado) return;
    vigiaRaiz.disconnect();
    vigiaRaiz.observe(raiz, { attributes: true, attributeOldValue: true });
    corpoVigiado = document.body;
    if (corpoVigiado) vigiaRaiz.observe(corpoVigiado, { attributes: true, attributeOldValue: true });
  };

  let iniciado = false;
  let observador = null;
  // Nodes added to the page, after the parser is done with the document: while it is still reading, each frame
  // looks at what it made since the last one (below), and an observer of the whole tree would be told of every
  // node, which costs a large document a good share of its reading.
  const observarMudancas = () => {
    if (observador || !document.documentElement) return;
    observador = new MutationObserver((mudancas) => {
      const nos = [];
      let saiu = false;
      for (const m of mudancas) {
        for (const n of m.addedNodes) if (n.nodeType === 1 && n !== veu && n !== estiloReserva) nos.push(n);
        for (const n of m.removedNodes) if (n !== veu && n !== estiloReserva) saiu = true;
      }
      if (nos.length) {
        depois(nos);
        relatarPintura();
      }
      if (nos.length || saiu) {
        // A new body (a page that swaps its own) is watched in its place.
        if (document.body !== corpoVigiado) vigiarAtributos();
        mexeu();
      }
    });
    observador.observe(document.documentElement, { childList: true, subtree: true });
    vigiarAtributos();
  };
  const iniciar = (noQuadro) => {
    if (iniciado) return;
    iniciado = true;
    aplicar(noQuadro);
    if (document.readyState !== 'loading') observarMudancas();
    else {
      document.addEventListener('DOMContentLoaded', () => {
        observarMudancas();
        depois();
      }, { once: true });
    }
    // A style sheet that arrives late: link's load does not bubble, so it is caught on the way down.
    document.addEventListener('load', (e) => { if (e.target && e.target.tagName === 'LINK') { depois(); mexeu(); } }, true);
    // The page's background is read again in the next frame, not in the load event: reading it there would make
    // the engine resolve the styles of the whole page inside the event, and the page's load would end that much later.
    window.addEventListener('load', () => { depois(undefined, true); mexeu(); }, { once: true });
    window.addEventListener('scroll', aoRolar, { passive: true });
    try { consulta.addEventListener('change', mudouTema); } catch (_) { consulta.addListener(mudouTema); }
    // The signs of change no observer gives.
    const sinal = () => mexeu();
    for (const tipo of ['scroll', 'resize', 'pageshow', 'popstate', 'hashchange'])
      window.addEventListener(tipo, sinal, { capture: true, passive: true });
    for (const tipo of ['pointerdown', 'keydown', 'input', 'change', 'transitionend', 'animationend', 'visibilitychange'])
      document.addEventListener(tipo, sinal, { capture: true, passive: true });
    mexeu();
  };

  // ---- before the first paint: the app's background at once, then the plan as soon as there is a body ----
  const estiloCedo = () => (textoCedo = `html { background-color: ${rgb(appEscuro() ? PRETO : BRANCO)} !important; }` + barraDeRolagem(appEscuro(), false));
  if (!plano && !porEstilo(estiloCedo())) {
    const espera = new MutationObserver(() => { if (plano || porEstilo(estiloCedo())) espera.disconnect(); });
    espera.observe(document, { childList: true });
  }
  const comeco = performance.now();
  const quadro = () => {
    if (document.body) {
      if (!iniciado) iniciar(true);
      else if (plano && longeDoPlano(baseDaPagina())) aplicar(true);
      else if (plano && !observador) pintarSuperficies(seguintes());
      relatarPintura();
    }
    if (document.readyState !== 'complete' || performance.now() - comeco < VIGIA_INICIAL_MS) requestAnimationFrame(quadro);
  };
  requestAnimationFrame(quadro);
  // The plan as soon as the parser has made the body (the end of its first piece of work with one), not at the
  // first frame: the engine draws no frame while a large document is being read, and a plan made later resolves
  // the styles of the whole document for its reads and then makes the engine resolve them again for its changes.
  // Only the root's own children are watched (the body is one): nothing is told of the nodes the parser makes inside.
  const corpoVeio = new MutationObserver(() => {
    if (!document.documentElement) return;
    if (!document.body) {
      corpoVeio.disconnect();
      corpoVeio.observe(document.documentElement, { childList: true });
      return;
    }
    corpoVeio.disconnect();
    if (!iniciado) iniciar();
    relatarPintura();
  });
  if (!document.body) corpoVeio.observe(document.documentElement || document, { childList: true });
  document.addEventListener('DOMContentLoaded', () => { if (!iniciado && document.body) iniciar(); }, { once: true });
})();
