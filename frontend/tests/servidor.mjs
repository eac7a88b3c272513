// Serves frontend/ on 127.0.0.1 (a free port) for browser tests, and starts Debian's Chromium through
// playwright-core. Nothing leaves the machine: background networking is off.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const raiz = fileURLToPath(new URL('..', import.meta.url));
const tipos = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png' };

export async function servirFrontend() {
  const servidor = createServer(async (req, res) => {
    const caminho = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    if (caminho.startsWith('..')) { res.writeHead(403); res.end(); return; }
    try {
      const corpo = await readFile(join(raiz, caminho || 'index.html'));
      res.writeHead(200, { 'content-type': tipos[extname(caminho)] || 'application/octet-stream' });
      res.end(corpo);
    } catch {
      res.writeHead(404); res.end();
    }
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${servidor.address().port}`, fechar: () => new Promise((ok) => servidor.close(ok)) };
}

export async function abrirNavegador() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
