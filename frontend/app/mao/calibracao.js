// ---- hand control: calibration ----
// About 20 seconds in five steps: the engine's measures of this user's hand in each gesture are sampled, and the
// engine's hand limits are set half-way between "touching" and "apart". Only while #modalCalibrar is open;
// closing it cancels silently, and the limits change only when all five steps finished with enough samples.

import { travadas } from '../nucleo/estado.js';
import { $, $$, aviso, escapar, sleep } from '../nucleo/ajudantes.js';
import { mensagemDeFalha } from '../abas/abas.js';
import { CHAVE_LIMITES, LIMITES } from './gesto-medidas.js';
import { abrirModal } from '../interface/modais.js';
import { gravarLocal, marcarBotaoMao, motorDaMao } from './mao.js';

// The state this part keeps (the others read it and set it through this part).
export let calibrando = false;

const PASSOS_CAL = [
  ['aberta', 'Mão aberta, relaxada', 'Do jeito que você mexe o cursor'],
  ['indicador', 'Polegar no indicador', 'Encoste e segure'],
  ['meio', 'Polegar no dedo do meio', 'Encoste e segure'],
  ['junta', 'As 5 pontas juntas', 'Junte as pontas dos dedos e segure'],
  ['fechada', 'Mão fechada', 'Feche a mão'],
];
const CAL_MS = 3200;
const CAL_IGNORA_MS = 900;
const CAL_AMOSTRA_MS = 80;
const CAL_MIN_AMOSTRAS = 5;
const CAL_FALHA_MS = 4000;
const CAL_POUCAS = 'a câmera perdeu a mão — tente de novo com mais luz';
const CAL_SEM_MAO = 'Mostre a mão pra câmera';
const CAL_CANCELADO = 'cancelado';

const quantil = (v, q) => {
  if (!v.length) return NaN;
  const o = [...v].sort((a, b) => a - b);
  return o[Math.min(o.length - 1, Math.floor(q * o.length))];
};
export const limitar = (v, a, b) => Math.min(b, Math.max(a, v));
const com2casas = (v) => Math.round(v * 100) / 100;

function montarCalibrar() {
  const caixa = $('#calibrarConteudo');
  if (!caixa || $('#calPasso')) return;
  caixa.innerHTML = '<div class="calibrar"><b id="calPasso"></b><p id="calDica"></p>' +
    '<div class="calBarra"><div id="calProgresso"></div></div><div id="calPontos"></div>' +
    '<p id="calResultado" hidden></p><button id="calComecar"></button></div>';
  $('#calComecar').addEventListener('click', () => { calibrarMao(); });
}

function pintarPontosCal(atual) {
  $$('#calPontos i').forEach((p, i) => {
    p.classList.toggle('feito', i < atual);
    p.classList.toggle('agora', i === atual);
  });
}

export function abrirCalibrar() {
  montarCalibrar();
  $('#calResultado').hidden = true;
  $('#calPasso').textContent = 'Pronto pra começar?';
  $('#calDica').textContent = 'Deixe a mão na frente da câmera. Nada vai ser clicado enquanto calibra.';
  $('#calProgresso').style.width = '0%';
  $('#calPontos').replaceChildren(...PASSOS_CAL.map(() => document.createElement('i')));
  const b = $('#calComecar');
  b.hidden = false;
  b.textContent = 'Começar';
  abrirModal('#modalCalibrar');
}

const calibrarAberto = () => !!$('#modalCalibrar')?.classList.contains('aberto');

export async function calibrarMao() {
  const g = motorDaMao();
  if (!g) return;
  if (!g.estaLigado() || g.modoAtual() !== 'mao') {
    await g.alternarModo('mao');
    const ok = g.estaLigado() || await g.ligar();
    marcarBotaoMao(ok);
    if (!ok) return;
  }
  calibrando = true;
  $('#calComecar').hidden = true;
  try {
    const amostras = {};
    for (let i = 0; i < PASSOS_CAL.length; i++) {
      const [chave, titulo, dica] = PASSOS_CAL[i];
      pintarPontosCal(i);
      $('#calPasso').textContent = titulo;
      $('#calDica').textContent = dica;
      const lista = [];
      amostras[chave] = lista;
      let contado = 0;
      let antes = performance.now();
      while (contado < CAL_MS) {
        await sleep(CAL_AMOSTRA_MS);
        if (!calibrarAberto()) throw CAL_CANCELADO;
        const agora = performance.now();
        const passou = agora - antes;
        antes = agora;
        const m = g.medidas();
        if (!m) { $('#calDica').textContent = CAL_SEM_MAO; continue; }
        $('#calDica').textContent = dica;
        contado += passou;
        if (contado > CAL_IGNORA_MS) lista.push(m);
        $('#calProgresso').style.width = `${Math.min(100, ((i + contado / CAL_MS) / PASSOS_CAL.length) * 100)}%`;
      }
    }
    pintarPontosCal(PASSOS_CAL.length);
    mostrarResultadoCal(aplicarCalibracao(amostras));
  } catch (e) {
    if (e !== CAL_CANCELADO) aviso('Não deu pra calibrar: ' + mensagemDeFalha(e), CAL_FALHA_MS);
  } finally {
    calibrando = false;
  }
}

// The new limits from the samples of the five steps ({aberta: [medidas...], indicador: [...], ...}).
export function aplicarCalibracao(amostras) {
  const v = (passo, campo) => (amostras[passo] || []).map((a) => a && a[campo]).filter(Number.isFinite);
  const q = quantil;
  const exigidos = [v('aberta', 'rI'), v('indicador', 'rI'), v('meio', 'rM'), v('junta', 'espMaior'), v('fechada', 'fech')];
  if (exigidos.some((l) => l.length < CAL_MIN_AMOSTRAS)) throw new Error(CAL_POUCAS);
  const toque = Math.max(q(v('indicador', 'rI'), 0.75), q(v('meio', 'rM'), 0.75));
  const solto = Math.min(q(v('aberta', 'rI'), 0.1), q(v('aberta', 'rM'), 0.1));
  const pincaEntra = limitar(Math.max((toque + solto) / 2, toque * 1.15), 0.2, 0.75);
  const pincaSai = pincaEntra + 0.12;
  const sepIndicador = q(v('indicador', 'rM'), 0.25) / Math.max(0.01, q(v('indicador', 'rI'), 0.75));
  const sepMeio = q(v('meio', 'rI'), 0.25) / Math.max(0.01, q(v('meio', 'rM'), 0.75));
  const sep = Math.min(sepIndicador, sepMeio);
  const menuPeloMeio = sep >= 1.3 && q(v('meio', 'rI'), 0.25) > pincaEntra;
  const pincaVencedor = limitar(sep * 0.75, 1.25, 2);
  const florJunta = limitar(q(v('junta', 'espMaior'), 0.9) + 0.05, 0.2, 0.7);
  const florAbre = limitar((q(v('aberta', 'espMedia'), 0.5) - q(v('junta', 'espMedia'), 0.5)) * 0.6, 0.1, 0.35);
  const fechadaEntra = limitar(q(v('fechada', 'fech'), 0.25) - 0.05, 0.55, 0.9);
  const fechadaSai = limitar(Math.max(q(v('aberta', 'fech'), 0.9) + 0.08, fechadaEntra - 0.35), 0.25, fechadaEntra - 0.15);
  const novos = { fechadaEntra, fechadaSai, pincaEntra, pincaSai, pincaVencedor, florJunta, florAbre, menuPeloMeio };
  Object.assign(LIMITES, novos);
  gravarLocal(CHAVE_LIMITES, JSON.stringify(LIMITES));
  const resumo = { sepIndicador, sepMeio, toque, solto, ...novos };
  for (const [k, x] of Object.entries(resumo)) if (typeof x === 'number') resumo[k] = com2casas(x);
  travadas.push({ t: Date.now(), ms: 0, tipo: 'calibracao', vista: JSON.stringify(resumo) });
  return { ...novos, sep };
}

function mostrarResultadoCal(r) {
  $('#calPasso').textContent = 'Pronto!';
  $('#calDica').textContent = 'Já está valendo.';
  $('#calProgresso').style.width = '100%';
  const res = $('#calResultado');
  res.hidden = false;
  if (r.menuPeloMeio) {
    res.textContent = 'Polegar no indicador clica e polegar no dedo do meio abre o menu — a câmera separa bem os dois na sua mão.';
  } else {
    const sep = Number(r.sep).toFixed(1).replace('.', ',');
    res.innerHTML = `A câmera <b>mistura o indicador com o dedo do meio</b> na sua mão (separação ${escapar(sep)}x). ` +
      'Pra não clicar errado, o menu pelo dedo do meio ficou <b>desligado</b>; polegar no indicador continua clicando.';
  }
  const b = $('#calComecar');
  b.hidden = false;
  b.textContent = 'Calibrar de novo';
}

// For the other parts, which cannot assign an imported binding.
export function definirCalibrando(valor) { calibrando = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  montarCalibrar();
}
