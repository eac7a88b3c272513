// ---- test mode: the back end asks (QEL_TESTE_URL, 4 s after start-up) to open sites one after another, and the
// page reports each step of opening them (marcaTeste, nucleo/marcas.js), so the test log holds the time of every
// step ----

import { sleep } from '../nucleo/ajudantes.js';
import { ligarMarcasDoTeste } from '../nucleo/marcas.js';
import { abrirSite } from '../abas/abas.js';

const TESTE_ENTRE_MS = 8000;

async function abrirTeste(lista) {
  ligarMarcasDoTeste();
  const partes = lista.split('|');
  for (let i = 0; i < partes.length; i++) {
    abrirSite(partes[i]);
    if (i < partes.length - 1) await sleep(TESTE_ENTRE_MS);
  }
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('teste-abrir', (lista) => {
      if (typeof lista === 'string') abrirTeste(lista);
    });
  }
}
