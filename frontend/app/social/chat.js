// ---- the chat: one socket to the chat service while signed in, its protocol objects, the conversation list it
// keeps in memory, and the device's end-to-end keys ----
//
// The service keeps every conversation (7 days) and is the authority on its state; the page only mirrors what it
// reports ("lista", "msg", "historico", "ok", "erro", "estado", "lido", "conversa_apagada") and sends the user's
// requests as small JSON objects. Objects that cannot go out now wait in a queue and leave in order once the
// socket opens. Message texts never go to the console: a bad object logs only what was wrong with it.

import { eu } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, aviso, mensagemDe } from '../nucleo/ajudantes.js';
import { chamarApi, pegarDeviceId, pegarToken } from '../nucleo/api.js';
import { vistaAtual } from '../interface/navegacao.js';
import { textoDe } from '../trilha/trilha.js';
import {
  avisarMensagemNova, conversaAtual, perfilDoChat, pintarCabecaChat, pintarPontoContatos, renderConversas,
  renderMensagens,
} from './contatos.js';

const CHAT_ESPERA_INICIAL_MS = 1000;
const CHAT_ESPERA_MAX_MS = 30000;
const CHAT_AVISO_ERRO_MS = 4500;
const CHAT_AVISO_ACEITA_MS = 4000;
const MOTIVOS_CHAT = {
  aguardando: 'A pessoa ainda não aceitou seu pedido. Assim que aceitar, vocês conversam.',
  bloqueado: 'Não foi possível enviar pra essa pessoa.',
  voce_bloqueou: 'Você bloqueou essa pessoa. Desbloqueie pra mandar mensagem.',
  invalida: 'Mensagem vazia ou grande demais.',
  indisponivel: 'O chat está sem sinal agora. Tente de novo daqui a pouco.',
};
const MOTIVO_CHAT_OUTRO = 'Não foi enviada.';
const PREFIXO_FIGURINHA = 'QELSTK';
const CHAVE_X25519_PUB = 'qel_x25519_pub';
const CHAVE_X25519_PRIV = 'qel_x25519_priv';
// The chat service's address is a setting of the shell's address table (tests point it at a local fake); its
// socket lives at the same host under /ws, over TLS in production (https → wss).
const CHAT_DADO = qelHost.capacidades.servidorChat;
const CHAT_BASE = typeof CHAT_DADO === 'string' && /^https?:\/\/[^/?#\s]+\/*$/i.test(CHAT_DADO)
  ? CHAT_DADO.replace(/\/+$/, '') : 'https://chat.qel.com.br';
const CHAT_URL = CHAT_BASE.replace(/^http/i, 'ws') + '/ws';

export let chatSocket = null;
export let chatAberto = false;
let chatEspera = CHAT_ESPERA_INICIAL_MS;
export let chatTimer = null;
export let chatFila = [];
export let chatConversas = [];
export let chatListaPronta = false;
// The key module, imported on first use and kept.
let moduloChaves = null;
// Profiles of the people in conversations (peer id → {_id, displayName, username, profilePicture}), for the page's
// life; the loads in flight, so a burst of messages asks the server once per person.
export const perfisChat = new Map();
export const perfisChatPedidos = new Map();

const motivoDoChat = (motivo) => (Object.hasOwn(MOTIVOS_CHAT, motivo) ? MOTIVOS_CHAT[motivo] : MOTIVO_CHAT_OUTRO);
export const conversaAbertaCom = (peer) => !!conversaAtual && conversaAtual.usuario._id === peer;

// "d" + the time in base 36 + five random base-36 characters: the page's own id for a message it sends, so the
// service's answer ("ok" or "erro") finds it.
function novoCid() {
  return 'd' + Date.now().toString(36) + (Math.random().toString(36).slice(2) + '00000').slice(0, 5);
}

// A sticker is a text "QELSTK" + a JSON object with `emoji` or `image`; anything else (broken JSON included) is text.
export function figurinhaDe(texto) {
  const t = textoDe(texto);
  if (!t.startsWith(PREFIXO_FIGURINHA)) return null;
  try {
    const o = JSON.parse(t.slice(PREFIXO_FIGURINHA.length));
    return o && typeof o === 'object' && !Array.isArray(o) ? o : null;
  } catch {
    return null;
  }
}

export function conversaDo(peer) {
  return chatConversas.find((c) => c.peer === peer) || null;
}

// The record of `peer` (a new one is an accepted conversation with nothing unread), changed by `mudar`; the list
// stays newest first by its last message.
function subirConversa(peer, mudar) {
  let c = conversaDo(peer);
  if (!c) {
    c = { peer, estado: 'aceita', naoLidas: 0 };
    chatConversas.push(c);
  }
  if (mudar) mudar(c);
  const ts = (r) => Number(r.ultima && r.ultima.ts) || 0;
  chatConversas.sort((a, b) => ts(b) - ts(a));
  return c;
}

function tirarConversa(peer) {
  chatConversas = chatConversas.filter((c) => c.peer !== peer);
}

// ---- the connection ----

// A reconnection already scheduled is left to its timer, so the tries keep their spacing whoever asks meanwhile.
export function conectarChat() {
  if (!pegarToken() || chatSocket || chatTimer) return;
  if (ganchos.loginVencendo()) {
    Promise.resolve(ganchos.renovarLogin()).catch(() => false).then(() => {
      if (pegarToken() && !chatSocket) abrirSocketChat();
    });
    return;
  }
  abrirSocketChat();
}

function abrirSocketChat() {
  clearTimeout(chatTimer);
  chatTimer = null;
  let ws;
  try {
    ws = new WebSocket(CHAT_URL + '?token=' + encodeURIComponent(pegarToken() || '') + '&plataforma=desktop');
  } catch (e) {
    console.warn('[chat] não consegui abrir o socket:', mensagemDe(e));
    agendarReconexao();
    return;
  }
  chatSocket = ws;
  ws.addEventListener('open', () => {
    if (ws !== chatSocket) return;
    chatAberto = true;
    chatEspera = CHAT_ESPERA_INICIAL_MS;
    const fila = chatFila;
    chatFila = [];
    for (const o of fila) ws.send(JSON.stringify(o));
    if (conversaAtual) ws.send(JSON.stringify({ t: 'historico', peer: conversaAtual.usuario._id }));
  });
  ws.addEventListener('message', (ev) => {
    if (ws !== chatSocket) return;
    let o;
    try {
      o = JSON.parse(ev.data);
    } catch {
      // The parse error would quote the text: say only that it did not read.
      console.warn('[chat] objeto ilegível do serviço');
      return;
    }
    try {
      tratarChat(o);
    } catch (e) {
      console.warn('[chat]', mensagemDe(e));
    }
  });
  ws.addEventListener('close', () => {
    if (ws !== chatSocket) return;
    chatSocket = null;
    chatAberto = false;
    if (!pegarToken()) return;
    agendarReconexao();
  });
  ws.addEventListener('error', () => { try { ws.close(); } catch { /* already closing */ } });
}

// 1 s, 2 s, 4 s … up to 30 s between tries; an open socket puts it back to 1 s.
function agendarReconexao() {
  clearTimeout(chatTimer);
  chatTimer = setTimeout(() => { chatTimer = null; conectarChat(); }, chatEspera);
  chatEspera = Math.min(chatEspera * 2, CHAT_ESPERA_MAX_MS);
}

// Sign-out: the socket, the list and what was waiting to be sent all go, so nothing of this session reaches the
// next one's socket.
export function desconectarChat() {
  clearTimeout(chatTimer);
  chatTimer = null;
  const velho = chatSocket;
  chatSocket = null;
  chatAberto = false;
  chatConversas = [];
  chatListaPronta = false;
  chatFila = [];
  if (velho) { try { velho.close(); } catch { /* already closed */ } }
}

export function mandarChat(o) {
  if (chatSocket && chatAberto) {
    chatSocket.send(JSON.stringify(o));
    return;
  }
  chatFila.push(o);
  conectarChat();
}

// ---- what the service sends ----

function redesenharListaChat() {
  renderConversas();
  pintarPontoContatos();
}

function mensagemDoServico(m) {
  if (!m || typeof m !== 'object' || Array.isArray(m)) throw new Error('mensagem sem registro');
  return m;
}

function peerDe(o) {
  if (o.peer === null || o.peer === undefined || o.peer === '') throw new Error(`"${textoDe(o.t)}" sem peer`);
  return String(o.peer);
}

function tratarChat(o) {
  if (!o || typeof o !== 'object' || Array.isArray(o)) throw new Error('objeto do serviço não é um objeto');
  switch (o.t) {
    case 'lista': {
      if (!Array.isArray(o.conversas)) throw new Error('"lista" sem conversas');
      chatConversas = [];
      for (const r of o.conversas) {
        if (!r || typeof r !== 'object' || r.peer === null || r.peer === undefined || r.peer === '') continue;
        subirConversa(String(r.peer), (c) => {
          if (typeof r.estado === 'string' && r.estado) c.estado = r.estado;
          if (typeof r.nome === 'string') c.nome = r.nome;
          if (typeof r.foto === 'string') c.foto = r.foto;
          if (r.ultima && typeof r.ultima === 'object') c.ultima = r.ultima;
          c.naoLidas = Math.max(0, Math.trunc(Number(r.naoLidas) || 0));
        });
      }
      chatListaPronta = true;
      for (const c of chatConversas) if (!perfisChat.has(c.peer)) perfilDoChat(c.peer).then((p) => { if (p) renderConversas(); });
      redesenharListaChat();
      break;
    }
    case 'msg': {
      const peer = peerDe(o);
      const m = mensagemDoServico(o.m);
      const aberta = conversaAbertaCom(peer);
      const c = subirConversa(peer, (r) => {
        r.ultima = m;
        if (typeof o.estado === 'string' && o.estado) r.estado = o.estado;
        if (typeof o.nome === 'string' && o.nome && !r.nome) r.nome = o.nome;
        if (!m.deMim && !(aberta && document.hasFocus())) r.naoLidas = (r.naoLidas || 0) + 1;
      });
      if (!perfisChat.has(peer)) perfilDoChat(peer).then((p) => { if (p) renderConversas(); });
      if (aberta) {
        const ja = conversaAtual.mensagens.find((x) => (m.cid && x.cid === m.cid && x.deMim) || (m.id && x.id === m.id));
        if (ja) {
          Object.assign(ja, m);
          delete ja.pendente;
          delete ja.falhou;
        } else {
          conversaAtual.mensagens.push({ ...m });
        }
        renderMensagens();
        pintarCabecaChat();
        if (!m.deMim && document.hasFocus()) mandarChat({ t: 'lido', peer });
      }
      if (!m.deMim) avisarMensagemNova(c, o);
      redesenharListaChat();
      break;
    }
    case 'historico': {
      const peer = peerDe(o);
      if (!conversaAbertaCom(peer)) break;
      const historia = (Array.isArray(o.mensagens) ? o.mensagens : []).filter((m) => m && typeof m === 'object');
      const vistos = new Set(historia.map((m) => m.cid).filter(Boolean));
      const locais = conversaAtual.mensagens.filter((m) => (m.pendente || m.falhou) && !vistos.has(m.cid));
      conversaAtual.mensagens = [...historia.map((m) => ({ ...m })), ...locais];
      if (o.contato && typeof o.contato.estado === 'string' && o.contato.estado) {
        const estado = o.contato.estado;
        subirConversa(peer, (r) => { r.estado = estado; });
      }
      conversaAtual.carregada = true;
      renderMensagens(true);
      pintarCabecaChat();
      break;
    }
    case 'ok': {
      if (!conversaAtual) break;
      const m = conversaAtual.mensagens.find((x) => x.cid && x.cid === o.cid);
      // An answer for a message of a conversation the user has since left changes nothing here: the record of the
      // one now open is someone else's.
      if (!m) break;
      if (o.id !== undefined) m.id = o.id;
      if (o.ts !== undefined) m.ts = o.ts;
      delete m.pendente;
      delete m.falhou;
      renderMensagens();
      subirConversa(conversaAtual.usuario._id, (r) => {
        if (typeof o.estado === 'string' && o.estado) r.estado = o.estado;
        r.ultima = { id: o.id, deMim: true, texto: textoDe(m.texto), ts: o.ts };
      });
      pintarCabecaChat();
      renderConversas();
      break;
    }
    case 'erro': {
      const m = conversaAtual ? conversaAtual.mensagens.find((x) => x.cid && x.cid === o.cid) : null;
      const texto = motivoDoChat(o.motivo);
      if (m) {
        delete m.pendente;
        m.falhou = true;
        m.motivo = texto;
        renderMensagens();
      }
      if (o.motivo && o.motivo !== 'indisponivel' && o.motivo !== 'invalida') aviso(texto, CHAT_AVISO_ERRO_MS);
      break;
    }
    case 'estado': {
      const peer = peerDe(o);
      const estado = textoDe(o.estado);
      const antes = conversaDo(peer);
      const minhaUltima = !!(antes && antes.ultima && antes.ultima.deMim);
      if (estado === 'recusado') {
        tirarConversa(peer);
      } else {
        subirConversa(peer, (r) => { r.estado = estado; });
        if (estado === 'aceita' && minhaUltima) {
          const p = perfisChat.get(peer);
          aviso(((p && p.displayName) || 'A pessoa') + ' aceitou seu pedido de mensagem', CHAT_AVISO_ACEITA_MS);
        }
      }
      renderConversas();
      pintarCabecaChat();
      pintarPontoContatos();
      break;
    }
    case 'lido': {
      const c = conversaDo(peerDe(o));
      if (c) c.naoLidas = 0;
      redesenharListaChat();
      break;
    }
    case 'conversa_apagada': {
      const peer = peerDe(o);
      tirarConversa(peer);
      if (conversaAbertaCom(peer)) {
        conversaAtual.mensagens = [];
        renderMensagens();
      }
      redesenharListaChat();
      break;
    }
    default:
      break;
  }
}

// ---- sending and reading ----

export function enviarChat() {
  const campo = $('#chatCampo');
  if (!campo || !conversaAtual || campo.disabled) return;
  const texto = campo.value.trim();
  if (!texto) return;
  campo.value = '';
  const m = { cid: novoCid(), deMim: true, texto, ts: Date.now(), pendente: true };
  conversaAtual.mensagens.push(m);
  conversaAtual.carregada = true;
  renderMensagens(true);
  mandarEnvio(m);
}

function mandarEnvio(m) {
  if (!conversaAtual) return;
  const outro = conversaAtual.usuario;
  mandarChat({
    t: 'enviar',
    para: outro._id,
    texto: m.texto,
    cid: m.cid,
    eu: { nome: (eu && (eu.displayName || eu.username)) || '', foto: (eu && eu.profilePicture) || '' },
    paraMeta: { nome: outro.displayName || outro.username || '', foto: outro.profilePicture || '' },
  });
}

// "tentar de novo": the same `cid`, so the service and the page can match the second answer to this bubble.
export function reenviarChat(m) {
  delete m.falhou;
  delete m.motivo;
  m.pendente = true;
  renderMensagens();
  mandarEnvio(m);
}

// Marks the open conversation read when it has unread messages.
export function lerConversaAberta() {
  if (!conversaAtual) return false;
  const c = conversaDo(conversaAtual.usuario._id);
  if (!c || !(c.naoLidas > 0)) return false;
  c.naoLidas = 0;
  mandarChat({ t: 'lido', peer: c.peer });
  return true;
}

// ---- the device's end-to-end keys ----

export function carregarModuloChaves() {
  if (!moduloChaves) {
    moduloChaves = import('./crypto/e2e-lite.mjs');
    moduloChaves.catch(() => { moduloChaves = null; });
  }
  return moduloChaves;
}

// This device's key pair (made once and kept in local storage) and the publication of its public half.
export async function garantirChavesDoAparelho() {
  if (!pegarToken()) return null;
  const m = await carregarModuloChaves();
  let pub = null;
  let priv = null;
  try { pub = localStorage.getItem(CHAVE_X25519_PUB); priv = localStorage.getItem(CHAVE_X25519_PRIV); } catch { /* none */ }
  if (!pub || !priv) {
    const par = await m.generateX25519KeyPair();
    pub = m.exportX25519PublicKeyBase64(par.publicKey);
    priv = m.exportX25519PrivateKeyBase64(par.secretKey);
    try { localStorage.setItem(CHAVE_X25519_PUB, pub); localStorage.setItem(CHAVE_X25519_PRIV, priv); } catch { /* kept for this page only */ }
  }
  const deviceId = pegarDeviceId();
  chamarApi('/api/users/public-key', { method: 'PUT', body: JSON.stringify({ deviceId, publicKeyX25519: pub }) })
    .catch((e) => console.warn('Não consegui sincronizar a chave pública:', mensagemDe(e)));
  return { deviceId, privateKey: priv, publicKey: pub };
}

// For the other parts, which cannot assign an imported binding.
export function definirChatSocket(valor) { chatSocket = valor; return valor; }
export function definirChatAberto(valor) { chatAberto = valor; return valor; }
export function definirChatTimer(valor) { chatTimer = valor; return valor; }
export function definirChatFila(valor) { chatFila = valor; return valor; }
export function definirChatConversas(valor) { chatConversas = valor; return valor; }
export function definirChatListaPronta(valor) { chatListaPronta = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  window.addEventListener('focus', () => {
    if (vistaAtual === 'contatos' && lerConversaAberta()) redesenharListaChat();
  });
  ganchos.conectarChat = conectarChat;
  ganchos.fecharChat = desconectarChat;
}
