// ---- theme ----

import { invocar } from '../nucleo/ajudantes.js';
import { guardarAjuste } from '../nucleo/ajustes-guardados.js';

export const temaEscuro = () => document.documentElement.getAttribute('data-tema') === 'escuro';

export function definirTema(tema) {
  if (tema === 'escuro') document.documentElement.setAttribute('data-tema', 'escuro');
  else document.documentElement.removeAttribute('data-tema');
  try { localStorage.setItem('qel_tema', tema === 'escuro' ? 'escuro' : 'claro'); } catch { /* storage unavailable */ }
  guardarAjuste('qel_tema', tema === 'escuro' ? 'escuro' : 'claro');
  temaNosSites();
}

// Sites get the page's theme as their preferred colour scheme.
export function temaNosSites() {
  invocar('tema_definir', { escuro: temaEscuro() }).catch(() => {});
}
