import { servirFrontend, ARGUMENTOS_NAVEGADOR } from './servidor.mjs';
import { chromium } from 'playwright-core';
import { execSync } from 'node:child_process';
const cpu = () => { const o = execSync(`for p in $(pgrep -f chromium); do t=$(tr '\\0' '\\n' </proc/$p/cmdline 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -1); echo "\${t:-browser} $(awk '{print $14+$15}' /proc/$p/stat 2>/dev/null)"; done`, { shell: '/bin/bash' }).toString(); const m = {}; for (const l of o.trim().split('\n')) { const [k, v] = l.split(' '); m[k] = (m[k] || 0) + Number(v || 0); } return m; };
const dif = (a, b) => { const d = {}; for (const k in b) d[k] = b[k] - (a[k] || 0); return JSON.stringify(d); };
const s = await servirFrontend();
for (const extra of [[], ['--disable-features=site-per-process,IsolateOrigins'], ['--renderer-process-limit=1'], ['--disable-extensions', '--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,InterestFeedContentSuggestions,AutofillServerCommunication,CertificateTransparencyComponentUpdater,PrivacySandboxSettings4']]) {
  const n = await chromium.launch({ executablePath: '/usr/bin/chromium', args: [...ARGUMENTOS_NAVEGADOR, ...extra] });
  { const c = await n.newContext(); const p = await c.newPage(); await p.goto(`${s.url}/index.html`); await c.close(); }
  const a = cpu();
  const t = performance.now();
  for (let i = 0; i < 4; i++) { const c = await n.newContext(); const p = await c.newPage(); await p.goto(`${s.url}/index.html`); await c.close(); }
  const b = cpu(); console.log(extra.join(' ').slice(0, 40), Math.round(performance.now() - t), dif(a, b));
  await n.close();
}
await s.fechar();
