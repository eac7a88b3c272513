// ---- the top bar that slides away while the user scrolls down, and the side rail that can be hidden ----

import { abaAtivaId, BARRA, FAIXA_TOPO, TRILHO_PADRAO } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, invocar } from '../nucleo/ajudantes.js';
import { vistaAtual } from './navegacao.js';

// The state this part keeps (the others read it and set it through this part).
export let TRILHO = 76;
export let barraRecolhida = false;

const DESLIZE_MS = 260;
const ROLAGEM_RECOLHE_Y = 140;
const COR_APOS_ROLAR_MS = 220;
const TRILHO_ANIM_MS = 160;
const TRILHO_CHAVE = 'qel_trilho_oculto_v1';

let desejoBarra = false;
let barraDeslizando = false;
let trilhoAnim = null;

export function recolherBarra(recolher) {
  const quer = !!recolher;
  // Floating windows keep the bar; so does an open find box, which lives in it.
  if (quer && (ganchos.janelasEmUso() || ganchos.buscaPaginaAberta())) return;
  desejoBarra = quer;
  if (barraDeslizando || barraRecolhida === quer) return;
  barraDeslizando = true;
  barraRecolhida = quer;
  document.body.classList.toggle('barraRecolhida', quer);
  const aba = ganchos.abaAtiva();
  if (aba && vistaAtual === 'site') {
    invocar('aba_deslizar', {
      rotulo: aba.id, x: TRILHO, deY: quer ? BARRA : FAIXA_TOPO, ateY: quer ? FAIXA_TOPO : BARRA,
      largura: Math.max(1, innerWidth - TRILHO), altura: Math.max(1, innerHeight - FAIXA_TOPO), ms: DESLIZE_MS,
    }).then(() => { if (!quer) ganchos.posicionarAtiva(); }, nada);
  }
  setTimeout(() => {
    barraDeslizando = false;
    // The user scrolled the other way while it slid.
    if (desejoBarra !== barraRecolhida) recolherBarra(desejoBarra);
  }, DESLIZE_MS);
}

// The glow of the bars under the pointer, and the thin strip left at the top that brings the bar back.
// The glow's picture is moved by a plain property: the engine keeps memory for every value a custom property of an
// element's style takes, and this runs on every pointer move (and every frame of the hand cursor).
const BRILHO_RAIO_PX = 150;
export function iluminarMenu(x, y) {
  for (const el of [$('#barra'), $('#trilho')]) {
    if (!el) continue;
    const r = el.getBoundingClientRect();
    const dentro = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    el.classList.toggle('iluminada', dentro);
    if (dentro) el.style.backgroundPosition = `${x - r.left - BRILHO_RAIO_PX}px ${y - r.top - BRILHO_RAIO_PX}px`;
  }
  if (barraRecolhida && y >= 0 && y <= FAIXA_TOPO + 2 && x >= TRILHO) recolherBarra(false);
}

function definirTrilho(oculto, animar = true) {
  try { localStorage.setItem(TRILHO_CHAVE, oculto ? '1' : '0'); } catch { /* storage unavailable */ }
  if (trilhoAnim) cancelAnimationFrame(trilhoAnim);
  trilhoAnim = null;
  document.body.classList.remove('trilhoOculto');
  const de = TRILHO;
  const ate = oculto ? 0 : TRILHO_PADRAO;
  const fim = () => {
    TRILHO = ate;
    document.documentElement.style.setProperty('--trilho', ate + 'px');
    ganchos.posicionarAtiva();
    document.body.classList.toggle('trilhoOculto', !!oculto);
    trilhoAnim = null;
    dispatchEvent(new Event('resize'));
  };
  if (!animar) { fim(); return; }
  const inicio = performance.now();
  const passo = (agora) => {
    const k = Math.min(1, (agora - inicio) / TRILHO_ANIM_MS);
    TRILHO = Math.round(de + (ate - de) * (1 - Math.pow(1 - k, 3)));
    document.documentElement.style.setProperty('--trilho', TRILHO + 'px');
    ganchos.posicionarAtiva();
    if (k < 1) trilhoAnim = requestAnimationFrame(passo);
    else fim();
  };
  trilhoAnim = requestAnimationFrame(passo);
}

// For the other parts, which cannot assign an imported binding.
export function definirTRILHO(valor) { TRILHO = valor; return valor; }
export function definirBarraRecolhida(valor) { barraRecolhida = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('aba-rolou', (p) => {
      if (!p || p.rotulo !== abaAtivaId || vistaAtual !== 'site') return;
      ganchos.lerCorDepois(COR_APOS_ROLAR_MS);
      if (p.desce === true && p.y > ROLAGEM_RECOLHE_Y) recolherBarra(true);
      else if (p.desce === false) recolherBarra(false);
    });
  }
  document.addEventListener('mousemove', (ev) => iluminarMenu(ev.clientX, ev.clientY), { passive: true });
  document.documentElement.addEventListener('mouseleave', () => iluminarMenu(-9999, -9999));
  for (const id of ['btVoltar', 'btAvancar', 'btRecarregar', 'abaNova']) {
    const b = document.getElementById(id);
    if (!b) continue;
    b.addEventListener('click', () => {
      b.classList.remove('clicou');
      void b.offsetWidth;
      b.classList.add('clicou');
    });
    b.addEventListener('animationend', () => b.classList.remove('clicou'));
  }
  $('#botaoTrilho')?.addEventListener('click', () => definirTrilho(TRILHO !== 0));
  try { if (localStorage.getItem(TRILHO_CHAVE) === '1') definirTrilho(true, false); } catch { /* storage unavailable */ }
  Object.assign(ganchos, {
    recolherBarra,
    mostrarBarra: () => recolherBarra(false),
  });
}
