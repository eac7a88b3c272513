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

export async function servirFrontend() {
  const npm = ativosNpm();
  const ativos = pastaAtivos();
  const servidor = createServer(async (req, res) => {
    const caminho = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    if (caminho.startsWith('..') || caminho.startsWith('app/')) { res.writeHead(403); res.end(); return; }
    const gerado = caminho === 'app.js' || caminho === 'glifos.js';
    // The key sounds the build synthesised beside the asset table.
    const som = caminho.startsWith('sons/teclado/') ? join(ativos, '..', 'sons-teclado', 'sons', caminho.slice('sons/teclado/'.length)) : null;
    // The office editors' library bundles the build made from office/pacotes/*.entrada.js.
    const pacote = /^office\/pacotes\/[^/]+\.(js|css)$/.test(caminho) && !caminho.endsWith('.entrada.js')
      ? join(ativos, '..', 'office-pacotes', 'pacotes', caminho.slice('office/pacotes/'.length)) : null;
    const arquivo = gerado ? join(ativos, caminho) : som || pacote || npm.get(caminho) || join(raiz, caminho || 'index.html');
    try {
      const corpo = await readFile(arquivo);
      res.writeHead(200, { 'content-type': tipos[extname(caminho)] || 'application/octet-stream' });
      res.end(corpo);
    } catch {
      res.writeHead(404); res.end();
    }
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${servidor.address().port}`, fechar: () => new Promise((ok) => servidor.close(ok)) };
}

// `extras`: more switches for one suite (e.g. a fake microphone fed from a file).
export async function abrirNavegador({ extras = [] } = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extras],
  });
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

export async function abrirPagina(navegador, servidor, { antes = [], largura = 1280, altura = 800, localidade, fuso } = {}) {
  const contexto = await navegador.newContext({
    viewport: { width: largura, height: altura }, ...(localidade ? { locale: localidade } : {}), ...(fuso ? { timezoneId: fuso } : {}),
  });
  await contexto.route((url) => !url.href.startsWith(servidor.url + '/'), (rota) => rota.abort());
  const pagina = await contexto.newPage();
  const erros = [];
  pagina.on('pageerror', (e) => erros.push(String(e)));
  pagina.erros = erros;
  for (const s of antes) await pagina.addInitScript(s);
  pagina.fechar = () => contexto.close();
  return pagina;
}
