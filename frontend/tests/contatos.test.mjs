// The contacts view of the shell page, drawn from what a scripted chat service sends: the conversation list with
// its filter, search and previews; the new-conversation panel's suggestions and people search; the banner and the
// locked field of each conversation state; the message bubbles, day separators, stickers and retries; the
// announcement toasts and the unread dots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto, adiado } from './produto-falso.mjs';
import { abridorDoChat, servico, esperarAte, esperarTexto, esperarAviso, avisos, irAosContatos, PERFIS } from './chat-roteado.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const abrir = (opcoes) => abridorDoChat({ servidor, navegador, produto })(opcoes);
const agora = Date.now();
const HORA = 3600000;
const DIA = 86400000;
// An empty-state block's two lines.
const vazio = (pagina, sel) => pagina.$eval(sel + ' .vazioBonito', (v) => [v.querySelector('b').textContent, v.querySelector('small')?.textContent ?? null]);
const textos = (pagina, sel) => pagina.$$eval(sel, (es) => es.map((e) => e.textContent.replace(/\s+/g, ' ').trim()));
// A button's label without its icon glyph.
const rotulos = (pagina, sel) => pagina.$$eval(sel, (bs) => bs.map((b) => [...b.childNodes].filter((n) => !(n.classList && n.classList.contains('ic'))).map((n) => n.textContent).join('').trim()));

const PERFIS_MAIS = {
  ...PERFIS,
  u4: { _id: 'u4', username: 'dani_s', displayName: 'Daniela Souza' },
  u5: { _id: 'u5', username: 'edu', displayName: 'Eduardo' },
};
// The newest message is from today, so its row shows the hour: an hour ago, or midnight when the test runs in the
// day's first hour (an hour ago would be "Ontem" then).
const HOJE = new Date(agora).setHours(0, 0, 0, 0);
const LISTA = [
  { peer: 'u2', estado: 'aceita', ultima: { id: 'a', deMim: true, texto: 'até amanhã', ts: Math.max(agora - HORA, HOJE) }, naoLidas: 0 },
  { peer: 'u3', estado: 'aceita', ultima: { id: 'b', deMim: false, texto: 'QELSTK{"emoji":"😺"}', ts: agora - 2 * HORA }, naoLidas: 3 },
  { peer: 'u4', estado: 'pedido_recebido', ultima: { id: 'c', deMim: false, texto: 'oi!', ts: agora - 3 * HORA }, naoLidas: 1 },
  { peer: 'u5', estado: 'pedido_enviado', ultima: { id: 'd', deMim: true, texto: 'Figurinha', ts: agora - 4 * HORA }, naoLidas: 0 },
  { peer: 'u9', estado: 'bloqueado', nome: 'Zeca', ultima: { id: 'e', deMim: false, texto: 'ei', ts: agora - 5 * HORA }, naoLidas: 0 },
];

test('a lista filtra por pedidos, procura por nome ou usuário sem olhar maiúsculas e mostra cada tipo de prévia', async () => {
  const pagina = await abrir({ perfis: PERFIS_MAIS });
  const s = await servico(pagina);
  await pagina.goto(pagina.urlInicial);
  await pagina.evaluate(() => irPara('contatos'));
  await pagina.waitForSelector('#listaConversas .carregando');
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  s.mandar({ t: 'lista', conversas: LISTA });
  // Every profile loads once, and the rows take their names.
  await esperarTexto(pagina, '.linhaConversa[data-peer=u4] b', 'Daniela Souza');
  await esperarTexto(pagina, '.linhaConversa[data-peer=u5] b', 'Eduardo');
  assert.equal(produto.para('/api/users/u4').length, 1);
  assert.deepEqual(await pagina.$$eval('.linhaConversa .linhaConversaTextos', (ls) => ls.map((l) => [l.querySelector('b').textContent, l.querySelector('small').textContent])), [
    ['Bia Reis', 'Você: até amanhã'],
    ['Caio', 'Figurinha'],
    ['Daniela Souza', 'Pedido Quer conversar com você'],
    ['Eduardo', 'Pedido enviado · aguardando'],
    ['Zeca', 'Bloqueado'],
  ]);
  assert.deepEqual(await pagina.$$eval('.linhaConversa', (ls) => ls.map((l) => [l.dataset.peer, l.classList.contains('naoLida'), l.classList.contains('pedido'), l.querySelector('.contaNaoLidas')?.textContent || ''])), [
    ['u2', false, false, ''], ['u3', true, false, '3'], ['u4', true, true, '1'], ['u5', false, false, ''], ['u9', false, false, ''],
  ]);
  assert.match((await textos(pagina, '.linhaConversaLado small'))[0], /^\d\d:\d\d$/);
  assert.deepEqual(await textos(pagina, '#chipsChat .chip'), ['Todas', 'Pedidos 1']);

  await pagina.click('[data-filtro=pedidos]');
  assert.deepEqual(await textos(pagina, '.linhaConversa b'), ['Daniela Souza']);
  assert.deepEqual(await pagina.$$eval('#chipsChat .chip', (cs) => cs.map((c) => c.classList.contains('ativo'))), [false, true]);
  await pagina.fill('#chatBusca', 'bia');
  assert.deepEqual(await textos(pagina, '#listaConversas'), ['Ninguém com esse nome.']);
  await pagina.click('[data-filtro=todas]');
  const casos = [
    { q: 'bia', nomes: ['Bia Reis'] },
    { q: '  DANI_S ', nomes: ['Daniela Souza'] },
    { q: 'souza', nomes: ['Daniela Souza'] },
    { q: 'a', nomes: ['Bia Reis', 'Caio', 'Daniela Souza', 'Eduardo', 'Zeca'] },
    { q: 'ninguém', nomes: [] },
  ];
  for (const c of casos) {
    await pagina.fill('#chatBusca', c.q);
    assert.deepEqual(await textos(pagina, '.linhaConversa b'), c.nomes, c.q);
  }
  assert.deepEqual(await textos(pagina, '#listaConversas'), ['Ninguém com esse nome.']);
  await pagina.fill('#chatBusca', '');
  s.mandar({ t: 'lista', conversas: [] });
  await esperarTexto(pagina, '#listaConversas', 'Nenhuma conversa ainda. Clique em Nova conversa pra chamar alguém.');
  await pagina.click('[data-filtro=pedidos]');
  await esperarTexto(pagina, '#listaConversas', 'Nenhum pedido de mensagem.');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('as sugestões juntam conversas antigas e quem a pessoa segue, sem repetir ninguém e sem ela mesma', async () => {
  const busca = adiado();
  const pagina = await abrir({
    perfis: PERFIS_MAIS,
    manipular: (p) => {
      if (p.caminho === '/api/users/u1/following?limit=100') return { corpo: { users: [PERFIS_MAIS.u3, { _id: 'u1', username: 'ana' }, PERFIS_MAIS.u4, PERFIS_MAIS.u4] } };
      if (p.caminho === '/api/messages/conversations/list') return { corpo: [{ user: PERFIS_MAIS.u3 }, { user: PERFIS_MAIS.u2 }, {}] };
      if (p.caminho === '/api/users/search?q=ca') return busca.promessa;
      if (p.caminho === '/api/users/search?q=ed') return { corpo: { users: [{ _id: 'u1', username: 'ana' }, PERFIS_MAIS.u5, PERFIS_MAIS.u3] } };
      if (p.caminho === '/api/users/search?q=zz') return { corpo: { users: [] } };
      if (p.caminho === '/api/users/search?q=erro') return { status: 500, corpo: { message: 'busca fora do ar' } };
      return null;
    },
  });
  const s = await servico(pagina);
  await irAosContatos(pagina, s, [{ peer: 'u2', estado: 'aceita' }, { peer: 'u3', estado: 'pedido_enviado' }, { peer: 'u4', estado: 'pedido_recebido' }]);
  await pagina.click('#chatPainel [data-acao=nova-conversa]');
  await pagina.waitForSelector('.secaoNova');
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'novaConversaBusca');
  assert.deepEqual(await pagina.$eval('#novaConversaBusca', (c) => [c.placeholder, c.autocomplete, c.spellcheck]), ['Procurar pessoas pelo nome ou @usuário', 'off', false]);
  const secoes = await pagina.$eval('#novaConversaResultado', (a) => [...a.children].map((e) => (e.classList.contains('secaoNova')
    ? '# ' + e.textContent : [e.querySelector('b').textContent, e.querySelector('small').textContent, e.querySelector('button').textContent])));
  assert.deepEqual(secoes, [
    '# Já conversaram com você', ['Caio', '@caio', 'Pedido enviado'], ['Bia Reis', '@bia', 'Conversar'],
    '# Quem você segue', ['Daniela Souza', '@dani_s', 'Ver pedido'],
  ]);

  // A search whose answer comes after the field changed is dropped; clearing shows the suggestions at once.
  await pagina.fill('#novaConversaBusca', 'ca');
  await esperarAte(() => produto.para('/api/users/search').length === 1);
  await pagina.fill('#novaConversaBusca', '');
  await pagina.waitForSelector('.secaoNova');
  busca.liberar({ corpo: { users: [PERFIS_MAIS.u3] } });
  await pagina.fill('#novaConversaBusca', 'ed');
  await pagina.waitForFunction(() => !document.querySelector('.secaoNova') && document.querySelectorAll('.linhaPessoaChat').length === 2);
  assert.deepEqual(await textos(pagina, '.linhaPessoaChat b'), ['Eduardo', 'Caio']);
  assert.deepEqual(await textos(pagina, '.linhaPessoaChat button'), ['Pedir pra conversar', 'Pedido enviado']);
  assert.equal(produto.para('/api/users/u1/following').length, 1, 'as sugestões carregam uma vez');
  await pagina.fill('#novaConversaBusca', 'zz');
  await esperarTexto(pagina, '#novaConversaResultado', 'Ninguém encontrado com "zz".');
  await pagina.fill('#novaConversaBusca', 'erro');
  await esperarTexto(pagina, '#novaConversaResultado', 'Não consegui procurar agora.busca fora do ar');
  assert.deepEqual(await vazio(pagina, '#novaConversaResultado'), ['Não consegui procurar agora.', 'busca fora do ar']);
  // A row opens the conversation with that person.
  await pagina.fill('#novaConversaBusca', 'ed');
  await pagina.waitForSelector('.linhaPessoaChat');
  await pagina.click('.linhaPessoaChat');
  await esperarTexto(pagina, '.chatCabNomes b', 'Eduardo');
  await esperarAte(() => s.recebidos.some((o) => o.t === 'historico' && o.peer === 'u5'));
  assert.deepEqual(await pagina.$eval('.chatCabEstado', (e) => [e.querySelector('.ic').dataset.ic, e.lastChild.textContent.trim()]), ['time-outline', 'Mensagens ficam 7 dias']);
  await pagina.fechar();
});

test('cada estado da conversa tem sua faixa e trava ou solta o campo; recusar fecha a conversa', async () => {
  const pagina = await abrir({ perfis: PERFIS_MAIS });
  const s = await servico(pagina);
  await irAosContatos(pagina, s, [
    { peer: 'u4', estado: 'pedido_recebido', ultima: { id: 'c', deMim: false, texto: 'oi!', ts: agora }, naoLidas: 1 },
    { peer: 'u3', estado: 'bloqueado' },
    { peer: 'u2', estado: 'aceita' },
  ]);
  const campo = () => pagina.$eval('#chatCampo', (c) => [c.disabled, c.placeholder, c.maxLength]);
  const faixa = async () => (await pagina.$eval('#chatFaixa', (f) => f.hidden)) ? null
    : [await pagina.$eval('#chatFaixa b', (b) => b.textContent), await pagina.$eval('#chatFaixa p', (p) => p.textContent), await rotulos(pagina, '#chatFaixa [data-faixa]')];

  await pagina.click('.linhaConversa[data-peer=u4]');
  await esperarAte(() => s.recebidos.some((o) => o.t === 'lido' && o.peer === 'u4'));
  s.mandar({ t: 'historico', peer: 'u4', mensagens: [{ id: 'c', deMim: false, texto: 'oi!', ts: agora }], contato: { estado: 'pedido_recebido' } });
  await pagina.waitForSelector('#chatMensagens .bolha');
  assert.deepEqual(await faixa(), ['Daniela Souza quer conversar com você', 'Ela não vê se você leu. Se aceitar, vocês conversam normalmente.', ['Aceitar', 'Recusar', 'Bloquear']]);
  assert.deepEqual(await campo(), [true, 'Aceite o pedido pra responder', 4000]);
  // Enter in a locked field sends nothing.
  await pagina.evaluate(() => { const c = document.querySelector('#chatCampo'); c.disabled = false; c.value = 'não'; c.disabled = true; enviarChat(); });
  await pagina.click('#chatFaixa [data-faixa=aceitar]');
  await esperarAte(() => s.recebidos.some((o) => o.t === 'aceitar'));
  // The page waits for the service's word before it unlocks.
  assert.deepEqual(await campo(), [true, 'Aceite o pedido pra responder', 4000]);
  s.mandar({ t: 'estado', peer: 'u4', estado: 'aceita' });
  await pagina.waitForFunction(() => !document.querySelector('#chatCampo').disabled);
  assert.equal(await faixa(), null);
  assert.deepEqual(await campo(), [false, 'Escreva uma mensagem', 4000]);

  await pagina.click('.linhaConversa[data-peer=u3]');
  s.mandar({ t: 'historico', peer: 'u3', mensagens: [] });
  await esperarTexto(pagina, '#chatFaixa b', 'Você bloqueou Caio');
  assert.deepEqual(await faixa(), ['Você bloqueou Caio', 'Ninguém manda mensagem pra ninguém enquanto estiver bloqueado.', ['Desbloquear']]);
  assert.deepEqual(await campo(), [true, 'Desbloqueie pra conversar', 4000]);
  await pagina.click('#chatFaixa [data-faixa=desbloquear]');
  await pagina.click('[data-acao=mais-opcoes]');
  assert.deepEqual((await faixa())[2], ['Apagar conversa', 'Fechar'], 'sem "Bloquear" para quem já está bloqueado');
  await pagina.click('#chatFaixa [data-faixa=fechar]');
  await esperarTexto(pagina, '#chatFaixa b', 'Você bloqueou Caio');

  await pagina.evaluate((u) => abrirConversa(u), PERFIS_MAIS.u5);
  s.mandar({ t: 'historico', peer: 'u5', mensagens: [] });
  await esperarTexto(pagina, '#chatFaixa b', 'Nova conversa');
  assert.deepEqual(await faixa(), ['Nova conversa', 'Sua primeira mensagem chega como um pedido. Eduardo escolhe se aceita.', []]);
  assert.deepEqual(await campo(), [false, 'Escreva uma mensagem', 4000]);
  await pagina.waitForSelector('#chatMensagens .vazioBonito');
  assert.deepEqual(await vazio(pagina, '#chatMensagens'), ['Diga oi', 'Nenhuma mensagem nos últimos 7 dias com Eduardo.']);
  assert.equal(await pagina.$eval('#chatMensagens .vazioBonito .ic', (i) => i.dataset.ic), 'chatbubble-outline');
  s.mandar({ t: 'estado', peer: 'u5', estado: 'pedido_enviado' });
  await esperarTexto(pagina, '#chatFaixa b', 'Pedido enviado');
  assert.deepEqual(await campo(), [true, 'Aguardando a pessoa aceitar', 4000]);

  // A received request refused: the toast, the conversation closed, the empty panel back.
  s.mandar({ t: 'msg', peer: 'u2', estado: 'pedido_recebido', m: { id: 'z', deMim: false, texto: 'posso?', ts: agora } });
  await pagina.click('.linhaConversa[data-peer=u2]');
  await esperarTexto(pagina, '#chatFaixa b', 'Bia Reis quer conversar com você');
  await pagina.click('#chatFaixa [data-faixa=recusar]');
  await esperarAviso(pagina, 'Pedido recusado. A pessoa não é avisada.');
  await pagina.waitForSelector('#chatPainel .chatVazio');
  assert.equal(await pagina.evaluate(() => conversaAtual), null);
  assert.equal(await pagina.$$eval('.linhaConversa.aberta', (l) => l.length), 0);
  const enviados = s.recebidos.filter((o) => ['aceitar', 'desbloquear', 'recusar', 'enviar'].includes(o.t));
  assert.deepEqual(enviados, [{ t: 'aceitar', peer: 'u4' }, { t: 'desbloquear', peer: 'u3' }, { t: 'recusar', peer: 'u2' }]);
  await pagina.fechar();
});

test('as bolhas: separador por dia, figurinhas, enviando, falha com o motivo e tentar de novo', async () => {
  const pagina = await abrir();
  const s = await servico(pagina);
  await irAosContatos(pagina, s, [{ peer: 'u2', estado: 'aceita' }]);
  await pagina.click('.linhaConversa[data-peer=u2]');
  const ontem = new Date(agora - DIA);
  s.mandar({ t: 'historico', peer: 'u2', mensagens: [
    { id: 'a', deMim: false, texto: 'ontem <b>negrito</b>', ts: ontem.getTime() },
    { id: 'b', deMim: false, texto: 'QELSTK{"emoji":"🐱","image":"http://imagens.exemplo/gato.png"}', ts: agora - 3000 },
    { id: 'c', deMim: false, texto: 'QELSTK{"image":"https://imagens.exemplo/gato.png"}', ts: agora - 2000 },
    { id: 'd', deMim: false, texto: 'QELSTK{"image":"javascript:alert(1)"}', ts: agora - 1500 },
    { id: 'e', deMim: true, texto: 'QELSTK{quebrado', ts: agora - 1000 },
  ] });
  await pagina.waitForFunction(() => document.querySelectorAll('#chatMensagens .bolha').length === 5);
  const meses = ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro'];
  const dia = `${String(ontem.getDate()).padStart(2, '0')} de ${meses[ontem.getMonth()]}`;
  const linhas = await pagina.$eval('#chatMensagens', (a) => [...a.children].map((e) => (e.classList.contains('diaChat') ? '# ' + e.textContent : {
    classes: [...e.classList].filter((c) => c !== 'bolha').sort().join(' '),
    corpo: e.querySelector('.corpoBolha').innerHTML,
  })));
  assert.deepEqual(linhas, [
    '# ' + dia,
    { classes: 'dele', corpo: 'ontem &lt;b&gt;negrito&lt;/b&gt;' },
    '# Hoje',
    { classes: 'dele figurinha', corpo: '<span class="emojiFigurinha">🐱</span>' },
    { classes: 'dele figurinha', corpo: '<img class="imgFigurinha" src="https://imagens.exemplo/gato.png" alt="Figurinha">' },
    { classes: 'dele figurinha', corpo: '<span class="emojiFigurinha">🙂</span>' },
    { classes: 'minha', corpo: 'QELSTK{quebrado' },
  ]);

  await pagina.fill('#chatCampo', 'vai falhar');
  await pagina.press('#chatCampo', 'Enter');
  await pagina.waitForSelector('.bolha.pendente');
  assert.match((await textos(pagina, '.bolha.pendente .rodapeBolha'))[0], /^\d\d:\d\d · enviando$/);
  const envio = await (async () => { await esperarAte(() => s.recebidos.some((o) => o.t === 'enviar')); return s.recebidos.find((o) => o.t === 'enviar'); })();
  s.mandar({ t: 'erro', cid: envio.cid, motivo: 'voce_bloqueou' });
  await pagina.waitForSelector('.bolha.falhou');
  assert.match((await textos(pagina, '.bolha.falhou .rodapeBolha'))[0], /^\d\d:\d\d · Você bloqueou essa pessoa\. Desbloqueie pra mandar mensagem\. tentar de novo$/);
  await esperarAviso(pagina, 'Você bloqueou essa pessoa. Desbloqueie pra mandar mensagem.');
  s.mandar({ t: 'erro', cid: 'outro', motivo: 'coisa nova' });
  await esperarAviso(pagina, 'Não foi enviada.');
  await pagina.click('.tentarDeNovo');
  await pagina.waitForSelector('.bolha.pendente');
  await esperarAte(() => s.recebidos.filter((o) => o.t === 'enviar').length === 2);
  const [primeiro, segundo] = s.recebidos.filter((o) => o.t === 'enviar');
  assert.equal(segundo.cid, primeiro.cid);
  s.mandar({ t: 'ok', cid: envio.cid, id: 'f', ts: agora });
  await pagina.waitForFunction(() => !document.querySelector('.bolha.pendente') && !document.querySelector('.bolha.falhou'));
  // Blank text sends nothing.
  await pagina.fill('#chatCampo', '    ');
  await pagina.press('#chatCampo', 'Enter');
  assert.equal(s.recebidos.filter((o) => o.t === 'enviar').length, 2);
  await pagina.fechar();
});

test('os avisos de mensagem nova e os pontos: 9+ acima de nove, nada com zero', async () => {
  const pagina = await abrir();
  const s = await servico(pagina);
  await pagina.goto(pagina.urlInicial);
  await esperarAte(() => pagina.evaluate(() => chatAberto));
  s.mandar({ t: 'lista', conversas: [
    { peer: 'u2', estado: 'aceita', naoLidas: 4 }, { peer: 'u3', estado: 'aceita', naoLidas: 5 }, { peer: 'u4', estado: 'aceita', naoLidas: 2 },
  ] });
  await esperarTexto(pagina, '#pontoContatos', '9+');
  assert.deepEqual(await pagina.$$eval('#pontoContatos, #pontoMais', (ps) => ps.map((p) => [p.textContent, p.classList.contains('tem')])), [['9+', true], ['9+', true]]);
  const longo = 'Uma mensagem bem comprida que passa dos sessenta caracteres do aviso 🎉 com folga';
  const casos = [
    { o: { t: 'msg', peer: 'u5', nome: 'Edu', m: { id: '1', deMim: false, texto: longo, ts: agora } }, aviso: 'Edu: ' + Array.from(longo).slice(0, 60).join('') },
    { o: { t: 'msg', peer: 'u2', m: { id: '2', deMim: false, texto: 'QELSTK{"emoji":"🐶"}', ts: agora } }, aviso: 'Bia Reis: mandou uma figurinha' },
    { o: { t: 'msg', peer: 'u6', estado: 'pedido_recebido', nome: 'Fê', m: { id: '3', deMim: false, texto: 'oi', ts: agora } }, aviso: 'Fê quer conversar com você' },
  ];
  for (const c of casos) {
    s.mandar(c.o);
    await esperarAviso(pagina, c.aviso);
  }
  assert.equal(await pagina.$eval('#pontoContatos', (p) => p.textContent), '9+');
  // My own message from another device announces nothing and counts nothing.
  const antesMeu = (await avisos(pagina)).length;
  s.mandar({ t: 'msg', peer: 'u2', m: { id: '4', deMim: true, texto: 'meu', ts: agora } });
  s.mandar({ t: 'lista', conversas: [{ peer: 'u2', estado: 'aceita', naoLidas: 0 }] });
  await esperarTexto(pagina, '#pontoContatos', '0');
  assert.deepEqual(await pagina.$$eval('#pontoContatos, #pontoMais', (ps) => ps.map((p) => p.classList.contains('tem'))), [false, false]);
  assert.ok(!(await avisos(pagina)).slice(antesMeu).some((t) => t.includes('meu')));
  // No toast for the conversation open on screen.
  await pagina.evaluate(() => irPara('contatos'));
  await pagina.click('.linhaConversa[data-peer=u2]');
  const antesNaTela = (await avisos(pagina)).length;
  s.mandar({ t: 'msg', peer: 'u2', m: { id: '5', deMim: false, texto: 'na tela', ts: agora } });
  await pagina.waitForFunction(() => [...document.querySelectorAll('#chatMensagens .bolha')].some((b) => b.textContent.includes('na tela')));
  assert.ok(!(await avisos(pagina)).slice(antesNaTela).some((t) => t.includes('na tela')));
  // With the window out of focus: the taskbar entry is asked to flash, the message counts as unread and no "lido"
  // goes back, even for the conversation on screen.
  const lidosAntes = s.recebidos.filter((o) => o.t === 'lido').length;
  await pagina.evaluate(() => { window.__janela.length = 0; document.hasFocus = () => false; });
  s.mandar({ t: 'msg', peer: 'u2', m: { id: '6', deMim: false, texto: 'sem foco', ts: agora } });
  await esperarAte(() => pagina.evaluate(() => window.__janela.some((o) => o.op === 'pedir_atencao')));
  await esperarTexto(pagina, '#pontoContatos', '1');
  assert.equal(s.recebidos.filter((o) => o.t === 'lido').length, lidosAntes);
  // Focus back on the open conversation reads it.
  await pagina.evaluate(() => { delete document.hasFocus; window.dispatchEvent(new Event('focus')); });
  await esperarAte(() => s.recebidos.filter((o) => o.t === 'lido').length === lidosAntes + 1);
  await esperarTexto(pagina, '#pontoContatos', '0');
  // Leaving the view forgets the open conversation.
  await pagina.evaluate(() => irPara('inicio'));
  assert.equal(await pagina.evaluate(() => conversaAtual), null);
  await pagina.fechar();
});

test('sem conta a vista mostra a tela de entrar, e depois de entrar desenha as conversas', async () => {
  const pagina = await abrir({
    token: null,
    manipular: (p) => (p.caminho === '/api/auth/login' ? { corpo: { token: 'tk.ana' } } : null),
  });
  const s = await servico(pagina);
  await pagina.goto(pagina.urlInicial);
  await pagina.evaluate(() => irPara('contatos'));
  await pagina.waitForSelector('#contatosConteudo .telaEntrar');
  assert.equal(s.conexoes.length, 0);
  await pagina.fill('#contatosConteudo input[name=usuario]', 'ana');
  await pagina.fill('#contatosConteudo input[name=senha]', 'x');
  await pagina.click('#contatosConteudo .btEnviarEntrar');
  await pagina.waitForSelector('#chatPainel .chatVazio');
  await esperarAte(() => s.conexoes.length === 1);
  assert.deepEqual(await textos(pagina, '.chatVazio b'), ['Suas conversas']);
  assert.equal(await pagina.$eval('#btNovaConversa', (b) => b.title), 'Pedir pra conversar com alguém');
  await pagina.fechar();
});
