// ---- the feed: an endless grid of video posts from the product server, its category chips, its search for
// videos and people, and the silent preview under the mouse ----

import { ganchos } from '../nucleo/ganchos.js';
import {
  $, $$, avatar, escapar, formatarContagem, gradienteDe, ic, mensagemDe, tempoAtras, urlImagem, vazioHtml,
} from '../nucleo/ajudantes.js';
import { chamarApi } from '../nucleo/api.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abrirPessoa } from '../conta/perfil-pessoas.js';
import { abrirAssistir } from './assistir.js';

// The state this part keeps (the others read it and set it through this part).
// The feed's state (frontend/app/social/feed.js), null until the feed is first shown.
export let feed = null;

const FEED_LIMITE = 24;
const FEED_ESQUELETOS_PRIMEIRA = 12;
const FEED_ESQUELETOS_MAIS = 4;
const FEED_ESQUELETOS_BUSCA = 8;
// The next page is asked while the sentinel is still this far below the visible area; the scroll check is a
// second trigger with its own margin, at most once per FEED_ROLAGEM_MS.
const FEED_MARGEM_SENTINELA = 1200;
const FEED_PERTO_DO_FIM = 1500;
const FEED_ROLAGEM_MS = 200;
const FEED_BUSCA_MS = 350;
const FEED_PESSOAS_MAX = 12;
const PREVIA_ESPERA_MS = 450;
const PREVIA_MOSTRAR_MS = 700;
const SELO_CURTIDAS_MIN = 100;
const CAPA_TEXTO_MAX = 90;
const PREVIA_PARAMETROS = 'autoplay=1&mute=1&controls=0&playsinline=1&modestbranding=1&rel=0';
// The video host's image host, where its standard thumbnails live.
const MINIATURAS_VIDEO = 'https://i.ytimg.com';

// The pending preview (its timer) and the pending search; the sentinel's observer; the last scroll check and
// the one waiting for its turn.
let previaTimer = null;
let buscaFeedTimer = null;
export let observadorFeed = null;
let ultimaRolagemFeed = -Infinity;
let rolagemFeedTimer = null;

export const textoPost = (v) => (typeof v === 'string' ? v : '');
export const contagemDe = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Only web addresses ever become a frame's, a video's or an image's source: a server value such as
// "javascript:..." must never run inside the shell page.
export function enderecoWeb(v) {
  const t = textoPost(v).trim();
  return /^https?:\/\//i.test(t) ? t : '';
}

// The address with the parameters after "?" or, when it already holds one, after "&".
export const comParametros = (url, parametros) => url + (url.includes('?') ? '&' : '?') + parametros;

// The video host's player is a site inside our page: it runs its scripts in its own origin and does nothing else
// (no popups, no forms, no navigating this page); the back end lets only the host's player address load in a frame.
const SANDBOX_PLAYER = 'allow-scripts allow-same-origin';
export function quadroPlayer(url, permissoes) {
  const quadro = document.createElement('iframe');
  quadro.setAttribute('sandbox', SANDBOX_PLAYER);
  quadro.allow = permissoes;
  quadro.referrerPolicy = 'strict-origin-when-cross-origin';
  quadro.src = url;
  return quadro;
}

// The video key: the YouTube id after the first "embed/", else the post's `_id` as text.
export function idYoutube(p) {
  const m = /embed\/([A-Za-z0-9_-]{6,})/.exec(textoPost(p && p.embedPlayerUrl));
  if (m) return m[1];
  return String(p && p._id !== undefined && p._id !== null ? p._id : '');
}
const temEmbedYoutube = (p) => /embed\/[A-Za-z0-9_-]{6,}/.test(textoPost(p && p.embedPlayerUrl));

// Keeps the first post of each video key, skipping keys already in `jaVistos`, and adds the kept keys to it.
function semRepetidos(posts, jaVistos = new Set()) {
  const saida = [];
  for (const p of Array.isArray(posts) ? posts : []) {
    if (!p || typeof p !== 'object') continue;
    const chave = idYoutube(p);
    if (jaVistos.has(chave)) continue;
    jaVistos.add(chave);
    saida.push(p);
  }
  return saida;
}

export function capaDe(p) {
  if (p.image) return urlImagem(p.image);
  if (p.videoThumbnail) return urlImagem(p.videoThumbnail);
  if (temEmbedYoutube(p)) return `${MINIATURAS_VIDEO}/vi/${idYoutube(p)}/hqdefault.jpg`;
  return '';
}

// The name and the picture's person: the service's user, else the channel the server collected the video from.
export function autorDe(p) {
  const u = p.userInfo && typeof p.userInfo === 'object' ? p.userInfo : null;
  const fonte = textoPost(p.source && p.source.name);
  const nome = textoPost(u && u.displayName) || textoPost(u && u.username) || fonte || 'Qel';
  const pessoa = u || { name: fonte || 'Qel', profilePicture: textoPost(p.channelAvatarUrl) };
  return { nome, pessoa };
}

// "1,2 mil visualizações • há 3 dias", leaving out a missing part.
export function infoDoVideo(p) {
  const fonte = p.source && typeof p.source === 'object' ? p.source : {};
  const partes = [];
  if (typeof fonte.youtubeViewCount === 'number') partes.push(formatarContagem(fonte.youtubeViewCount) + ' visualizações');
  const quando = tempoAtras(fonte.publishedAt || p.createdAt);
  if (quando) partes.push(quando);
  return partes.join(' • ');
}

const curtidasDe = (p) => contagemDe(p.likesCount) || contagemDe(p.source && p.source.youtubeLikeCount);

export function cartaoVideo(p) {
  const capa = capaDe(p);
  const autor = autorDe(p);
  const curtidas = curtidasDe(p);
  const titulo = textoPost(p.content) || 'Sem título';
  const fundo = capa
    ? `<img class="capaImg" src="${escapar(capa)}" alt="" loading="lazy">`
    : `<div class="capaTexto" style="background:${gradienteDe(idYoutube(p))}">${escapar(Array.from(textoPost(p.content)).slice(0, CAPA_TEXTO_MAX).join(''))}</div>`;
  const selo = curtidas >= SELO_CURTIDAS_MIN ? `<span class="seloCurtidas">${ic('heart')}${escapar(formatarContagem(curtidas))}</span>` : '';
  const info = infoDoVideo(p);
  return `<button type="button" class="cartaoVideo" data-id="${escapar(p._id)}" data-chave="${escapar(idYoutube(p))}">
    <div class="capaVideo">${fundo}<div class="previaVideo" hidden></div>${selo}</div>
    <div class="rodapeVideo">${avatar(autor.pessoa, 36)}<div class="textosVideo">
      <b class="tituloVideo">${escapar(titulo)}</b>
      <small class="autorVideo">${escapar(autor.nome)}</small>${info ? `<small class="infoVideo">${escapar(info)}</small>` : ''}
    </div></div>
  </button>`;
}

// Every card under `raiz` opens the watch page with the whole list it came from, and previews on a rest.
function ligarCartoesVideo(raiz, posts) {
  const lista = Array.isArray(posts) ? posts : [];
  for (const cartao of $$('.cartaoVideo', raiz)) {
    if (cartao.dataset.ligado) continue;
    const post = lista.find((p) => p && idYoutube(p) === cartao.dataset.chave);
    if (!post) continue;
    cartao.dataset.ligado = '1';
    cartao.addEventListener('click', () => abrirAssistir(post, lista));
    cartao.addEventListener('mouseenter', () => comecarPrevia(cartao, post));
    cartao.addEventListener('mouseleave', pararPrevia);
  }
}

function comecarPrevia(cartao, post) {
  pararPrevia();
  const url = enderecoWeb(post.embedPlayerUrl);
  if (!url) return;
  previaTimer = setTimeout(() => {
    previaTimer = null;
    const caixa = $('.previaVideo', cartao);
    if (!caixa) return;
    const quadro = quadroPlayer(comParametros(url, PREVIA_PARAMETROS), 'autoplay; encrypted-media');
    quadro.setAttribute('tabindex', '-1');
    // The cover stays until the player has had time to draw its first frame.
    quadro.addEventListener('load', () => {
      previaTimer = setTimeout(() => {
        previaTimer = null;
        if (quadro.isConnected) caixa.hidden = false;
      }, PREVIA_MOSTRAR_MS);
    });
    caixa.replaceChildren(quadro);
  }, PREVIA_ESPERA_MS);
}

// At most one preview exists, under the mouse: everything else is emptied and hidden.
function pararPrevia() {
  clearTimeout(previaTimer);
  previaTimer = null;
  for (const caixa of $$('.previaVideo')) {
    if (caixa.firstChild) caixa.replaceChildren();
    caixa.hidden = true;
  }
}

// ---- the feed's state, pages and windows ----

function novoFeed(categoria) {
  return { posts: [], page: 0, janela: null, proximaJanela: null, temMais: true, temJanelas: false, carregando: false, categoria, busca: null };
}

const esqueletosVideo = (n) => '<div class="cartaoVideo esqueletoVideo"><div class="capaVideo"></div><div class="esqueleto"></div><div class="esqueleto"></div></div>'.repeat(n);

function tirarEsqueletosVideo() {
  for (const e of $$('#feedGrade .esqueletoVideo')) e.remove();
}

async function montarFiltros() {
  const caixa = $('#feedFiltros');
  if (!caixa) return;
  let categorias = [];
  try {
    const r = await chamarApi('/api/posts/categories');
    categorias = Array.isArray(r && r.categories) ? r.categories.filter((c) => typeof c === 'string') : [];
  } catch { /* no categories: only "Para você" */ }
  const atual = feed ? feed.categoria : '';
  caixa.replaceChildren();
  for (const c of ['', ...categorias]) {
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'filtro' + (c === atual ? ' ativo' : '');
    chip.dataset.categoria = c;
    chip.textContent = c || 'Para você';
    chip.addEventListener('click', () => {
      for (const outro of $$('.filtro', caixa)) outro.classList.toggle('ativo', outro === chip);
      const campo = $('#feedBusca');
      if (campo) campo.value = '';
      $('#feedBuscaLimpar').hidden = true;
      clearTimeout(buscaFeedTimer);
      iniciarFeed(c);
    });
    caixa.appendChild(chip);
  }
}

function iniciarFeed(categoria = '') {
  feed = novoFeed(categoria);
  $('#feedGrade').replaceChildren();
  $('#feedPessoas').replaceChildren();
  $('#feedRodape').replaceChildren();
  $('#v-feed').scrollTop = 0;
  if (!$('#feedFiltros').children.length) montarFiltros();
  else for (const chip of $$('#feedFiltros .filtro')) chip.classList.toggle('ativo', chip.dataset.categoria === categoria);
  if (observadorFeed) observadorFeed.disconnect();
  observadorFeed = new IntersectionObserver((itens) => {
    if (itens.some((i) => i.isIntersecting)) carregarMaisFeed();
  }, { root: $('#v-feed'), rootMargin: `0px 0px ${FEED_MARGEM_SENTINELA}px 0px` });
  observadorFeed.observe($('#feedSentinela'));
  carregarMaisFeed();
}

function rodapeTentarDeNovo() {
  const rodape = $('#feedRodape');
  rodape.innerHTML = `<span>Não consegui carregar mais.</span> <button type="button" class="botao pequeno sec">Tentar de novo</button>`;
  $('button', rodape).addEventListener('click', () => { rodape.replaceChildren(); carregarMaisFeed(); });
}

export async function carregarMaisFeed() {
  if (!feed || feed.carregando || feed.busca !== null) return;
  if (!feed.temMais && !feed.temJanelas) {
    if (feed.posts.length) $('#feedRodape').textContent = 'Você viu tudo por agora. Volte daqui a pouco.';
    return;
  }
  const este = feed;
  este.carregando = true;
  const grade = $('#feedGrade');
  grade.insertAdjacentHTML('beforeend', esqueletosVideo(este.posts.length ? FEED_ESQUELETOS_MAIS : FEED_ESQUELETOS_PRIMEIRA));
  let pagina = este.page + 1;
  let janela = este.janela;
  if (!este.temMais && este.temJanelas) {
    janela = este.proximaJanela;
    pagina = 1;
  }
  const q = new URLSearchParams({ page: String(pagina), limit: String(FEED_LIMITE) });
  if (este.categoria) q.set('category', este.categoria);
  if (janela) q.set('windowCursor', janela);
  try {
    const r = await chamarApi('/api/posts?' + q.toString());
    // Started over, or turned into a search meanwhile: this page belongs to a grid no longer shown.
    if (feed !== este || este.busca !== null) return;
    const vistos = new Set(este.posts.map(idYoutube));
    const novos = semRepetidos(r && r.posts, vistos);
    este.posts.push(...novos);
    este.janela = janela;
    este.page = pagina;
    este.temMais = !!(r && r.hasNextPage);
    este.temJanelas = !!(r && r.hasMoreWindows);
    este.proximaJanela = r && typeof r.nextWindowCursor === 'string' && r.nextWindowCursor ? r.nextWindowCursor : null;
    tirarEsqueletosVideo();
    if (!este.posts.length) {
      grade.innerHTML = vazioHtml('Nada por aqui ainda.');
    } else {
      const novosCartoes = document.createElement('div');
      novosCartoes.innerHTML = novos.map(cartaoVideo).join('');
      ligarCartoesVideo(novosCartoes, este.posts);
      grade.append(...novosCartoes.children);
    }
  } catch {
    if (feed !== este || este.busca !== null) return;
    tirarEsqueletosVideo();
    rodapeTentarDeNovo();
  } finally {
    if (feed === este) este.carregando = false;
  }
  // The observer only reports changes: a page that leaves the sentinel still inside its margin would never load
  // the next one without this check.
  setTimeout(feedPertoDoFim, 0);
}

// With nothing more to ask, being near the end only writes the end line: the sentinel's observer, which
// reports changes only, may never fire again once the last page leaves the sentinel inside its margin.
export function feedPertoDoFim() {
  if (!feed || feed.carregando || feed.busca !== null || vistaAtual !== 'feed') return;
  const v = $('#v-feed');
  if (v.scrollTop + v.clientHeight >= v.scrollHeight - FEED_PERTO_DO_FIM) carregarMaisFeed();
}

// ---- search: videos and people, one answer, no paging ----

function buscarNoFeed(q) {
  clearTimeout(buscaFeedTimer);
  buscaFeedTimer = null;
  const texto = String(q ?? '');
  $('#feedBuscaLimpar').hidden = texto === '';
  if (!texto.trim()) {
    if (feed && feed.busca !== null) iniciarFeed(feed.categoria);
    return;
  }
  buscaFeedTimer = setTimeout(() => { buscaFeedTimer = null; buscarAgora(texto); }, FEED_BUSCA_MS);
}

async function buscarAgora(texto) {
  if (!feed) feed = novoFeed('');
  feed.busca = texto;
  for (const chip of $$('#feedFiltros .filtro')) chip.classList.remove('ativo');
  $('#feedRodape').replaceChildren();
  $('#feedPessoas').replaceChildren();
  const grade = $('#feedGrade');
  grade.innerHTML = esqueletosVideo(FEED_ESQUELETOS_BUSCA);
  const este = feed;
  const atual = () => feed === este && este.busca === texto;
  try {
    const r = await chamarApi('/api/users/search?q=' + encodeURIComponent(texto));
    if (!atual()) return;
    desenharPessoas(Array.isArray(r && r.users) ? r.users.slice(0, FEED_PESSOAS_MAX) : []);
    const posts = semRepetidos(r && r.posts);
    if (!posts.length) {
      grade.innerHTML = vazioHtml(`Nenhum vídeo sobre "${texto}" ainda.`);
      return;
    }
    grade.innerHTML = posts.map(cartaoVideo).join('');
    ligarCartoesVideo(grade, posts);
  } catch (e) {
    if (!atual()) return;
    grade.innerHTML = vazioHtml('Não consegui buscar agora.', mensagemDe(e));
  }
}

function desenharPessoas(pessoas) {
  const linha = $('#feedPessoas');
  linha.replaceChildren();
  for (const u of pessoas) {
    if (!u || typeof u !== 'object') continue;
    const chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'chipPessoa';
    chip.innerHTML = `${avatar(u, 36)}<span><b>${escapar(textoPost(u.displayName) || textoPost(u.username))}</b><small>@${escapar(textoPost(u.username))}</small></span>`;
    chip.addEventListener('click', () => abrirPessoa(u));
    linha.appendChild(chip);
  }
}

// The feed view's own scrolling, at most once per FEED_ROLAGEM_MS. A scroll inside that time is checked when it
// ends: the scroll that stops at the end of the grid is often the one that comes too soon after the last check.
function verRolagemFeed() {
  rolagemFeedTimer = null;
  ultimaRolagemFeed = performance.now();
  feedPertoDoFim();
}

// For the other parts, which cannot assign an imported binding.
export function definirFeed(valor) { feed = valor; return valor; }
export function definirObservadorFeed(valor) { observadorFeed = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  $('#v-feed').addEventListener('scroll', () => {
    if (rolagemFeedTimer !== null) return;
    const falta = FEED_ROLAGEM_MS - (performance.now() - ultimaRolagemFeed);
    if (falta <= 0) verRolagemFeed();
    else rolagemFeedTimer = setTimeout(verRolagemFeed, falta);
  }, { passive: true });
  // The navigation starts the feed the first time its view is shown; later visits find the same grid.
  ganchos.iniciarFeed = () => { if (!feed) iniciarFeed(); };
  ganchos.buscarNoFeed = buscarNoFeed;
  ganchos.pararPrevia = pararPrevia;
  // The profile screens show a person's posts with the feed's own cards, deduplicated the same way.
  ganchos.semRepetidos = semRepetidos;
  ganchos.cartaoVideo = cartaoVideo;
  ganchos.ligarCartoesVideo = ligarCartoesVideo;
}
