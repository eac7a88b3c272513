// ---- test mode: the back end asks (QEL_TESTE_URL, 4 s after start-up) to open sites one after another, and the
// page reports each step of opening them (marcaTeste), so the test log holds the time of every step ----

const TESTE_ENTRE_MS = 8000;
let testeAtivo = false;

function marcaTeste(texto) {
  if (!testeAtivo) return;
  invocar('teste_marca', { msg: String(texto) }).catch(nada);
}

async function abrirTeste(lista) {
  testeAtivo = true;
  const partes = lista.split('|');
  for (let i = 0; i < partes.length; i++) {
    abrirSite(partes[i]);
    if (i < partes.length - 1) await sleep(TESTE_ENTRE_MS);
  }
}

if (qelHost.disponivel) {
  qelHost.ouvir('teste-abrir', (lista) => {
    if (typeof lista === 'string') abrirTeste(lista);
  });
}
