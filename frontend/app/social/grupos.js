// ---- the groups view: the communities the user belongs to, and a group's page with its posts, joining or
// cancelling a request to join, and, for those who manage it, privacy and the pending join requests ----

import { eu } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import {
  $, $$, avatar, aviso, carregandoHtml, corDe, escapar, formatarContagem, gradienteDe, ic, mensagemDe, tempoAtras,
  urlImagem, vazioHtml,
} from '../nucleo/ajudantes.js';
import { chamarApi, pedacoRota, pegarToken } from '../nucleo/api.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';
import { textoDe } from '../trilha/trilha.js';
import { telaEntrar } from '../conta/conta.js';
import { nomeNoChat } from './contatos.js';
import { autorDe, capaDe } from './feed.js';
import { abrirAssistir } from './assistir.js';

const GRUPO_AVISO_MS = 4000;
const GRUPO_ENTROU_MS = 3500;
const GRUPO_POSTS_LIMITE = 30;
// The group page being drawn: an answer for an older drawing (the user went back or opened another) is dropped.
let vezGrupo = 0;

const listaDaResposta = (d, ...chaves) => {
  if (Array.isArray(d)) return d;
  for (const k of chaves) if (d && Array.isArray(d[k])) return d[k];
  return [];
};
const membrosDoGrupo = (g) => (typeof g.membersCount === 'number' && Number.isFinite(g.membersCount) ? g.membersCount
  : Array.isArray(g.members) ? g.members.length : 0);
const textoMembros = (n) => `${formatarContagem(n)} ${n === 1 ? 'membro' : 'membros'}`;
const sementeGrupo = (g) => g._id || g.name || '';

function capaDoGrupo(g) {
  if (g.banner) return `<img class="capaGrupo" src="${escapar(urlImagem(g.banner))}" alt="">`;
  return `<div class="capaGrupo" style="background:${gradienteDe(sementeGrupo(g))}"></div>`;
}

function iconeDoGrupo(g, classe = 'iconeGrupo') {
  if (g.icon) return `<img class="${classe}" src="${escapar(urlImagem(g.icon))}" alt="">`;
  const letra = String(g.name || 'G').trim().charAt(0).toUpperCase() || 'G';
  return `<span class="${classe}" style="background:${corDe(sementeGrupo(g))}">${escapar(letra)}</span>`;
}

// The feed's own rules for a post's cover, author and watch page, when the feed is there; else the nearest ones
// this view can make from the post alone.
function capaDoPostDoGrupo(p) {
  if (typeof capaDe === 'function') return capaDe(p);
  return p.image ? urlImagem(p.image) : p.videoThumbnail ? urlImagem(p.videoThumbnail) : '';
}
function autorDoPostDoGrupo(p) {
  if (typeof autorDe === 'function') return autorDe(p);
  const u = p.userInfo && typeof p.userInfo === 'object' ? p.userInfo : null;
  const fonte = p.source && typeof p.source === 'object' ? p.source : {};
  const nome = (u && (u.displayName || u.username)) || fonte.name || 'Qel';
  return { nome, pessoa: u || { name: fonte.name || nome, profilePicture: p.channelAvatarUrl || '' } };
}
function assistirDoGrupo(post, lista) {
  if (typeof abrirAssistir === 'function') abrirAssistir(post, lista);
  else if (ganchos.abrirAssistir) ganchos.abrirAssistir(post, lista);
}

// ---- the list of groups ----

async function montarGrupos() {
  const caixa = $('#gruposConteudo');
  if (!caixa) return;
  if (!pegarToken()) { telaEntrar(caixa, montarGrupos); return; }
  caixa.innerHTML = `
    <div class="cabVista"><div><h1 class="tituloVista">Grupos</h1><p class="subVista" id="gruposSub"></p></div></div>
    <div id="gruposCorpo">${carregandoHtml()}</div>`;
  const corpo = $('#gruposCorpo', caixa);
  const sub = $('#gruposSub', caixa);
  let grupos;
  try {
    grupos = listaDaResposta(await chamarApi('/api/communities/user/mine'), 'communities', 'items').filter((g) => g && typeof g === 'object');
  } catch (e) {
    if (corpo.isConnected) corpo.innerHTML = vazioHtml('Não consegui carregar os grupos.', mensagemDe(e));
    return;
  }
  if (!corpo.isConnected) return;
  sub.textContent = grupos.length ? `Você participa de ${grupos.length} ${grupos.length === 1 ? 'grupo' : 'grupos'}` : '';
  if (!grupos.length) {
    corpo.innerHTML = `<div class="vazioBonito">${ic('grid-outline')}<b>Nenhum grupo ainda</b><small>Quando você entrar num grupo pelo celular, ele aparece aqui.</small></div>`;
    return;
  }
  const grade = document.createElement('div');
  grade.className = 'gradeGrupos';
  grade.replaceChildren(...grupos.map((g) => {
    const cartao = document.createElement('button');
    cartao.type = 'button';
    cartao.className = 'cartaoGrupo';
    cartao.innerHTML = `
      ${capaDoGrupo(g)}
      <div class="cartaoGrupoCorpo">
        ${iconeDoGrupo(g)}
        <b>${escapar(g.name || 'Grupo')}</b>
        <small>${ic('people-outline')} ${escapar(textoMembros(membrosDoGrupo(g)))}</small>
        ${g.description ? `<p>${escapar(g.description)}</p>` : ''}
      </div>`;
    cartao.addEventListener('click', () => abrirGrupo(g));
    return cartao;
  }));
  corpo.replaceChildren(grade);
}

// ---- a group's page ----

export function abrirGrupo(g) {
  if (!g || g._id === undefined || g._id === null) return;
  empilhar('sub', () => desenharGrupo(g));
}

async function desenharGrupo(g) {
  const coluna = $('#subConteudo');
  if (!coluna) return;
  const vez = ++vezGrupo;
  const atual = () => vez === vezGrupo && vistaAtual === 'sub';
  coluna.innerHTML = `
    <div class="paginaGrupo">
      ${capaDoGrupo(g)}
      <div class="cabGrupo">
        ${iconeDoGrupo(g, 'fotoGrupo')}
        <div class="cabGrupoTextos">
          <h1 class="tituloVista">${escapar(g.name || 'Grupo')}</h1>
          <small>${ic('people-outline')} ${escapar(textoMembros(membrosDoGrupo(g)))}</small>
          ${g.description ? `<p>${escapar(g.description)}</p>` : ''}
        </div>
        <div class="acoesGrupo" id="acoesGrupo"></div>
      </div>
      <div id="pedidosGrupo"></div>
      <div class="secaoGrupo">Publicações</div>
      <div id="postsGrupo">${carregandoHtml()}</div>
    </div>`;
  const vista = $('#v-sub');
  if (vista) vista.scrollTop = 0;
  const det = await carregarGestaoGrupo(g, vez);
  if (!atual()) return;
  const area = $('#postsGrupo');
  if (det && det.isPrivate && !det.isMember) {
    area.innerHTML = `<div class="vazioBonito">${ic('lock-closed-outline')}<b>Grupo privado</b><small>Só quem é membro vê as publicações. Peça pra entrar e o dono do grupo decide.</small></div>`;
    return;
  }
  let posts;
  try {
    posts = listaDaResposta((await chamarApi('/api/communities/' + pedacoRota(g._id) + '/posts?limit=' + GRUPO_POSTS_LIMITE)) || {}, 'posts')
      .filter((p) => p && typeof p === 'object');
  } catch (e) {
    if (atual()) area.innerHTML = vazioHtml('Não consegui carregar as publicações.', mensagemDe(e));
    return;
  }
  if (!atual()) return;
  if (!posts.length) { area.innerHTML = vazioHtml('Nenhuma publicação neste grupo ainda.'); return; }
  const temMidia = (p) => !!(p.embedPlayerUrl || p.video || p.image);
  const assistiveis = posts.filter(temMidia);
  const grade = document.createElement('div');
  grade.className = 'gradePostsGrupo';
  grade.replaceChildren(...posts.map((p) => {
    const cartao = document.createElement('div');
    cartao.className = 'postGrupo';
    const capa = capaDoPostDoGrupo(p);
    const autor = autorDoPostDoGrupo(p);
    cartao.innerHTML = `
      ${capa ? `<img class="capaPostGrupo" src="${escapar(capa)}" alt="" loading="lazy">` : ''}
      <div class="postGrupoCorpo">
        <div class="autorPostGrupo">${avatar(autor.pessoa, 24)}<span class="nomeAutorPost">${escapar(autor.nome)}</span><small>${escapar(tempoAtras(p.createdAt))}</small></div>
        ${p.title ? `<b>${escapar(p.title)}</b>` : ''}
        <p>${escapar(textoDe(p.content))}</p>
      </div>`;
    if (temMidia(p)) {
      cartao.classList.add('abre');
      cartao.addEventListener('click', () => assistirDoGrupo(p, assistiveis));
    }
    return cartao;
  }));
  area.replaceChildren(grade);
}

// An answer in the page itself (the site tabs lie above native dialogs' parents): resolves true or false.
function confirmarNoGrupo(texto) {
  const area = $('#acoesGrupo');
  if (!area) return Promise.resolve(false);
  return new Promise((ok) => {
    const caixa = document.createElement('div');
    caixa.className = 'confirmaGrupo';
    caixa.innerHTML = `<p>${escapar(texto)}</p><div><button type="button" class="botao pequeno sec" data-r="nao">Cancelar</button><button type="button" class="botao pequeno" data-r="sim">Confirmar</button></div>`;
    for (const b of $$('[data-r]', caixa)) b.addEventListener('click', () => { caixa.remove(); ok(b.dataset.r === 'sim'); });
    area.append(caixa);
  });
}

async function carregarGestaoGrupo(g, vez = vezGrupo) {
  let det;
  try {
    det = await chamarApi('/api/communities/' + pedacoRota(g._id));
  } catch {
    return null;
  }
  if (!det || typeof det !== 'object') return null;
  if (vez !== vezGrupo) return det;
  const area = $('#acoesGrupo');
  if (!area) return det;
  const id = pedacoRota(g._id);
  const dono = !!eu && det.owner !== undefined && String(det.owner) === String(eu._id);
  const selo = det.isPrivate ? `${ic('lock-closed-outline')} Privado` : `${ic('globe-outline')} Aberto`;
  area.replaceChildren();
  if (!det.isMember) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'botao pequeno';
    if (det.hasRequested) {
      b.classList.add('sec');
      b.textContent = 'Pedido enviado · cancelar';
      b.addEventListener('click', async () => {
        try {
          await chamarApi('/api/communities/' + id + '/join/cancel', { method: 'POST' });
          aviso('Pedido cancelado');
          carregarGestaoGrupo(g, vez);
        } catch { /* nothing changes */ }
      });
    } else {
      b.textContent = det.isPrivate ? 'Pedir pra entrar' : 'Entrar no grupo';
      b.addEventListener('click', async () => {
        try {
          const r = await chamarApi('/api/communities/' + id + '/join', { method: 'POST' });
          aviso(r && r.pending ? 'Pedido enviado! O dono do grupo precisa aprovar.' : 'Você entrou no grupo!', GRUPO_ENTROU_MS);
          abrirGrupo(g);
        } catch (e) {
          aviso('Não consegui: ' + mensagemDe(e), GRUPO_AVISO_MS);
        }
      });
    }
    area.append(b);
  } else if (dono) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'botao pequeno sec seloGrupo';
    b.title = 'Trocar entre privado e aberto';
    b.innerHTML = selo;
    b.addEventListener('click', async () => {
      const abrir = !!det.isPrivate;
      const sim = await confirmarNoGrupo(abrir
        ? 'Abrir o grupo? Qualquer pessoa vai poder ver as publicações e entrar sem pedir. Quem estava esperando entra agora.'
        : 'Fechar o grupo? Quem já é membro continua; novos membros vão precisar pedir pra entrar.');
      if (!sim) return;
      try {
        await chamarApi('/api/communities/' + id + '/privacy', { method: 'POST', body: JSON.stringify({ privacy: abrir ? 'public' : 'private' }) });
        aviso(abrir ? 'Grupo aberto' : 'Grupo privado');
        abrirGrupo(g);
      } catch (e) {
        aviso('Não consegui mudar: ' + mensagemDe(e), GRUPO_AVISO_MS);
      }
    });
    area.append(b);
  } else {
    const s = document.createElement('span');
    s.className = 'seloGrupo';
    s.innerHTML = selo;
    area.append(s);
  }
  if (det.canManage) pintarPedidosDoGrupo(g, Number(det.pendingRequests) || 0);
  return det;
}

async function pintarPedidosDoGrupo(g, quantos) {
  const area = $('#pedidosGrupo');
  if (!area) return;
  if (!(quantos > 0)) { area.replaceChildren(); return; }
  let pedidos;
  try {
    pedidos = listaDaResposta(await chamarApi('/api/communities/' + pedacoRota(g._id) + '/requests'), 'requests').filter((r) => r && typeof r === 'object');
  } catch {
    return;
  }
  if (!area.isConnected) return;
  if (!pedidos.length) { area.replaceChildren(); return; }
  const rotulo = document.createElement('div');
  rotulo.className = 'secaoGrupo';
  rotulo.textContent = 'Pedidos pra entrar · ' + pedidos.length;
  area.replaceChildren(rotulo, ...pedidos.map((r) => {
    const p = r.userInfo && typeof r.userInfo === 'object' ? r.userInfo : { _id: r.user };
    const quando = tempoAtras(r.requestedAt);
    const linha = document.createElement('div');
    linha.className = 'linhaPessoaChat';
    linha.innerHTML = `
      ${avatar(p, 44)}
      <span class="linhaPessoaChatTextos"><b>${escapar(nomeNoChat(p))}</b><small>@${escapar(textoDe(p.username))}${quando ? ' · ' + escapar(quando) : ''}</small></span>
      <button type="button" class="botao pequeno" data-d="aprovar">Aprovar</button>
      <button type="button" class="botao pequeno sec" data-d="recusar">Recusar</button>`;
    for (const b of $$('[data-d]', linha)) {
      b.addEventListener('click', async () => {
        const d = b.dataset.d;
        try {
          await chamarApi('/api/communities/' + pedacoRota(g._id) + '/requests/' + pedacoRota(r.user ?? p._id) + '/' + d, { method: 'POST' });
          linha.remove();
          aviso(d === 'aprovar' ? 'Aprovado! A pessoa já é membro.' : 'Pedido recusado');
          if (!$('.linhaPessoaChat', area)) area.replaceChildren();
        } catch (e) {
          aviso('Não consegui: ' + mensagemDe(e), GRUPO_AVISO_MS);
        }
      });
    }
    return linha;
  }));
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.montarGrupos = montarGrupos;
  ganchos.abrirGrupo = abrirGrupo;
}
