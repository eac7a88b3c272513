// ---- the trail view: a vertical time line, steps on both sides, filled live and reconciled with the final trail ----

import { ligarAbrir, vazioHtml } from '../nucleo/ajudantes.js';
import {
  botaoFonte, definirItensTrilha, definirTrilhaNaTela, elemento, elIcone, itensTrilha, listaDe, rotuloTipoTrilha,
  textoDe, trilhaNaTela, urlWeb,
} from './trilha.js';
import { esvaziarMontagem, observarMontagem } from './montagem.js';
import { abrirMarco, fecharMarco } from './marco.js';

const TEXTO_MONTANDO_TRILHA = 'Montando a linha do tempo…';
const TRILHA_VAZIA = 'Não há marcos suficientes pra montar esta linha do tempo.';
const TRILHA_VAZIA_DETALHE = 'Volte e veja as outras respostas.';
const ITENS_MARCO_MOSTRADOS = 3;

// The side of a step's item from its key alone, so that a step keeps its side whatever order steps arrive in:
// h = h × 31 + (first UTF-16 unit of each code point), as a signed 32-bit integer; odd goes right.
export function ladoDe(chave) {
  let h = 7;
  for (const c of String(chave)) h = (Math.imul(h, 31) + c.charCodeAt(0)) | 0;
  return (h & 1) === 1 ? 'direita' : 'esquerda';
}

// A step's ordering value; a missing one (the back end writes a value that is not finite as null) goes last.
const ordemDe = (passo) => (passo && typeof passo.ordem === 'number' && Number.isFinite(passo.ordem) ? passo.ordem : Infinity);

export function pintarTrilhaViva(viva) {
  const corpo = document.getElementById('trilhaCorpo');
  if (!corpo) return;
  definirTrilhaNaTela(viva);
  fecharMarco();
  esvaziarMontagem();
  definirItensTrilha(new Map());
  const cab = viva.cab || {};
  const cabecalho = elemento('header', 'cabTrilha');
  const imagem = urlWeb(cab.imagem);
  if (imagem) {
    const img = elemento('img', 'imagemTrilha');
    img.alt = '';
    img.src = imagem;
    cabecalho.append(img);
  }
  const textos = elemento('div', 'textosCabTrilha');
  const tipo = elemento('div', 'tipoTrilha');
  tipo.append(elIcone('git-commit-outline'), elemento('span', '', rotuloTipoTrilha(cab.tipo)));
  textos.append(tipo, elemento('h1', 'tituloTrilha', textoDe(cab.titulo)));
  if (textoDe(cab.descricao)) textos.append(elemento('p', 'descricaoTrilha', textoDe(cab.descricao)));
  cabecalho.append(textos);
  const lista = elemento('ol', 'linhaTempo');
  lista.id = 'linhaTempoViva';
  const fontes = elemento('footer', 'fontesTrilha');
  fontes.id = 'fontesTrilhaViva';
  const partes = [cabecalho, lista];
  if (!viva.pronta) partes.push(elemento('div', 'montandoTrilha', TEXTO_MONTANDO_TRILHA));
  partes.push(fontes);
  corpo.replaceChildren(...partes);
  const vista = document.getElementById('v-trilha');
  if (vista) vista.scrollTop = 0;
  cabecalho.classList.add('esperando');
  observarMontagem(cabecalho, -Infinity);
  const passos = [...viva.passos.values()].sort((a, b) => ordemDe(a) - ordemDe(b));
  for (const passo of passos) inserirMarco(passo);
  if (viva.pronta) {
    if (viva.semTrilha) terminarTelaSemTrilha();
    else preencherFontesTrilha(viva);
  }
}

function cartaoDoMarco(passo) {
  const cartao = elemento('div', 'cartaoMarco');
  const foto = urlWeb(passo.foto && passo.foto.url);
  if (foto) cartao.append(fotoDoMarco(foto));
  const quando = elemento('div', 'quandoMarco', textoDe(passo.quando));
  const duvida = textoDe(passo.duvida);
  if (duvida) {
    const selo = elemento('span', 'seloDuvida', 'Informação possivelmente imprecisa');
    selo.title = duvida;
    quando.append(selo);
  }
  cartao.append(quando, elemento('b', 'tituloMarco', textoDe(passo.titulo)));
  if (textoDe(passo.resumo)) cartao.append(elemento('p', 'resumoMarco', textoDe(passo.resumo)));
  const itens = listaDe(passo.itens).map(textoDe);
  if (itens.length) {
    const mostrados = itens.slice(0, ITENS_MARCO_MOSTRADOS).join(' · ');
    cartao.append(elemento('p', 'itensMarco', itens.length > ITENS_MARCO_MOSTRADOS ? mostrados + ' …' : mostrados));
  }
  return cartao;
}

function fotoDoMarco(url) {
  const img = elemento('img', 'fotoMarco');
  img.alt = '';
  img.loading = 'lazy';
  img.src = url;
  return img;
}

// Puts the item at its place by ordem: before the first item whose ordem is greater (after equal ones).
function porNoLugar(lista, item) {
  const depois = Array.from(lista.children).find((outro) => outro !== item && outro.ordemMarco > item.ordemMarco);
  if (depois) lista.insertBefore(item, depois);
  else lista.append(item);
}

export function inserirMarco(passo) {
  const lista = document.getElementById('linhaTempoViva');
  if (!lista || itensTrilha.has(passo.chave)) return;
  const item = elemento('li', 'marco esperando ' + ladoDe(passo.chave));
  item.ordemMarco = ordemDe(passo);
  item.append(elemento('span', 'pontoMarco'), cartaoDoMarco(passo));
  item.addEventListener('click', () => {
    const atual = (trilhaNaTela && trilhaNaTela.passos.get(passo.chave)) || passo;
    abrirMarco(atual);
  });
  porNoLugar(lista, item);
  itensTrilha.set(passo.chave, item);
  observarMontagem(item, item.ordemMarco);
}

// A photo that came late goes at the start of the step's card, unless the card already shows one.
export function porFotoNoMarco(passo) {
  const item = itensTrilha.get(passo.chave);
  const url = urlWeb(passo.foto && passo.foto.url);
  if (!item || !url) return;
  const cartao = item.querySelector('.cartaoMarco');
  if (!cartao || cartao.querySelector('img')) return;
  cartao.prepend(fotoDoMarco(url));
}

function tirarIndicadorTrilha() {
  const corpo = document.getElementById('trilhaCorpo');
  const indicador = corpo && corpo.querySelector('.montandoTrilha');
  if (indicador) indicador.remove();
}

export function terminarTelaSemTrilha() {
  tirarIndicadorTrilha();
  const lista = document.getElementById('linhaTempoViva');
  if (!lista || lista.children.length || lista.nextElementSibling?.classList.contains('vazioTrilha')) return;
  const vazio = elemento('div', 'vazioTrilha');
  vazio.innerHTML = vazioHtml(TRILHA_VAZIA, TRILHA_VAZIA_DETALHE);
  lista.after(vazio);
}

function preencherFontesTrilha(viva) {
  const rodape = document.getElementById('fontesTrilhaViva');
  if (!rodape) return;
  const partes = ['Fontes: '];
  listaDe(viva.cab && viva.cab.fontes).forEach((f, i) => {
    if (i) partes.push(' · ');
    partes.push(botaoFonte(f));
  });
  rodape.replaceChildren(...partes);
  ligarAbrir(rodape);
}

// The final trail against what was shown live: gone steps leave, corrected ones are drawn again (and move when
// their ordem changed), missing ones come in.
export function reconciliarTela(viva) {
  const lista = document.getElementById('linhaTempoViva');
  for (const [chave, item] of itensTrilha) {
    if (!viva.passos.has(chave)) { item.remove(); itensTrilha.delete(chave); }
  }
  for (const passo of viva.passos.values()) {
    const item = itensTrilha.get(passo.chave);
    if (!item || !passo.corrigido) continue;
    item.querySelector('.cartaoMarco').replaceWith(cartaoDoMarco(passo));
    item.ordemMarco = ordemDe(passo);
    if (lista) porNoLugar(lista, item);
  }
  for (const passo of viva.passos.values()) if (!itensTrilha.has(passo.chave)) inserirMarco(passo);
  tirarIndicadorTrilha();
  preencherFontesTrilha(viva);
}
