// ---- the bars take the colour of the site shown ----
// The back end samples the tab's top edge (for the bar) and left edge (for the rail); a colour seen for a host is
// remembered so the next tab of that host is coloured before it loads.

import { abaAtivaId, modoLite } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { host, invocar } from '../nucleo/ajudantes.js';
import { temaEscuro } from '../interface/tema.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva } from './abas.js';
import { algumModalAberto } from '../interface/modais.js';

const COR_DIFERENCA_MINIMA = 14;
export const CORES_CHAVE = 'qel_cores_sites';
const CORES_MAX = 300;
const COR_LER_PADRAO_MS = 180;
const LUMINANCIA_TEMA = 0.4;
const TINTA_ESCURA = [20, 20, 30];
const TINTA_CLARA = [255, 255, 255];

let corAtual = null;
let lendoCor = false;
let lerCorT = null;
let regraDaCor = null;

export function luminancia(c) {
  const lin = (v) => {
    const x = v / 255;
    return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

// White text when it contrasts at least as well as the dark one would.
export function tintaPara(c) {
  const l = luminancia(c);
  return 1.05 / (l + 0.05) >= (l + 0.05) / (0.011 + 0.05) ? TINTA_CLARA.slice() : TINTA_ESCURA.slice();
}

function distanciaCor(a, b) {
  if (!Array.isArray(a) || !Array.isArray(b)) return 999;
  return Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

const corValida = (c) => Array.isArray(c) && c.length === 3 && c.every((v) => Number.isInteger(v) && v >= 0 && v <= 255);
export const corSiteValida = (c) => !!c && corValida(c.topo) && corValida(c.lado);

// The colours reach the bars through the one rule of a sheet of their own, never through the root's inline style:
// the engine keeps memory for every value a custom property of an element's style takes (inline or through a
// class), a tab switch at a time, for as long as the page lives, and keeps none when a sheet's rule changes
// instead. The rule is !important so it wins as the inline style did, over any theme's rule.
function estiloDaCor() {
  if (!regraDaCor || !regraDaCor.parentStyleSheet?.ownerNode?.isConnected) {
    const folha = document.createElement('style');
    folha.id = 'coresDoSite';
    document.head.append(folha);
    folha.sheet.insertRule(':root {}', 0);
    regraDaCor = folha.sheet.cssRules[0];
  }
  return regraDaCor.style;
}

export function aplicarCorSite(c) {
  if (!corSiteValida(c)) return;
  const igual = corAtual && distanciaCor(c.topo, corAtual.topo) < COR_DIFERENCA_MINIMA
    && distanciaCor(c.lado, corAtual.lado) < COR_DIFERENCA_MINIMA;
  if (igual && document.body.classList.contains('corSite')) return;
  corAtual = { topo: c.topo.slice(), lado: c.lado.slice() };
  const regra = estiloDaCor();
  regra.setProperty('--cb', c.topo.join(' '), 'important');
  regra.setProperty('--tb', tintaPara(c.topo).join(' '), 'important');
  regra.setProperty('--ct', c.lado.join(' '), 'important');
  regra.setProperty('--tt', tintaPara(c.lado).join(' '), 'important');
  document.body.classList.add('corSite');
  const aba = abaAtiva();
  if (aba && !aba.anonima && vistaAtual === 'site') guardarCorDoSite(host(aba.url), corAtual);
}

function tirarCorSite() {
  corAtual = null;
  document.body.classList.remove('corSite');
}

export async function lerCorSite() {
  if (lendoCor || ganchos.arrastandoJanela() || modoLite) return;
  if (vistaAtual !== 'site') { tirarCorSite(); return; }
  const aba = abaAtiva();
  if (!aba || document.hidden || algumModalAberto()) return;
  lendoCor = true;
  try {
    const c = await invocar('aba_cor', { rotulo: aba.id });
    if (c && abaAtivaId === aba.id && vistaAtual === 'site') aplicarCorSite(c);
  } catch { /* the last colour stays */ } finally {
    lendoCor = false;
  }
}

export function lerCorDepois(ms = COR_LER_PADRAO_MS) {
  clearTimeout(lerCorT);
  lerCorT = setTimeout(lerCorSite, ms);
}

export function lerCores() {
  try {
    const o = JSON.parse(localStorage.getItem(CORES_CHAVE) || '{}');
    return o && typeof o === 'object' && !Array.isArray(o) ? o : {};
  } catch {
    return {};
  }
}

// The stored colour only when it suits the theme: a light bar in the light theme, a dark one in the dark.
export function corConhecida(h) {
  if (!h) return null;
  const c = lerCores()[h];
  if (!corSiteValida(c)) return null;
  const l = luminancia(c.topo);
  return (temaEscuro() ? l <= LUMINANCIA_TEMA : l > LUMINANCIA_TEMA) ? c : null;
}

export function guardarCorDoSite(h, c) {
  if (!h || !corSiteValida(c)) return;
  const cores = lerCores();
  delete cores[h];
  cores[h] = { topo: c.topo, lado: c.lado };
  const hosts = Object.keys(cores);
  for (const velho of hosts.slice(0, Math.max(0, hosts.length - CORES_MAX))) delete cores[velho];
  try { localStorage.setItem(CORES_CHAVE, JSON.stringify(cores)); } catch { /* storage unavailable */ }
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, { tirarCoresDoSite: tirarCorSite, lerCorDepois });
}
