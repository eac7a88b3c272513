// ---- the hand keyboard's accent colour (which recolours the whole shell) and its key sounds ----

import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, guardar, lerGuardado } from '../nucleo/ajudantes.js';
import { temaEscuro } from '../interface/tema.js';
import { abrirModal } from '../interface/modais.js';

const COR_TECLADO_CHAVE = 'qel_teclado_cor_v1';
export const SOM_TECLADO_CHAVE = 'qel_teclado_som_v1';
export const SOM_CLIQUE_CHAVE = 'qel_som_clique_v1';
const SOM_VOLUME_CHAVE = 'qel_som_volume_v1';
const SOM_PADRAO = 'cream';
const VOLUME_PADRAO = 80;
const VERDE_ESCURO = '#B2FF59';
const VERDE_CLARO = '#2E8B30';
const COR_OUTRA_PADRAO = '#ff4f9a';
const SOLTAR_MIN_MS = 70;
const SOLTAR_MAX_MS = 100;
const SOM_CLIQUE_VOLUME = 0.55;
const SELETOR_CLIQUE_SOM = 'button, a, [role="button"], .resultado, .video, .chip, .site, .opcao, .ajuste, .conversa, .grupo, .noticia, .pessoaChip, .sugestao';

export const CORES_TECLADO = [
  { nome: 'Verde Qel', valor: '' },
  { nome: 'Rosa', valor: '#FF4F9A' },
  { nome: 'Azul', valor: '#2F7BFF' },
  { nome: 'Roxo', valor: '#8B5CF6' },
  { nome: 'Amarelo', valor: '#FFC21A' },
  { nome: 'Laranja', valor: '#FF7A1A' },
  { nome: 'Vermelho', valor: '#E5484D' },
];

export const SWITCHES = [
  { id: 'cream', nome: 'NovelKeys Cream', descricao: 'Linear, liso e grave' },
  { id: 'holypanda', nome: 'Holy Panda', descricao: 'Tátil, batida marcada' },
  { id: 'topre', nome: 'Topre', descricao: 'Abafado e macio' },
  { id: 'alpaca', nome: 'Alpaca', descricao: 'Linear e macio' },
  { id: 'boxnavy', nome: 'Kailh Box Navy', descricao: 'Clique alto e pesado' },
  { id: 'blackink', nome: 'Gateron Black Ink', descricao: 'Linear, grave e encorpado' },
  { id: 'redink', nome: 'Gateron Red Ink', descricao: 'Linear, leve e agudo' },
  { id: 'turquoise', nome: 'Turquoise Tealios', descricao: 'Linear e leve' },
  { id: 'bluealps', nome: 'Blue Alps', descricao: 'Clique vintage dos anos 80' },
  { id: 'buckling', nome: 'IBM Model M (mola)', descricao: 'A mola do clássico IBM Model M' },
  { id: 'mxblack', nome: 'Cherry MX Black', descricao: 'Linear e firme' },
  { id: 'mxbrown', nome: 'Cherry MX Brown', descricao: 'Tátil e discreto' },
  { id: 'mxblue', nome: 'Cherry MX Blue', descricao: 'O clique clássico' },
  { id: 'nenhum', nome: 'Sem som', descricao: 'O teclado da mão fica em silêncio' },
];
// Per switch: one press per keyboard row, the three wide keys, and their releases.
const GRAVACOES_TECLA = [
  'press/GENERIC_R0', 'press/GENERIC_R1', 'press/GENERIC_R2', 'press/GENERIC_R3', 'press/GENERIC_R4',
  'press/SPACE', 'press/ENTER', 'press/BACKSPACE',
  'release/GENERIC', 'release/SPACE', 'release/ENTER', 'release/BACKSPACE',
];

// Reading and writing go through the search box's helpers (lerGuardado, guardar); only removal is new here.
function gravarChave(chave, valor) {
  if (valor !== null) { guardar(chave, valor); return; }
  try { localStorage.removeItem(chave); } catch { /* storage unavailable */ }
}

const corHexValida = (v) => typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v);
export const corGuardada = () => { const v = lerGuardado(COR_TECLADO_CHAVE); return corHexValida(v) ? v : null; };

export function corDoTeclado() {
  return corGuardada() || (temaEscuro() ? VERDE_ESCURO : VERDE_CLARO);
}

export function tintaSobre(hex) {
  const h = corHexValida(hex) ? hex : VERDE_ESCURO;
  const r = parseInt(h.slice(1, 3), 16);
  const g = parseInt(h.slice(3, 5), 16);
  const b = parseInt(h.slice(5, 7), 16);
  return 0.299 * r + 0.587 * g + 0.114 * b > 160 ? '#111114' : '#FFFFFF';
}

export function aplicarCorDestaque() {
  const cor = corGuardada();
  const estilo = document.documentElement.style;
  if (cor) {
    estilo.setProperty('--verde', cor);
    estilo.setProperty('--verde-leve', cor + '1F');
    estilo.setProperty('--verde-tinta', tintaSobre(cor));
  } else {
    estilo.removeProperty('--verde');
    estilo.removeProperty('--verde-leve');
    estilo.removeProperty('--verde-tinta');
  }
}

const ICONE_CHECK = '<svg class="opCheck" viewBox="0 0 24 24" width="20" height="20" fill="none" stroke="currentColor" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"><path d="M5 12.5l4.5 4.5L19 7.5"/></svg>';
const ICONE_TECLA = '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linejoin="round"><rect x="4" y="5" width="16" height="14" rx="3"/><path d="M7.5 8.5h9v6h-9z"/></svg>';
const ICONE_MUDO = '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="M4 9.5h3.5L12 6v12l-4.5-3.5H4z"/><path d="M16 9.5l5 5M21 9.5l-5 5"/></svg>';

export function abrirCores(depois) {
  const lista = $('#listaCores');
  if (!lista) return;
  const guardada = corGuardada();
  const baixa = (guardada || '').toLowerCase();
  const naLista = CORES_TECLADO.some((c) => c.valor.toLowerCase() === baixa);
  const verde = temaEscuro() ? VERDE_ESCURO : VERDE_CLARO;
  const escolher = (valor) => {
    gravarChave(COR_TECLADO_CHAVE, valor ? valor : null);
    aplicarCorDestaque();
    const teclado = ganchos.tecladoMao();
    if (teclado && teclado.aberto) { teclado.ultimoHtml = null; teclado.pintar(); }
    abrirCores(depois);
    if (typeof depois === 'function') depois();
  };
  lista.replaceChildren();
  for (const c of CORES_TECLADO) {
    const op = document.createElement('button');
    op.type = 'button';
    op.className = 'opcao opcaoCor';
    const ponto = document.createElement('span');
    ponto.className = 'pontoCor';
    ponto.style.background = c.valor || verde;
    const nome = document.createElement('b');
    nome.textContent = c.nome;
    op.append(ponto, nome);
    if (c.valor.toLowerCase() === baixa) op.insertAdjacentHTML('beforeend', ICONE_CHECK);
    op.addEventListener('click', () => escolher(c.valor));
    lista.appendChild(op);
  }
  const outra = document.createElement('label');
  outra.className = 'opcao opcaoCor';
  const ponto = document.createElement('span');
  ponto.className = 'pontoCor';
  ponto.style.background = guardada && !naLista ? guardada : 'conic-gradient(red, yellow, lime, cyan, blue, magenta, red)';
  const textos = document.createElement('span');
  textos.className = 'opTextos';
  const b = document.createElement('b');
  b.textContent = 'Outra cor';
  const small = document.createElement('small');
  small.textContent = 'Escolha qualquer cor';
  textos.append(b, small);
  const entrada = document.createElement('input');
  entrada.type = 'color';
  entrada.value = guardada && !naLista ? guardada.toLowerCase() : COR_OUTRA_PADRAO;
  entrada.addEventListener('change', () => escolher(entrada.value));
  outra.append(ponto, textos, entrada);
  if (guardada && !naLista) outra.insertAdjacentHTML('beforeend', ICONE_CHECK);
  lista.appendChild(outra);
  if (!$('#modalCores')?.classList.contains('aberto')) abrirModal('#modalCores');
}

// ---- sounds ----

function volumeGuardado() {
  const bruto = lerGuardado(SOM_VOLUME_CHAVE);
  const n = bruto === null ? VOLUME_PADRAO : Number(bruto);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, n));
}
export function somEscolhido() {
  const v = lerGuardado(SOM_TECLADO_CHAVE);
  return SWITCHES.some((s) => s.id === v) ? v : SOM_PADRAO;
}
export const cliquesComSom = () => { const v = lerGuardado(SOM_CLIQUE_CHAVE); return v === null || v === '1'; };

// Recordings are fetched and decoded once per switch and name, in one audio context made on first use; a fetch
// or decode that fails counts as absent for the rest of the session.
export const somTeclas = (() => {
  let contexto = null;
  const gravacoes = new Map();
  const ctx = () => {
    if (contexto) return contexto;
    const C = window.AudioContext || window.webkitAudioContext;
    if (!C) return null;
    try { contexto = new C(); } catch { contexto = null; }
    return contexto;
  };
  function carregar(id, nome) {
    const chave = id + '/' + nome;
    if (gravacoes.has(chave)) return gravacoes.get(chave);
    const c = ctx();
    const p = !c ? Promise.resolve(null) : fetch(`sons/teclado/${id}/${nome}.mp3`)
      .then((r) => (r.ok ? r.arrayBuffer() : null))
      .then((b) => (b ? c.decodeAudioData(b) : null))
      .catch(() => null);
    gravacoes.set(chave, p);
    return p;
  }
  function tocarBuffer(buffer, volume) {
    const c = ctx();
    if (!c || !buffer) return;
    if (c.state === 'suspended' && typeof c.resume === 'function') c.resume().catch(nada);
    const fonte = c.createBufferSource();
    fonte.buffer = buffer;
    fonte.playbackRate.value = 0.97 + Math.random() * 0.06;
    const ganho = c.createGain();
    ganho.gain.value = volume;
    fonte.connect(ganho);
    ganho.connect(c.destination);
    fonte.start();
  }
  async function tocarComReserva(id, nome, reserva, volume) {
    const b = (await carregar(id, nome)) || (nome !== reserva ? await carregar(id, reserva) : null);
    tocarBuffer(b, volume);
  }
  return {
    preparar(id) {
      if (id === 'nenhum' || !SWITCHES.some((s) => s.id === id)) return;
      for (const nome of GRAVACOES_TECLA) carregar(id, nome);
    },
    tocar(id, nome, linha = 2, volume = 0.8) {
      if (id === 'nenhum') return;
      const v = volume * (volumeGuardado() / VOLUME_PADRAO);
      if (!(v > 0)) return;
      const generico = 'GENERIC_R' + linha;
      const apertou = tocarComReserva(id, 'press/' + (nome || generico), 'press/' + generico, v);
      const espera = SOLTAR_MIN_MS + Math.random() * (SOLTAR_MAX_MS - SOLTAR_MIN_MS);
      // The release follows the press even when the press's recording is still loading and the release's is
      // already in memory: a key is never heard coming up before it went down.
      const passou = new Promise((ok) => setTimeout(ok, espera));
      Promise.all([apertou, passou]).then(() => tocarComReserva(id, 'release/' + (nome || 'GENERIC'), 'release/GENERIC', v * 0.7)).catch(nada);
    },
  };
})();

export function somDeClique() {
  if (!cliquesComSom()) return;
  const id = somEscolhido();
  somTeclas.tocar(id === 'nenhum' ? SOM_PADRAO : id, undefined, 2, SOM_CLIQUE_VOLUME);
}

function pintarVolume() {
  const v = volumeGuardado();
  const barra = $('#volumeSom');
  if (barra) { barra.value = String(v); barra.style.setProperty('--cheio', v + '%'); }
  const rotulo = $('#volumeSomValor');
  if (rotulo) rotulo.textContent = v + '%';
}

export function abrirSons(depois) {
  const lista = $('#listaSons');
  if (!lista) return;
  const escolhido = somEscolhido();
  lista.replaceChildren();
  for (const s of SWITCHES) {
    const op = document.createElement('button');
    op.type = 'button';
    op.className = 'opcao opcaoSom';
    op.dataset.som = s.id;
    op.insertAdjacentHTML('beforeend', s.id === 'nenhum' ? ICONE_MUDO : ICONE_TECLA);
    const textos = document.createElement('span');
    textos.className = 'opTextos';
    const b = document.createElement('b');
    b.textContent = s.nome;
    const small = document.createElement('small');
    small.textContent = s.descricao;
    textos.append(b, small);
    op.appendChild(textos);
    if (s.id === escolhido) op.insertAdjacentHTML('beforeend', ICONE_CHECK);
    op.addEventListener('click', () => {
      gravarChave(SOM_TECLADO_CHAVE, s.id);
      somTeclas.preparar(s.id);
      somTeclas.tocar(s.id, undefined, 2);
      abrirSons(depois);
      if (typeof depois === 'function') depois();
    });
    lista.appendChild(op);
  }
  pintarVolume();
  if (!$('#modalSons')?.classList.contains('aberto')) abrirModal('#modalSons');
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  $('#volumeSom')?.addEventListener('input', (ev) => {
    const n = Math.min(100, Math.max(0, Math.round(Number(ev.target.value) || 0)));
    gravarChave(SOM_VOLUME_CHAVE, String(n));
    pintarVolume();
  });
  $('#volumeSom')?.addEventListener('change', () => {
    const id = somEscolhido();
    somTeclas.tocar(id === 'nenhum' ? SOM_PADRAO : id, undefined, 2);
  });
  document.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0 || !ev.target || !ev.target.closest) return;
    if (ev.target.closest(SELETOR_CLIQUE_SOM)) somDeClique();
  }, true);
  if (qelHost.disponivel) qelHost.ouvir('aba-clique', () => somDeClique()).catch(nada);
  Object.assign(ganchos, { abrirCores, abrirSons });
  aplicarCorDestaque();
}
