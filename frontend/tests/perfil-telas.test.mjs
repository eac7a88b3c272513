// The profile's secondary screens against the fake product server: editing the profile, the follow lists, the
// blocked users, the notifications and where each leads, another person's profile, and going back through them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto, adiado } from './produto-falso.mjs';
import { EU, OUTRA, abrirPerfil, irAoPerfil, texto, esperarTexto, avisoMostrado } from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const abrir = (opcoes) => abrirPerfil(navegador, servidor, produto, opcoes);
const titulo = (pagina) => texto(pagina, '#v-sub .tituloVista');
const vazio = (pagina) => pagina.$eval('#subCorpo .vazioBonito', (v) => [v.querySelector('b').textContent, v.querySelector('small')?.textContent ?? null]);
const nomesDaLista = (pagina) => pagina.$$eval('#v-sub .linhaPessoa b', (bs) => bs.map((b) => b.textContent));
// Records what the social fragments would be asked to open.
const gravarAberturas = (pagina) => pagina.evaluate(() => {
  window.__aberto = [];
  ganchos.abrirConversa = (p) => window.__aberto.push(['conversa', p._id]);
  ganchos.abrirGrupo = (g) => window.__aberto.push(['grupo', g._id, g.name]);
});

test('editar perfil: campos preenchidos, salva aparado, recarrega a pessoa e volta ao perfil com a pilha vazia', async () => {
  let atual = { ...EU };
  const pagina = await abrir({
    rotas: {
      '/api/auth/me': () => ({ corpo: { user: atual } }),
      '/api/users/profile': (p) => { atual = { ...atual, ...p.corpo }; return { corpo: { user: atual } }; },
    },
  });
  await irAoPerfil(pagina);
  await pagina.click('#pEditar');
  assert.equal(await titulo(pagina), 'Editar perfil');
  assert.equal(await texto(pagina, '#v-sub .subVista'), 'Como as pessoas te veem na Qel.');
  assert.deepEqual(await pagina.evaluate(() => [edNome.value, edBio.value, edBio.maxLength]), ['Fulana de Tal', 'Gosto de mapas.', 300]);
  await pagina.fill('#edNome', '  Fulana Nova ');
  await pagina.fill('#edBio', ' Mapas e trilhas. ');
  const mes = produto.para('/api/auth/me').length;
  await pagina.click('#edSalvar');
  await avisoMostrado(pagina, 'Perfil atualizado');
  await pagina.waitForSelector('#v-perfil.ativa .heroiNome');
  const [put] = produto.para('/api/users/profile');
  assert.equal(put.metodo, 'PUT');
  assert.deepEqual(put.corpo, { displayName: 'Fulana Nova', bio: 'Mapas e trilhas.' });
  assert.ok(produto.para('/api/auth/me').length > mes, 'the person is loaded again');
  assert.equal(await texto(pagina, '.heroiNome'), 'Fulana Nova');
  assert.equal(await pagina.evaluate(() => pilha.length), 0);
  await pagina.fechar();
});

test('editar perfil: a falha mostra a mensagem e devolve o botão; Cancelar volta', async () => {
  const pagina = await abrir({ rotas: { '/api/users/profile': { status: 400, corpo: { message: 'Nome muito longo' } } } });
  await irAoPerfil(pagina);
  await pagina.click('#pEditar');
  await pagina.click('#edSalvar');
  await esperarTexto(pagina, '#edErro', 'Nome muito longo');
  assert.equal(await pagina.$eval('#edSalvar', (b) => b.disabled), false);
  await pagina.click('#edCancelar');
  await pagina.waitForSelector('#v-perfil.ativa');
  await pagina.fechar();
});

test('seguindo e seguidores: as duas listas de uma vez, a troca sem buscar de novo, os vazios e a pessoa de uma linha', async () => {
  const pagina = await abrir({
    rotas: {
      '/api/users/u1/followers': { corpo: { total: 2500, users: [OUTRA, { _id: 'u3', username: 'ciclana' }] } },
      '/api/users/u1/following': { corpo: { total: 0, users: [] } },
    },
  });
  await irAoPerfil(pagina);
  await pagina.click('#pSeguidores');
  await pagina.waitForSelector('#v-sub .linhaPessoa');
  assert.equal(await titulo(pagina), 'Fulana de Tal');
  assert.deepEqual(await pagina.$$eval('#v-sub .filtro', (bs) => bs.map((b) => [b.textContent, b.classList.contains('ativo')])),
    [['2,5 mil seguidores', true], ['0 seguindo', false]]);
  assert.deepEqual(await nomesDaLista(pagina), ['Beltrana', 'ciclana']);
  assert.deepEqual(await pagina.$$eval('#v-sub .linhaPessoa small', (s) => s.map((x) => x.textContent)), ['@beltrana', '@ciclana']);
  assert.equal(produto.para('/api/users/u1/followers?limit=100').length, 1);
  assert.equal(produto.para('/api/users/u1/following?limit=100').length, 1);
  await pagina.click('#v-sub .filtro[data-lado=seguindo]');
  assert.deepEqual(await vazio(pagina), ['Não segue ninguém ainda.', null]);
  await pagina.click('#v-sub .filtro[data-lado=seguidores]');
  assert.equal(produto.para('/api/users/u1/followers?limit=100').length, 1, 'switching sides fetches nothing');
  // A row opens that person's profile; back rebuilds the lists on the side they were left at.
  await pagina.click('#v-sub .filtro[data-lado=seguindo]');
  await pagina.click('#v-sub .filtro[data-lado=seguidores]');
  await pagina.click('#v-sub .linhaPessoa[data-i="0"]');
  await esperarTexto(pagina, '#v-sub .heroiNome', 'Beltrana');
  await pagina.evaluate(() => voltar());
  await pagina.waitForSelector('#v-sub .filtro.ativo[data-lado=seguidores]');
  await pagina.evaluate(() => voltar());
  await pagina.waitForSelector('#v-perfil.ativa');
  await pagina.fechar();

  const semSeguidores = await abrir({ rotas: { '/api/users/u1/followers': { corpo: { total: 0, users: [] } } } });
  await semSeguidores.evaluate(() => abrirSeguindo(eu || { _id: 'u1', displayName: 'Fulana de Tal' }));
  await semSeguidores.waitForSelector('#subCorpo .vazioBonito');
  assert.deepEqual(await vazio(semSeguidores), ['Ninguém ainda.', null]);
  await semSeguidores.fechar();
});

test('seguindo e seguidores: se uma das listas falha, o vazio com a mensagem', async () => {
  const pagina = await abrir({ rotas: { '/api/users/u1/following': { status: 403, corpo: { message: 'Perfil privado' } } } });
  await pagina.evaluate(() => abrirSeguindo({ _id: 'u1', username: 'fulana' }));
  await pagina.waitForSelector('#subCorpo .vazioBonito');
  assert.equal(await titulo(pagina), 'fulana', 'the handle when there is no display name');
  assert.deepEqual(await vazio(pagina), ['Não consegui carregar.', 'Perfil privado']);
  await pagina.fechar();
});

test('bloqueados: a lista, desbloquear tira a linha, a falha avisa, e o vazio quando não sobra ninguém', async () => {
  let falhar = true;
  const pagina = await abrir({
    rotas: {
      '/api/users/blocked/list': { corpo: { users: [OUTRA, { _id: 'u3', username: 'ciclana', displayName: 'Ciclana' }] } },
      '/api/users/u2/unblock': () => (falhar ? { status: 500, corpo: { message: 'tente depois' } } : { corpo: {} }),
      '/api/users/u3/unblock': { corpo: {} },
    },
  });
  await irAoPerfil(pagina);
  await pagina.click('#pBloqueados');
  await pagina.waitForSelector('#v-sub .linhaPessoa');
  assert.equal(await texto(pagina, '#v-sub .subVista'), 'Eles não podem ver seu perfil nem falar com você.');
  assert.deepEqual(await nomesDaLista(pagina), ['Beltrana', 'Ciclana']);
  await pagina.click('.linhaPessoa[data-i="0"] .desbloquear');
  await avisoMostrado(pagina, 'Não consegui desbloquear: tente depois');
  assert.deepEqual(await nomesDaLista(pagina), ['Beltrana', 'Ciclana']);
  falhar = false;
  await pagina.click('.linhaPessoa[data-i="0"] .desbloquear');
  await avisoMostrado(pagina, 'Desbloqueado');
  assert.deepEqual(await nomesDaLista(pagina), ['Ciclana']);
  assert.equal(produto.para('/api/users/u2/unblock').at(-1).metodo, 'POST');
  await pagina.click('.linhaPessoa[data-i="1"] .desbloquear');
  await esperarTexto(pagina, '#subCorpo .vazioBonito b', 'Você não bloqueou ninguém.');
  await pagina.fechar();

  const falha = await abrir({ rotas: { '/api/users/blocked/list': { status: 500, corpo: {} } } });
  await falha.evaluate(() => abrirBloqueados());
  await falha.waitForSelector('#subCorpo .vazioBonito');
  assert.deepEqual(await vazio(falha), ['Não consegui carregar.', 'servidor respondeu 500']);
  await falha.fechar();
});

test('notificações: uma linha por item com remetente, prévia e idade; lidas de uma vez; o ponto do trilho se atualiza', async () => {
  const agora = Date.now();
  let lidas = false;
  let telaAberta = false;
  const listaDaTela = adiado();
  const itens = [
    { type: 'like', read: false, messagePreview: 'curtiu seu vídeo', createdAt: new Date(agora - 90000).toISOString(), sender: { _id: 'u2', username: 'beltrana', displayName: 'Beltrana' } },
    { type: 'follow', read: true, createdAt: new Date(agora - 13 * 86400000).toISOString(), sender: 'u2', senderInfo: { _id: 'u2', username: 'beltrana' } },
    { type: 'credit', read: false, messagePreview: 'Você ganhou créditos', createdAt: new Date(agora - 400 * 86400000).toISOString() },
    { type: 'message', read: false, createdAt: null, sender: 'u9' },
  ];
  const pagina = await abrir({
    rotas: {
      '/api/notifications': () => {
        const corpo = { notifications: itens.map((n) => ({ ...n, read: lidas || n.read })) };
        if (telaAberta) listaDaTela.liberar();
        return { corpo };
      },
      // The list and the mark go out together and may reach the server in either order; the mark is held until the
      // screen's list has been answered, so the list shows what was unread before it.
      '/api/notifications/read-all': async () => { await listaDaTela.promessa; lidas = true; return { corpo: {} }; },
    },
  });
  await irAoPerfil(pagina);
  await pagina.waitForFunction(() => document.querySelector('#pontoNotif').textContent === '3');
  telaAberta = true;
  await pagina.click('#pNotif');
  await pagina.waitForSelector('#v-sub .linhaNotif');
  const linhas = await pagina.$$eval('#v-sub .linhaNotif', (ls) => ls.map((l) => [l.querySelector('b').textContent, l.querySelector('small').textContent,
    l.querySelector('.tempoNotif').textContent, l.classList.contains('nova'), l.querySelector('.av').textContent]));
  assert.deepEqual(linhas, [
    ['Beltrana', 'curtiu seu vídeo', 'há 1 min', true, 'B'],
    ['beltrana', 'Nova notificação', 'há 1 sem', false, 'B'],
    ['Qel', 'Você ganhou créditos', 'há 1 ano', true, 'Q'],
    ['Alguém', 'Nova notificação', '', true, '?'],
  ]);
  assert.equal(produto.para('/api/notifications/read-all')[0].metodo, 'PUT');
  // After marking them read, the dot is asked again and finds none.
  await pagina.waitForFunction(() => !document.querySelector('#pontoNotif').classList.contains('tem'));
  assert.ok(produto.para('/api/notifications').length >= 2);
  await pagina.fechar();
});

test('notificações: sem itens "Tudo em dia"; a falha dá o vazio com o erro', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => abrirNotificacoes());
  await pagina.waitForSelector('#subCorpo .vazioBonito');
  assert.deepEqual(await vazio(pagina), ['Tudo em dia', 'Quando alguém curtir, seguir ou te mandar mensagem, aparece aqui.']);
  await pagina.fechar();
  const falha = await abrir({ rotas: { '/api/notifications': { status: 502, corpo: { message: 'fora do ar' } } } });
  await falha.evaluate(() => abrirNotificacoes());
  await falha.waitForSelector('#subCorpo .vazioBonito');
  assert.deepEqual(await vazio(falha), ['Não consegui carregar as notificações.', 'fora do ar']);
  await falha.fechar();
});

test('aonde leva cada notificação', async () => {
  const casos = [
    { n: { type: 'like' }, vista: 'feed' },
    { n: { type: 'credit' }, vista: 'feed' },
    { n: { type: 'reengagement' }, vista: 'feed' },
    { n: { type: 'group_request', community: 'g1', communityName: 'Trilheiros' }, aberto: [['grupo', 'g1', 'Trilheiros']] },
    { n: { type: 'group_approved', community: { _id: 'g2', name: 'Mapas' } }, aberto: [['grupo', 'g2', 'Mapas']] },
    { n: { type: 'community_post', community: 'g1' }, vista: 'grupos' },
    { n: { type: 'follow', sender: { _id: 'u2' } }, vista: 'sub', heroi: 'Beltrana' },
    { n: { type: 'message', sender: 'u2' }, aberto: [['conversa', 'u2']] },
    { n: { type: 'comment', sender: { _id: 'u2' } }, aberto: [['conversa', 'u2']] },
    { n: { type: 'message' }, vista: 'inicio', aberto: [] },
    { n: { type: 'follow', sender: 'u404' }, vista: 'inicio', aberto: [] },
  ];
  for (const c of casos) {
    const pagina = await abrir();
    await gravarAberturas(pagina);
    await pagina.evaluate((n) => abrirNotificacao(n), c.n);
    const nome = JSON.stringify(c.n);
    if (c.heroi) await esperarTexto(pagina, '#v-sub .heroiNome', c.heroi);
    if (c.aberto && c.aberto.length) await pagina.waitForFunction((k) => window.__aberto.length === k, c.aberto.length);
    // Nothing to wait for: let the person's fetch (if any) finish first.
    else await pagina.waitForLoadState('networkidle');
    if (c.vista) assert.equal(await pagina.evaluate(() => vistaAtual), c.vista, nome);
    if (c.aberto) assert.deepEqual(await pagina.evaluate(() => window.__aberto), c.aberto, nome);
    await pagina.fechar();
  }
});

test('uma notificação de grupo abre a página do próprio grupo, com as publicações dele', async () => {
  const pagina = await abrir({
    rotas: {
      '/api/notifications': { corpo: [{ _id: 'n1', type: 'group_request', community: 'g1', communityName: 'Trilheiros', sender: { _id: 'u2', username: 'beltrana' } }] },
      '/api/communities/g1': { corpo: { _id: 'g1', name: 'Trilheiros', isMember: true, isPrivate: false } },
      '/api/communities/g1/posts': { corpo: { posts: [{ _id: 'x1', content: 'Olá, grupo' }] } },
    },
  });
  await pagina.evaluate(() => abrirNotificacoes());
  await pagina.click('#subCorpo .linhaNotif');
  await esperarTexto(pagina, '#postsGrupo .postGrupo p', 'Olá, grupo');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'sub');
  assert.equal(await titulo(pagina), 'Trilheiros');
  assert.ok(produto.para('/api/communities/g1').length >= 1, 'the group itself was fetched');
  await pagina.fechar();
});

test('o perfil de outra pessoa: Seguindo quando segue, deixar de seguir redesenha, mensagem, publicações sem repetidas', async () => {
  let segue = true;
  const pagina = await abrir({
    rotas: {
      '/api/auth/me': () => ({ corpo: { user: { ...EU, following: segue ? [{ _id: 'u2' }] : [] } } }),
      '/api/users/u2/unfollow': () => { segue = false; return { corpo: {} }; },
      // The feed's cards: one per video key (the embed id, else the post's id), so p3 repeats p2's video.
      '/api/posts': { corpo: { posts: [{ _id: 'p1', content: 'Trilha 1' }, { _id: 'p2', content: 'Trilha 2', embedPlayerUrl: `${produto.url}/embed/vid00002` },
        { _id: 'p1', content: 'Trilha 1' }, { _id: 'p3', content: 'Trilha 2 de novo', embedPlayerUrl: `${produto.url}/embed/vid00002?si=x` }] } },
      '/api/users/u2/followers': { corpo: { total: 7, users: [] } },
    },
  });
  await irAoPerfil(pagina);
  await gravarAberturas(pagina);
  await pagina.evaluate((p) => abrirPessoa(p), { _id: 'u2', username: 'beltrana' });
  await pagina.waitForSelector('#v-sub .cartaoVideo');
  assert.equal(await texto(pagina, '#v-sub .heroiNome'), 'Beltrana', 'the person fetched again');
  const botoes = () => pagina.$$eval('#v-sub .heroiBotoes button', (bs) => bs.map((b) => [b.id, b.textContent.replace(b.querySelector('.ic').textContent, ''), b.classList.contains('sec')]));
  assert.deepEqual(await botoes(), [['pessoaSeguir', 'Seguindo', true], ['pessoaMensagem', 'Mensagem', true]]);
  assert.equal(await texto(pagina, '#v-sub .rotuloSecao'), 'Publicações');
  assert.deepEqual(await pagina.$$eval('#v-sub .gradeVideos .cartaoVideo', (cs) => cs.map((c) => [c.dataset.id, c.querySelector('.tituloVideo').textContent])),
    [['p1', 'Trilha 1'], ['p2', 'Trilha 2']]);
  assert.equal(produto.para('/api/posts').at(-1).caminho, '/api/posts?page=1&limit=24&username=beltrana');
  await esperarTexto(pagina, '#v-sub .heroiNumeros', '7 seguidores0 seguindo');
  await pagina.click('#pessoaMensagem');
  assert.deepEqual(await pagina.evaluate(() => window.__aberto), [['conversa', 'u2']]);
  await pagina.click('#pessoaSeguir');
  await pagina.waitForFunction(() => document.querySelector('#pessoaSeguir')?.textContent.endsWith('Seguir'));
  assert.equal(produto.para('/api/users/u2/unfollow').length, 1);
  assert.deepEqual(await botoes(), [['pessoaSeguir', 'Seguir', false], ['pessoaMensagem', 'Mensagem', true]]);
  // A card opens the feed's watch page on that post.
  await pagina.click('#v-sub .cartaoVideo[data-id="p2"]');
  await esperarTexto(pagina, '#assistirTitulo', 'Trilha 2');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'assistir');
  assert.ok((await pagina.$eval('#assistirPlayer iframe', (f) => f.src)).startsWith(`${produto.url}/embed/vid00002?`));
  await pagina.fechar();
});

test('o perfil de outra pessoa: sem conta avisa; sem publicações; a própria pessoa é o perfil; um nome estranho vai codificado', async () => {
  const pagina = await abrir({ rotas: { '/api/users/u7': { status: 500, corpo: {} }, '/api/posts': { status: 500, corpo: {} } } });
  await irAoPerfil(pagina);
  await pagina.evaluate(() => abrirPessoa({ _id: 'u1', username: 'fulana' }));
  assert.equal(await pagina.evaluate(() => [vistaAtual, pilha.length].join()), 'perfil,0');
  await pagina.evaluate(() => { abrirPessoa({}); abrirPessoa(null); });
  assert.equal(await pagina.evaluate(() => vistaAtual), 'perfil', 'no id: nothing');
  await pagina.evaluate(() => abrirPessoa({ _id: 'u7', username: 'a&b c', displayName: 'Guardada' }));
  await esperarTexto(pagina, '#v-sub .publicacoesPessoa .vazioBonito b', 'Nenhuma publicação ainda.');
  assert.equal(await texto(pagina, '#v-sub .heroiNome'), 'Guardada', 'the given record when the fetch fails');
  assert.equal(produto.para('/api/posts').at(-1).caminho, '/api/posts?page=1&limit=24&username=a%26b%20c');
  await pagina.evaluate(() => sairDaConta());
  await pagina.click('#pessoaSeguir');
  await avisoMostrado(pagina, 'Entre na sua conta pra seguir.');
  await pagina.click('#pessoaMensagem');
  await avisoMostrado(pagina, 'Entre na sua conta pra mandar mensagem.');
  assert.equal(produto.para('/api/users/u7/follow').length, 0);
  await pagina.fechar();
});

test('três telas em seguida e três voltas refazem cada uma até o perfil, com o item Perfil aceso o tempo todo', async () => {
  const pagina = await abrir({ rotas: { '/api/users/u1/followers': { corpo: { total: 1, users: [OUTRA] } } } });
  await irAoPerfil(pagina);
  const aceso = () => pagina.$eval('[data-rota=perfil]', (b) => b.classList.contains('ativo'));
  await pagina.click('#pSeguidores');
  await pagina.click('#v-sub .linhaPessoa');
  await esperarTexto(pagina, '#v-sub .heroiNome', 'Beltrana');
  await pagina.click('#v-sub .numeroPessoa[data-lado=seguindo]');
  await pagina.waitForSelector('#v-sub .filtro.ativo[data-lado=seguindo]');
  assert.equal(await titulo(pagina), 'Beltrana');
  assert.equal(await aceso(), true);
  await pagina.evaluate(() => voltar());
  await esperarTexto(pagina, '#v-sub .heroiNome', 'Beltrana');
  assert.equal(await aceso(), true);
  await pagina.evaluate(() => voltar());
  await pagina.waitForSelector('#v-sub .filtro.ativo[data-lado=seguidores]');
  assert.equal(await titulo(pagina), 'Fulana de Tal');
  assert.equal(await aceso(), true);
  await pagina.evaluate(() => voltar());
  await pagina.waitForSelector('#v-perfil.ativa #pSair');
  assert.equal(await aceso(), true);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
