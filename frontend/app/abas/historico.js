// ---- the history view: the store's entries, filtered by a text and a kind, reopened or deleted one card at a time ----
// Every text of an entry (address, title, search term) enters the page escaped. Command failures are never shown:
// a failed listing draws an empty list, a failed removal leaves the card removed.

import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, escapar, grupoDia, host, ic, icone, iconeFallback, invocar, vazioHtml } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';

const HIST_LIMITE = 600;
const HIST_DIGITAR_MS = 150;
const FILTROS_HIST = Object.freeze([['tudo', 'Tudo'], ['site', 'Sites'], ['busca', 'Buscas']]);

// Kept while the page lives, so the view opens again as the user left it.
export let buscaHist = '';
let filtroHist = 'tudo';
let buscaHistT = null;
// The entries of the last drawing by id, for the cards' clicks; and the drawing in progress, so that an answer
// for an older text never replaces the list of a newer one.
let itensHist = new Map();
let pinturaHist = 0;

export function abrirHistorico() {
  if (vistaAtual === 'historico') {
    pintarListaHist();
    return;
  }
  empilhar('historico', montarHistorico);
}

function montarHistorico() {
  const caixa = $('#historicoConteudo');
  if (!caixa) return;
  clearTimeout(buscaHistT);
  buscaHistT = null;
  caixa.innerHTML = `<div class="cabVista"><div><h1 class="tituloVista">Histórico</h1>
    <p class="subVista">Os sites que você visitou e as buscas que fez. Fica só neste computador.</p></div>
    <button class="botao sec" id="histApagar">${ic('trash-outline')}<span>Apagar dados</span></button></div>
    <div class="campoBusca buscaHist">${ic('search')}<input id="histBusca" type="search" placeholder="Procurar no histórico" spellcheck="false" autocomplete="off"></div>
    <div class="filtros" id="histFiltros">${FILTROS_HIST.map(([tipo, nome]) =>
      `<button class="filtro${tipo === filtroHist ? ' ativo' : ''}" data-filtro="${tipo}">${nome}</button>`).join('')}</div>
    <div id="histLista"></div>`;
  $('#histApagar').addEventListener('click', () => ganchos.abrirApagar());
  const campo = $('#histBusca');
  campo.value = buscaHist;
  campo.addEventListener('input', () => {
    buscaHist = campo.value;
    clearTimeout(buscaHistT);
    buscaHistT = setTimeout(() => { buscaHistT = null; pintarListaHist(); }, HIST_DIGITAR_MS);
  });
  for (const b of $$('#histFiltros [data-filtro]')) {
    b.addEventListener('click', () => {
      for (const outro of $$('#histFiltros [data-filtro]')) outro.classList.toggle('ativo', outro === b);
      filtroHist = b.dataset.filtro;
      pintarListaHist();
    });
  }
  const lista = $('#histLista');
  lista.addEventListener('click', cliqueHist);
  lista.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && ev.target.classList.contains('itemHist')) reabrirHist(itensHist.get(ev.target.dataset.id));
  });
  pintarListaHist();
}

export async function pintarListaHist() {
  if (!$('#histLista') || vistaAtual !== 'historico') return;
  const minha = ++pinturaHist;
  let itens;
  try {
    const r = await invocar('historico_listar', { filtro: buscaHist, limite: HIST_LIMITE });
    itens = Array.isArray(r) ? r : [];
  } catch {
    itens = [];
  }
  const lista = $('#histLista');
  if (minha !== pinturaHist || !lista || vistaAtual !== 'historico') return;
  // The store applied its limit before this filter: a kind shows its entries among the newest matches only.
  if (filtroHist !== 'tudo') itens = itens.filter((it) => it && it.tipo === filtroHist);
  itensHist = new Map(itens.map((it) => [String(it.id), it]));
  marcaPagina(`pagina: historico lista ${itens.length}`);
  if (!itens.length) {
    lista.innerHTML = buscaHist.trim()
      ? vazioHtml('Nada com isso no histórico.')
      : `<div class="vazioDl">${ic('time-outline')}${vazioHtml('Nada no histórico',
        'Os sites que você abrir e as buscas que fizer aparecem aqui. No modo anônimo, nada disso fica salvo.')}</div>`;
    return;
  }
  let html = '';
  let grupo = null;
  for (const it of itens) {
    const g = grupoDia(it.quando);
    if (g !== grupo) {
      html += `<div class="rotuloSecao">${escapar(g)}</div>`;
      grupo = g;
    }
    html += itemHist(it);
  }
  lista.innerHTML = html;
  // A site's icon falls back once to the second service, as imgSite does.
  for (const img of $$('img.iconeHist', lista)) {
    img.addEventListener('error', () => { if (!img.dataset.reserva) { img.dataset.reserva = '1'; img.src = iconeFallback(img.dataset.host); } });
  }
}

const horaHist = (ms) => new Date(ms).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });

export function itemHist(it) {
  const id = escapar(it.id);
  const hora = escapar(horaHist(it.quando));
  const remover = `<div class="acoesDl"><button class="icBtn" data-hist-remover title="Apagar do histórico">${ic('close')}</button></div>`;
  if (it.tipo === 'busca') {
    return `<div class="itemDl itemHist" tabindex="0" data-id="${id}" title="Buscar de novo"><span class="tipoDl">${ic('search')}</span>
      <div class="corpoDl"><b>${escapar(it.url)}</b><small class="statusDl">Busca na Qel · ${hora}</small></div>${remover}</div>`;
  }
  const h = host(it.url);
  return `<div class="itemDl itemHist" tabindex="0" data-id="${id}" title="${escapar(it.url)}">
    <span class="tipoDl iconeSiteHist"><img class="iconeHist" alt="" src="${escapar(icone(h))}" data-host="${escapar(h)}"></span>
    <div class="corpoDl"><b>${escapar(it.titulo || h)}</b><small class="statusDl">${escapar(h)} · ${hora}</small></div>${remover}</div>`;
}

function cliqueHist(ev) {
  const cartao = ev.target.closest('.itemHist');
  if (!cartao) return;
  const it = itensHist.get(cartao.dataset.id);
  if (!it) return;
  if (ev.target.closest('[data-hist-remover]')) {
    ev.stopPropagation();
    invocar('historico_remover', { id: it.id }).catch(nada);
    if (it.tipo === 'busca') ganchos.apagarRecente(it.url);
    itensHist.delete(cartao.dataset.id);
    // Only the card goes: the list is not drawn again, so a day's label stays until the next drawing.
    cartao.remove();
    return;
  }
  reabrirHist(it);
}

function reabrirHist(it) {
  if (!it) return;
  if (it.tipo === 'busca') ganchos.buscar(it.url);
  else ganchos.abrirSite(it.url);
}

// For the other parts, which cannot assign an imported binding.
export function definirBuscaHist(valor) { buscaHist = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, { abrirHistorico });
}
