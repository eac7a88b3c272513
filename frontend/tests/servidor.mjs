// Serves the pages for browser tests on 127.0.0.1 (a free port) as the asset table does: frontend/ itself, the
// app.js the build assembled (QEL_ATIVOS_DIR, set by CTest) and the npm files of ativos-npm.txt; and starts
// Debian's Chromium through playwright-core. Nothing leaves the machine: background networking is off, and
// abrirPagina aborts every request that is not for this server. The build's synthesised key sounds are served under
// sons/teclado/ as the asset table holds them.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const raiz = fileURLToPath(new URL('..', import.meta.url));
const nodeModules = fileURLToPath(new URL('../../node_modules/', import.meta.url));
const tipos = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.mp3': 'audio/mpeg', '.ttf': 'font/ttf', '.woff2': 'font/woff2', '.wasm': 'application/wasm',
};

export function pastaAtivos() {
  const pasta = process.env.QEL_ATIVOS_DIR;
  if (!pasta) throw new Error('QEL_ATIVOS_DIR não definido: rode os testes de página pelo ctest (o app.js sai da compilação)');
  return pasta;
}

function ativosNpm() {
  const mapa = new Map();
  for (const linha of readFileSync(join(raiz, 'ativos-npm.txt'), 'utf8').split('\n')) {
    const [destino, origem] = linha.replace(/#.*/, '').trim().split(/\s+/);
    if (destino && origem) mapa.set(destino, join(nodeModules, origem));
  }
  return mapa;
}

// The browser and the server a CTest run shares between the page test files (navegador-compartilhado.mjs), when
// it has started them: {ws, url}. Without them (a file run by hand, or the shared browser gone) each file starts its
// own, as before.
function compartilhados() {
  const arquivo = process.env.QEL_NAVEGADOR_COMPARTILHADO;
  if (!arquivo) return null;
  try {
    const dados = JSON.parse(readFileSync(arquivo, 'utf8'));
    process.kill(dados.pid, 0);
    return dados;
  } catch {
    return null;
  }
}

// `proprio`: a server of this process's own even when the run shares one.
export async function servirFrontend({ proprio = false } = {}) {
  const comum = proprio ? null : compartilhados();
  // Closing is the run's business: this file only stops using it.
  if (comum) return { url: comum.url, fechar: async () => {} };
  const npm = ativosNpm();
  const ativos = pastaAtivos();
  // Every test loads the same few dozen files into a fresh context (with an empty cache of its own): read once, they
  // are answered from memory, so a page's load waits for the browser and not for this process's disk reads.
  const lidos = new Map();
  const ler = (arquivo) => {
    let corpo = lidos.get(arquivo);
    if (!corpo) { corpo = readFile(arquivo); lidos.set(arquivo, corpo); corpo.catch(() => lidos.delete(arquivo)); }
    return corpo;
  };
  const servidor = createServer(async (req, res) => {
    const caminho = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    if (caminho.startsWith('..') || caminho.startsWith('app/')) { res.writeHead(403); res.end(); return; }
    const gerado = /^app(-teste)?\.js(\.map)?$/.test(caminho) || caminho === 'glifos.js';
    // The key sounds the build synthesised beside the asset table.
    const som = caminho.startsWith('sons/teclado/') ? join(ativos, '..', 'sons-teclado', 'sons', caminho.slice('sons/teclado/'.length)) : null;
    // The office editors' library bundles the build made from office/pacotes/*.entrada.js.
    const pacote = /^office\/pacotes\/[^/]+\.(js|css)$/.test(caminho) && !caminho.endsWith('.entrada.js')
      ? join(ativos, '..', 'office-pacotes', 'pacotes', caminho.slice('office/pacotes/'.length)) : null;
    const arquivo = gerado ? join(ativos, caminho) : som || pacote || npm.get(caminho) || join(raiz, caminho || 'index.html');
    try {
      const corpo = await ler(arquivo);
      res.writeHead(200, { 'content-type': tipos[extname(caminho)] || 'application/octet-stream' });
      res.end(corpo);
    } catch {
      res.writeHead(404); res.end();
    }
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${servidor.address().port}`, fechar: () => new Promise((ok) => servidor.close(ok)) };
}

// Debian's Chromium behind a wrapper that merges the --disable-features switches (Chromium keeps only the last one,
// and playwright-core passes its own list first).
export const CHROMIUM = fileURLToPath(new URL('./chromium-testes', import.meta.url));

// What the headless browser does for a window that a page test never looks at: each new context is a new window,
// which makes the address bar's suggestion popup (a page of its own, in a renderer process of its own, that keeps
// running) and a spare renderer kept warm for the next navigation. Off, a test's fresh context and shell load cost
// half the processor time.
export const RECURSOS_DESLIGADOS = '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup,'
  + 'SpareRendererForSitePerProcess';

// Nothing a page asks for leaves the machine, and the browser decides that itself: every host name but 127.0.0.1
// fails to resolve, and what is not for the loopback goes to a proxy on a closed local port. (Doing it with a
// catch-all route stops every request of every page in the test process for a round trip, a tenth of a page test's
// time.) A test that serves a made-up host answers it with a route of its own, which comes before the network.
export const ARGUMENTOS_NAVEGADOR = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', RECURSOS_DESLIGADOS,
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', '--proxy-server=http://127.0.0.1:9'];

// `extras`: more switches for one suite (e.g. a fake microphone fed from a file); such a suite gets a browser of its
// own. Otherwise, in a CTest run, the run's shared browser: what the file gets is its own connection to it, whose
// close() closes the contexts it made and leaves the browser to the other files.
export async function abrirNavegador({ extras = [] } = {}) {
  const comum = extras.length ? null : compartilhados();
  if (comum) {
    try {
      return await chromium.connect(comum.ws);
    } catch (e) {
      console.error(`o navegador compartilhado não atendeu (${e.message}): abro um só para este arquivo`);
    }
  }
  return chromium.launch({ executablePath: CHROMIUM, args: [...ARGUMENTOS_NAVEGADOR, ...extras] });
}

// A fresh page (own context: own storage) whose requests reach only our server.
// localidade: the browser's language (navigator.language), e.g. 'pt-BR'; the browser's own when absent.
// fuso: the time zone the page's dates are shown in, e.g. 'America/Sao_Paulo'; the machine's own when absent.
// The page's fake clock, paused at `quando`, for a page that has not loaded yet. It is started half a minute earlier:
// installing and pausing are two round trips to the browser, and on a busy machine more than a second can pass
// between them, which would put the pause in the clock's past ("Cannot fast-forward to the past"). Page time
// (performance.now()) then starts at that half minute; only differences of it matter to the pages.
export const MARGEM_RELOGIO_MS = 30000;
export async function pararRelogio(pagina, quando) {
  const t = new Date(quando).getTime();
  await pagina.clock.install({ time: new Date(t - MARGEM_RELOGIO_MS) });
  await pagina.clock.pauseAt(new Date(t));
}

// A new page takes about a second to come up (its own context, its own renderer process), most of it waiting: each
// page handed out starts the making of the next one with the same options, so the next test finds it ready. The
// spare is as fresh as one made on demand (nothing has run in it); one of other options is closed and made anew.
const reservas = new WeakMap();
function fazerPagina(navegador, opcoes) {
  const feita = (async () => {
    const contexto = await navegador.newContext(opcoes);
    return { contexto, pagina: await contexto.newPage() };
  })();
  feita.catch(() => {});  // a spare the browser closed before it was used
  return feita;
}
async function paginaNova(navegador, opcoes) {
  const chave = JSON.stringify(opcoes);
  const reserva = reservas.get(navegador);
  let feita;
  if (reserva && reserva.chave === chave) feita = reserva.feita;
  else {
    reserva?.feita.then(({ contexto }) => contexto.close(), () => {});
    feita = fazerPagina(navegador, opcoes);
  }
  reservas.set(navegador, { chave, feita: fazerPagina(navegador, opcoes) });
  return feita;
}

// The mark the app's test log puts in every page it opens (sites/teste.js): our pages add their test hooks under it.
// `emTeste` false opens a page as a person's would be, without it.
export const MARCA_DE_TESTE = 'window.__qelEmTeste = true;';

export async function abrirPagina(navegador, servidor, { antes = [], largura = 1280, altura = 800, localidade, fuso, emTeste = true } = {}) {
  const { contexto, pagina } = await paginaNova(navegador, {
    viewport: { width: largura, height: altura }, ...(localidade ? { locale: localidade } : {}), ...(fuso ? { timezoneId: fuso } : {}),
  });
  const erros = [];
  pagina.on('pageerror', (e) => erros.push(String(e)));
  pagina.erros = erros;
  if (emTeste) await pagina.addInitScript(MARCA_DE_TESTE);
  for (const s of antes) await pagina.addInitScript(s);
  pagina.fechar = () => contexto.close();
  return pagina;
}
