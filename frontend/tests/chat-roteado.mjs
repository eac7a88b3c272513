// The social client's page tests with a chat service scripted by the test: the shell page signed in (or not)
// against the fake product server, its chat address a closed local port, and every socket it opens routed to the
// test by Playwright, which keeps what the page sent and lets the test push the service's objects.
//   const abrir = abridorDoChat({ servidor, navegador, produto });
//   const pagina = await abrir({ token, relogio, manipular, perfis, eu });
//   const s = await servico(pagina);  s.mandar({ t: 'lista', conversas: [] });  s.recebidos
import { abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

export const CHAT = 'http://127.0.0.1:9';

// Every toast the page shows, in order (window.__avisos), whatever replaces it afterwards; and the start-up's own
// novelty toast already seen, so it cannot cover a toast under test on a slow machine.
export const SONDA_AVISOS = `(() => {
  window.__avisos = [];
  try { localStorage.setItem('qel3dAvisadoBotao', '1'); } catch {}
  document.addEventListener('DOMContentLoaded', () => {
    const a = document.getElementById('aviso');
    new MutationObserver(() => { if (a.textContent) window.__avisos.push(a.textContent); }).observe(a, { childList: true, characterData: true, subtree: true });
  });
})();`;
export const EU = { _id: 'u1', username: 'ana', displayName: 'Ana Lima' };
export const PERFIS = {
  u2: { _id: 'u2', username: 'bia', displayName: 'Bia Reis' },
  u3: { _id: 'u3', username: 'caio', displayName: 'Caio' },
};

// The product server of these tests: the signed-in user behind any token, no notifications, the profiles by id;
// `manipular` answers first.
function servidorProduto(manipular, perfis, eu) {
  return (p) => {
    const r = manipular ? manipular(p) : null;
    if (r) return r;
    const caminho = p.caminho.split('?')[0];
    if (caminho === '/api/auth/me') return p.cabecalhos.authorization ? { corpo: { user: eu } } : { status: 401, corpo: {} };
    if (caminho === '/api/notifications') return { corpo: [] };
    const m = caminho.match(/^\/api\/users\/([^/]+)$/);
    if (m && perfis[m[1]]) return { corpo: perfis[m[1]] };
    return null;
  };
}

// Pages whose every socket is counted in window.__sockets (address and clock time); a routed socket is counted
// by the route instead, since Playwright's stand-in replaces the constructor. `relogio`: the page's clock is fake
// and stands still, so only the test moves it.
export function abridorDoChat({ servidor, navegador, produto }) {
  return async ({ token = 'tk.ana', relogio = false, manipular = null, perfis = PERFIS, eu = EU, largura, altura } = {}) => {
    produto.pedidos.length = 0;
    produto.manipular = servidorProduto(manipular, perfis, eu);
    const antes = [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url, servidorChat: CHAT } })];
    antes.push(SONDA_AVISOS);
    if (token) antes.push(`if (!sessionStorage.getItem('semeado')) { sessionStorage.setItem('semeado', '1'); localStorage.setItem('qel_token', ${JSON.stringify(token)}); }`);
    antes.push(`(() => {
      const Original = window.WebSocket;
      window.__sockets = [];
      window.WebSocket = class extends Original {
        constructor(url, ...resto) { super(url, ...resto); window.__sockets.push({ url: String(url), t: Date.now() }); }
      };
    })();`);
    const pagina = await abrirPagina(navegador, servidor, { antes, largura, altura });
    pagina.console = [];
    pagina.on('console', (m) => pagina.console.push(m.text()));
    if (relogio) {
      await pararRelogio(pagina, new Date('2026-03-10T12:00:01Z'));
    }
    await produto.ligar(pagina);
    pagina.urlInicial = `${servidor.url}/index.html`;
    return pagina;
  };
}

// The scripted service: each routed socket with what the page sent on it.
export async function servico(pagina) {
  const s = { conexoes: [], recebidos: [] };
  await pagina.routeWebSocket(/\/ws\?/, (ws) => {
    const c = { ws, url: ws.url(), recebidos: [], fechada: false };
    ws.onMessage((m) => { const o = JSON.parse(m); c.recebidos.push(o); s.recebidos.push(o); });
    ws.onClose(() => { c.fechada = true; });
    s.conexoes.push(c);
  });
  s.mandar = (o, i = s.conexoes.length - 1) => s.conexoes[i].ws.send(JSON.stringify(o));
  return s;
}

export async function esperarAte(condicao, ms = 30000) {
  const fim = Date.now() + ms;
  while (!(await condicao())) {
    if (Date.now() > fim) throw new Error('esperei demais');
    await new Promise((ok) => setTimeout(ok, 5));
  }
}

// Waits for the element's text (blanks folded); on time-out the failure says what was there.
export async function esperarTexto(pagina, sel, t) {
  try {
    await pagina.waitForFunction(([s, x]) => {
      const e = document.querySelector(s);
      return !!e && e.textContent.replace(/\s+/g, ' ').trim() === x;
    }, [sel, t], { timeout: 30000 });
  } catch {
    const la = await pagina.$eval(sel, (el) => el.textContent.replace(/\s+/g, ' ').trim()).catch(() => '(nenhum)');
    throw new Error(`${sel}: esperava "${t}", está "${la}"`);
  }
}

// Waits until the page has shown this toast (since it started, or since `avisosDesde` when given).
export const esperarAviso = (pagina, t, avisosDesde = 0) => pagina.waitForFunction(([x, desde]) => window.__avisos.slice(desde).includes(x), [t, avisosDesde]);
export const avisos = (pagina) => pagina.evaluate(() => window.__avisos.slice());

// The contacts view drawn, the chat open and its list ready.
export async function irAosContatos(pagina, s, conversas = []) {
  await pagina.goto(pagina.urlInicial);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  s.mandar({ t: 'lista', conversas });
  await esperarAte(() => pagina.evaluate(() => chatListaPronta));
  await pagina.evaluate(() => irPara('contatos'));
  await pagina.waitForSelector('#chatPainel');
}
