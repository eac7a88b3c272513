// ---- dragging floating windows: the protocol shared by the frame bars and the hands ----
// A move touches only the tab and its frame bar, through the fast placement command, at most once per animation
// frame and without resizing; a resize or a scale changes the model every frame but applies it at most once per
// 100 ms. The release lays everything out, snapping to a half or to full size past the stage's edges.

import { geometria, molduras } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { invocar } from '../nucleo/ajudantes.js';
import { vistaAtual } from '../interface/navegacao.js';
import { areaDoPalco, fecharAbaAnimada, posicionarAtiva, renderAbas } from './abas.js';
import { barraRecolhida, recolherBarra } from '../interface/barra.js';
import {
  aplicarJanela, cheia, empilharJanelas, focarJanela, fracoes, infoMolduras, maximizar, naJanela, prender,
  retanguloJanela, retanguloSite, soltarDaTelaToda,
} from './janelas.js';

// The state this part keeps (the others read it and set it through this part).
export let arraste = null;

const BORDA_ENCAIXE_PX = 40;
const TOPO_MAXIMIZA_PX = 30;
const TAMANHO_INTERVALO_MS = 100;
const FIM_DA_MOLDURA_MS = 20;

export function comecarArraste(tipo, rotulo, x, y) {
  if (barraRecolhida) recolherBarra(false);
  const r = areaDoPalco();
  if (vistaAtual !== 'site') return;
  let j = naJanela(rotulo);
  if (tipo === 'mover' && (!j || cheia(j))) {
    soltarDaTelaToda(rotulo, Number.isFinite(x) ? x : r.x + r.w / 2, Number.isFinite(y) ? y : r.y + r.h / 2, r);
    j = naJanela(rotulo);
  }
  if (!j) return;
  if (arraste) soltarArraste();
  arraste = {
    tipo, id: rotulo, r, base: fracoes(j), dx: 0, dy: 0, s: 1, quadro: null, empurrou: null, ultimoTamanho: -Infinity, d0: null,
    ultimoMovimento: null,
  };
  document.body.classList.add('arrastandoTela');
  focarJanela(rotulo);
  posicionarAtiva();
}

export function moverArraste(dx, dy, s = 1) {
  if (!arraste) return;
  arraste.dx = Number(dx) || 0;
  arraste.dy = Number(dy) || 0;
  arraste.s = Number.isFinite(s) && s > 0 ? s : 1;
  if (arraste.quadro === null) arraste.quadro = requestAnimationFrame(quadroDoArraste);
}

// The model for the latest offsets; answers the window's entry, or none when it left the layout.
function modeloDoArraste(a) {
  const j = naJanela(a.id);
  if (!j) return null;
  const { r, base: b } = a;
  if (a.tipo === 'mover') {
    const esquerda = r.x + b.fx * r.w + a.dx;
    const direita = esquerda + b.fw * r.w;
    const topo = r.y + b.fy * r.h + a.dy;
    a.empurrou = r.x - esquerda > BORDA_ENCAIXE_PX ? 'esq'
      : direita - (r.x + r.w) > BORDA_ENCAIXE_PX ? 'dir'
        : r.y - topo > TOPO_MAXIMIZA_PX ? 'cheia' : null;
    Object.assign(j, prender({ fx: b.fx + a.dx / r.w, fy: b.fy + a.dy / r.h, fw: b.fw, fh: b.fh }, r));
  } else if (a.tipo === 'tamanho') {
    // The top-left corner stays; the size never passes the stage's right and bottom edges.
    const fw = Math.min(b.fw + a.dx / r.w, 1 - b.fx);
    const fh = Math.min(b.fh + a.dy / r.h, 1 - b.fy);
    Object.assign(j, prender({ fx: b.fx, fy: b.fy, fw, fh }, r));
  } else {
    const tam = prender({ fx: 0, fy: 0, fw: b.fw * a.s, fh: b.fh * a.s }, r);
    const cx = b.fx + b.fw / 2;
    const cy = b.fy + b.fh / 2;
    Object.assign(j, prender({ fx: cx - tam.fw / 2, fy: cy - tam.fh / 2, fw: tam.fw, fh: tam.fh }, r));
  }
  return j;
}

function quadroDoArraste() {
  const a = arraste;
  if (!a) return;
  a.quadro = null;
  const j = modeloDoArraste(a);
  if (!j) return;
  if (a.tipo === 'mover') {
    const site = retanguloSite(j, a.r);
    const itens = [{ rotulo: j.id, x: site.x, y: site.y }];
    const m = molduras[j.id];
    if (m) {
      const ret = retanguloJanela(j, a.r);
      m.ret = ret;
      itens.push({ rotulo: m.rotulo, x: ret.x, y: ret.y });
    }
    const antes = geometria[j.id];
    geometria[j.id] = antes ? { ...antes, x: site.x, y: site.y } : site;
    a.ultimoMovimento = invocar('janelas_mover', { itens }).catch(nada);
    return;
  }
  const agora = performance.now();
  if (agora - a.ultimoTamanho >= TAMANHO_INTERVALO_MS) {
    a.ultimoTamanho = agora;
    aplicarJanela(j, a.r);
  }
}

export function soltarArraste() {
  const a = arraste;
  if (!a) return;
  // A release that comes before the last frame ran still lands where the window was let go.
  if (a.quadro !== null) {
    cancelAnimationFrame(a.quadro);
    a.quadro = null;
    modeloDoArraste(a);
  }
  arraste = null;
  document.body.classList.remove('arrastandoTela');
  // The fast moves land on the main thread after the command answers: the final layout waits for the last one's
  // answer, or that move would put the tab and its bar back where the drag left them.
  const depois = a.ultimoMovimento || Promise.resolve();
  depois.then(() => {
    const j = naJanela(a.id);
    if (j && a.tipo === 'mover' && a.empurrou) {
      j.antes = { ...a.base };
      if (a.empurrou === 'cheia') {
        // maximizar keeps the rectangle where the window was let go (the model holds it) in `antes` instead.
        maximizar(j.id);
        return;
      }
      Object.assign(j, { fx: a.empurrou === 'esq' ? 0 : 0.5, fy: 0, fw: 0.5, fh: 1 });
    }
    posicionarAtiva();
    renderAbas();
  });
}

// ---- the frame bars' events ----

function eventoDaMoldura(p) {
  if (!p || typeof p.id !== 'string' || !naJanela(p.id)) return;
  const dx = Number(p.dx) || 0;
  const dy = Number(p.dy) || 0;
  switch (p.tipo) {
    case 'pronta': infoMolduras(); empilharJanelas(true); break;
    case 'foco': focarJanela(p.id); break;
    case 'maximizar': maximizar(p.id); break;
    case 'fechar': fecharAbaAnimada(p.id); break;
    case 'mover':
    case 'tamanho': {
      const deste = arraste && arraste.id === p.id && arraste.tipo === p.tipo;
      if (p.fase === 'inicio') comecarArraste(p.tipo, p.id);
      else if (p.fase === 'move' && deste) moverArraste(dx, dy);
      else if (p.fase === 'fim' && deste) {
        moverArraste(dx, dy);
        setTimeout(() => { if (arraste && arraste.id === p.id) soltarArraste(); }, FIM_DA_MOLDURA_MS);
      }
      break;
    }
    default: break;
  }
}

// For the other parts, which cannot assign an imported binding.
export function definirArraste(valor) { arraste = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) qelHost.ouvir('moldura-evento', eventoDaMoldura).catch(nada);
  Object.assign(ganchos, { arrastandoJanela: () => !!arraste });
}
