// The page's shared helpers, as tables of cases, run in the real page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  // The one-time 3D notice would take the toast over in the middle of the toast's own test.
  pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({}), "localStorage.setItem('qel3dAvisadoBotao', '1')"] });
  await pagina.goto(`${servidor.url}/index.html`);
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

// Runs helper `nome` over each case's arguments in the page and compares with the expected results.
async function tabela(nome, casos) {
  const obtidos = await pagina.evaluate(([n, cs]) => cs.map((c) => globalThis.eval(n)(...c.args)), [nome, casos]);
  casos.forEach((c, i) => assert.deepEqual(obtidos[i], c.esperado, `${nome}: ${c.caso}`));
}

test('escapar troca os cinco caracteres de marcação', () => tabela('escapar', [
  { caso: 'marcação', args: ['<b a="1">x & \'y\'</b>'], esperado: '&lt;b a=&quot;1&quot;&gt;x &amp; &#39;y&#39;&lt;/b&gt;' },
  { caso: 'null', args: [null], esperado: '' },
  { caso: 'undefined', args: [undefined], esperado: '' },
  { caso: 'número', args: [0], esperado: '0' },
]));

test('formatarContagem', () => tabela('formatarContagem', [
  { caso: 'abaixo de mil', args: [999], esperado: '999' },
  { caso: 'mil', args: [1000], esperado: '1 mil' },
  { caso: 'mil e quinhentos', args: [1500], esperado: '1,5 mil' },
  { caso: 'milhão e meio', args: [1500000], esperado: '1,5 mi' },
  { caso: 'bilhão', args: [1000000000], esperado: '1 bi' },
  { caso: 'bilhões com decimal', args: [2345000000], esperado: '2,3 bi' },
  { caso: 'texto', args: ['12'], esperado: '0' },
  { caso: 'NaN', args: [NaN], esperado: '0' },
  { caso: 'zero', args: [0], esperado: '0' },
]));

test('tempoAtras', async () => {
  const agora = Date.UTC(2026, 5, 15, 12, 0, 0);
  const s = 1000, d = 86400 * s;
  await tabela('tempoAtras', [
    { caso: 'sem data', args: [null, agora], esperado: '' },
    { caso: 'data inválida', args: ['ontem', agora], esperado: '' },
    { caso: 'futuro', args: [agora + 5 * s, agora], esperado: '' },
    { caso: '59 s', args: [agora - 59 * s, agora], esperado: 'agora' },
    { caso: '90 s', args: [agora - 90 * s, agora], esperado: 'há 1 min' },
    { caso: '59 min', args: [agora - 59 * 60 * s, agora], esperado: 'há 59 min' },
    { caso: '2 h', args: [agora - 2 * 3600 * s, agora], esperado: 'há 2 h' },
    { caso: '1 dia', args: [agora - d, agora], esperado: 'há 1 dia' },
    { caso: '6 dias', args: [agora - 6 * d, agora], esperado: 'há 6 dias' },
    { caso: '13 dias', args: [agora - 13 * d, agora], esperado: 'há 1 sem' },
    { caso: '30 dias', args: [agora - 30 * d, agora], esperado: 'há 1 mês' },
    { caso: '200 dias', args: [agora - 200 * d, agora], esperado: 'há 6 meses' },
    { caso: '400 dias', args: [agora - 400 * d, agora], esperado: 'há 1 ano' },
    { caso: '800 dias', args: [agora - 800 * d, agora], esperado: 'há 2 anos' },
    { caso: 'texto ISO', args: [new Date(agora - 120 * s).toISOString(), agora], esperado: 'há 2 min' },
  ]);
});

test('horaCurta', async () => {
  const agora = new Date(2026, 5, 15, 14, 30).getTime();
  await tabela('horaCurta', [
    { caso: 'hoje', args: [new Date(2026, 5, 15, 9, 5).getTime(), agora], esperado: '09:05' },
    { caso: 'ontem', args: [new Date(2026, 5, 14, 23, 0).getTime(), agora], esperado: 'Ontem' },
    { caso: 'antes', args: [new Date(2026, 2, 3, 10, 0).getTime(), agora], esperado: '03/03' },
  ]);
});

test('host', () => tabela('host', [
  { caso: 'com www', args: ['https://www.exemplo.com.br/a?b'], esperado: 'exemplo.com.br' },
  { caso: 'sem www', args: ['http://chat.exemplo.com'], esperado: 'chat.exemplo.com' },
  { caso: 'inválido', args: ['não é endereço'], esperado: 'não é endereço' },
  { caso: 'vazio', args: [''], esperado: '' },
  { caso: 'null', args: [null], esperado: '' },
]));

test('dominioDoIcone', () => tabela('dominioDoIcone', [
  { caso: 'chat. de três rótulos', args: ['chat.exemplo.com'], esperado: 'exemplo.com' },
  { caso: 'maiúsculas', args: ['WWW.Exemplo.org'], esperado: 'Exemplo.org' },
  { caso: 'sobraria com.br', args: ['www.com.br'], esperado: 'www.com.br' },
  { caso: 'sobraria co.uk', args: ['m.co.uk'], esperado: 'm.co.uk' },
  { caso: 'sobraria um rótulo', args: ['app.exemplo'], esperado: 'app.exemplo' },
  { caso: 'só um prefixo', args: ['www.m.exemplo.com'], esperado: 'm.exemplo.com' },
  { caso: 'sem prefixo', args: ['exemplo.com.br'], esperado: 'exemplo.com.br' },
]));

test('urlImagem', () => tabela('urlImagem', [
  { caso: 'vazio', args: [''], esperado: '' },
  { caso: 'https', args: ['https://cdn.x/a.png'], esperado: 'https://cdn.x/a.png' },
  { caso: 'HTTP maiúsculo', args: ['HTTP://cdn.x/a.png'], esperado: 'HTTP://cdn.x/a.png' },
  { caso: 'caminho com barra', args: ['/uploads/a.png'], esperado: 'https://api.qel.com.br/uploads/a.png' },
  { caso: 'caminho sem barra', args: ['uploads/a.png'], esperado: 'https://api.qel.com.br/uploads/a.png' },
]));

test('corDe e gradienteDe usam o mesmo hash estável', async () => {
  // h = h*31 + code unit, unsigned 32-bit: "ab" → 97*31 + 98 = 3105; "?" → 63.
  await tabela('corDe', [
    { caso: 'ab', args: ['ab'], esperado: `hsl(${3105 % 360}, 55%, 45%)` },
    { caso: 'vazio conta como ?', args: [''], esperado: 'hsl(63, 55%, 45%)' },
  ]);
  await tabela('gradienteDe', [
    { caso: 'ab', args: ['ab'], esperado: `linear-gradient(135deg, hsl(225, 60%, 52%), hsl(265, 65%, 38%))` },
  ]);
  const longo = await pagina.evaluate(() => [corDe('x'.repeat(50)), corDe('x'.repeat(50))]);
  assert.equal(longo[0], longo[1]);
  assert.match(longo[0], /^hsl\(\d{1,3}, 55%, 45%\)$/);
});

test('avatar: foto, inicial e nome com marcação', async () => {
  const r = await pagina.evaluate(() => {
    const d = document.createElement('div');
    d.innerHTML = avatar({ _id: 'u1', displayName: ' <img src=x onerror=alert(1)> ' }, 50);
    const inicial = d.firstElementChild;
    d.innerHTML = avatar({ profilePicture: '/f/a.png' });
    const foto = d.firstElementChild;
    return {
      texto: inicial.textContent, tag: inicial.tagName, tamanho: inicial.style.width, fonte: inicial.style.fontSize,
      cor: inicial.style.background.length > 0, src: foto.getAttribute('src'), largura: foto.style.width,
      semNome: (d.innerHTML = avatar({}), d.textContent),
    };
  });
  assert.deepEqual(r, { texto: '<', tag: 'SPAN', tamanho: '50px', fonte: '21px', cor: true,
    src: 'https://api.qel.com.br/f/a.png', largura: '40px', semNome: '?' });
});

test('aviso troca o texto e recomeça o tempo', async () => {
  await pagina.clock.install();
  await pagina.clock.pauseAt(Date.now() + 1000);
  await pagina.evaluate(() => aviso('um'));
  await pagina.clock.runFor(2000);
  await pagina.evaluate(() => aviso('dois', 1000));
  assert.equal(await pagina.textContent('#aviso'), 'dois');
  await pagina.clock.runFor(900);
  assert.equal(await pagina.evaluate(() => $('#aviso').classList.contains('aparece')), true);
  await pagina.clock.runFor(200);
  assert.equal(await pagina.evaluate(() => $('#aviso').classList.contains('aparece')), false);
});

test('imgSite troca uma vez para o serviço reserva', async () => {
  const r = await pagina.evaluate(async () => {
    const img = imgSite('www.m.exemplo.com');
    const primeiro = img.src;
    img.dispatchEvent(new Event('error'));
    const segundo = img.src;
    img.dispatchEvent(new Event('error'));
    return [primeiro, segundo, img.src];
  });
  assert.match(r[0], /m\.exemplo\.com/);
  assert.notEqual(r[0], r[1]);
  assert.match(r[1], /sz=64/);
  assert.equal(r[2], r[1]);
});

test('invocar sem a ponte rejeita com um erro', async () => {
  const semPonte = await abrirPagina(navegador, servidor);
  await semPonte.goto(`${servidor.url}/index.html`);
  const r = await semPonte.evaluate(() => invocar('tema_definir', {}).then(() => 'ok', (e) => e instanceof Error && e.message));
  assert.match(r, /ponte do Qel não está disponível/);
  assert.deepEqual(semPonte.erros, []);
  await semPonte.fechar();
});
