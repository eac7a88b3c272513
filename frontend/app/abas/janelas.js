// ---- floating windows and split screen: the layout, its frame bars and the actions on it ----
// Several tabs on the stage at once: one full-size tab at the back and floating windows over it. The layout
// (`janelas`, back to front) keeps each window as fractions of the stage, so a resize of the main window keeps every
// window in place. A site is a native webview that covers the page, so each floating window's frame bar is a small
// webview of its own (moldura.html) stacked just above its tab; the order goes to the back end only when it changed.

import {
  abaAtivaId, abas, definirAbaAtivaId, definirOrdemAbas, geometria, JANELA_MIN_H, JANELA_MIN_W, MOLDURA_H, molduras,
  ordemAbas,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, aviso, host, icone, iconeFallback, invocar, sleep } from '../nucleo/ajudantes.js';
import { temaEscuro } from '../interface/tema.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva, abaPorId, areaDoPalco, FORA, mostrarAba, posicionarAtiva, renderAbas } from './abas.js';
import { barraRecolhida, recolherBarra } from '../interface/barra.js';
import { lerCorDepois } from './cores.js';
import { acordarAba } from './dormir.js';
import { abrirModal, algumModalAberto, fecharModais } from '../interface/modais.js';
import { linhaOpcao, tirarModais } from './menu-site.js';

// The state this part keeps (the others read it and set it through this part).
export let janelas = [];

const CHEIA_POSICAO = 0.001;
const CHEIA_TAMANHO = 0.999;
const SITE_MIN_H = 80;
const REDIMENSIONAR_PX = 0.5;
const MOLDURA_CRIAR_MS = 2500;
const COR_AO_FOCAR_MS = 60;
const SOLTAR_LARGURA = 0.7;
const SOLTAR_ALTURA = 0.72;
const SOLTAR_ACIMA = 0.12;
const DIVIDIR_AVISO_MS = 3500;
const AVISO_SEM_OUTRA = 'Abra outro site primeiro — aí dá pra deixar os dois lado a lado.';

let chaveEmpilhada = null;

export const cheia = (j) => j.fx <= CHEIA_POSICAO && j.fy <= CHEIA_POSICAO && j.fw >= CHEIA_TAMANHO && j.fh >= CHEIA_TAMANHO;
const telaToda = (id) => ({ id, fx: 0, fy: 0, fw: 1, fh: 1 });
export const fracoes = (j) => ({ fx: j.fx, fy: j.fy, fw: j.fw, fh: j.fh });
export const naJanela = (rotulo) => janelas.find((j) => j.id === rotulo) || null;

// Drops entries whose tab is gone; a single full-size entry is the ordinary mode.
export function janelasAtivas() {
  janelas = janelas.filter((j) => abaPorId(j.id));
  if (janelas.length === 1 && cheia(janelas[0])) janelas = [];
  return janelas.length > 0;
}

// ---- geometry, in logical pixels of the main window ----

export function retanguloJanela(j, r) {
  return { x: r.x + j.fx * r.w, y: r.y + j.fy * r.h, w: j.fw * r.w, h: j.fh * r.h };
}

// A floating window's site lies below its frame bar.
export function retanguloSite(j, r) {
  const w = retanguloJanela(j, r);
  if (cheia(j)) return w;
  return { x: w.x, y: w.y + MOLDURA_H, w: w.w, h: Math.max(SITE_MIN_H, w.h - MOLDURA_H) };
}

export const entre = (v, min, max) => Math.min(max, Math.max(min, v));

// At least 360 × 240 px (or the whole stage when it is smaller), and inside the stage.
export function prender(j, r) {
  const fw = entre(j.fw, Math.min(1, JANELA_MIN_W / r.w), 1);
  const fh = entre(j.fh, Math.min(1, JANELA_MIN_H / r.h), 1);
  return { fx: entre(j.fx, 0, 1 - fw), fy: entre(j.fy, 0, 1 - fh), fw, fh };
}

// ---- laying out ----

export function aplicarJanela(j, r) {
  const aba = abaPorId(j.id);
  if (!aba) return;
  acordarAba(aba);
  const site = retanguloSite(j, r);
  const antes = geometria[j.id];
  geometria[j.id] = site;
  const mudou = !antes || Math.abs(antes.w - site.w) > REDIMENSIONAR_PX || Math.abs(antes.h - site.h) > REDIMENSIONAR_PX;
  aba.webview.posicionar(site.x, site.y, mudou ? { largura: site.w, altura: site.h } : {}).catch(nada);
  if (cheia(j)) tirarMoldura(j.id);
  else garantirMoldura(j.id, retanguloJanela(j, r));
}

function posicionarJanelas(r) {
  for (const rotulo of Object.keys(molduras)) {
    const j = naJanela(rotulo);
    if (!j || cheia(j)) tirarMoldura(rotulo);
  }
  const fora = abas.filter((a) => !naJanela(a.id)).map((a) => ({ rotulo: a.id, x: FORA, y: FORA }));
  if (fora.length) qelHost.posicionarWebviews(fora).catch(nada);
  for (const j of janelas) aplicarJanela(j, r);
  empilharJanelas(false);
  marcarMenuJanelas();
}

// Each frame bar lies just above its own tab.
export function empilharJanelas(forcar) {
  const rotulos = [];
  for (const j of janelas) {
    rotulos.push(j.id);
    const m = molduras[j.id];
    if (m && !m.criando) rotulos.push(m.rotulo);
  }
  const chave = rotulos.join('|');
  if (!forcar && chave === chaveEmpilhada) return;
  chaveEmpilhada = chave;
  invocar('webviews_empilhar', { rotulos }).catch(nada);
}

// The site menu's rows follow the mode: "Juntar telas" while windows are on screen, swapping sides with two.
function marcarMenuJanelas() {
  const ativas = janelas.length > 0;
  const titulo = $('#menuDividir b');
  if (titulo) titulo.textContent = ativas ? 'Juntar telas' : 'Dividir tela';
  const detalhe = $('#menuDividir small');
  if (detalhe) detalhe.textContent = ativas ? 'Volta a uma aba só' : 'Duas abas lado a lado';
  const trocar = $('#menuTrocarLados');
  if (trocar) trocar.hidden = janelas.length !== 2;
}

// ---- frame bars ----

async function garantirMoldura(rotulo, ret) {
  let m = molduras[rotulo];
  if (m) {
    m.ret = ret;
    if (m.criando) return;  // placed with the latest rectangle once it exists
  } else {
    if (!qelHost.disponivel || typeof qelHost.criarWebview !== 'function') return;
    m = { rotulo: 'moldura-' + rotulo, webview: null, criando: true, ret };
    molduras[rotulo] = m;
    try {
      const criada = qelHost.criarWebview(m.rotulo, {
        pagina: 'moldura.html?id=' + encodeURIComponent(rotulo), x: ret.x, y: ret.y, largura: ret.w, altura: MOLDURA_H,
      });
      m.webview = (await Promise.race([criada, sleep(MOLDURA_CRIAR_MS).then(() => null)])) || qelHost.webviewDe(m.rotulo);
    } catch {
      if (molduras[rotulo] === m) delete molduras[rotulo];
      return;
    }
    m.criando = false;
    if (molduras[rotulo] !== m) {
      // Taken away while it was being made.
      m.webview.fechar().catch(nada);
      return;
    }
    chaveEmpilhada = null;
    empilharJanelas(false);
    if (vistaAtual !== 'site' || algumModalAberto()) {
      m.webview.posicionar(FORA, FORA).catch(nada);
      return;
    }
  }
  m.webview.posicionar(m.ret.x, m.ret.y, { largura: m.ret.w, altura: MOLDURA_H }).catch(nada);
}

function tirarMoldura(rotulo) {
  const m = molduras[rotulo];
  if (!m) return;
  delete molduras[rotulo];
  chaveEmpilhada = null;
  if (m.webview) m.webview.fechar().catch(nada);
}

function fecharMolduras() {
  for (const rotulo of Object.keys(molduras)) tirarMoldura(rotulo);
  chaveEmpilhada = null;
  marcarMenuJanelas();
}

function esconderMolduras() {
  const itens = Object.values(molduras).map((m) => ({ rotulo: m.rotulo, x: FORA, y: FORA }));
  if (itens.length) qelHost.posicionarWebviews(itens).catch(nada);
}

// Every frame bar of this window hears the event and keeps the one with its own id.
export function infoMolduras() {
  for (const rotulo of Object.keys(molduras)) {
    const aba = abaPorId(rotulo);
    if (!aba) continue;
    const h = host(aba.url);
    qelHost.emitir('moldura-info', {
      id: rotulo, nome: h + (aba.anonima ? ' · anônima' : ''), icone: icone(h), iconeReserva: iconeFallback(h),
      ativa: rotulo === abaAtivaId, tema: temaEscuro() ? 'escuro' : 'claro',
    }, 'main').catch(nada);
  }
}

// ---- actions ----

// The most recently used other tab that still exists; else the first other one; neither of them excluded.
function parceiraDe(rotulo, excluidos = []) {
  const serve = (r) => r !== rotulo && !excluidos.includes(r) && abaPorId(r);
  for (let i = ordemAbas.length - 1; i >= 0; i--) if (serve(ordemAbas[i])) return ordemAbas[i];
  const a = abas.find((x) => serve(x.id));
  return a ? a.id : null;
}

function tornarAtiva(rotulo) {
  definirAbaAtivaId(rotulo);
  definirOrdemAbas(ordemAbas.filter((r) => r !== rotulo).concat(rotulo));
}

// The full-size window is never brought to the front: it would cover the floating ones.
export function focarJanela(rotulo) {
  const j = naJanela(rotulo);
  if (!j) return;
  if (abaAtivaId !== rotulo) {
    tornarAtiva(rotulo);
    lerCorDepois(COR_AO_FOCAR_MS);
    ganchos.atualizarSeloTrad();
    ganchos.traducaoAoMostrar(abaPorId(rotulo));
  }
  if (!cheia(j) && janelas[janelas.length - 1] !== j) {
    janelas = janelas.filter((x) => x !== j).concat(j);
    empilharJanelas(false);
  }
  renderAbas();
}

// The tab becomes a floating window around the point (its centre at x, its top a little above y); the partner tab
// is shown behind it at full size.
export function soltarDaTelaToda(rotulo, x, y, r) {
  const nova = {
    id: rotulo,
    ...prender({ fx: (x - r.x) / r.w - SOLTAR_LARGURA / 2, fy: (y - r.y) / r.h - SOLTAR_ACIMA, fw: SOLTAR_LARGURA, fh: SOLTAR_ALTURA }, r),
  };
  if (!janelasAtivas()) {
    const p = parceiraDe(rotulo);
    janelas = p ? [telaToda(p), nova] : [nova];
  } else {
    janelas = janelas.filter((j) => j.id !== rotulo);
    if (!janelas.some(cheia)) {
      const p = parceiraDe(rotulo, janelas.map((j) => j.id));
      if (p) janelas.unshift(telaToda(p));
    }
    janelas.push(nova);
  }
  tornarAtiva(rotulo);
}

export function maximizar(rotulo) {
  const j = naJanela(rotulo);
  if (!j) return;
  if (cheia(j)) {
    if (j.antes) {
      Object.assign(j, j.antes);
      delete j.antes;
    }
  } else {
    j.antes = fracoes(j);
    Object.assign(j, { fx: 0, fy: 0, fw: 1, fh: 1 });
    janelas = [j, ...janelas.filter((x) => x !== j && !cheia(x))];
  }
  tornarAtiva(rotulo);
  posicionarAtiva();
  renderAbas();
}

export function dividirTela(rotulo, outro) {
  if (!rotulo || !outro || rotulo === outro || !abaPorId(rotulo) || !abaPorId(outro)) return;
  janelas = [{ id: outro, fx: 0.5, fy: 0, fw: 0.5, fh: 1 }, { id: rotulo, fx: 0, fy: 0, fw: 0.5, fh: 1 }];
  if (barraRecolhida) recolherBarra(false);
  mostrarAba(rotulo);
}

export function juntarTelas(rotulo = abaAtivaId) {
  janelas = [];
  fecharMolduras();
  if (rotulo && abaPorId(rotulo)) mostrarAba(rotulo);
}

export function trocarLados() {
  if (janelas.length !== 2) return;
  [janelas[0].fx, janelas[1].fx] = [janelas[1].fx, janelas[0].fx];
  posicionarAtiva();
}

export function abrirDividir() {
  fecharModais();
  if (janelasAtivas()) {
    juntarTelas();
    return;
  }
  const ativa = abaAtiva();
  const outras = ativa ? abas.filter((a) => a.id !== ativa.id) : [];
  if (!outras.length) {
    aviso(AVISO_SEM_OUTRA, DIVIDIR_AVISO_MS);
    return;
  }
  if (outras.length === 1) {
    dividirTela(ativa.id, outras[0].id);
    return;
  }
  const uso = (a) => ordemAbas.indexOf(a.id);
  const lista = $('#listaDividir');
  if (!lista) return;
  lista.replaceChildren(...outras.slice().sort((a, b) => uso(b) - uso(a)).map((a) => {
    const b = linhaOpcao({ dominio: host(a.url), titulo: host(a.url), detalhe: a.url });
    b.addEventListener('click', () => { tirarModais(); dividirTela(ativa.id, a.id); });
    return b;
  }));
  abrirModal('#modalDividir');
}

// ---- what the tab strip asks of the layout ----

// Showing a tab that is not on screen while windows are: it takes the full-size place at the back.
function levarParaJanelaDeFundo(rotulo) {
  const fundo = janelas.find(cheia);
  if (fundo) {
    fundo.id = rotulo;
    delete fundo.antes;
  } else {
    janelas.unshift(telaToda(rotulo));
  }
}

// A closed tab leaves the layout; the one window left becomes full size (ordinary mode).
function tirarDaJanela(rotulo) {
  tirarMoldura(rotulo);
  janelas = janelas.filter((j) => j.id !== rotulo);
  if (janelas.length === 1) {
    Object.assign(janelas[0], { fx: 0, fy: 0, fw: 1, fh: 1 });
    delete janelas[0].antes;
  }
}

function abaDaJanelaDaFrente() {
  for (let i = janelas.length - 1; i >= 0; i--) if (abaPorId(janelas[i].id)) return janelas[i].id;
  return null;
}

// For the other parts, which cannot assign an imported binding.
export function definirJanelas(valor) { janelas = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, {
    janelasEmUso: janelasAtivas,
    janelaDaAba: naJanela,
    ehJanela: (rotulo) => !!naJanela(rotulo),
    disporJanelas: () => posicionarJanelas(areaDoPalco()),
    fecharMolduras,
    esconderMolduras,
    atualizarMolduras: infoMolduras,
    levarParaJanelaDeFundo,
    tirarDaJanela,
    abaDaJanelaDaFrente,
    rotuloMoldura: (rotulo) => (molduras[rotulo] ? molduras[rotulo].rotulo : null),
    focarJanela,
    abrirDividir,
    trocarLados,
  });
}
