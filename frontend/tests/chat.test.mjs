// The chat client of the shell page against a chat service scripted by the test (Playwright routes the page's
// sockets here): the address and token it connects with, the queue that waits for an open socket, the spacing of
// reconnections (on the page's fake clock), signing out, renewing an expiring token first, and how each object of
// the service changes the conversation list and the open conversation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto, tokenCom } from './produto-falso.mjs';
import { abridorDoChat, servico, esperarAte, esperarAviso, PERFIS } from './chat-roteado.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const abrir = (opcoes) => abridorDoChat({ servidor, navegador, produto })(opcoes);
const sockets = (pagina) => pagina.evaluate(() => window.__sockets.length);
const estado = (pagina) => pagina.evaluate(() => ({
  conversas: chatConversas.map((c) => ({ ...c })), pronta: chatListaPronta, aberto: chatAberto,
  mensagens: conversaAtual ? conversaAtual.mensagens.map((m) => ({ ...m })) : null, avisos: window.__avisos.slice(),
}));

async function abrirConversaCom(pagina, usuario = PERFIS.u2) {
  await pagina.evaluate(() => irPara('contatos'));
  await pagina.waitForSelector('#chatPainel');
  await pagina.evaluate((u) => abrirConversa(u), usuario);
  await pagina.waitForSelector('#chatCampo');
}
async function escrever(pagina, texto) {
  await pagina.fill('#chatCampo', texto);
  await pagina.press('#chatCampo', 'Enter');
}

test('com a conta aberta o socket vai ao endereço do chat com o token e a plataforma; sem conta, nenhum', async () => {
  const token = 'tk+ana/1=';
  const pagina = await abrir({ token });
  const s = await servico(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await esperarAte(() => s.conexoes.length === 1);
  assert.equal(s.conexoes[0].url, 'ws://127.0.0.1:9/ws?token=' + encodeURIComponent(token) + '&plataforma=desktop');
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  // Asking again while connected makes no second socket.
  await pagina.evaluate(() => { conectarChat(); conectarChat(); });
  assert.equal(s.conexoes.length, 1);
  assert.ok(!pagina.console.some((l) => l.includes(token)), 'o endereço com o token não vai ao console');
  await pagina.fechar();

  const fora = await abrir({ token: null });
  await fora.goto(`${servidor.url}/index.html`);
  await fora.evaluate(() => { conectarChat(); mandarChat({ t: 'lista' }); });
  assert.equal(await sockets(fora), 0);
  await fora.fechar();
});

test('sem sinal, três mensagens esperam e saem na ordem em que foram escritas, seguidas do histórico', async () => {
  const pagina = await abrir({ relogio: true });
  await pagina.goto(`${servidor.url}/index.html`);
  await esperarAte(async () => (await sockets(pagina)) >= 1 && (await pagina.evaluate(() => chatSocket === null)));
  await abrirConversaCom(pagina);
  for (const t of ['primeira', 'segunda', 'terceira']) await escrever(pagina, t);
  const pendentes = (await estado(pagina)).mensagens;
  assert.deepEqual(pendentes.map((m) => [m.texto, m.pendente, m.deMim]), [['primeira', true, true], ['segunda', true, true], ['terceira', true, true]]);
  assert.equal(new Set(pendentes.map((m) => m.cid)).size, 3);
  for (const m of pendentes) assert.match(m.cid, /^d[0-9a-z]+[0-9a-z]{5}$/);
  // The service comes back; the next try (after the spacing) opens.
  const s = await servico(pagina);
  await pagina.clock.runFor(30000);
  await esperarAte(() => s.recebidos.length >= 4);
  assert.deepEqual(s.recebidos.map((o) => o.t), ['enviar', 'enviar', 'enviar', 'historico']);
  assert.deepEqual(s.recebidos.slice(0, 3).map((o) => [o.texto, o.cid, o.para]), pendentes.map((m) => [m.texto, m.cid, 'u2']));
  assert.deepEqual(s.recebidos[0].eu, { nome: 'Ana Lima', foto: '' });
  assert.deepEqual(s.recebidos[0].paraMeta, { nome: 'Bia Reis', foto: '' });
  assert.deepEqual(s.recebidos[3], { t: 'historico', peer: 'u2' });
  await pagina.fechar();
});

test('conexões que falham seguidas tentam de novo após 1, 2, 4, 8 e 16 s, depois a cada 30 s', async () => {
  const pagina = await abrir({ relogio: true });
  await pagina.goto(`${servidor.url}/index.html`);
  const esperarFalha = (n) => esperarAte(async () => (await sockets(pagina)) === n && (await pagina.evaluate(() => chatSocket === null)) && (await pagina.evaluate(() => !!chatTimer)));
  await esperarFalha(1);
  for (const [i, intervalo] of [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000].entries()) {
    await pagina.clock.runFor(intervalo - 1);
    assert.equal(await sockets(pagina), i + 1, `nada antes de ${intervalo} ms`);
    // The periodic refresh and a send meanwhile wait for the scheduled try.
    await pagina.evaluate(() => { conectarChat(); mandarChat({ t: 'lista' }); });
    assert.equal(await sockets(pagina), i + 1);
    await pagina.clock.runFor(1);
    await esperarFalha(i + 2);
  }
  const tempos = await pagina.evaluate(() => window.__sockets.map((s) => s.t));
  assert.deepEqual(tempos.slice(1).map((t, i) => t - tempos[i]), [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  // An open socket puts the spacing back to 1 s: one that then drops is tried again after 1 s.
  const s = await servico(pagina);
  await pagina.clock.runFor(30000);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  assert.deepEqual(s.recebidos.map((o) => o.t), Array(8).fill('lista'), 'what waited went out, once each');
  await s.conexoes[0].ws.close();
  await esperarAte(() => pagina.evaluate(() => !chatAberto && !!chatTimer));
  await pagina.clock.runFor(999);
  assert.equal(s.conexoes.length, 1);
  await pagina.clock.runFor(1);
  await esperarAte(() => s.conexoes.length === 2);
  await pagina.fechar();
});

test('sair da conta fecha o socket sem reconectar; desligar e ligar de uma vez deixa um socket só', async () => {
  const pagina = await abrir({ relogio: true });
  const s = await servico(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  await pagina.evaluate(() => { desconectarChat(); conectarChat(); });
  await esperarAte(() => s.conexoes.length === 2 && s.conexoes[0].fechada);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  await pagina.clock.runFor(60000);
  assert.equal(s.conexoes.filter((c) => !c.fechada).length, 1);
  assert.equal(s.conexoes.length, 2);

  // Something waiting to be sent does not outlive the session it was written in.
  await pagina.evaluate(() => { chatFila.push({ t: 'lido', peer: 'u9' }); sairDaConta(); });
  await esperarAte(() => s.conexoes[1].fechada);
  const depois = await pagina.evaluate(() => ({ conversas: chatConversas.length, pronta: chatListaPronta, fila: chatFila.length, token: localStorage.getItem('qel_token') }));
  assert.deepEqual(depois, { conversas: 0, pronta: false, fila: 0, token: null });
  await pagina.clock.runFor(120000);
  assert.equal(s.conexoes.length, 2, 'nenhuma reconexão depois de sair');
  await pagina.fechar();
});

test('um token que está vencendo é renovado antes de conectar, e o socket leva o novo', async () => {
  const velho = tokenCom({ exp: Math.floor(Date.now() / 1000) + 3600 });
  const novo = tokenCom({ exp: Math.floor(Date.now() / 1000) + 30 * 86400 });
  const pagina = await abrir({ token: null, manipular: (p) => (p.caminho === '/api/auth/renovar' ? { corpo: { token: novo } } : null) });
  const s = await servico(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.evaluate((t) => { localStorage.setItem('qel_token', t); conectarChat(); conectarChat(); }, velho);
  await esperarAte(() => s.conexoes.length === 1);
  assert.equal(produto.para('/api/auth/renovar').length, 1);
  assert.equal(produto.para('/api/auth/renovar')[0].cabecalhos.authorization, 'Bearer ' + velho);
  assert.equal(s.conexoes[0].url, 'ws://127.0.0.1:9/ws?token=' + encodeURIComponent(novo) + '&plataforma=desktop');
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  assert.equal(s.conexoes.length, 1);
  await pagina.fechar();
});

test('o que o serviço manda muda a lista e a conversa aberta como o protocolo diz', async () => {
  const pagina = await abrir();
  const s = await servico(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  s.mandar({ t: 'lista', conversas: [
    { peer: 'u3', estado: 'aceita', ultima: { id: 'a', deMim: false, texto: 'velha', ts: 1000 }, naoLidas: 2 },
    { peer: 'u4', estado: 'pedido_recebido', nome: 'Dani', ultima: { id: 'b', deMim: false, texto: 'oi?', ts: 2000 }, naoLidas: 1 },
  ] });
  await esperarAte(async () => (await estado(pagina)).pronta);
  let e = await estado(pagina);
  assert.deepEqual(e.conversas.map((c) => [c.peer, c.estado, c.naoLidas]), [['u4', 'pedido_recebido', 1], ['u3', 'aceita', 2]]);

  // A message of someone without a record: a new accepted conversation, at the top.
  s.mandar({ t: 'msg', peer: 'u5', nome: 'Edu', m: { id: 'c', deMim: false, texto: 'primeira vez', ts: 3000 } });
  await esperarAte(async () => (await estado(pagina)).conversas.length === 3);
  e = await estado(pagina);
  assert.deepEqual(e.conversas[0], { peer: 'u5', estado: 'aceita', naoLidas: 1, nome: 'Edu', ultima: { id: 'c', deMim: false, texto: 'primeira vez', ts: 3000 } });
  await esperarAviso(pagina, 'Edu: primeira vez');
  // With a state given, the record takes it.
  s.mandar({ t: 'msg', peer: 'u6', estado: 'pedido_recebido', m: { id: 'd', deMim: false, texto: 'posso?', ts: 4000 } });
  await esperarAte(async () => (await estado(pagina)).conversas[0].peer === 'u6');
  assert.equal((await estado(pagina)).conversas[0].estado, 'pedido_recebido');
  await esperarAviso(pagina, 'Alguém quer conversar com você');

  // The open conversation: my sent message is acknowledged, a refusal marks it, a history keeps what is pending.
  await abrirConversaCom(pagina);
  await esperarAte(() => s.recebidos.some((o) => o.t === 'historico' && o.peer === 'u2'));
  await escrever(pagina, 'um');
  await escrever(pagina, 'dois');
  await escrever(pagina, 'três');
  await esperarAte(() => s.recebidos.filter((o) => o.t === 'enviar').length === 3);
  const [um, dois, tres] = s.recebidos.filter((o) => o.t === 'enviar');
  s.mandar({ t: 'ok', cid: um.cid, id: 'm1', ts: 5000, estado: 'pedido_enviado' });
  s.mandar({ t: 'erro', cid: dois.cid, motivo: 'aguardando' });
  await esperarAte(async () => (await estado(pagina)).mensagens[1].falhou === true);
  e = await estado(pagina);
  assert.deepEqual(e.mensagens.map((m) => [m.texto, !!m.pendente, !!m.falhou, m.id || null, m.motivo || null]), [
    ['um', false, false, 'm1', null],
    ['dois', false, true, null, 'A pessoa ainda não aceitou seu pedido. Assim que aceitar, vocês conversam.'],
    ['três', true, false, null, null],
  ]);
  await esperarAviso(pagina, 'A pessoa ainda não aceitou seu pedido. Assim que aceitar, vocês conversam.');
  const u2 = e.conversas.find((c) => c.peer === 'u2');
  assert.equal(u2.estado, 'pedido_enviado');
  assert.deepEqual(u2.ultima, { id: 'm1', deMim: true, texto: 'um', ts: 5000 });
  // "invalida" marks the message without a toast.
  s.mandar({ t: 'erro', cid: tres.cid, motivo: 'invalida' });
  await esperarAte(async () => (await estado(pagina)).mensagens[2].falhou === true);
  assert.equal((await estado(pagina)).mensagens[2].motivo, 'Mensagem vazia ou grande demais.');
  assert.ok(!(await estado(pagina)).avisos.includes('Mensagem vazia ou grande demais.'));
  // A history after them keeps the failed ones whose cid it lacks at the end.
  s.mandar({ t: 'historico', peer: 'u2', contato: { estado: 'pedido_enviado' }, mensagens: [{ id: 'm0', deMim: false, texto: 'antes', ts: 100 }, { id: 'm1', cid: um.cid, deMim: true, texto: 'um', ts: 5000 }] });
  await esperarAte(async () => (await estado(pagina)).mensagens[0].id === 'm0');
  e = await estado(pagina);
  assert.deepEqual(e.mensagens.map((m) => m.texto), ['antes', 'um', 'dois', 'três']);
  // A message of mine from another device with the same cid merges; the other person's arrives after.
  s.mandar({ t: 'msg', peer: 'u2', m: { id: 'm1', cid: um.cid, deMim: true, texto: 'um', ts: 5000 } });
  s.mandar({ t: 'msg', peer: 'u2', m: { id: 'm9', deMim: false, texto: 'oi Ana', ts: 6000 } });
  await esperarAte(async () => (await estado(pagina)).mensagens.length === 5);
  assert.deepEqual((await estado(pagina)).mensagens.map((m) => m.texto), ['antes', 'um', 'dois', 'três', 'oi Ana']);
  // Read at once while the window has focus: no unread count, a "lido" goes back.
  await esperarAte(() => s.recebidos.some((o) => o.t === 'lido' && o.peer === 'u2'));
  assert.equal((await estado(pagina)).conversas.find((c) => c.peer === 'u2').naoLidas, 0);

  // States: accepted while my last message is mine raises the toast; refused removes the record.
  s.mandar({ t: 'msg', peer: 'u3', m: { id: 'x', deMim: true, texto: 'oi', ts: 7000 } });
  s.mandar({ t: 'estado', peer: 'u3', estado: 'aceita' });
  await esperarAviso(pagina, 'Caio aceitou seu pedido de mensagem');
  s.mandar({ t: 'estado', peer: 'u4', estado: 'recusado' });
  s.mandar({ t: 'lido', peer: 'u3' });
  s.mandar({ t: 'conversa_apagada', peer: 'u5' });
  await esperarAte(async () => !(await estado(pagina)).conversas.some((c) => c.peer === 'u4' || c.peer === 'u5'));
  assert.equal((await estado(pagina)).conversas.find((c) => c.peer === 'u3').naoLidas, 0);
  // Deleted while open: its messages go.
  s.mandar({ t: 'conversa_apagada', peer: 'u2' });
  await esperarAte(async () => (await estado(pagina)).mensagens.length === 0);

  // Malformed objects are logged with the prefix and dropped, without their text.
  const antes = JSON.stringify((await estado(pagina)).conversas);
  for (const o of ['{"t":"msg","peer":"u7","m":"texto secreto"}', 'não é json: texto secreto', '{"t":"msg","m":{"texto":"texto secreto"}}', '[1,2]', '{"t":"desconhecido","x":1}']) {
    s.conexoes[0].ws.send(o);
  }
  s.mandar({ t: 'lido', peer: 'fim' });
  await esperarAte(() => pagina.console.filter((l) => l.startsWith('[chat]')).length >= 4);
  assert.equal(JSON.stringify((await estado(pagina)).conversas), antes);
  assert.ok(!pagina.console.some((l) => l.includes('texto secreto')));
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
