// ---- the product server's REST client: one JSON request under /api/, with the stored bearer token ----

import { definirEu, SERVIDOR } from './estado.js';
import { ganchos } from './ganchos.js';
import { $$ } from './ajudantes.js';
import { guardarAjuste } from './ajustes-guardados.js';

// The state this part keeps (the others read it and set it through this part).
export let listaConversasCache = [];

const TOKEN_CHAVE = 'qel_token';
const DEVICE_CHAVE = 'qel_device_id';
const LOGIN_VENCENDO_MS = 172800000;
// The renewal in flight, shared by every caller until it settles.
let renovacaoLogin = null;

// Storage that cannot be read counts as signed out.
export function pegarToken() {
  try { return localStorage.getItem(TOKEN_CHAVE) || null; } catch { return null; }
}

// A null or empty token signs out; a write that fails is ignored (the page goes on with what it has).
export function guardarToken(t) {
  try {
    if (t) localStorage.setItem(TOKEN_CHAVE, t);
    else localStorage.removeItem(TOKEN_CHAVE);
  } catch { /* storage unavailable */ }
  guardarAjuste(TOKEN_CHAVE, t || null);
  ganchos.vigiarPontos();
}

// The payload of a token in the three-part dotted form (base64url JSON in the middle); the signature is the
// server's business. Anything else gives null.
export function dadosDoLogin(token) {
  try {
    const partes = String(token ?? '').split('.');
    if (partes.length !== 3) return null;
    let b64 = partes[1].replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4) b64 += '=';
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const dados = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return dados && typeof dados === 'object' && !Array.isArray(dados) ? dados : null;
  } catch {
    return null;
  }
}

// Less than two days left (or already past) on the stored token; a token without `exp` never expires here.
export function loginVencendo() {
  const dados = dadosDoLogin(pegarToken());
  if (!dados) return false;
  const exp = Number(dados.exp);
  if (!Number.isFinite(exp) || exp === 0) return false;
  return exp * 1000 - Date.now() < LOGIN_VENCENDO_MS;
}

// Exchanges the token for a new one. One renewal at a time: whoever asks meanwhile shares its outcome. Only a
// 401 signs out, and only while the token it sent is still the stored one (a sign-in meanwhile wins); any other
// failure keeps the token, so being offline never signs anyone out.
export function renovarLogin() {
  if (renovacaoLogin) return renovacaoLogin;
  const enviado = pegarToken();
  if (!enviado) return Promise.resolve(false);
  const esta = (async () => {
    try {
      const resposta = await fetch(SERVIDOR + '/api/auth/renovar', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + enviado },
      });
      if (resposta.status === 401) {
        if (pegarToken() === enviado) sairDaConta();
        return false;
      }
      if (!resposta.ok) return false;
      const dados = await resposta.json();
      const novo = dados && typeof dados.token === 'string' && dados.token ? dados.token : null;
      if (!novo) return false;
      if (pegarToken() === enviado) guardarToken(novo);
      return true;
    } catch {
      return false;
    }
  })();
  renovacaoLogin = esta;
  // Cleared on the next turn, so callers that awaited this one still share it and a later caller starts anew.
  esta.then(() => setTimeout(() => { if (renovacaoLogin === esta) renovacaoLogin = null; }, 0));
  return esta;
}

// Signs out here only: the token, the user, the chat and its conversations, the rail's profile item and dots.
export function sairDaConta() {
  guardarToken(null);
  definirEu(null);
  ganchos.fecharChat();
  listaConversasCache = [];
  ganchos.pintarTrilhoPerfil();
  for (const ponto of $$('#trilho .ponto')) ponto.classList.remove('tem');
}

// "dev_" + time + "_" + random hex, kept across restarts; a throw-away one when storage cannot be used.
export function pegarDeviceId() {
  try {
    let id = localStorage.getItem(DEVICE_CHAVE);
    if (!id) {
      id = 'dev_' + Date.now() + '_' + Math.random().toString(16).slice(2, 14);
      localStorage.setItem(DEVICE_CHAVE, id);
    }
    return id;
  } catch {
    return 'dev_sessao_' + Date.now();
  }
}

// Resolves to the parsed answer, or rejects with the text to show: the server's `message`, else the status.
// A 401 to a request that carried a token is retried once after a renewal that gave a new token; a network
// failure rejects with the platform's own error.
export async function chamarApi(rota, opcoes = {}, jaRenovou = false) {
  const token = pegarToken();
  const cabecalhos = { 'Content-Type': 'application/json' };
  if (token) cabecalhos.Authorization = 'Bearer ' + token;
  const resposta = await fetch(SERVIDOR + rota, { ...opcoes, headers: { ...cabecalhos, ...(opcoes.headers || {}) } });
  if (resposta.status === 401 && token && !jaRenovou && (await ganchos.renovarLogin()) === true) {
    return chamarApi(rota, opcoes, true);
  }
  let dados;
  try { dados = await resposta.json(); } catch { dados = {}; }
  if (!resposta.ok) {
    const mensagem = dados && typeof dados.message === 'string' && dados.message ? dados.message : 'servidor respondeu ' + resposta.status;
    throw new Error(mensagem);
  }
  return dados;
}

// Ids come from the server; encoded, an odd one can only name a record, never another route of the interface.
export const pedacoRota = (v) => encodeURIComponent(String(v ?? ''));
export const buscarUsuario = (id) => chamarApi('/api/users/' + pedacoRota(id));
export const listarConversas = () => chamarApi('/api/messages/conversations/list');
export const buscarConversa = (userId, page = 1) => chamarApi('/api/messages/' + pedacoRota(userId) + '?page=' + pedacoRota(page) + '&limit=50');
export const enviarMensagemApi = (body) => chamarApi('/api/messages', { method: 'POST', body: JSON.stringify(body) });

// For the other parts, which cannot assign an imported binding.
export function definirListaConversasCache(valor) { listaConversasCache = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.renovarLogin = renovarLogin;
  ganchos.loginVencendo = loginVencendo;
}
