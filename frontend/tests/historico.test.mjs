// The history view, the clearing modal, anonymous mode and the developer tools of the shell page, against a mocked
// host whose history store is a small in-page fake (listing newest first with the store's text match and limit).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { RESPOSTAS, abrirAte, chamadasDe, esquecerChamadas } from './palco.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// Noon in São Paulo, where the page's dates are shown.
const AGORA = Date.parse('2026-06-15T12:00:00-03:00');
const MIN = 60000;
const HORA = 60 * MIN;
const DIA = 24 * HORA;
const site = (id, url, titulo, atras) => ({ id, tipo: 'site', url, titulo, quando: AGORA - atras });
const busca = (id, termo, atras) => ({ id, tipo: 'busca', url: termo, titulo: '', quando: AGORA - atras });

// The fake store: what historico_listar, historico_remover and dados_limpar do to window.__historico.
function lojaFalsa(entradas) {
  return `(() => {
    window.__historico = ${JSON.stringify(entradas)};
    window.__manipuladores.historico_listar = ({ filtro, limite }) => {
      const t = String(filtro).trim().toLowerCase();
      return window.__historico
        .filter((e) => !t || (e.url + ' ' + e.titulo).toLowerCase().includes(t))
        .sort((a, b) => b.quando - a.quando)
        .slice(0, limite);
    };
    window.__manipuladores.historico_remover = ({ id }) => { window.__historico = window.__historico.filter((e) => e.id !== id); return null; };
    window.__manipuladores.dados_limpar = (p) => {
      const antes = window.__historico.length;
      window.__historico = window.__historico.filter((e) => e.quando < p.desdeMs || !((p.sites && e.tipo === 'site') || (p.buscas && e.tipo === 'busca')));
      return antes - window.__historico.length;
    };
  })();`;
}

// The 3D novelty toast is marked as seen, so that the toasts of these tests are the only ones.
async function abrir({ entradas = [], guardado = {}, respostas = {} } = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify({ qel3dAvisadoBotao: '1', ...guardado })})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, historico_busca: null, busca_sugestoes: [], aba_devtools: null, ...respostas }),
      lojaFalsa(entradas), semente],
    fuso: 'America/Sao_Paulo',
  });
  await pararRelogio(pagina, new Date(AGORA));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}

const listagens = (pagina) => chamadasDe(pagina, 'historico_listar');
const recentes = (pagina) => pagina.evaluate(() => localStorage.getItem('qel_buscas_recentes'));
const textoAviso = (pagina) => pagina.locator('#aviso').textContent();
const avisoAparece = (pagina) => pagina.locator('#aviso').evaluate((e) => e.classList.contains('aparece'));
async function abrirVista(pagina) {
  await pagina.evaluate(() => ganchos.abrirHistorico());
  await pagina.clock.runFor(10);
}
// Each card as [its tooltip, its bold line, its grey line].
const cartoes = (pagina) => pagina.$$eval('#histLista .itemHist', (cs) => cs.map((c) => [c.title, c.querySelector('b').textContent, c.querySelector('small').textContent]));
const rotulos = (pagina) => pagina.$$eval('#histLista .rotuloSecao', (rs) => rs.map((r) => r.textContent));
// The page's own calls to the hooks that reopen an entry.
async function espiarReabrir(pagina) {
  await pagina.evaluate(() => {
    window.__reaberto = [];
    ganchos.buscar = (t) => window.__reaberto.push(['buscar', t]);
    ganchos.abrirSite = (u) => window.__reaberto.push(['abrirSite', u]);
  });
}

// ---- the view ----

test('a vista: cabeça, busca, filtros e cartões por dia, do mais novo ao mais velho', async () => {
  const pagina = await abrir({
    entradas: [
      site(1, 'https://www.exemplo.com.br/a', 'Exemplo A', 3 * DIA),
      busca(2, 'receita de bolo', 2 * HORA + 5 * MIN),
      site(3, 'https://sem-titulo.org/x', '', DIA),
      site(4, 'https://noticias.exemplo/hoje', 'Notícias do dia', 30 * MIN),
    ],
  });
  await abrirVista(pagina);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'historico');
  assert.equal(await pagina.locator('#historicoConteudo .tituloVista').textContent(), 'Histórico');
  assert.equal(await pagina.locator('#historicoConteudo .subVista').textContent(), 'Os sites que você visitou e as buscas que fez. Fica só neste computador.');
  assert.equal(await pagina.locator('#histApagar span').textContent(), 'Apagar dados');
  assert.equal(await pagina.locator('#histApagar .ic').getAttribute('data-ic'), 'trash-outline');
  assert.equal(await pagina.locator('#histBusca').getAttribute('placeholder'), 'Procurar no histórico');
  assert.equal(await pagina.locator('#histBusca').getAttribute('spellcheck'), 'false');
  assert.deepEqual(await pagina.$$eval('#histFiltros .filtro', (fs) => fs.map((f) => [f.textContent, f.classList.contains('ativo')])),
    [['Tudo', true], ['Sites', false], ['Buscas', false]]);
  assert.deepEqual(await listagens(pagina), [{ filtro: '', limite: 600 }]);
  assert.deepEqual(await rotulos(pagina), ['Hoje', 'Ontem', '12 de junho']);
  assert.deepEqual(await cartoes(pagina), [
    ['https://noticias.exemplo/hoje', 'Notícias do dia', 'noticias.exemplo · 11:30'],
    ['Buscar de novo', 'receita de bolo', 'Busca na Qel · 09:55'],
    ['https://sem-titulo.org/x', 'sem-titulo.org', 'sem-titulo.org · 12:00'],
    ['https://www.exemplo.com.br/a', 'Exemplo A', 'exemplo.com.br · 12:00'],
  ]);
  // A site shows its host's icon; a search the search glyph in a grey box.
  assert.match(await pagina.locator('#histLista .itemHist').nth(0).locator('img.iconeHist').getAttribute('src'), /noticias\.exemplo/);
  assert.equal(await pagina.locator('#histLista .itemHist').nth(1).locator('.tipoDl .ic').getAttribute('data-ic'), 'search');
  assert.equal(await pagina.locator('#histLista [data-hist-remover]').first().getAttribute('title'), 'Apagar do histórico');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('títulos e termos com marcação entram como texto', async () => {
  const malicioso = '<img src=x onerror="window.__pwn=1">';
  const pagina = await abrir({ entradas: [site(1, 'https://a.exemplo/"><b>', malicioso, MIN), busca(2, malicioso + ' termo', 2 * MIN)] });
  await abrirVista(pagina);
  assert.deepEqual((await cartoes(pagina)).map((c) => c[1]), [malicioso, malicioso + ' termo']);
  assert.equal(await pagina.locator('#histLista img:not(.iconeHist)').count(), 0);
  assert.equal(await pagina.evaluate(() => window.__pwn), undefined);
  await pagina.fechar();
});

test('digitar rápido desenha a lista uma vez, 150 ms depois da última tecla, com o texto como está', async () => {
  const pagina = await abrir({ entradas: [busca(1, 'gatos pretos', MIN), busca(2, 'cachorros', 2 * MIN)] });
  await abrirVista(pagina);
  await esquecerChamadas(pagina);
  for (const texto of [' g', ' ga', ' gat ']) {
    await pagina.locator('#histBusca').fill(texto);
    await pagina.clock.runFor(100);
  }
  assert.deepEqual(await listagens(pagina), []);
  await pagina.clock.runFor(49);
  assert.deepEqual(await listagens(pagina), []);
  await pagina.clock.runFor(1);
  assert.deepEqual(await listagens(pagina), [{ filtro: ' gat ', limite: 600 }]);
  assert.deepEqual((await cartoes(pagina)).map((c) => c[1]), ['gatos pretos']);
  await pagina.fechar();
});

test('um filtro de tipo só mostra os do tipo entre os 600 mais novos que casam', async () => {
  // 700 entries, alternating kinds, the newest first: the 600 newest hold 300 sites.
  const entradas = [];
  for (let i = 0; i < 700; i++) entradas.push(i % 2 ? busca(i + 1, 'termo ' + i, i * MIN) : site(i + 1, `https://s${i}.exemplo/`, 'S' + i, i * MIN));
  const pagina = await abrir({ entradas });
  await abrirVista(pagina);
  assert.equal(await pagina.locator('#histLista .itemHist').count(), 600);
  await pagina.locator('#histFiltros [data-filtro="site"]').click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await pagina.$$eval('#histFiltros .filtro.ativo', (fs) => fs.map((f) => f.textContent)), ['Sites']);
  assert.equal(await pagina.locator('#histLista .itemHist').count(), 300);
  const titulos = (await cartoes(pagina)).map((c) => c[1]);
  assert.equal(titulos[0], 'S0');
  assert.equal(titulos.at(-1), 'S598');
  assert.deepEqual((await listagens(pagina)).at(-1), { filtro: '', limite: 600 });
  await pagina.locator('#histFiltros [data-filtro="busca"]').click();
  await pagina.clock.runFor(10);
  assert.ok((await cartoes(pagina)).every((c) => c[0] === 'Buscar de novo'));
  assert.equal(await pagina.locator('#histLista .itemHist').count(), 300);
  await pagina.fechar();
});

test('vazios: sem nada, com um texto só de brancos, com um texto sem achado e com a listagem falhando', async () => {
  const casos = [
    { caso: 'nada guardado', entradas: [], texto: '', titulo: 'Nada no histórico', detalhe: true },
    { caso: 'só brancos', entradas: [], texto: '   ', titulo: 'Nada no histórico', detalhe: true },
    { caso: 'sem achado', entradas: [busca(1, 'gatos', MIN)], texto: 'zebra', titulo: 'Nada com isso no histórico.', detalhe: false },
    { caso: 'listagem falha', entradas: [busca(1, 'gatos', MIN)], texto: '', titulo: 'Nada no histórico', detalhe: true, falha: true },
  ];
  for (const c of casos) {
    const pagina = await abrir({ entradas: c.entradas });
    if (c.falha) await pagina.evaluate(() => { window.__manipuladores.historico_listar = () => { throw 'disco cheio'; }; });
    await abrirVista(pagina);
    if (c.texto) {
      await pagina.locator('#histBusca').fill(c.texto);
      await pagina.clock.runFor(150);
    }
    assert.equal(await pagina.locator('#histLista .itemHist').count(), 0, c.caso);
    assert.equal(await pagina.locator('#histLista .vazioBonito b').textContent(), c.titulo, c.caso);
    const detalhe = await pagina.locator('#histLista .vazioBonito small').allTextContents();
    assert.deepEqual(detalhe, c.detalhe
      ? ['Os sites que você abrir e as buscas que fizer aparecem aqui. No modo anônimo, nada disso fica salvo.'] : [], c.caso);
    assert.equal(await pagina.locator('#histLista .vazioDl > .ic').count(), c.detalhe ? 1 : 0, c.caso);
    await pagina.fechar();
  }
});

test('apagar um cartão: manda o id, tira a busca das recentes, some na hora e o rótulo do dia fica', async () => {
  const pagina = await abrir({
    entradas: [busca(1, 'Gatos', MIN), site(2, 'https://ontem.exemplo/', 'Ontem', DIA)],
    guardado: { qel_buscas_recentes: JSON.stringify(['Gatos', 'gatos', 'cães']) },
  });
  await abrirVista(pagina);
  await esquecerChamadas(pagina);
  await espiarReabrir(pagina);
  const primeiro = pagina.locator('#histLista .itemHist').first();
  await primeiro.hover();
  await primeiro.locator('[data-hist-remover]').click();
  assert.deepEqual(await chamadasDe(pagina, 'historico_remover'), [{ id: 1 }]);
  assert.deepEqual(JSON.parse(await recentes(pagina)), ['gatos', 'cães'], 'only the exact term goes');
  // The only card of the day went; its label stays until the next drawing, and nothing was reopened.
  assert.deepEqual(await rotulos(pagina), ['Hoje', 'Ontem']);
  assert.deepEqual((await cartoes(pagina)).map((c) => c[1]), ['Ontem']);
  assert.deepEqual(await listagens(pagina), []);
  assert.deepEqual(await pagina.evaluate(() => window.__reaberto), []);
  // A failed removal still takes the card off, and a site's removal leaves the recent searches alone.
  await pagina.evaluate(() => { window.__manipuladores.historico_remover = () => { throw 'falhou'; }; });
  await pagina.locator('#histLista .itemHist').first().hover();
  await pagina.locator('#histLista [data-hist-remover]').first().click();
  assert.equal(await pagina.locator('#histLista .itemHist').count(), 0);
  assert.deepEqual(JSON.parse(await recentes(pagina)), ['gatos', 'cães']);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o botão de apagar só aparece com o ponteiro em cima ou com o foco do teclado', async () => {
  const pagina = await abrir({ entradas: [busca(1, 'a', MIN), busca(2, 'b', 2 * MIN)] });
  await abrirVista(pagina);
  const botao = (i) => pagina.locator('#histLista [data-hist-remover]').nth(i);
  await pagina.mouse.move(1, 1);
  assert.equal(await botao(0).isVisible(), false);
  await pagina.locator('#histLista .itemHist').nth(1).hover();
  assert.deepEqual([await botao(0).isVisible(), await botao(1).isVisible()], [false, true]);
  await pagina.mouse.move(1, 1);
  await pagina.locator('#histLista .itemHist').nth(0).focus();
  assert.equal(await botao(0).isVisible(), true);
  await pagina.fechar();
});

test('reabrir: uma busca é buscada de novo e um site é aberto, por clique ou por Enter', async () => {
  const pagina = await abrir({ entradas: [busca(1, 'bolo de fubá', MIN), site(2, 'https://receitas.exemplo/fuba', 'Fubá', 2 * MIN)] });
  await abrirVista(pagina);
  await espiarReabrir(pagina);
  await pagina.locator('#histLista .itemHist').nth(0).click();
  await pagina.locator('#histLista .itemHist').nth(1).locator('.corpoDl b').click();
  await pagina.locator('#histLista .itemHist').nth(1).focus();
  await pagina.keyboard.press('Enter');
  assert.deepEqual(await pagina.evaluate(() => window.__reaberto),
    [['buscar', 'bolo de fubá'], ['abrirSite', 'https://receitas.exemplo/fuba'], ['abrirSite', 'https://receitas.exemplo/fuba']]);
  assert.deepEqual(await chamadasDe(pagina, 'historico_remover'), []);
  await pagina.fechar();
});

test('o texto e o filtro ficam entre aberturas; abrir com a vista já à mostra só redesenha a lista', async () => {
  const pagina = await abrir({ entradas: [busca(1, 'gatos', MIN), site(2, 'https://gatos.exemplo/', 'Gatos', 2 * MIN)] });
  await abrirVista(pagina);
  await pagina.locator('#histFiltros [data-filtro="busca"]').click();
  await pagina.locator('#histBusca').fill('gat');
  await pagina.clock.runFor(150);
  await pagina.evaluate(() => voltar());
  assert.equal(await pagina.evaluate(() => vistaAtual), 'inicio');
  await abrirVista(pagina);
  assert.equal(await pagina.locator('#histBusca').inputValue(), 'gat');
  assert.deepEqual(await pagina.$$eval('#histFiltros .filtro.ativo', (fs) => fs.map((f) => f.textContent)), ['Buscas']);
  assert.deepEqual((await cartoes(pagina)).map((c) => c[1]), ['gatos']);
  const pilha = await pagina.evaluate(() => pilha.length);
  const n = (await listagens(pagina)).length;
  await abrirVista(pagina);
  assert.equal(await pagina.evaluate(() => pilha.length), pilha, 'no second screen on the stack');
  assert.equal((await listagens(pagina)).length, n + 1);
  await pagina.fechar();
});

// ---- clearing browsing data ----

const caixas = (pagina) => pagina.$$eval('#apagarConteudo .marcaApagar', (ls) => ls.map((l) => [l.querySelector('input').id, l.querySelector('b').textContent, l.querySelector('input').checked]));
async function marcar(pagina, marcadas) {
  for (const id of ['apSites', 'apBuscas', 'apCache', 'apCookies', 'apSenhas']) await pagina.locator('#' + id).setChecked(marcadas.includes(id));
}

test('o modal de apagar: título, períodos com "Todo o período" ativo, caixas na ordem e um período por vez', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => ganchos.abrirApagar());
  assert.equal(await pagina.locator('#modalApagar').evaluate((m) => m.classList.contains('aberto')), true);
  assert.equal(await pagina.locator('#modalApagar .modalCab p').textContent(), 'Some deste computador na hora. Não dá pra desfazer.');
  const periodos = () => pagina.$$eval('#periodoApagar [data-horas]', (ps) => ps.map((p) => [p.textContent, p.dataset.horas, p.classList.contains('ativo')]));
  assert.deepEqual(await periodos(), [['Última hora', '1', false], ['Últimas 24 horas', '24', false], ['Últimos 7 dias', '168', false], ['Todo o período', '0', true]]);
  assert.deepEqual(await caixas(pagina), [
    ['apSites', 'Sites visitados', true], ['apBuscas', 'Buscas feitas na Qel', true], ['apCache', 'Imagens e arquivos guardados', true],
    ['apCookies', 'Cookies e logins dos sites', false], ['apSenhas', 'Senhas e formulários salvos', false],
  ]);
  await pagina.locator('#periodoApagar [data-horas="24"]').click();
  assert.deepEqual((await periodos()).filter((p) => p[2]).map((p) => p[0]), ['Últimas 24 horas']);
  // Cancel closes; the choices are still there at the next opening.
  await pagina.locator('#apCookies').check();
  await pagina.locator('#apagarConteudo button', { hasText: 'Cancelar' }).click();
  assert.equal(await pagina.locator('#modalApagar').evaluate((m) => m.classList.contains('aberto')), false);
  await pagina.evaluate(() => ganchos.abrirApagar());
  assert.deepEqual((await periodos()).filter((p) => p[2]).map((p) => p[0]), ['Últimas 24 horas']);
  assert.equal(await pagina.locator('#apCookies').isChecked(), true);
  assert.deepEqual(await chamadasDe(pagina, 'dados_limpar'), []);
  await pagina.fechar();
});

test('o pedido de apagar segue o período e as caixas', async () => {
  const casos = [
    { periodo: '0', marcadas: ['apSites', 'apBuscas', 'apCache'], atras: null, esperado: { sites: true, buscas: true, cache: true, cookies: false, senhas: false } },
    { periodo: '1', marcadas: ['apCookies'], atras: HORA, esperado: { sites: false, buscas: false, cache: false, cookies: true, senhas: false } },
    { periodo: '24', marcadas: ['apSenhas', 'apSites'], atras: DIA, esperado: { sites: true, buscas: false, cache: false, cookies: false, senhas: true } },
    { periodo: '168', marcadas: ['apCache'], atras: 7 * DIA, esperado: { sites: false, buscas: false, cache: true, cookies: false, senhas: false } },
  ];
  const pagina = await abrir();
  for (const c of casos) {
    await esquecerChamadas(pagina);
    await pagina.evaluate(() => ganchos.abrirApagar());
    await pagina.locator(`#periodoApagar [data-horas="${c.periodo}"]`).click();
    await marcar(pagina, c.marcadas);
    // The clock stands still until the next runFor: "now" is the moment of the click.
    const agora = await pagina.evaluate(() => Date.now());
    await pagina.locator('#apConfirmar').click();
    await pagina.clock.runFor(10);
    const desdeMs = c.atras === null ? 0 : agora - c.atras;
    assert.deepEqual(await chamadasDe(pagina, 'dados_limpar'), [{ desdeMs, ...c.esperado }], `${c.periodo} h`);
  }
  await pagina.fechar();
});

test('sem nenhuma caixa marcada nada é enviado e o aviso pede uma', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: '["a"]', qel_cores_sites: '{}' } });
  await pagina.evaluate(() => ganchos.abrirApagar());
  await marcar(pagina, []);
  await pagina.locator('#apConfirmar').click();
  assert.equal(await textoAviso(pagina), 'Marque o que você quer apagar.');
  assert.deepEqual(await chamadasDe(pagina, 'dados_limpar'), []);
  assert.deepEqual(await chamadasDe(pagina, 'historico_listar'), []);
  assert.equal(await recentes(pagina), '["a"]');
  assert.equal(await pagina.locator('#modalApagar').evaluate((m) => m.classList.contains('aberto')), true);
  await pagina.fechar();
});

test('apagar as buscas da última hora tira das recentes só os termos buscados nessa hora, antes de limpar o histórico', async () => {
  const pagina = await abrir({
    entradas: [busca(1, 'novo', 10 * MIN), busca(2, 'velho', 2 * HORA), site(3, 'https://novo/', 'novo', 5 * MIN), busca(4, 'Misto', 59 * MIN)],
    guardado: { qel_buscas_recentes: JSON.stringify(['novo', 'Misto', 'velho', 'sem registro']), qel_cores_sites: '{"a.exemplo":{}}' },
  });
  await pagina.evaluate(() => ganchos.abrirApagar());
  await pagina.locator('#periodoApagar [data-horas="1"]').click();
  await pagina.locator('#apConfirmar').click();
  await pagina.clock.runFor(10);
  assert.deepEqual(JSON.parse(await recentes(pagina)), ['velho', 'sem registro']);
  const ordem = await pagina.evaluate(() => window.__chamadas.filter((c) => ['historico_listar', 'dados_limpar'].includes(c.nome)).map((c) => [c.nome, c.args]));
  assert.deepEqual(ordem.map((o) => o[0]), ['historico_listar', 'dados_limpar']);
  assert.deepEqual(ordem[0][1], { filtro: '', limite: 20000 });
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_cores_sites')), '{"a.exemplo":{}}', 'a shorter period keeps the colours');
  await pagina.fechar();
});

test('apagar todo o período: as recentes somem sem listar o histórico, e as cores dos sites só somem com os sites', async () => {
  const casos = [
    { marcadas: ['apSites', 'apBuscas'], recentes: null, cores: null },
    { marcadas: ['apBuscas'], recentes: null, cores: '{"a.exemplo":{}}' },
    { marcadas: ['apSites', 'apCache'], recentes: '["gatos"]', cores: null },
  ];
  for (const c of casos) {
    const pagina = await abrir({ guardado: { qel_buscas_recentes: '["gatos"]', qel_cores_sites: '{"a.exemplo":{}}' } });
    await pagina.evaluate(() => ganchos.abrirApagar());
    await marcar(pagina, c.marcadas);
    await pagina.locator('#apConfirmar').click();
    await pagina.clock.runFor(10);
    const caso = c.marcadas.join('+');
    assert.equal(await recentes(pagina), c.recentes, caso);
    assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_cores_sites')), c.cores, caso);
    assert.deepEqual(await chamadasDe(pagina, 'historico_listar'), [], caso);
    assert.equal((await chamadasDe(pagina, 'dados_limpar')).length, 1, caso);
    await pagina.fechar();
  }
});

test('durante o pedido o botão fica "Apagando…"; no sucesso fecha, avisa e redesenha o histórico à mostra', async () => {
  const pagina = await abrir({ entradas: [busca(1, 'gatos', MIN), site(2, 'https://a.exemplo/', 'A', 2 * MIN)] });
  await abrirVista(pagina);
  await pagina.evaluate(() => {
    const limpar = window.__manipuladores.dados_limpar;
    window.__manipuladores.dados_limpar = (p) => new Promise((ok) => { window.__soltar = () => ok(limpar(p)); });
  });
  await pagina.evaluate(() => ganchos.abrirApagar());
  await pagina.locator('#apConfirmar').click();
  const botao = () => pagina.locator('#apConfirmar').evaluate((b) => [b.textContent, b.disabled]);
  assert.deepEqual(await botao(), ['Apagando…', true]);
  await pagina.evaluate(() => window.__soltar());
  await pagina.clock.runFor(10);
  assert.deepEqual(await botao(), ['Apagar', false]);
  assert.equal(await pagina.locator('#modalApagar').evaluate((m) => m.classList.contains('aberto')), false);
  assert.equal(await textoAviso(pagina), 'Pronto, dados apagados.');
  assert.equal(await pagina.locator('#histLista .itemHist').count(), 0, 'the list was drawn again');
  assert.equal(await pagina.locator('#histLista .vazioBonito b').textContent(), 'Nada no histórico');
  await pagina.fechar();
});

test('uma falha deixa o modal aberto com as escolhas e diz o erro por 5 s', async () => {
  const casos = [['texto', () => { throw 'o motor não respondeu'; }, 'o motor não respondeu'],
    ['Error', () => Promise.reject(new Error('demorou demais')), 'demorou demais']];
  for (const [caso, falha, mensagem] of casos) {
    const pagina = await abrir();
    await pagina.evaluate((f) => { window.__manipuladores.dados_limpar = eval(f); }, `(${falha.toString()})`);
    await pagina.evaluate(() => ganchos.abrirApagar());
    await pagina.locator('#periodoApagar [data-horas="168"]').click();
    await pagina.locator('#apConfirmar').click();
    await pagina.clock.runFor(10);
    assert.equal(await textoAviso(pagina), 'Não consegui apagar tudo: ' + mensagem, caso);
    assert.equal(await pagina.locator('#modalApagar').evaluate((m) => m.classList.contains('aberto')), true, caso);
    assert.deepEqual(await pagina.locator('#apConfirmar').evaluate((b) => [b.textContent, b.disabled]), ['Apagar', false], caso);
    assert.equal(await pagina.locator('#periodoApagar .ativo').textContent(), 'Últimos 7 dias', caso);
    await pagina.clock.runFor(4980);
    assert.equal(await avisoAparece(pagina), true, caso);
    await pagina.clock.runFor(20);
    assert.equal(await avisoAparece(pagina), false, caso);
    await pagina.fechar();
  }
});

// ---- anonymous mode ----

test('modo anônimo ligado: selo, início, aviso de 5 s, abas novas anônimas e nenhuma busca guardada', async () => {
  const pagina = await abrir({ entradas: [site(1, 'https://gatos.exemplo/', 'Gatos', MIN)], guardado: { qel_buscas_recentes: '["antiga"]' } });
  const normal = await abrirAte(pagina, 'https://normal.exemplo/');
  await pagina.evaluate(() => ganchos.definirAnonimo(true));
  assert.equal(await pagina.evaluate(() => [modoAnonimo, document.body.classList.contains('anonimo'), vistaAtual]).then(JSON.stringify),
    JSON.stringify([true, true, 'inicio']));
  assert.equal(await pagina.locator('#seloAnonimo').isVisible(), true);
  assert.equal(await textoAviso(pagina), 'Modo anônimo ligado: o que você abrir agora não fica no histórico, e os logins somem quando sair.');
  await pagina.clock.runFor(4980);
  assert.equal(await avisoAparece(pagina), true);
  await pagina.clock.runFor(20);
  assert.equal(await avisoAparece(pagina), false);

  await esquecerChamadas(pagina);
  const anonima = await abrirAte(pagina, 'https://segredo.exemplo/');
  const criadas = (await chamadasDe(pagina, 'aba_criar')).filter((a) => !a.engatilhada);
  assert.deepEqual(criadas.map((a) => [a.url, a.anonima]), [['https://segredo.exemplo/', true]]);
  assert.deepEqual(await pagina.evaluate(() => abas.map((a) => [a.id, a.anonima])), [[normal, false], [anonima, true]]);

  // A search: neither the history nor the recent searches; the history offers nothing to the box.
  await pagina.evaluate(() => irPara('inicio'));
  await pagina.locator('#busca').fill('gatos fofos');
  await pagina.clock.runFor(400);
  await pagina.locator('#busca').press('Enter');
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadasDe(pagina, 'historico_busca'), []);
  assert.deepEqual(await chamadasDe(pagina, 'historico_listar'), []);
  assert.equal(await recentes(pagina), '["antiga"]');
  // No primed tab while private, however long the page waits.
  await pagina.clock.runFor(5000);
  assert.deepEqual((await chamadasDe(pagina, 'aba_criar')).filter((a) => a.engatilhada), []);
  // Asked again: nothing happens.
  await pagina.evaluate(() => { $('#aviso').textContent = ''; ganchos.definirAnonimo(true); });
  assert.equal(await textoAviso(pagina), '');
  await pagina.fechar();
});

test('sair do modo anônimo fecha só as abas anônimas; sem nenhuma, só diz que desligou', async () => {
  const pagina = await abrir();
  const normal = await abrirAte(pagina, 'https://normal.exemplo/');
  await pagina.evaluate(() => ganchos.definirAnonimo(true));
  const a1 = await abrirAte(pagina, 'https://um.exemplo/');
  const a2 = await abrirAte(pagina, 'https://dois.exemplo/');
  await pagina.locator('#seloAnonimo').evaluate((b) => b.click());
  assert.equal(await pagina.evaluate(() => modoAnonimo), false);
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('anonimo')), false);
  assert.deepEqual(await pagina.evaluate(() => abas.map((a) => a.id)), [normal]);
  const fechadas = await pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'webview_fechar').map((o) => o.args.rotulo));
  // A primed tab's label ends in -e and four hex digits; an ordinary one's four hex digits may start with an e too.
  assert.deepEqual(fechadas.filter((r) => !/-e[0-9a-f]{4}$/.test(r)).sort(), [a1, a2].sort());
  assert.equal(await textoAviso(pagina), 'Você saiu do modo anônimo. As abas anônimas foram fechadas e nada delas ficou salvo.');
  await pagina.clock.runFor(4490);
  assert.equal(await avisoAparece(pagina), true);
  await pagina.clock.runFor(10);
  assert.equal(await avisoAparece(pagina), false);

  await pagina.evaluate(() => { ganchos.definirAnonimo(true); ganchos.definirAnonimo(false); });
  assert.equal(await textoAviso(pagina), 'Modo anônimo desligado.');
  assert.deepEqual(await pagina.evaluate(() => abas.map((a) => a.id)), [normal]);
  await pagina.fechar();
});

test('a linha "Modo anônimo" do menu alterna o modo e a chave mostra o estado', async () => {
  const pagina = await abrir();
  await pagina.locator('#btInfo').click();
  assert.equal(await pagina.locator('#chaveAnonimo').evaluate((c) => c.classList.contains('ligada')), false);
  await pagina.locator('#menuAnonimo').click();
  assert.equal(await pagina.evaluate(() => modoAnonimo), true);
  await pagina.locator('#btInfo').click();
  assert.equal(await pagina.locator('#chaveAnonimo').evaluate((c) => c.classList.contains('ligada')), true);
  await pagina.locator('#menuAnonimo').click();
  assert.equal(await pagina.evaluate(() => modoAnonimo), false);
  await pagina.fechar();
});

// ---- developer tools ----

test('ferramentas do desenvolvedor: só com um site à mostra; F12 no início só avisa; uma falha avisa', async () => {
  const pagina = await abrir();
  await pagina.locator('body').press('F12');
  assert.equal(await textoAviso(pagina), 'Abra um site pra usar as ferramentas do desenvolvedor.');
  assert.deepEqual(await chamadasDe(pagina, 'aba_devtools'), []);
  const rotulo = await abrirAte(pagina, 'https://dev.exemplo/');
  // A tab exists but the downloads view is shown: still nothing.
  await pagina.evaluate(() => ganchos.abrirDownloads());
  await pagina.evaluate(() => { $('#aviso').textContent = ''; ganchos.abrirFerramentasDev(); });
  assert.equal(await textoAviso(pagina), 'Abra um site pra usar as ferramentas do desenvolvedor.');
  assert.deepEqual(await chamadasDe(pagina, 'aba_devtools'), []);
  await pagina.evaluate((r) => mostrarAba(r), rotulo);
  await pagina.evaluate(() => { $('#aviso').textContent = ''; ganchos.abrirFerramentasDev(); });
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadasDe(pagina, 'aba_devtools'), [{ rotulo }]);
  assert.equal(await textoAviso(pagina), '');
  await pagina.evaluate(() => { window.__manipuladores.aba_devtools = () => { throw 'aba não encontrada'; }; ganchos.abrirFerramentasDev(); });
  await pagina.clock.runFor(10);
  assert.equal(await textoAviso(pagina), 'Não consegui abrir as ferramentas do desenvolvedor.');
  await pagina.fechar();
});
