// ---- hand control: the gesture engine's ring and target frame ----
// Every display frame while the engine is on, each track's ring glides towards where its cursor is to be, and its
// frame towards the target it marks (or shrinks to nothing round the ring). The page's ring is #cursor, with an
// inner dot that shows the closing hand; one .molduraGesto per track, the first with the id molduraGesto.

import { ANEL_DESLIZE_MS, MOLDURA_DESLIZE_MS } from './gesto-medidas.js';
import { corDoTeclado } from './cores-sons.js';

const COR_ANEL_ESCURO = '#B2FF59';
const COR_ANEL_CLARO = '#2E8B30';

// Slot 0 wears the hand keyboard's colour where the page has one (the cursor's fragment), else the theme's green.
export function corDoSlot(slot) {
  if (slot === 0 && typeof corDoTeclado === 'function') {
    try { const cor = corDoTeclado(); if (cor) return cor; } catch (e) { /* fall back to the theme's */ }
  }
  return document.documentElement.getAttribute('data-tema') === 'escuro' ? COR_ANEL_ESCURO : COR_ANEL_CLARO;
}

const anel = () => document.getElementById('cursor');
function miolo(el) {
  let m = el.querySelector('.mioloGesto');
  if (!m) { m = document.createElement('div'); m.className = 'mioloGesto'; el.appendChild(m); }
  return m;
}
function moldura(i) {
  const existentes = document.querySelectorAll('.molduraGesto');
  if (existentes[i]) return existentes[i];
  const el = document.createElement('div');
  el.className = 'molduraGesto';
  if (i === 0) el.id = 'molduraGesto';
  document.body.appendChild(el);
  return el;
}
function alvoEmVista(tr) {
  return !!tr.ret && (tr.modo === 'livre' || tr.modo === 'pinca') && tr.florInicio === null;
}

// The ring shown while the engine is on; with no track it stays, empty, as the sign that it is on.
function mostrarAnel(el, g) {
  el.classList.add('ligado');
  if (g.trilhas.length) return;
  el.classList.remove('pinca', 'emBotao');
  miolo(el).style.width = miolo(el).style.height = '0px';
  // Before the first hand the empty ring waits in the middle of the window.
  if (!el.style.left) { el.style.left = `${g.largura() / 2}px`; el.style.top = `${g.altura() / 2}px`; }
}

function colocarAnel(el, tr) {
  el.style.left = `${tr.pos.x}px`;
  el.style.top = `${tr.pos.y}px`;
  el.style.borderColor = el.style.color = corDoSlot(tr.slot);
  el.classList.toggle('pinca', tr.modo !== 'livre');
  el.classList.toggle('emBotao', tr.emBotao);
  const d = miolo(el);
  d.style.width = d.style.height = `${tr.miolo}px`;
}

// One track's glide by k (ring) and km (frame) of the remaining way, and its frame element placed.
function desenharTrilha(tr, i, el, k, km) {
  tr.pos = tr.pos ? { x: tr.pos.x + k * (tr.destino.x - tr.pos.x), y: tr.pos.y + k * (tr.destino.y - tr.pos.y) } : { ...tr.destino };
  const meta = alvoEmVista(tr)
    ? { x: tr.ret.left - 6, y: tr.ret.top - 6, w: tr.ret.width + 12, h: tr.ret.height + 12, a: 1 }
    : { x: tr.pos.x - 20, y: tr.pos.y - 20, w: 40, h: 40, a: 0 };
  if (!tr.mold) tr.mold = { ...meta, a: 0 };
  for (const c of ['x', 'y', 'w', 'h', 'a']) tr.mold[c] += km * (meta[c] - tr.mold[c]);
  tr.emBotao = meta.a > 0;
  if (i === 0 && el) colocarAnel(el, tr);
  const mo = moldura(i);
  const visivel = tr.mold.a > 0.02;
  mo.style.display = visivel ? 'block' : 'none';
  if (visivel) {
    Object.assign(mo.style, {
      left: `${tr.mold.x}px`, top: `${tr.mold.y}px`, width: `${tr.mold.w}px`, height: `${tr.mold.h}px`,
      opacity: String(tr.mold.a), borderRadius: `${Math.min(16, tr.mold.h / 2)}px`, borderColor: corDoSlot(tr.slot),
    });
  }
}

// The drawing loop of an engine: g is its context (trilhas, largura(), altura()), `ligado()` whether it is on.
export function criarDesenho(g, ligado) {
  let anterior = null;
  let pedido = false;
  function desenhar(instante) {
    pedido = false;
    if (!ligado()) return;
    const dt = anterior === null ? 16 : Math.min(100, instante - anterior);
    anterior = instante;
    const k = 1 - Math.exp(-dt / ANEL_DESLIZE_MS);
    const km = 1 - Math.exp(-dt / MOLDURA_DESLIZE_MS);
    const el = anel();
    if (el) mostrarAnel(el, g);
    g.trilhas.forEach((tr, i) => { if (tr.destino) desenharTrilha(tr, i, el, k, km); });
    for (const mo of Array.from(document.querySelectorAll('.molduraGesto')).slice(g.trilhas.length)) mo.style.display = 'none';
    pedir();
  }
  function pedir() {
    if (pedido || !ligado()) return;
    pedido = true;
    requestAnimationFrame(desenhar);
  }
  function esconder() {
    const el = anel();
    if (el) el.classList.remove('ligado', 'pinca', 'emBotao');
    for (const mo of document.querySelectorAll('.molduraGesto')) mo.style.display = 'none';
    anterior = null;
  }
  return { pedir, esconder };
}
