// ---- the live preview of a tab under the pointer: a see-through window over the strip that clicks pass through ----

import { ICONES_RESERVA, ICONES_SERVICO, janelaAtual } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $$, host, invocar } from '../nucleo/ajudantes.js';
import { abaPorId, fundoDoApp } from './abas.js';
import { corSiteValida, lerCores, tintaPara } from './cores.js';

const PREVIA_ROTULO = 'previa';
const PREVIA_FORA = -4000;
const PREVIA_LARGURA = 300;
const PREVIA_ALTURA = 220;
const PREVIA_CRIAR_MS = 2500;
const PREVIA_PAIRAR_MS = 450;
const PREVIA_RECOLHER_MS = 200;
// Its window is a web process of its own: kept while the preview is used now and then, let go once it has rested
// out of sight this long (the next rest on a tab makes it again).
const PREVIA_SOLTAR_MS = 30000;

let previaJanela = null;     // the window's handle, once made
let previaFazendo = null;    // the promise of its making
let previaAba = null;        // the label of the hovered tab
let previaT = null;
let previaRecolherT = null;
let previaSoltarT = null;
let previaSoltando = null;   // the promise of its window's end, while it ends (its label is not free before)

// Made once, on first use. The window exists before its page has loaded, and an event sent before the page
// listens is lost: the page says when it listens ("previa-pronta"). Neither the creation nor that word may take
// longer than the wait; a window made without the word is used anyway.
function garantirPrevia() {
  clearTimeout(previaSoltarT);
  if (previaJanela) return Promise.resolve(previaJanela);
  if (previaFazendo) return previaFazendo;
  if (previaSoltando) return previaSoltando.then(garantirPrevia);
  let avisou = null;
  const pronta = new Promise((ok) => { avisou = ok; });
  const parar = qelHost.ouvir('previa-pronta', () => avisou(true)).catch(() => nada);
  const prazo = new Promise((ok) => setTimeout(() => ok(null), PREVIA_CRIAR_MS));
  const criar = qelHost.criarJanela(PREVIA_ROTULO, {
    pagina: 'previa.html?servico=' + encodeURIComponent(ICONES_SERVICO) + '&reserva=' + encodeURIComponent(ICONES_RESERVA),
    x: PREVIA_FORA, y: PREVIA_FORA, largura: PREVIA_LARGURA, altura: PREVIA_ALTURA,
    transparente: true, decorada: false, sempreNoTopo: true, naBarraDeTarefas: false, focada: false,
    redimensionavel: false, sombra: false,
  }).then(async (j) => {
    await j.ignorarCursor(true).catch(nada);
    previaJanela = j;
    return j;
  });
  previaFazendo = Promise.race([criar, prazo])
    .then(async (j) => { if (j) await Promise.race([pronta, prazo]); return j; })
    .catch(() => null)
    .finally(() => { previaFazendo = null; parar.then((f) => f()); });
  return previaFazendo;
}

// The hovered tab's button as the strip has it now. The strip is drawn anew whole, and a button taken out of it
// never hears the pointer leave (and measures as a zero rectangle at the page's corner): its successor counts only
// while the pointer is on it. Null when the tab's button is not under the pointer.
function botaoDaPrevia(rotulo, botao) {
  if (botao && botao.isConnected) return botao;
  const novo = $$('#abas .aba').find((b) => b.dataset.rotulo === rotulo);
  return novo && novo.matches(':hover') ? novo : null;
}

export async function mostrarPrevia(aba, botao) {
  const rotulo = aba.id;
  try {
    const [janela, foto] = await Promise.all([garantirPrevia(), invocar('aba_foto', { rotulo }).catch(() => null)]);
    if (!janela || !foto || previaAba !== rotulo) return;
    const h = host(aba.url);
    const guardada = lerCores()[h];
    const cor = corSiteValida(guardada) ? guardada.topo : fundoDoApp();
    const [pos, escala] = await Promise.all([janelaAtual.posicaoInterna(), janelaAtual.fatorEscala()]);
    if (previaAba !== rotulo) return;
    const alvo = botaoDaPrevia(rotulo, botao);
    if (!alvo) { esconderPrevia(); return; }
    const r = alvo.getBoundingClientRect();
    const f = escala || 1;
    clearTimeout(previaRecolherT);
    await janela.mover(pos.x / f + r.left - 10, pos.y / f + r.bottom + 2);
    await janela.emitir('qel-previa', { foto, host: h, cor, tinta: tintaPara(cor) });
  } catch { /* no preview this time */ }
}

function esconderPrevia() {
  previaAba = null;
  clearTimeout(previaT);
  previaT = null;
  if (!previaJanela) return;
  const janela = previaJanela;
  janela.emitir('qel-previa', {}).catch(nada);
  clearTimeout(previaRecolherT);
  previaRecolherT = setTimeout(() => {
    if (previaAba) return;
    janela.mover(PREVIA_FORA, PREVIA_FORA).catch(nada);
    clearTimeout(previaSoltarT);
    previaSoltarT = setTimeout(soltarPrevia, PREVIA_SOLTAR_MS);
  }, PREVIA_RECOLHER_MS);
}

function soltarPrevia() {
  if (previaAba || !previaJanela || previaFazendo) return;
  const janela = previaJanela;
  previaJanela = null;
  previaSoltando = janela.destruir().catch(nada).finally(() => { previaSoltando = null; });
}

// Resting on a tab button for a moment shows its preview; leaving it or pressing on it hides the preview.
export function ligarPrevia(botao, rotulo) {
  botao.addEventListener('mouseenter', () => {
    previaAba = rotulo;
    clearTimeout(previaSoltarT);
    clearTimeout(previaT);
    previaT = setTimeout(() => {
      const aba = abaPorId(rotulo);
      if (aba && previaAba === rotulo) mostrarPrevia(aba, botao);
    }, PREVIA_PAIRAR_MS);
  });
  botao.addEventListener('mouseleave', esconderPrevia);
  botao.addEventListener('mousedown', esconderPrevia);
}

// After the strip is drawn anew: a preview whose tab's button is no longer under the pointer goes away, since the
// button it was shown for was taken out before the pointer left it.
function conferirPrevia() {
  if (previaAba && !botaoDaPrevia(previaAba, null)) esconderPrevia();
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  addEventListener('blur', esconderPrevia);
  Object.assign(ganchos, { esconderPrevia, conferirPrevia });
}
