// The office view of the shell page (Chromium, mocked host, fake clock): the cards, the request field with its
// switch to use the open page, the kind of a request, office tabs in the tab strip and files from the command line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirPalco, abrirAte, chamadasDe } from './palco.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The loading panel of a site opened before fades out first, so clicks reach the view.
const abrirVista = async (pagina) => {
  await pagina.clock.runFor(1500);
  await pagina.evaluate(() => irPara('office'));
  await pagina.clock.runFor(60);
};
const urlsCriadas = async (pagina) => (await chamadasDe(pagina, 'aba_criar')).filter((a) => !a.engatilhada).map((a) => a.url);
const gerarDe = (url) => JSON.parse(decodeURIComponent(new URL(url).hash.slice('#gerar='.length)));

test('tipoDoPedido: apresentação, planilha ou documento pelo começo das palavras do pedido', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const casos = [
    ['slides sobre o sistema solar', 'apresentacao'], ['Faça uma APRESENTAÇÃO do projeto', 'apresentacao'],
    ['um power  point da empresa', 'apresentacao'], ['PPTX da aula', 'apresentacao'], ['Seminário de história', 'apresentacao'],
    ['roteiro da palestra', 'apresentacao'], ['planilha de gastos do mês', 'planilha'], ['Orçamento da reforma', 'planilha'],
    ['controle  de estoque', 'planilha'], ['lista de compras', 'planilha'], ['finanças da casa', 'planilha'],
    ['tabelas de preços', 'planilha'], ['cronograma da obra', 'planilha'], ['slides com a tabela de gastos', 'apresentacao'],
    ['um resumo disso', 'doc'], ['descontas do cartão', 'doc'], ['carta de apresentacional', 'apresentacao'],
    ['deslides e contraplanilhas', 'doc'], ['', 'doc'],
  ];
  const r = await pagina.evaluate((cs) => cs.map(([t]) => tipoDoPedido(t)), casos);
  assert.deepEqual(r, casos.map((c) => c[1]));
  await pagina.fechar();
});

test('FALA_DA_PAGINA acha as palavras inteiras que apontam a página aberta', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const casos = [
    ['slides disso', true], ['um resumo desta página', true], ['resume esta pagina', true], ['ESSA PÁGINA aqui', true],
    ['Isso em tópicos', true], ['planilha daqui', true], ['sobre este site', true], ['summarize this page', true], ['this', true],
    ['desses produtos', false], ['thistle', false], ['contexto', false], ['issoso', false], ['página', false],
  ];
  const r = await pagina.evaluate((cs) => cs.map(([t]) => FALA_DA_PAGINA.test(t)), casos);
  assert.deepEqual(r, casos.map((c) => c[1]));
  await pagina.fechar();
});

test('abaDoOffice: a linha do tipo para o endereço do office desta origem; nada para outros', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  const base = servidor.url;
  const enderecos = [`${base}/office/index.html?tipo=planilha`, `${base}/office/index.html`, `${base}/office/index.html?tipo=desenho`,
    'http://outro.exemplo/office/index.html?tipo=planilha', `${base}/index.html?tipo=planilha`, 'https://sites.exemplo/docs/office/', 'não é endereço ::'];
  const r = await pagina.evaluate((es) => [urlOffice('planilha'), urlOffice('doc', '&arquivo=%2Fa.docx'),
    ...es.map((e) => { const o = abaDoOffice(e); return o ? o.id : null; })], enderecos);
  assert.deepEqual(r, [`${base}/office/index.html?tipo=planilha`, `${base}/office/index.html?tipo=doc&arquivo=%2Fa.docx`,
    'planilha', 'doc', 'doc', null, null, null, null]);
  await pagina.fechar();
});

test('a vista desenha o título, a linha, o campo e um cartão por tipo; o cartão abre o office numa aba com o nome e a cor do tipo', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await abrirVista(pagina);
  const r = await pagina.evaluate(() => ({
    titulo: document.querySelector('.officeTitulo').textContent, linha: document.querySelector('.officeLinha').textContent,
    campo: document.getElementById('officePedidoCampo').placeholder, botao: document.getElementById('officeCriar').title,
    chave: document.getElementById('officeUsarPagina').hidden, foco: document.activeElement.id,
    cartoes: [...document.querySelectorAll('.officeCartao')].map((c) => [c.querySelector('b').textContent, c.querySelector('.officeFormato').textContent, c.querySelector('.officeFormato').style.color]),
    trilho: document.querySelector('.trilhoItem[data-rota="office"]').title,
  }));
  assert.deepEqual(r, {
    titulo: 'Qel Office', linha: 'Escreva, calcule e apresente. Os arquivos ficam no seu computador.',
    campo: 'Peça à IA: “slides sobre o sistema solar”, “planilha de gastos do mês”…', botao: 'Criar', chave: true, foco: 'officePedidoCampo',
    cartoes: [['Documento', '.docx', 'rgb(43, 108, 223)'], ['Planilha', '.xlsx', 'rgb(30, 142, 74)'], ['Apresentação', '.pptx', 'rgb(217, 87, 43)']],
    trilho: 'Office: documentos, planilhas e apresentações',
  });
  await pagina.click('.officeCartao[data-tipo="planilha"]');
  await pagina.clock.runFor(10);
  const [url] = await urlsCriadas(pagina);
  assert.equal(url, `${servidor.url}/office/index.html?tipo=planilha`);
  const { rotulo } = (await chamadasDe(pagina, 'aba_criar')).at(-1);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  await pagina.clock.runFor(50);
  const aba = await pagina.evaluate((r) => {
    const b = document.querySelector(`.aba[data-rotulo="${r}"]`);
    return b && [b.querySelector('.nomeAba').textContent, b.querySelector('.quadradoOffice').style.background];
  }, rotulo);
  assert.deepEqual(aba, ['Planilha', 'rgb(30, 142, 74)']);
  await pagina.fechar();
});

test('com uma página aberta, "isso" liga a chave, a página é lida e o pedido abre uma apresentação com o contexto', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_texto: null } });
  const site = await abrirAte(pagina, 'https://www.exemplo.com.br/artigo');
  await abrirVista(pagina);
  assert.equal(await pagina.textContent('#officeUsarPagina'), 'Usar a página aberta: exemplo.com.br');
  assert.equal(await pagina.getAttribute('#officeUsarPagina', 'aria-checked'), 'false');
  await pagina.fill('#officePedidoCampo', 'slides sobre isso');
  assert.equal(await pagina.getAttribute('#officeUsarPagina', 'aria-checked'), 'true');
  await pagina.press('#officePedidoCampo', 'Enter');
  await pagina.clock.runFor(10);
  assert.equal(await pagina.textContent('#officeStatus'), 'Lendo a página…');
  const chamadas = await chamadasDe(pagina, 'aba_texto');
  assert.equal(chamadas.length, 1);
  const { rotulo, senha } = chamadas[0];
  assert.equal(rotulo, site);
  assert.match(senha, /^[0-9a-z]{24}$/);
  // An answer for another tab, or one without this request's value (what a document the tab no longer shows, or
  // anything else in the page, could post), is not this one's.
  await pagina.evaluate(([r, s]) => {
    const forjado = JSON.stringify({ titulo: 'Forjado', url: 'https://f', texto: 'forjado' });
    window.__entregar('aba-texto', { rotulo: 'site-outro', dados: s + ':{"titulo":"Outra","url":"https://o","texto":"x"}' });
    window.__entregar('aba-texto', { rotulo: r, dados: forjado });
    window.__entregar('aba-texto', { rotulo: r, dados: 'outra-senha:' + forjado });
    window.__entregar('aba-texto', { rotulo: r, dados: s + forjado });
    window.__entregar('aba-texto', { rotulo: r, dados: s + ':' + JSON.stringify({ titulo: 'Planetas', url: 'https://www.exemplo.com.br/artigo', texto: 'Mercúrio é o menor.' }) });
  }, [site, senha]);
  await pagina.clock.runFor(10);
  const urls = await urlsCriadas(pagina);
  const url = urls.at(-1);
  assert.ok(url.startsWith(`${servidor.url}/office/index.html?tipo=apresentacao#gerar=`), url);
  assert.deepEqual(gerarDe(url), { pedido: 'slides sobre isso', contexto: 'Título: Planetas\nEndereço: https://www.exemplo.com.br/artigo\n\nMercúrio é o menor.' });
  await pagina.evaluate(() => irPara('office'));
  await pagina.clock.runFor(60);
  assert.equal(await pagina.inputValue('#officePedidoCampo'), '');
  await pagina.fechar();
});

test('a chave tocada pelo usuário fica como ele deixou; sem ela o contexto é null e o tipo vem do pedido', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await abrirAte(pagina, 'https://exemplo.org/');
  await abrirVista(pagina);
  await pagina.fill('#officePedidoCampo', 'isso');
  await pagina.click('#officeUsarPagina');
  assert.equal(await pagina.getAttribute('#officeUsarPagina', 'aria-checked'), 'false');
  await pagina.fill('#officePedidoCampo', '  planilha de gastos disso  ');
  assert.equal(await pagina.getAttribute('#officeUsarPagina', 'aria-checked'), 'false');
  await pagina.click('#officeCriar');
  await pagina.clock.runFor(10);
  const url = (await urlsCriadas(pagina)).at(-1);
  assert.ok(url.startsWith(`${servidor.url}/office/index.html?tipo=planilha#gerar=`), url);
  assert.deepEqual(gerarDe(url), { pedido: 'planilha de gastos disso', contexto: null });
  assert.deepEqual(await chamadasDe(pagina, 'aba_texto'), []);
  await pagina.fechar();
});

test('um pedido vazio não faz nada; a página que não responde em 5 s dá "Não deu certo: a página não respondeu"', async () => {
  const pagina = await abrirPalco(navegador, servidor, { respostas: { aba_texto: null } });
  await abrirAte(pagina, 'https://exemplo.org/');
  await abrirVista(pagina);
  const antes = (await urlsCriadas(pagina)).length;
  await pagina.fill('#officePedidoCampo', '   ');
  await pagina.press('#officePedidoCampo', 'Enter');
  await pagina.fill('#officePedidoCampo', 'um resumo desta página');
  await pagina.press('#officePedidoCampo', 'Enter');
  await pagina.clock.runFor(10);
  // A second send while the first is still reading the page does nothing.
  await pagina.click('#officeCriar');
  await pagina.clock.runFor(4900);
  assert.equal((await chamadasDe(pagina, 'aba_texto')).length, 1);
  assert.equal(await pagina.textContent('#officeStatus'), 'Lendo a página…');
  await pagina.clock.runFor(200);
  assert.equal(await pagina.textContent('#officeStatus'), 'Não deu certo: a página não respondeu');
  assert.equal(await pagina.evaluate(() => document.getElementById('officeStatus').classList.contains('erro')), true);
  assert.equal((await urlsCriadas(pagina)).length, antes);
  assert.equal(await pagina.inputValue('#officePedidoCampo'), 'um resumo desta página');
  await pagina.fechar();
});

test('ultimaPaginaAberta é a aba mais recente que não é do office', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  assert.equal(await pagina.evaluate(() => ultimaPaginaAberta()), null);
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  await abrirAte(pagina, `${servidor.url}/office/index.html?tipo=doc`);
  assert.equal(await pagina.evaluate(() => ultimaPaginaAberta().id), b);
  await pagina.evaluate((r) => mostrarAba(r), a);
  await pagina.clock.runFor(50);
  assert.equal(await pagina.evaluate(() => ultimaPaginaAberta().id), a);
  await pagina.fechar();
});

test('office-abrir-arquivo abre o editor do tipo no arquivo; sem caminho ou tipo, nada', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await pagina.evaluate(() => {
    window.__entregar('office-abrir-arquivo', { caminho: '/casa/ana/Relatório final.docx' });
    window.__entregar('office-abrir-arquivo', { tipo: 'planilha' });
    window.__entregar('office-abrir-arquivo', { caminho: '/casa/ana/Contas & 2026.xlsx', tipo: 'planilha' });
  });
  await pagina.clock.runFor(10);
  assert.deepEqual(await urlsCriadas(pagina), [`${servidor.url}/office/index.html?tipo=planilha&arquivo=%2Fcasa%2Fana%2FContas%20%26%202026.xlsx`]);
  await pagina.fechar();
});
