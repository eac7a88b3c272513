// ---- the watch page: the player, the title and channel, likes and sharing, this service's comments and the
// video host's own, and the "A seguir" column ----

import { eu } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import {
  $, $$, avatar, aviso, carregandoHtml, escapar, formatarContagem, gradienteDe, ic, mensagemDe, tempoAtras, urlImagem,
  vazioHtml,
} from '../nucleo/ajudantes.js';
import { buscarUsuario, chamarApi, pedacoRota } from '../nucleo/api.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';
import { abrirPessoa } from '../conta/perfil-pessoas.js';
import {
  autorDe, capaDe, comParametros, contagemDe, enderecoWeb, feed, idYoutube, infoDoVideo, quadroPlayer, textoPost,
} from './feed.js';

const PLAYER_PARAMETROS = 'autoplay=1&playsinline=1&rel=0&modestbranding=1';
const A_SEGUIR_MAX = 20;
// The product site's address, for the links a share copies (a setting the back end hands the page).
const SITE_DADO = qelHost.capacidades.siteProduto;
const SITE_PRODUTO = typeof SITE_DADO === 'string' && /^https?:\/\/[^/?#\s]+\/*$/i.test(SITE_DADO)
  ? SITE_DADO.replace(/\/+$/, '') : 'https://qel.com.br';

// The post on the watch page and what was loaded for it; a late answer for another post finds a new object here.
let assistindo = null;

export function abrirAssistir(post, lista = []) {
  if (!post) return;
  const desenhar = () => { montarAssistir(post, lista); $('#v-assistir').scrollTop = 0; };
  if (vistaAtual === 'assistir') desenhar();
  else empilhar('assistir', desenhar);
}

// Emptying the player is what stops the video when the page is left.
function esvaziarPlayer() {
  const player = $('#assistirPlayer');
  if (player) player.replaceChildren();
}

function montarPlayer(post) {
  const player = $('#assistirPlayer');
  const embed = enderecoWeb(post.embedPlayerUrl);
  const video = enderecoWeb(urlImagem(post.video));
  const imagem = enderecoWeb(urlImagem(post.image));
  if (embed) {
    const quadro = quadroPlayer(comParametros(embed, PLAYER_PARAMETROS), 'autoplay; encrypted-media; fullscreen; picture-in-picture');
    quadro.allowFullscreen = true;
    player.replaceChildren(quadro);
  } else if (video) {
    const v = document.createElement('video');
    v.controls = true;
    v.autoplay = true;
    v.playsInline = true;
    v.src = video;
    player.replaceChildren(v);
  } else if (imagem) {
    const img = document.createElement('img');
    img.alt = '';
    img.src = imagem;
    player.replaceChildren(img);
  } else {
    const caixa = document.createElement('div');
    caixa.className = 'playerTexto';
    caixa.textContent = textoPost(post.content);
    player.replaceChildren(caixa);
  }
}

function montarCanal(post) {
  const autor = autorDe(post);
  const doYoutube = textoPost(post.source && post.source.name) && !post.user;
  const canal = $('#assistirCanal');
  const miolo = `${avatar(autor.pessoa, 42)}<span class="textosCanal"><b>${escapar(autor.nome)}</b><small>${doYoutube ? 'Canal do YouTube' : 'Na Qel'}</small></span>`;
  if (post.user) {
    canal.innerHTML = `<button type="button" class="canal">${miolo}</button>`;
    const id = typeof post.user === 'object' ? post.user._id : post.user;
    $('button', canal).addEventListener('click', async () => {
      try {
        abrirPessoa(await buscarUsuario(id));
      } catch (e) {
        aviso('Não consegui abrir o perfil: ' + mensagemDe(e));
      }
    });
  } else {
    canal.innerHTML = `<div class="canal">${miolo}</div>`;
  }
}

function pintarCurtir(estado) {
  const bt = $('#assistirCurtir');
  bt.classList.toggle('ativo', estado.curtido);
  bt.innerHTML = `${ic(estado.curtido ? 'heart' : 'heart-outline')}<span>${escapar(estado.curtidas > 0 ? formatarContagem(estado.curtidas) : 'Curtir')}</span>`;
}

export async function curtir(este) {
  if (!eu) {
    aviso('Entre na sua conta pra curtir.');
    return;
  }
  const antes = { ...este.curtir };
  este.curtir.curtido = !antes.curtido;
  este.curtir.curtidas = Math.max(0, antes.curtidas + (este.curtir.curtido ? 1 : -1));
  pintarCurtir(este.curtir);
  try {
    const r = await chamarApi('/api/posts/' + pedacoRota(este.post._id) + '/like', { method: 'POST' });
    if (typeof r.liked === 'boolean') este.curtir.curtido = r.liked;
    if (typeof r.likesCount === 'number') este.curtir.curtidas = Math.max(0, r.likesCount);
  } catch (e) {
    este.curtir = antes;
    aviso('Não consegui curtir: ' + mensagemDe(e));
  }
  if (assistindo === este) pintarCurtir(este.curtir);
}

export function compartilhar(post) {
  const link = SITE_PRODUTO + '/post.html?id=' + encodeURIComponent(String(post._id ?? ''));
  try {
    navigator.clipboard.writeText(link).then(() => aviso('Link copiado'), nada);
  } catch { /* no clipboard: silent */ }
  chamarApi('/api/posts/' + pedacoRota(post._id) + '/share', { method: 'POST' }).catch(nada);
}

function linhaComentario(pessoa, nome, quando, texto, extra = '') {
  return `<div class="comentario">${pessoa}<div class="corpoComentario"><div class="cabComentario"><b>${escapar(nome)}</b>${quando ? `<small>${escapar(quando)}</small>` : ''}</div><p>${escapar(texto)}</p>${extra}</div></div>`;
}

function desenharComentarios(este) {
  const proprios = Array.isArray(este.post.comments) ? este.post.comments.filter((c) => c && typeof c === 'object') : [];
  const externos = este.externos;
  const total = proprios.length + externos.length;
  $('#assistirComentariosTitulo').textContent = total
    ? formatarContagem(total) + (total === 1 ? ' comentário' : ' comentários') : 'Comentários';
  const lista = $('#assistirComentarios');
  if (!total) {
    if (este.carregandoExternos) lista.innerHTML = carregandoHtml();
    else if (este.desativados) lista.innerHTML = vazioHtml('Comentários desativados neste vídeo.');
    else lista.innerHTML = vazioHtml('Nenhum comentário ainda. Seja o primeiro.');
    return;
  }
  let html = proprios.map((c) => {
    const u = c.userInfo && typeof c.userInfo === 'object' ? c.userInfo : {};
    return linhaComentario(avatar(u, 36), textoPost(u.displayName) || textoPost(u.username) || 'Qel', tempoAtras(c.createdAt), textoPost(c.content));
  }).join('');
  if (externos.length) {
    html += `<h3 class="cabExternos">${ic('logo-youtube')}Comentários do YouTube</h3>`;
    html += externos.map((c) => {
      const nome = textoPost(c.authorName);
      const foto = enderecoWeb(c.authorAvatarUrl);
      const pessoa = foto ? avatar({ profilePicture: foto }, 36) : avatar({ name: nome }, 36);
      const curtidas = contagemDe(c.likeCount);
      const extra = curtidas > 0 ? `<small class="curtidasComentario">${ic('heart')}${escapar(formatarContagem(curtidas))}</small>` : '';
      return linhaComentario(pessoa, nome, '', textoPost(c.text), extra);
    }).join('');
  }
  lista.innerHTML = html;
}

async function carregarExternos(este) {
  este.carregandoExternos = true;
  desenharComentarios(este);
  try {
    const r = await chamarApi('/api/posts/' + pedacoRota(este.post._id) + '/youtube-comments');
    este.externos = Array.isArray(r && r.comments) ? r.comments.filter((c) => c && typeof c === 'object') : [];
    este.desativados = !!(r && r.commentsDisabled);
  } catch {
    este.externos = [];
  }
  este.carregandoExternos = false;
  if (assistindo === este) desenharComentarios(este);
}

export async function comentar(este) {
  if (!eu) {
    aviso('Entre na sua conta pra comentar.');
    return;
  }
  const campo = $('#assistirComentario');
  const texto = campo.value.trim();
  if (!texto) return;
  campo.value = '';
  try {
    const r = await chamarApi('/api/posts/' + pedacoRota(este.post._id) + '/comment', { method: 'POST', body: JSON.stringify({ content: texto }) });
    if (Array.isArray(r && r.comments)) este.post.comments = r.comments;
    if (assistindo === este) desenharComentarios(este);
  } catch (e) {
    aviso('Não consegui comentar: ' + mensagemDe(e));
    if (assistindo === este && !campo.value) campo.value = texto;
  }
}

function montarSeguir(este) {
  const fonte = este.lista.length ? este.lista : (feed ? feed.posts : []);
  const chave = idYoutube(este.post);
  const proximos = fonte.filter((p) => p && p !== este.post && idYoutube(p) !== chave).slice(0, A_SEGUIR_MAX);
  const caixa = $('#assistirSeguir');
  caixa.innerHTML = proximos.map((p) => {
    const capa = capaDe(p);
    const fundo = capa ? `<img src="${escapar(capa)}" alt="" loading="lazy">` : `<span style="background:${gradienteDe(idYoutube(p))}"></span>`;
    return `<button type="button" class="itemSeguir" data-chave="${escapar(idYoutube(p))}"><div class="capaSeguir">${fundo}</div><div class="textosSeguir"><b>${escapar(textoPost(p.content) || 'Sem título')}</b><small>${escapar(autorDe(p).nome)}</small></div></button>`;
  }).join('');
  for (const bt of $$('.itemSeguir', caixa)) {
    const p = proximos.find((x) => idYoutube(x) === bt.dataset.chave);
    bt.addEventListener('click', () => { montarAssistir(p, este.lista); $('#v-assistir').scrollTop = 0; });
  }
}

function montarAssistir(post, lista) {
  const este = {
    post, lista: Array.isArray(lista) ? lista : [], externos: [], carregandoExternos: false, desativados: false,
    curtir: { curtido: !!eu && Array.isArray(post.likes) && post.likes.includes(eu._id), curtidas: Math.max(0, contagemDe(post.likesCount)) },
  };
  assistindo = este;
  montarPlayer(post);
  $('#assistirTitulo').textContent = textoPost(post.content);
  montarCanal(post);
  const info = infoDoVideo(post);
  const descricao = $('#assistirDescricao');
  descricao.innerHTML = (info ? `<b>${escapar(info)}</b>` : '') + `<p>${escapar(textoPost(post.description) || textoPost(post.content))}</p>`;
  pintarCurtir(este.curtir);
  $('#assistirEuAvatar').innerHTML = avatar(eu || { name: '?' }, 36);
  $('#assistirComentario').value = '';
  montarSeguir(este);
  if (post.embedProvider === 'youtube') carregarExternos(este);
  else desenharComentarios(este);
}

// For the other parts, which cannot assign an imported binding.
export function definirAbrirAssistir(valor) { abrirAssistir = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // The page's controls are made once; each acts on the post shown now.
  $('#assistirCurtir').addEventListener('click', () => { if (assistindo) curtir(assistindo); });
  $('#assistirCompartilhar').addEventListener('click', () => { if (assistindo) compartilhar(assistindo.post); });
  $('#assistirComentar').addEventListener('click', () => { if (assistindo) comentar(assistindo); });
  $('#assistirComentario').addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && assistindo) { ev.preventDefault(); comentar(assistindo); }
  });
  ganchos.esvaziarPlayer = esvaziarPlayer;
}
