// The groups view of the shell page against the fake product server: the list of the user's groups and its cards,
// a group's page with its posts, the private group seen from outside, joining and cancelling, the owner's switch
// between private and open (after a confirmation in the page), and the managers' join requests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto } from './produto-falso.mjs';
import { abridorDoChat, esperarAte, esperarTexto, esperarAviso } from './chat-roteado.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const abrir = (opcoes) => abridorDoChat({ servidor, navegador, produto })(opcoes);
const vazio = (pagina, sel) => pagina.$eval(sel + ' .vazioBonito', (v) => [v.querySelector('b').textContent, v.querySelector('small')?.textContent ?? null]);
const semIcone = (el) => [...el.childNodes].filter((n) => !(n.classList && n.classList.contains('ic'))).map((n) => n.textContent).join('').trim();

const GRUPOS = [
  { _id: 'g1', name: 'Trilhas do Sul', description: 'Caminhadas no fim de semana', membersCount: 1520 },
  { _id: 'g2', name: 'Leitura', members: ['a'] },
  { _id: 'g3', banner: 'uploads/capa.png', icon: 'https://img.exemplo/icone.png' },
];

test('a lista dos grupos: a contagem no subtítulo, os cartões e as três formas da resposta', async () => {
  const casos = [
    { nome: 'lista pura', corpo: GRUPOS },
    { nome: 'communities', corpo: { communities: GRUPOS } },
    { nome: 'items', corpo: { items: GRUPOS } },
  ];
  for (const c of casos) {
    const pagina = await abrir({ manipular: (p) => (p.caminho === '/api/communities/user/mine' ? { corpo: c.corpo } : null) });
    await pagina.goto(pagina.urlInicial);
    await pagina.evaluate(() => irPara('grupos'));
    await pagina.waitForSelector('.cartaoGrupo');
    assert.equal(await pagina.$eval('#gruposSub', (s) => s.textContent), 'Você participa de 3 grupos', c.nome);
    const cartoes = await pagina.$$eval('.cartaoGrupo', (cs) => cs.map((k) => ({
      nome: k.querySelector('b').textContent,
      membros: k.querySelector('small').lastChild.textContent.trim(),
      descricao: k.querySelector('p')?.textContent ?? null,
      capa: k.querySelector('.capaGrupo').tagName === 'IMG' ? k.querySelector('.capaGrupo').getAttribute('src') : k.querySelector('.capaGrupo').style.background.startsWith('linear-gradient') ? 'gradiente' : '?',
      icone: k.querySelector('.iconeGrupo').tagName === 'IMG' ? k.querySelector('.iconeGrupo').getAttribute('src') : k.querySelector('.iconeGrupo').textContent,
    })));
    assert.deepEqual(cartoes, [
      { nome: 'Trilhas do Sul', membros: '1,5 mil membros', descricao: 'Caminhadas no fim de semana', capa: 'gradiente', icone: 'T' },
      { nome: 'Leitura', membros: '1 membro', descricao: null, capa: 'gradiente', icone: 'L' },
      { nome: 'Grupo', membros: '0 membros', descricao: null, capa: produto.url + '/uploads/capa.png', icone: 'https://img.exemplo/icone.png' },
    ], c.nome);
    await pagina.fechar();
  }
  const um = await abrir({ manipular: (p) => (p.caminho === '/api/communities/user/mine' ? { corpo: [GRUPOS[1]] } : null) });
  await um.goto(um.urlInicial);
  await um.evaluate(() => irPara('grupos'));
  await esperarTexto(um, '#gruposSub', 'Você participa de 1 grupo');
  await um.fechar();

  const nenhum = await abrir({ manipular: (p) => (p.caminho === '/api/communities/user/mine' ? { corpo: { communities: [] } } : null) });
  await nenhum.goto(nenhum.urlInicial);
  await nenhum.evaluate(() => irPara('grupos'));
  await nenhum.waitForSelector('#gruposCorpo .vazioBonito');
  assert.deepEqual(await vazio(nenhum, '#gruposCorpo'), ['Nenhum grupo ainda', 'Quando você entrar num grupo pelo celular, ele aparece aqui.']);
  assert.equal(await nenhum.$eval('#gruposSub', (s) => s.textContent), '');
  await nenhum.fechar();

  const falha = await abrir({ manipular: (p) => (p.caminho === '/api/communities/user/mine' ? { status: 502, corpo: {} } : null) });
  await falha.goto(falha.urlInicial);
  await falha.evaluate(() => irPara('grupos'));
  await falha.waitForSelector('#gruposCorpo .vazioBonito');
  assert.deepEqual(await vazio(falha, '#gruposCorpo'), ['Não consegui carregar os grupos.', 'servidor respondeu 502']);
  await falha.fechar();
});

test('um grupo privado visto de fora não pede publicações; pedir pra entrar avisa que o dono aprova', async () => {
  let detalhe = { owner: 'outra', isPrivate: true, isMember: false, hasRequested: false };
  const pagina = await abrir({
    manipular: (p) => {
      if (p.caminho === '/api/communities/user/mine') return { corpo: [GRUPOS[0]] };
      if (p.caminho === '/api/communities/g1') return { corpo: detalhe };
      if (p.caminho === '/api/communities/g1/join') { detalhe = { ...detalhe, hasRequested: true }; return { corpo: { pending: true } }; }
      if (p.caminho === '/api/communities/g1/join/cancel') { detalhe = { ...detalhe, hasRequested: false }; return { corpo: {} }; }
      return null;
    },
  });
  await pagina.goto(pagina.urlInicial);
  await pagina.evaluate(() => irPara('grupos'));
  await pagina.click('.cartaoGrupo');
  await pagina.waitForSelector('#postsGrupo .vazioBonito');
  assert.deepEqual(await vazio(pagina, '#postsGrupo'), ['Grupo privado', 'Só quem é membro vê as publicações. Peça pra entrar e o dono do grupo decide.']);
  assert.equal(produto.para('/api/communities/g1/posts').length, 0);
  assert.equal(await pagina.$eval('.paginaGrupo h1', (h) => h.textContent), 'Trilhas do Sul');
  await esperarTexto(pagina, '#acoesGrupo', 'Pedir pra entrar');
  await pagina.click('#acoesGrupo button');
  await esperarAviso(pagina, 'Pedido enviado! O dono do grupo precisa aprovar.');
  // The page opens again as a new secondary view, now with the pending request.
  await esperarTexto(pagina, '#acoesGrupo', 'Pedido enviado · cancelar');
  assert.equal(await pagina.evaluate(() => pilha.length), 2);
  await pagina.click('#acoesGrupo button');
  await esperarAviso(pagina, 'Pedido cancelado');
  await esperarTexto(pagina, '#acoesGrupo', 'Pedir pra entrar');
  assert.equal(produto.para('/api/communities/g1/join')[0].metodo, 'POST');
  // Back goes to the page under it, rebuilt from the network.
  const antes = produto.para('/api/communities/g1').length;
  await pagina.evaluate(() => voltar());
  await esperarAte(() => produto.para('/api/communities/g1').length === antes + 1);
  await pagina.fechar();
});

test('o dono de um grupo privado vê "Privado", confirma na página e o grupo abre; quem gerencia aprova pedidos', async () => {
  let detalhe = { owner: 'u1', isPrivate: true, isMember: true, canManage: true, pendingRequests: 2 };
  let pedidos = [
    { user: 'u7', userInfo: { _id: 'u7', username: 'gil', displayName: 'Gil' }, requestedAt: new Date(Date.now() - 2 * 3600000).toISOString() },
    { user: 'u8', userInfo: { _id: 'u8', username: 'hana' }, requestedAt: new Date(Date.now() - 10000).toISOString() },
  ];
  const pagina = await abrir({
    manipular: (p) => {
      const c = p.caminho;
      if (c === '/api/communities/user/mine') return { corpo: [GRUPOS[0]] };
      if (c === '/api/communities/g1') return { corpo: detalhe };
      if (c === '/api/communities/g1/posts?limit=30') return { corpo: { posts: [] } };
      if (c === '/api/communities/g1/requests') return { corpo: pedidos };
      if (c === '/api/communities/g1/privacy') { detalhe = { ...detalhe, isPrivate: p.corpo.privacy === 'private' }; return { corpo: {} }; }
      const m = c.match(/^\/api\/communities\/g1\/requests\/(\w+)\/(aprovar|recusar)$/);
      if (m) { if (m[1] === 'u8' && m[2] === 'aprovar') return { status: 409, corpo: { message: 'já é membro' } }; pedidos = pedidos.filter((r) => r.user !== m[1]); return { corpo: {} }; }
      return null;
    },
  });
  await pagina.goto(pagina.urlInicial);
  await pagina.waitForFunction(() => eu);
  await pagina.evaluate(() => irPara('grupos'));
  await pagina.click('.cartaoGrupo');
  await pagina.waitForSelector('#acoesGrupo .seloGrupo');
  assert.deepEqual(await pagina.$eval('#acoesGrupo .seloGrupo', (b) => [b.tagName, b.title, b.querySelector('.ic').dataset.ic, b.lastChild.textContent.trim()]),
    ['BUTTON', 'Trocar entre privado e aberto', 'lock-closed-outline', 'Privado']);
  await pagina.waitForSelector('#postsGrupo .vazioBonito');
  assert.deepEqual(await vazio(pagina, '#postsGrupo'), ['Nenhuma publicação neste grupo ainda.', null]);

  await pagina.waitForSelector('#pedidosGrupo .linhaPessoaChat');
  assert.equal(await pagina.$eval('#pedidosGrupo .secaoGrupo', (s) => s.textContent), 'Pedidos pra entrar · 2');
  assert.deepEqual(await pagina.$$eval('#pedidosGrupo .linhaPessoaChat', (ls) => ls.map((l) => [l.querySelector('b').textContent, l.querySelector('small').textContent])),
    [['Gil', '@gil · há 2 h'], ['hana', '@hana · agora']]);
  await pagina.click('#pedidosGrupo .linhaPessoaChat:nth-of-type(2) [data-d=aprovar]');
  await esperarAviso(pagina, 'Aprovado! A pessoa já é membro.');
  assert.deepEqual(await pagina.$$eval('#pedidosGrupo .linhaPessoaChat b', (bs) => bs.map((b) => b.textContent)), ['hana']);
  await pagina.click('#pedidosGrupo [data-d=aprovar]');
  await esperarAviso(pagina, 'Não consegui: já é membro');
  assert.equal(await pagina.$$eval('#pedidosGrupo .linhaPessoaChat', (l) => l.length), 1);
  await pagina.click('#pedidosGrupo [data-d=recusar]');
  await esperarAviso(pagina, 'Pedido recusado');
  await pagina.waitForFunction(() => document.querySelector('#pedidosGrupo').children.length === 0);
  assert.deepEqual(produto.pedidos.filter((p) => p.caminho.includes('/requests/')).map((p) => [p.metodo, p.caminho]), [
    ['POST', '/api/communities/g1/requests/u7/aprovar'], ['POST', '/api/communities/g1/requests/u8/aprovar'], ['POST', '/api/communities/g1/requests/u8/recusar'],
  ]);

  // Cancelled confirmation: nothing sent. Confirmed: the group opens and the page is drawn again.
  await pagina.click('#acoesGrupo .seloGrupo');
  await esperarTexto(pagina, '.confirmaGrupo p', 'Abrir o grupo? Qualquer pessoa vai poder ver as publicações e entrar sem pedir. Quem estava esperando entra agora.');
  await pagina.click('.confirmaGrupo [data-r=nao]');
  assert.equal(produto.para('/api/communities/g1/privacy').length, 0);
  await pagina.click('#acoesGrupo .seloGrupo');
  await pagina.click('.confirmaGrupo [data-r=sim]');
  await esperarAviso(pagina, 'Grupo aberto');
  assert.deepEqual(produto.para('/api/communities/g1/privacy').map((p) => p.corpo), [{ privacy: 'public' }]);
  await pagina.waitForFunction(() => document.querySelector('#acoesGrupo .seloGrupo .ic')?.dataset.ic === 'globe-outline');
  assert.equal(await pagina.$eval('#acoesGrupo .seloGrupo', (b) => b.lastChild.textContent.trim()), 'Aberto');
  await pagina.click('#acoesGrupo .seloGrupo');
  await esperarTexto(pagina, '.confirmaGrupo p', 'Fechar o grupo? Quem já é membro continua; novos membros vão precisar pedir pra entrar.');
  await pagina.fechar();
});

test('as publicações do grupo: capa, autor, título e texto; com mídia abrem a página de assistir com as que têm mídia', async () => {
  const posts = [
    { _id: 'p1', title: 'Roteiro', content: 'Saímos às 7h <cedo>', image: 'uploads/serra.jpg', userInfo: { _id: 'u5', displayName: 'Edu' }, createdAt: new Date(Date.now() - 3 * 86400000).toISOString() },
    { _id: 'p2', content: 'Só texto', userInfo: { username: 'fê' } },
    { _id: 'p3', content: 'Vídeo', video: 'uploads/v.mp4', source: { name: 'Canal X' } },
  ];
  const pagina = await abrir({
    manipular: (p) => {
      if (p.caminho === '/api/communities/user/mine') return { corpo: [GRUPOS[1]] };
      if (p.caminho === '/api/communities/g2') return { corpo: { owner: 'outra', isPrivate: false, isMember: true } };
      if (p.caminho === '/api/communities/g2/posts?limit=30') return { corpo: { posts } };
      return null;
    },
  });
  await pagina.goto(pagina.urlInicial);
  await pagina.evaluate(() => { window.__assistir = []; window.abrirAssistir = (post, lista) => window.__assistir.push([post._id, lista.map((p) => p._id)]); });
  await pagina.evaluate(() => irPara('grupos'));
  await pagina.click('.cartaoGrupo');
  await pagina.waitForSelector('.postGrupo');
  // A member who does not own it sees the badge alone.
  assert.deepEqual(await pagina.$eval('#acoesGrupo .seloGrupo', (s) => [s.tagName, s.lastChild.textContent.trim()]), ['SPAN', 'Aberto']);
  const cartoes = await pagina.$$eval('.postGrupo', (cs) => cs.map((c) => ({
    capa: c.querySelector('.capaPostGrupo')?.getAttribute('src') ?? null,
    autor: c.querySelector('.nomeAutorPost').textContent,
    letra: c.querySelector('.autorPostGrupo .av').textContent,
    quando: c.querySelector('.autorPostGrupo small').textContent,
    titulo: c.querySelector('.postGrupoCorpo b')?.textContent ?? null,
    texto: c.querySelector('.postGrupoCorpo p').textContent,
    abre: c.classList.contains('abre'),
  })));
  assert.equal(cartoes[0].capa, produto.url + '/uploads/serra.jpg');
  assert.deepEqual(cartoes.map((c) => [c.autor, c.letra, c.quando, c.titulo, c.texto, c.abre]), [
    ['Edu', 'E', 'há 3 dias', 'Roteiro', 'Saímos às 7h <cedo>', true],
    ['fê', 'F', '', null, 'Só texto', false],
    ['Canal X', 'C', '', null, 'Vídeo', true],
  ]);
  await pagina.click('.postGrupo:nth-child(2)');
  await pagina.click('.postGrupo:nth-child(3)');
  assert.deepEqual(await pagina.evaluate(() => window.__assistir), [['p3', ['p1', 'p3']]]);

  const falha = await abrir({
    manipular: (p) => {
      if (p.caminho === '/api/communities/user/mine') return { corpo: [GRUPOS[1]] };
      if (p.caminho === '/api/communities/g2') return { status: 500, corpo: {} };
      if (p.caminho === '/api/communities/g2/posts?limit=30') return { status: 500, corpo: { message: 'fora do ar' } };
      return null;
    },
  });
  await falha.goto(falha.urlInicial);
  await falha.evaluate(() => irPara('grupos'));
  await falha.click('.cartaoGrupo');
  await falha.waitForSelector('#postsGrupo .vazioBonito');
  assert.deepEqual(await vazio(falha, '#postsGrupo'), ['Não consegui carregar as publicações.', 'fora do ar']);
  assert.equal(await falha.$eval('#acoesGrupo', (a) => a.children.length), 0, 'sem detalhe, nenhuma ação');
  await falha.fechar();
  await pagina.fechar();
});
