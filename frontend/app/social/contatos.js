// ---- the contacts view: a two-pane messenger drawing what the chat client holds (the conversation list on the
// left, the open conversation on the right) and turning the user's actions into its protocol objects ----

import { definirMontarAtual, definirPilha, eu, janelaAtual, MESES } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import {
  $, $$, avatar, aviso, carregandoHtml, escapar, horaCurta, ic, mensagemDe, vazioHtml,
} from '../nucleo/ajudantes.js';
import { buscarUsuario, chamarApi, listarConversas, pedacoRota, pegarToken } from '../nucleo/api.js';
import { irPara, mostrarVista, vistaAtual } from '../interface/navegacao.js';
import { textoDe } from '../trilha/trilha.js';
import { telaEntrar } from '../conta/conta.js';
import { abrirPessoa } from '../conta/perfil-pessoas.js';
import {
  chatAberto, chatConversas, chatListaPronta, conectarChat, conversaAbertaCom, conversaDo, enviarChat, figurinhaDe,
  lerConversaAberta, mandarChat, perfisChat, perfisChatPedidos, reenviarChat,
} from './chat.js';

// The state this part keeps (the others read it and set it through this part).
export let conversaAtual = null;

const NOVA_CONVERSA_BUSCA_MS = 280;
const NOVA_CONVERSA_TENTAR_MS = 50;
const NOVA_CONVERSA_MAX = 30;
const CHAT_PERTO_DO_FIM_PX = 60;
const CHAT_AVISO_NOVA_MS = 4000;
const AVISO_PREVIA_CARACTERES = 60;
const ROTULO_BOTAO_ESTADO = {
  aceita: 'Conversar', pedido_enviado: 'Pedido enviado', pedido_recebido: 'Ver pedido', bloqueado: 'Bloqueado',
};

let filtroChat = 'todas';
// The suggestions of the new-conversation panel: loaded once per page ({ conversaram, segue }), or the load in flight.
let ncSugestoes = null;
let ncTimer = null;

export const nomeNoChat = (p, reserva = 'Alguém') => (p && (p.displayName || p.username)) || reserva;

// The profile of a peer, loaded once and kept; null when it cannot be had (not kept, so it is tried again).
export function perfilDoChat(peer) {
  const id = String(peer);
  if (perfisChat.has(id)) return Promise.resolve(perfisChat.get(id));
  if (perfisChatPedidos.has(id)) return perfisChatPedidos.get(id);
  const pedido = buscarUsuario(id).then((u) => {
    if (!u || typeof u !== 'object' || Array.isArray(u)) return null;
    const p = { _id: id, displayName: textoDe(u.displayName), username: textoDe(u.username), profilePicture: textoDe(u.profilePicture || u.avatar) };
    perfisChat.set(id, p);
    return p;
  }).catch(() => null).finally(() => perfisChatPedidos.delete(id));
  perfisChatPedidos.set(id, pedido);
  return pedido;
}

function pessoaDaConversa(c) {
  return perfisChat.get(c.peer) || { _id: c.peer, displayName: c.nome || 'Alguém', profilePicture: c.foto || '' };
}

// ---- the view ----

function montarContatos(abrirCom) {
  const caixa = $('#contatosConteudo');
  if (!caixa) return;
  if (!pegarToken()) { telaEntrar(caixa, () => montarContatos(abrirCom)); return; }
  conectarChat();
  caixa.innerHTML = `
    <div class="chatTela">
      <aside class="chatLado">
        <div class="chatLadoCab">
          <h1 class="tituloVista">Conversas</h1>
          <button type="button" class="btRedondo" id="btNovaConversa" title="Pedir pra conversar com alguém">${ic('create-outline')}</button>
        </div>
        <input class="chatBusca" id="chatBusca" type="search" placeholder="Procurar conversa" autocomplete="off">
        <div class="chipsChat" id="chipsChat"></div>
        <div class="listaConversas" id="listaConversas"></div>
      </aside>
      <section class="chatPainel" id="chatPainel"></section>
    </div>`;
  $('#chatBusca', caixa).addEventListener('input', renderConversas);
  $('#btNovaConversa', caixa).addEventListener('click', abrirNovaConversa);
  painelVazioChat();
  renderConversas();
  if (abrirCom) abrirConversa(abrirCom);
  else if (chatAberto) mandarChat({ t: 'lista' });
}

function painelVazioChat() {
  const painel = $('#chatPainel');
  if (!painel) return;
  painel.innerHTML = `
    <div class="chatVazio">
      <span class="chatVazioIcone">${ic('chatbubbles-outline')}</span>
      <b>Suas conversas</b>
      <p>Escolha alguém na lista, ou comece uma conversa nova. O que você mandar ou receber aparece igual no celular, no site e aqui.</p>
      <button type="button" class="botao" data-acao="nova-conversa">Nova conversa</button>
      <small>${ic('time-outline')} As mensagens ficam guardadas por 7 dias</small>
    </div>`;
}

function previaDaConversa(c) {
  if (c.estado === 'pedido_recebido') return '<span class="tagPedido">Pedido</span> Quer conversar com você';
  if (c.estado === 'pedido_enviado') return 'Pedido enviado · aguardando';
  if (c.estado === 'bloqueado') return 'Bloqueado';
  if (!c.ultima) return '';
  const texto = textoDe(c.ultima.texto);
  const corpo = figurinhaDe(texto) || texto === 'Figurinha' ? 'Figurinha' : texto;
  return escapar((c.ultima.deMim ? 'Você: ' : '') + corpo);
}

export function renderConversas() {
  const chips = $('#chipsChat');
  const lista = $('#listaConversas');
  if (!chips || !lista) return;
  const pedidos = chatConversas.filter((c) => c.estado === 'pedido_recebido').length;
  chips.innerHTML = `
    <button type="button" class="chip ${filtroChat === 'todas' ? 'ativo' : ''}" data-filtro="todas">Todas</button>
    <button type="button" class="chip ${filtroChat === 'pedidos' ? 'ativo' : ''}" data-filtro="pedidos">Pedidos${pedidos ? ` <span class="contaChip">${pedidos}</span>` : ''}</button>`;
  for (const b of $$('[data-filtro]', chips)) b.addEventListener('click', () => { filtroChat = b.dataset.filtro; renderConversas(); });
  if (!chatListaPronta) { lista.innerHTML = carregandoHtml(); return; }
  const campo = $('#chatBusca');
  const q = (campo ? campo.value : '').trim().toLowerCase();
  const linhas = chatConversas.filter((c) => {
    if (filtroChat === 'pedidos' && c.estado !== 'pedido_recebido') return false;
    const p = pessoaDaConversa(c);
    return `${textoDe(p.displayName)} ${textoDe(p.username)}`.toLowerCase().includes(q);
  });
  if (!linhas.length) {
    lista.innerHTML = vazioHtml(q ? 'Ninguém com esse nome.'
      : filtroChat === 'pedidos' ? 'Nenhum pedido de mensagem.' : 'Nenhuma conversa ainda. Clique em Nova conversa pra chamar alguém.');
    return;
  }
  lista.replaceChildren(...linhas.map((c) => {
    const p = pessoaDaConversa(c);
    const linha = document.createElement('button');
    linha.type = 'button';
    linha.className = 'linhaConversa';
    linha.dataset.peer = c.peer;
    linha.classList.toggle('aberta', conversaAbertaCom(c.peer));
    linha.classList.toggle('naoLida', c.naoLidas > 0);
    linha.classList.toggle('pedido', c.estado === 'pedido_recebido');
    linha.innerHTML = `
      ${avatar(p, 50)}
      <span class="linhaConversaTextos"><b>${escapar(nomeNoChat(p))}</b><small>${previaDaConversa(c)}</small></span>
      <span class="linhaConversaLado"><small>${c.ultima && c.ultima.ts ? escapar(horaCurta(c.ultima.ts)) : ''}</small>${c.naoLidas > 0 ? `<span class="contaNaoLidas">${c.naoLidas}</span>` : ''}</span>`;
    linha.addEventListener('click', () => abrirConversa(p));
    return linha;
  }));
}

// ---- a new conversation ----

function abrirNovaConversa() {
  if (vistaAtual !== 'contatos') {
    irPara('contatos');
    setTimeout(() => { if (vistaAtual === 'contatos') abrirNovaConversa(); }, NOVA_CONVERSA_TENTAR_MS);
    return;
  }
  const painel = $('#chatPainel');
  if (!painel) return;
  pararChat();
  renderConversas();
  painel.innerHTML = `
    <div class="novaConversa">
      <div class="novaConversaCab">
        <div><b>Nova conversa</b><p>A primeira mensagem chega como um pedido. A pessoa escolhe se aceita.</p></div>
        <button type="button" class="btRedondo" data-acao="fechar-nova" title="Fechar">${ic('close')}</button>
      </div>
      <input class="chatBusca" id="novaConversaBusca" type="search" placeholder="Procurar pessoas pelo nome ou @usuário" autocomplete="off" spellcheck="false">
      <div class="novaConversaResultado" id="novaConversaResultado"></div>
    </div>`;
  $('[data-acao=fechar-nova]', painel).addEventListener('click', () => { clearTimeout(ncTimer); painelVazioChat(); });
  const campo = $('#novaConversaBusca', painel);
  campo.addEventListener('input', () => {
    clearTimeout(ncTimer);
    const texto = campo.value.trim();
    if (!texto) { mostrarSugestoes(); return; }
    ncTimer = setTimeout(() => procurarPessoas(texto), NOVA_CONVERSA_BUSCA_MS);
  });
  campo.focus();
  mostrarSugestoes();
}

const ehEuNoChat = (p) => !!eu && p && String(p._id) === String(eu._id);

function carregarSugestoes() {
  if (!ncSugestoes) {
    const meuId = eu && eu._id !== undefined ? eu._id : '';
    const segue = chamarApi('/api/users/' + pedacoRota(meuId) + '/following?limit=100')
      .then((d) => (d && Array.isArray(d.users) ? d.users : [])).catch(() => []);
    const conversaram = listarConversas()
      .then((d) => (Array.isArray(d) ? d.map((i) => i && i.user).filter((u) => u && typeof u === 'object') : [])).catch(() => []);
    ncSugestoes = Promise.all([conversaram, segue]).then(([c, s]) => ({ conversaram: c, segue: s }));
  }
  return ncSugestoes;
}

async function mostrarSugestoes() {
  const area = $('#novaConversaResultado');
  if (!area) return;
  area.innerHTML = carregandoHtml();
  const { conversaram, segue } = await carregarSugestoes();
  const campo = $('#novaConversaBusca');
  if (!campo || campo.value.trim() || !area.isConnected) return;
  const vistos = new Set();
  const unicos = (lista) => lista.filter((p) => {
    if (!p || p._id === undefined || p._id === null || ehEuNoChat(p)) return false;
    const id = String(p._id);
    if (vistos.has(id)) return false;
    vistos.add(id);
    return true;
  });
  const antigos = unicos(conversaram);
  const seguidos = unicos(segue);
  if (!antigos.length && !seguidos.length) {
    area.innerHTML = `<div class="vazioBonito">${ic('people-outline')}<b>Procure alguém</b><small>Digite o nome ou o @ da pessoa aqui em cima.</small></div>`;
    return;
  }
  area.replaceChildren();
  for (const [titulo, pessoas] of [['Já conversaram com você', antigos], ['Quem você segue', seguidos]]) {
    if (!pessoas.length) continue;
    const h = document.createElement('div');
    h.className = 'secaoNova';
    h.textContent = titulo;
    area.append(h, ...pessoas.map(linhaPessoaNova));
  }
}

async function procurarPessoas(texto) {
  const area = $('#novaConversaResultado');
  if (!area) return;
  area.innerHTML = carregandoHtml();
  const aindaEsse = () => { const c = $('#novaConversaBusca'); return !!c && c.value.trim() === texto && area.isConnected; };
  let d;
  try {
    d = await chamarApi('/api/users/search?q=' + encodeURIComponent(texto));
  } catch (e) {
    if (aindaEsse()) area.innerHTML = vazioHtml('Não consegui procurar agora.', mensagemDe(e));
    return;
  }
  if (!aindaEsse()) return;
  const pessoas = (d && Array.isArray(d.users) ? d.users : [])
    .filter((p) => p && typeof p === 'object' && p._id !== undefined && p._id !== null && !ehEuNoChat(p)).slice(0, NOVA_CONVERSA_MAX);
  if (!pessoas.length) { area.innerHTML = vazioHtml(`Ninguém encontrado com "${texto}".`); return; }
  area.replaceChildren(...pessoas.map(linhaPessoaNova));
}

function linhaPessoaNova(p) {
  const linha = document.createElement('div');
  linha.className = 'linhaPessoaChat';
  linha.dataset.id = String(p._id);
  const c = conversaDo(String(p._id));
  const rotulo = c ? ROTULO_BOTAO_ESTADO[c.estado] || 'Conversar' : 'Pedir pra conversar';
  linha.innerHTML = `
    ${avatar(p, 44)}
    <span class="linhaPessoaChatTextos"><b>${escapar(nomeNoChat(p))}</b><small>@${escapar(textoDe(p.username))}</small></span>
    <button type="button" class="botao pequeno ${c ? 'sec' : ''}">${escapar(rotulo)}</button>`;
  linha.addEventListener('click', () => abrirConversa(p));
  return linha;
}

// ---- one conversation ----

export function abrirConversa(usuario) {
  if (!usuario || usuario._id === undefined || usuario._id === null || usuario._id === '') return;
  const u = { ...usuario, _id: String(usuario._id) };
  if (vistaAtual !== 'contatos' || !$('#chatPainel')) {
    definirPilha([]);
    definirMontarAtual(montarContatos);
    mostrarVista('contatos');
    montarContatos(u);
    return;
  }
  if (!perfisChat.has(u._id) && u.username) {
    perfisChat.set(u._id, { _id: u._id, displayName: textoDe(u.displayName), username: textoDe(u.username), profilePicture: textoDe(u.profilePicture) });
  }
  clearTimeout(ncTimer);
  conversaAtual = { usuario: u, mensagens: [], carregada: false };
  if (lerConversaAberta()) pintarPontoContatos();
  renderConversas();
  const painel = $('#chatPainel');
  painel.innerHTML = `
    <div class="chatAberto">
      <div class="chatCab">
        ${avatar(u, 40)}
        <div class="chatCabNomes"><b>${escapar(nomeNoChat(u))}</b><small class="chatCabEstado"></small></div>
        <button type="button" class="botao sec pequeno" data-acao="ver-perfil">Ver perfil</button>
        <button type="button" class="btRedondo" data-acao="mais-opcoes" title="Mais opções">${ic('ellipsis-horizontal')}</button>
      </div>
      <div class="chatFaixa" id="chatFaixa" hidden></div>
      <div class="chatMensagens" id="chatMensagens">${carregandoHtml()}</div>
      <div class="chatEscrever">
        <input id="chatCampo" placeholder="Escreva uma mensagem" maxlength="4000" autocomplete="off">
        <button type="button" class="btRedondo" id="chatEnviar" title="Enviar">${ic('send')}</button>
      </div>
    </div>`;
  $('[data-acao=ver-perfil]', painel).addEventListener('click', () => {
    if (typeof abrirPessoa === 'function') abrirPessoa(u);
    else if (ganchos.abrirPessoa) ganchos.abrirPessoa(u);
  });
  $('[data-acao=mais-opcoes]', painel).addEventListener('click', menuDaConversa);
  const campo = $('#chatCampo', painel);
  campo.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); enviarChat(); } });
  $('#chatEnviar', painel).addEventListener('click', enviarChat);
  campo.focus();
  pintarCabecaChat();
  // A socket that is not open yet asks for the history itself as it opens.
  if (chatAberto) mandarChat({ t: 'historico', peer: u._id });
  else conectarChat();
}

function pararChat() {
  conversaAtual = null;
}

function botaoFaixa(rotulo, acao, icone = '', classe = 'sec') {
  return `<button type="button" class="botao pequeno ${classe}" data-faixa="${escapar(acao)}">${icone ? ic(icone) : ''}${escapar(rotulo)}</button>`;
}

export function pintarCabecaChat() {
  const faixa = $('#chatFaixa');
  const campo = $('#chatCampo');
  if (!conversaAtual || !faixa || !campo) return;
  const peer = conversaAtual.usuario._id;
  const c = conversaDo(peer);
  const estado = c ? c.estado : 'nova';
  const nome = nomeNoChat(perfisChat.get(peer) || conversaAtual.usuario, 'Essa pessoa');
  const linhaEstado = $('.chatCabEstado');
  if (linhaEstado) linhaEstado.innerHTML = `${ic('time-outline')} Mensagens ficam 7 dias`;
  let titulo = '';
  let texto = '';
  let botoes = '';
  let trava = '';
  if (estado === 'pedido_recebido') {
    titulo = nome + ' quer conversar com você';
    texto = 'Ela não vê se você leu. Se aceitar, vocês conversam normalmente.';
    botoes = botaoFaixa('Aceitar', 'aceitar', '', '') + botaoFaixa('Recusar', 'recusar') + botaoFaixa('Bloquear', 'bloquear', '', 'perigo');
    trava = 'Aceite o pedido pra responder';
  } else if (estado === 'pedido_enviado') {
    titulo = 'Pedido enviado';
    texto = 'Assim que ' + nome + ' aceitar, vocês conversam. Até lá, dá pra mandar só essa primeira mensagem.';
    trava = 'Aguardando a pessoa aceitar';
  } else if (estado === 'bloqueado') {
    titulo = 'Você bloqueou ' + nome;
    texto = 'Ninguém manda mensagem pra ninguém enquanto estiver bloqueado.';
    botoes = botaoFaixa('Desbloquear', 'desbloquear', '', '');
    trava = 'Desbloqueie pra conversar';
  } else if (estado === 'nova' && conversaAtual.carregada && !conversaAtual.mensagens.length) {
    titulo = 'Nova conversa';
    texto = 'Sua primeira mensagem chega como um pedido. ' + nome + ' escolhe se aceita.';
  }
  campo.disabled = !!trava;
  campo.placeholder = trava || 'Escreva uma mensagem';
  mostrarFaixa(titulo, texto, botoes);
}

function mostrarFaixa(titulo, texto, botoes) {
  const faixa = $('#chatFaixa');
  if (!faixa) return;
  if (!titulo) { faixa.hidden = true; faixa.replaceChildren(); return; }
  faixa.hidden = false;
  faixa.innerHTML = `<b>${escapar(titulo)}</b><p>${escapar(texto)}</p>${botoes ? `<div class="chatFaixaBotoes">${botoes}</div>` : ''}`;
  for (const b of $$('[data-faixa]', faixa)) b.addEventListener('click', () => acaoDaFaixa(b.dataset.faixa));
}

function acaoDaFaixa(acao) {
  if (!conversaAtual) return;
  const peer = conversaAtual.usuario._id;
  switch (acao) {
    case 'aceitar': case 'bloquear': case 'desbloquear':
      mandarChat({ t: acao, peer });
      break;
    case 'recusar':
      mandarChat({ t: 'recusar', peer });
      aviso('Pedido recusado. A pessoa não é avisada.');
      pararChat();
      renderConversas();
      painelVazioChat();
      break;
    case 'apagar':
      mandarChat({ t: 'apagar_conversa', peer });
      aviso('Conversa apagada');
      pintarCabecaChat();
      break;
    case 'fechar':
      pintarCabecaChat();
      break;
    default:
      break;
  }
}

function menuDaConversa() {
  if (!conversaAtual) return;
  const c = conversaDo(conversaAtual.usuario._id);
  const bloqueado = !!c && c.estado === 'bloqueado';
  mostrarFaixa('Opções da conversa',
    'Apagar tira a conversa daqui e dos seus outros aparelhos. A outra pessoa continua com a cópia dela.',
    botaoFaixa('Apagar conversa', 'apagar', 'trash-outline', 'perigo')
      + (bloqueado ? '' : botaoFaixa('Bloquear', 'bloquear', 'ban-outline'))
      + botaoFaixa('Fechar', 'fechar'));
}

// ---- messages ----

const doisDigitosChat = (n) => String(n).padStart(2, '0');
function diaDaMensagem(ts, agora = Date.now()) {
  const d = new Date(ts);
  const hoje = new Date(agora);
  if (d.getFullYear() === hoje.getFullYear() && d.getMonth() === hoje.getMonth() && d.getDate() === hoje.getDate()) return 'Hoje';
  return `${doisDigitosChat(d.getDate())} de ${MESES[d.getMonth()]}`;
}
const horaDaMensagem = (ts) => { const d = new Date(ts); return `${doisDigitosChat(d.getHours())}:${doisDigitosChat(d.getMinutes())}`; };

function corpoDaBolha(m) {
  const f = figurinhaDe(m.texto);
  if (!f) return escapar(textoDe(m.texto));
  const img = typeof f.image === 'string' ? f.image : '';
  if (img.startsWith('data:image/') || img.startsWith('https://')) return `<img class="imgFigurinha" src="${escapar(img)}" alt="Figurinha">`;
  return `<span class="emojiFigurinha">${escapar(typeof f.emoji === 'string' && f.emoji ? f.emoji : '🙂')}</span>`;
}

export function renderMensagens(forcarFim) {
  const area = $('#chatMensagens');
  if (!area || !conversaAtual) return;
  const msgs = conversaAtual.mensagens;
  const perto = area.scrollHeight - area.scrollTop - area.clientHeight <= CHAT_PERTO_DO_FIM_PX;
  if (!msgs.length) {
    const nome = nomeNoChat(perfisChat.get(conversaAtual.usuario._id) || conversaAtual.usuario, '');
    area.innerHTML = conversaAtual.carregada
      ? `<div class="vazioBonito">${ic('chatbubble-outline')}<b>Diga oi</b><small>${escapar('Nenhuma mensagem nos últimos 7 dias com ' + nome + '.')}</small></div>`
      : carregandoHtml();
    return;
  }
  const partes = [];
  let diaAnterior = null;
  msgs.forEach((m, i) => {
    const ts = Number(m.ts) || Date.now();
    const dia = diaDaMensagem(ts);
    if (dia !== diaAnterior) { partes.push(`<div class="diaChat">${escapar(dia)}</div>`); diaAnterior = dia; }
    const classes = ['bolha', m.deMim ? 'minha' : 'dele', m.pendente ? 'pendente' : '', m.falhou ? 'falhou' : '', figurinhaDe(m.texto) ? 'figurinha' : '']
      .filter(Boolean).join(' ');
    let rodape = escapar(horaDaMensagem(ts));
    if (m.pendente) rodape += ' · enviando';
    else if (m.falhou) rodape += ' · ' + escapar(m.motivo || 'não enviada') + ` <button type="button" class="tentarDeNovo" data-i="${i}">tentar de novo</button>`;
    partes.push(`<div class="${classes}"><div class="corpoBolha">${corpoDaBolha(m)}</div><small class="rodapeBolha">${rodape}</small></div>`);
  });
  area.innerHTML = partes.join('');
  for (const b of $$('.tentarDeNovo', area)) {
    b.addEventListener('click', () => { const m = conversaAtual && conversaAtual.mensagens[Number(b.dataset.i)]; if (m) reenviarChat(m); });
  }
  if (forcarFim || perto) area.scrollTop = area.scrollHeight;
}

// ---- announcing and the dots ----

export function avisarMensagemNova(c, p) {
  const perfil = perfisChat.get(c.peer);
  const nome = (p && typeof p.nome === 'string' && p.nome) || (perfil && perfil.displayName) || 'Alguém';
  if (!document.hasFocus()) janelaAtual.pedirAtencao().catch(nada);
  if (vistaAtual === 'contatos' && conversaAbertaCom(c.peer)) return;
  const m = p && p.m ? p.m : {};
  let texto;
  if (c.estado === 'pedido_recebido') texto = nome + ' quer conversar com você';
  else if (figurinhaDe(m.texto)) texto = nome + ': mandou uma figurinha';
  else texto = nome + ': ' + Array.from(textoDe(m.texto)).slice(0, AVISO_PREVIA_CARACTERES).join('');
  aviso(texto, CHAT_AVISO_NOVA_MS);
}

export function pintarPontoContatos() {
  const total = chatConversas.reduce((s, c) => s + (Number(c.naoLidas) || 0), 0);
  for (const id of ['pontoContatos', 'pontoMais']) {
    const ponto = document.getElementById(id);
    if (!ponto) continue;
    ponto.textContent = total > 9 ? '9+' : String(total);
    ponto.classList.toggle('tem', total > 0);
  }
}

// For the other parts, which cannot assign an imported binding.
export function definirConversaAtual(valor) { conversaAtual = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // The empty panel is drawn again and again: one listener for its button, on the document.
  document.addEventListener('click', (e) => {
    const alvo = e.target instanceof Element ? e.target.closest('[data-acao=nova-conversa]') : null;
    if (alvo) abrirNovaConversa();
  });
  ganchos.montarContatos = montarContatos;
  ganchos.esquecerConversa = pararChat;
  ganchos.pintarPontoContatos = pintarPontoContatos;
  ganchos.abrirConversa = abrirConversa;
}
