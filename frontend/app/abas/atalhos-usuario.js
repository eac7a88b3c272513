// ---- the user's site shortcuts: sites that receive a text ----
// Kept in local storage (menu order), shown in the shell's own right-click menu, handed to the back end for the
// right-click menu inside sites, and edited on a settings screen. Using one opens the site with the text: in the
// address where the template has "%s", or typed into the page's writing field. The user sends it; nothing is
// submitted for them.

import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, aviso, escapar, ic, imgSite, invocar, vazioHtml } from '../nucleo/ajudantes.js';
import { guardarAjuste } from '../nucleo/ajustes-guardados.js';
import { marcaTeste } from '../nucleo/marcas.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';
import { telaSimples } from '../interface/tela-simples.js';
import { algumModalAberto, fecharModais } from '../interface/modais.js';

const ATALHOS_CHAVE = 'qel_atalhos';
const ATALHOS_PADRAO = Object.freeze([
  { id: 'chatgpt', nome: 'ChatGPT', dominio: 'chatgpt.com', modelo: 'https://chatgpt.com/?q=%s' },
  { id: 'claude', nome: 'Claude', dominio: 'claude.ai', modelo: 'https://claude.ai/new?q=%s' },
  { id: 'gemini', nome: 'Gemini', dominio: 'gemini.google.com', modelo: 'https://gemini.google.com/app' },
  { id: 'deepseek', nome: 'DeepSeek', dominio: 'chat.deepseek.com', modelo: 'https://chat.deepseek.com/' },
  { id: 'perplexity', nome: 'Perplexity', dominio: 'perplexity.ai', modelo: 'https://www.perplexity.ai/search?q=%s' },
  { id: 'copilot', nome: 'Copilot', dominio: 'copilot.microsoft.com', modelo: 'https://copilot.microsoft.com/' },
  { id: 'grok', nome: 'Grok', dominio: 'grok.com', modelo: 'https://grok.com/' },
].map((a) => Object.freeze(a)));
const MARCA_TEXTO = 'QELTEXTO';
const ICONES_ATALHOS_DEPOIS_MS = 8000;
const MENU_ATALHOS_MARGEM = 8;
const MENU_ATALHOS_CITACAO = 70;
const COPIADO_PREENCHER = 'O texto está copiado — é só colar com Ctrl+V.';
const ERRO_NAO_E_SITE = 'Esse endereço não parece um site.';
const SUBTITULO_ATALHOS = 'Aparecem no botão direito em toda a Qel, dentro dos sites e quando você pesquisa uma pergunta. '
  + 'Grife um texto e escolha um atalho: a Qel abre o site e escreve o texto lá — quem envia é você.';
const EXEMPLO_ENDERECO = 'https://www.youtube.com/results?search_query=%s';

let posMouse = { x: innerWidth / 2, y: innerHeight / 3 };
const iconesTentados = new Set();

const padroesFrescos = () => ATALHOS_PADRAO.map((a) => ({ ...a }));
const textoCheio = (v) => typeof v === 'string' && v !== '';

// A corrupt stored value reads as the defaults (and is replaced at the next change).
export function lerAtalhos() {
  let lido;
  try {
    const bruto = localStorage.getItem(ATALHOS_CHAVE);
    if (bruto === null) return padroesFrescos();
    lido = JSON.parse(bruto);
  } catch {
    return padroesFrescos();
  }
  if (!Array.isArray(lido)) return padroesFrescos();
  return lido.filter((a) => a && typeof a === 'object' && textoCheio(a.id) && textoCheio(a.nome) && textoCheio(a.modelo));
}

export function guardarAtalhos(lista) {
  try { localStorage.setItem(ATALHOS_CHAVE, JSON.stringify(lista)); } catch { /* storage unavailable */ }
  guardarAjuste(ATALHOS_CHAVE, JSON.stringify(lista));
  avisarAtalhosAoNucleo(lista);
}

// The back end draws the same list in the right-click menu inside sites.
export function avisarAtalhosAoNucleo(lista = lerAtalhos()) {
  const itens = lista.map((a) => ({ id: a.id, nome: a.nome, dominio: a.dominio || '', icone: textoCheio(a.icone) ? a.icone : null }));
  invocar('atalhos_definir', { lista: itens }).catch(nada);
}

// ---- address templates ----

// The template the user typed, with "https://" put in front when it has no scheme; nothing unless it is an
// address whose host has a dot.
export function normalizarModelo(texto) {
  const t = String(texto ?? '').trim();
  if (!t) return null;
  const com = /^https?:\/\//i.test(t) ? t : 'https://' + t;
  try {
    const u = new URL(com.replaceAll('%s', MARCA_TEXTO));
    if (!u.hostname.includes('.')) return null;
  } catch {
    return null;
  }
  return com;
}

export function dominioDe(modelo) {
  try {
    return new URL(String(modelo ?? '').replaceAll('%s', 'x')).hostname.replace(/^www\./, '');
  } catch {
    return '';
  }
}

function imgAtalho(a) {
  if (textoCheio(a.icone)) {
    const img = document.createElement('img');
    img.alt = '';
    img.src = a.icone;
    return img;
  }
  return imgSite(a.dominio || dominioDe(a.modelo));
}

// ---- the icon search ----

// One shortcut after the other, each at most once per page load; the list is read again before each store, since
// the user may have changed it meanwhile.
async function buscarIconesDosAtalhos(depois) {
  for (const a of lerAtalhos()) {
    if (textoCheio(a.icone) || iconesTentados.has(a.id)) continue;
    iconesTentados.add(a.id);
    let endereco;
    try {
      endereco = new URL(a.modelo.replaceAll('%s', '')).href;
    } catch {
      continue;
    }
    let icone = null;
    try {
      icone = await invocar('atalho_icone', { endereco });
    } catch { /* no icon for this one */ }
    if (typeof icone !== 'string' || !icone.startsWith('data:')) continue;
    const lista = lerAtalhos();
    const achado = lista.find((x) => x.id === a.id);
    if (!achado) continue;
    achado.icone = icone;
    guardarAtalhos(lista);
    if (typeof depois === 'function') depois();
  }
}

// ---- using a shortcut ----

function copiarTexto(texto) {
  try {
    return Promise.resolve(navigator.clipboard.writeText(texto)).then(() => true, () => false);
  } catch {
    return Promise.resolve(false);
  }
}

function enderecoDoAtalho(modelo, t) {
  if (!modelo.includes('%s')) return modelo;
  if (t) return modelo.replaceAll('%s', encodeURIComponent(t));
  try {
    return new URL(modelo.replaceAll('%s', '')).origin;
  } catch {
    return modelo.replaceAll('%s', '');
  }
}

export async function usarAtalho(a, texto) {
  fecharMenuAtalhos(false);
  if (!a || !textoCheio(a.modelo)) return;
  const t = String(texto ?? '').trim();
  const endereco = enderecoDoAtalho(a.modelo, t);
  if (t) copiarTexto(t);
  const rotulo = await ganchos.abrirSite(endereco);
  if (!rotulo || !t || a.modelo.includes('%s')) return;
  try {
    await invocar('aba_preencher', { rotulo, texto: t });
  } catch {
    aviso(COPIADO_PREENCHER);
  }
}

// ---- the shell's shortcut menu ----

function opcaoDoMenu(imagem, texto, acao) {
  const b = document.createElement('button');
  b.className = 'opcao';
  const caixa = document.createElement('span');
  caixa.className = 'caixaIc';
  if (typeof imagem === 'string') caixa.innerHTML = ic(imagem);
  else caixa.append(imagem);
  const nome = document.createElement('b');
  nome.textContent = texto || '';
  b.append(caixa, nome);
  b.addEventListener('click', acao);
  return b;
}

const divisorDoMenu = () => { const d = document.createElement('div'); d.className = 'divisor'; return d; };

// `extras`: [{ icone, nome, acao }], shown above the shortcuts.
export function abrirMenuAtalhos({ x, y, texto, titulo, extras } = {}) {
  const menu = $('#menuAtalhos');
  if (!menu) return;
  const t = String(texto ?? '').trim();
  const cab = document.createElement('div');
  cab.className = 'cabMenuAtalhos';
  const forte = document.createElement('b');
  forte.textContent = titulo || (t ? 'Levar para' : 'Atalhos');
  cab.append(forte);
  if (t) {
    const citacao = document.createElement('small');
    const corte = Array.from(t);
    citacao.textContent = '“' + (corte.length > MENU_ATALHOS_CITACAO ? corte.slice(0, MENU_ATALHOS_CITACAO).join('') + '…' : t) + '”';
    cab.append(citacao);
  }
  const partes = [cab];
  const lista = Array.isArray(extras) ? extras : [];
  for (const e of lista) {
    partes.push(opcaoDoMenu(e.icone || 'ellipsis-horizontal', e.nome, () => {
      fecharMenuAtalhos();
      if (typeof e.acao === 'function') e.acao();
    }));
  }
  if (lista.length) partes.push(divisorDoMenu());
  for (const a of lerAtalhos()) partes.push(opcaoDoMenu(imgAtalho(a), a.nome, () => usarAtalho(a, t)));
  partes.push(divisorDoMenu());
  const configurar = opcaoDoMenu('settings-outline', 'Configurar atalhos', () => { fecharMenuAtalhos(false); abrirConfigAtalhos(); });
  configurar.id = 'atConfigurar';
  partes.push(configurar);
  menu.replaceChildren(...partes);
  menu.classList.add('aberto');
  // Site tabs are native webviews over the page: a menu opened over the site view would lie under them.
  if (vistaAtual === 'site' && !algumModalAberto() && !menu.dataset.sitesEscondidos) {
    menu.dataset.sitesEscondidos = '1';
    ganchos.esconderSites();
  }
  marcaTeste('tela: menu de atalhos aberto');

  const px = Number.isFinite(x) ? x : posMouse.x;
  const py = Number.isFinite(y) ? y : posMouse.y;
  const r = menu.getBoundingClientRect();
  const m = MENU_ATALHOS_MARGEM;
  const esquerda = Math.max(m, Math.min(px, innerWidth - r.width - m));
  // Above the point when it would pass the bottom; and never closer than the margin to the bottom either, which a
  // point in the last few pixels would otherwise allow.
  const acima = py + r.height > innerHeight - m ? py - r.height : py;
  const topo = Math.max(m, Math.min(acima, innerHeight - r.height - m));
  menu.style.left = esquerda + 'px';
  menu.style.top = topo + 'px';
}

// `mostrarSite` false: the caller shows something else next (a new tab, another view).
export function fecharMenuAtalhos(mostrarSite = true) {
  const menu = $('#menuAtalhos');
  if (!menu || !menu.classList.contains('aberto')) return;
  menu.classList.remove('aberto');
  menu.replaceChildren();
  const escondeu = !!menu.dataset.sitesEscondidos;
  delete menu.dataset.sitesEscondidos;
  if (mostrarSite && escondeu && vistaAtual === 'site' && !algumModalAberto()) {
    const aba = ganchos.abaAtiva();
    if (aba) ganchos.mostrarAba(aba.id);
  }
}

const menuAtalhosAberto = () => !!$('#menuAtalhos.aberto');
const foraDoMenu = (ev) => !(ev.target && ev.target.closest && ev.target.closest('#menuAtalhos'));

// A text field keeps the engine's own menu (paste, spell check).
function ehCampoDoMenuProprio(el) {
  if (!el || !el.closest) return false;
  if (el.closest('input, textarea')) return true;
  const editavel = el.closest('[contenteditable]');
  if (!editavel) return false;
  const v = editavel.getAttribute('contenteditable');
  return v === '' || v === 'true';
}

function enderecoDoElemento(el) {
  const com = el && el.closest ? el.closest('[data-url], [data-abrir]') : null;
  if (!com) return null;
  const endereco = com.dataset.url || com.dataset.abrir || '';
  return /^https?:/i.test(endereco) ? endereco : null;
}

function menuDoBotaoDireito(ev) {
  if (ehCampoDoMenuProprio(ev.target)) return;
  ev.preventDefault();
  const selecao = String((getSelection && getSelection()) || '').trim();
  const extras = [];
  if (selecao) {
    extras.push({ icone: 'copy-outline', nome: 'Copiar', acao: () => copiarTexto(selecao).then((ok) => { if (ok) aviso('Copiado'); }) });
  }
  const endereco = enderecoDoElemento(ev.target);
  if (endereco) {
    extras.push({ icone: 'open-outline', nome: 'Abrir', acao: () => ganchos.abrirSite(endereco) });
    extras.push({ icone: 'link-outline', nome: 'Copiar endereço', acao: () => copiarTexto(endereco).then((ok) => { if (ok) aviso('Endereço copiado'); }) });
  }
  abrirMenuAtalhos({ x: ev.clientX, y: ev.clientY, texto: selecao, extras });
}

// ---- the settings screen ----

function linhaDoAtalho(a, i, total, mudar) {
  const linha = document.createElement('div');
  linha.className = 'linhaAtalho';
  const textos = document.createElement('div');
  textos.className = 'textoAtalho';
  const nome = document.createElement('b');
  nome.textContent = a.nome;
  const modelo = document.createElement('small');
  modelo.textContent = a.modelo;
  textos.append(nome, modelo);
  const botao = (texto, desligado, fn) => {
    const b = document.createElement('button');
    b.className = 'btAtalho';
    b.textContent = texto;
    b.disabled = desligado;
    b.addEventListener('click', () => mudar(fn));
    return b;
  };
  const trocar = (j) => (lista) => { [lista[i], lista[j]] = [lista[j], lista[i]]; };
  linha.append(imgAtalho(a), textos,
    botao('Subir', i === 0, trocar(i - 1)),
    botao('Descer', i === total - 1, trocar(i + 1)),
    botao('Tirar', false, (lista) => { lista.splice(i, 1); }));
  return linha;
}

export function abrirConfigAtalhos() {
  fecharModais(false);
  empilhar('sub', montarConfigAtalhos);
}

function montarConfigAtalhos() {
  const corpo = telaSimples('Atalhos', SUBTITULO_ATALHOS, `
    <div class="listaAtalhos"></div>
    <h3 class="tituloSecaoAtalhos">Adicionar um site</h3>
    <label class="campoAtalho">Nome<input id="atNome" type="text" autocomplete="off" placeholder="Ex.: YouTube"></label>
    <label class="campoAtalho">Endereço<input id="atEnd" type="text" autocomplete="off" spellcheck="false" placeholder="${escapar(EXEMPLO_ENDERECO)}"></label>
    <p class="dicaAtalho">Ponha <b>%s</b> onde o texto deve entrar no endereço. Sem %s, a Qel abre o site e escreve o texto no campo de escrita dele.</p>
    <div class="botoesAtalho"><button id="atAdd" class="btPrimario">Adicionar</button><button id="atPadrao">Voltar ao padrão</button></div>
    <div id="atErro" class="erroAtalho"></div>`);
  if (!corpo) return;
  const lista = $('.listaAtalhos', corpo);
  const desenhar = () => {
    const atalhos = lerAtalhos();
    if (!atalhos.length) {
      lista.innerHTML = vazioHtml('Nenhum atalho.', 'Adicione um site abaixo.');
      return;
    }
    lista.replaceChildren(...atalhos.map((a, i) => linhaDoAtalho(a, i, atalhos.length, mudar)));
  };
  const mudar = (fn) => {
    const atalhos = lerAtalhos();
    fn(atalhos);
    guardarAtalhos(atalhos);
    desenhar();
  };
  // An icon that arrives after the user left the screen only goes into the stored list.
  const redesenharSeAberta = () => { if (lista.isConnected && vistaAtual === 'sub') desenhar(); };
  $('#atPadrao', corpo).addEventListener('click', () => {
    guardarAtalhos(padroesFrescos());
    desenhar();
    aviso('Atalhos de volta ao padrão');
  });
  $('#atAdd', corpo).addEventListener('click', () => {
    const erro = $('#atErro', corpo);
    const modelo = normalizarModelo($('#atEnd', corpo).value);
    const dominio = modelo ? dominioDe(modelo) : '';
    if (!modelo || !dominio) {
      erro.textContent = ERRO_NAO_E_SITE;
      return;
    }
    const primeiro = dominio.split('.')[0];
    const nome = $('#atNome', corpo).value.trim() || primeiro.charAt(0).toUpperCase() + primeiro.slice(1);
    erro.textContent = '';
    mudar((atalhos) => { atalhos.push({ id: 'at-' + Date.now().toString(36), nome, dominio, modelo }); });
    $('#atNome', corpo).value = '';
    $('#atEnd', corpo).value = '';
    aviso(nome + ' adicionado aos atalhos');
    buscarIconesDosAtalhos(redesenharSeAberta);
  });
  desenhar();
  buscarIconesDosAtalhos(redesenharSeAberta);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // ---- bindings ----

  document.addEventListener('mousemove', (ev) => { posMouse = { x: ev.clientX, y: ev.clientY }; }, { passive: true });
  document.addEventListener('contextmenu', menuDoBotaoDireito);
  document.addEventListener('mousedown', (ev) => { if (menuAtalhosAberto() && foraDoMenu(ev)) fecharMenuAtalhos(); }, true);
  document.addEventListener('wheel', (ev) => { if (menuAtalhosAberto() && foraDoMenu(ev)) fecharMenuAtalhos(); }, { passive: true, capture: true });
  document.addEventListener('keydown', (ev) => { if (ev.key === 'Escape' && menuAtalhosAberto()) fecharMenuAtalhos(); }, true);
  addEventListener('blur', () => fecharMenuAtalhos());
  if (qelHost.disponivel) {
    qelHost.ouvir('atalho-escolhido', (p) => {
      if (!p || typeof p.id !== 'string') return;
      if (p.id === 'configurar') { abrirConfigAtalhos(); return; }
      const a = lerAtalhos().find((x) => x.id === p.id);
      if (a) usarAtalho(a, p.texto);
    }).catch(nada);
    avisarAtalhosAoNucleo();
    setTimeout(() => buscarIconesDosAtalhos(), ICONES_ATALHOS_DEPOIS_MS);
  }
  Object.assign(ganchos, { abrirMenuAtalhos, fecharMenuAtalhos, abrirConfigAtalhos, usarAtalho });
}
