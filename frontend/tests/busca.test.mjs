// The home view's search box: addresses, recent searches, suggestions, the selector and the primed tab, on a
// paused clock (time moves only when a test moves it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = {
  qel_escondida: true, tema_definir: null, marcar_pronta: null, sob_demanda_soltar: null, modo_lite: null,
  historico_busca: null, historico_listar: [], busca_sugestoes: { assunto: '', itens: [] }, aba_criar: null, aba_disparar: null,
};
const GOOGLE = 'https://www.google.com/search?q=';
const PERPLEXITY = 'https://www.perplexity.ai/search?q=';

// Commands named in window.__adiar wait until the test settles them (window.__pendentes, in call order).
const PONTE_ADIAVEL = `(() => {
  const original = window.__qel.invoke.bind(window.__qel);
  window.__adiar = new Set();
  window.__pendentes = [];
  window.__qel.invoke = (nome, args) => {
    if (!window.__adiar.has(nome)) return original(nome, args);
    window.__chamadas.push({ nome, args });
    return new Promise((ok, falha) => window.__pendentes.push({ nome, args, ok, falha }));
  };
})();`;

// webviews: true puts a recording stand-in for the page's webview handles; 'ponte' keeps the bridge's own.
async function abrir({ respostas = {}, guardado = {}, capacidades = {}, webviews = true } = {}) {
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }, { capacidades }), PONTE_ADIAVEL,
      `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`],
  });
  await pararRelogio(pagina, new Date('2026-06-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  // The tab strip's services, recorded: new tabs, shown tabs, and page-side webview handles that record closing.
  await pagina.evaluate((comWebviews) => {
    window.__abertos = [];
    window.__mostradas = [];
    window.__fechadas = [];
    ganchos.abrirSite = (url) => window.__abertos.push(url);
    ganchos.mostrarAba = (rotulo) => window.__mostradas.push(rotulo);
    if (comWebviews === 'ponte') return;
    if (comWebviews) ganchos.webviewDaAba = async (rotulo) => ({ rotulo, fechar: async () => { window.__fechadas.push(rotulo); } });
    else ganchos.webviewDaAba = null;
  }, webviews);
  return pagina;
}

const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
const limparChamadas = (pagina) => pagina.evaluate(() => { window.__chamadas.length = 0; });
const lista = (pagina) => pagina.evaluate(() => ({
  aberta: $('#sugestoes').classList.contains('aberta'),
  itens: $$('#sugestoes li').map((li) => [li.classList.contains('recente') ? 'recente' : li.classList.contains('site') ? 'site' : 'wiki',
    li.dataset.valor, li.querySelector('.rotuloSugestao').textContent, li.querySelector('small')?.textContent ?? null]),
}));
const valores = async (pagina) => (await lista(pagina)).itens.map((i) => i[1]);
const recentes = (pagina) => pagina.evaluate(() => JSON.parse(localStorage.getItem('qel_buscas_recentes') || 'null'));
async function digitar(pagina, texto) {
  await pagina.focus('#busca');
  await pagina.keyboard.type(texto);
}
async function settle(pagina, indice, valor) {
  await pagina.evaluate(([i, v]) => window.__pendentes[i].ok(v), [indice, valor]);
}
const DEZ_RECENTES = JSON.stringify(['gato', 'gaivota', 'galo', 'gado', 'gamba', 'gazela', 'garça', 'ganso']);

test('paraUrl: endereço digitado, nome com ponto e final de duas letras, IP, localhost e porta; o resto não é endereço', async () => {
  const pagina = await abrir();
  const casos = [
    ['', null], ['   ', null],
    ['https://exemplo.com/a?b=1', 'https://exemplo.com/a?b=1'], ['HTTP://Exemplo.com', 'HTTP://Exemplo.com'],
    ['  exemplo.com.br  ', 'https://exemplo.com.br'], ['exemplo.io/caminho?x=1', 'https://exemplo.io/caminho?x=1'],
    ['Sub.Exemplo.ORG', 'https://Sub.Exemplo.ORG'],
    ['1.2', null], ['versão 1.2.3', null], ['exemplo.com e mais', null], ['exemplo.com?q=1', null],
    ['exemplo.c', null], ['.com', null], ['gatos', null], ['exemplo.c0m', null],
    // IP literals and localhost, with or without a port and a path: the user's own machines, over http.
    ['127.0.0.1:8765/pagina', 'http://127.0.0.1:8765/pagina'], ['localhost:3000', 'http://localhost:3000'],
    ['192.168.0.1', 'http://192.168.0.1'], ['[::1]:8080/x', 'http://[::1]:8080/x'], ['LocalHost/admin', 'http://LocalHost/admin'],
    ['[2001:db8::7]', 'http://[2001:db8::7]'], ['10.0.0.255:65535', 'http://10.0.0.255:65535'],
    // Regression: the dotted ending of the path made this a secure address the machine does not serve.
    ['127.0.0.1:8765/arquivo.zip', 'http://127.0.0.1:8765/arquivo.zip'],
    // A dotted name with a port: secure, as without one.
    ['exemplo.com.br:8080/x', 'https://exemplo.com.br:8080/x'], ['Exemplo.IO:443', 'https://Exemplo.IO:443'],
    // Not addresses: no such IP, a port out of range or not a number, two words, a question mark after the port, a
    // bare name with a port, a bracket that holds no IPv6 address.
    ['256.1.1.1', null], ['1.2.3', null], ['1.2.3.4.5', null], ['01.2.3.4', null], ['192.168.0.1 roteador', null],
    ['localhost:0', null], ['localhost:65536', null], ['localhost:abc', null], ['localhost ajuda', null], ['localhost?x=1', null],
    ['exemplo.com:8080?q=1', null], ['exemplo.com:99999', null], ['nota:10', null], ['[1:2]', null], ['[zz]:80', null],
  ];
  const r = await pagina.evaluate((cs) => cs.map(([t]) => paraUrl(t)), casos);
  assert.deepEqual(r, casos.map((c) => c[1]));
  await pagina.fechar();
});

test('uma letra mostra até 3 recentes e não pede nada; um clique na caixa vazia mostra até 6', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: DEZ_RECENTES } });
  await limparChamadas(pagina);
  await digitar(pagina, 'g');
  assert.deepEqual(await valores(pagina), ['gato', 'gaivota', 'galo']);
  await pagina.clock.runFor(1000);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), []);
  assert.deepEqual(await chamadas(pagina, 'historico_listar'), []);
  await pagina.keyboard.press('Backspace');
  await pagina.evaluate(() => ganchos.fecharSugestoes());
  await pagina.click('#busca');
  assert.equal((await lista(pagina)).aberta, false, 'o clique abre a lista na volta seguinte do laço');
  await pagina.clock.runFor(1);
  assert.deepEqual(await valores(pagina), ['gato', 'gaivota', 'galo', 'gado', 'gamba', 'gazela']);
  await pagina.fechar();
});

test('o foco posto pela app não abre a lista; sem foco na caixa a lista não abre', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: DEZ_RECENTES } });
  await pagina.evaluate(() => focarBuscaPelaApp());
  await pagina.clock.runFor(100);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.evaluate(() => { document.activeElement.blur(); renderSugestoes($('#busca')); });
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.fechar();
});

test('um endereço mostra só recentes; Enter abre com https:// na frente e nada grava', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['exemplo.com.br/velho', 'outra']) } });
  await limparChamadas(pagina);
  await digitar(pagina, 'exemplo.com.br');
  assert.deepEqual(await valores(pagina), ['exemplo.com.br/velho']);
  await pagina.clock.runFor(1000);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), []);
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://exemplo.com.br']);
  assert.deepEqual(await recentes(pagina), ['exemplo.com.br/velho', 'outra']);
  assert.deepEqual(await chamadas(pagina, 'historico_busca'), []);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.fechar();
});

test('quatro, cinco e seis letras em menos de 160 ms fazem um pedido, pelas seis; resposta velha não aparece', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => window.__adiar.add('busca_sugestoes'));
  await digitar(pagina, 'pedr');
  await pagina.clock.runFor(159);
  await pagina.keyboard.type('o');
  await pagina.clock.runFor(159);
  await pagina.keyboard.type('s');
  await pagina.clock.runFor(159);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), []);
  await pagina.clock.runFor(1);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), [{ texto: 'pedros' }]);
  assert.equal((await chamadas(pagina, 'historico_listar')).length, 1);
  await pagina.keyboard.type('a');
  await pagina.clock.runFor(160);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), [{ texto: 'pedros' }, { texto: 'pedrosa' }]);
  // The answer for "pedros" arrives after the user typed on: it is dropped.
  await settle(pagina, 0, { assunto: 'pedros', itens: [{ titulo: 'Pedro Segundo', resumo: 'velho' }] });
  await pagina.clock.runFor(1);
  assert.equal((await lista(pagina)).aberta, false);
  await settle(pagina, 1, { assunto: 'pedrosa', itens: [{ titulo: 'Pedrosa', resumo: 'novo' }] });
  await pagina.clock.runFor(1);
  assert.deepEqual((await lista(pagina)).itens, [['wiki', 'Pedrosa', 'Pedrosa', 'novo']]);
  // Back to a text asked before: the cached answer, no new request, even in another letter case.
  await pagina.keyboard.press('Backspace');
  await pagina.clock.runFor(160);
  await pagina.fill('#busca', 'PEDROSA ');
  await pagina.clock.runFor(160);
  assert.equal((await chamadas(pagina, 'busca_sugestoes')).length, 2);
  assert.deepEqual(await valores(pagina), ['Pedrosa']);
  await pagina.fechar();
});

test('um texto cujo pedido ainda corre usa o mesmo pedido; uma falha fica como nenhum palpite', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => window.__adiar.add('busca_sugestoes'));
  await digitar(pagina, 'lua');
  await pagina.clock.runFor(160);
  await pagina.keyboard.type('r');
  await pagina.clock.runFor(160);
  await pagina.keyboard.press('Backspace');
  await pagina.clock.runFor(160);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), [{ texto: 'lua' }, { texto: 'luar' }]);
  await pagina.evaluate(() => window.__pendentes[0].falha('rede fora'));
  await pagina.clock.runFor(1);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.fill('#busca', 'luar');
  await pagina.clock.runFor(160);
  await pagina.fill('#busca', 'lua');
  await pagina.clock.runFor(160);
  assert.equal((await chamadas(pagina, 'busca_sugestoes')).length, 2, 'a falha não é pedida de novo');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a lista: recentes, até 2 sites do histórico e até 5 palpites, sem repetir', async () => {
  const historico = [
    { id: 1, tipo: 'busca', titulo: 'o que é blasto', url: '', quando: 9 },
    { id: 2, tipo: 'site', titulo: 'Blasto Wiki', url: 'https://www.blasto.org/a', quando: 8 },
    { id: 3, tipo: 'site', titulo: 'de novo', url: 'https://blasto.org/b', quando: 7 },
    { id: 4, tipo: 'site', titulo: 'quebrado', url: 'não é endereço', quando: 6 },
    { id: 5, tipo: 'site', url: 'http://celulas.com.br/', quando: 5 },
    { id: 6, tipo: 'site', titulo: 'terceiro', url: 'https://terceiro.net/', quando: 4 },
  ];
  const sug = { assunto: 'Blasto', itens: [
    { titulo: 'Blastocélio', resumo: 'Cavidade do embrião.' }, { titulo: 'BLASTO', resumo: '' }, { titulo: 'Blastocisto', resumo: 'Estágio.' },
    { titulo: 'Blastômero', resumo: 'Célula.' }, { titulo: 'Blastocélio', resumo: 'repetido' }, { titulo: 'Blastema', resumo: 'x' },
    { titulo: 'Blastoderme', resumo: 'y' }, { titulo: 'Blastóporo', resumo: 'z' },
  ] };
  const pagina = await abrir({ respostas: { historico_listar: historico, busca_sugestoes: sug },
    guardado: { qel_buscas_recentes: JSON.stringify(['o que é blasto', 'o que é blastocisto', 'outra coisa']) } });
  await digitar(pagina, 'o que é blasto');
  await pagina.clock.runFor(160);
  assert.deepEqual(await chamadas(pagina, 'historico_listar'), [{ filtro: 'o que é blasto', limite: 40 }]);
  assert.deepEqual((await lista(pagina)).itens, [
    ['recente', 'o que é blasto', 'o que é blasto', null],
    ['recente', 'o que é blastocisto', 'o que é blastocisto', null],
    ['site', 'blasto.org', 'blasto.org', 'Blasto Wiki'],
    ['site', 'celulas.com.br', 'celulas.com.br', null],
    ['wiki', 'o que é Blastocélio', 'Blastocélio', 'Cavidade do embrião.'],
    ['wiki', 'o que é Blastômero', 'Blastômero', 'Célula.'],
    ['wiki', 'o que é Blastema', 'Blastema', 'x'],
    ['wiki', 'o que é Blastoderme', 'Blastoderme', 'y'],
    ['wiki', 'o que é Blastóporo', 'Blastóporo', 'z'],
  ]);
  assert.deepEqual(await pagina.evaluate(() => $$('#sugestoes li > .ic').map((i) => i.dataset.ic)),
    ['time-outline', 'time-outline', 'globe-outline', 'globe-outline', 'book-outline', 'book-outline', 'book-outline', 'book-outline', 'book-outline']);
  assert.equal(await pagina.locator('#sugestoes .removerSugestao').count(), 2, 'só as buscas recentes têm "Remover"');
  await pagina.fechar();
});

test('um assunto que não está no texto dá os títulos puros; a última ocorrência é a trocada', async () => {
  const casos = [
    { texto: 'pedra lunar', assunto: 'sol', titulos: ['Solstício', 'Sol'], valores: ['Solstício', 'Sol'] },
    { texto: 'pedra lunar', assunto: '', titulos: ['Pedra'], valores: ['Pedra'] },
    { texto: 'mar e mar', assunto: 'MAR', titulos: ['Marte'], valores: ['mar e Marte'] },
    { texto: '  cor  ', assunto: 'cor', titulos: ['Coral'], valores: ['Coral'] },
  ];
  for (const c of casos) {
    const pagina = await abrir({ respostas: { busca_sugestoes: { assunto: c.assunto, itens: c.titulos.map((titulo) => ({ titulo, resumo: '' })) } } });
    await digitar(pagina, c.texto);
    await pagina.clock.runFor(160);
    assert.deepEqual(await valores(pagina), c.valores, c.texto);
    assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), [{ texto: c.texto.trim() }], c.texto);
    await pagina.fechar();
  }
});

test('buscar Maçã com maçã já guardada deixa só Maçã, primeiro; remover é exato; no máximo 8', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['outra', 'maçã', 'MAÇÃ']) } });
  await pagina.evaluate(() => buscar('  Maçã '));
  assert.deepEqual(await recentes(pagina), ['Maçã', 'outra']);
  assert.deepEqual(await chamadas(pagina, 'historico_busca'), [{ termo: 'Maçã' }]);
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [GOOGLE + 'Ma%C3%A7%C3%A3']);
  await pagina.evaluate(() => apagarRecente('maçã'));
  assert.deepEqual(await recentes(pagina), ['Maçã', 'outra']);
  await pagina.evaluate(() => apagarRecente('Maçã'));
  assert.deepEqual(await recentes(pagina), ['outra']);
  await pagina.evaluate(() => { for (let i = 1; i <= 9; i++) buscar('b' + i); });
  assert.deepEqual(await recentes(pagina), ['b9', 'b8', 'b7', 'b6', 'b5', 'b4', 'b3', 'b2']);
  await pagina.evaluate(() => buscar('   '));
  assert.equal((await pagina.evaluate(() => window.__abertos)).length, 10, 'texto vazio não faz nada');
  await pagina.fechar();
});

test('guardado ilegível ou desconhecido lê como o padrão', async () => {
  const casos = [
    { guardado: { qel_buscas_recentes: '{quebrado', qel_modo_busca: 'IA', qel_ia_barra: 'perplexity' }, recentes: [], modo: 'pesquisa',
      destino: GOOGLE, dica: 'Pesquise no Google ou digite um endereço', titulo: 'Enter pesquisa no Google' },
    { guardado: { qel_buscas_recentes: '"texto"', qel_modo_busca: 'ia', qel_ia_barra: 'desconhecida' }, recentes: [], modo: 'ia',
      destino: PERPLEXITY, dica: 'Pergunte ao Perplexity', titulo: 'Enter pergunta ao Perplexity' },
    { guardado: { qel_buscas_recentes: '["a", 3, null, "b"]', qel_modo_busca: 'ia', qel_ia_barra: 'claude' }, recentes: ['a', 'b'], modo: 'ia',
      destino: 'https://claude.ai/new?q=', dica: 'Pergunte ao Claude', titulo: 'Enter pergunta ao Claude' },
  ];
  for (const c of casos) {
    const pagina = await abrir({ guardado: c.guardado });
    const r = await pagina.evaluate(() => ({ recentes: lerRecentes(), modo: modoBusca(), destino: destinoDaBusca(),
      dica: $('#busca').placeholder, titulo: $('#seletorBusca').title, ia: $('#seletorBusca').classList.contains('ia'),
      ativo: $$('#seletorBusca [aria-selected="true"]').map((b) => b.dataset.modo) }));
    assert.deepEqual(r, { recentes: c.recentes, modo: c.modo, destino: c.destino, dica: c.dica, titulo: c.titulo, ia: c.modo === 'ia', ativo: [c.modo] },
      JSON.stringify(c.guardado));
    await pagina.fechar();
  }
});

test('uma IA desconhecida guardada age como Perplexity: Enter pergunta a ela e o modal a marca', async () => {
  const pagina = await abrir({ guardado: { qel_modo_busca: 'ia', qel_ia_barra: 'outra-ia' } });
  await pagina.evaluate(() => buscar('por que o céu é azul?'));
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [PERPLEXITY + 'por%20que%20o%20c%C3%A9u%20%C3%A9%20azul%3F']);
  await pagina.evaluate(() => abrirIABarra(() => { window.__escolhida = iaDaBarra().nome; }));
  const modal = await pagina.evaluate(() => $$('#listaIABarra .opcao').map((o) => [o.querySelector('b').textContent, !!o.querySelector('[data-ic="checkmark-circle"]')]));
  assert.deepEqual(modal, [['Perplexity', true], ['ChatGPT', false], ['Claude', false], ['Grok', false]]);
  await pagina.click('#listaIABarra .opcao:nth-child(3)');
  assert.deepEqual(await pagina.evaluate(() => [localStorage.getItem('qel_ia_barra'), window.__escolhida, $('#busca').placeholder,
    $('#modalIABarra').classList.contains('aberto')]), ['claude', 'Claude', 'Pergunte ao Claude', true]);
  await pagina.fechar();
});

test('as setas: de nenhuma, para cima escolhe a última e para baixo volta à primeira, escrevendo o valor', async () => {
  const pagina = await abrir({ respostas: { busca_sugestoes: { assunto: 'rio', itens: [{ titulo: 'Rio Negro' }, { titulo: 'Rio Doce' }, { titulo: 'Rio Claro' }] } } });
  await digitar(pagina, 'rio');
  await pagina.clock.runFor(160);
  const passos = [];
  for (const tecla of ['ArrowUp', 'ArrowDown', 'ArrowDown']) {
    await pagina.keyboard.press(tecla);
    passos.push(await pagina.evaluate(() => [sugestaoFoco, $('#busca').value, $$('#sugestoes li.foco').map((li) => li.dataset.valor)]));
  }
  assert.deepEqual(passos, [[2, 'Rio Claro', ['Rio Claro']], [0, 'Rio Negro', ['Rio Negro']], [1, 'Rio Doce', ['Rio Doce']]]);
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [GOOGLE + 'Rio%20Doce']);
  assert.deepEqual(await recentes(pagina), ['Rio Doce']);
  await pagina.fechar();
});

test('apertar um item: Remover apaga e refaz a lista; um site abre; um palpite vai para a caixa e busca', async () => {
  const pagina = await abrir({
    respostas: { historico_listar: [{ id: 1, tipo: 'site', titulo: 'Sol', url: 'https://www.sol.com.br/x', quando: 1 }],
      busca_sugestoes: { assunto: 'sol', itens: [{ titulo: 'Solstício', resumo: 'dia' }] } },
    guardado: { qel_buscas_recentes: JSON.stringify(['sol nascente', 'sol poente']) },
  });
  await digitar(pagina, 'sol');
  await pagina.clock.runFor(160);
  assert.deepEqual(await valores(pagina), ['sol nascente', 'sol poente', 'sol.com.br', 'Solstício']);
  await pagina.hover('#sugestoes li:nth-child(1)');
  await pagina.click('#sugestoes li:nth-child(1) .removerSugestao');
  assert.deepEqual(await recentes(pagina), ['sol poente']);
  assert.deepEqual(await valores(pagina), ['sol poente'], 'recalculada: as recentes já, o resto depois da pausa');
  assert.equal(await pagina.evaluate(() => document.activeElement.id), 'busca');
  await pagina.clock.runFor(160);
  await pagina.click('#sugestoes li.site');
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://sol.com.br']);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.fill('#busca', 'sol');
  await pagina.clock.runFor(160);
  await pagina.click('#sugestoes li.wiki');
  assert.deepEqual(await pagina.evaluate(() => [window.__abertos, $('#busca').value]), [['https://sol.com.br', GOOGLE + 'Solst%C3%ADcio'], 'Solstício']);
  await pagina.fechar();
});

test('sair da caixa: o pedido que esperava não sai, a resposta atrasada cai e a lista fecha 120 ms depois', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['nuvem']) } });
  await pagina.evaluate(() => window.__adiar.add('busca_sugestoes'));
  await digitar(pagina, 'nu');
  await pagina.clock.runFor(160);
  await pagina.keyboard.type('v');
  await pagina.clock.runFor(100);
  await pagina.evaluate(() => $('#busca').blur());
  assert.equal((await lista(pagina)).aberta, true);
  await pagina.clock.runFor(119);
  assert.equal((await lista(pagina)).aberta, true);
  await pagina.clock.runFor(1);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.clock.runFor(500);
  assert.deepEqual(await chamadas(pagina, 'busca_sugestoes'), [{ texto: 'nu' }], 'o pedido de "nuv" não saiu');
  assert.deepEqual(await chamadas(pagina, 'sob_demanda_soltar'), [{}]);
  await pagina.focus('#busca');
  await settle(pagina, 0, { assunto: 'nu', itens: [{ titulo: 'Nuvem' }] });
  await pagina.clock.runFor(1);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.fechar();
});

test('modo anônimo: Enter não guarda nem grava, sem sites do histórico, e nunca usa a aba engatilhada', async () => {
  const pagina = await abrir({
    respostas: { historico_listar: [{ id: 1, tipo: 'site', titulo: 'x', url: 'https://gatos.com/', quando: 1 }],
      busca_sugestoes: { assunto: 'gatos', itens: [{ titulo: 'Gatos' }] } },
  });
  await pagina.clock.runFor(3000);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 1, 'a engatilhada existe antes do modo anônimo');
  await pagina.evaluate(() => { modoAnonimo = true; });
  await limparChamadas(pagina);
  await digitar(pagina, 'gatos');
  await pagina.clock.runFor(160);
  assert.deepEqual(await chamadas(pagina, 'historico_listar'), []);
  assert.deepEqual(await valores(pagina), ['Gatos']);
  await pagina.evaluate(() => ganchos.fecharSugestoes());
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [GOOGLE + 'gatos']);
  assert.equal(await recentes(pagina), null);
  assert.deepEqual(await chamadas(pagina, 'historico_busca'), []);
  assert.deepEqual(await chamadas(pagina, 'aba_disparar'), []);
  assert.deepEqual(await pagina.evaluate(() => window.__fechadas), [], 'a engatilhada fica parada');
  // In anonymous mode no new one is primed either.
  await pagina.evaluate(() => { soltarEngatilhada(); engatilharDepois(10); });
  await pagina.clock.runFor(100);
  assert.deepEqual(await chamadas(pagina, 'aba_criar'), []);
  await pagina.fechar();
});

test('a vida da engatilhada: criada aos 3000 ms, disparada no Enter, outra 1500 ms depois, solta no lite', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(2999);
  assert.deepEqual(await chamadas(pagina, 'aba_criar'), []);
  await pagina.clock.runFor(1);
  const [criar] = await chamadas(pagina, 'aba_criar');
  const palco = await pagina.evaluate(() => { const r = $('#palco').getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; });
  assert.match(criar.rotulo, /^site-\d{13}-e[0-9a-f]{4}$/);
  assert.deepEqual({ ...criar, rotulo: null }, { rotulo: null, url: 'https://www.google.com/', x: -20000, y: -20000, largura: palco[0], altura: palco[1],
    cor: [255, 255, 255], anonima: false, escuro: false, engatilhada: true });
  await digitar(pagina, 'gatos pretos');
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await chamadas(pagina, 'aba_disparar'), [{ rotulo: criar.rotulo, url: GOOGLE + 'gatos%20pretos', texto: 'gatos pretos' }]);
  assert.deepEqual(await pagina.evaluate(() => [window.__abertos, window.__mostradas, abaAtivaId, abas.map((a) => [a.id, a.url, a.anonima, a.webview.rotulo]),
    document.body.classList.contains('siteCarregando')]),
  [[], [criar.rotulo], criar.rotulo, [[criar.rotulo, GOOGLE + 'gatos%20pretos', false, criar.rotulo]], true]);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: 'site-outra-aaaa' }), criar.rotulo);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('siteCarregando')), true, 'o aviso de outra aba não conta');
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r }), criar.rotulo);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('siteCarregando')), false);
  await pagina.clock.runFor(1499);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 1);
  await pagina.clock.runFor(1);
  const segunda = (await chamadas(pagina, 'aba_criar'))[1];
  assert.notEqual(segunda.rotulo, criar.rotulo);
  assert.equal(segunda.url, 'https://www.google.com/');
  await pagina.click('#botaoMais');
  await pagina.click('#botaoLite');
  assert.deepEqual(await pagina.evaluate(() => [window.__fechadas, engatilhada]), [[segunda.rotulo], null]);
  await pagina.clock.runFor(5000);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 2, 'nada engatilha no lite');
  await pagina.evaluate(() => buscar('cães'));
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [GOOGLE + 'c%C3%A3es']);
  await pagina.fechar();
});

test('sem aba-pronta a linha de carga some aos 4500 ms; uma falha ao disparar abre uma aba comum', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(3000);
  await pagina.evaluate(() => buscar('lento'));
  await pagina.clock.runFor(4499);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('siteCarregando')), true);
  await pagina.clock.runFor(1);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('siteCarregando')), false);
  // The re-primed tab fails to fire: a plain tab, and another is primed anyway.
  await pagina.evaluate(() => window.__adiar.add('aba_disparar'));
  await pagina.clock.runFor(1500);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 2);
  await pagina.evaluate(() => buscar('falha'));
  await pagina.evaluate(() => window.__pendentes[0].falha('aba não encontrada'));
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => [window.__abertos, abas.length, document.body.classList.contains('siteCarregando')]),
    [[GOOGLE + 'falha'], 1, false]);
  await pagina.clock.runFor(1500);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 3);
  await pagina.fechar();
});

test('trocar para IA solta a engatilhada do Google 400 ms depois; Enter nesses 400 ms abre uma aba comum', async () => {
  const pagina = await abrir();
  await pagina.clock.runFor(3000);
  const [google] = await chamadas(pagina, 'aba_criar');
  await pagina.click('#seletorBusca [data-modo="ia"]');
  assert.deepEqual(await pagina.evaluate(() => [localStorage.getItem('qel_modo_busca'), $('#seletorBusca').classList.contains('ia'),
    $('#busca').placeholder, document.activeElement.id]), ['ia', true, 'Pergunte ao Perplexity', 'busca']);
  await pagina.clock.runFor(399);
  await pagina.keyboard.type('capital da França');
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [PERPLEXITY + 'capital%20da%20Fran%C3%A7a']);
  assert.deepEqual(await chamadas(pagina, 'aba_disparar'), []);
  assert.deepEqual(await pagina.evaluate(() => window.__fechadas), []);
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => window.__fechadas), [google.rotulo]);
  const ia = (await chamadas(pagina, 'aba_criar'))[1];
  assert.equal(ia.url, 'https://www.perplexity.ai/');
  // The same destination again primes nothing new.
  await pagina.evaluate(() => definirModoBusca('ia'));
  await pagina.clock.runFor(400);
  assert.equal((await chamadas(pagina, 'aba_criar')).length, 2);
  await pagina.fechar();
});

test('corridas da criação: solta enquanto cria fecha a nova; Enter antes do handle abre aba comum e a mantém', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => window.__adiar.add('aba_criar'));
  await pagina.clock.runFor(3000);
  await pagina.evaluate(() => definirLite(true));
  await settle(pagina, 0, null);
  await pagina.clock.runFor(1);
  const [primeira] = await chamadas(pagina, 'aba_criar');
  assert.deepEqual(await pagina.evaluate(() => [window.__fechadas, engatilhada]), [[primeira.rotulo], null]);
  await pagina.evaluate(() => definirLite(false));
  await pagina.clock.runFor(1500);
  const segunda = (await chamadas(pagina, 'aba_criar'))[1];
  await pagina.evaluate(() => buscar('cedo'));
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), [GOOGLE + 'cedo']);
  await settle(pagina, 1, null);
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => engatilhada && [engatilhada.rotulo, !!engatilhada.webview]), [segunda.rotulo, true]);
  // A creation that fails forgets the record, so the next priming tries again.
  await pagina.evaluate(() => { soltarEngatilhada(); engatilharDepois(0); });
  await pagina.clock.runFor(1);
  await pagina.evaluate(() => window.__pendentes[2].falha('falhou'));
  await pagina.clock.runFor(1);
  assert.equal(await pagina.evaluate(() => engatilhada), null);
  await pagina.fechar();
});

test('sem a API de webviews da página, nem no tema escuro, nada é engatilhado; no escuro a cor é preta', async () => {
  const sem = await abrir({ webviews: false });
  await sem.clock.runFor(5000);
  assert.deepEqual(await chamadas(sem, 'aba_criar'), []);
  await sem.evaluate(() => buscar('sem api'));
  assert.deepEqual(await sem.evaluate(() => window.__abertos), [GOOGLE + 'sem%20api']);
  await sem.fechar();
  const escuro = await abrir({ guardado: { qel_tema: 'escuro' } });
  await escuro.clock.runFor(3000);
  const [criar] = await chamadas(escuro, 'aba_criar');
  assert.deepEqual([criar.cor, criar.escuro], [[0, 0, 0], true]);
  await escuro.fechar();
});

test('pela API de webviews da ponte: a engatilhada é anexada sem criar outra e fechada pelo rótulo', async () => {
  const pagina = await abrir({ webviews: 'ponte' });
  await pagina.clock.runFor(3000);
  const [criar] = await chamadas(pagina, 'aba_criar');
  assert.equal(await pagina.evaluate(() => engatilhada.webview.rotulo), criar.rotulo);
  await pagina.evaluate(() => definirModoBusca('ia'));
  await pagina.clock.runFor(400);
  const ia = (await chamadas(pagina, 'aba_criar'))[1];
  const ops = await pagina.evaluate(() => window.__operacoes.map((o) => [o.op, o.args.rotulo]));
  assert.deepEqual(ops, [['webview_existe', criar.rotulo], ['webview_fechar', criar.rotulo], ['webview_existe', ia.rotulo]]);
  assert.deepEqual(await pagina.evaluate(() => Object.keys(window.__rotulos.webviews)), [ia.rotulo]);
  await pagina.fechar();
});

test('os endereços da busca vêm da tabela de endereços da shell quando ela os dá', async () => {
  const pagina = await abrir({ capacidades: { enderecosBusca: { busca_web: 'http://127.0.0.1:9/', ia_grok: 'javascript:alert(1)' } },
    guardado: { qel_ia_barra: 'grok' } });
  const r = await pagina.evaluate(() => [BUSCA_GOOGLE, IAS_BARRA.map((i) => i.url)]);
  assert.deepEqual(r, ['http://127.0.0.1:9/search?q=', ['https://www.perplexity.ai/search?q=', 'https://chatgpt.com/?q=', 'https://claude.ai/new?q=', 'https://grok.com/?q=']]);
  await pagina.clock.runFor(3000);
  assert.equal((await chamadas(pagina, 'aba_criar'))[0].url, 'http://127.0.0.1:9/');
  await pagina.fechar();
});

test('títulos, resumos e nomes com marcação aparecem como texto', async () => {
  const maldoso = '<img src=x onerror="window.__pwned=1">';
  const pagina = await abrir({ respostas: {
    historico_listar: [{ id: 1, tipo: 'site', titulo: maldoso, url: 'https://sitio.com/', quando: 1 }],
    busca_sugestoes: { assunto: 'zz', itens: [{ titulo: maldoso, resumo: '<b onmouseover="window.__pwned=2">negrito</b>' }] },
  } });
  await digitar(pagina, 'zz');
  await pagina.clock.runFor(160);
  const r = await pagina.evaluate(() => ({
    textos: $$('#sugestoes li').map((li) => [li.querySelector('.rotuloSugestao').textContent, li.querySelector('small')?.textContent]),
    imgs: $$('#sugestoes img, #sugestoes b').length,
    valor: $('#sugestoes li.wiki').dataset.valor,
  }));
  assert.deepEqual(r, { textos: [['sitio.com', maldoso], [maldoso, '<b onmouseover="window.__pwned=2">negrito</b>']], imgs: 0, valor: maldoso });
  await pagina.clock.runFor(100);
  assert.equal(await pagina.evaluate(() => window.__pwned), undefined);
  await pagina.fechar();
});

test('com o teclado da mão aberto sobre uma barra da shell os itens vão para a faixa dele', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['mar', 'marte']) },
    respostas: { busca_sugestoes: { assunto: 'mar', itens: [{ titulo: 'Maré' }] } } });
  await pagina.evaluate(() => {
    window.__faixa = [];
    ganchos.tecladoMao = () => ({ aberto: true, origem: 'qel', sugerir: (itens) => window.__faixa.push(itens.map((i) => i.valor)) });
    campoSugestao = $('#buscaDeNovo');
    $('#buscaDeNovo').value = 'mar';
    renderSugestoes();
  });
  await pagina.clock.runFor(160);
  assert.deepEqual(await pagina.evaluate(() => window.__faixa), [['mar', 'marte'], ['mar', 'marte', 'Maré']]);
  assert.equal((await lista(pagina)).aberta, false);
  await pagina.evaluate(() => { ganchos.tecladoMao = () => ({ aberto: true, origem: 'site', sugerir: () => window.__faixa.push('errado') }); });
  await digitar(pagina, 'm');
  assert.deepEqual(await pagina.evaluate(() => window.__faixa.length), 2, 'sobre um site a faixa não recebe');
  await pagina.fechar();
});
