// ---- floating windows with the hands ----
// The hand-control engine hands its gestures here (points in logical pixels of the main window): an open hand over
// a floating window makes it full size; a closed hand takes a window by its top band and moves it, or scrolls the
// page under it with the real mouse wheel; two closed hands on one window scale it around its centre.

import { FAIXA_PEGA_JANELA, MOLDURA_H, pincas, ROLAR_GANHO } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { aviso, invocar } from '../nucleo/ajudantes.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva, areaDoPalco } from '../abas/abas.js';
import { cheia, janelas, janelasAtivas, maximizar, naJanela, retanguloJanela } from '../abas/janelas.js';
import { arraste, comecarArraste, moverArraste, soltarArraste } from '../abas/arraste.js';
import { pontoNaTela, sobreSite } from './cursor.js';
import { algumModalAberto } from '../interface/modais.js';

const TELA_CHEIA_AVISO_MS = 1400;
const ESCALA_DISTANCIA_MIN = 40;
const ROLAR_PASSO = 24;

const contemPonto = (ret, x, y) => x >= ret.x && x < ret.x + ret.w && y >= ret.y && y < ret.y + ret.h;

// The front-most window under the point: { id, ret (its rectangle), palco (the stage) }, or none.
export function janelaEmbaixo(x, y) {
  const palco = areaDoPalco();
  if (janelasAtivas()) {
    for (let i = janelas.length - 1; i >= 0; i--) {
      const ret = retanguloJanela(janelas[i], palco);
      if (contemPonto(ret, x, y)) return { id: janelas[i].id, ret, palco };
    }
    return null;
  }
  const a = abaAtiva();
  if (a && x >= palco.x && y >= palco.y) return { id: a.id, ret: { ...palco }, palco };
  return null;
}

// Over a site and the screen point of a page point: the cursor part's sobreSite and pontoNaTela.
const podeMao = (x, y) => vistaAtual === 'site' && !algumModalAberto() && sobreSite(x, y);

// The open hand: a floating window under it goes full size; a full-size tab, or the ordinary mode, stays.
export function florescerTela(ev) {
  if (!ev || !podeMao(ev.x, ev.y) || !janelasAtivas()) return;
  const alvo = janelaEmbaixo(ev.x, ev.y);
  const j = alvo && naJanela(alvo.id);
  if (!j || cheia(j)) return;
  maximizar(j.id);
  aviso('Tela cheia', TELA_CHEIA_AVISO_MS);
}

// What a closed hand takes at the point: { tipo: "janela" | "pagina", id }. Only a floating window is taken,
// by its top band; everything else is the page under the hand.
export function oQueAMaoPega(x, y) {
  const pagina = { tipo: 'pagina', id: null };
  if (!podeMao(x, y) || !janelasAtivas()) return pagina;
  const alvo = janelaEmbaixo(x, y);
  const j = alvo && naJanela(alvo.id);
  if (!j || cheia(j)) return pagina;
  const faixa = Math.max(FAIXA_PEGA_JANELA, MOLDURA_H + 8);
  return { tipo: y - alvo.ret.y <= faixa ? 'janela' : 'pagina', id: j.id };
}

const outrasMaos = (slot) => Object.entries(pincas).filter(([s]) => s !== String(slot)).map(([, p]) => p);

function comecarEscala(slot, id, x, y, outra) {
  if (arraste) soltarArraste();
  outra.tipo = 'escala';
  pincas[slot] = { tipo: 'escala', id, x, y, x0: x, y0: y };
  comecarArraste('escala', id);
  if (arraste && arraste.id === id) arraste.d0 = Math.max(ESCALA_DISTANCIA_MIN, Math.hypot(x - outra.x, y - outra.y));
}

// The closed hand: { fase: "inicio" | "move" | "fim", x, y, slot }.
export function seguraDoGesto(ev) {
  if (!ev) return;
  const slot = String(ev.slot);
  const { x, y } = ev;
  if (ev.fase === 'inicio') {
    const pega = oQueAMaoPega(x, y);
    const outra = pega.id ? outrasMaos(slot).find((p) => p.id === pega.id && (p.tipo === 'janela' || p.tipo === 'pagina')) : null;
    if (outra) {
      comecarEscala(slot, pega.id, x, y, outra);
      return;
    }
    pincas[slot] = { tipo: pega.tipo, id: pega.id, x, y, x0: x, y0: y, ultimoY: y, acumulado: 0 };
    if (pega.tipo === 'janela') comecarArraste('mover', pega.id, x, y);
    return;
  }
  const p = pincas[slot];
  if (!p) return;
  if (ev.fase === 'move') {
    p.x = x;
    p.y = y;
    if (p.tipo === 'escala') {
      const outra = outrasMaos(slot).find((q) => q.tipo === 'escala' && q.id === p.id);
      if (outra && arraste && arraste.tipo === 'escala' && arraste.id === p.id && arraste.d0) {
        moverArraste(0, 0, Math.hypot(x - outra.x, y - outra.y) / arraste.d0);
      }
    } else if (p.tipo === 'janela') {
      if (arraste && arraste.id === p.id) moverArraste(x - p.x0, y - p.y0);
    } else {
      // The page scrolls with the real wheel where the hand closed: the hand moving up scrolls the page down.
      p.acumulado += (y - p.ultimoY) * ROLAR_GANHO;
      p.ultimoY = y;
      if (Math.abs(p.acumulado) >= ROLAR_PASSO) {
        const tela = pontoNaTela(p.x0, p.y0);
        invocar('gesto_rolar_tela', { x: tela.x, y: tela.y, delta: Math.round(p.acumulado) }).catch(nada);
        p.acumulado = 0;
      }
    }
    return;
  }
  if (ev.fase === 'fim') {
    delete pincas[slot];
    if (p.tipo === 'escala') {
      for (const [s, q] of Object.entries(pincas)) if (q.tipo === 'escala' && q.id === p.id) delete pincas[s];
      if (arraste && arraste.tipo === 'escala') soltarArraste();
    } else if (p.tipo === 'janela' && arraste && arraste.id === p.id) {
      soltarArraste();
    }
  }
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, { janelaEmbaixo, florescerTela, oQueAMaoPega, seguraDoGesto });
}
