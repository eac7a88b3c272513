// 3D photos. One script for two places: the shell page (which loads it) and every site tab (tab creation injects
// it at document start after presetting window.__QEL3D_CFG). While the 3D mode is on it picks the page's large
// photos, asks the back end for a depth map of each, lays a canvas exactly over each photo and redraws the photo
// with a depth-dependent shift that follows the head. The page's own elements are never changed: the canvas
// ignores the pointer and sits beside the image. With the mode off nothing is fetched and no canvas exists.
// In the shell page it also runs the 3D button and the camera head tracking (the face model in the gesture worker,
// or in the shell's detector page where workers cannot run it or hand control already reads the camera).
//
// Page globals: window.__qel3dAjustes(record) (settings pushed by the back end), window.__qel3dResposta(n, result)
// (depth answers in site tabs), window.__qel3dCabeca(x, y) (head position).
(function () {
  'use strict';
  if (window.__qel3dIniciado || window.top !== window) return;
  window.__qel3dIniciado = true;

  const PADRAO = { ligado: true, forca: 50, definido: false, modo: false, depurar: false };
  const ESPERA_RESPOSTA_MS = 45000;
  const EM_VOO_MAX = 2;
  const CHECAR_MS = 80;
  const PAUSA_DIGITAR_MS = 1500;
  const CABECA_MS = 66;
  const FRENTE_MS = 1000;
  const FORA_MAX_MS = 15000;
  const LADO_GL = 2048;
  const MARGEM_VISIVEL = '150px';
  const MIN_MOSTRADA = [140, 100];
  const MIN_NATURAL = [200, 140];
  const RECUSAS_RELATADAS = 15;
  const QUADROS_RELATADOS = 3;
  const FOCO = 0.5;
  const PASSO = 0.2;
  const PARADO = 0.00005;

  let cfg = window.__QEL3D_CFG && typeof window.__QEL3D_CFG === 'object' ? window.__QEL3D_CFG : PADRAO;
  // Only the application's own pages get the command bridge, and at document start, when this script runs in a
  // site tab, no site script has run yet: the bridge's presence tells the shell from a site tab.
  const ponte = window.__qel && typeof window.__qel.invoke === 'function' ? window.__qel : null;
  const naShell = !!ponte;
  const ativo = () => !!(cfg && cfg.ligado && cfg.modo);

  // ---- test reporting (site tabs in test mode) ----
  const relatar = (texto) => {
    if (naShell || !cfg || !cfg.depurar) return;
    try { window.chrome.webview.postMessage('qel-teste:3d ' + texto); } catch { /* no host */ }
  };
  const invocar = (nome, args) => ponte.invoke(nome, args === undefined ? {} : args);

  // ---- state ----
  const itens = new Map();  // image element → item
  const fila = [];
  const esperando = new Map();  // request number → resolver
  let sequencia = 0;
  let emVoo = 0;
  let recusas = 0;
  let quadros = 0;
  let cabeca = { x: 0, y: 0 };
  let ultimaTecla = -Infinity;
  let quadroPedido = 0;
  let gl = null;
  let programa = null;
  let quad = null;
  let locais = null;
  let observadorVisivel = null;
  let observadorTamanho = null;
  let observadorMudancas = null;
  let checagem = 0;

  const agora = () => performance.now();
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

  // ---- page globals ----
  // Fixed once made (this script runs at document start, before any of the page's): a site's script cannot put its
  // own function in their place, nor wrap ours to hear what the host says (the head position above all).
  const global = (nome, fn) => Object.defineProperty(window, nome, { value: fn, writable: false, configurable: false, enumerable: false });
  let prepararPagina = () => false;  // made at the start, below
  global('__qel3dAjustes', (registro) => {
    if (registro && typeof registro === 'object') cfg = registro;
    if (ativo()) {
      if (!prepararPagina()) return;
      iniciarVigias();
      varrer();
    } else {
      for (const item of [...itens.values()]) desmontar(item);
      fila.length = 0;
      pararVigias();
    }
    if (naShell) shellAjustes();
    pedirQuadro(true);
  });
  global('__qel3dResposta', (n, resultado) => {
    const resolver = esperando.get(n);
    if (!resolver) return;  // unknown, or already given up on
    esperando.delete(n);
    resolver(resultado === undefined ? null : resultado);
  });
  global('__qel3dCabeca', (x, y) => {
    cabeca = { x: num(x), y: num(y) };
    pedirQuadro(false);
  });
  // A site tab tells the host whether its page shows a 3D photo now, each time that changes: the head position goes
  // only to a page that draws one with it.
  let fotosDitas = false;
  function dizerFotos() {
    if (naShell) return;
    let tem = false;
    for (const item of itens.values()) if (item.canvas) { tem = true; break; }
    if (tem === fotosDitas) return;
    fotosDitas = tem;
    try { window.chrome.webview.postMessage('qel-3d-fotos:' + (tem ? 1 : 0)); } catch { /* no host */ }
  }
  // A page brought back from the back-forward cache is a new document to the host, which has forgotten its photos.
  window.addEventListener('pageshow', (e) => { if (e.persisted) { fotosDitas = false; dizerFotos(); } });
  relatar('script rodando, ativo=' + ativo());

  // ---- the shared drawing surface ----
  const VERTICES = `#version 300 es
in vec2 p;
out vec2 uv;
void main() {
  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}`;
  const FRAGMENTOS = `#version 300 es
precision highp float;
uniform sampler2D foto;
uniform sampler2D prof;
uniform vec2 desloc;
uniform vec4 corte;
uniform float foco;
in vec2 uv;
out vec4 cor;
void main() {
  vec2 base = corte.xy + uv * corte.zw;
  vec2 q = base;
  for (int i = 0; i < 6; i++) q = base - desloc * (texture(prof, q).r - foco);
  cor = vec4(texture(foto, clamp(q, 0.002, 0.998)).rgb, 1.0);
}`;

  // The context is made at start (no WebGL2, no 3D) but its drawing buffer, 16 MiB at full size, only grows to full
  // size when the first photo is mounted: every site tab loads this script, and most never show a 3D photo.
  function criarGl() {
    const tela = document.createElement('canvas');
    tela.width = 1;
    tela.height = 1;
    const c = tela.getContext('webgl2', { premultipliedAlpha: false, preserveDrawingBuffer: true, antialias: false });
    if (!c) { relatar('sem WebGL2'); return false; }
    const sombreador = (tipo, fonte) => {
      const s = c.createShader(tipo);
      c.shaderSource(s, fonte);
      c.compileShader(s);
      return s;
    };
    const p = c.createProgram();
    c.attachShader(p, sombreador(c.VERTEX_SHADER, VERTICES));
    c.attachShader(p, sombreador(c.FRAGMENT_SHADER, FRAGMENTOS));
    c.linkProgram(p);
    if (!c.getProgramParameter(p, c.LINK_STATUS)) { relatar('shaders não ligaram: ' + c.getProgramInfoLog(p)); return false; }
    quad = c.createBuffer();
    c.bindBuffer(c.ARRAY_BUFFER, quad);
    c.bufferData(c.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), c.STATIC_DRAW);
    const pos = c.getAttribLocation(p, 'p');
    c.enableVertexAttribArray(pos);
    c.vertexAttribPointer(pos, 2, c.FLOAT, false, 0, 0);
    c.useProgram(p);
    locais = {
      foto: c.getUniformLocation(p, 'foto'), prof: c.getUniformLocation(p, 'prof'), desloc: c.getUniformLocation(p, 'desloc'),
      corte: c.getUniformLocation(p, 'corte'), foco: c.getUniformLocation(p, 'foco'),
    };
    c.uniform1i(locais.foto, 0);
    c.uniform1i(locais.prof, 1);
    gl = c;
    programa = p;
    return true;
  }

  function textura(imagem) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, imagem);
    return t;
  }

  // ---- choosing images ----
  // The current source once loaded; while a new source loads, currentSrc still names the old one.
  const endereco = (img) => (img.complete ? img.currentSrc || img.src : img.src || img.currentSrc) || '';
  const RE_ESQUEMA = /^https?:/i;
  const RE_EXCLUIDA = /\.(svg|gif)(?:[?#]|$)/i;

  function motivoRecusa(img) {
    if (!img.isConnected) return 'fora do documento';
    if (img.closest('button, [role="button"]')) return 'dentro de um botão';
    for (let e = img.parentElement; e; e = e.parentElement) if (e.isContentEditable) return 'dentro de algo editável';
    const url = endereco(img);
    if (!RE_ESQUEMA.test(url)) return 'endereço não é http(s)';
    if (RE_EXCLUIDA.test(url)) return 'SVG ou GIF';
    const r = img.getBoundingClientRect();
    if (r.width < MIN_MOSTRADA[0] || r.height < MIN_MOSTRADA[1]) return `pequena na página (${Math.round(r.width)}x${Math.round(r.height)})`;
    if (img.naturalWidth > 0 && (img.naturalWidth < MIN_NATURAL[0] || img.naturalHeight < MIN_NATURAL[1]))
      return `pequena (${img.naturalWidth}x${img.naturalHeight})`;
    return null;
  }

  const aguardandoCarga = new WeakSet();
  function considerar(img) {
    if (!gl || !ativo() || !(img instanceof HTMLImageElement)) return;
    const url = endereco(img);
    const velho = itens.get(img);
    if (velho) {
      if (velho.url === url) return;
      desmontar(velho);
    }
    if (!img.complete) {
      if (!aguardandoCarga.has(img)) {
        aguardandoCarga.add(img);
        img.addEventListener('load', () => { aguardandoCarga.delete(img); considerar(img); }, { once: true });
      }
      return;
    }
    const motivo = motivoRecusa(img);
    if (motivo) {
      if (recusas < RECUSAS_RELATADAS) relatar('recusada: ' + motivo + ' ' + url.slice(0, 120));
      recusas++;
      return;
    }
    const item = {
      img, url, estado: 'fila', visivel: false, canvas: null, ctx: null, texFoto: null, texProf: null, aspecto: 1,
      corte: [0, 0, 1, 1], desloc: { x: 0, y: 0 }, redesenhar: true, largura: img.clientWidth, altura: img.clientHeight,
      escondido: false, desenhado: false,
    };
    itens.set(img, item);
    observadorVisivel?.observe(img);
    relatar('aceita: ' + url.slice(0, 120));
    fila.push(item);
    servir();
  }

  function varrer() {
    if (!ativo() || document.readyState === 'loading') return;
    for (const img of document.images) considerar(img);
  }

  // ---- requests ----
  function pedir(url) {
    if (naShell) return invocar('profundidade_imagem', { url }).catch(() => null);
    return new Promise((resolver) => {
      const n = ++sequencia;
      const tempo = setTimeout(() => {
        if (esperando.delete(n)) resolver(null);  // a late answer then finds nothing waiting
      }, ESPERA_RESPOSTA_MS);
      esperando.set(n, (r) => { clearTimeout(tempo); resolver(r); });
      try {
        window.chrome.webview.postMessage('qel-3d:' + n + ':' + url);
      } catch {
        esperando.delete(n);
        clearTimeout(tempo);
        resolver(null);
      }
    });
  }

  function servir() {
    while (emVoo < EM_VOO_MAX && fila.length) {
      const item = fila.shift();
      if (!item.img.isConnected || item.estado !== 'fila') { relatar('pulada: ' + item.url.slice(0, 120)); continue; }
      item.estado = 'pedido';
      emVoo++;
      pedir(item.url)
        .then((r) => montar(item, r))
        .catch((e) => { item.estado = 'falhou'; relatar('erro ao montar: ' + e); })
        .finally(() => { emVoo--; servir(); });
    }
  }

  // ---- mounting ----
  function bytesDe(base64) {
    const bin = atob(base64);
    const b = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) b[i] = bin.charCodeAt(i);
    return b;
  }
  // From a typed blob, never a data address: strict content-security policies of sites block those.
  const bitmap = (base64, tipo) => createImageBitmap(new Blob([bytesDe(base64)], { type: tipo }));

  async function montar(item, r) {
    if (!r || typeof r.foto !== 'string' || !r.foto) {
      item.estado = 'falhou';
      relatar('sem mapa: ' + item.url.slice(0, 120));
      return;
    }
    if (!item.img.isConnected || itens.get(item.img) !== item || !ativo()) { item.estado = 'falhou'; return; }
    let foto;
    let mapa;
    try {
      [foto, mapa] = await Promise.all([bitmap(r.foto, 'image/jpeg'), bitmap(r.mapa, 'image/png')]);
    } catch (e) {
      item.estado = 'falhou';
      relatar('imagens do mapa ilegíveis: ' + e);
      return;
    }
    if (!item.img.isConnected || itens.get(item.img) !== item || !ativo()) { item.estado = 'falhou'; return; }
    try {
      if (gl.canvas.width !== LADO_GL) {
        gl.canvas.width = LADO_GL;
        gl.canvas.height = LADO_GL;
      }
      item.texFoto = textura(foto);
      item.texProf = textura(mapa);
    } catch (e) {
      item.estado = 'falhou';
      relatar('erro de textura: ' + e);
      return;
    } finally {
      foto.close?.();
      mapa.close?.();
    }
    item.aspecto = num(r.largura) / Math.max(1, num(r.altura));
    const c = document.createElement('canvas');
    c.setAttribute('aria-hidden', 'true');
    c.dataset.qel3d = '';
    c.style.cssText = 'position:absolute;margin:0;padding:0;border:0;z-index:auto;pointer-events:none;';
    const ancora = item.img.parentElement instanceof HTMLPictureElement ? item.img.parentElement : item.img;
    ancora.after(c);
    item.canvas = c;
    item.ctx = c.getContext('2d');
    item.estado = 'pronto';
    posicionar(item);
    relatar('montada: ' + item.url.slice(0, 120));
    dizerFotos();
    pedirQuadro(true);
  }

  function desmontar(item) {
    item.estado = 'fora';
    item.canvas?.remove();
    if (gl) {
      if (item.texFoto) gl.deleteTexture(item.texFoto);
      if (item.texProf) gl.deleteTexture(item.texProf);
    }
    item.canvas = item.ctx = item.texFoto = item.texProf = null;
    observadorVisivel?.unobserve(item.img);
    itens.delete(item.img);
    dizerFotos();
  }

  // ---- positioning ----
  function posicionar(item) {
    const { img, canvas } = item;
    if (!canvas) return;
    const cs = getComputedStyle(img);
    const px = (v) => parseFloat(v) || 0;
    const bl = px(cs.borderLeftWidth), bt = px(cs.borderTopWidth);
    const pl = px(cs.paddingLeft), pr = px(cs.paddingRight), pt = px(cs.paddingTop), pb = px(cs.paddingBottom);
    const caixaL = Math.max(0, img.clientWidth - pl - pr);
    const caixaA = Math.max(0, img.clientHeight - pt - pb);
    const aspectoCaixa = caixaL / Math.max(1e-6, caixaA);
    let x = 0, y = 0, l = caixaL, a = caixaA;
    let corte = [0, 0, 1, 1];
    const ajuste = cs.objectFit;
    if (ajuste === 'contain' || ajuste === 'scale-down') {
      if (item.aspecto > aspectoCaixa) { a = caixaL / item.aspecto; y = (caixaA - a) / 2; }
      else { l = caixaA * item.aspecto; x = (caixaL - l) / 2; }
    } else if (ajuste === 'cover') {
      if (item.aspecto > aspectoCaixa) {
        const s = aspectoCaixa / item.aspecto;
        corte = [(1 - s) / 2, 0, s, 1];
      } else {
        const s = item.aspecto / aspectoCaixa;
        corte = [0, (1 - s) / 2, 1, s];
      }
    }
    item.corte = corte;
    const dx = bl + pl + x, dy = bt + pt + y;
    const st = canvas.style;
    st.left = img.offsetLeft + dx + 'px';
    st.top = img.offsetTop + dy + 'px';
    st.width = l + 'px';
    st.height = a + 'px';
    st.borderRadius = cs.borderRadius;
    // A different offset parent (the canvas follows the picture element, say): move by what is left over.
    const ri = img.getBoundingClientRect(), rc = canvas.getBoundingClientRect();
    const fx = ri.left + dx - rc.left, fy = ri.top + dy - rc.top;
    if (Math.abs(fx) > 1 || Math.abs(fy) > 1) {
      st.left = parseFloat(st.left) + fx + 'px';
      st.top = parseFloat(st.top) + fy + 'px';
    }
    const escala = Math.min(2, window.devicePixelRatio || 1);
    const bw = Math.min(LADO_GL, Math.max(1, Math.round(l * escala)));
    const bh = Math.min(LADO_GL, Math.max(1, Math.round(a * escala)));
    if (canvas.width !== bw || canvas.height !== bh) {
      canvas.width = bw;
      canvas.height = bh;
      item.redesenhar = true;
    }
    item.largura = img.clientWidth;
    item.altura = img.clientHeight;
  }

  function checar() {
    if (!ativo()) return;
    for (const item of [...itens.values()]) {
      if (!item.img.isConnected) { desmontar(item); continue; }
      if (!item.canvas) continue;
      const ri = item.img.getBoundingClientRect();
      const escondido = ri.width < 2 || ri.height < 2 || getComputedStyle(item.img).visibility === 'hidden';
      if (escondido !== item.escondido) { item.escondido = escondido; aplicarVisibilidade(item); }
      const rc = item.canvas.getBoundingClientRect();
      const fora = rc.left < ri.left - 1 || rc.top < ri.top - 1 || rc.right > ri.right + 1 || rc.bottom > ri.bottom + 1;
      if (fora || item.img.clientWidth !== item.largura || item.img.clientHeight !== item.altura) {
        posicionar(item);
        item.redesenhar = true;
        pedirQuadro(false);
      }
    }
  }

  const telaCheia = () => !!document.fullscreenElement;
  function aplicarVisibilidade(item) {
    if (item.canvas) item.canvas.style.display = item.escondido || telaCheia() ? 'none' : '';
  }

  // ---- watching the page ----
  // The page's changes are watched only while the mode is on: an observer of the whole tree is told of every node
  // the parser makes, which costs a large page a good share of its reading, and with the mode off nothing is done
  // with them (turning it on looks at every image again).
  let vendoMudancas = false;
  function iniciarVigias() {
    if (!gl) return;
    if (!checagem) checagem = setInterval(checar, CHECAR_MS);
    if (observadorMudancas && !vendoMudancas) {
      observadorMudancas.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['src', 'srcset'] });
      vendoMudancas = true;
    }
  }
  function pararVigias() {
    if (checagem) clearInterval(checagem);
    checagem = 0;
    if (observadorMudancas && vendoMudancas) observadorMudancas.disconnect();
    vendoMudancas = false;
  }

  function instalar() {
    observadorVisivel = new IntersectionObserver((entradas) => {
      for (const e of entradas) {
        const item = itens.get(e.target);
        if (!item) continue;
        const era = item.visivel;
        item.visivel = e.isIntersecting;
        if (item.visivel && !era) { item.redesenhar = true; pedirQuadro(false); }
      }
    }, { rootMargin: MARGEM_VISIVEL });
    for (const item of itens.values()) observadorVisivel.observe(item.img);
    observadorTamanho = new ResizeObserver(() => {
      for (const item of itens.values()) posicionar(item);
      pedirQuadro(true);
    });
    observadorMudancas = new MutationObserver((mudancas) => {
      if (!ativo()) return;
      for (const m of mudancas) {
        if (m.type === 'attributes') { considerar(m.target); continue; }
        for (const n of m.addedNodes) {
          if (n instanceof HTMLImageElement) considerar(n);
          else if (n.querySelectorAll) for (const img of n.querySelectorAll('img')) considerar(img);
        }
      }
    });
    const logo = () => checar();
    for (const ev of ['scroll', 'transitionend', 'animationend']) window.addEventListener(ev, logo, { capture: true, passive: true });
    document.addEventListener('keydown', (e) => {
      const alvo = e.target;
      const editavel = alvo && (alvo.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(alvo.tagName || ''));
      if (!editavel) return;
      ultimaTecla = agora();
      pedirQuadro(false);
      // The shift comes back once the typing pause is over.
      setTimeout(() => pedirQuadro(true), PAUSA_DIGITAR_MS + 20);
    }, true);
    document.addEventListener('fullscreenchange', () => {
      for (const item of itens.values()) aplicarVisibilidade(item);
      pedirQuadro(true);
    });
    const comecar = () => {
      observadorTamanho.observe(document.documentElement);
      if (ativo()) iniciarVigias();
      varrer();
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', comecar, { once: true });
    else comecar();
  }

  // ---- drawing ----
  function pedirQuadro(marcarTodos) {
    if (marcarTodos) for (const item of itens.values()) item.redesenhar = true;
    if (quadroPedido || !gl) return;
    quadroPedido = requestAnimationFrame(desenhar);
  }

  function desenhar() {
    quadroPedido = 0;
    if (!ativo()) return;
    let mexeu = false;
    try {
      const pausa = agora() - ultimaTecla < PAUSA_DIGITAR_MS || telaCheia();
      const forca = (num(cfg.forca) / 100) * 0.12;
      const alvo = pausa ? { x: 0, y: 0 } : { x: cabeca.x * forca, y: cabeca.y * forca };
      for (const item of itens.values()) {
        if (item.estado !== 'pronto' || !item.visivel || !item.canvas) continue;
        if (telaCheia()) { aplicarVisibilidade(item); continue; }
        aplicarVisibilidade(item);
        const nx = item.desloc.x + (alvo.x - item.desloc.x) * PASSO;
        const ny = item.desloc.y + (alvo.y - item.desloc.y) * PASSO;
        const moveu = Math.abs(nx - item.desloc.x) > PARADO || Math.abs(ny - item.desloc.y) > PARADO;
        item.desloc = { x: nx, y: ny };
        if (moveu) mexeu = true;
        if (!moveu && !item.redesenhar) continue;
        item.redesenhar = false;
        const { width: bw, height: bh } = item.canvas;
        gl.viewport(0, 0, bw, bh);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, item.texFoto);
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, item.texProf);
        gl.uniform2f(locais.desloc, nx, ny);
        gl.uniform4f(locais.corte, ...item.corte);
        gl.uniform1f(locais.foco, FOCO);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        // The viewport is the lower-left corner of the drawing buffer: the bottom rows of the shared canvas.
        item.ctx.clearRect(0, 0, bw, bh);
        item.ctx.drawImage(gl.canvas, 0, LADO_GL - bh, bw, bh, 0, 0, bw, bh);
        if (!item.desenhado) { item.desenhado = true; relatar('primeiro desenho: ' + item.url.slice(0, 120)); }
      }
      if (quadros < QUADROS_RELATADOS) relatar('quadro ' + ++quadros);
    } catch (e) {
      relatar('erro ao desenhar: ' + e);
    }
    if (mexeu) pedirQuadro(false);
  }

  // ---- the shell page: the 3D button and head tracking ----
  // The face model runs either in the gesture worker (where workers have WebGL) with a camera of this page's own,
  // or in the shell's hidden detector page (app/mao/detector.js), which owns the camera and is shared with hand
  // control. The detector page is used whenever hand control has it (one camera, one detector), when the worker
  // says it has no WebGL (WebKitGTK), and when the worker failed to start its model.
  //
  // A mode that cannot work here never looks on: a click first opens the camera and waits for its first picture,
  // then has the back end bring and open the depth model (tres_d_preparar, 27 MB the first time), and only then
  // turns the mode on; a machine with no camera, or one whose camera sends nothing, fetches no model. The button is
  // lit once the camera has given a picture (or the head is the made-up one of the tests, cfg.cabecaFalsa), and
  // shows it is starting until then. A camera that fails, or a face model that does not start, turns the mode off
  // again, and the person reads why in Portuguese (the shell page's toast; the camera's failure in the words of
  // app/nucleo/falhas-midia.js).
  //
  // The camera is asked for an ideal rate, not a maximum: a camera that gives only 30 frames a second is as good
  // for the head as for the hand, and the frames beyond one per CABECA_MS are dropped here.
  const SONDA_MS = 3000;
  const SEM_IMAGEM_MS = 5000;
  const VIDEO_CABECA = { width: { ideal: 320 }, height: { ideal: 240 }, frameRate: { ideal: 15 } };
  const AVISO_3D_MS = 6000;
  const TEXTO_RASTREIO = 'Não consegui preparar o rastreio do rosto para o 3D';
  const rastreio = { frente: true, camera: null, video: null, worker: null, pronto: false, ocupado: false, timer: 0, falsa: 0,
    t: 0, centro: null, foraMs: 0, ligando: false, rota: null, porta: null, prontoDetector: false, workerFalhou: false,
    sonda: null, aoSonda: null, iniciado: false, ouvindoCentral: false,
    // cameraVista: the camera gave its first picture; preparando: a click is opening the camera and then the model
    // (aoCamera hears whether the camera came); falhou: the camera or the face model failed, and the mode is on its
    // way off (nothing is tried again until it is off).
    cameraVista: false, cameraDoDetector: false, preparando: false, aoCamera: null, falhou: false };
  const cabecaFalsa = () => !!(cfg && cfg.cabecaFalsa);
  // Tracking runs while the mode is on and the application in front, and while a click prepares the mode.
  const querido = () => !rastreio.falhou && ((ativo() && (rastreio.frente || cabecaFalsa())) || rastreio.preparando);
  // The shell's shared detector, when this page has one (site tabs and bare test pages do not).
  const central = () => (typeof centralDetector === 'function' ? centralDetector() : null);

  function enviarCabeca(x, y) {
    window.__qel3dCabeca(x, y);
    invocar('tres_d_cabeca', { x, y }).catch(() => {});
  }

  function pintarBotao3d() {
    const botao = document.getElementById('botao3d');
    if (!botao) return;
    const aceso = ativo() && !rastreio.falhou && (rastreio.cameraVista || cabecaFalsa());
    botao.classList.toggle('maoLigada', aceso);
    botao.classList.toggle('ligando3d', !aceso && (rastreio.preparando || (ativo() && !rastreio.falhou)));
    botao.style.display = cfg && cfg.ligado ? '' : 'none';
  }

  // Whether the application is in front, asked every second only while the mode is on: it is what tracking
  // waits for, and nothing else reads it. Off, no call is made; on again, the first answer comes at once.
  let vigiaFrente = 0;
  async function perguntarFrente() {
    let frente;
    try { frente = (await invocar('qel_na_frente')) === true; } catch { return; }
    // Each answer stands for the second before it.
    if (!frente && ativo()) {
      rastreio.foraMs += FRENTE_MS;
      if (rastreio.foraMs > FORA_MAX_MS) {
        rastreio.foraMs = 0;
        invocar('tres_d_modo', { ligado: false }).catch(() => {});
      }
    } else {
      rastreio.foraMs = 0;
    }
    if (frente !== rastreio.frente) { rastreio.frente = frente; reavaliarRastreio(); }
  }
  function vigiarFrente() {
    if (ativo() && !vigiaFrente) {
      vigiaFrente = setInterval(perguntarFrente, FRENTE_MS);
      perguntarFrente();
    } else if (!ativo() && vigiaFrente) {
      clearInterval(vigiaFrente);
      vigiaFrente = 0;
      rastreio.foraMs = 0;
    }
  }

  function shellAjustes() {
    if (!ativo() && !rastreio.preparando) rastreio.falhou = false;
    vigiarFrente();
    pintarBotao3d();
    reavaliarRastreio();
  }

  const avisar = (texto) => { if (typeof aviso === 'function') aviso(texto, AVISO_3D_MS); };
  const textoDaFalha = (e) => (typeof mensagemDeFalha === 'function' ? mensagemDeFalha(e) : String((e && e.message) || e));
  const textoDaCamera = async (e) => (typeof explicarFalhaMidia === 'function' ? explicarFalhaMidia(e, 'camera') : 'Não consegui ligar a câmera');

  // The camera or the face model cannot work: tracking stops, the mode goes off, and the person reads why.
  function falhou3d(texto) {
    rastreio.falhou = true;
    pararCamera();
    if (rastreio.aoCamera) rastreio.aoCamera(false);
    pintarBotao3d();
    if (ativo()) invocar('tres_d_modo', { ligado: false }).catch(() => {});
    avisar(texto);
  }

  function cameraAberta() {
    rastreio.cameraVista = true;
    if (rastreio.aoCamera) rastreio.aoCamera(true);
    pintarBotao3d();
  }

  // A click on the dark button: the camera first, then the model, then the mode.
  async function ligar3d() {
    if (rastreio.preparando) return;
    rastreio.preparando = true;
    rastreio.falhou = false;
    pintarBotao3d();
    if (!cabecaFalsa()) {
      const veio = new Promise((pronto) => { rastreio.aoCamera = pronto; });
      reavaliarRastreio();
      const abriu = await veio;
      rastreio.aoCamera = null;
      // No camera, or one that sent nothing: falhou3d has said why, and no model is fetched.
      if (!abriu) {
        rastreio.preparando = false;
        pintarBotao3d();
        return;
      }
    }
    try {
      await invocar('tres_d_preparar');
    } catch (e) {
      rastreio.preparando = false;
      reavaliarRastreio();
      pintarBotao3d();
      avisar(textoDaFalha(e));
      return;
    }
    rastreio.preparando = false;
    pintarBotao3d();
    // The face model failed while the depth model came: falhou3d has said why, and the mode stays off.
    if (rastreio.falhou) return;
    invocar('tres_d_modo', { ligado: true }).catch(() => {});
  }

  const rastreando = () => !!(rastreio.camera || rastreio.timer || rastreio.porta || rastreio.ligando);

  function reavaliarRastreio() {
    const quer = querido();
    if (quer && cabecaFalsa()) {
      pararCamera();
      if (!rastreio.falsa) {
        rastreio.falsa = setInterval(() => {
          rastreio.t += 0.07;
          enviarCabeca(Math.sin(rastreio.t) * 0.8, Math.cos(0.7 * rastreio.t) * 0.4);
        }, CABECA_MS);
      }
      return;
    }
    if (rastreio.falsa) { clearInterval(rastreio.falsa); rastreio.falsa = 0; enviarCabeca(0, 0); }
    if (quer) ligarCamera();
    else if (rastreando()) { pararCamera(); enviarCabeca(0, 0); }
  }

  function criarWorker() {
    if (rastreio.worker) return rastreio.worker;
    try {
      const w = new Worker('gesto-worker.js');
      w.onmessage = (e) => aoWorker(e.data);
      w.onerror = () => aoWorker({ tipo: 'erro', mensagem: 'o worker não carregou' });
      rastreio.worker = w;
    } catch {
      rastreio.worker = null;
    }
    return rastreio.worker;
  }

  // Asks the worker, once, whether it can make a WebGL context; no answer in time counts as no.
  function sondarWorker() {
    if (rastreio.sonda) return rastreio.sonda;
    rastreio.sonda = new Promise((resolver) => {
      const w = criarWorker();
      if (!w) { resolver(false); return; }
      const tempo = setTimeout(() => { rastreio.aoSonda = null; resolver(false); }, SONDA_MS);
      rastreio.aoSonda = (webgl) => { clearTimeout(tempo); rastreio.aoSonda = null; resolver(webgl === true); };
      try { w.postMessage({ tipo: 'sondar' }); } catch { rastreio.aoSonda(false); }
    });
    return rastreio.sonda;
  }

  async function escolherRota() {
    const c = central();
    if (!c) return 'worker';
    if (!rastreio.ouvindoCentral) {
      rastreio.ouvindoCentral = true;
      // Hand control came on while this page reads the camera itself: hand the camera over and share its detector.
      c.aoConectar((quem) => {
        if (quem !== 'mao' || rastreio.rota !== 'worker' || !rastreando()) return;
        pararCamera();
        reavaliarRastreio();
      });
    }
    if (c.emUso('mao') || rastreio.workerFalhou) return 'detector';
    const webgl = await sondarWorker();
    return webgl && !c.emUso('mao') && !rastreio.workerFalhou ? 'worker' : 'detector';
  }

  async function ligarCamera() {
    if (rastreando()) return;
    rastreio.ligando = true;
    let rota;
    try {
      rota = await escolherRota();
    } catch {
      rota = 'worker';
    }
    if (!querido()) { rastreio.ligando = false; return; }
    if (rota === 'detector') { rastreio.ligando = false; ligarDetector(); return; }
    let fluxo;
    try {
      fluxo = await navigator.mediaDevices.getUserMedia({ video: VIDEO_CABECA, audio: false });
    } catch (e) {
      rastreio.ligando = false;
      // Missing, refused or busy: the mode goes off and says why (a click tries again).
      if (querido()) falhou3d(await textoDaCamera(e));
      return;
    } finally {
      rastreio.ligando = false;
    }
    if (!querido() || rastreando()) { for (const t of fluxo.getTracks()) t.stop(); return; }
    // Hand control took the camera while this one was opening: one owner, so share its detector instead.
    const c = central();
    if (c && c.emUso('mao')) { for (const t of fluxo.getTracks()) t.stop(); ligarDetector(); return; }
    rastreio.rota = 'worker';
    rastreio.camera = fluxo;
    const v = rastreio.video || document.createElement('video');
    v.muted = true;
    v.playsInline = true;
    v.srcObject = fluxo;
    v.play().catch(() => {});
    rastreio.video = v;
    esperarImagem(v).then(() => { if (rastreio.camera === fluxo) cameraAberta(); }, async (e) => {
      if (rastreio.camera === fluxo && querido()) falhou3d(await textoDaCamera(e));
    });
    if (!rastreio.worker || !rastreio.iniciado) {
      const w = criarWorker();
      if (w) { rastreio.iniciado = true; w.postMessage({ tipo: 'iniciar', modo: 'rosto' }); }
    }
    rastreio.timer = setInterval(enviarQuadro, CABECA_MS);
  }

  // The camera's first picture, or SemImagemError after SEM_IMAGEM_MS: a camera can open and send nothing.
  function esperarImagem(v) {
    return new Promise((pronto, falhar) => {
      const ate = agora() + SEM_IMAGEM_MS;
      const olhar = () => {
        if (v.readyState >= 2 && v.videoWidth > 0) pronto();
        else if (agora() >= ate) {
          const e = new Error('a câmera não mandou imagem');
          e.name = 'SemImagemError';
          falhar(e);
        } else setTimeout(olhar, 100);
      };
      olhar();
    });
  }

  // The detector page reads the camera (at the same size and rate) and sends a face at most every CABECA_MS.
  function ligarDetector() {
    const porta = portaDoDetector('cabeca');
    rastreio.rota = 'detector';
    rastreio.porta = porta;
    rastreio.prontoDetector = false;
    rastreio.cameraDoDetector = false;
    porta.aoResponder((m) => aoDetector(porta, m));
    // The page could not be made: the mode goes off and says so (a click tries again).
    porta.aoFalhar(() => { if (rastreio.porta === porta) falhou3d(TEXTO_RASTREIO); });
    porta.enviar({ tipo: 'camera', perfil: 'cabeca' });
  }

  function aoDetector(porta, m) {
    if (rastreio.porta !== porta || !m) return;
    if (m.tipo === 'camera') {
      rastreio.cameraDoDetector = true;
      cameraAberta();
      porta.enviar({ tipo: 'iniciar', modo: 'rosto', intervalo: CABECA_MS });
    } else if (m.tipo === 'pronto') {
      rastreio.prontoDetector = true;
    } else if (m.tipo === 'erro' && !rastreio.prontoDetector) {
      // Before the camera answered, the camera failed (its exception's name says why); after, the face model.
      const daCamera = !rastreio.cameraDoDetector;
      Promise.resolve(daCamera ? textoDaCamera({ name: m.nome }) : TEXTO_RASTREIO)
        .then((texto) => { if (rastreio.porta === porta) falhou3d(texto); });
    }
    else if (m.tipo === 'resultado' && rastreio.prontoDetector) aoRosto(m.rostos);
  }

  async function enviarQuadro() {
    const { worker, video } = rastreio;
    if (!worker || !rastreio.pronto || rastreio.ocupado || !video || video.readyState < 2) return;
    rastreio.ocupado = true;
    try {
      const imagem = await createImageBitmap(video);
      worker.postMessage({ tipo: 'quadro', modo: 'rosto', imagem, t: agora() }, [imagem]);
    } catch {
      rastreio.ocupado = false;
    }
  }

  function aoWorker(m) {
    if (!m) return;
    if (m.tipo === 'sonda') { if (rastreio.aoSonda) rastreio.aoSonda(m.webgl); return; }
    if (m.tipo === 'pronto') { rastreio.pronto = true; return; }
    if (m.tipo === 'vazio' || m.tipo === 'erro') {
      rastreio.ocupado = false;
      // The worker could not start the face model: in the shell the detector page takes over.
      if (m.tipo === 'erro' && !rastreio.pronto && rastreio.aoSonda) rastreio.aoSonda(false);
      if (m.tipo === 'erro' && !rastreio.pronto && central()) {
        rastreio.workerFalhou = true;
        if (rastreio.rota === 'worker' && rastreando()) { pararCamera(); reavaliarRastreio(); }
      }
      return;
    }
    if (m.tipo !== 'resultado') return;
    rastreio.ocupado = false;
    if (rastreio.rota === 'worker' && rastreio.camera) aoRosto(m.rostos);
  }

  function aoRosto(rostos) {
    // While a click prepares the mode the camera runs, but no photo moves yet.
    if (!ativo()) return;
    const rosto = Array.isArray(rostos) && rostos[0];
    if (!rosto || !rosto[33] || !rosto[263]) return;
    // Landmarks 33 and 263: the outer corners of the eyes, 0..1 across the camera image.
    const x = (0.5 - (rosto[33].x + rosto[263].x) / 2) * 8;
    const y = ((rosto[33].y + rosto[263].y) / 2 - 0.5) * 8;
    // The resting position is learnt slowly (about 30 s at 15 frames a second).
    if (!rastreio.centro) rastreio.centro = { x, y };
    else { rastreio.centro.x += (x - rastreio.centro.x) * 0.002; rastreio.centro.y += (y - rastreio.centro.y) * 0.002; }
    const limitar = (v) => Math.max(-1.5, Math.min(1.5, v));
    enviarCabeca(limitar(x - rastreio.centro.x), limitar(y - rastreio.centro.y));
  }

  // Stops whichever route runs. The worker is kept (its model stays loaded); the detector page is let go, and
  // closes with its camera unless hand control still uses it.
  function pararCamera() {
    if (rastreio.timer) clearInterval(rastreio.timer);
    rastreio.timer = 0;
    rastreio.cameraVista = false;
    // The video lets go of the stream before its tracks stop (WebKit's player waits on this page's thread for a
    // frame of a stream that stops under it).
    if (rastreio.video) { rastreio.video.pause(); rastreio.video.srcObject = null; }
    if (rastreio.camera) for (const t of rastreio.camera.getTracks()) t.stop();
    rastreio.camera = null;
    rastreio.ocupado = false;
    const porta = rastreio.porta;
    rastreio.porta = null;
    rastreio.prontoDetector = false;
    if (porta) porta.encerrar();
    rastreio.rota = null;
  }

  function iniciarShell() {
    document.addEventListener('click', (e) => {
      const botao = e.target instanceof Element && e.target.closest('#botao3d');
      if (!botao) return;
      if (ativo()) invocar('tres_d_modo', { ligado: false }).catch(() => {});
      // Without WebGL2 the button does nothing, as it always has: no photo could be drawn.
      else if (prepararPagina()) ligar3d();
    });
    vigiarFrente();
    invocar('tres_d_ajustes').then((r) => window.__qel3dAjustes(r)).catch(() => {});
  }

  // ---- start ----
  // The drawing surface and its watches are made only once the mode is on, in a site tab and in the shell page
  // alike: most pages never show a 3D photo, and the context alone costs a page's start a few tens of
  // milliseconds in software GL, and the shell page, whose life is the app's, the GL compiler's memory (tens of
  // MiB) for as long as it lives.
  let preparada = false;
  prepararPagina = () => {
    if (preparada) return true;
    if (!criarGl()) return false;
    instalar();
    preparada = true;
    return true;
  };
  if (naShell) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', iniciarShell, { once: true });
    else iniciarShell();
  } else if (ativo()) {
    prepararPagina();
  }
})();
