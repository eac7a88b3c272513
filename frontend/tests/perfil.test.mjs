// The profile view of the shell page: signed out the sign-in screen over this computer's settings; signed in, the person's head with the
// follower counts, the rows of "Conta" and "Neste computador" with the names of the stored choices, the first
// states of the switches, and what each switch and row does, failures included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto, adiado } from './produto-falso.mjs';
import {
  EU, abrirPerfil, irAoPerfil, segurarComando, falharComando, chamadasDe, texto, esperarTexto, chaveLigada, avisoMostrado,
} from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const abrir = (opcoes) => abrirPerfil(navegador, servidor, produto, opcoes);

// regression: signed out the whole view was the sign-in screen, and closing the window only hides Qel: nobody
// signed out could quit it or turn the background mode off.
test('sem conta: a tela de entrar e, embaixo, os ajustes deste computador sem as linhas da conta', async () => {
  const pagina = await abrir({ token: null, rotas: { '/api/auth/login': { corpo: { token: 'a.b.c' } } } });
  await pagina.evaluate(() => irPara('perfil'));
  await pagina.waitForSelector('#perfilConteudo .perfilSemConta .telaEntrar');
  const vista = await pagina.$eval('#perfilConteudo', (c) => ({
    ordem: [...c.querySelector('.perfilSemConta').children].map((e) => e.className),
    titulos: [...c.querySelectorAll('.grupoAjustes h4')].map((h) => h.textContent),
    linhas: [...c.querySelectorAll('.grupoAjustes .ajuste')].map((l) => l.id),
    cabeca: !!c.querySelector('.heroi, .gradePerfil'),
  }));
  assert.deepEqual(vista, {
    ordem: ['cartaoEntrar', 'grupoAjustes'],
    titulos: ['Neste computador'],
    linhas: ['pMao', 'pCores', 'pSomTeclado', 'pSomClique', 'pTema', 'p3d', 'p3dForcaLinha', 'pBloqueio', 'pIndice', 'pIABarra',
      'pMotor', 'pAtalhos', 'pSegundoPlano', 'pFecharDeVez'],
    cabeca: false,
  });
  assert.equal(await texto(pagina, '#pSegundoPlano small'),
    'A Qel fica pronta em segundo plano, sem pesar: fechar só esconde, e ela liga com o computador');
  // The switches read their state as signed in; the two rows that need no account act.
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'segundo_plano_ligado'));
  await pagina.click('#pSegundoPlano');
  await avisoMostrado(pagina, 'Desligado: fechar encerra a Qel de vez.');
  assert.deepEqual(await chamadasDe(pagina, 'segundo_plano_definir'), [{ ligado: false }]);
  assert.equal(await chaveLigada(pagina, 'pSegundoPlano'), false);
  await pagina.click('#pFecharDeVez');
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'sair_de_vez'));
  // Signing in from the card builds the whole profile.
  await pagina.fill('.telaEntrar input[name=usuario]', 'fulana');
  await pagina.fill('.telaEntrar input[name=senha]', 'segredo');
  await pagina.click('.telaEntrar .btEnviarEntrar');
  await pagina.waitForSelector('#perfilConteudo .perfilVista #pSair');
  assert.equal(await pagina.$('.perfilSemConta'), null);
  // regression: "Sair da conta", the last row, drew the sign-in card above the view, which kept its scroll at the
  // bottom; the person saw this computer's settings and no card.
  await pagina.evaluate(() => { const v = document.getElementById('v-perfil'); v.scrollTop = v.scrollHeight; });
  await pagina.click('#pSair');
  await pagina.waitForSelector('#perfilConteudo .perfilSemConta .telaEntrar');
  assert.deepEqual(await pagina.evaluate(() => ({
    rolagem: document.getElementById('v-perfil').scrollTop,
    cartaoNaVista: document.querySelector('.cartaoEntrar').getBoundingClientRect().top >= 0,
  })), { rolagem: 0, cartaoNaVista: true });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a cabeça e as duas listas de linhas, em ordem, com as contagens trocando os traços', async () => {
  const contas = adiado();
  const pagina = await abrir({
    rotas: {
      '/api/users/u1/followers': async () => { await contas.promessa; return { corpo: { total: 1, users: [] } }; },
      '/api/users/u1/following': { corpo: { total: 1500, users: [] } },
    },
  });
  await irAoPerfil(pagina);
  const cabeca = await pagina.$eval('.perfilVista .heroi', (h) => ({
    nome: h.querySelector('.heroiNome').textContent,
    arroba: h.querySelector('.heroiArroba').textContent,
    bio: h.querySelector('.heroiBio').textContent,
    letra: h.querySelector('.heroiFoto').textContent,
    capa: h.querySelector('.heroiCapa').style.background.startsWith('linear-gradient(135deg'),
    numeros: h.querySelector('.heroiNumeros').textContent,
    botoes: [...h.querySelectorAll('.heroiBotoes button')].map((b) => [b.id, b.textContent.replace(b.querySelector('.ic').textContent, '')]),
  }));
  assert.deepEqual(cabeca, {
    nome: 'Fulana de Tal', arroba: '@fulana', bio: 'Gosto de mapas.', letra: 'F', capa: true,
    numeros: '– seguidores– seguindo', botoes: [['pEditar', 'Editar perfil']],
  });
  const grupos = await pagina.$$eval('.gradePerfil .grupoAjustes', (gs) => gs.map((g) => ({
    titulo: g.querySelector('h4').textContent,
    linhas: [...g.querySelectorAll('.ajuste')].map((l) => [l.id, l.querySelector('b').textContent, !!l.querySelector('.chave')]),
  })));
  assert.deepEqual(grupos, [
    { titulo: 'Conta', linhas: [['pSeguidores', 'Seguindo e seguidores', false], ['pNotif', 'Notificações', false], ['pBloqueados', 'Usuários bloqueados', false]] },
    { titulo: 'Neste computador', linhas: [
      ['pMao', 'Controle sem tocar', false], ['pCores', 'Cores do sistema', false], ['pSomTeclado', 'Som das teclas', false],
      ['pSomClique', 'Som nos cliques', true], ['pTema', 'Tema escuro', true], ['p3d', 'Fotos em 3D', true],
      ['p3dForcaLinha', 'Intensidade do 3D', false], ['pBloqueio', 'Bloquear anúncios e rastreadores', true],
      ['pIndice', 'Índice de busca da Qel', false], ['pIABarra', 'IA da barra', false],
      ['pMotor', 'Motor de entendimento da Qel', false], ['pAtalhos', 'Atalhos', false],
      ['pSegundoPlano', 'Abrir mais rápido', true], ['pFecharDeVez', 'Fechar a Qel de vez', false],
      ['pSairTodos', 'Sair de todos os aparelhos', false], ['pSair', 'Sair da conta', false],
    ] },
  ]);
  assert.equal(await texto(pagina, '#pIndice small'), 'Espaço usado e limite de disco');
  assert.equal(await pagina.$('#pSair small'), null, 'the sign-out row has no grey line');
  // The counts stay dashes until both arrive, then become buttons: "seguidor" for one.
  assert.equal(await texto(pagina, '.heroiNumeros'), '– seguidores– seguindo');
  contas.liberar();
  await esperarTexto(pagina, '.heroiNumeros', '1 seguidor1,5 mil seguindo');
  assert.deepEqual(produto.para('/api/users/u1/followers?limit=1').map((p) => p.cabecalhos.authorization), ['Bearer a.b.c']);
  assert.equal(produto.para('/api/users/u1/following?limit=1').length, 1);
  await pagina.click('.numeroPessoa[data-lado=seguindo]');
  await pagina.waitForSelector('#v-sub.ativa .filtro.ativo[data-lado=seguindo]');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('contagens que não chegam deixam os traços; um perfil que não carrega mostra o aviso', async () => {
  const pagina = await abrir({ rotas: { '/api/users/u1/following': { status: 500, corpo: {} } } });
  await irAoPerfil(pagina);
  // Awaited here to its end (the view's own call runs the same way).
  await pagina.evaluate(() => pintarNumeros(eu, document.querySelector('#perfilConteudo')));
  assert.equal(await texto(pagina, '.heroiNumeros'), '– seguidores– seguindo');
  await pagina.fechar();

  const semEu = await abrir({ rotas: { '/api/auth/me': { status: 500, corpo: {} } } });
  await semEu.evaluate(() => irPara('perfil'));
  await esperarTexto(semEu, '#perfilConteudo .vazioBonito b', 'Não consegui carregar o perfil.');
  assert.equal(await semEu.$('#pSair'), null);
  await semEu.fechar();
});

test('as linhas cinza dizem a cor, o som e a IA guardados', async () => {
  const casos = [
    { nome: 'nada guardado', guardado: {}, cor: 'Verde Qel', som: 'NovelKeys Cream', ia: 'Perplexity' },
    { nome: 'cor da lista em outra caixa', guardado: { qel_teclado_cor_v1: '#ff4f9a', qel_teclado_som_v1: 'mxblue', qel_ia_barra: 'claude' },
      cor: 'Rosa', som: 'Cherry MX Blue', ia: 'Claude' },
    { nome: 'cor fora da lista, sem som', guardado: { qel_teclado_cor_v1: '#123456', qel_teclado_som_v1: 'nenhum' }, cor: 'Cor personalizada', som: 'Sem som', ia: 'Perplexity' },
    { nome: 'som desconhecido', guardado: { qel_teclado_som_v1: 'nao-existe', qel_ia_barra: 'outra' }, cor: 'Verde Qel', som: 'NovelKeys Cream', ia: 'Perplexity' },
  ];
  for (const c of casos) {
    const pagina = await abrir({ guardado: c.guardado });
    await irAoPerfil(pagina);
    const linhas = await pagina.evaluate(() => ['pCores', 'pSomTeclado', 'pIABarra'].map((id) => document.querySelector(`#${id} small`).textContent));
    assert.deepEqual(linhas, [c.cor, c.som, c.ia], c.nome);
    await pagina.fechar();
  }
});

test('escolher no modal de cores, de sons e da IA da barra reescreve a linha cinza', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  await pagina.click('#pCores');
  await pagina.waitForSelector('#modalCores.aberto');
  await pagina.click('#listaCores .opcaoCor:has-text("Azul")');
  await esperarTexto(pagina, '#pCores small', 'Azul');
  await pagina.evaluate(() => fecharModais());
  await pagina.click('#pSomTeclado');
  await pagina.waitForSelector('#modalSons.aberto');
  await pagina.click('#listaSons [data-som=topre]');
  await esperarTexto(pagina, '#pSomTeclado small', 'Topre');
  await pagina.evaluate(() => fecharModais());
  await pagina.click('#pIABarra');
  await pagina.waitForSelector('#modalIABarra.aberto');
  await pagina.click('#listaIABarra .opcao:has-text("Grok")');
  await esperarTexto(pagina, '#pIABarra small', 'Grok');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_ia_barra')), 'grok');
  await pagina.fechar();
});

test('primeiros estados: som e tema pelo guardado; 3D, bloqueio e segundo plano pelas respostas, ligados se a pergunta falha', async () => {
  const pagina = await abrir({
    guardado: { qel_som_clique_v1: '0', qel_tema: 'escuro' },
    respostas: { tres_d_ajustes: { ligado: false, forca: 35 }, bloqueio_ligado: false },
  });
  await falharComando(pagina, 'segundo_plano_ligado', 'sem estado');
  await irAoPerfil(pagina);
  await pagina.waitForFunction(() => !document.querySelector('#pBloqueio .chave').classList.contains('ligada'));
  const estados = await pagina.evaluate(() => Object.fromEntries(['pSomClique', 'pTema', 'p3d', 'pBloqueio', 'pSegundoPlano']
    .map((id) => [id, document.querySelector(`#${id} .chave`).classList.contains('ligada')])));
  assert.deepEqual(estados, { pSomClique: false, pTema: true, p3d: false, pBloqueio: false, pSegundoPlano: true });
  assert.equal(await pagina.$eval('#p3dForca', (b) => b.value), '35');
  assert.equal(await texto(pagina, '#p3dForcaNum'), '35%');
  assert.equal(await pagina.$eval('#p3dForcaLinha', (l) => getComputedStyle(l).opacity), '0.45');
  await pagina.fechar();
});

test('som nos cliques e tema escuro viram a chave e guardam a escolha', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  assert.equal(await chaveLigada(pagina, 'pSomClique'), true, 'absent means on');
  await pagina.click('#pSomClique');
  assert.equal(await chaveLigada(pagina, 'pSomClique'), false);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_som_clique_v1')), '0');
  await pagina.click('#pSomClique');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_som_clique_v1')), '1');
  await pagina.click('#pTema');
  assert.equal(await chaveLigada(pagina, 'pTema'), true);
  assert.equal(await pagina.evaluate(() => [document.documentElement.dataset.tema, localStorage.getItem('qel_tema')].join()), 'escuro,escuro');
  await pagina.click('#pTema');
  assert.equal(await pagina.evaluate(() => [document.documentElement.hasAttribute('data-tema'), localStorage.getItem('qel_tema')].join()), 'false,claro');
  assert.deepEqual((await chamadasDe(pagina, 'tema_definir')).slice(-2), [{ escuro: true }, { escuro: false }]);
  await pagina.fechar();
});

test('3D: a chave salva o contrário com a intensidade; soltar a barra salva a intensidade; a falha avisa e não muda nada', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'tres_d_ajustes'));
  await pagina.click('#p3d');
  await pagina.waitForFunction(() => !document.querySelector('#p3d .chave').classList.contains('ligada'));
  assert.deepEqual(await chamadasDe(pagina, 'tres_d_definir'), [{ ligado: false, forca: 50 }]);
  assert.equal(await pagina.$eval('#p3dForcaLinha', (l) => l.classList.contains('apagada')), true);
  // Moving the slider only writes the number; releasing it saves.
  await pagina.$eval('#p3dForca', (b) => { b.value = '75'; b.dispatchEvent(new Event('input')); });
  assert.equal(await texto(pagina, '#p3dForcaNum'), '75%');
  assert.equal((await chamadasDe(pagina, 'tres_d_definir')).length, 1);
  await pagina.$eval('#p3dForca', (b) => b.dispatchEvent(new Event('change')));
  await pagina.waitForFunction(() => window.__chamadas.filter((c) => c.nome === 'tres_d_definir').length === 2);
  assert.deepEqual((await chamadasDe(pagina, 'tres_d_definir'))[1], { ligado: false, forca: 75 });
  await falharComando(pagina, 'tres_d_definir', 'não deu');
  await pagina.click('#p3d');
  await avisoMostrado(pagina, 'Não consegui mudar o 3D');
  assert.equal(await chaveLigada(pagina, 'p3d'), false);
  await pagina.fechar();
});

test('bloqueio: vira na hora e avisa; a falha devolve a chave ao lugar de antes do clique', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'bloqueio_ligado'));
  await segurarComando(pagina, 'bloqueio_definir');
  await pagina.click('#pBloqueio');
  assert.equal(await chaveLigada(pagina, 'pBloqueio'), false, 'flipped before the answer');
  await pagina.evaluate(() => window.__soltar.bloqueio_definir(null));
  await avisoMostrado(pagina, 'Bloqueio de anúncios desligado');
  assert.deepEqual(await chamadasDe(pagina, 'bloqueio_definir'), [{ ligado: false }]);
  await pagina.click('#pBloqueio');
  await pagina.evaluate(() => window.__soltar.bloqueio_definir(null));
  await avisoMostrado(pagina, 'Anúncios e rastreadores bloqueados');
  await pagina.click('#pBloqueio');
  await pagina.evaluate(() => window.__falhar.bloqueio_definir('lista fechada'));
  await avisoMostrado(pagina, 'Não consegui mudar o bloqueio');
  assert.equal(await chaveLigada(pagina, 'pBloqueio'), true);
  await pagina.fechar();
});

test('segundo plano: só vira depois do sucesso; a falha nunca mexe na chave e mostra o erro', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'segundo_plano_ligado'));
  await segurarComando(pagina, 'segundo_plano_definir');
  await pagina.click('#pSegundoPlano');
  assert.equal(await chaveLigada(pagina, 'pSegundoPlano'), true, 'not before the answer');
  await pagina.evaluate(() => window.__falhar.segundo_plano_definir('sem permissão'));
  await avisoMostrado(pagina, 'Não consegui mudar: sem permissão');
  assert.equal(await chaveLigada(pagina, 'pSegundoPlano'), true);
  await pagina.click('#pSegundoPlano');
  await pagina.evaluate(() => window.__soltar.segundo_plano_definir(null));
  await avisoMostrado(pagina, 'Desligado: fechar encerra a Qel de vez.');
  assert.equal(await chaveLigada(pagina, 'pSegundoPlano'), false);
  await pagina.click('#pSegundoPlano');
  await pagina.evaluate(() => window.__soltar.segundo_plano_definir(null));
  await avisoMostrado(pagina, 'Pronto: a Qel vai abrir na hora. Fechar agora só esconde.');
  assert.deepEqual(await chamadasDe(pagina, 'segundo_plano_definir'), [{ ligado: false }, { ligado: false }, { ligado: true }]);
  await pagina.fechar();
});

test('sair de todos os aparelhos: dois cliques em 6 s mandam um pedido e trocam o token; cliques mais espaçados só armam', async () => {
  const pagina = await abrir({ relogio: true, rotas: { '/api/auth/sair-de-todos': { corpo: { token: 'no.vo.tk' } } } });
  await irAoPerfil(pagina);
  // The start-up's own count of notifications opens the chat once its answer is in: wait for it (it paints the dot),
  // so only what the clicks below do is recorded.
  await pagina.waitForFunction(() => $('#pontoNotif').textContent === '0');
  await pagina.evaluate(() => { window.__chat = []; ganchos.fecharChat = () => window.__chat.push('fechar'); ganchos.conectarChat = () => window.__chat.push('abrir'); });
  await pagina.click('#pSairTodos');
  await avisoMostrado(pagina, 'Clique de novo pra sair da sua conta em todos os outros aparelhos');
  await pagina.clock.runFor(6001);
  await pagina.click('#pSairTodos');
  await pagina.clock.runFor(6001);
  assert.equal(produto.para('/api/auth/sair-de-todos').length, 0, 'two clicks 6 s apart only arm twice');
  await pagina.click('#pSairTodos');
  await pagina.clock.runFor(3000);
  await pagina.click('#pSairTodos');
  await avisoMostrado(pagina, 'Pronto: sua conta saiu de todos os outros aparelhos');
  const [pedido] = produto.para('/api/auth/sair-de-todos');
  assert.equal(pedido.metodo, 'POST');
  assert.equal(pedido.cabecalhos.authorization, 'Bearer a.b.c');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'no.vo.tk');
  assert.deepEqual(await pagina.evaluate(() => window.__chat), ['fechar', 'abrir']);
  assert.equal(await pagina.$eval('#pSairTodos', (b) => b.disabled), false);
  // A failure keeps the token and lets the row be used again.
  produto.manipular = (p) => (p.caminho === '/api/auth/sair-de-todos' ? { status: 503, corpo: {} } : null);
  await pagina.click('#pSairTodos');
  await pagina.click('#pSairTodos');
  await avisoMostrado(pagina, 'Não consegui agora. Confira a internet e tente de novo.');
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_token')), 'no.vo.tk');
  assert.equal(await pagina.$eval('#pSairTodos', (b) => b.disabled), false);
  await pagina.fechar();
});

test('as linhas de seta abrem o que nomeiam; sair da conta volta à tela de entrar', async () => {
  const pagina = await abrir();
  await irAoPerfil(pagina);
  const casos = [
    { linha: '#pIndice', espera: '#v-sub.ativa .tituloVista', titulo: 'Índice de busca da Qel' },
    { linha: '#pMotor', espera: '#v-sub.ativa .tituloVista', titulo: 'Motor de entendimento da Qel' },
    { linha: '#pAtalhos', espera: '#v-sub.ativa .tituloVista', titulo: 'Atalhos' },
    { linha: '#pNotif', espera: '#v-sub.ativa .tituloVista', titulo: 'Notificações' },
    { linha: '#pBloqueados', espera: '#v-sub.ativa .tituloVista', titulo: 'Usuários bloqueados' },
    { linha: '#pSeguidores', espera: '#v-sub.ativa .tituloVista', titulo: EU.displayName },
    { linha: '#pEditar', espera: '#v-sub.ativa .tituloVista', titulo: 'Editar perfil' },
  ];
  for (const c of casos) {
    await pagina.click(c.linha);
    await esperarTexto(pagina, c.espera, c.titulo);
    assert.equal(await pagina.$eval('[data-rota=perfil]', (b) => b.classList.contains('ativo')), true, c.linha);
    await pagina.evaluate(() => voltar());
    await pagina.waitForSelector('#v-perfil.ativa #pSair');
  }
  await pagina.click('#pMao');
  await pagina.waitForSelector('#modalMao.aberto');
  await pagina.evaluate(() => fecharModais());
  await pagina.click('#pFecharDeVez');
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'sair_de_vez'));
  await pagina.click('#pSair');
  await pagina.waitForSelector('#perfilConteudo .telaEntrar');
  assert.equal(await pagina.evaluate(() => [localStorage.getItem('qel_token'), eu].join()), ',');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
