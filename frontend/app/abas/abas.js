// ---- site tabs: opening, the strip, showing, placing, hiding and closing ----
// A site is never drawn by this page: each tab is a native child webview laid over the stage (right of the rail,
// below the bar). Native webviews cover every element of the page, so a tab out of sight is moved far outside
// the window instead (its scroll position, forms and playback survive) and put to sleep later (abas/dormir.js).

import { GLIFOS } from '@gerado/glifos';
import {
  abaAtivaId, abas, BARRA, definirAbaAtivaId, definirFocoDaApp, definirOrdemAbas, FAIXA_TOPO, geometria, modoAnonimo,
  ordemAbas, travadas,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, aviso, host, ic, imgSite, invocar } from '../nucleo/ajudantes.js';
import { marcaPagina, marcaTeste } from '../nucleo/marcas.js';
import { temaEscuro } from '../interface/tema.js';
import { atualizarBotoesNav, irPara, mostrarVista, vistaAtual } from '../interface/navegacao.js';
import { barraRecolhida, recolherBarra, TRILHO } from '../interface/barra.js';
import { aplicarCorSite, corConhecida, lerCorDepois, tintaPara } from './cores.js';
import { ligarPrevia } from './previa.js';
import { acordarAba, marcarVisibilidade } from './dormir.js';
import { algumModalAberto, fecharModais } from '../interface/modais.js';

export const FORA = -20000;
export const ABA_PRONTA_MS = 4500;
const ABRIR_ERRO_MS = 4000;
const ORIGEM_MS = 1500;
const ORIGEM_MIN_PX = 8;
const ORIGEM_RAIO_PADRAO = 14;
const FECHAR_ANIMADA_MS = 170;
// The strip's cut ends fade over this width (the styles' mask): the active tab is kept clear of it.
const FAIXA_SOMBRA_PX = 16;
// A wheel step given in lines (deltaMode 1) scrolls the strip this far per line.
const FAIXA_LINHA_PX = 40;
// Tabs narrower than this give their close mark's room to the title (the styles' apertada), but for the active one.
const ABA_APERTADA_PX = 150;
const COR_AO_MOSTRAR_MS = 250;
const CARREGAR_CRESCER_MS = 440;
const CARREGAR_MIOLO_ATRASO_MS = 120;
const CARREGAR_SURGIR_MS = 200;
const CARREGAR_SAIR_MS = 280;
const ORIGENS_CLIQUE = '.resultado, .noticia, .lugar, .site, .opcao, .chip, [data-abrir], [data-url], .cartaoResp, .pilulaDl, .itemDl';
const NOMES_OFFICE = { documento: 'Documento', planilha: 'Planilha', apresentacao: 'Apresentação' };
const CORES_OFFICE = { documento: '#2B6CDF', planilha: '#1E8E4A', apresentacao: '#D9572B' };
// One click opens one window: the back end refuses the rest of that click's requests and tells it once.
const JANELAS_RECUSADAS = 'Este site tentou abrir várias janelas de uma vez; só a primeira abriu.';
const GLIFOS_OFFICE = { documento: 'document-text-outline', planilha: 'grid-outline', apresentacao: 'easel-outline' };

export let ultimoToque = null;      // { alvo, t }: the last pointer-down, for the loading panel's origin
let carregandoSairT = null;
const rotulosDesenhados = new Set();

function novoRotulo() {
  return 'site-' + Date.now() + '-' + Math.floor(Math.random() * 0x10000).toString(16).padStart(4, '0');
}

export const abaAtiva = () => abas.find((a) => a.id === abaAtivaId) || null;
export const abaPorId = (id) => abas.find((a) => a.id === id) || null;
export const topoDoPalco = () => (barraRecolhida ? FAIXA_TOPO : BARRA);

// The stage in logical pixels of the main window (the page's CSS pixels are the window's logical pixels).
export function areaDoPalco() {
  const y = topoDoPalco();
  return { x: TRILHO, y, w: Math.max(1, innerWidth - TRILHO), h: Math.max(1, innerHeight - y) };
}

// The office editor's tabs are our own page under /office/; their kind rides in the address's `tipo`.
function tipoOfficePadrao(url) {
  try {
    const u = new URL(url, location.href);
    if (u.origin !== location.origin || !u.pathname.includes('/office/')) return null;
    const tipo = u.searchParams.get('tipo');
    return tipo in NOMES_OFFICE ? tipo : 'documento';
  } catch {
    return null;
  }
}
export function nomeDaAba(aba) {
  const tipo = ganchos.tipoOffice(aba.url);
  return tipo ? NOMES_OFFICE[tipo] : nomeDoArquivo(aba.url) || host(aba.url);
}

// A local page (a file the desktop opened with Qel) has no host: its tab shows the file's name.
function nomeDoArquivo(url) {
  if (!String(url).startsWith('file:')) return '';
  try {
    return decodeURIComponent(new URL(url).pathname.split('/').pop());
  } catch {
    return '';
  }
}

// ---- the click origin and the loading panel ----

// The hand cursor announces its clicks (anunciarCliqueDaMao): the press that follows is logged with the freezes,
// so the time from the gesture to the page shows there.
let cliqueDaMaoEm = null;
export function anunciarCliqueDaMao() { cliqueDaMaoEm = performance.now(); }

export function origemDoClique() {
  if (!ultimoToque || performance.now() - ultimoToque.t > ORIGEM_MS) return null;
  const alvo = ultimoToque.alvo;
  const card = alvo && alvo.closest ? alvo.closest(ORIGENS_CLIQUE) : null;
  if (!card || !card.isConnected) return null;
  const r = card.getBoundingClientRect();
  if (r.width < ORIGEM_MIN_PX || r.height < ORIGEM_MIN_PX) return null;
  const estilo = getComputedStyle(card);
  const raio = parseFloat(estilo.borderTopLeftRadius) || ORIGEM_RAIO_PADRAO;
  let fundo = estilo.backgroundColor;
  if (!fundo || fundo === 'transparent' || /rgba\([^)]*,\s*0\)$/.test(fundo)) fundo = getComputedStyle(document.body).backgroundColor;
  return { x: r.left, y: r.top, w: r.width, h: r.height, raio, fundo };
}

export const fundoDoApp = () => (temaEscuro() ? [0, 0, 0] : [255, 255, 255]);
const rgbTexto = (c) => c.join(' ');

export function mostrarCarregamento(endereco, origem) {
  const painel = $('#carregandoSite');
  if (!painel) return;
  clearTimeout(carregandoSairT);
  const miolo = document.createElement('div');
  miolo.className = 'miolo';
  const nome = document.createElement('b');
  nome.textContent = host(endereco);
  miolo.append(imgSite(host(endereco), 'iconeCarregando'), nome);
  painel.replaceChildren(miolo);
  const fundo = fundoDoApp();
  painel.style.setProperty('--corSite', rgbTexto(fundo));
  painel.style.setProperty('--tintaSite', rgbTexto(tintaPara(fundo)));
  painel.classList.remove('saindo');
  painel.classList.add('aparece');
  document.body.classList.add('siteCarregando');
  const palco = areaDoPalco();
  if (origem && painel.animate) {
    const cima = Math.max(0, origem.y - palco.y);
    const esq = Math.max(0, origem.x - palco.x);
    const baixo = Math.max(0, palco.y + palco.h - (origem.y + origem.h));
    const dir = Math.max(0, palco.x + palco.w - (origem.x + origem.w));
    painel.animate([
      { clipPath: `inset(${cima}px ${dir}px ${baixo}px ${esq}px round ${origem.raio}px)`, backgroundColor: origem.fundo },
      { clipPath: 'inset(0px 0px 0px 0px round 0px)', backgroundColor: `rgb(${rgbTexto(fundo)})` },
    ], { duration: CARREGAR_CRESCER_MS, easing: 'cubic-bezier(.2,.8,.2,1)' });
    miolo.animate([{ opacity: 0, transform: 'scale(.9)' }, { opacity: 1, transform: 'scale(1)' }],
      { duration: CARREGAR_CRESCER_MS, delay: CARREGAR_MIOLO_ATRASO_MS, fill: 'backwards' });
  } else if (painel.animate) {
    painel.animate([{ opacity: 0 }, { opacity: 1 }], { duration: CARREGAR_SURGIR_MS });
  }
}

function esconderCarregamento() {
  const painel = $('#carregandoSite');
  if (!painel) return;
  painel.classList.add('saindo');
  clearTimeout(carregandoSairT);
  carregandoSairT = setTimeout(() => {
    painel.classList.remove('aparece', 'saindo');
    document.body.classList.remove('siteCarregando');
  }, CARREGAR_SAIR_MS);
}

// ---- events of one tab ----

// Resolves at the first `evento` for `rotulo` with the event's name, or after `ms` with false. `evento` may be a
// list of names: the first of them to come settles it.
export function esperarEventoDaAba(evento, rotulo, ms) {
  const nomes = Array.isArray(evento) ? evento : [evento];
  return new Promise((ok) => {
    const parar = [];
    let feito = false;
    const fim = (veio) => {
      if (feito) return;
      feito = true;
      clearTimeout(t);
      for (const f of parar) f();
      ok(veio);
    };
    const t = setTimeout(() => fim(false), ms);
    for (const nome of nomes) {
      qelHost.ouvir(nome, (p) => { if (p && p.rotulo === rotulo) fim(nome); })
        .then((f) => { parar.push(f); if (feito) f(); }, () => {});
    }
  });
}

export function mensagemDeFalha(e) {
  if (e === null || e === undefined) return 'erro desconhecido';
  if (typeof e === 'string') return e || 'erro desconhecido';
  if (e.message) return String(e.message);
  if (e.payload !== undefined) return typeof e.payload === 'string' ? e.payload : JSON.stringify(e.payload);
  return String(e) || 'erro desconhecido';
}

// ---- opening ----

// `feita`: a tab start-up already made for the address, on the stage, {rotulo, veio} (veio: the event it already
// reported, or null): its page has been loading while this one did, and it is only taken here.
export async function abrirSite(endereco, feita) {
  fecharModais(false);
  if (!qelHost.disponivel) {
    aviso('Abrir sites só funciona no app instalado.');
    return undefined;
  }
  marcaTeste('tela: abrirSite ' + endereco);
  // Where the user was, for an address that turns out to be a file to download (voltarDoDownload).
  const voltarPara = { vista: vistaAtual, aba: abaAtivaId };
  try {
    const origem = origemDoClique();
    marcaTeste('tela: origem ok');
    const palco = areaDoPalco();
    marcaTeste('tela: areaDoPalco ok');
    const rotulo = feita ? feita.rotulo : novoRotulo();
    const conhecida = corConhecida(host(endereco));
    // A tab start-up made stays on the stage, where it has been drawing itself.
    if (!feita) {
      esconderSites();
      mostrarCarregamento(endereco, origem);
    }
    if (conhecida) aplicarCorSite(conhecida);
    marcaTeste('tela: carregamento desenhado');
    const pronta = feita && feita.veio ? Promise.resolve(feita.veio) : esperarEventoDaAba(['aba-pronta', 'aba-baixou'], rotulo, ABA_PRONTA_MS);
    if (!feita) {
      await invocar('aba_criar', {
        rotulo, url: endereco, x: FORA, y: FORA, largura: palco.w, altura: palco.h,
        cor: fundoDoApp(), anonima: modoAnonimo, escuro: temaEscuro(),
      });
    }
    marcaTeste(rotulo + ' tela: aba_criar voltou');
    const webview = await qelHost.anexarWebview(rotulo);
    const nova = {
      id: rotulo, webview, url: endereco, anonima: modoAnonimo, dormindo: false, dormirT: null, rascunho: false, emChamada: false,
      abrindo: true, comPagina: false, voltarPara,
    };
    abas.push(nova);
    definirAbaAtivaId(rotulo);
    definirOrdemAbas(ordemAbas.filter((r) => r !== rotulo).concat(rotulo));
    mostrarVista('site');
    const veio = await pronta;
    nova.abrindo = false;
    if (veio === 'aba-pronta') nova.comPagina = true;
    marcaTeste(rotulo + ' tela: esperou "pronta"');
    if (veio === 'aba-baixou' && !nova.comPagina && abas.includes(nova)) {
      voltarDoDownload(nova);
      esconderCarregamento();
      return undefined;
    }
    if (abaAtivaId === rotulo && vistaAtual === 'site') {
      mostrarAba(rotulo);
      marcaTeste(rotulo + ' tela: MOSTRADA');
    }
    esconderCarregamento();
    return rotulo;
  } catch (e) {
    esconderCarregamento();
    aviso('Não consegui abrir: ' + mensagemDeFalha(e), ABRIR_ERRO_MS);
    return undefined;
  }
}

// ---- the strip ----

// A tab's button is made once and kept while its tab lives: the strip is drawn again often (a tab opening becomes
// ready, an address or a title comes in), and a button taken out between a press and its release would swallow
// that click. Drawing again only changes what changed in it, the piece under the pointer included.
function botaoDaAba(rotulo) {
  const b = document.createElement('button');
  b.className = 'aba';
  b.dataset.rotulo = rotulo;
  const texto = document.createElement('span');
  texto.className = 'nomeAba';
  const fechar = document.createElement('span');
  fechar.className = 'fecharAba';
  fechar.setAttribute('role', 'button');
  fechar.title = 'Fechar aba';
  fechar.innerHTML = ic('close');
  b.append(texto, fechar);
  b.addEventListener('click', (ev) => {
    if (ev.target.closest('.fecharAba')) fecharAbaAnimada(rotulo);
    else mostrarAba(rotulo);
  });
  b.addEventListener('auxclick', (ev) => { if (ev.button === 1) { ev.preventDefault(); fecharAbaAnimada(rotulo); } });
  b.addEventListener('mousedown', (ev) => { if (ev.button === 1) ev.preventDefault(); });
  ligarPrevia(b, rotulo);
  return b;
}

// The mark before the title: the private eye, the office file's square, or the site's icon; made again only when
// what it shows changed.
function marcaDaAba(aba) {
  const tipo = ganchos.tipoOffice(aba.url);
  if (aba.anonima) {
    return ['anonima', () => {
      const i = document.createElement('i');
      i.className = 'ic';
      i.textContent = String.fromCodePoint(GLIFOS['eye-off-outline']);
      return i;
    }];
  }
  if (tipo) {
    return ['office ' + tipo, () => {
      const q = document.createElement('span');
      q.className = 'quadradoOffice';
      q.style.background = CORES_OFFICE[tipo];
      q.innerHTML = ic(GLIFOS_OFFICE[tipo]);
      return q;
    }];
  }
  const h = host(aba.url);
  return ['site ' + h, () => imgSite(h)];
}

function preencherBotaoDaAba(b, aba) {
  b.classList.toggle('ativa', aba.id === abaAtivaId && vistaAtual === 'site');
  b.classList.toggle('lado', !b.classList.contains('ativa') && !!ganchos.janelaDaAba(aba.id));
  if (!rotulosDesenhados.has(aba.id)) { b.classList.add('nascendo'); rotulosDesenhados.add(aba.id); }
  b.classList.toggle('anonima', !!aba.anonima);
  const nome = nomeDaAba(aba);
  const rotuloAcessivel = aba.anonima ? nome + ' (anônima)' : nome;
  if (b.getAttribute('aria-label') !== rotuloAcessivel) b.setAttribute('aria-label', rotuloAcessivel);
  if (b.title !== nome) b.title = nome;
  const [marca, fazerMarca] = marcaDaAba(aba);
  if (b.dataset.marca !== marca) {
    b.dataset.marca = marca;
    const antiga = b.firstElementChild.classList.contains('nomeAba') ? null : b.firstElementChild;
    if (antiga) antiga.replaceWith(fazerMarca());
    else b.prepend(fazerMarca());
  }
  const texto = b.querySelector('.nomeAba');
  if (texto.textContent !== nome) texto.textContent = nome;
}

export function renderAbas() {
  if (ganchos.janelasEmUso()) ganchos.atualizarMolduras();
  const faixa = $('#abas');
  if (!faixa) return;
  const existentes = new Map([...faixa.children].map((el) => [el.dataset.rotulo, el]));
  const botoes = abas.map((aba) => {
    const velho = existentes.get(aba.id);
    const b = velho && !velho.classList.contains('fechando') ? velho : botaoDaAba(aba.id);
    preencherBotaoDaAba(b, aba);
    return b;
  });
  // Buttons already in their place stay where they are; only what moved, came or went is touched.
  botoes.forEach((b, i) => { if (faixa.children[i] !== b) faixa.insertBefore(b, faixa.children[i] || null); });
  while (faixa.children.length > botoes.length) faixa.lastElementChild.remove();
  mostrarAtivaNaFaixa();
  ganchos.conferirPrevia();
}

// More tabs than the strip shows at their smallest: it scrolls so the active one is whole in sight, clear of the
// faded end, whenever the strip is drawn or the window changes size.
function mostrarAtivaNaFaixa() {
  const faixa = $('#abas');
  if (!faixa) return;
  const b = abaAtivaId ? [...faixa.children].find((el) => el.dataset.rotulo === abaAtivaId) : null;
  if (b) {
    const esq = b.offsetLeft - FAIXA_SOMBRA_PX;
    const dir = b.offsetLeft + b.offsetWidth + FAIXA_SOMBRA_PX;
    if (esq < faixa.scrollLeft || dir - esq > faixa.clientWidth) faixa.scrollLeft = Math.max(0, esq);
    else if (dir > faixa.scrollLeft + faixa.clientWidth) faixa.scrollLeft = dir - faixa.clientWidth;
  }
  marcarCortesDaFaixa(faixa);
}
// The ends where tabs go on out of sight fade (the styles' cortadaEsq and cortadaDir); squeezed tabs hide their close
// mark (apertada). Tabs take their width from the strip, never from what they hold, so hiding it moves nothing.
function marcarCortesDaFaixa(faixa) {
  faixa.classList.toggle('cortadaEsq', faixa.scrollLeft > 0.5);
  faixa.classList.toggle('cortadaDir', faixa.scrollLeft + faixa.clientWidth < faixa.scrollWidth - 0.5);
  const primeira = faixa.firstElementChild;
  faixa.classList.toggle('apertada', !!primeira && primeira.offsetWidth < ABA_APERTADA_PX);
}

// ---- showing and placing ----

export function mostrarAba(rotulo) {
  const aba = abaPorId(rotulo);
  if (!aba) return;
  // Read before showing the tab closes what belonged to the last one (its find box).
  const caixaComTeclado = caixaDaPaginaComTeclado();
  if (ganchos.janelasEmUso() && !ganchos.janelaDaAba(rotulo)) ganchos.levarParaJanelaDeFundo(rotulo);
  definirAbaAtivaId(rotulo);
  definirOrdemAbas(ordemAbas.filter((r) => r !== rotulo).concat(rotulo));
  acordarAba(aba);
  if (barraRecolhida) recolherBarra(false);
  lerCorDepois(COR_AO_MOSTRAR_MS);
  mostrarVista('site');
  posicionarAtiva();
  const fora = abas.filter((a) => a.id !== rotulo && !ganchos.janelaDaAba(a.id)).map((a) => ({ rotulo: a.id, x: FORA, y: FORA }));
  if (fora.length) qelHost.posicionarWebviews(fora).catch(nada);
  if (ganchos.janelaDaAba(rotulo)) ganchos.focarJanela(rotulo);
  renderAbas();
  ganchos.traducaoAoMostrar(aba);
  reiniciarSincronia();
  // The tab on screen has the keyboard, unless a box of this page's own holds it (the find box, a modal's field):
  // what the user types goes where they look. The back end gives the keyboard to this page whenever a tab leaves
  // the screen, so a hidden tab never keeps it; this hands it on to the one shown.
  if (vistaAtual === 'site' && !algumModalAberto() && !caixaComTeclado) aba.webview.focar().catch(nada);
}

function caixaDaPaginaComTeclado() {
  const el = document.activeElement;
  if (!document.hasFocus() || !el || el === document.body) return false;
  return el.matches('input, textarea, select, [contenteditable=""], [contenteditable="true"]') && el.getClientRects().length > 0;
}

export function posicionarAtiva() {
  const aba = abaAtiva();
  if (!aba || vistaAtual !== 'site' || algumModalAberto()) return;
  try {
    if (ganchos.janelasEmUso()) {
      ganchos.disporJanelas();
      marcarVisibilidade();
      return;
    }
    ganchos.fecharMolduras();
    acordarAba(aba);
    const p = areaDoPalco();
    geometria[aba.id] = { x: p.x, y: p.y, w: p.w, h: p.h };
    aba.webview.posicionar(p.x, p.y, { largura: p.w, altura: p.h, elevar: true }).catch(nada);
    marcarVisibilidade();
  } catch { /* placing is retried on the next change */ }
}

export function esconderSites() {
  ganchos.esconderMolduras();
  if (abas.length) qelHost.posicionarWebviews(abas.map((a) => ({ rotulo: a.id, x: FORA, y: FORA }))).catch(nada);
  setTimeout(marcarVisibilidade, 0);
}

// ---- the address sync ----

async function sincronizarUrl() {
  const aba = abaAtiva();
  if (!aba || vistaAtual !== 'site') return;
  try {
    const url = await invocar('aba_url', { label: aba.id });
    if (typeof url === 'string' && url !== aba.url && /^https?:/i.test(url)) {
      aba.url = url;
      renderAbas();
    }
  } catch { /* the next turn tries again */ }
}
// Read when the tab is shown and whenever the engine says its address changed (aba-endereco), not on a clock.
function reiniciarSincronia() {
  sincronizarUrl();
}

// ---- closing ----

// A tab of the office editor may hold changes not yet saved: the host asks its page first, the page asks the
// person ("Salvar", "Não salvar", "Cancelar"), and the tab leaves the strip only once the host says it closed
// (aba-fechada); a cancel leaves it as it was. Any other tab closes at once.
export function fecharAba(rotulo) {
  const aba = abas.find((a) => a.id === rotulo);
  if (!aba) return;
  if (!ganchos.abaDoOffice(aba.url)) { tirarAba(rotulo); return; }
  if (aba.fechando) return;
  aba.fechando = true;
  aba.webview.pedirFechar().then((fechou) => { if (fechou) tirarAba(rotulo); }, () => tirarAba(rotulo));
}

function tirarAba(rotulo) {
  const i = abas.findIndex((a) => a.id === rotulo);
  if (i < 0) return;
  const aba = abas[i];
  definirOrdemAbas(ordemAbas.filter((r) => r !== rotulo));
  clearTimeout(aba.dormirT);
  rotulosDesenhados.delete(rotulo);
  const eraAtiva = abaAtivaId === rotulo;
  delete geometria[rotulo];
  if (ganchos.janelaDaAba(rotulo)) {
    // Its frame bar goes and the layout closes the gap (one window left becomes full size).
    ganchos.tirarDaJanela(rotulo);
    aba.webview.fechar().catch(nada);
    abas.splice(i, 1);
    const proxima = abaPorId(ganchos.abaDaJanelaDaFrente()) || abas[i] || abas[abas.length - 1] || null;
    definirAbaAtivaId(proxima ? proxima.id : null);
    if (proxima && vistaAtual === 'site') mostrarAba(proxima.id);
    else if (!proxima) irPara('inicio');
  } else {
    aba.webview.fechar().catch(nada);
    abas.splice(i, 1);
    if (eraAtiva) {
      const proxima = abas[i] || abas[abas.length - 1] || null;
      definirAbaAtivaId(proxima ? proxima.id : null);
      if (proxima && vistaAtual === 'site') mostrarAba(proxima.id);
      else if (!proxima) irPara('inicio');
    }
  }
  renderAbas();
}

// A tab opened for an address that turned out to be a file (the downloads panel shows it) has nothing to show: it
// closes, and the screen goes back to what it showed before the tab opened.
function voltarDoDownload(aba) {
  const antes = aba.voltarPara || { vista: 'inicio', aba: null };
  marcaPagina('abas: ' + aba.id + ' virou download, de volta a ' + (antes.vista || 'inicio'));
  const anterior = antes.aba && antes.aba !== aba.id ? abaPorId(antes.aba) : null;
  if (abaAtivaId === aba.id) definirAbaAtivaId(anterior ? anterior.id : null);
  fecharAba(aba.id);
  if (anterior && antes.vista === 'site') mostrarAba(anterior.id);
  else if (antes.vista === 'site' || antes.vista === 'inicio' || !antes.vista) irPara('inicio');
  else mostrarVista(antes.vista);
}

export function fecharAbaAnimada(rotulo) {
  const b = $$('#abas .aba').find((el) => el.dataset.rotulo === rotulo);
  if (!b) { fecharAba(rotulo); return; }
  b.classList.add('fechando');
  setTimeout(() => fecharAba(rotulo), FECHAR_ANIMADA_MS);
}

// ---- the start page as the new tab ----

// The box gets the page's focus, and this page's webview the keyboard: after a shortcut pressed inside a site the
// keyboard is still the site's, and what the user types would go to the hidden site instead of the box.
export function focarBusca() {
  const campo = $('#busca');
  if (!campo) return;
  qelHost.webviewDe('main').focar().catch(nada);
  focarBusca.doApp = true;
  definirFocoDaApp(true);
  try { campo.focus(); } finally { focarBusca.doApp = false; definirFocoDaApp(false); }
}

export function novaAba() {
  irPara('inicio');
  const campo = $('#busca');
  if (campo) campo.value = '';
  focarBusca();
}

// For the other parts, which cannot assign an imported binding.
export function definirUltimoToque(valor) { ultimoToque = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // What the floating windows (split screen) part supplies; until it comes in, no tab is ever in a window.
  for (const [nome, fn] of Object.entries({
    disporJanelas: nada, fecharMolduras: nada, esconderMolduras: nada, atualizarMolduras: nada,
    janelaDaAba: () => null, levarParaJanelaDeFundo: nada, arrastandoJanela: () => false, rotuloMoldura: () => null,
    tirarDaJanela: nada, abaDaJanelaDaFrente: () => null,
    tipoOffice: (url) => tipoOfficePadrao(url), traducaoAoMostrar: nada, traducaoAoPronto: nada,
  })) if (!(nome in ganchos)) ganchos[nome] = fn;
  document.addEventListener('pointerdown', (ev) => {
    const agora = performance.now();
    ultimoToque = { alvo: ev.target, t: agora };
    if (cliqueDaMaoEm !== null && agora - cliqueDaMaoEm < ORIGEM_MS) {
      cliqueDaMaoEm = null;
      const alvo = ev.target && ev.target.tagName ? ev.target : document.body;
      const onde = alvo.tagName.toLowerCase() + (alvo.id ? '#' + alvo.id : '');
      travadas.push({ t: Date.now(), ms: 0, vista: vistaAtual, tipo: `mao-chegou ${Math.round(ev.clientX)},${Math.round(ev.clientY)} em ${onde}` });
    }
  }, true);
  focarBusca.doApp = false;
  // ---- what the tabs report ----

  if (qelHost.disponivel) {
    qelHost.ouvir('aba-carregando', (p) => {
      if (!p || p.rotulo !== abaAtivaId) return;
      document.body.classList.toggle('siteCarregando', p.fase === 'comecou');
    });
    // How an office tab's close ended (fecharAba): closed, or kept by the person; while its page asks, it is shown.
    qelHost.ouvir('aba-fechada', (p) => { if (p && abaPorId(p.rotulo)) tirarAba(p.rotulo); });
    qelHost.ouvir('aba-fechar-cancelado', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (!aba) return;
      aba.fechando = false;
      renderAbas();
    });
    qelHost.ouvir('aba-fechar-perguntando', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (!aba) return;
      aba.fechando = false;
      mostrarAba(aba.id);
    });
    qelHost.ouvir('aba-nova-pedida', (url) => {
      if (typeof url === 'string' && /^https?:\/\//i.test(url)) abrirSite(url);
    });
    qelHost.ouvir('aba-janelas-recusadas', (p) => {
      if (!p || !abaPorId(p.rotulo)) return;
      aviso(JANELAS_RECUSADAS);
      marcaPagina('abas: ' + p.rotulo + ' janelas recusadas');
    });
    // Whether each tab has a page to go back and forward to, for the arrows of the bar.
    qelHost.ouvir('aba-historico', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (!aba) return;
      aba.podeVoltar = p.voltar === true;
      aba.podeAvancar = p.avancar === true;
      if (aba.id === abaAtivaId) atualizarBotoesNav();
    });
    qelHost.ouvir('aba-endereco', (p) => {
      if (!p || p.rotulo !== abaAtivaId || vistaAtual !== 'site') return;
      recolherBarra(false);
      sincronizarUrl();
    });
    qelHost.ouvir('aba-pronta', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (aba) aba.comPagina = true;
      if (!aba || p.fase !== 'pronta') return;
      // A new document: its forms are empty again, and its colours may be new.
      aba.rascunho = false;
      if (aba.id === abaAtivaId) lerCorDepois(500);
      ganchos.traducaoAoPronto(aba);
    });
    // A download that comes after the tab was shown blank (its server was slow to answer): the same way back.
    qelHost.ouvir('aba-baixou', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (aba && !aba.abrindo && !aba.comPagina) voltarDoDownload(aba);
    });
    addEventListener('resize', () => posicionarAtiva());
  }
  addEventListener('resize', () => mostrarAtivaNaFaixa());
  // The wheel over a strip that scrolls moves it sideways, whichever way the wheel turns.
  $('#abas')?.addEventListener('wheel', (ev) => {
    const faixa = ev.currentTarget;
    if (faixa.scrollWidth <= faixa.clientWidth) return;
    const d = Math.abs(ev.deltaX) > Math.abs(ev.deltaY) ? ev.deltaX : ev.deltaY;
    faixa.scrollLeft += ev.deltaMode === 1 ? d * FAIXA_LINHA_PX : d;
    ev.preventDefault();
  }, { passive: false });
  $('#abas')?.addEventListener('scroll', (ev) => marcarCortesDaFaixa(ev.currentTarget), { passive: true });
  Object.assign(ganchos, {
    anunciarCliqueDaMao, abrirSite, abaAtiva, mostrarAba, fecharAba, esconderSites, novaAba, desenharAbas: renderAbas,
    posicionarAtiva,
  });
}
