// ---- helpers every part of the page uses ----

import { GLIFOS } from '@gerado/glifos';
import {
  AVISO_MS, ENTIDADES, FAVICON_RESERVA_URL, FAVICON_URL, MESES, PREFIXOS_ICONE, SERVIDOR, SUFIXO_PAIS,
} from './estado.js';
import { ganchos } from './ganchos.js';

// The state this part keeps (the others read it and set it through this part).
let avisoTimer = null;

export const $ = (seletor, raiz = document) => raiz.querySelector(seletor);
export const $$ = (seletor, raiz = document) => Array.from(raiz.querySelectorAll(seletor));

// Calls a back-end command: the promise answers its result or rejects with its error text.
export function invocar(nome, args = {}) {
  if (!qelHost.disponivel) return Promise.reject(new Error('a ponte do Qel não está disponível nesta página'));
  return qelHost.invocar(nome, args);
}

// Every outside text (titles, addresses, names, server text) enters markup only through this.
export function escapar(valor) {
  if (valor === null || valor === undefined) return '';
  return String(valor).replace(/[<>&"']/g, (c) => ENTIDADES[c]);
}

export function urlImagem(caminho) {
  if (!caminho) return '';
  const texto = String(caminho);
  if (/^https?:\/\//i.test(texto)) return texto;
  return SERVIDOR.replace(/\/+$/, '') + '/' + texto.replace(/^\/+/, '');
}

export function formatarContagem(n) {
  const v = typeof n === 'number' && Number.isFinite(n) ? n : 0;
  const com = (x, sufixo) => (Math.floor(x * 10) / 10).toFixed(1).replace(/\.0$/, '').replace('.', ',') + sufixo;
  if (v >= 1e9) return com(v / 1e9, ' bi');
  if (v >= 1e6) return com(v / 1e6, ' mi');
  if (v >= 1e3) return com(v / 1e3, ' mil');
  return String(Math.trunc(v));
}

export function tempoAtras(data, agora = Date.now()) {
  if (data === null || data === undefined || data === '') return '';
  const t = new Date(data).getTime();
  if (!Number.isFinite(t) || t > agora) return '';
  const s = Math.floor((agora - t) / 1000);
  if (s < 60) return 'agora';
  const min = Math.floor(s / 60);
  if (min < 60) return `há ${min} min`;
  const h = Math.floor(min / 60);
  if (h < 24) return `há ${h} h`;
  const dias = Math.floor(h / 24);
  if (dias < 7) return `há ${dias} ${dias === 1 ? 'dia' : 'dias'}`;
  if (dias < 30) return `há ${Math.floor(dias / 7)} sem`;
  if (dias < 365) {
    const m = Math.floor(dias / 30);
    return `há ${m} ${m === 1 ? 'mês' : 'meses'}`;
  }
  const a = Math.floor(dias / 365);
  return `há ${a} ${a === 1 ? 'ano' : 'anos'}`;
}

export function horaCurta(data, agora = Date.now()) {
  const d = new Date(data);
  const hoje = new Date(agora);
  const ontem = new Date(agora - 86400000);
  const mesmoDia = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (mesmoDia(d, hoje)) return d.toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });
  if (mesmoDia(d, ontem)) return 'Ontem';
  return d.toLocaleDateString('pt-BR', { day: '2-digit', month: '2-digit' });
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

export function host(endereco) {
  try {
    return new URL(endereco).hostname.replace(/^www\./, '');
  } catch {
    return endereco ? String(endereco) : '';
  }
}

function hashDe(semente) {
  const s = semente === null || semente === undefined || semente === '' ? '?' : String(semente);
  let h = 0;
  for (let i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) >>> 0;
  return h;
}
export const corDe = (semente) => `hsl(${hashDe(semente) % 360}, 55%, 45%)`;
export function gradienteDe(semente) {
  const a = hashDe(semente) % 360;
  return `linear-gradient(135deg, hsl(${a}, 60%, 52%), hsl(${(a + 40) % 360}, 65%, 38%))`;
}

export function avatar(pessoa, tamanho = 40, classe = 'av') {
  const p = pessoa || {};
  const foto = p.profilePicture || p.avatar;
  const t = Number(tamanho) || 40;
  const medida = `width:${t}px;height:${t}px`;
  if (foto) return `<img class="${escapar(classe)}" src="${escapar(urlImagem(foto))}" alt="" style="${medida}">`;
  const nome = String(p.displayName || p.username || p.name || '?').trim() || '?';
  const cor = corDe(p._id || p.id || nome);
  return `<span class="${escapar(classe)}" style="${medida};background:${cor};font-size:${Math.round(t * 0.42)}px">${escapar(nome[0].toUpperCase())}</span>`;
}

export function dominioDoIcone(dominio) {
  const d = String(dominio || '');
  const m = d.match(PREFIXOS_ICONE);
  if (!m) return d;
  const resto = d.slice(m[0].length);
  if (resto.split('.').length < 2 || SUFIXO_PAIS.test(resto)) return d;
  return resto;
}

export const icone = (dominio) => FAVICON_URL + encodeURIComponent(dominioDoIcone(dominio)) + '.ico';
export const iconeFallback = (dominio) => FAVICON_RESERVA_URL + encodeURIComponent(dominioDoIcone(dominio));

// An <img> of the domain's icon that falls back once to the second service. Icons made while the page is still
// loading are asked for only after its load event: the engine keeps a page with little text unpainted until its
// load ends, and an icon service that cannot be reached (no network, a slow name server) held the first paint
// for ten seconds.
export function imgSite(dominio, classe = '') {
  const img = document.createElement('img');
  img.alt = '';
  if (classe) img.className = classe;
  img.addEventListener('error', () => { if (!img.dataset.reserva) { img.dataset.reserva = '1'; img.src = iconeFallback(dominio); } });
  const pedir = () => { img.src = icone(dominio); };
  if (document.readyState === 'complete') pedir();
  else window.addEventListener('load', pedir, { once: true });
  return img;
}

export function aviso(texto, ms = AVISO_MS) {
  const el = $('#aviso');
  if (!el) return;
  // Over a site the toast shows in the bar (the site's webview covers the rest): a bar that slid away comes back.
  if (document.body.classList.contains('noSite') && document.body.classList.contains('barraRecolhida')) ganchos.recolherBarra(false);
  el.textContent = texto;
  el.classList.add('aparece');
  clearTimeout(avisoTimer);
  avisoTimer = setTimeout(() => el.classList.remove('aparece'), ms);
}

export const carregandoHtml = () => '<div class="carregando"><div class="girando"></div></div>';
export const vazioHtml = (texto, detalhe) =>
  `<div class="vazioBonito"><b>${escapar(texto)}</b>${detalhe ? `<small>${escapar(detalhe)}</small>` : ''}</div>`;
// n grey placeholder blocks that shimmer while their content is on its way.
export const esqueletos = (n) => '<div class="esqueleto"></div>'.repeat(Math.max(0, Math.trunc(Number(n) || 0)));

// Every element under `raiz` carrying a data-abrir address opens it in a site tab; the click goes no further, so
// a link inside a clickable card does not also click the card. Bound once per element.
export function ligarAbrir(raiz) {
  if (!raiz) return;
  for (const el of $$('[data-abrir]', raiz)) {
    if (el.dataset.abrirLigado) continue;
    el.dataset.abrirLigado = '1';
    el.addEventListener('click', (ev) => {
      ev.stopPropagation();
      ganchos.abrirSite(el.dataset.abrir);
    });
  }
}

export function pintarIcones(raiz = document) {
  for (const el of $$('[data-ic]', raiz)) {
    const cp = GLIFOS[el.dataset.ic];
    el.textContent = cp === undefined ? '' : String.fromCodePoint(cp);
  }
}

export function ic(nome, extras = '') {
  const cp = GLIFOS[nome];
  const glifo = cp === undefined ? '' : String.fromCodePoint(cp);
  return `<i class="ic" data-ic="${escapar(nome)}"${extras ? ' ' + extras : ''}>${glifo}</i>`;
}

// Sizes the Brazilian way: bytes, then kilo-, mega- (one decimal) and gigabytes (two), binary multiples.
export function formatarBytes(bytes) {
  const n = Number(bytes) || 0;
  const com = (v, casas, sufixo) => v.toFixed(casas).replace('.', ',') + sufixo;
  if (n < 1024) return `${Math.trunc(n)} B`;
  if (n < 1024 * 1024) return com(n / 1024, 1, ' KB');
  if (n < 1024 * 1024 * 1024) return com(n / (1024 * 1024), 1, ' MB');
  return com(n / (1024 * 1024 * 1024), 2, ' GB');
}

// The name of a day for list headings: "Hoje", "Ontem", or "5 de março" (with the year when it is another year).
export function grupoDia(data, agora = Date.now()) {
  const d = new Date(data);
  const hoje = new Date(agora);
  const ontem = new Date(hoje.getFullYear(), hoje.getMonth(), hoje.getDate() - 1);
  const mesmoDia = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  if (mesmoDia(d, hoje)) return 'Hoje';
  if (mesmoDia(d, ontem)) return 'Ontem';
  const dia = `${d.getDate()} de ${MESES[d.getMonth()]}`;
  return d.getFullYear() === hoje.getFullYear() ? dia : `${dia} de ${d.getFullYear()}`;
}

// Text folded for searching: no accents, lower case, trimmed.
export function dobrarTexto(texto) {
  return String(texto ?? '').trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

// A JSON object (not null, not an array): what an answer from outside must be before its fields are read.
export function ehRegistro(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

// The text of an error, thrown or rejected with anything.
export const mensagemDe = (e) => (e && typeof e.message === 'string' && e.message ? e.message : String(e));

// ---- settings in local storage: a failure reads as the default, a failed write is skipped ----

export function lerGuardado(chave) {
  try { return localStorage.getItem(chave); } catch { return null; }
}
export function guardar(chave, valor) {
  try { localStorage.setItem(chave, valor); } catch { /* storage unavailable */ }
}

// For the other parts, which cannot assign an imported binding.
export function definirInvocar(valor) { invocar = valor; return valor; }
export function definirAviso(valor) { aviso = valor; return valor; }
export function definirHost(valor) { host = valor; return valor; }
