// What the hand-control page tests share: the shell page opened on a mocked host under a fake clock (which also
// drives animation frames), with a stand-in gesture engine that is on, in hand mode, and shows the cursors a test
// puts in window.__cursores; and readers of the commands the page called.
import { abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

export const RESPOSTAS_MAO = {
  tema_definir: null, teste_marca: null, gesto_teclar: null, gesto_clicar_tela: null, gesto_rolar_tela: null,
  gesto_cursor_ir: [500, 400], aba_alvos: null, aba_criar: null, aba_url: null, aba_dormir: null, aba_cor: null,
  aba_foto: null, memoria_reservar: { reservado: true }, marcar_pronta: null, historico_busca: null, historico_listar: [],
  busca_sugestoes: null,
};
const MOTOR = 'window.__cursores = []; window.__motor = { ligado: true, modo: \'mao\' };';

// antes: more init scripts; largura × altura: the window's inner size.
export async function abrirShellComMao(navegador, servidor, { largura = 1280, altura = 800, guardado = {}, respostas = {}, antes = [] } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, {
    largura, altura, antes: [fonteDaPonteFalsa({ ...RESPOSTAS_MAO, ...respostas }), semente, MOTOR, ...antes],
  });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  await pagina.evaluate(() => {
    gesto = {
      estaLigado: () => window.__motor.ligado, modoAtual: () => window.__motor.modo, estado: () => window.__cursores,
      ligar: () => true, desligar: () => {},
    };
    // What turning hand control on does first: learn where the window is.
    return lerJanelaGeo();
  });
  return pagina;
}

export const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
export const limparChamadas = (pagina) => pagina.evaluate(() => { window.__chamadas.length = 0; window.__emitidos.length = 0; });
