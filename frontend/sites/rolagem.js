// Reports from every site tab to Qel: scrolling (so the shell can slide its top bar), unsent typed text and calls
// in progress (so the tab is not put to sleep), and presses on clickable things (for the click sound). Runs in the
// top frame only, posts plain strings, never throws out of itself, and does nothing without the host channel.
(() => {
  'use strict';
  if (window.top !== window) return;
  const canal = window.chrome && window.chrome.webview;
  if (!canal || typeof canal.postMessage !== 'function') return;
  const avisar = (m) => { try { canal.postMessage(m); } catch (_) { /* the host may be gone */ } };

  const MOVIMENTO_MINIMO = 4;      // px: smaller moves are ignored
  const INTERVALO_RELATO = 100;    // ms between reports while scrolling
  const PAUSA_FIM = 120;           // ms after the last scroll event: one more report
  const FOLGA_SEM_ROLAGEM = 8;     // px: a page this close to the window's height does not scroll
  const SEGUNDA_CHECAGEM = 1500;   // ms after load: the no-scrolling check again
  const PERIODO_CHAMADA = 3000;    // ms: the call check while tracks or connections exist

  // ---- scrolling ----
  let ultimaPosicao = window.scrollY;
  let ultimoRelato = -Infinity;
  let direcao = 'desce';
  let timerFim = 0;
  const relatar = (d) => {
    ultimoRelato = performance.now();
    avisar('qel-rolagem:' + d + ':' + Math.round(window.scrollY));
  };
  window.addEventListener('scroll', () => {
    const y = window.scrollY;
    if (Math.abs(y - ultimaPosicao) < MOVIMENTO_MINIMO) return;
    direcao = y > ultimaPosicao ? 'desce' : 'sobe';
    ultimaPosicao = y;
    if (performance.now() - ultimoRelato >= INTERVALO_RELATO) relatar(direcao);
    clearTimeout(timerFim);
    const d = direcao;
    timerFim = setTimeout(() => relatar(d), PAUSA_FIM);
  }, { passive: true });
  // At the very top the page cannot move up, so no scroll event would come: the wheel tells.
  window.addEventListener('wheel', (e) => { if (e.deltaY < 0 && window.scrollY <= 0) relatar('sobe'); }, { passive: true });
  const semRolagem = () => {
    const raiz = document.documentElement;
    if (raiz && raiz.scrollHeight <= window.innerHeight + FOLGA_SEM_ROLAGEM) relatar('sobe');
  };
  // The first check waits for the engine's next layout (a resize observer's first report comes right after it):
  // reading the height inside the load event would lay a large page out there, and its load would end that late.
  window.addEventListener('load', () => {
    try {
      const vigia = new ResizeObserver(() => { vigia.disconnect(); semRolagem(); });
      vigia.observe(document.documentElement);
    } catch (_) {
      semRolagem();
    }
    setTimeout(semRolagem, SEGUNDA_CHECAGEM);
  }, { once: true });

  // ---- unsent text ----
  // A site's typed text is guessed from its forms: typed, then sent. The application's own pages in a tab (the
  // office editors) know whether they hold unsaved changes and say so themselves; a guess here would keep such a
  // tab awake for good after its first key, however often it saved.
  if (location.protocol !== 'qel:') {
    let rascunho = false;
    const definirRascunho = (v) => {
      if (v === rascunho) return;
      rascunho = v;
      avisar('qel-rascunho:' + (v ? '1' : '0'));
    };
    document.addEventListener('input', (e) => { if (e.isTrusted) definirRascunho(true); }, { capture: true, passive: true });
    document.addEventListener('submit', () => definirRascunho(false), { capture: true, passive: true });
  }

  // ---- calls: observed only; the site gets exactly what it asked for ----
  const trilhas = new Set();
  const conexoes = new Set();
  let emChamada = false;
  let periodo = 0;
  const checar = () => {
    for (const t of trilhas) if (t.readyState === 'ended') trilhas.delete(t);
    for (const c of conexoes) if (c.connectionState === 'closed') conexoes.delete(c);
    let agora = trilhas.size > 0;
    for (const c of conexoes) if (c.connectionState === 'connected' || c.connectionState === 'connecting') agora = true;
    if (agora !== emChamada) {
      emChamada = agora;
      avisar('qel-chamada:' + (agora ? '1' : '0'));
    }
    if (!trilhas.size && !conexoes.size && periodo) { clearInterval(periodo); periodo = 0; }
  };
  const vigiar = () => {
    if (!periodo) periodo = setInterval(checar, PERIODO_CHAMADA);
    checar();
  };
  try {
    const md = navigator.mediaDevices;
    for (const nome of ['getUserMedia', 'getDisplayMedia']) {
      if (!md || typeof md[nome] !== 'function') continue;
      const original = md[nome];
      md[nome] = function (...args) {
        return original.apply(this, args).then((fluxo) => {
          try {
            for (const t of fluxo.getTracks()) { trilhas.add(t); t.addEventListener('ended', checar); }
            vigiar();
          } catch (_) { /* the stream is the site's either way */ }
          return fluxo;
        });
      };
    }
  } catch (_) { /* no media devices here */ }
  try {
    const Original = window.RTCPeerConnection;
    if (typeof Original === 'function') {
      window.RTCPeerConnection = new Proxy(Original, {
        construct(alvo, args, novoAlvo) {
          const c = Reflect.construct(alvo, args, novoAlvo);
          try {
            conexoes.add(c);
            c.addEventListener('connectionstatechange', checar);
            vigiar();
          } catch (_) { /* the connection is the site's either way */ }
          return c;
        },
      });
    }
  } catch (_) { /* no peer connections here */ }

  // ---- presses on clickable things ----
  const CLICAVEL = 'a[href], button, [role="button"], [role="link"], [role="tab"], [role="menuitem"], input[type="submit"], ' +
    'input[type="button"], input[type="checkbox"], input[type="radio"], summary, label';
  document.addEventListener('pointerdown', (e) => {
    if (!e.isTrusted || e.button !== 0) return;
    const alvo = e.target;
    if (alvo && alvo.closest && alvo.closest(CLICAVEL)) avisar('qel-clique');
  }, { capture: true, passive: true });
})();
