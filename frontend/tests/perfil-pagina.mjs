// Shared by the page tests of the profile view and its secondary screens: the shell page on the mocked host, signed
// in (a token in storage) against the fake product server of produto-falso.mjs, whose answers a test sets by path.
import { abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

export const EU = { _id: 'u1', username: 'fulana', displayName: 'Fulana de Tal', bio: 'Gosto de mapas.', following: ['u2'] };
export const OUTRA = { _id: 'u2', username: 'beltrana', displayName: 'Beltrana' };

// The back end's answers while nothing else is said: 3D on at 50 %, ad blocking and background mode on.
export const RESPOSTAS = {
  tema_definir: null, marcar_pronta: null, qel_escondida: true, teste_marca: null,
  tres_d_ajustes: { ligado: true, forca: 50 }, tres_d_definir: null,
  bloqueio_ligado: true, bloqueio_definir: null, segundo_plano_ligado: true, segundo_plano_definir: null, sair_de_vez: null,
};

// The server of these tests: `rotas` by path without the query (an answer, or a function of the request); then the
// signed-in person behind any token, no notifications, and follow lists of a given size.
export function servidorPerfil(rotas = {}) {
  return (p) => {
    const caminho = p.caminho.split('?')[0];
    if (caminho in rotas) {
      const r = rotas[caminho];
      return typeof r === 'function' ? r(p) : r;
    }
    if (caminho === '/api/auth/me') return p.cabecalhos.authorization ? { corpo: { user: EU } } : { status: 401, corpo: {} };
    if (caminho === '/api/notifications') return { corpo: [] };
    if (/^\/api\/users\/[^/]+\/(followers|following)$/.test(caminho)) return { corpo: { total: 0, users: [] } };
    if (caminho === '/api/users/u2') return { corpo: OUTRA };
    if (caminho === '/api/posts') return { corpo: [] };
    return null;
  };
}

// A fresh page. `token` null: signed out. `guardado` seeds the local storage; `respostas` adds or replaces fixed
// command answers; `relogio`: the page's clock is Playwright's, paused, and moves only by the test's pagina.clock.runFor.
export async function abrirPerfil(navegador, servidor, produto, { token = 'a.b.c', rotas = {}, respostas = {}, guardado = {}, relogio = false,
  largura = 1280, altura = 800 } = {}) {
  produto.pedidos.length = 0;
  produto.manipular = servidorPerfil(rotas);
  // The start-up's one-time 3D hint would replace a toast a test waits for.
  const semente = { qel3dAvisadoBotao: '1', ...guardado, ...(token ? { qel_token: token } : {}) };
  const antes = [
    fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }, { capacidades: { servidorProduto: produto.url } }),
    `(() => { for (const [k, v] of Object.entries(${JSON.stringify(semente)})) localStorage.setItem(k, v); })();`,
  ];
  const pagina = await abrirPagina(navegador, servidor, { antes, largura, altura });
  await produto.ligar(pagina);
  if (relogio) {
    await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  }
  await pagina.goto(`${servidor.url}/index.html`);
  // Every toast shown, in order: a later one (or the same text again) never hides one a test waits for.
  await pagina.evaluate(() => {
    const mostrar = aviso;
    window.__avisos = [];
    window.__avisosLidos = 0;
    window.aviso = (t, ms) => { window.__avisos.push(t); mostrar(t, ms); };
  });
  if (relogio) await pagina.clock.runFor(10);
  return pagina;
}

// The profile view, drawn signed in (its head and its rows are there).
export async function irAoPerfil(pagina) {
  await pagina.evaluate(() => irPara('perfil'));
  await pagina.waitForSelector('#perfilConteudo .perfilVista #pSair');
}

// A command whose answer the test gives later: the page's promise waits on window.__soltar[nome](valor) or
// window.__falhar[nome](texto).
export async function segurarComando(pagina, nome) {
  await pagina.evaluate((n) => {
    window.__soltar = window.__soltar || {};
    window.__falhar = window.__falhar || {};
    window.__manipuladores[n] = () => new Promise((ok, nao) => { window.__soltar[n] = ok; window.__falhar[n] = nao; });
  }, nome);
}

// A command that fails with `texto`, or answers `valor`.
export const falharComando = (pagina, nome, texto) =>
  pagina.evaluate(([n, t]) => { window.__manipuladores[n] = () => { throw t; }; }, [nome, texto]);
export const responderComando = (pagina, nome, valor) =>
  pagina.evaluate(([n, v]) => { window.__manipuladores[n] = () => v; }, [nome, valor]);

export const chamadasDe = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args ?? null), nome);
export const texto = (pagina, sel) => pagina.$eval(sel, (e) => e.textContent);
export const esperarTexto = (pagina, sel, t) => pagina.waitForFunction(([s, x]) => document.querySelector(s)?.textContent === x, [sel, t]);
export const chaveLigada = (pagina, id) => pagina.$eval(`#${id} .chave`, (c) => c.classList.contains('ligada'));
// Waits for a toast with this text shown after the last one a test waited for.
export const avisoMostrado = (pagina, t) => pagina.waitForFunction((x) => {
  const i = window.__avisos.indexOf(x, window.__avisosLidos);
  if (i < 0) return false;
  window.__avisosLidos = i + 1;
  return true;
}, t);
