// The editors' test hooks (window.__qelTeste) and the page's state for its tests (data-qel-* on the root element)
// exist only in pages the app opens while it runs its tests (the test log's script marks them, as the page tests'
// own pages are marked): a person's document, sheet or presentation page carries none. The three real editors, each opened with and without the mark, in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// What each editor hands its tests.
const GANCHOS = {
  doc: ['comando', 'exportar', 'html', 'importar', 'selecao', 'selecionar', 'texto'],
  planilha: ['api', 'dinamica', 'exportar', 'grafico', 'graficos', 'importar'],
  apresentacao: ['comando', 'dados', 'encaixado', 'exportar', 'importar'],
};

for (const tipo of Object.keys(GANCHOS)) {
  for (const emTeste of [false, true]) {
    test(`${tipo}: ${emTeste ? 'com' : 'sem'} a marca de teste, ${emTeste ? 'os ganchos estão lá' : 'nenhum gancho'}`, async () => {
      const pagina = await abrirPagina(navegador, servidor, { emTeste });
      await pagina.goto(`${servidor.url}/office/index.html?tipo=${tipo}`);
      // The print button is the editor's last one: its set-up has run by then.
      await pagina.waitForFunction(() => [...document.querySelectorAll('#acoes button')].some((b) => b.textContent.includes('Imprimir')),
        null, { timeout: 120000 });
      const ganchos = await pagina.evaluate(() => (window.__qelTeste ? Object.keys(window.__qelTeste).sort() : null));
      assert.deepEqual(ganchos, emTeste ? GANCHOS[tipo] : null);
      // The page's state for its tests (data-qel-* on the root element) likewise: with the mark it ends ready.
      const marcas = () => pagina.evaluate(() => [...document.documentElement.attributes].map((a) => a.name).filter((n) => n.startsWith('data-qel-')).sort());
      if (emTeste) {
        await pagina.waitForFunction(() => document.documentElement.dataset.qelPronto === 'sim', null, { timeout: 60000 });
        assert.deepEqual(await marcas(), ['data-qel-alterado', 'data-qel-pronto']);
      } else {
        assert.deepEqual(await marcas(), []);
      }
      assert.deepEqual(pagina.erros, []);
      await pagina.fechar();
    });
  }
}

