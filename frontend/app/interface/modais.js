// ---- modals and the popular sites ----
// A modal is markup of this page, but an open site tab is a native webview lying above the page: while a modal is
// open the site tabs (and the frame bars of floating windows) step out of sight, and the active tab comes back when
// the modal closes.

import { ganchos } from '../nucleo/ganchos.js';
import { $, $$ } from '../nucleo/ajudantes.js';
import { vistaAtual } from './navegacao.js';

export function algumModalAberto() {
  return !!$('.modal.aberto');
}

// Whether the focus is where a press of the pointer put it (the button that opened a menu, say) rather than where
// the keyboard moved it with Tab. A key pressed while such a button keeps the focus makes the engine draw its focus
// ring, as if the keyboard had put it there: Esc closing a modal the mouse opened would leave the ring on the button.
let focoDoPonteiro = false;
export function anotarFoco(ev) {
  if (ev.type === 'pointerdown') focoDoPonteiro = true;
  else if (ev.key === 'Tab') focoDoPonteiro = false;
}

// After Esc closed the modals: a button that has the focus from a press lets it go (a keyboard user's keeps it).
export function soltarFocoDoPonteiro() {
  const foco = document.activeElement;
  if (focoDoPonteiro && foco && foco.tagName === 'BUTTON') foco.blur();
}

// Opening one closes the others. `seletor` is a selector or the element itself.
export function abrirModal(seletor) {
  fecharModais(false);
  const m = typeof seletor === 'string' ? $(seletor) : seletor;
  if (!m) return;
  m.classList.add('aberto');
  if (vistaAtual === 'site') ganchos.esconderSites();
}

// `mostrarSite` false: the caller is about to show something else (a new site, another view), so the active tab
// is not put back first only to be moved away again.
export function fecharModais(mostrarSite = true) {
  const abertos = $$('.modal.aberto');
  for (const m of abertos) m.classList.remove('aberto');
  if (mostrarSite && abertos.length && vistaAtual === 'site') {
    const aba = ganchos.abaAtiva();
    if (aba) ganchos.mostrarAba(aba.id);
  }
}

// The sections of the modal "Sites populares": a name and its sites, each a name and the site's public host.
export const SECOES = Object.freeze([
  { nome: 'IAs fortes', sites: [
    { nome: 'ChatGPT', dominio: 'chatgpt.com' }, { nome: 'Gemini', dominio: 'gemini.google.com' },
    { nome: 'Claude', dominio: 'claude.ai' }, { nome: 'Grok', dominio: 'grok.com' },
    { nome: 'DeepSeek', dominio: 'chat.deepseek.com' }, { nome: 'Perplexity', dominio: 'perplexity.ai' },
    { nome: 'Copilot', dominio: 'copilot.microsoft.com' }, { nome: 'Meta AI', dominio: 'meta.ai' },
  ] },
  { nome: 'Compras', sites: [
    { nome: 'Mercado Livre', dominio: 'mercadolivre.com.br' }, { nome: 'Amazon', dominio: 'amazon.com.br' },
    { nome: 'Shopee', dominio: 'shopee.com.br' }, { nome: 'AliExpress', dominio: 'aliexpress.com' },
    { nome: 'Magalu', dominio: 'magazineluiza.com.br' }, { nome: 'Shein', dominio: 'br.shein.com' },
  ] },
  { nome: 'Vídeo e música', sites: [
    { nome: 'YouTube', dominio: 'youtube.com' }, { nome: 'Netflix', dominio: 'netflix.com' },
    { nome: 'Spotify', dominio: 'open.spotify.com' }, { nome: 'Twitch', dominio: 'twitch.tv' },
    { nome: 'Prime Video', dominio: 'primevideo.com' }, { nome: 'Disney+', dominio: 'disneyplus.com' },
  ] },
  { nome: 'Redes sociais', sites: [
    { nome: 'Instagram', dominio: 'instagram.com' }, { nome: 'TikTok', dominio: 'tiktok.com' },
    { nome: 'X', dominio: 'x.com' }, { nome: 'Facebook', dominio: 'facebook.com' },
    { nome: 'Reddit', dominio: 'reddit.com' }, { nome: 'LinkedIn', dominio: 'linkedin.com' },
  ] },
  { nome: 'Viagem', sites: [
    { nome: 'Maps', dominio: 'maps.google.com' }, { nome: 'Booking', dominio: 'booking.com' },
    { nome: 'Airbnb', dominio: 'airbnb.com.br' }, { nome: 'Uber', dominio: 'uber.com' },
    { nome: 'Decolar', dominio: 'decolar.com' }, { nome: 'Tripadvisor', dominio: 'tripadvisor.com.br' },
  ] },
].map((s) => Object.freeze({ nome: s.nome, sites: Object.freeze(s.sites.map((x) => Object.freeze(x))) })));

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, { SECOES });
}
