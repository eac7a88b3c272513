// ---- hand control: the hand button and its options ----
// The hand button of the rail turns the gesture engine on and off: the first time through #modalMao, where the
// user picks the hands or the head (or the calibration, mao/calibracao.js); every later press toggles control in
// the last mode used. Turning on also opens the cursor window and starts its mirroring, when those exist.

import { definirEspelhoLigado, espelhoLigado } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, aviso, ic } from '../nucleo/ajudantes.js';
import { criarGesto } from './gesto.js';
import { abrirJanelaCursor, desligarEspelho, gesto, ligarEspelho } from './cursor.js';
import { abrirModal, fecharModais } from '../interface/modais.js';
import { abrirCalibrar } from './calibracao.js';

const CHAVE_MAO_OFERECIDA = 'qel_mao_oferecida_v1';
const CHAVE_DICA_GESTOS = 'qel_gestos_v2_vezes';
const DICA_GESTOS_VEZES = 3;
const DICA_GESTOS_DEPOIS_MS = 1800;
const DICA_GESTOS_MS = 7000;
const DICA_GESTOS = 'Mão aberta mexe · polegar no indicador clica · no dedo do meio abre o menu · fechar a mão pega e arrasta';
const OPCOES_MAO = [
  { modo: 'mao', icone: 'hand-left-outline', titulo: 'Mãos',
    texto: 'Mão aberta mexe o cursor. Polegar no indicador clica; no dedo do meio, abre o menu. Fechar a mão pega e arrasta. Juntar as pontas e abrir solta a tela.' },
  { modo: 'rosto', icone: 'happy-outline', titulo: 'Rosto', texto: 'Vire a cabeça pra mover, levante a sobrancelha pra clicar.' },
  { id: 'opCalibrar', icone: 'options-outline', titulo: 'Calibrar a mão', texto: '20 segundos: a Qel aprende como a sua mão faz cada gesto.' },
];

export let motorMaoProprio = null;
// The engine of this page: the one made with the cursor's callbacks when that exists, else one that only shows
// its status texts.
export function motorDaMao() {
  if (typeof gesto !== 'undefined' && gesto) return gesto;
  if (!motorMaoProprio && typeof criarGesto === 'function') motorMaoProprio = criarGesto({ aoAviso: aviso });
  return motorMaoProprio;
}

const lerLocal = (chave) => { try { return localStorage.getItem(chave); } catch (e) { return null; } };
export const gravarLocal = (chave, valor) => { try { localStorage.setItem(chave, valor); } catch (e) { /* storage refused: ignored */ } };

export function marcarBotaoMao(ligado) {
  const b = $('#botaoMao');
  if (b) b.classList.toggle('maoLigada', !!ligado);
}

function abrirCursorDaMao() {
  if (typeof abrirJanelaCursor === 'function') abrirJanelaCursor();
  if (!espelhoLigado && typeof ligarEspelho === 'function') ligarEspelho();
}

function fecharCursorDaMao() {
  if (typeof desligarEspelho === 'function') desligarEspelho();
  else definirEspelhoLigado(false);
  ganchos.fecharCursor();
}

function mostrarDicaGestos() {
  const vezes = Number(lerLocal(CHAVE_DICA_GESTOS)) || 0;
  if (vezes >= DICA_GESTOS_VEZES) return;
  gravarLocal(CHAVE_DICA_GESTOS, String(vezes + 1));
  setTimeout(() => aviso(DICA_GESTOS, DICA_GESTOS_MS), DICA_GESTOS_DEPOIS_MS);
}

export async function ligarMao(modo) {
  gravarLocal(CHAVE_MAO_OFERECIDA, '1');
  fecharModais();
  const g = motorDaMao();
  if (!g) return false;
  if (modo) await g.alternarModo(modo);
  const ok = g.estaLigado() || await g.ligar();
  marcarBotaoMao(ok);
  if (!ok) return false;
  if (g.modoAtual() === 'mao') mostrarDicaGestos();
  abrirCursorDaMao();
  return true;
}

export function desligarMao() {
  const g = motorDaMao();
  if (g) g.desligar();
  marcarBotaoMao(false);
  fecharCursorDaMao();
}

function aoBotaoMao() {
  const g = motorDaMao();
  if (g && g.estaLigado()) { desligarMao(); return; }
  if (lerLocal(CHAVE_MAO_OFERECIDA) !== '1') abrirModal('#modalMao');
  else ligarMao();
}

function montarOpcoesMao() {
  const caixa = $('#maoConteudo');
  if (!caixa || $('#listaModoMao')) return;
  const lista = document.createElement('div');
  lista.id = 'listaModoMao';
  for (const o of OPCOES_MAO) {
    const b = document.createElement('button');
    b.className = 'opcao';
    if (o.modo) b.dataset.modo = o.modo;
    if (o.id) b.id = o.id;
    b.innerHTML = `<span class="caixaIc">${ic(o.icone)}</span><span class="textoOpcao"><b></b><small></small></span>`;
    b.querySelector('b').textContent = o.titulo;
    b.querySelector('small').textContent = o.texto;
    b.addEventListener('click', () => (o.modo ? ligarMao(o.modo) : abrirCalibrar()));
    lista.appendChild(b);
  }
  caixa.appendChild(lista);
}

// For the other parts, which cannot assign an imported binding.
export function definirMotorMaoProprio(valor) { motorMaoProprio = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  montarOpcoesMao();
  $('#botaoMao')?.addEventListener('click', aoBotaoMao);
  Object.assign(ganchos, {
    desligarMao,
    maoLigada: () => { const g = motorDaMao(); return !!(g && g.estaLigado()); },
  });
}
