// ---- test mode: the back end hands the page a query (QEL_TESTE_BUSCA, under the test log) to run through the
// search page's own run once the start-up crawl is over, and the page reports in the test log what the local
// index answered and where each result is, so a test can check the crawled pages and take its screenshot ----

import { $, $$, invocar } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina, marcasUnicas } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { executarBusca } from '../busca/resultados.js';
import { crawlInicialFim } from '../inicio/inicio.js';
import { centroParaTeste } from './trilha.js';

const TESTE_BUSCA_ESPERA_MS = 200;
const TESTE_BUSCA_INDICE_MS = 30000;

async function rodarTesteBusca(termo) {
  // The start-up crawl begins once the page knows the window is showing; its end is what the query waits for.
  while (!crawlInicialFim) await new Promise((ok) => setTimeout(ok, TESTE_BUSCA_ESPERA_MS));
  const adicionadas = await crawlInicialFim;
  marcaPagina('busca: crawl terminou com ' + adicionadas);
  // The index's reader takes the commits in once the engine notices them, a moment later: the count says when.
  const limite = Date.now() + TESTE_BUSCA_INDICE_MS;
  let n = 0;
  while (Date.now() < limite) {
    n = await invocar('indexador_contagem').catch(() => 0);
    if (n >= adicionadas) break;
    await new Promise((ok) => setTimeout(ok, TESTE_BUSCA_ESPERA_MS));
  }
  marcaPagina('busca: indice ' + n);
  await executarBusca(termo);
  const linhas = $$('#colunaResultados .resultadoBusca');
  for (const b of linhas) marcaPagina(`busca: resultado ${$('b', b).textContent} ${b.dataset.abrir} ${centroParaTeste(b)}`);
  marcaPagina('busca: resultados ' + linhas.length);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste && typeof qelHost.capacidades.buscaTeste === 'string') {
  rodarTesteBusca(qelHost.capacidades.buscaTeste);
}

// Where the home view's bar is and when it has the focus, so a test types into it for real: the keys go only once
// the mark of the focus is in (the engine queues keys apart from clicks); both marks come again each time.
const TESTE_BARRA_SONDA_MS = 200;
if (qelHost.disponivel && qelHost.capacidades.registroTeste) {
  const { vistos, uma } = marcasUnicas();
  setInterval(() => {
    const barra = $('#busca');
    const visivel = vistaAtual === 'inicio' && barra && barra.getBoundingClientRect().width > 0;
    if (visivel) uma('busca: barra ' + centroNaPagina(barra));
    else for (const v of [...vistos]) if (v.startsWith('busca: barra ')) vistos.delete(v);
    if (visivel && document.activeElement === barra) uma('busca: foco barra');
    else vistos.delete('busca: foco barra');
  }, TESTE_BARRA_SONDA_MS);
}
