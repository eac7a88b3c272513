// ---- the profile view: the signed-in person's head, the account rows and the settings of this computer ----
// Signed in, the head and two groups of rows. Signed out, the sign-in card with the group "Neste computador" under
// it, less its account rows: those settings need no account, and closing the window only hides Qel, so without
// them a signed-out person could neither quit nor turn the background mode off.
// The view is built anew on every visit, so each switch reads its state again.

import { eu } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import {
  $, aviso, carregandoHtml, corDe, ehRegistro, escapar, formatarContagem, gradienteDe, guardar, ic, invocar,
  lerGuardado, mensagemDe, urlImagem, vazioHtml,
} from '../nucleo/ajudantes.js';
import { chamarApi, guardarToken, pedacoRota, pegarToken, sairDaConta } from '../nucleo/api.js';
import { definirTema, temaEscuro } from '../interface/tema.js';
import { irPara } from '../interface/navegacao.js';
import {
  cliquesComSom, CORES_TECLADO, corGuardada, SOM_CLIQUE_CHAVE, SOM_TECLADO_CHAVE, somDeClique, SWITCHES,
} from '../mao/cores-sons.js';
import { abrirModal } from '../interface/modais.js';
import { carregarEu, telaEntrar } from '../conta/conta.js';
import { abrirMotor } from './motor.js';
import { abrirNotificacoes } from '../conta/notificacoes.js';
import {
  abrirBloqueados, abrirEditarPerfil, abrirSeguindo, heroiPessoa, pintarNumeros,
} from '../conta/perfil-pessoas.js';
import { abrirIndice } from './indice-painel.js';
import { abrirIABarra } from '../abas/menu-site.js';

const SAIR_TODOS_ARMADO_MS = 6000;
const TRES_D_ERRO_MS = 3000;
const SEGUNDO_PLANO_OK_MS = 3500;
const SEGUNDO_PLANO_ERRO_MS = 4000;
const TRES_D_FORCA_PADRAO = 50;
// A pointer with two strokes of a click: the font has no such glyph.
const ICONE_CLIQUE = '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">'
  + '<path d="M9 9l10 4-4.2 1.6L13 19z"/><path d="M6.5 3.5l.8 2.4M3 7l2.4.8M11 3.2l-1 2.2"/></svg>';

// Rows of the group "Conta" and of the group "Neste computador", in their order. `controle`: 'seta' (an arrow at
// the right) or 'chave' (a switch; the whole row acts on a click). The grey line of some rows is filled later.
const LINHAS_CONTA = [
  { id: 'pSeguidores', icone: 'people-circle-outline', titulo: 'Seguindo e seguidores', linha: 'Quem você acompanha e quem te acompanha', controle: 'seta' },
  { id: 'pNotif', icone: 'notifications-outline', titulo: 'Notificações', linha: 'Curtidas, seguidores e mensagens', controle: 'seta' },
  { id: 'pBloqueados', icone: 'ban-outline', titulo: 'Usuários bloqueados', linha: 'Pessoas que não podem falar com você', controle: 'seta' },
];
const LINHAS_COMPUTADOR = [
  { id: 'pMao', icone: 'hand-left-outline', titulo: 'Controle sem tocar', linha: 'Use a Qel com as mãos ou com o rosto', controle: 'seta' },
  { id: 'pCores', icone: 'options-outline', titulo: 'Cores do sistema', linha: '', controle: 'seta' },
  { id: 'pSomTeclado', icone: 'volume-high-outline', titulo: 'Som das teclas', linha: '', controle: 'seta' },
  { id: 'pSomClique', svg: ICONE_CLIQUE, titulo: 'Som nos cliques', linha: 'O mesmo som nos botões da Qel e dos sites', controle: 'chave' },
  { id: 'pTema', icone: 'moon', titulo: 'Tema escuro', linha: 'Fundo preto, mesmo visual do celular no escuro', controle: 'chave' },
  { id: 'p3d', icone: 'images-outline', titulo: 'Fotos em 3D', linha: 'Mostra o botão 3D na lateral. A câmera só liga quando você aperta ele', controle: 'chave' },
  { id: 'p3dForcaLinha', icone: 'options-outline', titulo: 'Intensidade do 3D', controle: 'forca' },
  { id: 'pBloqueio', icone: 'shield-checkmark-outline', titulo: 'Bloquear anúncios e rastreadores', linha: 'Os sites carregam mais rápido. Vale a partir da próxima página aberta', controle: 'chave' },
  { id: 'pIndice', icone: 'server-outline', titulo: 'Índice de busca da Qel', linha: 'Espaço usado e limite de disco', controle: 'seta' },
  { id: 'pIABarra', icone: 'sparkles-outline', titulo: 'IA da barra', linha: '', controle: 'seta' },
  { id: 'pMotor', icone: 'sparkles-outline', titulo: 'Motor de entendimento da Qel', linha: 'A IA que entende o que você digita na barra', controle: 'seta' },
  { id: 'pAtalhos', icone: 'settings-outline', titulo: 'Atalhos', linha: 'Os sites do botão direito — IAs e o que você quiser', controle: 'seta' },
  { id: 'pSegundoPlano', icone: 'flash-outline', titulo: 'Abrir mais rápido', linha: 'A Qel fica pronta em segundo plano, sem pesar: fechar só esconde, e ela liga com o computador', controle: 'chave' },
  { id: 'pFecharDeVez', icone: 'close', titulo: 'Fechar a Qel de vez', linha: 'Encerra tudo agora (abrir de novo volta do zero)', controle: 'seta' },
  { id: 'pSairTodos', icone: 'lock-closed-outline', titulo: 'Sair de todos os aparelhos', linha: 'Use se perdeu um aparelho ou acha que alguém entrou na sua conta', controle: 'seta' },
  { id: 'pSair', icone: 'log-out-outline', titulo: 'Sair da conta', linha: '', controle: 'seta' },
];
// The rows of this computer that act on the account: left out while nobody is signed in.
const LINHAS_DA_CONTA = new Set(['pSairTodos', 'pSair']);

// The build in progress: one that finds a newer one started meanwhile (a second visit, a sign-out) draws nothing.
let vezPerfil = 0;

function linhaAjusteHtml(l) {
  const icone = l.svg ? l.svg : ic(l.icone);
  if (l.controle === 'forca') {
    return `<div class="ajuste" id="${l.id}"><span class="caixaIc">${icone}</span>`
      + `<span class="textoAjuste"><b>${escapar(l.titulo)}</b><small id="p3dForcaNum">${TRES_D_FORCA_PADRAO}%</small></span>`
      + `<input type="range" id="p3dForca" min="10" max="100" step="5" value="${TRES_D_FORCA_PADRAO}"></div>`;
  }
  const fim = l.controle === 'chave' ? '<span class="chave"></span>' : ic('chevron-forward', 'class="ic setaAjuste"');
  const linha = l.linha === undefined ? '' : `<small>${escapar(l.linha)}</small>`;
  return `<button type="button" class="ajuste" id="${l.id}"><span class="caixaIc">${icone}</span>`
    + `<span class="textoAjuste"><b>${escapar(l.titulo)}</b>${l.id === 'pSair' ? '' : linha}</span>${fim}</button>`;
}

// The names in the grey lines of the colour, key-sound and bar-AI rows.
function nomeDaCorEscolhida() {
  const guardada = corGuardada();
  if (!guardada) return CORES_TECLADO[0].nome;
  const achada = CORES_TECLADO.find((c) => c.valor && c.valor.toLowerCase() === guardada.toLowerCase());
  return achada ? achada.nome : 'Cor personalizada';
}
function nomeDoSomEscolhido() {
  if (lerGuardado(SOM_TECLADO_CHAVE) === 'nenhum') return 'Sem som';
  const id = lerGuardado(SOM_TECLADO_CHAVE);
  return (SWITCHES.find((s) => s.id === id) || SWITCHES[0]).nome;
}
function nomeDaIABarra() {
  const ia = ganchos.iaDaBarra();
  return ia && ia.nome ? ia.nome : '';
}

function montarPerfil() {
  const caixa = $('#perfilConteudo');
  if (!caixa) return;
  const vez = ++vezPerfil;
  // After signing in (a Google sign-in may arrive once the view was left) the profile is shown and built again.
  if (!pegarToken()) { desenharSemConta(caixa); return; }
  if (eu) { desenharPerfil(caixa); return; }
  caixa.innerHTML = carregandoHtml();
  carregarEu().then(() => {
    if (vez !== vezPerfil) return;
    if (!eu) { caixa.innerHTML = vazioHtml('Não consegui carregar o perfil.'); return; }
    desenharPerfil(caixa);
  });
}

export const grupoAjustes = (titulo, linhas) => `<div class="grupoAjustes"><h4>${titulo}</h4>${linhas.map(linhaAjusteHtml).join('')}</div>`;

function desenharPerfil(caixa) {
  const pessoa = eu;
  caixa.innerHTML = `<div class="perfilVista">
    ${heroiPessoa(pessoa, `<button type="button" class="botao sec" id="pEditar">${ic('create-outline')}Editar perfil</button>`)}
    <div class="gradePerfil">${grupoAjustes('Conta', LINHAS_CONTA)}${grupoAjustes('Neste computador', LINHAS_COMPUTADOR)}</div>
  </div>`;
  pintarLinhasEscolhas(caixa);
  ligarChaves(caixa);
  ligarLinhasPerfil(caixa, pessoa);
  pintarNumeros(pessoa, caixa);
}

// Signed out: the sign-in card (which builds the profile after signing in), then this computer's settings.
function desenharSemConta(caixa) {
  caixa.innerHTML = `<div class="perfilSemConta"><div class="cartaoEntrar"></div>
    ${grupoAjustes('Neste computador', LINHAS_COMPUTADOR.filter((l) => !LINHAS_DA_CONTA.has(l.id)))}</div>`;
  telaEntrar($('.cartaoEntrar', caixa), () => irPara('perfil'));
  pintarLinhasEscolhas(caixa);
  ligarChaves(caixa);
  ligarLinhasPerfil(caixa, null);
}

function pintarLinhasEscolhas(raiz) {
  const linha = (id, texto) => { const s = $(`#${id} small`, raiz); if (s) s.textContent = texto; };
  linha('pCores', nomeDaCorEscolhida());
  linha('pSomTeclado', nomeDoSomEscolhido());
  linha('pIABarra', nomeDaIABarra());
}

const chaveDe = (raiz, id) => $(`#${id} .chave`, raiz);
export const chaveLigada = (raiz, id) => !!chaveDe(raiz, id)?.classList.contains('ligada');
function marcarChave(raiz, id, ligada) { chaveDe(raiz, id)?.classList.toggle('ligada', !!ligada); }

// First states: the stored ones at once; the back end's three start on and follow their answers.
function ligarChaves(raiz) {
  marcarChave(raiz, 'pSomClique', cliquesComSom());
  marcarChave(raiz, 'pTema', temaEscuro());
  for (const id of ['p3d', 'pBloqueio', 'pSegundoPlano']) marcarChave(raiz, id, true);
  invocar('tres_d_ajustes').then((a) => mostrarTresD(raiz, a), nada);
  invocar('bloqueio_ligado').then((v) => marcarChave(raiz, 'pBloqueio', v === true), nada);
  invocar('segundo_plano_ligado').then((v) => marcarChave(raiz, 'pSegundoPlano', v === true), nada);
}

function mostrarTresD(raiz, ajustes) {
  if (!ehRegistro(ajustes)) return;
  const ligado = ajustes.ligado === true;
  marcarChave(raiz, 'p3d', ligado);
  const forca = Number(ajustes.forca);
  const barra = $('#p3dForca', raiz);
  if (barra && Number.isFinite(forca)) barra.value = String(forca);
  const numero = $('#p3dForcaNum', raiz);
  if (numero && barra) numero.textContent = barra.value + '%';
  const linha = $('#p3dForcaLinha', raiz);
  if (linha) linha.classList.toggle('apagada', !ligado);
}

function salvarTresD(raiz, ligado) {
  const forca = Number($('#p3dForca', raiz)?.value) || TRES_D_FORCA_PADRAO;
  invocar('tres_d_definir', { ligado, forca })
    .then(() => mostrarTresD(raiz, { ligado, forca }), () => aviso('Não consegui mudar o 3D', TRES_D_ERRO_MS));
}

function ligarLinhasPerfil(raiz, pessoa) {
  const ao = (id, fn) => { const el = document.getElementById(id); if (el && raiz.contains(el)) el.addEventListener('click', fn); };
  const repintar = () => pintarLinhasEscolhas(raiz);
  ao('pEditar', () => abrirEditarPerfil());
  ao('pSeguidores', () => abrirSeguindo(pessoa, 'seguidores'));
  ao('pNotif', () => abrirNotificacoes());
  ao('pBloqueados', () => abrirBloqueados());
  ao('pMao', () => abrirModal('#modalMao'));
  ao('pCores', () => ganchos.abrirCores(repintar));
  ao('pSomTeclado', () => ganchos.abrirSons(repintar));
  ao('pIABarra', () => abrirIABarra(repintar));
  ao('pIndice', () => abrirIndice());
  ao('pMotor', () => abrirMotor());
  ao('pAtalhos', () => ganchos.abrirConfigAtalhos());
  ao('pSomClique', () => {
    const ligar = !chaveLigada(raiz, 'pSomClique');
    guardar(SOM_CLIQUE_CHAVE, ligar ? '1' : '0');
    marcarChave(raiz, 'pSomClique', ligar);
    if (ligar) somDeClique();
  });
  ao('pTema', () => {
    definirTema(temaEscuro() ? 'claro' : 'escuro');
    marcarChave(raiz, 'pTema', temaEscuro());
  });
  ao('p3d', () => salvarTresD(raiz, !chaveLigada(raiz, 'p3d')));
  const barra = $('#p3dForca', raiz);
  if (barra) {
    barra.addEventListener('input', () => { const n = $('#p3dForcaNum', raiz); if (n) n.textContent = barra.value + '%'; });
    barra.addEventListener('change', () => salvarTresD(raiz, chaveLigada(raiz, 'p3d')));
  }
  ao('pBloqueio', () => {
    const ligado = !chaveLigada(raiz, 'pBloqueio');
    marcarChave(raiz, 'pBloqueio', ligado);
    invocar('bloqueio_definir', { ligado }).then(
      () => aviso(ligado ? 'Anúncios e rastreadores bloqueados' : 'Bloqueio de anúncios desligado'),
      () => { marcarChave(raiz, 'pBloqueio', !ligado); aviso('Não consegui mudar o bloqueio'); });
  });
  ao('pSegundoPlano', () => {
    const ligado = !chaveLigada(raiz, 'pSegundoPlano');
    invocar('segundo_plano_definir', { ligado }).then(() => {
      marcarChave(raiz, 'pSegundoPlano', ligado);
      aviso(ligado ? 'Pronto: a Qel vai abrir na hora. Fechar agora só esconde.' : 'Desligado: fechar encerra a Qel de vez.', SEGUNDO_PLANO_OK_MS);
    }, (e) => aviso('Não consegui mudar: ' + mensagemDe(e), SEGUNDO_PLANO_ERRO_MS));
  });
  ao('pFecharDeVez', () => { invocar('sair_de_vez').catch(nada); });
  ligarSairDeTodos(raiz);
  // Signed out, the view starts again at its top, where the sign-in card is: the row clicked sat at the bottom.
  ao('pSair', () => { sairDaConta(); montarPerfil(); const vista = $('#v-perfil'); if (vista) vista.scrollTop = 0; });
}

// Two clicks within 6 s: the first only arms the row, so a stray click never signs every other device out.
function ligarSairDeTodos(raiz) {
  const linha = $('#pSairTodos', raiz);
  if (!linha) return;
  let armado = null;
  linha.addEventListener('click', async () => {
    if (linha.disabled) return;
    if (!armado) {
      armado = setTimeout(() => { armado = null; linha.classList.remove('armado'); }, SAIR_TODOS_ARMADO_MS);
      linha.classList.add('armado');
      aviso('Clique de novo pra sair da sua conta em todos os outros aparelhos', SAIR_TODOS_ARMADO_MS);
      return;
    }
    clearTimeout(armado);
    armado = null;
    linha.classList.remove('armado');
    linha.disabled = true;
    try {
      const d = await chamarApi('/api/auth/sair-de-todos', { method: 'POST' });
      if (d && typeof d.token === 'string' && d.token) guardarToken(d.token);
      ganchos.fecharChat();
      ganchos.conectarChat();
      aviso('Pronto: sua conta saiu de todos os outros aparelhos');
    } catch {
      aviso('Não consegui agora. Confira a internet e tente de novo.');
    }
    linha.disabled = false;
  });
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.montarPerfil = montarPerfil;
}
