// The session token of the shell page against a fake product server on 127.0.0.1: when a token counts as
// expiring, the single renewal that concurrent 401s share, the only sign-out the page makes on its own (a renewal
// answered 401 for the token still stored), the device identifier, and renewing before loading the user at start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { servirProduto, tokenCom, adiado } from './produto-falso.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const HORA = 3600;
const agoraS = () => Math.floor(Date.now() / 1000);

// A fresh page with the bridge mock pointing the page at the fake; `token` is stored before the page starts.
async function abrir({ token = null, manipular = () => null, extra = [] } = {}) {
  produto.pedidos.length = 0;
  produto.manipular = manipular;
  const antes = [fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url } })];
  if (token) antes.push(`if (!sessionStorage.getItem('semeado')) { sessionStorage.setItem('semeado', '1'); localStorage.setItem('qel_token', ${JSON.stringify(token)}); }`);
  antes.push(...extra);
  const pagina = await abrirPagina(navegador, servidor, { antes });
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  return pagina;
}
// Waits (bounded) for what the fake has seen.
async function esperarAte(condicao, ms = 15000) {
  const fim = Date.now() + ms;
  while (!condicao()) {
    if (Date.now() > fim) throw new Error('esperei demais');
    await new Promise((ok) => setTimeout(ok, 2));
  }
}
const tokenGuardado = (pagina) => pagina.evaluate(() => localStorage.getItem('qel_token'));

test('o token vence quando faltam menos de 2 dias para o exp, e só com um exp de verdade', async () => {
  const pagina = await abrir();
  const casos = [
    { nome: '36 horas adiante', token: tokenCom({ exp: agoraS() + 36 * HORA }), vencendo: true },
    { nome: '3 dias adiante', token: tokenCom({ exp: agoraS() + 72 * HORA }), vencendo: false },
    { nome: 'já passou', token: tokenCom({ exp: agoraS() - HORA }), vencendo: true },
    { nome: 'sem exp', token: tokenCom({ sub: 'u1' }), vencendo: false },
    { nome: 'exp zero', token: tokenCom({ exp: 0 }), vencendo: false },
    { nome: 'exp que não é número', token: tokenCom({ exp: 'amanhã' }), vencendo: false },
    { nome: 'duas partes', token: 'abc.' + Buffer.from(JSON.stringify({ exp: 1 })).toString('base64url'), vencendo: false },
    { nome: 'uma parte', token: 'abcdef', vencendo: false },
    { nome: 'meio que não é base64', token: 'a.!!!.c', vencendo: false },
    { nome: 'meio que não é JSON', token: 'a.' + Buffer.from('não json').toString('base64url') + '.c', vencendo: false },
  ];
  for (const c of casos) {
    const r = await pagina.evaluate((t) => { localStorage.setItem('qel_token', t); return loginVencendo(); }, c.token);
    assert.equal(r, c.vencendo, c.nome);
  }
  await pagina.evaluate(() => localStorage.removeItem('qel_token'));
  assert.equal(await pagina.evaluate(() => loginVencendo()), false, 'signed out');
  await pagina.fechar();
});

test('dadosDoLogin lê o base64url sem enchimento, com - e _', async () => {
  const pagina = await abrir();
  // "?>?" and "ÿ" give '/', '+' and padding in plain base64: the url-safe form has '_' and '-' and no '='.
  const payload = { exp: 123, n: '?>?', u: 'ÿÿ' };
  const token = tokenCom(payload);
  assert.match(token.split('.')[1], /[-_]/);
  assert.deepEqual(await pagina.evaluate((t) => dadosDoLogin(t), token), payload);
  assert.equal(await pagina.evaluate(() => dadosDoLogin(null)), null);
  assert.equal(await pagina.evaluate((t) => dadosDoLogin(t), 'a.' + Buffer.from('[1,2]').toString('base64url') + '.c'), null, 'not an object');
  await pagina.fechar();
});

test('dois 401 ao mesmo tempo fazem uma renovação só, e os dois repetem uma vez com o token novo', async () => {
  const velho = tokenCom({ exp: agoraS() + 90 * 24 * HORA, v: 1 });
  const novo = tokenCom({ exp: agoraS() + 90 * 24 * HORA, v: 2 });
  const renovacao = adiado();
  const pagina = await abrir({
    token: velho,
    manipular: async (p) => {
      if (p.caminho === '/api/auth/renovar') { await renovacao.promessa; return { corpo: { token: novo } }; }
      if (p.caminho.startsWith('/api/coisa/')) {
        return p.cabecalhos.authorization === 'Bearer ' + novo ? { corpo: { ok: p.caminho } } : { status: 401, corpo: { message: 'vencido' } };
      }
      return null;
    },
  });
  const resultados = pagina.evaluate(() => Promise.all([chamarApi('/api/coisa/1'), chamarApi('/api/coisa/2')]));
  // Both 401s are in before the renewal answers.
  await esperarAte(() => produto.para('/api/auth/renovar').length === 1 && produto.pedidos.filter((p) => p.caminho.startsWith('/api/coisa/')).length === 2);
  renovacao.liberar();
  assert.deepEqual(await resultados, [{ ok: '/api/coisa/1' }, { ok: '/api/coisa/2' }]);
  assert.equal(produto.para('/api/auth/renovar').length, 1);
  const ren = produto.para('/api/auth/renovar')[0];
  assert.equal(ren.metodo, 'POST');
  assert.equal(ren.cabecalhos.authorization, 'Bearer ' + velho);
  assert.equal(ren.corpo, null, 'no body');
  const coisas = produto.pedidos.filter((p) => p.caminho.startsWith('/api/coisa/'));
  assert.equal(coisas.length, 4, 'each retried once');
  assert.deepEqual(coisas.slice(2).map((p) => p.cabecalhos.authorization), ['Bearer ' + novo, 'Bearer ' + novo]);
  assert.equal(await tokenGuardado(pagina), novo);
  // Settled and cleared: a later renewal is a new request.
  await pagina.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
  await pagina.evaluate(() => renovarLogin());
  assert.equal(produto.para('/api/auth/renovar').length, 2);
  await pagina.fechar();
});

test('a renovação só desloga com 401 para o token ainda guardado; 500 e rede fora mantêm o login', async () => {
  const token = tokenCom({ exp: agoraS() + 90 * 24 * HORA });
  const casos = [
    { nome: '500', resposta: { status: 500, corpo: { message: 'caiu' } }, resultado: false, fica: token },
    { nome: 'sem token na resposta', resposta: { status: 200, corpo: {} }, resultado: false, fica: token },
    { nome: 'resposta que não é JSON', resposta: { status: 200, corpo: 'oi' }, resultado: false, fica: token },
    { nome: '401', resposta: { status: 401, corpo: {} }, resultado: false, fica: null },
    { nome: 'token novo', resposta: { status: 200, corpo: { token: 'n.o.vo' } }, resultado: true, fica: 'n.o.vo' },
  ];
  for (const c of casos) {
    const pagina = await abrir({ token, manipular: (p) => (p.caminho === '/api/auth/renovar' ? c.resposta : null) });
    await pagina.evaluate(() => { window.__fechouChat = 0; ganchos.fecharChat = () => { window.__fechouChat++; }; });
    assert.equal(await pagina.evaluate(() => renovarLogin()), c.resultado, c.nome);
    assert.equal(await tokenGuardado(pagina), c.fica, c.nome);
    assert.equal(await pagina.evaluate(() => window.__fechouChat), c.fica === null ? 1 : 0, c.nome);
    await pagina.fechar();
  }
  // No network: the request fails in the page, the token stays.
  const pagina = await abrir({ token });
  await pagina.route(`${produto.url}/api/auth/renovar`, (rota) => rota.abort());
  assert.equal(await pagina.evaluate(() => renovarLogin()), false);
  assert.equal(await tokenGuardado(pagina), token);
  await pagina.fechar();
});

test('um 401 da renovação não desloga quem entrou com outro token nesse meio tempo', async () => {
  const velho = tokenCom({ exp: agoraS() + 90 * 24 * HORA, v: 1 });
  const segurar = adiado();
  const pagina = await abrir({
    token: velho,
    manipular: async (p) => (p.caminho === '/api/auth/renovar' ? (await segurar.promessa, { status: 401, corpo: {} }) : null),
  });
  const r = pagina.evaluate(() => renovarLogin());
  await esperarAte(() => produto.para('/api/auth/renovar').length === 1);
  await pagina.evaluate(() => guardarToken('outro.to.ken'));
  segurar.liberar();
  assert.equal(await r, false);
  assert.equal(await tokenGuardado(pagina), 'outro.to.ken');
  await pagina.fechar();
});

test('deslogado não há renovação nem Authorization', async () => {
  const pagina = await abrir({ manipular: (p) => (p.caminho === '/api/x' ? { status: 401, corpo: {} } : null) });
  assert.equal(await pagina.evaluate(() => renovarLogin()), false);
  assert.deepEqual(await pagina.evaluate(() => chamarApi('/api/x').catch((e) => e.message)), 'servidor respondeu 401');
  assert.equal(produto.para('/api/auth/renovar').length, 0);
  assert.equal(produto.para('/api/x')[0].cabecalhos.authorization, undefined);
  await pagina.fechar();
});

test('sairDaConta apaga o token e o usuário, fecha o chat e tira as marcas do trilho', async () => {
  const pagina = await abrir({ token: 'a.b.c' });
  await pagina.evaluate(() => {
    window.__fechouChat = 0;
    ganchos.fecharChat = () => { window.__fechouChat++; };
    eu = { _id: 'u1', displayName: 'Fulana' };
    listaConversasCache = [{ user: {} }];
    pintarTrilhoPerfil();
    for (const p of $$('#trilho .ponto')) p.classList.add('tem');
    sairDaConta();
  });
  assert.deepEqual(await pagina.evaluate(() => ({
    token: localStorage.getItem('qel_token'),
    eu,
    conversas: listaConversasCache.length,
    fechou: window.__fechouChat,
    marcados: $$('#trilho .ponto.tem').length,
    icone: $('#trilhoPerfil .ic')?.dataset.ic,
    ponto: !!$('#trilhoPerfil #pontoNotif'),
  })), { token: null, eu: null, conversas: 0, fechou: 1, marcados: 0, icone: 'person-outline', ponto: true });
  await pagina.fechar();
});

test('o identificador do aparelho sobrevive a recarregar; sem armazenamento cada um é descartável', async () => {
  const pagina = await abrir();
  const id = await pagina.evaluate(() => pegarDeviceId());
  assert.match(id, /^dev_\d{13}_[0-9a-f]{1,12}$/);
  await pagina.reload();
  assert.equal(await pagina.evaluate(() => pegarDeviceId()), id);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_device_id')), id);
  await pagina.fechar();
  const semArmazenamento = `Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('negado', 'SecurityError'); } });`;
  const outra = await abrir({ extra: [semArmazenamento] });
  const ids = await outra.evaluate(() => [pegarDeviceId(), pegarDeviceId()]);
  for (const i of ids) assert.match(i, /^dev_sessao_\d{13}$/);
  assert.equal(await outra.evaluate(() => pegarToken()), null, 'unreadable storage is signed out');
  assert.equal(await outra.evaluate(() => { guardarToken('x.y.z'); return 'ok'; }), 'ok', 'a failed write is ignored');
  await outra.fechar();
});

test('na abertura um token vencendo é renovado antes de carregar o usuário; um token folgado não', async () => {
  const vencendo = tokenCom({ exp: agoraS() + HORA });
  const novo = tokenCom({ exp: agoraS() + 30 * 24 * HORA });
  const manipular = (p) => {
    if (p.caminho === '/api/auth/renovar') return { corpo: { token: novo } };
    if (p.caminho === '/api/auth/me') return { corpo: { user: { _id: 'u1', username: 'fulana' } } };
    if (p.caminho === '/api/notifications') return { corpo: [] };
    return null;
  };
  const pagina = await abrir({ token: vencendo, manipular });
  await pagina.waitForFunction(() => eu && eu.username === 'fulana');
  const ordem = produto.pedidos.map((p) => p.caminho).filter((c) => c.startsWith('/api/auth/'));
  assert.deepEqual(ordem, ['/api/auth/renovar', '/api/auth/me']);
  assert.equal(produto.para('/api/auth/me')[0].cabecalhos.authorization, 'Bearer ' + novo);
  await pagina.fechar();

  const folgada = await abrir({ token: novo, manipular });
  await folgada.waitForFunction(() => eu && eu.username === 'fulana');
  assert.deepEqual(produto.pedidos.map((p) => p.caminho).filter((c) => c.startsWith('/api/auth/')), ['/api/auth/me']);
  await folgada.fechar();
});

test('os caminhos das conversas e do usuário levam o id codificado', async () => {
  const pagina = await abrir({ manipular: () => ({ corpo: {} }) });
  await pagina.evaluate(async () => {
    await buscarUsuario('u1');
    await buscarUsuario('../auth/sair-de-todos');
    await listarConversas();
    await buscarConversa('u2');
    await buscarConversa('u 3', 4);
    await enviarMensagemApi({ para: 'u2', texto: 'oi', nada: undefined });
  });
  // The page's own timer may ask for the notifications meanwhile (a loaded machine runs it late): not these calls.
  const chamadas = produto.pedidos.filter((p) => p.caminho !== '/api/notifications');
  assert.deepEqual(chamadas.map((p) => `${p.metodo} ${p.caminho}`), [
    'GET /api/users/u1',
    'GET /api/users/..%2Fauth%2Fsair-de-todos',
    'GET /api/messages/conversations/list',
    'GET /api/messages/u2?page=1&limit=50',
    'GET /api/messages/u%203?page=4&limit=50',
    'POST /api/messages',
  ]);
  assert.deepEqual(produto.pedidos.at(-1).corpo, { para: 'u2', texto: 'oi' });
  await pagina.fechar();
});
