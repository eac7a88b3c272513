// The feed view against a fake product server on 127.0.0.1: pages and windows of the catalogue, repeated videos,
// category chips (and an answer that comes back after the category changed), the end and failure lines, the
// search for videos and people, and the preview that appears only under a resting mouse.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { servirProduto, adiado } from './produto-falso.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

// A post of the video host with its embed id; `n` makes the rest of it distinct.
const video = (n, extra = {}) => ({
  _id: 'p' + n, content: 'Vídeo ' + n, embedPlayerUrl: `${produto.url}/embed/vid${String(n).padStart(5, '0')}`,
  embedProvider: 'youtube', source: { name: 'Canal ' + n }, ...extra,
});
const pagina24 = (inicio) => Array.from({ length: 24 }, (_, i) => video(inicio + i));

// The server of these tests: `posts(consulta)` answers /api/posts; other routes by path in `respostas`.
function servidorCom({ posts = () => ({ posts: [] }), respostas = {} } = {}) {
  return (p) => {
    const url = new URL(p.caminho, 'http://x');
    if (url.pathname in respostas) {
      const r = respostas[url.pathname];
      return typeof r === 'function' ? r(p, url.searchParams) : r;
    }
    if (url.pathname === '/api/posts') return Promise.resolve(posts(url.searchParams)).then((corpo) => (corpo && corpo.status ? corpo : { corpo }));
    if (url.pathname === '/api/posts/categories') return { corpo: { categories: ['Música', 'Games'] } };
    if (url.pathname === '/api/auth/me') return { status: 401, corpo: {} };
    if (url.pathname === '/api/notifications') return { corpo: [] };
    // The player answers a little late, so a test can watch the frame before it has loaded.
    if (url.pathname.startsWith('/embed/')) return new Promise((ok) => setTimeout(() => ok({ corpo: 'ok' }), 300));
    return null;
  };
}

async function abrir(opcoes = {}, { largura = 1280, altura = 800 } = {}) {
  produto.pedidos.length = 0;
  produto.manipular = servidorCom(opcoes);
  const antes = [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url } })];
  const pagina = await abrirPagina(navegador, servidor, { antes, largura, altura });
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}

const pedidosPosts = () => produto.pedidos.filter((p) => p.caminho.startsWith('/api/posts?')).map((p) => Object.fromEntries(new URL(p.caminho, 'http://x').searchParams));
const cartoes = (pagina) => pagina.$$eval('#feedGrade .cartaoVideo:not(.esqueletoVideo)', (cs) => cs.map((c) => c.dataset.id));
const esperarCartoes = (pagina, n) => pagina.waitForFunction((n) => document.querySelectorAll('#feedGrade .cartaoVideo:not(.esqueletoVideo)').length === n, n);
async function esperarPedidos(n) {
  const limite = Date.now() + 10000;
  while (pedidosPosts().length < n) {
    if (Date.now() > limite) throw new Error(`esperava ${n} pedidos de /api/posts, chegaram ${pedidosPosts().length}`);
    await new Promise((ok) => setTimeout(ok, 20));
  }
}
const texto = (pagina, sel) => pagina.$eval(sel, (e) => e.textContent.trim());
// Polls from here (a page under the fake clock has no real timers to poll with), for at most 10 s.
async function esperarQue(pagina, fn, arg) {
  const limite = Date.now() + 10000;
  while (!(await pagina.evaluate(fn, arg))) {
    if (Date.now() > limite) throw new Error('a condição não chegou: ' + fn);
    await new Promise((ok) => setTimeout(ok, 20));
  }
}
// Waits until the page has handled the answer to a request whose path (query included) passes `filtro`.
async function esperarResposta(pagina, filtro, acao) {
  const resposta = pagina.waitForResponse((r) => filtro(new URL(r.url())));
  await acao();
  await resposta;
  await pagina.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
}

test('a primeira página: chips, esqueletos enquanto espera, um cartão por vídeo e os detalhes de cada cartão', async () => {
  const segura = adiado();
  const agora = Date.now();
  const posts = [
    video(1, { likesCount: 100, source: { name: 'Canal A', youtubeViewCount: 1200, publishedAt: new Date(agora - 3 * 86400000).toISOString() } }),
    // The same video posted again under another id: only the first card is shown.
    video(2, { _id: 'repetido', embedPlayerUrl: `${produto.url}/embed/vid00001?feature=x` }),
    video(3, { source: { name: 'Canal C', youtubeLikeCount: 99 } }),
    // Two posts of this service without an embed address are never merged.
    { _id: 'u1', content: '', user: 'pessoa1', userInfo: { _id: 'pessoa1', displayName: 'Ana Souza' }, createdAt: new Date(agora - 2 * 3600000).toISOString() },
    { _id: 'u2', content: 'Texto longo '.repeat(20), user: 'pessoa2', userInfo: { username: 'beto' } },
  ];
  const pagina = await abrir({ posts: () => segura.promessa.then(() => ({ posts, hasNextPage: false, hasMoreWindows: false })) });
  await pagina.evaluate(() => irPara('feed'));
  await pagina.waitForFunction(() => document.querySelectorAll('#feedGrade .esqueletoVideo').length === 12);
  await pagina.waitForFunction(() => document.querySelectorAll('#feedFiltros .filtro').length === 3);
  assert.deepEqual(await pagina.$$eval('#feedFiltros .filtro', (cs) => cs.map((c) => [c.textContent, c.classList.contains('ativo')])),
    [['Para você', true], ['Música', false], ['Games', false]]);
  assert.deepEqual(pedidosPosts(), [{ page: '1', limit: '24' }]);
  segura.liberar();
  await esperarCartoes(pagina, 4);
  assert.deepEqual(await cartoes(pagina), ['p1', 'p3', 'u1', 'u2']);
  assert.equal(await pagina.$$eval('#feedGrade .esqueletoVideo', (e) => e.length), 0);
  const detalhes = await pagina.$$eval('#feedGrade .cartaoVideo', (cs) => cs.map((c) => ({
    capa: c.querySelector('.capaImg')?.getAttribute('src') || null,
    capaTexto: c.querySelector('.capaTexto')?.textContent ?? null,
    selo: c.querySelector('.seloCurtidas')?.lastChild.textContent ?? null,
    titulo: c.querySelector('.tituloVideo').textContent,
    autor: c.querySelector('.autorVideo').textContent,
    info: c.querySelector('.infoVideo')?.textContent ?? null,
    previaEscondida: c.querySelector('.previaVideo').hidden,
  })));
  assert.deepEqual(detalhes[0], { capa: 'https://i.ytimg.com/vi/vid00001/hqdefault.jpg', capaTexto: null, selo: '100', titulo: 'Vídeo 1',
    autor: 'Canal A', info: '1,2 mil visualizações • há 3 dias', previaEscondida: true });
  assert.equal(detalhes[1].selo, null, '99 curtidas não ganham o selo');
  assert.deepEqual([detalhes[2].capaTexto, detalhes[2].titulo, detalhes[2].autor, detalhes[2].info], ['', 'Sem título', 'Ana Souza', 'há 2 h']);
  assert.equal(detalhes[3].capaTexto, 'Texto longo '.repeat(20).slice(0, 90));
  assert.equal(detalhes[3].autor, 'beto');
  // Nothing more to load: the end line once posts are shown.
  await pagina.waitForFunction(() => document.querySelector('#feedRodape').textContent === 'Você viu tudo por agora. Volte daqui a pouco.');
  // Leaving and coming back keeps the same grid and asks nothing again.
  await pagina.evaluate(() => { irPara('inicio'); irPara('feed'); });
  assert.deepEqual(await cartoes(pagina), ['p1', 'p3', 'u1', 'u2']);
  assert.equal(pedidosPosts().length, 1);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('as janelas do catálogo: páginas seguidas, a próxima janela da página 1 com o cursor, e o fim', async () => {
  const respostas = {
    'w0:1': { posts: pagina24(0), hasNextPage: true, hasMoreWindows: true, nextWindowCursor: 'ignorado' },
    'w0:2': { posts: [...pagina24(24).slice(0, 23), video(3)], hasNextPage: false, hasMoreWindows: true, nextWindowCursor: 'janela-2' },
    'janela-2:1': { posts: pagina24(100), hasNextPage: false, hasMoreWindows: false },
  };
  const pagina = await abrir({ posts: (q) => respostas[`${q.get('windowCursor') || 'w0'}:${q.get('page')}`] || { status: 500, corpo: {} } }, { altura: 600 });
  await pagina.evaluate(() => irPara('feed'));
  await esperarCartoes(pagina, 24);
  // Each scroll waits for the page before it to be drawn: a scroll while a page is still loading leaves the sentinel
  // in view, and the page drawn after it pushes the sentinel out again without a new crossing to observe.
  const rolarAoFim = () => pagina.evaluate(() => { const v = document.querySelector('#v-feed'); v.scrollTop = v.scrollHeight; });
  await rolarAoFim();
  await esperarPedidos(2);
  await esperarCartoes(pagina, 24 + 23);
  await rolarAoFim();
  await esperarPedidos(3);
  await esperarCartoes(pagina, 24 + 23 + 24);
  assert.deepEqual(pedidosPosts(), [
    { page: '1', limit: '24' },
    { page: '2', limit: '24' },
    { page: '1', limit: '24', windowCursor: 'janela-2' },
  ]);
  await pagina.evaluate(() => { const v = document.querySelector('#v-feed'); v.scrollTop = v.scrollHeight; });
  await pagina.waitForFunction(() => document.querySelector('#feedRodape').textContent === 'Você viu tudo por agora. Volte daqui a pouco.');
  assert.equal(pedidosPosts().length, 3);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('uma rolagem que para no fim logo depois da anterior é vista quando acaba a espera', async () => {
  // A first page long enough that its top is far from the end; the sentinel's observer is let go below, so only
  // the scroll check can ask for the next page.
  const pagina = await abrir({ posts: (q) => (q.get('page') === '1'
    ? { posts: Array.from({ length: 96 }, (_, i) => video(i)), hasNextPage: true, hasMoreWindows: false }
    : { posts: [video(500)], hasNextPage: false, hasMoreWindows: false }) }, { altura: 600 });
  await pagina.clock.install({ time: new Date('2026-12-15T12:00:00Z') });
  await pagina.clock.pauseAt(new Date('2026-12-15T12:01:00Z'));
  await pagina.evaluate(() => irPara('feed'));
  await esperarCartoes(pagina, 96);
  await pagina.evaluate(() => observadorFeed.disconnect());
  await pagina.clock.runFor(1);
  const rolarPara = (fim) => pagina.evaluate(async (fim) => {
    const v = document.querySelector('#v-feed');
    const vista = new Promise((ok) => v.addEventListener('scroll', ok, { once: true }));
    v.scrollTop = fim ? v.scrollHeight : 40;
    await vista;
  }, fim);
  await rolarPara(false);
  await rolarPara(true);
  assert.equal(pedidosPosts().length, 1, 'dentro da espera, nada ainda');
  await pagina.clock.runFor(200);
  await esperarPedidos(2);
  await esperarCartoes(pagina, 97);
  assert.deepEqual(pedidosPosts()[1], { page: '2', limit: '24' });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um chip no meio de um carregamento descarta a resposta velha e começa da página 1 da categoria', async () => {
  const segura = adiado();
  const pagina = await abrir({
    posts: (q) => (q.get('category') === 'Games'
      ? { posts: [video(50), video(51)], hasNextPage: false, hasMoreWindows: false }
      : segura.promessa.then(() => ({ posts: [video(1), video(2)], hasNextPage: false, hasMoreWindows: false }))),
  });
  await pagina.evaluate(() => irPara('feed'));
  await pagina.waitForSelector('#feedFiltros .filtro[data-categoria="Games"]');
  await pagina.fill('#feedBusca', 'algo');
  await pagina.click('#feedFiltros .filtro[data-categoria="Games"]');
  assert.equal(await pagina.inputValue('#feedBusca'), '', 'o chip limpa a busca');
  assert.equal(await pagina.$eval('#feedBuscaLimpar', (b) => b.hidden), true);
  await esperarCartoes(pagina, 2);
  await esperarResposta(pagina, (u) => u.pathname === '/api/posts' && !u.searchParams.has('category'), () => segura.liberar());
  assert.deepEqual(await cartoes(pagina), ['p50', 'p51']);
  assert.deepEqual(pedidosPosts(), [{ page: '1', limit: '24' }, { page: '1', limit: '24', category: 'Games' }]);
  assert.deepEqual(await pagina.$$eval('#feedFiltros .filtro.ativo', (cs) => cs.map((c) => c.textContent)), ['Games']);
  await pagina.fechar();
});

test('feed vazio, falha com "Tentar de novo" e categorias que não carregam', async () => {
  let vez = 0;
  const pagina = await abrir({
    posts: () => (++vez === 1 ? { status: 500, corpo: { message: 'fora do ar' } } : { posts: [], hasNextPage: false, hasMoreWindows: false }),
    respostas: { '/api/posts/categories': { status: 500, corpo: {} } },
  });
  await pagina.evaluate(() => irPara('feed'));
  await pagina.waitForSelector('#feedRodape button');
  assert.equal(await texto(pagina, '#feedRodape span'), 'Não consegui carregar mais.');
  assert.equal(await texto(pagina, '#feedRodape button'), 'Tentar de novo');
  assert.equal(await pagina.$$eval('#feedGrade .esqueletoVideo', (e) => e.length), 0);
  assert.deepEqual(await pagina.$$eval('#feedFiltros .filtro', (cs) => cs.map((c) => c.textContent)), ['Para você']);
  await pagina.click('#feedRodape button');
  await pagina.waitForFunction(() => document.querySelector('#feedGrade').textContent.includes('Nada por aqui ainda.'));
  assert.equal(await texto(pagina, '#feedRodape'), '');
  assert.deepEqual(pedidosPosts(), [{ page: '1', limit: '24' }, { page: '1', limit: '24' }]);
  await pagina.fechar();
});

test('a busca: pessoas e vídeos sem repetidos, nada encontrado, falha, e a volta ao feed ao limpar', async () => {
  const pessoas = Array.from({ length: 14 }, (_, i) => ({ _id: 'g' + i, username: 'gente' + i, displayName: i === 0 ? '' : 'Gente ' + i }));
  const buscas = {
    'gato fofo': { users: pessoas, posts: [video(7), video(8, { _id: 'outro', embedPlayerUrl: `${produto.url}/embed/vid00007` }), video(9)] },
    nada: { users: [], posts: [] },
  };
  const pagina = await abrir({
    posts: () => ({ posts: [video(1)], hasNextPage: false, hasMoreWindows: false }),
    respostas: { '/api/users/search': (p, q) => (q.get('q') in buscas ? { corpo: buscas[q.get('q')] } : { status: 503, corpo: { message: 'busca em manutenção' } }) },
  });
  await pagina.evaluate(() => irPara('feed'));
  await esperarCartoes(pagina, 1);
  assert.equal(await pagina.$eval('#feedBuscaLimpar', (b) => b.hidden), true);
  // Letter by letter within one task of the page, so that no pause of a loaded machine between two keys can let
  // the 350 ms wait end early: only the whole text may reach the server.
  await pagina.evaluate(() => {
    const campo = document.querySelector('#feedBusca');
    campo.focus();
    for (let n = 1; n <= 'gato fofo'.length; n++) {
      campo.value = 'gato fofo'.slice(0, n);
      campo.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  assert.equal(await pagina.$eval('#feedBuscaLimpar', (b) => b.hidden), false);
  await pagina.waitForFunction(() => document.querySelectorAll('#feedPessoas .chipPessoa').length > 0);
  await esperarCartoes(pagina, 2);
  // Typed letter by letter, but only the last text went to the server.
  assert.deepEqual(produto.para('/api/users/search').map((p) => p.caminho), ['/api/users/search?q=gato%20fofo']);
  assert.deepEqual(await cartoes(pagina), ['p7', 'p9']);
  const chips = await pagina.$$eval('#feedPessoas .chipPessoa', (cs) => cs.map((c) => [c.querySelector('b').textContent, c.querySelector('small').textContent]));
  assert.equal(chips.length, 12);
  assert.deepEqual(chips.slice(0, 2), [['gente0', '@gente0'], ['Gente 1', '@gente1']]);
  assert.equal(await pagina.$$eval('#feedFiltros .filtro.ativo', (cs) => cs.length), 0);
  // Scrolling a search asks no page of the feed.
  await pagina.evaluate(() => { const v = document.querySelector('#v-feed'); v.scrollTop = v.scrollHeight; feedPertoDoFim(); carregarMaisFeed(); });
  assert.equal(pedidosPosts().length, 1);

  await pagina.fill('#feedBusca', 'nada');
  await pagina.waitForFunction(() => document.querySelector('#feedGrade').textContent.includes('Nenhum vídeo sobre "nada" ainda.'));
  await pagina.fill('#feedBusca', 'quebra');
  await pagina.waitForFunction(() => document.querySelector('#feedGrade .vazioBonito b')?.textContent === 'Não consegui buscar agora.');
  assert.equal(await texto(pagina, '#feedGrade .vazioBonito small'), 'busca em manutenção');

  await pagina.click('#feedBuscaLimpar');
  await pagina.waitForFunction(() => document.querySelectorAll('#feedGrade .cartaoVideo').length === 1);
  assert.deepEqual(await cartoes(pagina), ['p1']);
  assert.deepEqual(pedidosPosts(), [{ page: '1', limit: '24' }, { page: '1', limit: '24' }]);
  assert.equal(await pagina.$eval('#feedBuscaLimpar', (b) => b.hidden), true);
  assert.deepEqual(await pagina.$$eval('#feedFiltros .filtro.ativo', (cs) => cs.map((c) => c.textContent)), ['Para você']);
  await pagina.fechar();
});

test('uma resposta de busca que chega depois de outro texto é descartada', async () => {
  const primeira = adiado();
  const pagina = await abrir({
    posts: () => ({ posts: [], hasNextPage: false, hasMoreWindows: false }),
    respostas: { '/api/users/search': (p, q) => (q.get('q') === 'velha' ? primeira.promessa.then(() => ({ corpo: { posts: [video(1)] } })) : { corpo: { posts: [video(2)] } }) },
  });
  await pagina.evaluate(() => irPara('feed'));
  await pagina.fill('#feedBusca', 'velha');
  while (!produto.para('/api/users/search').length) await new Promise((ok) => setTimeout(ok, 20));
  await pagina.fill('#feedBusca', 'nova');
  await esperarCartoes(pagina, 1);
  await esperarResposta(pagina, (u) => u.searchParams.get('q') === 'velha', () => primeira.liberar());
  assert.deepEqual(await cartoes(pagina), ['p2']);
  await pagina.fechar();
});

test('a prévia: só depois de 450 ms parado no cartão, aparece 700 ms depois de carregar, e some ao sair', async () => {
  // The first card's player answers only when the test lets it: the page's clock is the test's, the network's is not.
  const player = adiado();
  const pagina = await abrir({
    posts: () => ({ posts: [video(1, { embedPlayerUrl: `${produto.url}/embed/vid00001?si=abc` }), video(2), { _id: 'sem', content: 'sem vídeo' },
      video(3, { embedPlayerUrl: 'javascript:alert(1)//embed/vid00003' })], hasNextPage: false, hasMoreWindows: false }),
    respostas: { '/embed/vid00001': () => player.promessa.then(() => ({ corpo: 'ok' })) },
  });
  // Paused: page time moves only when the test runs it.
  await pagina.clock.install({ time: new Date('2026-12-15T12:00:00Z') });
  await pagina.clock.pauseAt(new Date('2026-12-15T12:01:00Z'));
  await pagina.evaluate(() => irPara('feed'));
  await esperarQue(pagina, () => document.querySelectorAll('#feedGrade .cartaoVideo').length === 4);
  const quadros = () => pagina.$$eval('.previaVideo iframe', (fs) => fs.map((f) => f.getAttribute('src')));
  await pagina.hover('.cartaoVideo[data-id="p1"]');
  await pagina.clock.runFor(400);
  assert.deepEqual(await quadros(), []);
  await pagina.clock.runFor(60);
  assert.deepEqual(await quadros(), [`${produto.url}/embed/vid00001?si=abc&autoplay=1&mute=1&controls=0&playsinline=1&modestbranding=1&rel=0`]);
  const caixa = '.cartaoVideo[data-id="p1"] .previaVideo';
  assert.deepEqual(await pagina.$eval(`${caixa} iframe`, (f) => [f.allow, f.referrerPolicy, f.getAttribute('sandbox')]),
    ['autoplay; encrypted-media', 'strict-origin-when-cross-origin', 'allow-scripts allow-same-origin']);
  await pagina.$eval(`${caixa} iframe`, (f) => f.addEventListener('load', () => { window.__carregou = true; }));
  await pagina.clock.runFor(2000);
  assert.equal(await pagina.$eval(caixa, (c) => c.hidden), true, 'a capa fica até o player carregar');
  player.liberar();
  await esperarQue(pagina, () => window.__carregou === true);
  await pagina.clock.runFor(690);
  assert.equal(await pagina.$eval(caixa, (c) => c.hidden), true, 'e mais 700 ms');
  await pagina.clock.runFor(20);
  assert.equal(await pagina.$eval(caixa, (c) => c.hidden), false);
  // Another card: the first preview goes at once, the second waits its own 450 ms.
  await pagina.hover('.cartaoVideo[data-id="p2"]');
  assert.deepEqual(await quadros(), []);
  assert.equal(await pagina.$eval(caixa, (c) => c.hidden), true);
  await pagina.clock.runFor(460);
  assert.deepEqual(await quadros(), [`${produto.url}/embed/vid00002?autoplay=1&mute=1&controls=0&playsinline=1&modestbranding=1&rel=0`]);
  await pagina.mouse.move(2, 700);
  assert.deepEqual(await quadros(), []);
  // No embed address, or one that is not a web address: never a frame.
  for (const id of ['sem', 'p3']) {
    await pagina.hover(`.cartaoVideo[data-id="${id}"]`);
    await pagina.clock.runFor(1500);
    assert.deepEqual(await quadros(), [], id);
  }
  // Changing view stops a pending preview.
  await pagina.hover('.cartaoVideo[data-id="p2"]');
  await pagina.evaluate(() => irPara('inicio'));
  await pagina.clock.runFor(1500);
  assert.deepEqual(await quadros(), []);
  await pagina.fechar();
});
