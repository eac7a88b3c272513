// ---- marks for the back end's test log (only while it keeps one): the integration tests follow the page by them ----

import { nada } from './ganchos.js';
import { invocar } from './ajudantes.js';

// The state this part keeps: the test mode that opens sites one after another (inicio/modo-teste.js) turns on
// the marks of each step of opening them.
let marcasDoTeste = false;

export function marcaPagina(texto) {
  if (qelHost.capacidades.registroTeste) invocar('teste_marca', { msg: texto }).catch(nada);
}
// What the test probes share: marks written once each (a probe forgets some in `vistos` to write them again when a
// screen is drawn anew), and an element's centre as "x y" in page pixels, where a real click goes.
export function marcasUnicas() {
  const vistos = new Set();
  return { vistos, uma: (texto) => { if (!vistos.has(texto)) { vistos.add(texto); marcaPagina(texto); } } };
}
export function centroNaPagina(el) {
  const r = el.getBoundingClientRect();
  return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
}

// A step of the test mode's opening of sites; nothing outside that mode.
export function marcaTeste(texto) {
  if (!marcasDoTeste) return;
  invocar('teste_marca', { msg: String(texto) }).catch(nada);
}
export function ligarMarcasDoTeste() { marcasDoTeste = true; }
