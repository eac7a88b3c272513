// Shared by the 3D-photo script's page tests: the shell page (just the 3D button) in a fresh context whose page
// clock stands still until the test moves it, with the mocked bridge and the 3D script; and a wait for a
// condition in the page.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { pararRelogio } from './servidor.mjs';

export const FONTE_3D = readFileSync(fileURLToPath(new URL('../qel3d.js', import.meta.url)), 'utf8');

export async function ateQue(p, condicao, arg, ms = 20000) {
  const fim = Date.now() + ms;
  for (;;) {
    const v = await p.evaluate(condicao, arg);
    if (v) return v;
    if (Date.now() > fim) throw new Error('a condição não veio: ' + condicao);
    await new Promise((ok) => setTimeout(ok, 25));
  }
}

// `respostas`: the bridge's command answers; `antes`: scripts run after the bridge and before the 3D script.
export async function abrirShell3d(navegador, respostas, antes = []) {
  const contexto = await navegador.newContext({ viewport: { width: 1000, height: 700 } });
  await contexto.route(() => true, (rota) => {
    const u = new URL(rota.request().url());
    if (u.hostname === 'app.teste' && u.pathname === '/') return rota.fulfill({ contentType: 'text/html; charset=utf-8', body: '<!doctype html><button id="botao3d">3D</button>' });
    return rota.abort();
  });
  const p = await contexto.newPage();
  p.erros = [];
  p.on('pageerror', (e) => p.erros.push(String(e)));
  // The page's time moves only when the test moves it: the one-second foreground checks are counted exactly.
  await pararRelogio(p, new Date('2026-12-15T12:00:01Z'));
  await p.addInitScript(fonteDaPonteFalsa(respostas));
  for (const s of antes) await p.addInitScript(s);
  await p.addInitScript(FONTE_3D);
  await p.goto('http://app.teste/');
  p.fechar = () => contexto.close();
  return p;
}
