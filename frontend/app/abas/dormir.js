// ---- tabs out of sight go to sleep; the visible ones are awake and have their memory reserved ----

import { abas, DORMIR_LITE_MS, DORMIR_MS, modoLite } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { invocar } from '../nucleo/ajudantes.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva, abaPorId } from './abas.js';
import { algumModalAberto } from '../interface/modais.js';

const RESERVA_DEPOIS_MS = 400;
let reservaT = null;

function abasVisiveis() {
  if (vistaAtual !== 'site' || algumModalAberto()) return [];
  if (ganchos.janelasEmUso()) return abas.filter((a) => ganchos.janelaDaAba(a.id));
  const a = abaAtiva();
  return a ? [a] : [];
}

export function acordarAba(aba) {
  clearTimeout(aba.dormirT);
  aba.dormirT = null;
  if (!aba.dormindo) return;
  aba.dormindo = false;
  invocar('aba_dormir', { rotulo: aba.id, dormir: false }).catch(nada);
}

// Whether the system keeps anything resident for a process that asks: where it does not (the host says so), the
// page asks for nothing, neither when the visible tabs change nor on the clock.
export const memoriaReservavel = () => qelHost.capacidades.reservaMemoria !== false;

// The visible tabs and their frame bars keep their memory resident.
export function reservarMemoria() {
  if (!memoriaReservavel()) return;
  const visiveis = [];
  for (const a of abasVisiveis()) {
    visiveis.push(a.id);
    const moldura = ganchos.rotuloMoldura(a.id);
    if (moldura) visiveis.push(moldura);
  }
  invocar('memoria_reservar', { visiveis }).then((r) => { window.__qelReserva = r; }, nada);
}

export function marcarVisibilidade() {
  clearTimeout(reservaT);
  reservaT = memoriaReservavel() ? setTimeout(reservarMemoria, RESERVA_DEPOIS_MS) : null;
  const visiveis = abasVisiveis();
  for (const a of visiveis) acordarAba(a);
  const atraso = modoLite ? DORMIR_LITE_MS : DORMIR_MS;
  for (const a of abas) {
    if (visiveis.includes(a) || a.dormindo || a.dormirT || a.rascunho || a.emChamada) continue;
    a.dormirT = setTimeout(() => {
      a.dormirT = null;
      if (!abas.includes(a) || abasVisiveis().includes(a) || a.rascunho || a.emChamada) return;
      a.dormindo = true;
      invocar('aba_dormir', { rotulo: a.id, dormir: true }).catch(nada);
    }, atraso);
  }
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('aba-rascunho', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (!aba) return;
      aba.rascunho = p.fase === '1';
      // Sent or saved while out of sight (a slow office save ends after the user went elsewhere): it may sleep now.
      if (aba.rascunho) acordarAba(aba);
      else marcarVisibilidade();
    });
    qelHost.ouvir('aba-chamada', (p) => {
      const aba = p && abaPorId(p.rotulo);
      if (!aba) return;
      aba.emChamada = p.fase === '1';
      if (aba.emChamada) acordarAba(aba);
      else marcarVisibilidade();
    });
  }
  Object.assign(ganchos, { marcarVisibilidade, memoriaReservavel, reservarMemoria });
}
