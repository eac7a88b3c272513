// ---- the screen "Notificações" and where one notification leads ----

import { ganchos, nada } from '../nucleo/ganchos.js';
import {
  $$, avatar, carregandoHtml, ehRegistro, escapar, mensagemDe, tempoAtras, vazioHtml,
} from '../nucleo/ajudantes.js';
import { buscarUsuario, chamarApi } from '../nucleo/api.js';
import { empilhar, irPara } from '../interface/navegacao.js';
import { telaSimples } from '../interface/tela-simples.js';
import { abrirPessoa } from './perfil-pessoas.js';

const TIPOS_DO_FEED = ['like', 'reengagement', 'credit'];
const TIPOS_DO_PRODUTO = ['credit', 'reengagement'];
const TIPOS_DE_GRUPO = ['group_request', 'group_approved'];
// The product itself as a sender: the rows of credits and reminders that no person sent.
const PESSOA_QEL = Object.freeze({ _id: 'qel', displayName: 'Qel', username: 'qel' });

const listaDeNotificacoes = (d) => (Array.isArray(d) ? d : d && Array.isArray(d.notifications) ? d.notifications : []);

// Who a notification speaks as: the sender's record (`sender`, else `senderInfo`), or the product for credits and
// reminders that carry no sender handle.
function remetenteDe(n) {
  const registro = ehRegistro(n.sender) ? n.sender : ehRegistro(n.senderInfo) ? n.senderInfo : null;
  if (TIPOS_DO_PRODUTO.includes(n.type) && !(registro && registro.username)) return PESSOA_QEL;
  return registro || {};
}

export function abrirNotificacoes() {
  empilhar('sub', montarNotificacoes);
}

async function montarNotificacoes() {
  const corpo = telaSimples('Notificações', '', carregandoHtml());
  if (!corpo) return;
  const viva = () => corpo.isConnected;
  const pedido = chamarApi('/api/notifications');
  // Marked read while the list loads; the rail's dot follows once the server has them read.
  chamarApi('/api/notifications/read-all', { method: 'PUT' }).then(() => ganchos.atualizarPontos(), nada);
  let itens;
  try {
    itens = listaDeNotificacoes(await pedido).filter(ehRegistro);
  } catch (e) {
    if (viva()) corpo.innerHTML = vazioHtml('Não consegui carregar as notificações.', mensagemDe(e));
    return;
  }
  if (!viva()) return;
  if (!itens.length) {
    corpo.innerHTML = vazioHtml('Tudo em dia', 'Quando alguém curtir, seguir ou te mandar mensagem, aparece aqui.');
    return;
  }
  corpo.innerHTML = `<div class="lista">${itens.map((n, i) => {
    const quem = remetenteDe(n);
    const nome = quem.displayName || quem.username || quem.name || 'Alguém';
    return `<div class="linha linhaNotif${n.read === true ? '' : ' nova'}" role="button" tabindex="0" data-i="${i}">${avatar(quem, 44)}`
      + `<span class="textosPessoa"><b>${escapar(nome)}</b><small>${escapar(n.messagePreview || 'Nova notificação')}</small></span>`
      + `<span class="tempoNotif">${escapar(tempoAtras(n.createdAt))}</span></div>`;
  }).join('')}</div>`;
  for (const linha of $$('.linhaNotif', corpo)) linha.addEventListener('click', () => abrirNotificacao(itens[Number(linha.dataset.i)]));
}

export function abrirNotificacao(n) {
  if (!ehRegistro(n)) return;
  if (TIPOS_DO_FEED.includes(n.type)) { irPara('feed'); return; }
  if (TIPOS_DE_GRUPO.includes(n.type) && n.community) {
    const grupo = ehRegistro(n.community) ? n.community : { _id: n.community };
    ganchos.abrirGrupo({ ...grupo, _id: String(grupo._id ?? ''), name: n.communityName || grupo.name || '' });
    return;
  }
  if (n.type === 'community_post') { irPara('grupos'); return; }
  const id = ehRegistro(n.sender) ? n.sender._id : typeof n.sender === 'string' ? n.sender : null;
  if (id === null || id === undefined || id === '') return;
  buscarUsuario(id).then((d) => {
    const pessoa = ehRegistro(d) && ehRegistro(d.user) ? d.user : d;
    if (!ehRegistro(pessoa)) return;
    if (n.type === 'follow') abrirPessoa(pessoa);
    else ganchos.abrirConversa(pessoa);
  }, nada);
}
