// The watch page against a fake product server on 127.0.0.1: the player for each kind of post, the channel, the
// "A seguir" column, this service's comments and the video host's, likes and comments signed in and out (and
// what a failure puts back), sharing, and the player emptied when the page is left. Also the update card.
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

const EU = { _id: 'eu1', username: 'fulana', displayName: 'Fulana' };
const video = (n, extra = {}) => ({
  _id: 'p' + n, content: 'Vídeo ' + n, embedPlayerUrl: `${produto.url}/embed/vid${String(n).padStart(5, '0')}`,
  embedProvider: 'youtube', source: { name: 'Canal ' + n }, ...extra,
});

function servidorCom(respostas = {}) {
  return (p) => {
    const url = new URL(p.caminho, 'http://x');
    const chave = `${p.metodo} ${url.pathname}`;
    if (chave in respostas) {
      const r = respostas[chave];
      return typeof r === 'function' ? r(p) : r;
    }
    if (url.pathname === '/api/auth/me') return p.cabecalhos.authorization ? { corpo: { user: EU } } : { status: 401, corpo: {} };
    if (url.pathname === '/api/notifications') return { corpo: [] };
    if (url.pathname === '/api/posts/categories') return { corpo: { categories: [] } };
    if (url.pathname.endsWith('/youtube-comments')) return { corpo: { comments: [] } };
    if (url.pathname.startsWith('/embed/')) return { corpo: 'ok' };
    return null;
  };
}

async function abrir({ respostas = {}, logado = false, capacidades = {}, ponte = {} } = {}) {
  produto.pedidos.length = 0;
  produto.manipular = servidorCom(respostas);
  const antes = [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true, ...ponte },
    { capacidades: { servidorProduto: produto.url, siteProduto: 'https://site.teste', ...capacidades } })];
  if (logado) antes.push(`localStorage.setItem('qel_token', 'tk.1')`);
  // A clipboard the test can read (the headless browser's own needs a permission prompt).
  antes.push(`Object.defineProperty(navigator, 'clipboard', { value: { writeText: (t) => { window.__copiado = t; return Promise.resolve(); } } });`);
  const pagina = await abrirPagina(navegador, servidor, { antes });
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  // Every toast is kept: another one of the page (a tip) may replace it on screen before the test looks.
  await pagina.evaluate(() => {
    const mostrar = aviso;
    window.__avisos = [];
    window.aviso = (t, ms) => { window.__avisos.push([t, ms]); mostrar(t, ms); };
  });
  if (logado) await pagina.waitForFunction(() => eu !== null);
  return pagina;
}

const texto = (pagina, sel) => pagina.$eval(sel, (e) => e.textContent.trim());
const esperarTexto = (pagina, sel, t) => pagina.waitForFunction(([s, x]) => document.querySelector(s)?.textContent.trim() === x, [sel, t]);
const esperarAviso = (pagina, t, ms) => pagina.waitForFunction(([t, ms]) => window.__avisos.some(([x, m]) => x === t && (ms == null || m === ms)), [t, ms]);
const pedidos = (metodo, caminho) => produto.pedidos.filter((p) => p.metodo === metodo && p.caminho === caminho);

test('o player de cada tipo de post, o canal, a descrição e o "A seguir" sem o vídeo atual e com até 20', async () => {
  const pagina = await abrir();
  const lista = Array.from({ length: 25 }, (_, i) => video(i, i === 1 ? {
    embedPlayerUrl: `${produto.url}/embed/vid00001?start=5`, description: 'Sobre o vídeo', likesCount: 3,
    source: { name: 'Canal 1', youtubeViewCount: 2500000, publishedAt: new Date(Date.now() - 90000).toISOString() },
  } : {}));
  await pagina.evaluate((l) => abrirAssistir(l[1], l), lista);
  await pagina.waitForSelector('#v-assistir.ativa #assistirPlayer iframe');
  const player = await pagina.$eval('#assistirPlayer iframe', (f) => [f.getAttribute('src'), f.allow, f.allowFullscreen, f.referrerPolicy, f.getAttribute('sandbox')]);
  // Sandboxed: the host's player runs its scripts in its own origin and nothing more (no popups, no top navigation).
  assert.deepEqual(player, [`${produto.url}/embed/vid00001?start=5&autoplay=1&playsinline=1&rel=0&modestbranding=1`,
    'autoplay; encrypted-media; fullscreen; picture-in-picture', true, 'strict-origin-when-cross-origin', 'allow-scripts allow-same-origin']);
  assert.equal(await texto(pagina, '#assistirTitulo'), 'Vídeo 1');
  assert.deepEqual(await pagina.$eval('#assistirCanal', (c) => [c.querySelector('b').textContent, c.querySelector('small').textContent, !!c.querySelector('button')]),
    ['Canal 1', 'Canal do YouTube', false]);
  assert.deepEqual(await pagina.$eval('#assistirDescricao', (d) => [d.querySelector('b').textContent, d.querySelector('p').textContent]),
    ['2,5 mi visualizações • há 1 min', 'Sobre o vídeo']);
  assert.equal(await texto(pagina, '#assistirCurtir span'), '3');
  const seguir = await pagina.$$eval('#assistirSeguir .itemSeguir', (is) => is.map((i) => i.querySelector('b').textContent));
  assert.equal(seguir.length, 20);
  assert.ok(!seguir.includes('Vídeo 1'));
  assert.equal(seguir[0], 'Vídeo 0');
  // A click in the column draws that post in place: no new entry in the view stack.
  const pilhaAntes = await pagina.evaluate(() => pilha.length);
  await pagina.click('#assistirSeguir .itemSeguir >> nth=1');
  await esperarTexto(pagina, '#assistirTitulo', 'Vídeo 2');
  assert.equal(await pagina.evaluate(() => pilha.length), pilhaAntes);
  assert.ok(!(await pagina.$$eval('#assistirSeguir b', (bs) => bs.map((b) => b.textContent))).includes('Vídeo 2'));

  // The other kinds: a video file, an image, only text; an address that is not a web one never becomes a source.
  const casos = [
    [{ _id: 'v', content: 'arquivo', video: 'media/v.mp4' }, 'video', `${produto.url}/media/v.mp4`],
    [{ _id: 'i', content: 'foto', image: 'https://img.teste/a.png' }, 'img', 'https://img.teste/a.png'],
    [{ _id: 't', content: 'só texto' }, '.playerTexto', null],
    [{ _id: 'j', content: 'perigo', embedPlayerUrl: 'javascript:alert(1)' }, '.playerTexto', null],
  ];
  for (const [post, sel, src] of casos) {
    await pagina.evaluate((p) => abrirAssistir(p, []), post);
    await pagina.waitForSelector(`#assistirPlayer ${sel}`);
    if (src) assert.equal(await pagina.$eval(`#assistirPlayer ${sel}`, (e) => e.getAttribute('src')), src, post._id);
    else assert.equal(await texto(pagina, '#assistirPlayer .playerTexto'), post.content);
    assert.equal(await pagina.$$eval('#assistirPlayer iframe', (f) => f.length), 0);
  }
  // Leaving the page empties the player (that is what stops playback).
  await pagina.evaluate((l) => abrirAssistir(l[3], l), lista);
  await pagina.waitForSelector('#assistirPlayer iframe');
  await pagina.evaluate(() => voltar());
  assert.equal(await pagina.$eval('#assistirPlayer', (p) => p.children.length), 0);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o canal de um usuário da Qel abre o perfil, e uma falha vira aviso', async () => {
  const pagina = await abrir({ respostas: { 'GET /api/users/dono1': { corpo: { _id: 'dono1', username: 'dono' } }, 'GET /api/users/sumiu': { status: 404, corpo: { message: 'usuário não existe' } } } });
  await pagina.evaluate(() => { window.__pessoas = []; window.abrirPessoa = (u) => window.__pessoas.push(u); });
  await pagina.evaluate(() => abrirAssistir({ _id: 'a', content: 'meu vídeo', user: 'dono1', userInfo: { _id: 'dono1', displayName: 'Dono' }, source: { name: 'x' } }, []));
  assert.deepEqual(await pagina.$eval('#assistirCanal', (c) => [c.querySelector('b').textContent, c.querySelector('small').textContent]), ['Dono', 'Na Qel']);
  await pagina.click('#assistirCanal button');
  await pagina.waitForFunction(() => window.__pessoas.length === 1);
  assert.deepEqual(await pagina.evaluate(() => window.__pessoas), [{ _id: 'dono1', username: 'dono' }]);
  await pagina.evaluate(() => abrirAssistir({ _id: 'b', content: 'outro', user: { _id: 'sumiu' } }, []));
  await pagina.click('#assistirCanal button');
  await esperarAviso(pagina, 'Não consegui abrir o perfil: usuário não existe');
  await pagina.fechar();
});

test('comentários da Qel e do YouTube, o título com o total, e os estados sem comentários', async () => {
  const segura = adiado();
  const pagina = await abrir({
    respostas: {
      'GET /api/posts/p1/youtube-comments': () => segura.promessa.then(() => ({ corpo: { comments: [
        { authorName: 'Zé', authorAvatarUrl: 'https://img.teste/ze.png', text: 'muito bom', likeCount: 12 },
        { authorName: 'ana', text: 'legal', likeCount: 0 },
      ] } })),
      'GET /api/posts/p2/youtube-comments': { corpo: { comments: [], commentsDisabled: true } },
      'GET /api/posts/p3/youtube-comments': { status: 500, corpo: {} },
    },
  });
  const agora = Date.now();
  await pagina.evaluate((t) => abrirAssistir({
    _id: 'p1', content: 'x', embedProvider: 'youtube',
    comments: [{ userInfo: { _id: 'u9', displayName: 'Bia' }, content: 'primeiro <b>!</b>', createdAt: new Date(t - 7200000).toISOString() }],
  }, []), agora);
  assert.equal(await texto(pagina, '#assistirComentariosTitulo'), '1 comentário');
  segura.liberar();
  await esperarTexto(pagina, '#assistirComentariosTitulo', '3 comentários');
  const lista = await pagina.$eval('#assistirComentarios', (l) => ({
    nomes: [...l.querySelectorAll('.cabComentario b')].map((b) => b.textContent),
    textos: [...l.querySelectorAll('.corpoComentario p')].map((p) => p.textContent),
    quando: l.querySelector('.cabComentario small').textContent,
    cab: l.querySelector('.cabExternos').lastChild.textContent,
    cabAntesDosExternos: l.querySelector('.cabExternos').previousElementSibling.querySelector('b').textContent,
    curtidas: [...l.querySelectorAll('.curtidasComentario')].map((c) => c.lastChild.textContent),
    fotoZe: l.querySelectorAll('.comentario')[1].querySelector('img')?.getAttribute('src'),
  }));
  assert.deepEqual(lista, { nomes: ['Bia', 'Zé', 'ana'], textos: ['primeiro <b>!</b>', 'muito bom', 'legal'], quando: 'há 2 h',
    cab: 'Comentários do YouTube', cabAntesDosExternos: 'Bia', curtidas: ['12'], fotoZe: 'https://img.teste/ze.png' });
  assert.equal(await pagina.$eval('#assistirComentarios .cabExternos .ic', (i) => i.dataset.ic), 'logo-youtube');

  await pagina.evaluate(() => abrirAssistir({ _id: 'p2', content: 'x', embedProvider: 'youtube' }, []));
  await pagina.waitForFunction(() => document.querySelector('#assistirComentarios').textContent.includes('Comentários desativados neste vídeo.'));
  assert.equal(await texto(pagina, '#assistirComentariosTitulo'), 'Comentários');
  await pagina.evaluate(() => abrirAssistir({ _id: 'p3', content: 'x', embedProvider: 'youtube' }, []));
  await pagina.waitForFunction(() => document.querySelector('#assistirComentarios').textContent.includes('Nenhum comentário ainda. Seja o primeiro.'));
  // Not a video of the host: its comments are never asked for.
  produto.pedidos.length = 0;
  await pagina.evaluate(() => abrirAssistir({ _id: 'p4', content: 'x' }, []));
  assert.equal(await texto(pagina, '#assistirComentarios'), 'Nenhum comentário ainda. Seja o primeiro.');
  assert.equal(produto.pedidos.filter((p) => p.caminho.includes('youtube-comments')).length, 0);
  await pagina.fechar();
});

test('curtir e comentar sem conta só avisam e não mandam nada', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => abrirAssistir({ _id: 'p1', content: 'x', likesCount: 0, likes: ['eu1'] }, []));
  assert.equal(await texto(pagina, '#assistirCurtir span'), 'Curtir');
  assert.equal(await pagina.$eval('#assistirCurtir', (b) => b.classList.contains('ativo')), false);
  await pagina.click('#assistirCurtir');
  await esperarAviso(pagina, 'Entre na sua conta pra curtir.');
  await pagina.fill('#assistirComentario', 'oi');
  await pagina.click('#assistirComentar');
  await esperarAviso(pagina, 'Entre na sua conta pra comentar.');
  assert.equal(await pagina.inputValue('#assistirComentario'), 'oi');
  assert.equal(produto.pedidos.filter((p) => p.metodo === 'POST').length, 0);
  assert.equal(await pagina.$eval('#assistirEuAvatar', (a) => a.textContent), '?');
  await pagina.fechar();
});

test('curtir com conta: muda na hora, segue o servidor, e uma falha põe tudo de volta', async () => {
  let falhar = false;
  const pagina = await abrir({
    logado: true,
    respostas: { 'POST /api/posts/p1/like': () => (falhar ? { status: 500, corpo: { message: 'tente mais tarde' } } : { corpo: { liked: true, likesCount: 41 } }) },
  });
  const segura = adiado();
  const original = produto.manipular;
  produto.manipular = (p) => (p.caminho === '/api/posts/p1/like' && !falhar ? segura.promessa.then(() => original(p)) : original(p));
  await pagina.evaluate(() => abrirAssistir({ _id: 'p1', content: 'x', likesCount: 39, likes: ['outro'] }, []));
  assert.equal(await texto(pagina, '#assistirCurtir span'), '39');
  await pagina.click('#assistirCurtir');
  assert.equal(await texto(pagina, '#assistirCurtir span'), '40');
  assert.equal(await pagina.$eval('#assistirCurtir', (b) => b.classList.contains('ativo')), true);
  segura.liberar();
  await esperarTexto(pagina, '#assistirCurtir span', '41');
  assert.equal(pedidos('POST', '/api/posts/p1/like').length, 1);
  falhar = true;
  await pagina.click('#assistirCurtir');
  await esperarAviso(pagina, 'Não consegui curtir: tente mais tarde');
  assert.equal(await texto(pagina, '#assistirCurtir span'), '41');
  assert.equal(await pagina.$eval('#assistirCurtir', (b) => b.classList.contains('ativo')), true);
  // Already liked by the user when the page opens: marked; unliking at 0 never goes below 0.
  falhar = false;
  produto.manipular = servidorCom({ 'POST /api/posts/p2/like': { corpo: { liked: false } } });
  await pagina.evaluate(() => abrirAssistir({ _id: 'p2', content: 'x', likesCount: 0, likes: ['eu1'] }, []));
  assert.equal(await pagina.$eval('#assistirCurtir', (b) => b.classList.contains('ativo')), true);
  await pagina.click('#assistirCurtir');
  await pagina.waitForFunction(() => !document.querySelector('#assistirCurtir').classList.contains('ativo'));
  assert.equal(await texto(pagina, '#assistirCurtir span'), 'Curtir');
  await pagina.fechar();
});

test('comentar com conta: manda o texto aparado, troca a lista pela do servidor, e a falha devolve o texto', async () => {
  let falhar = false;
  const pagina = await abrir({
    logado: true,
    respostas: {
      'POST /api/posts/p1/comment': (p) => (falhar ? { status: 500, corpo: { message: 'sem comentários hoje' } }
        : { corpo: { comments: [{ userInfo: EU, content: p.corpo.content, createdAt: new Date().toISOString() }] } }),
    },
  });
  await pagina.evaluate(() => abrirAssistir({ _id: 'p1', content: 'x', comments: [] }, []));
  assert.equal(await pagina.$eval('#assistirEuAvatar', (a) => a.textContent), 'F');
  await pagina.fill('#assistirComentario', '   ');
  await pagina.press('#assistirComentario', 'Enter');
  await pagina.fill('#assistirComentario', '  que vídeo  ');
  await pagina.press('#assistirComentario', 'Enter');
  await esperarTexto(pagina, '#assistirComentariosTitulo', '1 comentário');
  assert.deepEqual(pedidos('POST', '/api/posts/p1/comment').map((p) => p.corpo), [{ content: 'que vídeo' }]);
  assert.equal(await pagina.inputValue('#assistirComentario'), '');
  assert.equal(await texto(pagina, '#assistirComentarios .corpoComentario p'), 'que vídeo');
  falhar = true;
  await pagina.fill('#assistirComentario', 'outro');
  await pagina.click('#assistirComentar');
  await esperarAviso(pagina, 'Não consegui comentar: sem comentários hoje');
  assert.equal(await pagina.inputValue('#assistirComentario'), 'outro');
  assert.equal(await texto(pagina, '#assistirComentariosTitulo'), '1 comentário');
  await pagina.fechar();
});

test('compartilhar copia o link do site e avisa o servidor, mesmo que ele falhe', async () => {
  const pagina = await abrir({ respostas: { 'POST /api/posts/p%201/share': { status: 500, corpo: {} } } });
  await pagina.evaluate(() => abrirAssistir({ _id: 'p 1', content: 'x' }, []));
  await pagina.click('#assistirCompartilhar');
  await esperarAviso(pagina, 'Link copiado');
  assert.equal(await pagina.evaluate(() => window.__copiado), 'https://site.teste/post.html?id=p%201');
  while (!pedidos('POST', '/api/posts/p%201/share').length) await new Promise((ok) => setTimeout(ok, 20));
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um cartão do feed abre a página com a lista dele, e voltar traz o mesmo feed', async () => {
  const posts = [video(1), video(2), video(3)];
  const pagina = await abrir({ respostas: { 'GET /api/posts': { corpo: { posts, hasNextPage: false, hasMoreWindows: false } } } });
  await pagina.evaluate(() => irPara('feed'));
  await pagina.waitForFunction(() => document.querySelectorAll('#feedGrade .cartaoVideo').length === 3);
  await pagina.click('#feedGrade .cartaoVideo[data-id="p2"]');
  await esperarTexto(pagina, '#assistirTitulo', 'Vídeo 2');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'assistir');
  assert.deepEqual(await pagina.$$eval('#assistirSeguir b', (bs) => bs.map((b) => b.textContent)), ['Vídeo 1', 'Vídeo 3']);
  await pagina.evaluate(() => voltar());
  assert.equal(await pagina.evaluate(() => vistaAtual), 'feed');
  assert.equal(await pagina.$$eval('#feedGrade .cartaoVideo', (c) => c.length), 3);
  await pagina.fechar();
});

// ---- the update card ----

test('o cartão de atualização: oferta, "Depois", instalar com sucesso e com falha', async () => {
  const VERSAO = { versao: '0.2.6', url: 'https://qel.com.br/q.exe', sha256: 'a'.repeat(64) };
  const pagina = await abrir({ ponte: { atualizacao_verificar: VERSAO } });
  await pagina.evaluate(() => verificarAtualizacao());
  await pagina.waitForSelector('#cartaoAtualizar.aparece');
  const cartao = await pagina.$eval('#cartaoAtualizar', (c) => ({
    titulo: c.querySelector('h3 span').textContent, icone: c.querySelector('h3 .ic').dataset.ic, texto: c.querySelector('p').textContent,
    botoes: [...c.querySelectorAll('button')].map((b) => [b.id, b.textContent, b.classList.contains('sec')]),
  }));
  assert.deepEqual(cartao, {
    titulo: 'Qel 0.2.6 chegou', icone: 'arrow-down-circle-outline',
    texto: 'Uma versão nova da Qel está pronta. Ao atualizar, a Qel fecha e o instalador do sistema abre para você confirmar. Depois, abra a Qel de novo pelo menu.',
    botoes: [['atuAgora', 'Atualizar agora', false], ['atuDepois', 'Depois', true]],
  });
  await pagina.click('#atuDepois');
  assert.equal(await pagina.$eval('#cartaoAtualizar', (c) => getComputedStyle(c).display), 'none');
  // Every check fills and shows the card again.
  await pagina.evaluate(() => verificarAtualizacao());
  await pagina.waitForSelector('#cartaoAtualizar.aparece');

  // A failing install: the button comes back as "Tentar de novo", "Depois" stays hidden, the toast says why.
  await pagina.evaluate(() => {
    window.__instalar = [];
    window.__manipuladores.atualizacao_instalar = (args) => { window.__instalar.push(args); throw 'o arquivo baixado não é o instalador'; };
  });
  await pagina.click('#atuAgora');
  await esperarTexto(pagina, '#atuAgora', 'Tentar de novo');
  assert.equal(await pagina.$eval('#atuAgora', (b) => b.disabled), false);
  assert.equal(await pagina.$eval('#atuDepois', (b) => b.hidden), true);
  await esperarAviso(pagina, 'Não consegui atualizar: o arquivo baixado não é o instalador', 5000);
  assert.deepEqual(await pagina.evaluate(() => window.__instalar), [{ versao: VERSAO }]);

  // A slow download shows "Baixando…" with the button off; once the package is with the system's installer, the
  // card says so (the installer asks the person: nothing here installs or restarts by itself).
  await pagina.evaluate(() => {
    window.__manipuladores.atualizacao_instalar = () => new Promise((ok) => { window.__terminar = () => ok(null); });
  });
  await pagina.click('#atuAgora');
  assert.deepEqual(await pagina.$eval('#atuAgora', (b) => [b.textContent, b.disabled]), ['Baixando…', true]);
  await pagina.evaluate(() => window.__terminar());
  await esperarTexto(pagina, '#atuAgora', 'Abrindo o instalador…');
  assert.equal(await pagina.$eval('#atuAgora', (b) => b.disabled), true);
  await pagina.fechar();
});

test('sem versão nova ou com o comando recusado, nenhum cartão aparece', async () => {
  for (const ponte of [{ atualizacao_verificar: null }, {}]) {
    const pagina = await abrir({ ponte });
    await pagina.evaluate(() => verificarAtualizacao());
    assert.equal(await pagina.$eval('#cartaoAtualizar', (c) => c.classList.contains('aparece') || c.children.length > 0), false);
    await pagina.fechar();
  }
});

test('a verificação roda 5 s depois do início e de novo a cada 6 horas', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true, atualizacao_verificar: null })] });
  // Installed before the page exists and paused well ahead, so a busy machine cannot make the pause lie in the past;
  // the page's own timers all start after it.
  await pagina.clock.install({ time: new Date('2026-12-15T12:00:00Z') });
  await pagina.clock.pauseAt(new Date('2026-12-15T12:01:00Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  const vezes = () => pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'atualizacao_verificar').length);
  await pagina.clock.runFor(4800);
  assert.equal(await vezes(), 0);
  await pagina.clock.runFor(300);
  assert.equal(await vezes(), 1);
  await pagina.clock.fastForward(21600000 - 1000);
  assert.equal(await vezes(), 1);
  await pagina.clock.fastForward(2000);
  assert.equal(await vezes(), 2);
  await pagina.fechar();
});
