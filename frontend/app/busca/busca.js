// ---- the home view's search box: address or search, suggestions, the Pesquisa/IA selector and the primed tab ----

import {
  abas, campoSugestao, definirAbaAtivaId, definirSugestaoFoco, DORMIR_MS, modoAnonimo, modoLite,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, guardar, ic, invocar, lerGuardado } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { temaEscuro } from '../interface/tema.js';
import { vistaAtual } from '../interface/navegacao.js';
import { ABA_PRONTA_MS, areaDoPalco, esperarEventoDaAba } from '../abas/abas.js';
import { fecharModais } from '../interface/modais.js';

// Where the box sends a text: the search engine and the AI sites, each with its question address (the site's
// origin and path, the query parameter `q` left open at the end). The origins are settings of the shell's address
// table, which the page receives in its capabilities; these defaults serve a page outside the shell. No other
// place in the page spells these addresses.
const ORIGENS_BUSCA = Object.freeze({
  busca_web: 'https://www.google.com',
  ia_perplexity: 'https://www.perplexity.ai',
  ia_chatgpt: 'https://chatgpt.com',
  ia_claude: 'https://claude.ai',
  ia_grok: 'https://grok.com',
});
function origemDaBusca(chave) {
  const dadas = qelHost.capacidades.enderecosBusca;
  const dada = dadas && typeof dadas === 'object' ? dadas[chave] : undefined;
  const origem = typeof dada === 'string' && /^https?:\/\/[^/?#\s]+\/*$/i.test(dada) ? dada : ORIGENS_BUSCA[chave];
  return origem.replace(/\/+$/, '');
}
export const BUSCA_GOOGLE = origemDaBusca('busca_web') + '/search?q=';
// The domain only picks the row's icon, so a test that moves an origin never makes the icon service guess at it.
export const IAS_BARRA = Object.freeze([
  { id: 'perplexity', nome: 'Perplexity', dominio: 'perplexity.ai', url: origemDaBusca('ia_perplexity') + '/search?q=',
    descricao: 'Resposta com as fontes. Funciona sem conta.' },
  { id: 'chatgpt', nome: 'ChatGPT', dominio: 'chatgpt.com', url: origemDaBusca('ia_chatgpt') + '/?q=',
    descricao: 'A IA mais usada do mundo, da OpenAI.' },
  { id: 'claude', nome: 'Claude', dominio: 'claude.ai', url: origemDaBusca('ia_claude') + '/new?q=',
    descricao: 'IA da Anthropic. Precisa entrar com uma conta.' },
  { id: 'grok', nome: 'Grok', dominio: 'grok.com', url: origemDaBusca('ia_grok') + '/?q=',
    descricao: 'IA da xAI. Pede pra confirmar o envio.' },
].map(Object.freeze));

export const RECENTES_CHAVE = 'qel_buscas_recentes';
const MODO_BUSCA_CHAVE = 'qel_modo_busca';
const IA_BARRA_CHAVE = 'qel_ia_barra';
const RECENTES_MAX = 8;
const RECENTES_DIGITANDO = 3;
const RECENTES_VAZIO = 6;
const SITES_MAX = 2;
const PALPITES_MAX = 5;
const HISTORICO_LIMITE = 40;
// Quiet typing before any request: two keystrokes closer than this make one request.
const SUGESTOES_ESPERA_MS = 160;
const ENGATILHAR_MS = 1500;
// The first primed tab waits for the first paint to be over.
const ENGATILHAR_INICIO_MS = 3000;
const ENGATILHAR_TROCA_MS = 400;
const FORA_DA_TELA = -20000;
const ICONES_SUGESTAO = Object.freeze({ recente: 'time-outline', site: 'globe-outline', wiki: 'book-outline' });

// The box's state. The cache maps a lower-cased trimmed text to its pending or settled answer for the life of the
// page: one request per distinct text, even while the first is still on its way.
let sugestoesSeq = 0;
let sugestoesTimer = null;
const sugestoesCache = new Map();
// The primed tab: { rotulo, webview (null while it is being created), base (the destination it was primed for),
// dormindo (its page's process ended while a site filled the screen), dormirT (the timer that puts it to sleep) }.
export let engatilhada = null;
let engatilharTimer = null;

export function lerRecentes() {
  try {
    const v = JSON.parse(lerGuardado(RECENTES_CHAVE) || '[]');
    return Array.isArray(v) ? v.filter((t) => typeof t === 'string').slice(0, RECENTES_MAX) : [];
  } catch {
    return [];
  }
}

function adicionarRecente(texto) {
  const baixo = texto.toLowerCase();
  const lista = [texto, ...lerRecentes().filter((t) => t.toLowerCase() !== baixo)].slice(0, RECENTES_MAX);
  guardar(RECENTES_CHAVE, JSON.stringify(lista));
}

// Exact match, letter case included: the history view removes the very entry the user deleted.
export function apagarRecente(texto) {
  guardar(RECENTES_CHAVE, JSON.stringify(lerRecentes().filter((t) => t !== texto)));
}

export const modoBusca = () => (lerGuardado(MODO_BUSCA_CHAVE) === 'ia' ? 'ia' : 'pesquisa');

export function iaDaBarra() {
  const id = lerGuardado(IA_BARRA_CHAVE);
  return IAS_BARRA.find((ia) => ia.id === id) || IAS_BARRA[0];
}

// The search engine's address, or the chosen AI's question address in mode "ia"; the text goes right after it.
export const destinoDaBusca = () => (modoBusca() === 'ia' ? iaDaBarra().url : BUSCA_GOOGLE);

// ---- addresses and the search itself ----

// A web address as the user means it, or null: a scheme typed; an IP literal or localhost, alone, with a port or
// followed by a path, as http (what answers there is a machine of the user's own, which seldom has a certificate);
// a name with a dot and an ending of two or more letters, alone, with a port or followed by a path, as https.
// "1.2", "exemplo.com e mais", "exemplo.com?q=1" and a port out of range are not addresses.
const OCTETO = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)';
const HOST_LOCAL = new RegExp(`^(localhost|${OCTETO}(?:\\.${OCTETO}){3}|\\[[0-9a-f:.]+\\])(?::(\\d{1,5}))?(\\/|$)`, 'i');
const HOST_COM_PORTA = /^[^\s/?#:@[\]]+\.[a-z]{2,}:(\d{1,5})(\/|$)/i;
const NOME_COM_PONTO = /^\S+\.[a-z]{2,}(\/|$)/i;
const PORTA_MAXIMA = 65535;

const portaValida = (p) => p === undefined || (Number(p) >= 1 && Number(p) <= PORTA_MAXIMA);
// A bracketed IPv6 literal as the URL parser takes it ("[::1]" yes, "[1:2]" no).
function ipv6Valido(host) {
  try {
    new URL('http://' + host);
    return true;
  } catch {
    return false;
  }
}

export function paraUrl(texto) {
  const t = String(texto ?? '').trim();
  if (!t) return null;
  if (/^https?:\/\//i.test(t)) return t;
  // Checked before the dotted name: "127.0.0.1:8765/a.zip" has a dotted ending in its path too.
  const local = HOST_LOCAL.exec(t);
  if (local) return portaValida(local[2]) && (!local[1].startsWith('[') || ipv6Valido(local[1])) ? 'http://' + t : null;
  const comPorta = HOST_COM_PORTA.exec(t);
  if (comPorta) return portaValida(comPorta[1]) ? 'https://' + t : null;
  if (NOME_COM_PONTO.test(t)) return 'https://' + t;
  return null;
}

// Opens an address in a new site tab through the tab strip.
export function abrirNoSite(url) {
  ganchos.abrirSite(url);
}

export function buscar(texto) {
  const t = String(texto ?? '').trim();
  if (!t) return;
  cancelarSugestoes();
  fecharSugestoes();
  const url = paraUrl(t);
  if (url) {
    abrirNoSite(url);
    return;
  }
  if (!modoAnonimo) {
    adicionarRecente(t);
    invocar('historico_busca', { termo: t }).catch(nada);
  }
  const destino = destinoDaBusca();
  const final = destino + encodeURIComponent(t);
  if (engatilhada && engatilhada.base === destino && !modoAnonimo) dispararEngatilhada(final, t);
  else abrirNoSite(final);
}

// ---- suggestions ----

export function fecharSugestoes() {
  const lista = $('#sugestoes');
  if (lista) {
    lista.classList.remove('aberta');
    lista.replaceChildren();
  }
  definirSugestaoFoco(-1);
}

// Leaving the bar: the pending request is not made and answers still on their way are dropped.
function cancelarSugestoes() {
  clearTimeout(sugestoesTimer);
  sugestoesTimer = null;
  sugestoesSeq++;
}

export function renderSugestoes(campo) {
  const barra = campo || campoSugestao || $('#busca');
  if (!barra) return;
  const bruto = barra.value;
  const baixo = bruto.trim().toLowerCase();
  const recentes = lerRecentes()
    .filter((t) => t.toLowerCase().includes(baixo))
    .slice(0, baixo ? RECENTES_DIGITANDO : RECENTES_VAZIO)
    .map((t) => ({ tipo: 'recente', valor: t, rotulo: t }));
  pintarSugestoes(recentes);
  clearTimeout(sugestoesTimer);
  sugestoesTimer = null;
  const seq = ++sugestoesSeq;
  if ([...baixo].length < 2 || paraUrl(bruto)) return;
  sugestoesTimer = setTimeout(() => {
    sugestoesTimer = null;
    completarSugestoes(bruto, baixo, recentes, seq);
  }, SUGESTOES_ESPERA_MS);
}

async function completarSugestoes(bruto, baixo, recentes, seq) {
  const texto = bruto.trim();
  let palpites = sugestoesCache.get(baixo);
  if (!palpites) {
    // A failure is kept as no guesses: that text is not asked again.
    palpites = invocar('busca_sugestoes', { texto }).catch(() => null);
    sugestoesCache.set(baixo, palpites);
  }
  const historico = modoAnonimo ? Promise.resolve([]) : invocar('historico_listar', { filtro: texto, limite: HISTORICO_LIMITE }).catch(() => []);
  const [sug, hist] = await Promise.all([palpites, historico]);
  if (seq !== sugestoesSeq) return;  // an answer for an older keystroke never replaces a newer list
  pintarSugestoes([...recentes, ...sitesDoHistorico(hist), ...itensDosPalpites(sug, bruto, recentes)]);
}

function sitesDoHistorico(entradas) {
  const sites = [];
  const vistos = new Set();
  for (const e of Array.isArray(entradas) ? entradas : []) {
    if (sites.length === SITES_MAX) break;
    if (!e || e.tipo !== 'site' || typeof e.url !== 'string') continue;
    let nome;
    try { nome = new URL(e.url).hostname; } catch { continue; }
    nome = nome.replace(/^www\./i, '');
    if (!nome || vistos.has(nome)) continue;
    vistos.add(nome);
    sites.push({ tipo: 'site', valor: nome, rotulo: nome, resumo: typeof e.titulo === 'string' ? e.titulo : '', url: 'https://' + nome });
  }
  return sites;
}

// Each guess replaces the subject inside the typed text ("o que é blasto" with the subject "blasto" and the title
// "Blastocélio" gives "o que é Blastocélio"); a guess equal to a recent search or an earlier guess is skipped.
function itensDosPalpites(sug, bruto, recentes) {
  const itens = sug && Array.isArray(sug.itens) ? sug.itens : [];
  const assunto = sug && typeof sug.assunto === 'string' ? sug.assunto.toLowerCase() : '';
  const brutoBaixo = bruto.toLowerCase();
  // Lower-casing that changes the length would misplace the cut: then the bare title is the value.
  const pos = assunto && brutoBaixo.length === bruto.length ? brutoBaixo.lastIndexOf(assunto) : -1;
  const vistos = new Set(recentes.map((r) => r.valor.toLowerCase()));
  const saida = [];
  for (const item of itens) {
    if (saida.length === PALPITES_MAX) break;
    if (!item || typeof item.titulo !== 'string') continue;
    const valor = pos < 0 ? item.titulo : (bruto.slice(0, pos) + item.titulo + bruto.slice(pos + assunto.length)).trim();
    const chave = valor.toLowerCase();
    if (vistos.has(chave)) continue;
    vistos.add(chave);
    saida.push({ tipo: 'wiki', valor, rotulo: item.titulo, resumo: typeof item.resumo === 'string' ? item.resumo : '' });
  }
  return saida;
}

// The hand keyboard, when it is open over one of the shell's own bars, shows the items in its strip instead.
function tecladoDaShell() {
  const t = ganchos.tecladoMao();
  return t && t.aberto && t.origem === 'qel' && typeof t.sugerir === 'function' ? t : null;
}

function pintarSugestoes(itens) {
  const lista = $('#sugestoes');
  const teclado = tecladoDaShell();
  if (teclado) {
    fecharSugestoes();
    teclado.sugerir(itens);
    return;
  }
  if (!lista || !itens.length || document.activeElement !== $('#busca')) {
    fecharSugestoes();
    return;
  }
  definirSugestaoFoco(-1);
  lista.replaceChildren(...itens.map(itemDaLista));
  lista.classList.add('aberta');
  marcaPagina('busca: lista ' + itens.map((i) => i.tipo + ':' + i.valor).join(' | '));
}

// Titles, extracts and hosts come from Wikipedia and from sites: they enter the list as text only.
function itemDaLista(item) {
  const li = document.createElement('li');
  li.className = 'sugestao ' + item.tipo;
  li.setAttribute('role', 'option');
  li.dataset.valor = item.valor;
  li.innerHTML = ic(ICONES_SUGESTAO[item.tipo]);
  const texto = document.createElement('span');
  texto.className = 'textoSugestao';
  const rotulo = document.createElement('span');
  rotulo.className = 'rotuloSugestao';
  rotulo.textContent = item.rotulo;
  texto.append(rotulo);
  if (item.resumo) {
    const resumo = document.createElement('small');
    resumo.textContent = item.resumo;
    texto.append(resumo);
  }
  li.append(texto);
  if (item.tipo === 'recente') {
    const remover = document.createElement('span');
    remover.className = 'removerSugestao';
    remover.setAttribute('role', 'button');
    remover.textContent = 'Remover';
    li.append(remover);
  }
  // On the press, not the click: the bar keeps the focus, so its blur does not close the list first.
  li.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    const alvo = ev.target instanceof Element ? ev.target : null;
    escolherSugestao(item, !!(alvo && alvo.closest('.removerSugestao')));
  });
  return li;
}

function escolherSugestao(item, remover) {
  const barra = $('#busca');
  if (remover) {
    apagarRecente(item.valor);
    renderSugestoes(barra);
    return;
  }
  fecharSugestoes();
  if (item.tipo === 'site') {
    abrirNoSite(item.url);
    return;
  }
  if (barra) barra.value = item.valor;
  buscar(item.valor);
}

// ---- the selector and the AI of the bar ----

function pintarSeletorBusca() {
  const seletor = $('#seletorBusca');
  const modo = modoBusca();
  const nome = iaDaBarra().nome;
  if (seletor) {
    seletor.classList.toggle('ia', modo === 'ia');
    for (const b of $$('[data-modo]', seletor)) {
      const ativo = b.dataset.modo === modo;
      b.classList.toggle('ativo', ativo);
      b.setAttribute('aria-selected', ativo ? 'true' : 'false');
    }
    seletor.title = modo === 'ia' ? `Enter pergunta ao ${nome}` : 'Enter pesquisa no Google';
  }
  const barra = $('#busca');
  if (barra) barra.placeholder = modo === 'ia' ? `Pergunte ao ${nome}` : 'Pesquise no Google ou digite um endereço';
}

export function definirModoBusca(modo) {
  guardar(MODO_BUSCA_CHAVE, modo === 'ia' ? 'ia' : 'pesquisa');
  pintarSeletorBusca();
  engatilharDepois(ENGATILHAR_TROCA_MS);
}

// ---- the primed tab: the destination's home page loaded off screen, turned into the results tab on Enter ----

export function engatilharDepois(ms = ENGATILHAR_MS) {
  clearTimeout(engatilharTimer);
  engatilharTimer = setTimeout(() => {
    engatilharTimer = null;
    engatilhar();
  }, ms);
}

function fecharWebview(webview) {
  try { Promise.resolve(webview.fechar()).catch(nada); } catch { /* already gone */ }
}

export function soltarEngatilhada() {
  const r = engatilhada;
  engatilhada = null;
  if (r) clearTimeout(r.dormirT);
  if (r && r.webview) fecharWebview(r.webview);
}

// While a site fills the screen no search box is in sight: the primed tab sleeps as every tab out of sight does
// (after DORMIR_MS its page's process ends, which held as much memory as a site's), and wakes, its page loaded
// again, once a view with the search box is back. Fired while asleep, it is woken as it is shown (mostrarAba).
function conferirSonoDaEngatilhada() {
  const r = engatilhada;
  if (!r || !r.webview) return;
  if (vistaAtual !== 'site') {
    clearTimeout(r.dormirT);
    r.dormirT = null;
    if (!r.dormindo) return;
    r.dormindo = false;
    invocar('aba_dormir', { rotulo: r.rotulo, dormir: false }).catch(nada);
    return;
  }
  if (r.dormindo || r.dormirT) return;
  r.dormirT = setTimeout(() => {
    r.dormirT = null;
    if (engatilhada !== r || vistaAtual !== 'site') return;
    r.dormindo = true;
    invocar('aba_dormir', { rotulo: r.rotulo, dormir: true }).catch(nada);
  }, DORMIR_MS);
}

const rotuloEngatilhado = () => 'site-' + Date.now() + '-e' + Math.floor(Math.random() * 0x10000).toString(16).padStart(4, '0');

async function engatilhar() {
  const base = destinoDaBusca();
  if (engatilhada && engatilhada.base === base) return;
  soltarEngatilhada();
  if (typeof ganchos.webviewDaAba !== 'function' || modoLite || modoAnonimo) return;
  const registro = { rotulo: rotuloEngatilhado(), webview: null, base };
  engatilhada = registro;
  const escuro = temaEscuro();
  const area = areaDoPalco();
  try {
    await invocar('aba_criar', {
      rotulo: registro.rotulo, url: new URL(base).origin + '/', x: FORA_DA_TELA, y: FORA_DA_TELA,
      largura: area.w, altura: area.h, cor: escuro ? [0, 0, 0] : [255, 255, 255], anonima: false, escuro, engatilhada: true,
    });
    // Replaced or dropped while it was being created: this one is not wanted any more.
    if (engatilhada !== registro) {
      const sobra = await ganchos.webviewDaAba(registro.rotulo);
      if (sobra) fecharWebview(sobra);
      return;
    }
    const webview = await ganchos.webviewDaAba(registro.rotulo);
    if (!webview) throw new Error('aba engatilhada sem webview');
    if (engatilhada !== registro) {
      fecharWebview(webview);
      return;
    }
    registro.webview = webview;
    marcaPagina('busca: engatilhada ' + registro.rotulo + ' (' + base + ')');
    conferirSonoDaEngatilhada();
  } catch {
    if (engatilhada === registro) engatilhada = null;
  }
}

async function dispararEngatilhada(url, texto) {
  const r = engatilhada;
  // Still being created: a plain new tab now, and the primed one stays for the next search.
  if (!r.webview) {
    abrirNoSite(url);
    return;
  }
  engatilhada = null;
  clearTimeout(r.dormirT);
  try {
    fecharModais(false);
    await invocar('aba_disparar', { rotulo: r.rotulo, url, texto: texto || null });
    marcaPagina('busca: disparou ' + r.rotulo + ' (' + url + ')');
    // It showed the engine's page already: a download from it never closes it.
    abas.push({ id: r.rotulo, webview: r.webview, url, anonima: false, comPagina: true, dormindo: !!r.dormindo });
    definirAbaAtivaId(r.rotulo);
    document.body.classList.add('siteCarregando');
    await ganchos.mostrarAba(r.rotulo);
    ganchos.desenharAbas();
    esperarEventoDaAba('aba-pronta', r.rotulo, ABA_PRONTA_MS).then(() => document.body.classList.remove('siteCarregando'));
  } catch {
    document.body.classList.remove('siteCarregando');
    abrirNoSite(url);
  } finally {
    engatilharDepois();
  }
}

// For the other parts, which cannot assign an imported binding.
export function definirEngatilhada(valor) { engatilhada = valor; return valor; }
export function definirBuscar(valor) { buscar = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, {
    buscar, renderSugestoes, fecharSugestoes, cancelarSugestoes, definirModoBusca, pintarSeletorBusca,
    engatilharDepois, soltarEngatilhada, conferirSonoDaEngatilhada, iaDaBarra, IAS_BARRA, apagarRecente,
  });
  engatilharDepois(ENGATILHAR_INICIO_MS);
}
