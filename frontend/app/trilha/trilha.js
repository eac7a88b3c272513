// ---- knowledge trails: the live request, its parts as they arrive, the corrections and the results card ----
// A trail is asked for through trilha_ao_vivo only: while the back end builds it, the event trilha-ao-vivo brings
// its head, its steps and their photos; the command's answer is the final trail (or null). Every text of a trail
// comes from outside and reaches the page only as text (textContent), and only http(s) addresses are used.

import { GLIFOS } from '@gerado/glifos';
import { host, invocar } from '../nucleo/ajudantes.js';
import { chamarApi } from '../nucleo/api.js';
import { empilhar } from '../interface/navegacao.js';
import { inserirMarco, pintarTrilhaViva, porFotoNoMarco, reconciliarTela, terminarTelaSemTrilha } from './vista.js';

const ROTULO_TIPO_TRILHA = Object.freeze({
  pessoa: 'Linha do tempo', historia: 'Linha do tempo', processo: 'Etapas do processo', descoberta: 'Linha das descobertas',
});
const TRILHA_PONTOS_MAX = 14;
export const TRILHA_EASE = 'cubic-bezier(.22,.61,.36,1)';
const CARTAO_ABRIR_MS = 700;
const CARTAO_SURGIR_MS = 800;
const CAPA_CRESCER_MS = 620;
const CAPA_SUMIR_MS = 260;
const CAPA_RAIO_PX = 18;
// The step fields a correction may set (a correction naming anything else changes nothing).
const CAMPOS_CORRIGIVEIS = new Set(['quando', 'ordem', 'rotulo', 'titulo', 'resumo', 'foto', 'secao', 'secao_nome', 'fontes', 'duvida', 'itens']);

export let pedidoTrilha = 0;
// The latest request's live record: { pedido, cab, passos (Map chave → step, in arrival order), pronta, valendo,
// semTrilha (the answer was null), cartao (its card element) }.
export let trilhaViva = null;
// The page's one subscription to trilha-ao-vivo (a promise), made by the first request.
let assinaturaTrilha = null;
let expandindoTrilha = false;
// The live record the trail view shows, its step items by chave, and the chave of the step whose panel is open.
export let trilhaNaTela = null;
export let itensTrilha = new Map();
export let marcoAberto = null;
// Counts panel openings, so that a late context answer or vote outcome for an earlier opening is dropped.
export let aberturaMarco = 0;

// ---- small shared pieces of the trail's drawing ----

export const semMovimento = () => typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
export const textoDe = (v) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
export const rotuloTipoTrilha = (tipo) => (Object.hasOwn(ROTULO_TIPO_TRILHA, tipo) ? ROTULO_TIPO_TRILHA[tipo] : 'Linha do tempo');

// An address the page may load or open: http or https only, else the empty text.
export function urlWeb(valor) {
  if (typeof valor !== 'string' || !/^https?:\/\//i.test(valor)) return '';
  try { return new URL(valor).href; } catch { return ''; }
}

export function elemento(tag, classe = '', texto) {
  const el = document.createElement(tag);
  if (classe) el.className = classe;
  if (texto !== undefined) el.textContent = texto;
  return el;
}

export function elIcone(nome) {
  const i = elemento('i', 'ic');
  i.dataset.ic = nome;
  const cp = GLIFOS[nome];
  i.textContent = cp === undefined ? '' : String.fromCodePoint(cp);
  return i;
}

// A source as a link button that opens its address in a site tab (ligarAbrir), or as plain text when the
// address is not a web address.
export function botaoFonte(fonte) {
  const f = fonte && typeof fonte === 'object' ? fonte : {};
  const url = urlWeb(f.url);
  const nome = textoDe(f.nome) || textoDe(f.url);
  if (!url) return elemento('span', 'fonteTrilha', nome);
  const b = elemento('button', 'fonteTrilha linkTrilha', nome);
  b.type = 'button';
  b.dataset.abrir = url;
  return b;
}

export const listaDe = (v) => (Array.isArray(v) ? v : []);

// ---- the request ----

function assinarTrilhaAoVivo() {
  if (!assinaturaTrilha && qelHost.disponivel) {
    assinaturaTrilha = qelHost.ouvir('trilha-ao-vivo', receberParteTrilha).catch(() => { assinaturaTrilha = null; });
  }
  return assinaturaTrilha || Promise.resolve();
}

// Starts a live request for `assunto`; `valendo()` tells whether the search run that asked is still the current
// one. Answers the live record once the request is over.
export async function iniciarTrilha(assunto, valendo) {
  const viva = {
    pedido: ++pedidoTrilha, cab: null, passos: new Map(), pronta: false,
    valendo: typeof valendo === 'function' ? valendo : () => true, semTrilha: false, cartao: null,
  };
  trilhaViva = viva;
  // Subscribed before the call, so that no early part is lost.
  await assinarTrilhaAoVivo();
  let final = null;
  try {
    final = await invocar('trilha_ao_vivo', { assunto: String(assunto ?? ''), pedido: viva.pedido });
  } catch {
    final = null;
  }
  await finalizarTrilha(viva, final);
  return viva;
}

function receberParteTrilha(parte) {
  const viva = trilhaViva;
  if (!viva || !parte || typeof parte !== 'object' || parte.pedido !== viva.pedido) return;
  if (parte.fase === 'inicio') {
    if (!parte.cabecalho || typeof parte.cabecalho !== 'object') return;
    viva.cab = parte.cabecalho;
    if (viva.valendo()) mostrarCartaoTrilha(viva);
  } else if (parte.fase === 'passos') {
    for (const passo of listaDe(parte.passos)) {
      if (!passo || typeof passo !== 'object' || typeof passo.chave !== 'string' || viva.passos.has(passo.chave)) continue;
      viva.passos.set(passo.chave, passo);
      if (trilhaNaTela === viva) inserirMarco(passo);
    }
    atualizarCartaoTrilha(viva);
  } else if (parte.fase === 'fotos') {
    for (const par of listaDe(parte.fotos)) {
      if (!Array.isArray(par) || typeof par[0] !== 'string' || !par[1] || typeof par[1] !== 'object') continue;
      const passo = viva.passos.get(par[0]);
      if (!passo || passo.foto) continue;
      passo.foto = par[1];
      if (trilhaNaTela === viva) porFotoNoMarco(passo);
    }
  }
}

async function finalizarTrilha(viva, final) {
  viva.pronta = true;
  if (viva !== trilhaViva) return;
  if (!final || typeof final !== 'object' || Array.isArray(final)) {
    viva.semTrilha = true;
    removerCartaoTrilha(viva);
    if (trilhaNaTela === viva) terminarTelaSemTrilha();
    return;
  }
  const corrigida = await aplicarCorrecoes(final);
  if (viva !== trilhaViva) return;
  viva.cab = corrigida;
  viva.passos = new Map();
  for (const passo of listaDe(corrigida.passos)) {
    if (passo && typeof passo === 'object' && typeof passo.chave === 'string' && !viva.passos.has(passo.chave)) viva.passos.set(passo.chave, passo);
  }
  // A trail whose head never went out live is known from here on.
  if (!viva.cartao && viva.valendo()) mostrarCartaoTrilha(viva);
  else atualizarCartaoTrilha(viva);
  if (trilhaNaTela === viva) reconciliarTela(viva);
}

// ---- corrections from the product server ----

// The corrections of the trail's id applied to its steps; failed corrections count as none.
async function aplicarCorrecoes(trilha) {
  let correcoes = [];
  try {
    const r = await chamarApi('/api/trilhas/correcoes?trilha=' + encodeURIComponent(textoDe(trilha.id)));
    correcoes = listaDe(r && r.correcoes);
  } catch {
    correcoes = [];
  }
  const porChave = new Map();
  for (const c of correcoes) {
    if (!c || typeof c !== 'object' || typeof c.chave !== 'string' || typeof c.campo !== 'string') continue;
    if (!porChave.has(c.chave)) porChave.set(c.chave, []);
    porChave.get(c.chave).push(c);
  }
  if (porChave.size === 0) return trilha;
  const passos = [];
  for (const passo of listaDe(trilha.passos)) {
    const suas = passo && porChave.get(passo.chave);
    if (!suas) { passos.push(passo); continue; }
    if (suas.some((c) => c.campo === 'ocultar')) continue;
    const novo = { ...passo, fontes: listaDe(passo.fontes).slice() };
    for (const c of suas) {
      if (CAMPOS_CORRIGIVEIS.has(c.campo)) novo[c.campo] = c.valor;
      const url = textoDe(c.fonteUrl);
      if (url && !novo.fontes.some((f) => f && f.url === url)) novo.fontes.push({ nome: urlWeb(url) ? host(url) : url, url });
    }
    if (suas.some((c) => c.campo === 'quando')) novo.duvida = null;
    novo.corrigido = true;
    passos.push(novo);
  }
  return { ...trilha, passos };
}

// ---- the card in the results' side column ----

function mostrarCartaoTrilha(viva) {
  const caixa = document.getElementById('bxTrilha');
  if (!caixa || !viva.cab) return;
  const cartao = elemento('div', 'cartaoTrilha');
  cartao.id = 'cartaoTrilha';
  cartao.tabIndex = 0;
  cartao.setAttribute('role', 'button');
  const topo = elemento('div', 'topoCartaoTrilha');
  const tipo = elemento('span', 'tipoCartaoTrilha');
  tipo.append(elIcone('git-commit-outline'), elemento('span', '', rotuloTipoTrilha(viva.cab.tipo)));
  const abrir = elIcone('open-outline');
  abrir.classList.add('abrirCartaoTrilha');
  topo.append(tipo, abrir);
  cartao.append(topo, elemento('b', 'tituloCartaoTrilha', textoDe(viva.cab.titulo)), elemento('div', 'pontosCartaoTrilha'),
    elemento('div', 'estadoCartaoTrilha', 'Montando…'));
  cartao.addEventListener('click', () => expandirTrilha(viva));
  cartao.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); expandirTrilha(viva); }
  });
  caixa.replaceChildren(cartao);
  caixa.hidden = false;
  viva.cartao = cartao;
  atualizarCartaoTrilha(viva);
  if (!semMovimento()) {
    const altura = cartao.getBoundingClientRect().height;
    const margem = getComputedStyle(caixa).marginBottom;
    caixa.animate([{ height: '0px', marginBottom: '-16px', overflow: 'hidden' }, { height: altura + 'px', marginBottom: margem, overflow: 'hidden' }],
      { duration: CARTAO_ABRIR_MS, easing: TRILHA_EASE });
    cartao.animate([{ opacity: 0, transform: 'translateY(-8px) scale(.98)' }, { opacity: 1, transform: 'none' }],
      { duration: CARTAO_SURGIR_MS, easing: TRILHA_EASE });
  }
}

function atualizarCartaoTrilha(viva) {
  if (viva !== trilhaViva || !viva.cab || !viva.cartao) return;
  const cartao = viva.cartao;
  const n = viva.passos.size;
  const pontos = cartao.querySelector('.pontosCartaoTrilha');
  pontos.replaceChildren(...Array.from({ length: Math.min(n, TRILHA_PONTOS_MAX) }, () => elemento('i')));
  const processo = viva.cab.tipo === 'processo';
  const palavra = processo ? (n === 1 ? 'etapa' : 'etapas') : (n === 1 ? 'marco' : 'marcos');
  cartao.querySelector('.tituloCartaoTrilha').textContent = textoDe(viva.cab.titulo);
  cartao.querySelector('.estadoCartaoTrilha').textContent = viva.pronta ? `${n} ${palavra} · clique para abrir` : `Montando… ${n} ${palavra}`;
}

function removerCartaoTrilha(viva) {
  if (!viva.cartao) return;
  const caixa = viva.cartao.parentElement;
  viva.cartao.remove();
  viva.cartao = null;
  if (caixa && caixa.id === 'bxTrilha' && !caixa.firstElementChild) caixa.hidden = true;
}

// The card grows into the trail view: a cover goes from the card's rectangle to the search view's, then the view
// opens under it and the cover fades away.
function expandirTrilha(viva) {
  if (expandindoTrilha) return;
  const abrir = () => empilhar('trilha', () => pintarTrilhaViva(viva));
  const cartao = viva.cartao;
  const vista = document.getElementById('v-busca');
  if (semMovimento() || !cartao || !vista) { abrir(); return; }
  const de = cartao.getBoundingClientRect();
  const ate = vista.getBoundingClientRect();
  const capa = elemento('div', 'capaTrilha');
  Object.assign(capa.style, { left: ate.left + 'px', top: ate.top + 'px', width: ate.width + 'px', height: ate.height + 'px' });
  document.body.append(capa);
  expandindoTrilha = true;
  const caixa = (r, raio) => ({ left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px', borderRadius: raio + 'px' });
  capa.animate([caixa(de, CAPA_RAIO_PX), caixa(ate, 0)], { duration: CAPA_CRESCER_MS, easing: TRILHA_EASE, fill: 'forwards' });
  setTimeout(() => {
    expandindoTrilha = false;
    abrir();
    capa.animate([{ opacity: 1 }, { opacity: 0 }], { duration: CAPA_SUMIR_MS, fill: 'forwards' });
    setTimeout(() => capa.remove(), CAPA_SUMIR_MS);
  }, CAPA_CRESCER_MS);
}

// For the other parts, which cannot assign an imported binding.
export function definirPedidoTrilha(valor) { pedidoTrilha = valor; return valor; }
export function definirTrilhaViva(valor) { trilhaViva = valor; return valor; }
export function definirTrilhaNaTela(valor) { trilhaNaTela = valor; return valor; }
export function definirItensTrilha(valor) { itensTrilha = valor; return valor; }
export function definirMarcoAberto(valor) { marcoAberto = valor; return valor; }
export function definirAberturaMarco(valor) { aberturaMarco = valor; return valor; }
