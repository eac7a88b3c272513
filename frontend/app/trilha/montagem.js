// ---- the trail view's assembly: each block (the header, each step's card) flies in as a cloud of squares ----
// A block joins the queue when a tenth of it scrolls into the trail view; the queue runs by ordem, one block
// started at a time. A block is drawn once into an off-screen canvas (its background, images, words and border
// as the page laid them out), cut into about 1,400 squares, and the squares fly from random places into the
// block's own place on one canvas laid over the view; then the real block shows and the squares fade out.

import { vistaAtual } from '../interface/navegacao.js';
import { elemento, semMovimento, TRILHA_EASE } from './trilha.js';

const MONTAR_FRACAO_VISIVEL = 0.1;
const MONTAR_PROXIMO_MS = 280;
const MONTAR_PROXIMO_CHEIO_MS = 110;
const MONTAR_FILA_CHEIA = 8;
const PONTO_ATRASO_MS = 500;
const PONTO_POP_MS = 700;
const MONTAR_FADE_MS = 300;
const QUADRADOS_POR_BLOCO = 1400;
const QUADRADO_MIN_PX = 5;
const QUADRADO_VOO_MS = 1350;
const QUADRADO_ATRASO_COLUNA_MS = 320;
const QUADRADO_ATRASO_SORTE_MS = 380;
const QUADRADOS_SUMIR_MS = 320;
// Start offsets: a share of the window's size, depth in pixels before the projection, rotations in radians.
const QUADRADO_DESVIO = 0.8;
const QUADRADO_Z_MIN = -350;
const QUADRADO_Z_MAX = 1550;
const QUADRADO_GIRO_XY = 4.5;
const QUADRADO_GIRO_Z = 3;
const QUADRADO_FOCO_PX = 1000;
const QUADRADO_SOBRA_PX = 0.6;
const SOMBRA_MIN = 0.03;
const MONTAGEM_ESCALA_MAX = 2;
// Font metrics when the canvas cannot tell: shares of the font size.
const ASCENDENTE_PADRAO = 0.8;
const DESCENDENTE_PADRAO = 0.2;

let observadorMontagem = null;
export let filaMontagem = [];
let montagemTimer = null;
// The blocks in flight: { bloco, foto (canvas), escala, quadrados, inicio, duracao, pousou }.
export let blocosVoando = [];
export let telaQuadrados = null;
let quadroMontagem = null;

const ladoDoQuadrado = (largura, altura) => Math.max(QUADRADO_MIN_PX, Math.round(Math.sqrt((largura * altura) / QUADRADOS_POR_BLOCO)));
const escalaDaMontagem = () => Math.min(MONTAGEM_ESCALA_MAX, window.devicePixelRatio || 1);
const sorteEntre = (limite) => (Math.random() * 2 - 1) * limite;
const compararOrdem = (a, b) => (a.ordemMontagem > b.ordemMontagem) - (a.ordemMontagem < b.ordemMontagem);

export function observarMontagem(el, ordem) {
  el.ordemMontagem = ordem;
  if (typeof IntersectionObserver !== 'function') { entrarNaFila([el]); return; }
  if (!observadorMontagem) {
    observadorMontagem = new IntersectionObserver(vistosMontagem, { root: document.getElementById('v-trilha'), threshold: MONTAR_FRACAO_VISIVEL });
  }
  observadorMontagem.observe(el);
}

function vistosMontagem(entradas, observador) {
  if (observador !== observadorMontagem) return;
  const vistos = [];
  for (const e of entradas) {
    if (!e.isIntersecting || e.intersectionRatio < MONTAR_FRACAO_VISIVEL * 0.99) continue;
    observador.unobserve(e.target);
    vistos.push(e.target);
  }
  entrarNaFila(vistos);
}

function entrarNaFila(elementos) {
  if (!elementos.length) return;
  filaMontagem.push(...elementos);
  filaMontagem.sort(compararOrdem);
  if (!montagemTimer) proximaMontagem();
}

// One item now; the next one 280 ms later (110 ms while more than 8 wait).
function proximaMontagem() {
  montagemTimer = null;
  const el = filaMontagem.shift();
  if (!el) return;
  montarItem(el);
  montagemTimer = setTimeout(proximaMontagem, filaMontagem.length > MONTAR_FILA_CHEIA ? MONTAR_PROXIMO_CHEIO_MS : MONTAR_PROXIMO_MS);
}

function montarItem(el) {
  if (!el.isConnected) return;
  el.classList.remove('esperando');
  const ponto = el.querySelector(':scope > .pontoMarco');
  if (ponto && !semMovimento()) {
    ponto.animate([{ transform: 'scale(0)' }, { transform: 'scale(1.4)' }, { transform: 'scale(1)' }],
      { duration: PONTO_POP_MS, delay: PONTO_ATRASO_MS, easing: TRILHA_EASE, fill: 'backwards' });
  }
  montarEmQuadrados(el.querySelector(':scope > .cartaoMarco') || el);
}

// Leaving or painting the view again: nothing waits, nothing flies, every block shows as it is.
export function esvaziarMontagem() {
  if (observadorMontagem) observadorMontagem.disconnect();
  observadorMontagem = null;
  filaMontagem = [];
  clearTimeout(montagemTimer);
  montagemTimer = null;
  for (const b of blocosVoando) b.bloco.classList.remove('voando');
  blocosVoando = [];
  pararQuadros();
}

function montarEmQuadrados(bloco) {
  if (semMovimento()) {
    bloco.animate([{ opacity: 0 }, { opacity: 1 }], { duration: MONTAR_FADE_MS });
    return;
  }
  const r = bloco.getBoundingClientRect();
  if (r.width < 1 || r.height < 1 || vistaAtual !== 'trilha') return;
  const escala = escalaDaMontagem();
  const foto = fotografarBloco(bloco, r, escala);
  const lado = ladoDoQuadrado(r.width, r.height);
  const colunas = Math.ceil(r.width / lado);
  const linhas = Math.ceil(r.height / lado);
  const quadrados = [];
  let duracao = 0;
  for (let l = 0; l < linhas; l++) {
    for (let c = 0; c < colunas; c++) {
      const q = {
        x: c * lado, y: l * lado, w: Math.min(lado, r.width - c * lado), h: Math.min(lado, r.height - l * lado),
        dx: sorteEntre(QUADRADO_DESVIO * window.innerWidth), dy: sorteEntre(QUADRADO_DESVIO * window.innerHeight),
        dz: QUADRADO_Z_MIN + Math.random() * (QUADRADO_Z_MAX - QUADRADO_Z_MIN),
        rx: sorteEntre(QUADRADO_GIRO_XY), ry: sorteEntre(QUADRADO_GIRO_XY), rz: sorteEntre(QUADRADO_GIRO_Z),
        atraso: (c / colunas) * QUADRADO_ATRASO_COLUNA_MS + Math.random() * QUADRADO_ATRASO_SORTE_MS,
      };
      duracao = Math.max(duracao, q.atraso + QUADRADO_VOO_MS);
      quadrados.push(q);
    }
  }
  bloco.classList.add('voando');
  blocosVoando.push({ bloco, foto, escala, quadrados, inicio: performance.now(), duracao, pousou: null });
  if (!quadroMontagem) quadroMontagem = requestAnimationFrame(quadroDaMontagem);
}

// ---- the snapshot ----

// A corner radius as a length; a percentage is taken of the smaller side.
function raioDe(valor, largura, altura) {
  const texto = String(valor || '0').split(' ')[0];
  const n = parseFloat(texto) || 0;
  return texto.endsWith('%') ? (n / 100) * Math.min(largura, altura) : n;
}

function caminhoArredondado(ctx, x, y, w, h, raio) {
  const r = Math.max(0, Math.min(raio, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export const transparente = (cor) => !cor || cor === 'transparent' || /rgba\([^)]*,\s*0\)\s*$/.test(cor);

function fotografarBloco(bloco, r, escala) {
  const tela = document.createElement('canvas');
  tela.width = Math.max(1, Math.ceil(r.width * escala));
  tela.height = Math.max(1, Math.ceil(r.height * escala));
  const ctx = tela.getContext('2d');
  ctx.scale(escala, escala);
  const estilo = getComputedStyle(bloco);
  caminhoArredondado(ctx, 0, 0, r.width, r.height, raioDe(estilo.borderTopLeftRadius, r.width, r.height));
  ctx.clip();
  if (!transparente(estilo.backgroundColor)) {
    ctx.fillStyle = estilo.backgroundColor;
    ctx.fillRect(0, 0, r.width, r.height);
  }
  for (const img of bloco.querySelectorAll('img')) desenharImagem(ctx, img, r);
  desenharPalavras(ctx, bloco, r);
  const borda = parseFloat(estilo.borderTopWidth) || 0;
  if (borda > 0) {
    ctx.lineWidth = borda;
    ctx.strokeStyle = estilo.borderTopColor;
    caminhoArredondado(ctx, borda / 2, borda / 2, r.width - borda, r.height - borda, raioDe(estilo.borderTopLeftRadius, r.width, r.height));
    ctx.stroke();
  }
  return tela;
}

// A loaded image at its place, cover-fitted inside its own rounded clip.
function desenharImagem(ctx, img, r) {
  if (!img.complete || !img.naturalWidth || !img.naturalHeight) return;
  const ir = img.getBoundingClientRect();
  if (ir.width < 1 || ir.height < 1) return;
  const x = ir.left - r.left;
  const y = ir.top - r.top;
  const escala = Math.max(ir.width / img.naturalWidth, ir.height / img.naturalHeight);
  const w = ir.width / escala;
  const h = ir.height / escala;
  ctx.save();
  caminhoArredondado(ctx, x, y, ir.width, ir.height, raioDe(getComputedStyle(img).borderTopLeftRadius, ir.width, ir.height));
  ctx.clip();
  try {
    ctx.drawImage(img, (img.naturalWidth - w) / 2, (img.naturalHeight - h) / 2, w, h, x, y, ir.width, ir.height);
  } catch { /* an image the canvas cannot draw stays out of the snapshot */ }
  ctx.restore();
}

// Every word of every visible text, where the page laid it out, in its font and colour, centred vertically on
// the font's ascent and descent.
function desenharPalavras(ctx, bloco, r) {
  const andar = document.createTreeWalker(bloco, NodeFilter.SHOW_TEXT);
  const faixa = document.createRange();
  for (let no = andar.nextNode(); no; no = andar.nextNode()) {
    const pai = no.parentElement;
    if (!pai) continue;
    const estilo = getComputedStyle(pai);
    if (estilo.visibility !== 'visible' || estilo.display === 'none') continue;
    const tamanho = parseFloat(estilo.fontSize) || 14;
    ctx.font = `${estilo.fontStyle} ${estilo.fontWeight} ${estilo.fontSize} ${estilo.fontFamily}`;
    ctx.fillStyle = estilo.color;
    ctx.textBaseline = 'alphabetic';
    for (const m of no.data.matchAll(/\S+/g)) {
      faixa.setStart(no, m.index);
      faixa.setEnd(no, m.index + m[0].length);
      const caixa = faixa.getClientRects()[0];
      if (!caixa || caixa.width === 0) continue;
      const medida = ctx.measureText(m[0]);
      const sobe = medida.fontBoundingBoxAscent || ASCENDENTE_PADRAO * tamanho;
      const desce = medida.fontBoundingBoxDescent || DESCENDENTE_PADRAO * tamanho;
      const base = caixa.top - r.top + caixa.height / 2 + (sobe - desce) / 2;
      ctx.fillText(m[0], caixa.left - r.left, base);
    }
  }
}

// ---- the flight, frame by frame, on one canvas over the view ----

function telaDaMontagem(vista) {
  if (!telaQuadrados) {
    telaQuadrados = elemento('canvas', 'telaQuadrados');
    document.body.append(telaQuadrados);
  }
  const r = vista.getBoundingClientRect();
  const escala = escalaDaMontagem();
  Object.assign(telaQuadrados.style, { left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px' });
  const w = Math.max(1, Math.round(r.width * escala));
  const h = Math.max(1, Math.round(r.height * escala));
  if (telaQuadrados.width !== w || telaQuadrados.height !== h) { telaQuadrados.width = w; telaQuadrados.height = h; }
  const ctx = telaQuadrados.getContext('2d');
  ctx.setTransform(escala, 0, 0, escala, 0, 0);
  ctx.clearRect(0, 0, r.width, r.height);
  return { ctx, r };
}

function pararQuadros() {
  if (quadroMontagem) cancelAnimationFrame(quadroMontagem);
  quadroMontagem = null;
  if (telaQuadrados) telaQuadrados.remove();
  telaQuadrados = null;
}

function quadroDaMontagem() {
  quadroMontagem = null;
  const agora = performance.now();
  const vista = document.getElementById('v-trilha');
  if (!vista || vistaAtual !== 'trilha') {
    for (const b of blocosVoando) b.bloco.classList.remove('voando');
    blocosVoando = [];
  }
  if (!blocosVoando.length) { pararQuadros(); return; }
  const { ctx, r } = telaDaMontagem(vista);
  blocosVoando = blocosVoando.filter((b) => desenharBloco(ctx, b, agora, r));
  if (blocosVoando.length) quadroMontagem = requestAnimationFrame(quadroDaMontagem);
  else pararQuadros();
}

// Draws one block's squares; false once the block is done (landed and faded, or gone from the page).
function desenharBloco(ctx, b, agora, vista) {
  if (!b.bloco.isConnected) return false;
  let alfa = 1;
  const passado = agora - b.inicio;
  if (passado >= b.duracao) {
    if (b.pousou === null) { b.pousou = agora; b.bloco.classList.remove('voando'); }
    alfa = 1 - (agora - b.pousou) / QUADRADOS_SUMIR_MS;
    if (alfa <= 0) return false;
  }
  const br = b.bloco.getBoundingClientRect();
  const ox = br.left - vista.left;
  const oy = br.top - vista.top;
  const cx = vista.width / 2;
  const cy = vista.height / 2;
  for (const q of b.quadrados) {
    const t = Math.min(1, (passado - q.atraso) / QUADRADO_VOO_MS);
    if (t <= 0) continue;
    const k = (1 - t) ** 4;
    const p = QUADRADO_FOCO_PX / (QUADRADO_FOCO_PX + q.dz * k);
    const x = cx + (ox + q.x + q.w / 2 + q.dx * k - cx) * p;
    const y = cy + (oy + q.y + q.h / 2 + q.dy * k - cy) * p;
    const fx = Math.cos(q.ry * k);
    const fy = Math.cos(q.rx * k);
    const w = q.w + QUADRADO_SOBRA_PX;
    const h = q.h + QUADRADO_SOBRA_PX;
    ctx.save();
    ctx.globalAlpha = alfa * Math.min(1, 3 * t);
    ctx.translate(x, y);
    ctx.rotate(q.rz * k);
    ctx.scale(p * fx, p * fy);
    ctx.drawImage(b.foto, q.x * b.escala, q.y * b.escala, q.w * b.escala, q.h * b.escala, -w / 2, -h / 2, w, h);
    const sombra = (1 - Math.abs(fx * fy)) * 0.5;
    if (sombra > SOMBRA_MIN) {
      ctx.globalAlpha *= sombra;
      ctx.fillStyle = '#000';
      ctx.fillRect(-w / 2, -h / 2, w, h);
    }
    ctx.restore();
  }
  return true;
}

// For the other parts, which cannot assign an imported binding.
export function definirFilaMontagem(valor) { filaMontagem = valor; return valor; }
export function definirBlocosVoando(valor) { blocosVoando = valor; return valor; }
export function definirTelaQuadrados(valor) { telaQuadrados = valor; return valor; }
