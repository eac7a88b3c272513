// The search page's own run against a mocked host: when its classification asks for a knowledge trail (and when it
// does not), where the trail's box goes, the current-run check, and the local index's pages in the main column.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = { tema_definir: null, marcar_pronta: null, teste_marca: null, aba_criar: null, aba_url: null, modo_lite: null,
  memoria_reservar: { reservado: true }, indexador_buscar: [] };

// busca_classificar answers from window.__classes by term (a missing term: the command fails), or, for a term in
// window.__segurar, only when the test calls window.__soltar(termo). trilha_ao_vivo never answers: the tests look
// at what was asked and at the live parts.
const CONTROLE = `(() => {
  window.__classes = {};
  window.__segurar = new Set();
  window.__presas = new Map();
  window.__manipuladores.busca_classificar = ({ termo }) => {
    const responder = () => (termo in window.__classes ? window.__classes[termo] : Promise.reject('sem classificação'));
    if (!window.__segurar.has(termo)) return responder();
    return new Promise((ok) => window.__presas.set(termo, () => ok(responder())));
  };
  window.__soltar = (termo) => window.__presas.get(termo)();
  window.__manipuladores.trilha_ao_vivo = () => new Promise(() => {});
  window.__abertos = [];
  ganchos.abrirSite = (url) => window.__abertos.push(url);
})();`;

async function abrir() {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS)] });
  await pagina.emulateMedia({ reducedMotion: 'reduce' });
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.waitForFunction(() => typeof executarBusca === 'function' && window.__manipuladores);
  await pagina.addScriptTag({ content: CONTROLE });
  return pagina;
}

const classificar = (pagina, classes) => pagina.evaluate((c) => Object.assign(window.__classes, c), classes);
const pedidosDeTrilha = (pagina) => pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'trilha_ao_vivo').map((c) => c.args));
const classe = (tipos, assunto = '') => ({ tipos, assunto, origem: 'regras', certeza: false });

test('a busca própria pede a trilha só para conhecimento, sem tipo principal aberta ou instantânea e fora do modo lite', async () => {
  const casos = [
    { nome: 'conhecimento com assunto', termo: 'quem foi ana lima', c: classe(['conhecimento'], 'ana lima'), assunto: 'ana lima' },
    { nome: 'conhecimento depois de site, sem assunto: a própria busca', termo: 'fotossintese', c: classe(['site', 'conhecimento', 'pessoa']), assunto: 'fotossintese' },
    { nome: 'assunto só de brancos: a própria busca', termo: 'serra do mar', c: classe(['conhecimento', 'lugar'], '   '), assunto: 'serra do mar' },
    { nome: 'principal instantânea', termo: 'tempo em recife', c: classe(['instantanea', 'conhecimento'], 'recife'), assunto: null },
    { nome: 'principal aberta', termo: 'me explique a vida', c: classe(['aberta', 'conhecimento'], 'vida'), assunto: null },
    { nome: 'sem conhecimento', termo: 'receita de bolo', c: classe(['como_fazer'], 'bolo'), assunto: null },
    { nome: 'classificação que falha', termo: 'sem resposta', c: undefined, assunto: null },
    { nome: 'classificação que não é um objeto', termo: 'estranha', c: 'conhecimento', assunto: null },
    { nome: 'modo lite', termo: 'quem foi joao', c: classe(['conhecimento'], 'joao'), lite: true, assunto: null },
  ];
  const pagina = await abrir();
  for (const caso of casos) {
    if (caso.c !== undefined) await classificar(pagina, { [caso.termo]: caso.c });
    await pagina.evaluate((l) => definirLite(l), !!caso.lite);
    const antes = await pagina.evaluate(() => pedidoTrilha);
    await pagina.evaluate((t) => executarBusca(t), caso.termo);
    // iniciarTrilha takes its request number at once, so the run has asked (or not) by the time it answers.
    const depois = await pagina.evaluate(() => pedidoTrilha);
    assert.equal(depois - antes, caso.assunto === null ? 0 : 1, caso.nome);
    assert.equal(await pagina.evaluate(() => [vistaAtual, $('#buscaDeNovo').value].join('|')), 'busca|' + caso.termo, caso.nome);
    const caixa = await pagina.evaluate(() => {
      const b = document.getElementById('bxTrilha');
      return b ? [b.parentElement.id, b.parentElement.firstElementChild === b, !!b.closest('#v-busca')] : null;
    });
    if (caso.assunto === null) {
      assert.equal(caixa, null, caso.nome + ': no trail box');
    } else {
      assert.deepEqual(caixa, ['ladoResultados', true, true], caso.nome + ': the box heads the side column of v-busca');
      await pagina.waitForFunction((n) => window.__chamadas.filter((c) => c.nome === 'trilha_ao_vivo').length === n, depois);
      assert.deepEqual((await pedidosDeTrilha(pagina)).at(-1), { assunto: caso.assunto, pedido: depois }, caso.nome);
    }
  }
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('o cartão da trilha nasce na caixa da coluna lateral; um termo vazio não faz nada', async () => {
  const pagina = await abrir();
  await classificar(pagina, { 'quem foi ana lima': classe(['conhecimento'], 'ana lima') });
  await pagina.evaluate(() => executarBusca('   '));
  assert.equal(await pagina.evaluate(() => [vistaAtual, vezBusca, pedidoTrilha].join()), 'inicio,0,0');
  await pagina.evaluate(() => executarBusca('  quem foi ana lima '));
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'trilha_ao_vivo'));
  assert.equal(await pagina.locator('#bxTrilha').isHidden(), true, 'hidden until the head comes');
  await pagina.evaluate(() => window.__entregar('trilha-ao-vivo', { pedido: pedidoTrilha, fase: 'inicio',
    cabecalho: { tipo: 'pessoa', id: 'Q1', titulo: 'Ana Lima', passos: [] } }));
  await pagina.waitForSelector('#v-busca #ladoResultados > #bxTrilha > #cartaoTrilha');
  assert.equal(await pagina.locator('#cartaoTrilha .tituloCartaoTrilha').textContent(), 'Ana Lima');
  assert.equal(await pagina.locator('#bxTrilha').isVisible(), true);
  await pagina.fechar();
});

test('só a busca corrente vale: uma classificação atrasada não pede trilha, e o cabeçalho de uma busca passada não mostra cartão', async () => {
  const pagina = await abrir();
  await classificar(pagina, { 'quem foi ana lima': classe(['conhecimento'], 'ana lima'), 'quem foi joao': classe(['conhecimento'], 'joao'), 'loja': classe(['site']) });
  // The first run's classification comes after the second run started: the first one asks for nothing.
  await pagina.evaluate(() => { window.__segurar.add('quem foi ana lima'); window.__primeira = executarBusca('quem foi ana lima'); });
  await pagina.evaluate(() => executarBusca('loja'));
  await pagina.evaluate(async () => { window.__soltar('quem foi ana lima'); await window.__primeira; });
  assert.equal(await pagina.evaluate(() => pedidoTrilha), 0);
  assert.equal(await pagina.evaluate(() => $('#buscaDeNovo').value), 'loja');
  // A trail asked for by a run that a later run replaced: its head is kept but shows no card.
  await pagina.evaluate(() => executarBusca('quem foi joao'));
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'trilha_ao_vivo'));
  await pagina.evaluate(() => executarBusca('loja'));
  await pagina.evaluate(() => window.__entregar('trilha-ao-vivo', { pedido: 1, fase: 'inicio', cabecalho: { tipo: 'pessoa', id: 'Q2', titulo: 'João', passos: [] } }));
  assert.equal(await pagina.evaluate(() => [!!trilhaViva.cab, !!document.getElementById('cartaoTrilha'), !!document.getElementById('bxTrilha')].join()), 'true,false,false');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('a coluna principal mostra as páginas do índice local, só endereços da web, e abre cada uma numa aba', async () => {
  const pagina = await abrir();
  await classificar(pagina, { 'mapas': classe(['site']), 'nada': classe(['site']), 'falha': classe(['site']) });
  await pagina.evaluate(() => {
    const listas = {
      mapas: [
        { url: 'https://mapas.example/sul', titulo: 'Mapas do <sul>', resumo: 'Trilhas e serras', dominio: 'mapas.example' },
        { url: 'javascript:alert(1)', titulo: 'Ruim', resumo: '', dominio: 'x' },
        { url: 'http://outro.example/', titulo: '', resumo: '', dominio: '' },
      ],
      nada: [],
    };
    window.__manipuladores.indexador_buscar = ({ termo }) => (termo in listas ? listas[termo] : Promise.reject('índice fechado'));
  });
  await pagina.evaluate(() => executarBusca('mapas'));
  const linhas = await pagina.$$eval('#colunaResultados .resultadoBusca', (bs) => bs.map((b) => [b.dataset.abrir, b.querySelector('small').textContent, b.querySelector('b').textContent]));
  assert.deepEqual(linhas, [['https://mapas.example/sul', 'mapas.example', 'Mapas do <sul>'], ['http://outro.example/', 'outro.example', 'http://outro.example/']]);
  await pagina.locator('#colunaResultados .resultadoBusca').first().click();
  assert.deepEqual(await pagina.evaluate(() => window.__abertos), ['https://mapas.example/sul']);
  assert.deepEqual((await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'indexador_buscar').map((c) => c.args))), [{ termo: 'mapas' }]);
  for (const termo of ['nada', 'falha']) {
    await pagina.evaluate((t) => executarBusca(t), termo);
    assert.equal(await pagina.locator('#colunaResultados .vazioBonito b').textContent(), 'Nada no índice local para esta busca.', termo);
  }
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
