// ---- hand control over sites and the whole screen: the cursor window, the gesture callbacks, site targets, the
// hand at the bottom edge and the pause while another program is in front ----
// Site tabs are native webviews above this page: the page cannot draw over them and its clicks never reach them.
// So the rings are mirrored into a see-through window laid over the main window, and clicks, scrolls and keys go
// out as real operating-system input at the screen point.

import { abaAtivaId, definirEspelhoLigado, espelhoLigado, geometria, janelaAtual, travadas } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, aviso, invocar } from '../nucleo/ajudantes.js';
import { temaEscuro } from '../interface/tema.js';
import { vistaAtual, voltar } from '../interface/navegacao.js';
import { abaAtiva, anunciarCliqueDaMao, definirUltimoToque, topoDoPalco } from '../abas/abas.js';
import { iluminarMenu, TRILHO } from '../interface/barra.js';
import { ehCampoDeTexto } from './teclado.js';
import { algumModalAberto, fecharModais } from '../interface/modais.js';
import { calibrando } from './calibracao.js';

export const CURSOR_ROTULO = 'cursor';
const CURSOR_CRIAR_MS = 2500;
const CURSORES_MAX = 8;  // as many as the cursor window draws
const ALVOS_SITE_MS = 300;
const ALVOS_PAGINA_MS = 150;
const ABRIR_TECLADO_MS = 60;
const X_ABA_LARGURA = 36;
const ALVO_MIN_PX = 2;
const RODA_POR_PX = 1.2;
const BARRA_WIN_ENTRA = 3;
const BARRA_WIN_ALTURA = 56;
const BARRA_WIN_PASSO_MS = 30;
const SELETOR_ALVOS = 'button, input:not([type="range"]), a, [role="button"], .resultado, .video, .conversa, .grupo, .ajuste, .site, .opcao, .chip, .noticia, .lugar, .fotoLugar, .pessoaChip, .sugestao, .linhaAtalho, .trilhoItem, .aba .x';
const SELETOR_LINHA_MAO = '.sugestao, .opcao, .linhaAtalho, .cartaoMarco, .voto, .cartaoTrilha';
// Made once per page load: only answers carrying it are taken as the active site's targets.
export const SENHA_MAO = 'mao' + Math.random().toString(36).slice(2) + Date.now().toString(36);

export let qelNaFrente = true;
export let janelaCursor = null;
let janelaCursorFazendo = null;
let espelhoAnterior = null;
let espelhoQuadro = null;
let espelhoUltimoQuadro = null;
let linhaMarcada = null;
export let gesto = null;
// The main window's inner position (physical pixels) and scale, kept current for pontoNaTela.
const janelaGeo = { x: 0, y: 0, escala: 1 };
let alvosPagina = [];
let alvosPaginaEm = -Infinity;
export let alvosSite = [];
let alvosSiteAba = null;
let alvosSitePedidoEm = -Infinity;
export let cliqueMaoEm = -Infinity;
export let barraPelaMao = { ativa: false, antes: undefined, ultimo: -Infinity, slot: null };
// The hand keyboard's state; its behaviour comes in mao/teclado.js.
export const tecladoMao = {
  aberto: false, origem: null, campo: null, multilinha: false, pagina: 'letras', shift: false, acento: null,
  apertada: null, forma: null, u: 0, caixa: null, faixa: null, teclas: [], sugestoes: [], pilulas: [],
  ultimoHtml: null, abertoEm: -Infinity,
};

export const maoLigada = () => !!(gesto && gesto.estaLigado());
export const emModoMao = () => maoLigada() && gesto.modoAtual() === 'mao';

export function sobreSite(x, y) {
  return vistaAtual === 'site' && !algumModalAberto() && x >= TRILHO && y >= topoDoPalco();
}

export function pontoNaTela(x, y) {
  const f = janelaGeo.escala || 1;
  return { x: Math.round(janelaGeo.x + x * f), y: Math.round(janelaGeo.y + y * f) };
}

export async function lerJanelaGeo() {
  const [pos, escala] = await Promise.all([janelaAtual.posicaoInterna(), janelaAtual.fatorEscala()]);
  if (pos && Number.isFinite(pos.x) && Number.isFinite(pos.y)) { janelaGeo.x = pos.x; janelaGeo.y = pos.y; }
  if (Number.isFinite(escala) && escala > 0) janelaGeo.escala = escala;
  return janelaGeo;
}

// ---- the cursor window ----

export function abrirJanelaCursor() {
  if (janelaCursor) return Promise.resolve(janelaCursor);
  if (janelaCursorFazendo) return janelaCursorFazendo;
  if (!qelHost.disponivel || typeof qelHost.criarJanela !== 'function') return Promise.resolve(null);
  let avisou = null;
  const pronta = new Promise((ok) => { avisou = ok; });
  const parar = qelHost.ouvir('cursor-pronto', () => avisou(true)).catch(() => nada);
  const prazo = new Promise((ok) => setTimeout(() => ok(null), CURSOR_CRIAR_MS));
  const criada = (async () => {
    const [geo, tam] = await Promise.all([lerJanelaGeo(), janelaAtual.tamanhoInterno()]);
    const f = geo.escala || 1;
    return qelHost.criarJanela(CURSOR_ROTULO, {
      pagina: 'cursor.html', x: geo.x / f, y: geo.y / f, largura: tam.largura / f, altura: tam.altura / f,
      transparente: true, decorada: false, sempreNoTopo: true, naBarraDeTarefas: false, focada: false,
      redimensionavel: false, sombra: false, soTransparente: true,
    });
  })();
  // The page inside should be listening before the first state goes out; a window made in time whose page is slow
  // to say so is used anyway (its late word makes the shell send everything again).
  janelaCursorFazendo = Promise.race([criada, prazo])
    .then(async (j) => {
      if (!j) throw new Error('a janela não foi criada em 2,5 s');
      await Promise.race([pronta, prazo]);
      await j.ignorarCursor(true);
      janelaCursor = j;
      document.body.classList.add('cursorFora');
      espelhoAnterior = null;
      tecladoMao.ultimoHtml = null;
      await encaixarJanelaCursor();
      if (!qelNaFrente) j.mostrar(false).catch(nada);
      tecladoMao.pintar();
      return j;
    })
    .catch((e) => {
      console.warn('[gesto] janela do cursor não abriu:', e);
      if (/compositor/.test(String((e && e.message) || e))) avisarSemCompositor();
      // A window that comes after the wait is of no use: nothing may cover the sites unseen.
      criada.then((j) => { if (j && janelaCursor !== j) j.destruir().catch(nada); }).catch(nada);
      return null;
    })
    .finally(() => { janelaCursorFazendo = null; parar.then((fn) => fn()); });
  return janelaCursorFazendo;
}

// Without a compositing manager no see-through window can lie over the sites: the rings show over Qel's own
// screens only, and over a site the hand still clicks and scrolls where it points. The person is told so once a
// run, when the notice line is free (the hand's own start notices and its tip come first), in words short enough
// for the one line the notice has over a site.
export const SEM_COMPOSITOR = 'Sem compositor de janelas, o cursor não aparece nos sites; a mão ainda clica e rola neles';
const SEM_COMPOSITOR_MS = 10000;
const SEM_COMPOSITOR_DEPOIS_MS = 2000;  // past the moment the gestures' tip comes (mao/mao.js)
const SEM_COMPOSITOR_ESPERA_MS = 1000;
const SEM_COMPOSITOR_TENTATIVAS = 20;
let semCompositorDito = false;
function avisarSemCompositor(tentativa = -1) {
  if (semCompositorDito || !maoLigada()) return;
  if (tentativa < 0) { setTimeout(() => avisarSemCompositor(0), SEM_COMPOSITOR_DEPOIS_MS); return; }
  if ($('#aviso')?.classList.contains('aparece') && tentativa < SEM_COMPOSITOR_TENTATIVAS) {
    setTimeout(() => avisarSemCompositor(tentativa + 1), SEM_COMPOSITOR_ESPERA_MS);
    return;
  }
  semCompositorDito = true;
  aviso(SEM_COMPOSITOR, SEM_COMPOSITOR_MS);
}

async function encaixarJanelaCursor() {
  const j = janelaCursor;
  if (!j) {
    if (espelhoLigado) lerJanelaGeo().catch(nada);
    return;
  }
  try {
    const [geo, tam] = await Promise.all([lerJanelaGeo(), janelaAtual.tamanhoInterno()]);
    const f = geo.escala || 1;
    await Promise.all([j.mover(geo.x / f, geo.y / f), j.redimensionar(tam.largura / f, tam.altura / f)]);
  } catch { /* the next move or resize tries again */ }
}

export function fecharJanelaCursor() {
  const j = janelaCursor;
  janelaCursor = null;
  document.body.classList.remove('cursorFora');
  if (j) j.destruir().catch(nada);
  tecladoMao.ultimoHtml = null;
  tecladoMao.pintar();
}

function marcarLinha(x, y) {
  let el = null;
  if (!sobreSite(x, y)) {
    const sob = document.elementFromPoint(x, y);
    el = sob && sob.closest ? sob.closest(SELETOR_LINHA_MAO) : null;
  }
  if (el === linhaMarcada) return;
  if (linhaMarcada) linhaMarcada.classList.remove('maoPorCima');
  linhaMarcada = el;
  if (el) el.classList.add('maoPorCima');
}

export function espelharCursor(t) {
  // Started twice (here and by whoever turns hand control on), two loops would run: the second one to reach the same
  // display frame ends there.
  if (t !== undefined && t === espelhoUltimoQuadro) return;
  espelhoUltimoQuadro = t;
  espelhoQuadro = null;
  if (!espelhoLigado) {
    marcarLinha(-1, -1);
    return;
  }
  if (janelaCursor && gesto) {
    const cursores = gesto.estado() || [];
    if (cursores.length) {
      iluminarMenu(cursores[0].x, cursores[0].y);
      marcarLinha(cursores[0].x, cursores[0].y);
    }
    // The window draws the rings itself, over its page (janela_desenhar_cursores): drawn by its page they would
    // leave a trail under WebKit's shared-memory renderer.
    const desenho = {
      cursores: (gesto.estaLigado() ? cursores.slice(0, CURSORES_MAX) : []).map((c) => ({
        x: Math.round(c.x), y: Math.round(c.y), cor: c.cor || null, parado: !!c.parado, miolo: Math.round(c.miolo || 0),
        pinca: !!c.pinca, emBotao: !!c.emBotao, moldura: c.moldura || null,
      })),
      tema: temaEscuro() ? 'escuro' : 'claro',
    };
    const texto = JSON.stringify(desenho);
    if (texto !== espelhoAnterior) {
      espelhoAnterior = texto;
      janelaCursor.desenharCursores(desenho.cursores, desenho.tema).catch(nada);
    }
  }
  espelhoQuadro = requestAnimationFrame(espelharCursor);
}

// Hand control on (Part of the options' work) starts this; off stops it on its next frame.
export function ligarEspelho() {
  definirEspelhoLigado(true);
  // Where the window is, for the screen points of clicks even without a cursor window.
  lerJanelaGeo().catch(nada);
  if (espelhoQuadro === null) espelhoQuadro = requestAnimationFrame(espelharCursor);
}
export function desligarEspelho() { definirEspelhoLigado(false); }

// ---- targets ----

function pedirAlvosDoSite() {
  const aba = abaAtiva();
  if (vistaAtual !== 'site' || !aba || algumModalAberto()) {
    alvosSite = [];
    return;
  }
  const agora = performance.now();
  if (agora - alvosSitePedidoEm < ALVOS_SITE_MS) return;
  alvosSitePedidoEm = agora;
  if (alvosSiteAba !== aba.id) { alvosSite = []; alvosSiteAba = null; }
  invocar('aba_alvos', { rotulo: aba.id, senha: SENHA_MAO }).catch(nada);
}

function receberAlvosDoSite(p) {
  if (!p || typeof p.dados !== 'string' || p.rotulo !== abaAtivaId) return;
  const prefixo = SENHA_MAO + ':';
  if (!p.dados.startsWith(prefixo)) return;
  let lista;
  try { lista = JSON.parse(p.dados.slice(prefixo.length)); } catch { return; }
  if (!Array.isArray(lista)) return;
  const g = geometria[p.rotulo];
  const ox = g ? g.x : TRILHO;
  const oy = g ? g.y : topoDoPalco();
  const alvos = [];
  for (const a of lista) {
    if (!a || typeof a !== 'object') continue;
    const w = Number(a.w), h = Number(a.h), l = Number(a.l), t = Number(a.tp);
    if (!w || !h || ![w, h, l, t].every(Number.isFinite)) continue;
    const left = l + ox, top = t + oy;
    const r = { left, top, width: w, height: h, right: left + w, bottom: top + h, escreve: !!a.e && a.e !== 0, multilinha: a.e === 2 };
    if (sobreSite(left + w / 2, top + h / 2)) alvos.push(r);
  }
  alvosSite = alvos;
  alvosSiteAba = p.rotulo;
}

function medirAlvosDaPagina() {
  const agora = performance.now();
  if (agora - alvosPaginaEm < ALVOS_PAGINA_MS) return alvosPagina;
  alvosPaginaEm = agora;
  const lista = [];
  for (const el of document.querySelectorAll(SELETOR_ALVOS)) {
    if (!el.offsetParent) continue;
    let r = el.getBoundingClientRect();
    if (el.matches('.aba .x')) {
      const aba = el.closest('.aba').getBoundingClientRect();
      const cx = r.left + r.width / 2;
      r = { left: cx - X_ABA_LARGURA / 2, top: aba.top, width: X_ABA_LARGURA, height: aba.height };
    }
    if (r.width <= ALVO_MIN_PX || r.height <= ALVO_MIN_PX) continue;
    if (sobreSite(r.left + r.width / 2, r.top + r.height / 2)) continue;
    lista.push({ left: r.left, top: r.top, width: r.width, height: r.height, right: r.left + r.width, bottom: r.top + r.height });
  }
  alvosPagina = lista;
  return lista;
}

function alvosDoGesto() {
  pedirAlvosDoSite();
  let lista = medirAlvosDaPagina().slice();
  if (vistaAtual === 'site') lista.push(...alvosSite);
  if (tecladoMao.aberto && tecladoMao.caixa) {
    const c = tecladoMao.caixa;
    lista = lista.filter((r) => {
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      return !(cx >= c.left && cx <= c.right && cy >= c.top && cy <= c.bottom);
    });
    lista.push(...tecladoMao.alvos());
  }
  return lista;
}

// ---- the gesture callbacks ----

export const contem = (r, x, y) => x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
export function descrever(el) {
  if (!el || !el.tagName) return 'nada';
  let d = el.tagName.toLowerCase();
  if (el.id) d += '#' + el.id;
  const classes = Array.from(el.classList || []).slice(0, 2);
  if (classes.length) d += '.' + classes.join('.');
  return d;
}

function aoClicarDaMao(x, y, direito) {
  if (calibrando || !qelNaFrente) return;
  if (barraPelaMao.ativa) {
    invocar('gesto_clicar_tela', { ...pontoNaTela(x, Math.min(y, innerHeight - 1)), direito: !!direito, voltar: false }).catch(nada);
    return;
  }
  if (!direito && tecladoMao.aberto && tecladoMao.dentro(x, y)) {
    tecladoMao.apertarEm(x, y);
    return;
  }
  cliqueMaoEm = performance.now();
  const sobre = sobreSite(x, y);
  const el = sobre ? null : document.elementFromPoint(x, y);
  // The last touched element, before any focus below: opening by focus compares with it.
  definirUltimoToque({ alvo: el || document.body, t: performance.now() });
  const campoSite = sobre ? alvosSite.find((a) => a.escreve && contem(a, x, y)) : null;
  const bruto = el && el.closest ? el.closest('input, textarea, [contenteditable]') : null;
  const campoQel = bruto && ehCampoDeTexto(bruto) ? bruto : null;
  if (campoSite) {
    setTimeout(() => tecladoMao.abrir(campoSite, 'site'), ABRIR_TECLADO_MS);
  } else if (campoQel) {
    campoQel.focus();
    setTimeout(() => {
      const r = campoQel.getBoundingClientRect();
      tecladoMao.abrir({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }, 'qel');
    }, ABRIR_TECLADO_MS);
  } else if (tecladoMao.aberto) {
    tecladoMao.fechar();
  }
  const botao = el && el.closest ? el.closest('button, a, [role="button"]') : null;
  travadas.push({
    t: Date.now(), ms: 0, vista: vistaAtual,
    tipo: `mao-clique ${Math.round(x)},${Math.round(y)} em ${sobre ? 'site' : descrever(el)} > ${descrever(botao)}`,
  });
  anunciarCliqueDaMao();
  invocar('gesto_clicar_tela', { ...pontoNaTela(x, y), direito: !!direito }).catch(() => {
    const alvo = el && el.closest ? el.closest('button, input, a') : null;
    if (!alvo) return;
    if (alvo.tagName === 'INPUT') alvo.focus();
    else alvo.click();
  });
}

function aoRolarDaMao(quanto, cx, cy) {
  const delta = -Math.round(quanto * RODA_POR_PX);
  if (!delta || !qelNaFrente) return;
  invocar('gesto_rolar_tela', { ...pontoNaTela(cx, cy), delta }).catch(() => {
    const caixa = $('.modal.aberto .modalCaixa') || $('.vista.ativa');
    if (caixa) caixa.scrollBy(0, quanto);
  });
}

function aoVoltarDaMao() {
  if (!qelNaFrente) return;
  if (algumModalAberto()) fecharModais();
  else voltar();
  aviso('Voltou');
}

function aoAvancarDaMao() {
  if (!qelNaFrente || vistaAtual !== 'site') return;
  $('#btAvancar')?.click();
}

// ---- the hand at the bottom edge: the real cursor goes along, so the system's panel there opens ----

function maoNaBarraWindows(rastros) {
  const b = barraPelaMao;
  if (!qelNaFrente && !b.ativa) return;
  const lista = Array.isArray(rastros) ? rastros : [];
  const altura = innerHeight;
  const rastro = b.ativa
    ? lista.find((r) => r && r.slot === b.slot)
    : lista.find((r) => r && r.destino && r.destino.y >= altura - BARRA_WIN_ENTRA);
  if (!b.ativa) {
    if (!rastro || tecladoMao.aberto || calibrando) return;
    barraPelaMao = { ativa: true, antes: undefined, ultimo: -Infinity, slot: rastro.slot };
  }
  const atual = barraPelaMao;
  if (!rastro || !rastro.destino || rastro.destino.y < altura - BARRA_WIN_ALTURA) {
    const antes = atual.antes;
    barraPelaMao = { ativa: false, antes: undefined, ultimo: -Infinity, slot: null };
    if (antes) invocar('gesto_cursor_ir', { x: antes.x, y: antes.y }).catch(nada);
    return;
  }
  const agora = performance.now();
  if (agora - atual.ultimo < BARRA_WIN_PASSO_MS) return;
  atual.ultimo = agora;
  const p = pontoNaTela(rastro.destino.x, Math.min(rastro.destino.y, altura - 1));
  invocar('gesto_cursor_ir', p).then((r) => {
    if (barraPelaMao !== atual || !atual.ativa || atual.antes !== undefined) return;
    atual.antes = Array.isArray(r) && r.length === 2 ? { x: r[0], y: r[1] } : null;
  }, nada);
}

// ---- the application in front or behind ----

export function naFrente(flag) {
  qelNaFrente = !!flag;
  if (!qelNaFrente) {
    tecladoMao.fechar();
    if (barraPelaMao.ativa) maoNaBarraWindows([]);
    if (janelaCursor) janelaCursor.mostrar(false).catch(nada);
  } else if (janelaCursor) {
    janelaCursor.mostrar(true).catch(nada);
  }
}

export const callbacksDoGesto = {
  aoQuadro: (rastros) => maoNaBarraWindows(rastros),
  alvos: alvosDoGesto,
  aoClicar: aoClicarDaMao,
  aoRolar: aoRolarDaMao,
  aoVoltar: aoVoltarDaMao,
  aoAvancar: aoAvancarDaMao,
  aoAviso: (texto, ms) => aviso(texto, ms),
  aoSegurar: (ev) => {
    if (calibrando || !(qelNaFrente || (ev && ev.fase === 'fim'))) return;
    if (typeof ganchos.seguraDoGesto === 'function') ganchos.seguraDoGesto(ev);
  },
  aoFlorescer: (ev) => {
    if (calibrando || !qelNaFrente) return;
    if (typeof ganchos.florescerTela === 'function') ganchos.florescerTela(ev);
  },
};

// For the other parts, which cannot assign an imported binding.
export function definirQelNaFrente(valor) { qelNaFrente = valor; return valor; }
export function definirJanelaCursor(valor) { janelaCursor = valor; return valor; }
export function definirGesto(valor) { gesto = valor; return valor; }
export function definirAlvosSite(valor) { alvosSite = valor; return valor; }
export function definirCliqueMaoEm(valor) { cliqueMaoEm = valor; return valor; }
export function definirBarraPelaMao(valor) { barraPelaMao = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('aba-alvos', receberAlvosDoSite).catch(nada);
    qelHost.ouvir('qel-na-frente', (p) => naFrente(p !== false && !(p && p.frente === false))).catch(nada);
    qelHost.ouvir('cursor-pronto', () => { espelhoAnterior = null; tecladoMao.ultimoHtml = null; if (janelaCursor) tecladoMao.pintar(); }).catch(nada);
    janelaAtual.aoMover(() => encaixarJanelaCursor()).catch(nada);
    janelaAtual.aoRedimensionar(() => encaixarJanelaCursor()).catch(nada);
  }
  Object.assign(ganchos, {
    maoLigada,
    fecharCursor: fecharJanelaCursor,
  });
}
