// Writes frontend/app/globais-do-navegador.txt: the names a blank page's global object has (its own properties and
// those of its prototypes) in both engines the shell page runs in, WebKitGTK (what people run: the helper
// scripts/globais_webkit.c, under xvfb-run) and Chromium (the page tests: Debian's, through playwright-core), each
// at a secure origin like the shell's own scheme. A name only one engine has is written with a mark, so that the
// list says it, and the check of the shell's modules (scripts/nomes_livres.mjs) does not take it as a global.
//
//   node scripts/globais_do_navegador.mjs [SAIDA]
//
// Needs cc, pkg-config and webkit2gtk-4.1's headers, xvfb-run and /usr/bin/chromium. Run it again when either
// engine's version changes; the file says which versions it was made from.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const raiz = join(dirname(fileURLToPath(import.meta.url)), '..');
const saida = process.argv[2] || join(raiz, 'frontend', 'app', 'globais-do-navegador.txt');
const { chromium } = createRequire(import.meta.url)('playwright-core');

const ENUMERAR = `(() => {
  const nomes = new Set();
  for (let o = globalThis; o; o = Object.getPrototypeOf(o)) for (const n of Object.getOwnPropertyNames(o)) nomes.add(n);
  return JSON.stringify({ versao: navigator.userAgent, nomes: [...nomes].filter((n) => /^[A-Za-z_$][\\w$]*$/.test(n)).sort() });
})()`;

function doWebkit() {
  const pasta = mkdtempSync(join(tmpdir(), 'globais-webkit-'));
  try {
    const programa = join(pasta, 'globais_webkit');
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
    execFileSync('cc', [join(raiz, 'scripts', 'globais_webkit.c'), ...flags, '-o', programa], { stdio: 'inherit' });
    const versao = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
    const r = JSON.parse(execFileSync('xvfb-run', ['-a', programa, ENUMERAR], { encoding: 'utf8', timeout: 120_000 }));
    return { versao: `WebKitGTK ${versao}`, nomes: r.nomes };
  } finally {
    rmSync(pasta, { recursive: true, force: true });
  }
}

async function doChromium() {
  const navegador = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const pagina = await navegador.newPage();
    await pagina.route('http://localhost/', (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html><title>globais</title>' }));
    await pagina.goto('http://localhost/');
    const r = JSON.parse(await pagina.evaluate(ENUMERAR));
    return { versao: `Chromium ${navegador.version()} (sem janela, como nos testes das páginas)`, nomes: r.nomes };
  } finally {
    await navegador.close();
  }
}

const webkit = doWebkit();
const chrome = await doChromium();
const emWebkit = new Set(webkit.nomes);
const emChrome = new Set(chrome.nomes);
const todos = [...new Set([...webkit.nomes, ...chrome.nomes])].sort();
const linhas = [
  '# The names every blank page\'s global object has, its own and its prototypes\' (Window, EventTarget, Object...),',
  '# in the two engines the shell page runs in, at a secure origin. Made by scripts/globais_do_navegador.mjs (run it',
  '# again, do not edit by hand) from:',
  `#   ${webkit.versao}`,
  `#   ${chrome.versao}`,
  '# A name only one engine has is marked "só-webkit" or "só-chromium": it is listed, not a global to use.',
  ...todos.map((n) => (emWebkit.has(n) && emChrome.has(n) ? n : `${n} ${emWebkit.has(n) ? 'só-webkit' : 'só-chromium'}`)),
];
writeFileSync(saida, linhas.join('\n') + '\n');
console.log(`${todos.length} nomes: ${todos.filter((n) => emWebkit.has(n) && emChrome.has(n)).length} nos dois, ` +
  `${todos.filter((n) => !emChrome.has(n)).length} só no WebKitGTK, ${todos.filter((n) => !emWebkit.has(n)).length} só no Chromium → ${saida}`);
