// Shared by the page tests of the stage (modals, floating windows, user shortcuts): the shell page on the mocked
// host with a fake clock, and sites opened through abrirSite with their aba-pronta delivered at once.
import assert from 'node:assert/strict';
import { abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

export const RESPOSTAS = {
  aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null, aba_deslizar: null, memoria_reservar: { reservado: true },
  teste_marca: null, tema_definir: null, qel_escondida: true, marcar_pronta: null, modo_lite: null,
  webviews_empilhar: null, janelas_mover: null, atalhos_definir: null, gesto_rolar_tela: null, aba_preencher: null,
};
export const FORA = -20000;

// A fresh page: `guardado` seeds the local storage, `respostas` adds or replaces fixed command answers.
// `capacidades`: the platform flags the page sees; `depoisDoRelogio`: scripts run before the page's, over the fake
// clock (a wrapper of its timers sees every timer the page arms).
export async function abrirPalco(navegador, servidor, { guardado = {}, respostas = {}, largura = 1280, altura = 800, capacidades,
  depoisDoRelogio = [] } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }, capacidades ? { capacidades } : {}), semente], largura, altura,
  });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  for (const s of depoisDoRelogio) await pagina.addInitScript(s);
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}

// Opens a site and answers its label once abrirSite has shown it.
export async function abrirAte(pagina, url) {
  await pagina.evaluate((u) => { window.__abertura = abrirSite(u); }, url);
  const rotulo = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).at(-1).args.rotulo);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  assert.equal(await pagina.evaluate(() => window.__abertura), rotulo);
  return rotulo;
}

export const webviews = (pagina) => pagina.evaluate(() => JSON.parse(JSON.stringify(window.__rotulos.webviews)));
export const chamadasDe = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
export const esquecerChamadas = (pagina) => pagina.evaluate(() => { window.__chamadas.length = 0; window.__operacoes.length = 0; });
