// Modals over the stage and the popular sites: a modal moves the site tabs out of sight, closing it shows the active
// tab again only over the site view, and the popular-site sections are bare public hosts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirPalco, abrirAte, webviews, FORA } from './palco.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const abertos = (pagina) => pagina.evaluate(() => $$('.modal.aberto').map((m) => m.id));
const noPalco = (w) => w.x === 76 && w.y === 44 && w.largura === 1204 && w.altura === 756;

test('sobre um site, abrir um modal tira as abas de vista e fechar mostra a ativa de novo', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  assert.ok(noPalco((await webviews(pagina))[b]));

  await pagina.evaluate(() => abrirModal('#modalSites'));
  let w = await webviews(pagina);
  assert.deepEqual(await abertos(pagina), ['modalSites']);
  assert.deepEqual([w[a].x, w[a].y, w[b].x, w[b].y], [FORA, FORA, FORA, FORA]);

  // Opening another closes the first without bringing the site back in between.
  const antes = await pagina.evaluate(() => window.__operacoes.length);
  await pagina.evaluate(() => abrirModal($('#modalIA')));
  assert.deepEqual(await abertos(pagina), ['modalIA']);
  const mostrou = await pagina.evaluate((n) => window.__operacoes.slice(n).some((o) => o.op === 'webview_posicionar' && o.args.x === 76), antes);
  assert.equal(mostrou, false, 'trocar de modal não põe o site de volta');

  await pagina.evaluate(() => fecharModais());
  w = await webviews(pagina);
  assert.deepEqual(await abertos(pagina), []);
  assert.ok(noPalco(w[b]), JSON.stringify(w[b]));
  assert.deepEqual([w[a].x, w[a].y], [FORA, FORA], 'só a ativa volta');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('fechar sem modal aberto, fechar pedindo para não mostrar e modais fora da vista do site não mexem nas abas', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const casos = [
    { caso: 'nada aberto', antes: () => {}, acao: () => fecharModais() },
    { caso: 'fechar(false)', antes: () => abrirModal('#modalSites'), acao: () => fecharModais(false) },
    { caso: 'na vista do início', antes: () => irPara('inicio'), acao: () => { abrirModal('#modalIA'); fecharModais(); } },
  ];
  for (const c of casos) {
    await pagina.evaluate((r) => mostrarAba(r), a);
    await pagina.evaluate(`(${c.antes.toString()})()`);
    const n = await pagina.evaluate(() => window.__operacoes.length);
    await pagina.evaluate(`(${c.acao.toString()})()`);
    const ops = await pagina.evaluate((k) => window.__operacoes.slice(k).filter((o) => o.op === 'webview_posicionar' && o.args.x !== FORA), n);
    assert.deepEqual(ops, [], c.caso);
    assert.deepEqual(await abertos(pagina), [], c.caso);
  }
  await pagina.fechar();
});

test('um seletor que não acha nada fecha os outros e não abre nada', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await pagina.evaluate(() => { abrirModal('#modalSites'); abrirModal('#naoExiste'); });
  assert.deepEqual(await abertos(pagina), []);
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  await pagina.fechar();
});

test('as seções de sites populares, na ordem, com hosts públicos sem "www." e sem caminho', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const secoes = await pagina.evaluate(() => ganchos.SECOES.map((s) => [s.nome, s.sites.map((x) => x.nome), s.sites.map((x) => x.dominio)]));
  assert.deepEqual(secoes.map(([n, sites]) => [n, sites]), [
    ['IAs fortes', ['ChatGPT', 'Gemini', 'Claude', 'Grok', 'DeepSeek', 'Perplexity', 'Copilot', 'Meta AI']],
    ['Compras', ['Mercado Livre', 'Amazon', 'Shopee', 'AliExpress', 'Magalu', 'Shein']],
    ['Vídeo e música', ['YouTube', 'Netflix', 'Spotify', 'Twitch', 'Prime Video', 'Disney+']],
    ['Redes sociais', ['Instagram', 'TikTok', 'X', 'Facebook', 'Reddit', 'LinkedIn']],
    ['Viagem', ['Maps', 'Booking', 'Airbnb', 'Uber', 'Decolar', 'Tripadvisor']],
  ]);
  for (const [, , dominios] of secoes) {
    for (const d of dominios) {
      assert.equal(new URL('https://' + d).hostname, d, d);
      assert.ok(d.includes('.') && !d.startsWith('www.'), d);
    }
  }
  // The modal lists them; a site opens its host over https.
  const lista = await pagina.evaluate(() => $$('#listaSites .rotuloSecao').map((e) => e.textContent));
  assert.deepEqual(lista, secoes.map(([n]) => n));
  await pagina.evaluate(() => { abrirModal('#modalSites'); $$('#listaSites .gradeSites button')[1].click(); });
  const criou = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar').map((c) => c.args.url));
  assert.deepEqual(criou, ['https://gemini.google.com']);
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  await pagina.fechar();
});

test('Esc fecha o menu que o mouse abriu sem deixar o anel de foco no botão; quem chegou pelo Tab fica com o foco', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await abrirAte(pagina, 'https://a.exemplo/');
  const estado = () => pagina.evaluate(() => [$$('.modal.aberto').map((m) => m.id).join(','), document.activeElement.id || document.activeElement.tagName,
    document.activeElement.matches(':focus-visible')]);
  await pagina.click('#btInfo');
  assert.deepEqual(await estado(), ['modalSite', 'btInfo', false]);
  await pagina.keyboard.press('Escape');
  assert.deepEqual(await estado(), ['', 'BODY', false]);
  // From the keyboard: Tab to the button, Enter opens, Esc closes, and the focus (with its ring) stays.
  await pagina.evaluate(() => {
    const visiveis = $$('#barra button').filter((b) => b.getClientRects().length);
    visiveis[visiveis.indexOf($('#btInfo')) - 1].focus();
  });
  await pagina.keyboard.press('Tab');
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'btInfo');
  await pagina.keyboard.press('Enter');
  assert.equal((await estado())[0], 'modalSite');
  await pagina.keyboard.press('Escape');
  assert.deepEqual(await estado(), ['', 'btInfo', true]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
