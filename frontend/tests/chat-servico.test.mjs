// Two signed-in people, each in a page with storage of its own, talking through the local fake of the chat
// service (tests/falsos/chat_servico.py): the first message arrives as a request, the other accepts it, and the
// conversation goes on both ways, with the banners, the locked field, the toasts and the unread marks on the way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { servirProduto } from './produto-falso.mjs';
import { esperarTexto, esperarAviso, SONDA_AVISOS } from './chat-roteado.mjs';

const PESSOAS = {
  'tk.fulana.1': { _id: 'u1', username: 'ana', displayName: 'Ana Lima' },
  'tk.beltrano.1': { _id: 'u2', username: 'bia', displayName: 'Bia Reis' },
};
const POR_ID = Object.fromEntries(Object.values(PESSOAS).map((p) => [p._id, p]));

// The chat fake: started with the two tokens, its port read from its first line, each object it received kept.
async function servirChat() {
  const script = fileURLToPath(new URL('../../tests/falsos/chat_servico.py', import.meta.url));
  const usuarios = Object.fromEntries(Object.entries(PESSOAS).map(([t, p]) => [t, p._id]));
  const proc = spawn('python3', ['-u', script, JSON.stringify(usuarios)], { stdio: ['ignore', 'pipe', 'pipe'] });
  const registro = [];
  createInterface({ input: proc.stderr }).on('line', (l) => { try { registro.push(JSON.parse(l)); } catch { /* not ours */ } });
  const porta = await new Promise((ok, falha) => {
    createInterface({ input: proc.stdout }).once('line', (l) => ok(Number(l)));
    proc.once('exit', () => falha(new Error('o falso do chat saiu antes de começar')));
  });
  return { url: `http://127.0.0.1:${porta}`, registro, fechar: () => proc.kill() };
}

let servidor;
let navegador;
let produto;
let chat;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  chat = await servirChat();
  produto = await servirProduto((p) => {
    const caminho = p.caminho.split('?')[0];
    const token = (p.cabecalhos.authorization || '').replace(/^Bearer /, '');
    if (caminho === '/api/auth/me') return PESSOAS[token] ? { corpo: { user: PESSOAS[token] } } : { status: 401, corpo: {} };
    if (caminho === '/api/notifications') return { corpo: [] };
    const m = caminho.match(/^\/api\/users\/([^/]+)$/);
    if (m && POR_ID[m[1]]) return { corpo: POR_ID[m[1]] };
    return null;
  });
});
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); chat?.fechar(); });

const texto = (pagina, sel) => pagina.$eval(sel, (e) => e.textContent.replace(/\s+/g, ' ').trim());

async function abrir(token) {
  const antes = [
    fonteDaPonteFalsa({ tema_definir: null, marcar_pronta: null, qel_escondida: true }, { capacidades: { servidorProduto: produto.url, servidorChat: chat.url } }),
    SONDA_AVISOS,
    `if (!sessionStorage.getItem('semeado')) { sessionStorage.setItem('semeado', '1'); localStorage.setItem('qel_token', ${JSON.stringify(token)}); }`,
  ];
  const pagina = await abrirPagina(navegador, servidor, { antes });
  await produto.ligar(pagina);
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.waitForFunction(() => chatAberto && chatListaPronta && eu);
  return pagina;
}
const bolhas = (pagina) => pagina.$$eval('#chatMensagens .bolha', (bs) => bs.map((b) => [b.querySelector('.corpoBolha').textContent, b.classList.contains('minha'), b.querySelector('.rodapeBolha').textContent.replace(/^\d\d:\d\d/, 'hh:mm')]));

test('o primeiro recado chega como pedido, a outra pessoa aceita e a conversa segue nos dois sentidos', async () => {
  const ana = await abrir('tk.fulana.1');
  const bia = await abrir('tk.beltrano.1');
  const ola = 'Oi Bia, tudo bem? Açaí às 18h 🎉';

  await ana.evaluate(() => irPara('contatos'));
  await ana.waitForSelector('#listaConversas .vazioBonito');
  await ana.evaluate((u) => abrirConversa(u), PESSOAS['tk.beltrano.1']);
  await esperarTexto(ana, '#chatFaixa b', 'Nova conversa');
  assert.equal(await texto(ana, '#chatFaixa p'), 'Sua primeira mensagem chega como um pedido. Bia Reis escolhe se aceita.');
  await ana.fill('#chatCampo', '   ' + ola + '  ');
  await ana.click('#chatEnviar');
  assert.equal(await ana.inputValue('#chatCampo'), '');
  await esperarTexto(ana, '#chatFaixa b', 'Pedido enviado');
  assert.deepEqual(await bolhas(ana), [[ola, true, 'hh:mm']]);
  assert.equal(await texto(ana, '#chatFaixa p'), 'Assim que Bia Reis aceitar, vocês conversam. Até lá, dá pra mandar só essa primeira mensagem.');
  assert.deepEqual(await ana.$eval('#chatCampo', (c) => [c.disabled, c.placeholder]), [true, 'Aguardando a pessoa aceitar']);
  await esperarTexto(ana, '.linhaConversa small', 'Pedido enviado · aguardando');

  // Bia: the toast, the dot, the request in the list under "Pedidos".
  await esperarAviso(bia, 'Ana Lima quer conversar com você');
  await esperarTexto(bia, '#pontoContatos', '1');
  await bia.evaluate(() => irPara('contatos'));
  await esperarTexto(bia, '.linhaConversa b', 'Ana Lima');
  assert.equal(await texto(bia, '.linhaConversa small'), 'Pedido Quer conversar com você');
  assert.equal(await texto(bia, '[data-filtro=pedidos]'), 'Pedidos 1');
  await bia.click('[data-filtro=pedidos]');
  assert.equal(await bia.$$eval('.linhaConversa', (l) => l.length), 1);
  await bia.click('.linhaConversa');
  await esperarTexto(bia, '#chatFaixa b', 'Ana Lima quer conversar com você');
  await bia.waitForFunction(() => document.querySelectorAll('#chatMensagens .bolha').length === 1);
  assert.deepEqual(await bolhas(bia), [[ola, false, 'hh:mm']]);
  assert.deepEqual(await bia.$eval('#chatCampo', (c) => [c.disabled, c.placeholder]), [true, 'Aceite o pedido pra responder']);
  await esperarTexto(bia, '#pontoContatos', '0');
  assert.equal(await bia.$eval('#pontoContatos', (p) => p.classList.contains('tem')), false);

  await bia.click('#chatFaixa [data-faixa=aceitar]');
  await bia.waitForFunction(() => !document.querySelector('#chatCampo').disabled);
  assert.equal(await bia.$eval('#chatFaixa', (f) => f.hidden), true);
  await esperarAviso(ana, 'Bia Reis aceitou seu pedido de mensagem');
  await ana.waitForFunction(() => !document.querySelector('#chatCampo').disabled);

  await bia.fill('#chatCampo', 'Oi Ana! Tudo ótimo.');
  await bia.press('#chatCampo', 'Enter');
  await ana.waitForFunction(() => document.querySelectorAll('#chatMensagens .bolha').length === 2);
  assert.deepEqual(await bolhas(ana), [[ola, true, 'hh:mm'], ['Oi Ana! Tudo ótimo.', false, 'hh:mm']]);
  await bia.waitForFunction(() => !document.querySelector('#chatMensagens .bolha.pendente'));
  assert.deepEqual(await bolhas(bia), [[ola, false, 'hh:mm'], ['Oi Ana! Tudo ótimo.', true, 'hh:mm']]);
  await esperarTexto(ana, '.linhaConversa small', 'Oi Ana! Tudo ótimo.');
  // Accepted, the conversation left the "Pedidos" filter.
  assert.equal(await bia.$$eval('.linhaConversa', (l) => l.length), 0);
  await bia.click('[data-filtro=todas]');
  await esperarTexto(bia, '.linhaConversa small', 'Você: Oi Ana! Tudo ótimo.');

  // What the service was told, in order, by each side.
  const de = (u) => chat.registro.filter((r) => r.de === u).map((r) => r.obj);
  const enviosAna = de('u1').filter((o) => o.t === 'enviar');
  assert.equal(enviosAna.length, 1);
  assert.deepEqual({ ...enviosAna[0], cid: 'x' }, { t: 'enviar', para: 'u2', texto: ola, cid: 'x', eu: { nome: 'Ana Lima', foto: '' }, paraMeta: { nome: 'Bia Reis', foto: '' } });
  const bia2 = de('u2').map((o) => o.t);
  assert.deepEqual(bia2.filter((t) => ['lido', 'aceitar', 'enviar'].includes(t)), ['lido', 'aceitar', 'enviar']);
  assert.ok(chat.registro.some((r) => r.conexao === 'u1' && r.plataforma === 'desktop'));
  for (const p of [ana, bia]) assert.deepEqual(p.erros, []);
  await ana.fechar();
  await bia.fechar();
});

test('apagar deixa a cópia da outra pessoa; bloqueada, ela tem o envio recusado, e depois tenta de novo com o mesmo cid', async () => {
  const caio = await abrir('tk.fulana.1');
  const dani = await abrir('tk.beltrano.1');
  // The first test's conversation is there: Bia deletes her copy.
  await dani.evaluate(() => irPara('contatos'));
  await dani.waitForSelector('.linhaConversa');
  await dani.click('.linhaConversa');
  await dani.waitForSelector('#chatMensagens .bolha');
  await dani.click('[data-acao=mais-opcoes]');
  await esperarTexto(dani, '#chatFaixa b', 'Opções da conversa');
  assert.deepEqual(await dani.$$eval('#chatFaixa [data-faixa]', (bs) => bs.map((b) => [b.querySelector('.ic')?.dataset.ic || '', b.lastChild.textContent.trim()])),
    [['trash-outline', 'Apagar conversa'], ['ban-outline', 'Bloquear'], ['', 'Fechar']]);
  await dani.click('#chatFaixa [data-faixa=apagar]');
  await esperarAviso(dani, 'Conversa apagada');
  await dani.waitForFunction(() => !document.querySelector('#chatMensagens .bolha'));
  await esperarTexto(dani, '#listaConversas', 'Nenhuma conversa ainda. Clique em Nova conversa pra chamar alguém.');
  // The other side keeps its copy.
  await caio.evaluate(() => irPara('contatos'));
  await esperarTexto(caio, '.linhaConversa b', 'Bia Reis');
  // Blocking: the other side's next message is refused with its reason.
  await dani.evaluate(() => abrirConversa({ _id: 'u1', username: 'ana', displayName: 'Ana Lima' }));
  await dani.waitForSelector('#chatCampo');
  await dani.click('[data-acao=mais-opcoes]');
  await dani.click('#chatFaixa [data-faixa=bloquear]');
  await esperarTexto(dani, '#chatFaixa b', 'Você bloqueou Ana Lima');
  assert.deepEqual(await dani.$eval('#chatCampo', (c) => [c.disabled, c.placeholder]), [true, 'Desbloqueie pra conversar']);
  await caio.click('.linhaConversa');
  await caio.waitForFunction(() => !document.querySelector('#chatCampo').disabled && document.querySelectorAll('#chatMensagens .bolha').length === 2);
  await caio.fill('#chatCampo', 'ainda aí?');
  await caio.press('#chatCampo', 'Enter');
  await esperarAviso(caio, 'Não foi possível enviar pra essa pessoa.');
  await caio.waitForSelector('.bolha.falhou .tentarDeNovo');
  assert.match(await texto(caio, '.bolha.falhou .rodapeBolha'), /^\d\d:\d\d · Não foi possível enviar pra essa pessoa\. tentar de novo$/);
  // Unblocked, "tentar de novo" sends the same message again with the same cid, and it goes.
  await dani.click('#chatFaixa [data-faixa=desbloquear]');
  await dani.waitForFunction(() => !document.querySelector('#chatCampo').disabled);
  await caio.click('.tentarDeNovo');
  await caio.waitForFunction(() => !document.querySelector('.bolha.falhou') && !document.querySelector('.bolha.pendente'));
  const envios = chat.registro.filter((r) => r.de === 'u1' && r.obj.t === 'enviar' && r.obj.texto === 'ainda aí?');
  assert.equal(envios.length, 2);
  assert.equal(envios[0].obj.cid, envios[1].obj.cid);
  await dani.waitForFunction(() => [...document.querySelectorAll('#chatMensagens .bolha')].some((b) => b.textContent.includes('ainda aí?')));
  await caio.fechar();
  await dani.fechar();
});
