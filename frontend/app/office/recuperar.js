// ---- office tabs' recovery copies: at start, the changes an earlier run could not save are offered back ----
// An end nobody could hold (a signal, a page that stopped answering) leaves each office tab's unsaved changes in a
// recovery copy in the profile (src/office/recuperacao.hpp). At start each is offered in turn, oldest first:
// "Recuperar" opens it in an office tab bound to its file, the changes not saved (the file on disk stays as it was
// until the person saves); "Descartar" lets it go. Closing the question leaves the copy for the next start.

import { $, aviso, invocar, mensagemDe } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';
import { abrirModal, fecharModais } from '../interface/modais.js';

const RECUPERAR_DEPOIS_MS = 1500;
let recuperacoesNaFila = [];

function dataDaRecuperacao(ms) {
  try {
    return new Date(ms).toLocaleString('pt-BR', { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' });
  } catch {
    return '';
  }
}

function oferecerProximaRecuperacao() {
  const c = recuperacoesNaFila.shift();
  if (!c) return;
  const nome = String(c.nome || 'o documento');
  $('#recuperarTitulo').textContent = `Recuperar as alterações de ${nome}?`;
  const quando = c.quando ? dataDaRecuperacao(c.quando) : '';
  $('#recuperarTexto').textContent = (c.caminho
    ? 'A Qel foi fechada sem que as alterações neste arquivo fossem salvas. O arquivo ficou como estava; a cópia das alterações'
    : 'A Qel foi fechada sem que este documento fosse salvo. A cópia dele') + (quando ? ` é de ${quando}.` : ' ficou guardada.');
  const modal = $('#modalRecuperar');
  modal.dataset.id = c.id;
  abrirModal(modal);
  marcaPagina(`office: oferta de recuperação ${nome} ${centroNaPagina($('#recuperarSim'))} ${centroNaPagina($('#recuperarDescartar'))}`);
}

async function responderRecuperacao(recuperar) {
  const modal = $('#modalRecuperar');
  const id = modal.dataset.id;
  fecharModais();
  if (!id) return;
  delete modal.dataset.id;
  try {
    await invocar('office_recuperacao', { id, recuperar });
  } catch (e) {
    aviso('Não consegui ' + (recuperar ? 'recuperar' : 'descartar') + ' as alterações: ' + mensagemDe(e));
  }
  oferecerProximaRecuperacao();
}

async function oferecerRecuperacoes() {
  let lista;
  try { lista = await invocar('office_recuperacoes'); } catch { return; }
  if (!Array.isArray(lista) || !lista.length) return;
  recuperacoesNaFila = lista.filter((c) => c && typeof c.id === 'string');
  oferecerProximaRecuperacao();
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  $('#recuperarSim')?.addEventListener('click', () => responderRecuperacao(true));
  $('#recuperarDescartar')?.addEventListener('click', () => responderRecuperacao(false));
  if (qelHost.disponivel) setTimeout(oferecerRecuperacoes, RECUPERAR_DEPOIS_MS);
}
