// ---- the settings the shell cannot lose, kept twice: in the engine's store and in a profile file of the back end ----
// The engine starts its store of these pages anew when it cannot read it (the back end sets the old one aside and
// says so): the theme, the user's site shortcuts and the sign-in would be gone. Each change of them is also handed
// to the back end (ajustes_paginas_guardar), and at start the page puts back from that copy what its store no
// longer has; what the store has and the copy lacks (a copy from before there was one) goes to the copy.

import { nada } from './ganchos.js';
import { invocar } from './ajudantes.js';

const AJUSTES_GUARDADOS = Object.freeze(['qel_tema', 'qel_atalhos', 'qel_token']);

// `valor` null drops the setting from the copy (signing out drops the token).
export function guardarAjuste(chave, valor) {
  invocar('ajustes_paginas_guardar', { chave, valor: typeof valor === 'string' ? valor : null }).catch(nada);
}

// The keys put back into the store from the copy.
export async function restaurarAjustes() {
  let copia;
  try { copia = await invocar('ajustes_paginas_ler'); } catch { return []; }
  if (!copia || typeof copia !== 'object') return [];
  const restaurados = [];
  for (const chave of AJUSTES_GUARDADOS) {
    let local = null;
    try { local = localStorage.getItem(chave); } catch { return restaurados; }
    const guardado = typeof copia[chave] === 'string' ? copia[chave] : null;
    if (local === null && guardado !== null) {
      try { localStorage.setItem(chave, guardado); restaurados.push(chave); } catch { /* storage unavailable */ }
    } else if (local !== null && local !== guardado) {
      guardarAjuste(chave, local);
    }
  }
  return restaurados;
}
