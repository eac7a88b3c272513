// ---- the profile's secondary screens about people: another person's profile, editing one's own, the follow
// lists and the blocked users. Each opens in the view `sub` through the stack, and each build that awaits the
// server draws only while its own screen is still in the page (going back or on replaces it). ----

import { eu } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import {
  $, $$, avatar, aviso, carregandoHtml, corDe, ehRegistro, escapar, formatarContagem, gradienteDe, ic, mensagemDe,
  urlImagem, vazioHtml,
} from '../nucleo/ajudantes.js';
import { buscarUsuario, chamarApi, pedacoRota, pegarToken } from '../nucleo/api.js';
import { empilhar, irPara, voltar } from '../interface/navegacao.js';
import { telaSimples } from '../interface/tela-simples.js';
import { carregarEu } from './conta.js';

const PUBLICACOES_LIMITE = 24;
const SEGUIDORES_LIMITE = 100;
const BIO_MAX = 300;

// A person's name and id as the screens show and ask for them (the profile's own head too).
export function nomeDaPessoa(p) { return String((p && (p.displayName || p.username)) || ''); }
export function idDaPessoa(p) { return p && p._id !== undefined && p._id !== null ? String(p._id) : ''; }

// The head of a person. `botoesHtml`: markup of the buttons at the right, built by the caller.
export function heroiPessoa(pessoa, botoesHtml = '') {
  const p = pessoa || {};
  const nome = nomeDaPessoa(p);
  const foto = p.profilePicture
    ? `<img class="heroiFoto" src="${escapar(urlImagem(p.profilePicture))}" alt="">`
    : `<span class="heroiFoto" style="background:${corDe(p._id || nome)}">${escapar((nome.trim()[0] || '?').toUpperCase())}</span>`;
  return `<div class="heroi">
    <div class="heroiCapa" style="background:${gradienteDe(p._id || p.username)}"></div>
    <div class="heroiCorpo">
      ${foto}
      <div class="heroiTextos">
        <h1 class="heroiNome">${escapar(nome)}</h1>
        <div class="heroiArroba">@${escapar(p.username || '')}</div>
        ${p.bio ? `<p class="heroiBio">${escapar(p.bio)}</p>` : ''}
        <div class="heroiNumeros"><span><b>–</b> seguidores</span><span><b>–</b> seguindo</span></div>
      </div>
      <div class="heroiBotoes">${botoesHtml}</div>
    </div>
  </div>`;
}

// Replaces the two placeholders of the head inside `raiz` by buttons with the counts; they stay when a count
// cannot be fetched.
export async function pintarNumeros(pessoa, raiz = document) {
  const id = idDaPessoa(pessoa);
  if (!id) return;
  let seguidores;
  let seguindo;
  try {
    [seguidores, seguindo] = await Promise.all([
      chamarApi('/api/users/' + pedacoRota(id) + '/followers?limit=1'),
      chamarApi('/api/users/' + pedacoRota(id) + '/following?limit=1'),
    ]);
  } catch {
    return;
  }
  const numeros = $('.heroiNumeros', raiz);
  if (!numeros || !numeros.isConnected) return;
  const total = (d) => (d && typeof d.total === 'number' ? d.total : 0);
  const nSeguidores = total(seguidores);
  const nSeguindo = total(seguindo);
  const botao = (lado, n, palavra) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'numeroPessoa';
    b.dataset.lado = lado;
    const forte = document.createElement('b');
    forte.textContent = formatarContagem(n);
    b.append(forte, ' ' + palavra);
    b.addEventListener('click', () => abrirSeguindo(pessoa, lado));
    return b;
  };
  numeros.replaceChildren(
    botao('seguidores', nSeguidores, nSeguidores === 1 ? 'seguidor' : 'seguidores'),
    botao('seguindo', nSeguindo, 'seguindo'));
}

// A marker put into the shared column of `sub` before awaiting: gone once another screen was drawn there. (The
// screens of telaSimples get a body of their own, whose being in the page tells the same.)
function marcaDaTela(corpo) {
  const marca = document.createElement('span');
  marca.className = 'marcaTela';
  marca.hidden = true;
  corpo.append(marca);
  return () => marca.isConnected;
}

// A row of a person: the 44 px avatar, the name and the handle, then `extraHtml` (markup built by the caller). A
// div acting as a button, so the extra markup may hold buttons of its own.
export function linhaPessoa(pessoa, indice, extraHtml = '') {
  const p = pessoa || {};
  return `<div class="linha linhaPessoa" role="button" tabindex="0" data-i="${Number(indice) || 0}">${avatar(p, 44)}`
    + `<span class="textosPessoa"><b>${escapar(nomeDaPessoa(p) || p.name || '')}</b><small>@${escapar(p.username || '')}</small></span>`
    + `${extraHtml}</div>`;
}

export function abrirPessoa(pessoa) {
  const id = idDaPessoa(pessoa);
  if (!id) return;
  if (eu && idDaPessoa(eu) === id) { irPara('perfil'); return; }
  empilhar('sub', () => montarPessoa(pessoa));
}

async function montarPessoa(pessoa) {
  const coluna = $('#subConteudo');
  if (!coluna) return;
  const vista = $('#v-sub');
  if (vista) vista.scrollTop = 0;
  coluna.innerHTML = carregandoHtml();
  const viva = marcaDaTela(coluna);
  const id = idDaPessoa(pessoa);
  let p = pessoa;
  try {
    const d = await buscarUsuario(id);
    if (ehRegistro(d)) p = ehRegistro(d.user) ? d.user : d;
  } catch { /* the given record stays */ }
  let seguindo = false;
  if (pegarToken()) {
    try {
      const d = await chamarApi('/api/auth/me');
      const lista = d && d.user && Array.isArray(d.user.following) ? d.user.following : [];
      seguindo = lista.some((x) => String(ehRegistro(x) ? x._id : x) === id);
    } catch { /* counts as not following */ }
  }
  if (!viva()) return;
  const botoes = (seguindo
    ? `<button type="button" class="botao sec" id="pessoaSeguir">${ic('person-remove-outline')}Seguindo</button>`
    : `<button type="button" class="botao" id="pessoaSeguir">${ic('person-add-outline')}Seguir</button>`)
    + `<button type="button" class="botao sec" id="pessoaMensagem">${ic('chatbubble-outline')}Mensagem</button>`;
  coluna.innerHTML = `${heroiPessoa(p, botoes)}<div class="rotuloSecao">Publicações</div><div class="publicacoesPessoa">${carregandoHtml()}</div>`;
  const aindaViva = marcaDaTela(coluna);
  const seguir = $('#pessoaSeguir', coluna);
  seguir.addEventListener('click', async () => {
    if (!pegarToken()) { aviso('Entre na sua conta pra seguir.'); return; }
    if (seguir.disabled) return;
    seguir.disabled = true;
    try {
      await chamarApi('/api/users/' + pedacoRota(id) + '/' + (seguindo ? 'unfollow' : 'follow'), { method: 'POST' });
      if (aindaViva()) montarPessoa(p);
    } catch (e) {
      aviso('Não consegui: ' + mensagemDe(e));
      seguir.disabled = false;
    }
  });
  $('#pessoaMensagem', coluna).addEventListener('click', () => {
    if (!pegarToken()) { aviso('Entre na sua conta pra mandar mensagem.'); return; }
    ganchos.abrirConversa(p);
  });
  pintarNumeros(p, coluna);
  const caixa = $('.publicacoesPessoa', coluna);
  let posts = [];
  try {
    const d = await chamarApi('/api/posts?page=1&limit=' + PUBLICACOES_LIMITE + '&username=' + encodeURIComponent(p.username || ''));
    posts = Array.isArray(d) ? d : d && Array.isArray(d.posts) ? d.posts : [];
  } catch { posts = []; }
  if (!caixa.isConnected) return;
  posts = ganchos.semRepetidos(posts.filter(ehRegistro));
  if (!posts.length) { caixa.innerHTML = vazioHtml('Nenhuma publicação ainda.'); return; }
  caixa.innerHTML = `<div class="gradeVideos">${posts.map((post, i) => ganchos.cartaoVideo(post, i)).join('')}</div>`;
  ganchos.ligarCartoesVideo(caixa, posts);
}

export function abrirEditarPerfil() {
  empilhar('sub', montarEditarPerfil);
}

function montarEditarPerfil() {
  const corpo = telaSimples('Editar perfil', 'Como as pessoas te veem na Qel.', `
    <div class="cartaoForm">
      <label class="campo"><span>Nome de exibição</span><input id="edNome" autocomplete="off"></label>
      <label class="campo"><span>Bio</span><textarea id="edBio" maxlength="${BIO_MAX}"></textarea></label>
      <div class="linhaBotoes"><button type="button" class="botao" id="edSalvar">Salvar</button><button type="button" class="botao sec" id="edCancelar">Cancelar</button></div>
      <div class="erro" id="edErro"></div>
    </div>`);
  if (!corpo) return;
  const nome = $('#edNome', corpo);
  const bio = $('#edBio', corpo);
  nome.value = (eu && eu.displayName) || '';
  bio.value = (eu && eu.bio) || '';
  $('#edCancelar', corpo).addEventListener('click', () => voltar());
  const salvar = $('#edSalvar', corpo);
  salvar.addEventListener('click', async () => {
    if (salvar.disabled) return;
    salvar.disabled = true;
    $('#edErro', corpo).textContent = '';
    try {
      await chamarApi('/api/users/profile', { method: 'PUT', body: JSON.stringify({ displayName: nome.value.trim(), bio: bio.value.trim() }) });
    } catch (e) {
      $('#edErro', corpo).textContent = mensagemDe(e);
      salvar.disabled = false;
      return;
    }
    await carregarEu();
    aviso('Perfil atualizado');
    irPara('perfil');
  });
}

// The side shown is kept in `estado`, so going back to the lists from a person's profile shows the same side.
export function abrirSeguindo(pessoa, lado = 'seguidores') {
  const estado = { lado: lado === 'seguindo' ? 'seguindo' : 'seguidores' };
  empilhar('sub', () => montarSeguindo(pessoa, estado));
}

async function montarSeguindo(pessoa, estado) {
  const corpo = telaSimples(nomeDaPessoa(pessoa), '', carregandoHtml());
  if (!corpo) return;
  const viva = () => corpo.isConnected;
  const base = '/api/users/' + pedacoRota(idDaPessoa(pessoa));
  let listas;
  try {
    listas = await Promise.all([
      chamarApi(base + '/followers?limit=' + SEGUIDORES_LIMITE),
      chamarApi(base + '/following?limit=' + SEGUIDORES_LIMITE),
    ]);
  } catch (e) {
    if (viva()) corpo.innerHTML = vazioHtml('Não consegui carregar.', mensagemDe(e));
    return;
  }
  if (!viva()) return;
  const lado = (d) => ({
    total: d && typeof d.total === 'number' ? d.total : 0,
    pessoas: d && Array.isArray(d.users) ? d.users.filter(ehRegistro) : [],
  });
  const dados = { seguidores: lado(listas[0]), seguindo: lado(listas[1]) };
  const desenhar = () => {
    const atual = dados[estado.lado];
    const vazio = estado.lado === 'seguidores' ? 'Ninguém ainda.' : 'Não segue ninguém ainda.';
    corpo.innerHTML = `<div class="filtros">
        <button type="button" class="filtro${estado.lado === 'seguidores' ? ' ativo' : ''}" data-lado="seguidores">${formatarContagem(dados.seguidores.total)} seguidores</button>
        <button type="button" class="filtro${estado.lado === 'seguindo' ? ' ativo' : ''}" data-lado="seguindo">${formatarContagem(dados.seguindo.total)} seguindo</button>
      </div>`
      + (atual.pessoas.length ? `<div class="lista">${atual.pessoas.map((p, i) => linhaPessoa(p, i)).join('')}</div>` : vazioHtml(vazio));
    for (const b of $$('[data-lado]', corpo)) b.addEventListener('click', () => { estado.lado = b.dataset.lado; desenhar(); });
    for (const linha of $$('.linhaPessoa', corpo)) linha.addEventListener('click', () => abrirPessoa(atual.pessoas[Number(linha.dataset.i)]));
  };
  desenhar();
}

export function abrirBloqueados() {
  empilhar('sub', montarBloqueados);
}

async function montarBloqueados() {
  const corpo = telaSimples('Usuários bloqueados', 'Eles não podem ver seu perfil nem falar com você.', carregandoHtml());
  if (!corpo) return;
  const viva = () => corpo.isConnected;
  let pessoas;
  try {
    const d = await chamarApi('/api/users/blocked/list');
    pessoas = d && Array.isArray(d.users) ? d.users.filter(ehRegistro) : [];
  } catch (e) {
    if (viva()) corpo.innerHTML = vazioHtml('Não consegui carregar.', mensagemDe(e));
    return;
  }
  if (!viva()) return;
  if (!pessoas.length) { corpo.innerHTML = vazioHtml('Você não bloqueou ninguém.'); return; }
  corpo.innerHTML = `<div class="lista">${pessoas.map((p, i) => linhaPessoa(p, i,
    '<button type="button" class="botao sec pequeno desbloquear">Desbloquear</button>')).join('')}</div>`;
  for (const linha of $$('.linhaPessoa', corpo)) {
    const botao = $('.desbloquear', linha);
    const pessoa = pessoas[Number(linha.dataset.i)];
    botao.addEventListener('click', async () => {
      if (botao.disabled) return;
      botao.disabled = true;
      try {
        await chamarApi('/api/users/' + pedacoRota(idDaPessoa(pessoa)) + '/unblock', { method: 'POST' });
      } catch (e) {
        botao.disabled = false;
        aviso('Não consegui desbloquear: ' + mensagemDe(e));
        return;
      }
      linha.remove();
      aviso('Desbloqueado');
      if (!$('.linhaPessoa', corpo)) corpo.innerHTML = vazioHtml('Você não bloqueou ninguém.');
    });
  }
}

// For the other parts, which cannot assign an imported binding.
export function definirAbrirPessoa(valor) { abrirPessoa = valor; return valor; }
