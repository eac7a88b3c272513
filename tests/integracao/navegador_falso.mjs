// Stands for the person's browser and the product site in the real app's sign-in test: started by the app's
// xdg-open (a stand-in on PATH) with the site's sign-in address, it reads the listener's port and code from it and
// does what the site does at the end of a sign-in: opens the listener's /retorno page with the token and the code
// in the fragment, in headless Chromium, so the page's own script delivers them. First with a wrong code (the page
// must say the link expired), then with the right one. Each visit leaves a screenshot and a JSON line (the
// paragraph's text and the address left in the bar) in SAIDA-errado.* and SAIDA-certo.*.
import { writeFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [endereco, saida, token] = process.argv.slice(2);
const url = new URL(endereco);
const porta = url.searchParams.get('porta');
const estado = url.searchParams.get('estado');
const navegador = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});
try {
  for (const [nome, codigo] of [['errado', estado.slice(1) + 'x'], ['certo', estado]]) {
    const pagina = await navegador.newPage({ viewport: { width: 720, height: 420 } });
    await pagina.route((u) => !u.href.startsWith(`http://127.0.0.1:${porta}/`), (r) => r.abort());
    await pagina.goto(`http://127.0.0.1:${porta}/retorno#token=${encodeURIComponent(token)}&estado=${codigo}`);
    await pagina.waitForFunction(() => document.getElementById('t').textContent !== 'Entrando no app…', null, { timeout: 30000 });
    writeFileSync(`${saida}-${nome}.json`, JSON.stringify({ texto: await pagina.textContent('#t'), endereco: pagina.url() }) + '\n');
    await pagina.screenshot({ path: `${saida}-${nome}.png` });
    await pagina.close();
  }
} finally {
  await navegador.close();
}
