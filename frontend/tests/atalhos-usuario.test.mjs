// The user's site shortcuts in the shell page (Chromium, mocked host, fake clock): the stored list and its
// defaults, address templates, using a shortcut, the shell's right-click menu, the settings screen and the icon
// search.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirPalco, abrirAte, chamadasDe, webviews, FORA } from './palco.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const IDS_PADRAO = ['chatgpt', 'claude', 'gemini', 'deepseek', 'perplexity', 'copilot', 'grok'];
const ICONE = 'data:image/png;base64,iVBORw0KGgo=';

// The clipboard and the site opening are replaced by recorders: usarAtalho's own work is what is tested.
const GRAVADORES = `(() => {
  window.__copiado = [];
  window.__abertos = [];
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: (t) => { window.__copiado.push(t); return Promise.resolve(); } } });
})();`;
async function abrir(opcoes = {}) {
  const pagina = await abrirPalco(navegador, servidor, opcoes);
  await pagina.evaluate(GRAVADORES);
  await pagina.evaluate(() => { ganchos.abrirSite = async (u) => { window.__abertos.push(u); return 'site-1-aaaa'; }; });
  return pagina;
}

test('a lista guardada: sem valor, corrompida ou que não é lista dá os padrões; entradas sem id, nome ou modelo saem', async () => {
  const casos = [
    { caso: 'sem valor', guardado: null, ids: IDS_PADRAO },
    { caso: 'JSON quebrado', guardado: '[{"id":', ids: IDS_PADRAO },
    { caso: 'objeto', guardado: '{"id":"x"}', ids: IDS_PADRAO },
    { caso: 'texto', guardado: '"chatgpt"', ids: IDS_PADRAO },
    { caso: 'lista vazia fica vazia', guardado: '[]', ids: [] },
    { caso: 'filtra entradas', ids: ['ok'], guardado: JSON.stringify([
      { id: 'ok', nome: 'Ok', modelo: 'https://ok.exemplo/?q=%s' }, { id: '', nome: 'a', modelo: 'https://a.b/' },
      null, 7, { id: 'semModelo', nome: 'X' }, { id: 'nomeVazio', nome: '', modelo: 'https://a.b/' }, { id: 3, nome: 'n', modelo: 'https://a.b/' },
    ]) },
  ];
  for (const c of casos) {
    const pagina = await abrir({ guardado: c.guardado === null ? {} : { qel_atalhos: c.guardado } });
    const r = await pagina.evaluate(() => {
      const a = lerAtalhos();
      a.forEach((x) => { x.nome = 'mexido'; });
      return [a.map((x) => x.id), lerAtalhos().every((x) => x.nome !== 'mexido' || x.id === 'ok')];
    });
    assert.deepEqual(r[0], c.ids, c.caso);
    if (c.ids === IDS_PADRAO) assert.equal(r[1], true, c.caso + ': os padrões são cópias novas');
    // The back end got the stored list at start, icons as null.
    const avisos = await chamadasDe(pagina, 'atalhos_definir');
    assert.deepEqual(avisos[0].lista.map((x) => x.id), c.ids, c.caso);
    if (c.ids.length) assert.deepEqual(Object.keys(avisos[0].lista[0]), ['id', 'nome', 'dominio', 'icone']);
    if (c.ids.length) assert.equal(avisos[0].lista[0].icone, null);
    await pagina.fechar();
  }
});

test('os padrões: ids, nomes, modelos em https e domínio sem "www."', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => lerAtalhos().map((a) => [a.id, a.nome, a.modelo.startsWith('https://'), a.dominio === dominioDe(a.modelo), a.modelo.includes('%s')]));
  assert.deepEqual(r, [
    ['chatgpt', 'ChatGPT', true, true, true], ['claude', 'Claude', true, true, true], ['gemini', 'Gemini', true, true, false],
    ['deepseek', 'DeepSeek', true, true, false], ['perplexity', 'Perplexity', true, true, true], ['copilot', 'Copilot', true, true, false],
    ['grok', 'Grok', true, true, false],
  ]);
  await pagina.fechar();
});

test('normalizarModelo e dominioDe', async () => {
  const pagina = await abrir();
  const modelos = [
    ['', null], ['   ', null],
    ['youtube.com/results?search_query=%s', 'https://youtube.com/results?search_query=%s'],  // bare domain
    ['  exemplo.com.br  ', 'https://exemplo.com.br'],
    ['HTTP://a.exemplo/%s', 'HTTP://a.exemplo/%s'], ['Https://a.exemplo/?q=%s', 'Https://a.exemplo/?q=%s'],
    ['localhost/?q=%s', null], ['intranet', null],  // no dot in the host
    ['https://', null], ['javascript:alert(1)', null], ['ftp://a.exemplo/', null],
    ['%s.exemplo.com', 'https://%s.exemplo.com'],
  ];
  const r = await pagina.evaluate((m) => m.map(([t]) => normalizarModelo(t)), modelos);
  assert.deepEqual(r, modelos.map(([, v]) => v));
  const dominios = [
    ['https://www.youtube.com/results?search_query=%s', 'youtube.com'], ['https://%s.exemplo.com/', 'x.exemplo.com'],
    ['https://wwwx.exemplo/', 'wwwx.exemplo'], ['não é endereço', ''], ['', ''],
  ];
  assert.deepEqual(await pagina.evaluate((d) => d.map(([t]) => dominioDe(t)), dominios), dominios.map(([, v]) => v));
  await pagina.fechar();
});

test('usar um atalho: o texto entra como um só componente, sem texto abre a origem, sem %s abre e digita o texto', async () => {
  const pagina = await abrir();
  const casos = [
    { caso: 'com %s e texto com & # e espaço', modelo: 'https://busca.exemplo/r?q=%s&x=1', texto: '  a & b #c  ',
      url: 'https://busca.exemplo/r?q=a%20%26%20b%20%23c&x=1', copiado: ['a & b #c'], preencher: [] },
    { caso: 'com %s duas vezes', modelo: 'https://busca.exemplo/%s?q=%s', texto: 'a/b', url: 'https://busca.exemplo/a%2Fb?q=a%2Fb', copiado: ['a/b'], preencher: [] },
    { caso: 'com %s sem texto: a origem', modelo: 'https://busca.exemplo/r?q=%s', texto: '   ', url: 'https://busca.exemplo', copiado: [], preencher: [] },
    { caso: 'sem %s com texto: o modelo e a digitação', modelo: 'https://chat.exemplo/app', texto: 'oi?', url: 'https://chat.exemplo/app', copiado: ['oi?'],
      preencher: [{ rotulo: 'site-1-aaaa', texto: 'oi?' }] },
    { caso: 'sem %s sem texto', modelo: 'https://chat.exemplo/app', texto: '', url: 'https://chat.exemplo/app', copiado: [], preencher: [] },
  ];
  for (const c of casos) {
    await pagina.evaluate(() => { window.__copiado.length = 0; window.__abertos.length = 0; window.__chamadas.length = 0; });
    await pagina.evaluate(([m, t]) => usarAtalho({ id: 'x', nome: 'X', modelo: m }, t), [c.modelo, c.texto]);
    assert.deepEqual(await pagina.evaluate(() => window.__abertos), [c.url], c.caso);
    assert.deepEqual(await pagina.evaluate(() => window.__copiado), c.copiado, c.caso);
    assert.deepEqual(await chamadasDe(pagina, 'aba_preencher'), c.preencher, c.caso);
  }
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), '', 'digitou: nenhum aviso');

  // The typing fails: the user is told the text is on the clipboard. No tab: nothing is typed.
  await pagina.evaluate(() => { window.__manipuladores.aba_preencher = () => { throw 'aba não encontrada'; }; });
  await pagina.evaluate(() => usarAtalho({ id: 'x', nome: 'X', modelo: 'https://chat.exemplo/' }, 'texto'));
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), 'O texto está copiado — é só colar com Ctrl+V.');
  await pagina.evaluate(() => { window.__chamadas.length = 0; ganchos.abrirSite = async () => undefined; });
  await pagina.evaluate(() => usarAtalho({ id: 'x', nome: 'X', modelo: 'https://chat.exemplo/' }, 'texto'));
  assert.deepEqual(await chamadasDe(pagina, 'aba_preencher'), []);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

const menu = (pagina) => pagina.evaluate(() => {
  const m = $('#menuAtalhos');
  const r = m.getBoundingClientRect();
  return {
    aberto: m.classList.contains('aberto'),
    cab: $$('.cabMenuAtalhos > *', m).map((e) => [e.tagName, e.textContent]),
    itens: $$(':scope > .opcao, :scope > .divisor', m).map((e) => (e.classList.contains('divisor') ? '—' : e.id || e.querySelector('b').textContent)),
    caixa: { esq: r.left, topo: r.top, dir: r.right, baixo: r.bottom },
  };
});
const NOMES_PADRAO = ['ChatGPT', 'Claude', 'Gemini', 'DeepSeek', 'Perplexity', 'Copilot', 'Grok'];

test('o menu de atalhos: cabeça, citação cortada em 70, extras, atalhos, configurar; texto de fora entra como texto', async () => {
  const pagina = await abrir();
  const longo = 'x'.repeat(69) + 'yz';
  const casos = [
    { caso: 'sem texto', args: {}, cab: [['B', 'Atalhos']], extras: [] },
    { caso: 'com texto', args: { texto: '  oi  ' }, cab: [['B', 'Levar para'], ['SMALL', '“oi”']], extras: [] },
    { caso: 'longo', args: { texto: longo }, cab: [['B', 'Levar para'], ['SMALL', '“' + 'x'.repeat(69) + 'y…”']], extras: [] },
    { caso: 'título e marcação', args: { texto: '<img src=x onerror=alert(1)>', titulo: 'Perguntar em' },
      cab: [['B', 'Perguntar em'], ['SMALL', '“<img src=x onerror=alert(1)>”']], extras: [] },
    { caso: 'extras', args: { extras: [{ icone: 'copy-outline', nome: '<b>Copiar</b>' }] }, cab: [['B', 'Atalhos']], extras: ['<b>Copiar</b>', '—'] },
  ];
  for (const c of casos) {
    await pagina.evaluate((a) => abrirMenuAtalhos(a), c.args);
    const m = await menu(pagina);
    assert.equal(m.aberto, true, c.caso);
    assert.deepEqual(m.cab, c.cab, c.caso);
    assert.deepEqual(m.itens, [...c.extras, ...NOMES_PADRAO, '—', 'atConfigurar'], c.caso);
  }
  assert.equal(await pagina.evaluate(() => $$('#menuAtalhos img:not(.caixaIc img)').length + $$('#menuAtalhos .cabMenuAtalhos img').length), 0);

  // An extra closes the menu and runs; a shortcut is used with the menu's text; the last row opens the settings.
  await pagina.evaluate(() => abrirMenuAtalhos({ texto: 'q', extras: [{ nome: 'Extra', acao: () => { window.__extra = true; } }] }));
  await pagina.evaluate(() => $$('#menuAtalhos .opcao')[0].click());
  assert.deepEqual(await pagina.evaluate(() => [window.__extra, $('#menuAtalhos').classList.contains('aberto')]), [true, false]);
  await pagina.evaluate(() => { abrirMenuAtalhos({ texto: 'qual a capital?' }); $$('#menuAtalhos .opcao')[1].click(); });
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://claude.ai/new?q=qual%20a%20capital%3F']);
  await pagina.evaluate(() => { abrirMenuAtalhos({}); $('#atConfigurar').click(); });
  assert.deepEqual(await pagina.evaluate(() => [vistaAtual, $('#subConteudo .tituloVista').textContent, $('#menuAtalhos').classList.contains('aberto')]),
    ['sub', 'Atalhos', false]);
  await pagina.fechar();
});

test('o menu perto do canto de baixo à direita fica dentro da janela, a 8 px das bordas; sem ponto, vai para o mouse', async () => {
  const pagina = await abrir();
  const casos = [
    { caso: 'canto de baixo à direita', ponto: { x: 1279, y: 799 } },
    { caso: 'canto de cima à esquerda', ponto: { x: 0, y: 0 } },
    { caso: 'fora da janela', ponto: { x: 5000, y: -300 } },
  ];
  for (const c of casos) {
    await pagina.evaluate((p) => abrirMenuAtalhos(p), c.ponto);
    const { caixa } = await menu(pagina);
    assert.ok(caixa.esq >= 8 && caixa.topo >= 8 && caixa.dir <= 1280 - 8 && caixa.baixo <= 800 - 8, c.caso + ' ' + JSON.stringify(caixa));
  }
  // Near the bottom, the menu opens above the point; elsewhere its top is the point.
  await pagina.evaluate(() => abrirMenuAtalhos({ x: 300, y: 780 }));
  let m = await menu(pagina);
  assert.equal(Math.round(m.caixa.baixo), 780);
  await pagina.evaluate(() => abrirMenuAtalhos({ x: 300, y: 100 }));
  m = await menu(pagina);
  assert.deepEqual([m.caixa.esq, m.caixa.topo], [300, 100]);
  await pagina.mouse.move(400, 200);
  await pagina.evaluate(() => abrirMenuAtalhos({ texto: 'a' }));
  m = await menu(pagina);
  assert.deepEqual([m.caixa.esq, m.caixa.topo], [400, 200]);
  await pagina.fechar();
});

test('o menu fecha com Esc, clique fora, roda fora e a janela perdendo o foco; clique dentro não fecha', async () => {
  const pagina = await abrir();
  const fechar = [
    ['Esc', () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['clique fora', () => $('#palco').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))],
    ['roda fora', () => $('#palco').dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: 40 }))],
    ['foco', () => window.dispatchEvent(new Event('blur'))],
  ];
  for (const [caso, fn] of fechar) {
    await pagina.evaluate(() => abrirMenuAtalhos({ x: 200, y: 200 }));
    await pagina.evaluate(`(${fn.toString()})()`);
    assert.equal((await menu(pagina)).aberto, false, caso);
  }
  await pagina.evaluate(() => abrirMenuAtalhos({ x: 200, y: 200 }));
  await pagina.evaluate(() => {
    $('#menuAtalhos .cabMenuAtalhos').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    $('#menuAtalhos .cabMenuAtalhos').dispatchEvent(new WheelEvent('wheel', { bubbles: true, deltaY: 40 }));
  });
  assert.equal((await menu(pagina)).aberto, true);
  await pagina.fechar();
});

test('botão direito: campos de texto ficam com o menu do motor; no resto o menu de atalhos com a seleção e os extras', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => {
    const caixa = document.createElement('div');
    caixa.innerHTML = `<div id="ed1" contenteditable="">a</div><div id="ed2" contenteditable="true"><span id="dentroEd">b</span></div>
      <div id="ed3" contenteditable="false">c</div><textarea id="ta"></textarea>
      <div data-url="https://noticia.exemplo/x"><span id="link">l</span></div><div data-abrir="HTTPS://b.exemplo/"><span id="link2">m</span></div>
      <div data-url="javascript:alert(1)"><span id="ruim">r</span></div><p id="texto">um texto grifado</p>`;
    document.body.append(caixa);
  });
  const direito = (sel, grifar) => pagina.evaluate(([s, g]) => {
    fecharMenuAtalhos();
    const el = $(s);
    if (g) getSelection().selectAllChildren(el); else getSelection().removeAllRanges();
    const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 300, clientY: 300 });
    el.dispatchEvent(ev);
    return ev.defaultPrevented;
  }, [sel, grifar]);
  for (const sel of ['#busca', '#ed1', '#dentroEd', '#ta']) {
    assert.equal(await direito(sel), false, sel);
    assert.equal((await menu(pagina)).aberto, false, sel);
  }
  const casos = [
    { sel: '#ed3', grifar: false, cab: [['B', 'Atalhos']], extras: [] },
    { sel: '#texto', grifar: true, cab: [['B', 'Levar para'], ['SMALL', '“um texto grifado”']], extras: ['Copiar', '—'] },
    { sel: '#link', grifar: false, cab: [['B', 'Atalhos']], extras: ['Abrir', 'Copiar endereço', '—'] },
    { sel: '#link2', grifar: true, cab: [['B', 'Levar para'], ['SMALL', '“m”']], extras: ['Copiar', 'Abrir', 'Copiar endereço', '—'] },
    { sel: '#ruim', grifar: false, cab: [['B', 'Atalhos']], extras: [] },
  ];
  for (const c of casos) {
    assert.equal(await direito(c.sel, c.grifar), true, c.sel);
    const m = await menu(pagina);
    assert.deepEqual(m.cab, c.cab, c.sel);
    assert.deepEqual(m.itens, [...c.extras, ...NOMES_PADRAO, '—', 'atConfigurar'], c.sel);
  }
  // The extras act.
  await direito('#link2', true);
  await pagina.evaluate(() => $$('#menuAtalhos .opcao')[0].click());
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => [window.__copiado.at(-1), $('#aviso').textContent]), ['m', 'Copiado']);
  await direito('#link2', false);
  await pagina.evaluate(() => $$('#menuAtalhos .opcao')[0].click());
  await direito('#link2', false);
  await pagina.evaluate(() => $$('#menuAtalhos .opcao')[1].click());
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => [window.__abertos, window.__copiado.at(-1), $('#aviso').textContent]),
    [['HTTPS://b.exemplo/'], 'HTTPS://b.exemplo/', 'Endereço copiado']);
  await pagina.fechar();
});

test('atalho-escolhido: "configurar" abre a tela, um id guardado é usado com o texto, um id desconhecido é ignorado', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => window.__entregar('atalho-escolhido', { id: 'perplexity', texto: 'o que é x' }));
  await pagina.evaluate(() => window.__entregar('atalho-escolhido', { id: 'sumiu', texto: 'nada' }));
  await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://www.perplexity.ai/search?q=o%20que%20%C3%A9%20x']);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'inicio');
  await pagina.evaluate(() => window.__entregar('atalho-escolhido', { id: 'configurar', texto: '' }));
  assert.deepEqual(await pagina.evaluate(() => [vistaAtual, $('#subConteudo .tituloVista').textContent]), ['sub', 'Atalhos']);
  await pagina.fechar();
});

const linhas = (pagina) => pagina.evaluate(() => $$('.listaAtalhos .linhaAtalho').map((l) => {
  const [subir, descer, tirar] = $$('button', l);
  return [$('b', l).textContent, subir.disabled, descer.disabled, tirar.disabled];
}));
const guardados = (pagina) => pagina.evaluate(() => JSON.parse(localStorage.getItem('qel_atalhos')));

test('a tela de atalhos: subir, descer, tirar, adicionar, recusar um endereço sem ponto e voltar ao padrão', async () => {
  const inicial = [
    { id: 'a', nome: 'Aaa', dominio: 'a.exemplo', modelo: 'https://a.exemplo/?q=%s', icone: ICONE },
    { id: 'b', nome: '<i>Bbb</i>', dominio: 'b.exemplo', modelo: 'https://b.exemplo/' },
    { id: 'c', nome: 'Ccc', dominio: 'c.exemplo', modelo: 'https://c.exemplo/%s' },
  ];
  const pagina = await abrir({ guardado: { qel_atalhos: JSON.stringify(inicial) }, respostas: { atalho_icone: null } });
  await pagina.evaluate(() => abrirConfigAtalhos());
  assert.equal(await pagina.evaluate(() => $('#subConteudo .subVista').textContent),
    'Aparecem no botão direito em toda a Qel, dentro dos sites e quando você pesquisa uma pergunta. Grife um texto e escolha um atalho: a Qel abre o site e escreve o texto lá — quem envia é você.');
  assert.deepEqual(await linhas(pagina), [['Aaa', true, false, false], ['<i>Bbb</i>', false, false, false], ['Ccc', false, true, false]]);
  assert.equal(await pagina.evaluate(() => $('.linhaAtalho img').getAttribute('src')), ICONE);

  await pagina.evaluate(() => $$('.linhaAtalho')[0].querySelectorAll('button')[1].click());  // Aaa down
  assert.deepEqual((await guardados(pagina)).map((a) => a.id), ['b', 'a', 'c']);
  await pagina.evaluate(() => $$('.linhaAtalho')[2].querySelectorAll('button')[0].click());  // Ccc up
  assert.deepEqual((await guardados(pagina)).map((a) => a.id), ['b', 'c', 'a']);
  await pagina.evaluate(() => $$('.linhaAtalho')[0].querySelectorAll('button')[2].click());  // Bbb out
  assert.deepEqual(await linhas(pagina), [['Ccc', true, false, false], ['Aaa', false, true, false]]);
  const avisos = await chamadasDe(pagina, 'atalhos_definir');
  assert.deepEqual(avisos.at(-1).lista, [
    { id: 'c', nome: 'Ccc', dominio: 'c.exemplo', icone: null }, { id: 'a', nome: 'Aaa', dominio: 'a.exemplo', icone: ICONE },
  ]);

  // Adding: a bare domain gets https://, the name defaults to the domain's first label; a host without a dot is refused.
  const adicionar = (nome, end) => pagina.evaluate(([n, e]) => { $('#atNome').value = n; $('#atEnd').value = e; $('#atAdd').click(); return $('#atErro').textContent; }, [nome, end]);
  assert.equal(await adicionar('', 'intranet/busca?q=%s'), 'Esse endereço não parece um site.');
  assert.equal(await adicionar('x', '   '), 'Esse endereço não parece um site.');
  assert.equal((await guardados(pagina)).length, 2, 'nada entrou');
  assert.equal(await adicionar('', 'www.video.exemplo.com.br/busca?q=%s'), '');
  let g = await guardados(pagina);
  assert.deepEqual({ ...g[2], id: undefined }, { id: undefined, nome: 'Video', dominio: 'video.exemplo.com.br', modelo: 'https://www.video.exemplo.com.br/busca?q=%s' });
  assert.match(g[2].id, /^at-[0-9a-z]+$/);
  const criado = parseInt(g[2].id.slice(3), 36);
  assert.ok(criado >= Date.parse('2026-12-15T12:00:01Z') && criado <= await pagina.evaluate(() => Date.now()), g[2].id);
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), 'Video adicionado aos atalhos');
  assert.equal(await adicionar('  Minha busca ', 'https://b.exemplo/?q=%s'), '');
  g = await guardados(pagina);
  assert.equal(g[3].nome, 'Minha busca');
  assert.deepEqual((await linhas(pagina)).map((l) => l[0]), ['Ccc', 'Aaa', 'Video', 'Minha busca']);

  // Removing all shows the empty notice; the defaults come back without icons.
  for (let i = 0; i < 4; i++) await pagina.evaluate(() => $('.linhaAtalho button:nth-of-type(3)').click());
  assert.equal(await pagina.evaluate(() => $('.listaAtalhos').textContent), 'Nenhum atalho.Adicione um site abaixo.');
  assert.deepEqual(await guardados(pagina), []);
  await pagina.evaluate(() => $('#atPadrao').click());
  g = await guardados(pagina);
  assert.deepEqual(g.map((a) => a.id), IDS_PADRAO);
  assert.equal(g.some((a) => 'icone' in a), false);
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), 'Atalhos de volta ao padrão');
  assert.equal((await linhas(pagina)).length, 7);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a busca de ícones: 8 s depois de abrir, um por vez, uma vez por carga da página, relendo a lista antes de guardar', async () => {
  const pagina = await abrir();
  await pagina.evaluate((icone) => {
    window.__pedidos = [];
    window.__manipuladores.atalho_icone = ({ endereco }) => {
      window.__pedidos.push(endereco);
      if (endereco === 'https://claude.ai/new?q=') {
        // The user removed this one while its icon was being fetched.
        localStorage.setItem('qel_atalhos', JSON.stringify(lerAtalhos().filter((a) => a.id !== 'claude')));
        return icone;
      }
      if (endereco.includes('gemini') || endereco.includes('chatgpt')) return icone;
      throw 'o site não declara ícone';
    };
  }, ICONE);
  await pagina.clock.runFor(7900);
  assert.deepEqual(await pagina.evaluate(() => window.__pedidos), []);
  await pagina.clock.runFor(200);
  for (let i = 0; i < 10; i++) await pagina.clock.runFor(1);
  assert.deepEqual(await pagina.evaluate(() => window.__pedidos), [
    'https://chatgpt.com/?q=', 'https://claude.ai/new?q=', 'https://gemini.google.com/app', 'https://chat.deepseek.com/',
    'https://www.perplexity.ai/search?q=', 'https://copilot.microsoft.com/', 'https://grok.com/',
  ]);
  let g = await guardados(pagina);
  assert.deepEqual(g.map((a) => [a.id, a.icone || null]), [
    ['chatgpt', ICONE], ['gemini', ICONE], ['deepseek', null], ['perplexity', null], ['copilot', null], ['grok', null],
  ]);
  const ultimo = (await chamadasDe(pagina, 'atalhos_definir')).at(-1).lista;
  assert.deepEqual(ultimo.map((a) => a.icone), [ICONE, ICONE, null, null, null, null]);

  // Restoring the defaults drops the icons; the ids tried in this page load are not asked again (the generic
  // icon shows instead), not even when the settings screen opens.
  await pagina.evaluate(() => { abrirConfigAtalhos(); $('#atPadrao').click(); });
  for (let i = 0; i < 5; i++) await pagina.clock.runFor(1);
  assert.equal((await pagina.evaluate(() => window.__pedidos)).length, 7);
  g = await guardados(pagina);
  assert.equal(g.some((a) => a.icone), false);
  const fontes = await pagina.evaluate(() => $$('.linhaAtalho img').map((i) => i.getAttribute('src')));
  assert.ok((await pagina.evaluate(() => [icone('chatgpt.com'), iconeFallback('chatgpt.com')])).includes(fontes[0]), fontes[0]);
  assert.equal(fontes.some((f) => f.startsWith('data:')), false);
  await pagina.fechar();
});

test('sobre a vista do site o menu tira as abas de vista (ficaria embaixo delas) e fechar mostra a ativa de novo', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await pagina.evaluate(GRAVADORES);
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => abrirMenuAtalhos({ x: 300, y: 30 }));
  let w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y], [FORA, FORA]);
  await pagina.evaluate(() => fecharMenuAtalhos());
  w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y], [76, 44]);
  // Using a shortcut goes straight to the new tab, without showing the old one in between.
  await pagina.evaluate(() => { ganchos.abrirSite = async (u) => { window.__abertos.push(u); return undefined; }; });
  await pagina.evaluate(() => abrirMenuAtalhos({ x: 300, y: 30, texto: 'oi' }));
  const n = await pagina.evaluate(() => window.__operacoes.length);
  await pagina.evaluate(() => $$('#menuAtalhos .opcao')[0].click());
  const mostrou = await pagina.evaluate((k) => window.__operacoes.slice(k).some((o) => o.op === 'webview_posicionar' && o.args.x === 76), n);
  assert.equal(mostrou, false);
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://chatgpt.com/?q=oi']);
  await pagina.fechar();
});
