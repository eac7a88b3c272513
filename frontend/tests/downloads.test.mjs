// The downloads panel of the shell page against a mocked host: the top bar (button, ring, badge, pill), the view's
// rows and texts, the confirmation before a program is opened, the search, and escaping of every record text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const AGORA = Date.parse('2026-06-15T12:00:00-03:00');
const RESPOSTAS = {
  tema_definir: null, marcar_pronta: null, downloads_limpar: null, download_abrir: null, download_mostrar: null,
  download_controlar: null, download_remover: null, download_de_novo: null, download_responder: null,
};

function registro(campos) {
  return {
    id: 1, url: 'https://cdn.ex.com/a', nome: 'arquivo.zip', caminho: '/home/u/Downloads/arquivo.zip', site: 'ex.com', total: 1000,
    recebidos: 0, estado: 'baixando', motivo: '', inicio: AGORA - 60000, fim: 0, mime: '', velocidade: 0, pode_retomar: false,
    existe: true, ...campos,
  };
}

async function abrir({ lista = [], capacidades = { downloadsPausaveis: true } } = {}) {
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, downloads_listar: lista }, { capacidades })],
  });
  await pararRelogio(pagina, new Date(AGORA));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'downloads_listar'));
  await pagina.clock.runFor(10);
  return pagina;
}
const entregar = (pagina, evento, payload) => pagina.evaluate(([e, p]) => window.__entregar(e, p), [evento, payload]);
const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
const texto = (pagina, seletor) => pagina.locator(seletor).innerText();
// The buttons' labels (their icons left out).
const botoes = (local) => local.locator('button > span').allInnerTexts();

async function abrirVista(pagina) {
  await pagina.evaluate(() => ganchos.abrirDownloads());
  await pagina.clock.runFor(10);
}

test('sem download o botão some; o primeiro evento mostra o botão, a pílula e o aviso', async () => {
  const pagina = await abrir();
  assert.equal(await pagina.locator('#btDownloads').isHidden(), true);
  await entregar(pagina, 'download', registro({ nome: 'mapa.pdf', total: -1, recebidos: 2048 }));
  assert.equal(await pagina.locator('#btDownloads').isVisible(), true);
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.classList.contains('ativo')), true);
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.style.getPropertyValue('--dl')), '0.08', 'unknown total: 8 %');
  assert.match(await texto(pagina, '#pilulaDl'), /mapa\.pdf\s+2,0 KB/);
  assert.equal(await pagina.locator('#pilulaDl button').count(), 0, 'an active pill has no button');
  assert.equal(await pagina.locator('#aviso').textContent(), 'Baixando mapa.pdf');
  await pagina.fechar();
});

test('o anel, o selo e a pílula seguem os downloads ativos', async () => {
  const pagina = await abrir({ lista: [registro({ id: 1, total: 1000, recebidos: 250 })] });
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.style.getPropertyValue('--dl')), '0.25');
  assert.equal(await pagina.locator('#dlContagem').isHidden(), true, 'one active: no badge');
  await entregar(pagina, 'download', registro({ id: 2, total: 3000, recebidos: 750, velocidade: 1536 }));
  assert.equal(await texto(pagina, '#dlContagem'), '2');
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.style.getPropertyValue('--dl')), '0.25');
  assert.match(await texto(pagina, '#pilulaDl'), /25% · 1,5 KB\/s/);
  await entregar(pagina, 'download', registro({ id: 2, estado: 'pausado', total: 3000, recebidos: 750 }));
  assert.match(await texto(pagina, '#pilulaDl'), /Pausado/);
  await entregar(pagina, 'download', registro({ id: 1, estado: 'concluido', recebidos: 1000, fim: AGORA }));
  await entregar(pagina, 'download', registro({ id: 2, estado: 'falhou', motivo: 'Falha na rede', fim: AGORA }));
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.classList.contains('ativo')), false);
  assert.equal(await pagina.locator('#btDownloads').evaluate((b) => b.style.getPropertyValue('--dl')), '0');
  assert.match(await texto(pagina, '#pilulaDl'), /Falha na rede/);
  assert.equal(await pagina.locator('#pilulaDl small.ruim').count(), 1);
  assert.deepEqual(await botoes(pagina.locator('#pilulaDl')), ['Tentar de novo']);
  await pagina.clock.runFor(8999);
  assert.equal(await pagina.locator('#pilulaDl').isVisible(), true);
  await pagina.clock.runFor(2);
  assert.equal(await pagina.locator('#pilulaDl').isHidden(), true, 'an ended pill goes after 9 s');
  await pagina.fechar();
});

test('repetido: pílula com a idade e os dois botões, 12 s; repetido em andamento só avisa', async () => {
  const pagina = await abrir({ lista: [registro({ id: 4, estado: 'concluido', recebidos: 1000, fim: AGORA - 5 * 60000 })] });
  await entregar(pagina, 'download-repetido', registro({ id: 4, estado: 'concluido', recebidos: 1000, fim: AGORA - 5 * 60000 }));
  assert.match(await texto(pagina, '#pilulaDl'), /Você já baixou isso há 5 min/);
  assert.deepEqual(await botoes(pagina.locator('#pilulaDl')), ['Abrir', 'Baixar de novo']);
  await pagina.locator('#pilulaDl button', { hasText: 'Baixar de novo' }).click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadas(pagina, 'download_de_novo'), [{ url: 'https://cdn.ex.com/a' }]);
  assert.equal(await pagina.locator('#aviso').textContent(), 'Baixando de novo…');
  assert.equal(await pagina.evaluate(() => vistaAtual), 'inicio', "a button's click does not open the view");
  await pagina.clock.runFor(11900);  // 11,910 ms after the pill came
  assert.equal(await pagina.locator('#pilulaDl').isVisible(), true);
  await pagina.clock.runFor(150);
  assert.equal(await pagina.locator('#pilulaDl').isHidden(), true);
  await entregar(pagina, 'download', registro({ id: 5, nome: 'outro.iso' }));
  await entregar(pagina, 'download-repetido', registro({ id: 5, nome: 'outro.iso' }));
  assert.equal(await pagina.locator('#aviso').textContent(), 'outro.iso já está baixando');
  await pagina.fechar();
});

test('o tempo que falta nas fronteiras das unidades', async () => {
  const pagina = await abrir();
  const casos = [
    [59.2, 'faltam 60 s'], [0.4, 'faltam 1 s'], [60, 'faltam 1 min'], [61, 'faltam 2 min'], [3599, 'faltam 60 min'],
    [3600, 'faltam 1 h 0 min'], [3700, 'faltam 1 h 2 min'], [7260, 'faltam 2 h 1 min'],
  ];
  for (const [s, esperado] of casos) {
    const r = await pagina.evaluate((seg) => restante({ total: 1e9, recebidos: 1e9 - seg * 100, velocidade: 100 }), s);
    assert.equal(r, esperado, `${s} s`);
  }
  assert.equal(await pagina.evaluate(() => restante({ total: -1, recebidos: 5, velocidade: 100 })), '');
  assert.equal(await pagina.evaluate(() => restante({ total: 10, recebidos: 5, velocidade: 0 })), '');
  await pagina.fechar();
});

test('tamanhos e grupos de dia', async () => {
  const pagina = await abrir();
  const tamanhos = await pagina.evaluate(() => [0, 1023, 1024, 1536, 1048576 * 1.25, 1073741824 * 3.456].map(formatarBytes));
  assert.deepEqual(tamanhos, ['0 B', '1023 B', '1,0 KB', '1,5 KB', '1,3 MB', '3,46 GB']);
  const dias = await pagina.evaluate((agora) => [
    grupoDia(agora - 3600000, agora), grupoDia(agora - 86400000, agora), grupoDia(Date.parse('2026-03-05T12:00:00-03:00'), agora),
    grupoDia(Date.parse('2025-12-25T12:00:00-03:00'), agora)], AGORA);
  assert.deepEqual(dias, ['Hoje', 'Ontem', '5 de março', '25 de dezembro de 2025']);
  await pagina.fechar();
});

test('as linhas da vista: ativo, concluído, sumido, cancelado, com grupos por dia', async () => {
  const lista = [
    registro({ id: 1, nome: 'grande.iso', total: -1, recebidos: 5 * 1048576, velocidade: 2048 }),
    registro({ id: 2, nome: 'pausado.zip', estado: 'pausado', total: 4096, recebidos: 1024, inicio: AGORA - 120000 }),
    registro({ id: 3, nome: 'foto.png', estado: 'concluido', total: 2048, recebidos: 2048, fim: AGORA, inicio: AGORA - 86400000 }),
    registro({ id: 4, nome: 'sumiu.pdf', estado: 'concluido', existe: false, inicio: AGORA - 86400000 * 2 }),
    registro({ id: 5, nome: 'parou.mp3', estado: 'cancelado', inicio: AGORA - 86400000 * 3 }),
  ];
  const pagina = await abrir({ lista });
  await abrirVista(pagina);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'downloads');
  const linha = (id) => pagina.locator(`.itemDl[data-id="${id}"]`);
  assert.match(await linha(1).locator('.statusDl').innerText(), /^5,0 MB de \? · 2,0 KB\/s$/);
  assert.equal(await linha(1).locator('.barraDl.sem-fim').count(), 1, 'unknown total: the endless stripe');
  assert.deepEqual(await botoes(linha(1)), ['Pausar', 'Cancelar']);
  assert.match(await linha(2).locator('.statusDl').innerText(), /^1,0 KB de 4,0 KB · Pausado$/);
  assert.equal(await linha(2).locator('.barraDl.parada i').evaluate((i) => i.style.width), '25%');
  assert.deepEqual(await botoes(linha(2)), ['Continuar', 'Cancelar']);
  assert.match(await linha(3).locator('.statusDl').innerText(), /^2,0 KB · ex\.com · \d\d:\d\d$/);
  assert.deepEqual(await botoes(linha(3)), ['Abrir', 'Mostrar na pasta', 'Tirar da lista']);
  assert.match(await linha(4).locator('.statusDl').innerText(), /^Arquivo apagado ou movido · ex\.com/);
  assert.equal(await linha(4).evaluate((e) => e.classList.contains('opaco')), true);
  assert.deepEqual(await botoes(linha(4)), ['Baixar de novo', 'Tirar da lista']);
  assert.match(await linha(5).locator('.statusDl').innerText(), /^Cancelado · /);
  assert.deepEqual(await pagina.locator('#dlLista .rotuloSecao').allInnerTexts(), ['HOJE', 'ONTEM', '13 DE JUNHO', '12 DE JUNHO']);
  await linha(2).locator('button', { hasText: 'Continuar' }).click();
  await linha(3).locator('button', { hasText: 'Mostrar na pasta' }).click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadas(pagina, 'download_controlar'), [{ id: 2, acao: 'retomar' }]);
  assert.deepEqual(await chamadas(pagina, 'download_mostrar'), [{ id: 3 }]);
  await pagina.fechar();
});

test('sem pausa no motor (Linux) a vista não desenha Pausar nem Continuar', async () => {
  const pagina = await abrir({ lista: [registro({ id: 1 }), registro({ id: 2, estado: 'pausado' })], capacidades: {} });
  await abrirVista(pagina);
  assert.deepEqual(await botoes(pagina.locator('#dlLista')), ['Cancelar', 'Cancelar']);
  await pagina.fechar();
});

test('um .exe nunca abre sem a confirmação, que nomeia o site', async () => {
  const exe = registro({ id: 9, nome: 'Setup.EXE', site: 'programas.com', estado: 'concluido', recebidos: 1000, fim: AGORA });
  const pagina = await abrir({ lista: [exe] });
  await entregar(pagina, 'download', exe);
  await pagina.locator('#pilulaDl button', { hasText: 'Instalar' }).click();
  await pagina.clock.runFor(10);
  assert.equal(await pagina.evaluate(() => vistaAtual), 'downloads', 'the confirmation lives in the view');
  assert.deepEqual(await chamadas(pagina, 'download_abrir'), []);
  const caixa = pagina.locator('.confirmaDl');
  assert.equal(await caixa.locator('b').innerText(), 'Instalar um programa baixado de programas.com?');
  assert.equal(await caixa.locator('p').innerText(), 'Programas podem mexer no seu computador. Só continue se você confia em programas.com.');
  assert.doesNotMatch(await caixa.innerText(), /Windows/);
  await caixa.locator('button', { hasText: 'Cancelar' }).click();
  assert.equal(await pagina.locator('.confirmaDl').count(), 0);
  await pagina.locator('.itemDl[data-id="9"] button', { hasText: 'Instalar' }).click();
  assert.deepEqual(await chamadas(pagina, 'download_abrir'), []);
  await pagina.locator('.confirmaDl button', { hasText: 'Instalar' }).click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadas(pagina, 'download_abrir'), [{ id: 9 }]);
  assert.equal(await pagina.locator('.confirmaDl').count(), 0);
  await pagina.fechar();
});

test('a busca ignora acentos e caixa e também acha o site; nomes com marcação aparecem como texto', async () => {
  const malicioso = '<img src=x onerror="window.__pwn=1">.txt';
  const pagina = await abrir({
    lista: [
      registro({ id: 1, nome: 'Relatório Anual.pdf', site: 'empresa.com', estado: 'concluido' }),
      registro({ id: 2, nome: 'foto.png', site: 'exemplo.com.br', estado: 'concluido' }),
      registro({ id: 3, nome: malicioso, site: '<b>x</b>', estado: 'falhou', motivo: '<i>motivo</i>' }),
    ],
  });
  await abrirVista(pagina);
  const nomes = () => pagina.locator('#dlLista .corpoDl b').allInnerTexts();
  assert.equal((await nomes()).length, 3);
  assert.equal(await pagina.locator('#dlLista img').count(), 0);
  assert.equal(await pagina.evaluate(() => window.__pwn), undefined);
  assert.ok((await nomes()).includes(malicioso));
  assert.match(await pagina.locator('.itemDl[data-id="3"] .statusDl').innerText(), /^<i>motivo<\/i> · <b>x<\/b>/);
  const casos = [['  RELATORIO ', ['Relatório Anual.pdf']], ['exemplo', ['foto.png']], ['zzz', []]];
  for (const [busca, esperado] of casos) {
    await pagina.fill('#dlBusca', busca);
    assert.deepEqual(await nomes(), esperado, busca);
  }
  assert.equal(await texto(pagina, '#dlLista'), 'Nada com esse nome nos downloads.');
  await pagina.fechar();
});

test('Limpar lista deixa os ativos; Tirar da lista tira um', async () => {
  const pagina = await abrir({
    lista: [registro({ id: 1 }), registro({ id: 2, estado: 'concluido' }), registro({ id: 3, estado: 'falhou' }), registro({ id: 4, estado: 'concluido' })],
  });
  await abrirVista(pagina);
  await pagina.locator('.itemDl[data-id="4"] button', { hasText: 'Tirar da lista' }).click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await chamadas(pagina, 'download_remover'), [{ id: 4 }]);
  assert.equal(await pagina.locator('.itemDl').count(), 3);
  await pagina.click('#dlLimpar');
  await pagina.clock.runFor(10);
  assert.equal(await pagina.locator('.itemDl').count(), 1);
  assert.equal(await pagina.locator('.itemDl[data-id="1"]').count(), 1);
  await pagina.fill('#dlBusca', '');
  await pagina.evaluate(() => { for (const id of [...downloads.keys()]) downloads.delete(id); pintarListaDl(); });
  assert.match(await texto(pagina, '#dlLista'), /Nada baixado ainda/);
  await pagina.fechar();
});

test('um comando que falha mostra o texto do erro por 4 s', async () => {
  const pagina = await abrirPagina(navegador, servidor, {
    antes: [fonteDaPonteFalsa({ ...RESPOSTAS, downloads_listar: [registro({ id: 1, estado: 'concluido' })] }, { capacidades: {} }),
      `window.__qel.invoke = ((orig) => (n, a) => n === 'download_abrir' ? (window.__chamadas.push({ nome: n, args: a }), Promise.reject('O arquivo não está mais lá — foi apagado ou movido')) : orig(n, a))(window.__qel.invoke.bind(window.__qel));`],
  });
  await pararRelogio(pagina, new Date(AGORA));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'downloads_listar'));
  await abrirVista(pagina);
  await pagina.evaluate(() => {
    window.__avisos = [];
    const original = aviso;
    window.aviso = (t, ms) => { window.__avisos.push([t, ms]); original(t, ms); };
  });
  await pagina.locator('.itemDl button', { hasText: 'Abrir' }).click();
  await pagina.clock.runFor(10);
  assert.deepEqual(await pagina.evaluate(() => window.__avisos), [['O arquivo não está mais lá — foi apagado ou movido', 4000]]);
  assert.equal(await pagina.locator('#aviso').textContent(), 'O arquivo não está mais lá — foi apagado ou movido');
  await pagina.fechar();
});

test('a pergunta de um site que baixa sem pedir: uma por vez, o nome como texto, a resposta vai ao host', async () => {
  const pagina = await abrir();
  const nomeMau = '<img src=x onerror="window.__mau=1">.exe';
  await entregar(pagina, 'download-pergunta', { id: 7, rotulo: 'site-1-abcd', site: 'anuncio.example', nome: nomeMau, quantos: 1 });
  await entregar(pagina, 'download-pergunta', { id: 9, rotulo: 'site-2-beef', site: 'outro.example', nome: 'b.bin', quantos: 1 });
  await pagina.clock.runFor(10);
  const modal = pagina.locator('#modalBaixarMais');
  assert.equal(await modal.evaluate((m) => m.classList.contains('aberto')), true);
  const primeiro = await texto(pagina, '#baixarMaisTexto');
  assert.match(primeiro, /^anuncio\.example já baixou um arquivo sem você pedir e quer baixar o arquivo “<img src=x/);
  assert.equal(await pagina.evaluate(() => window.__mau), undefined, 'the name is text, never markup');
  // Another download joins the first question: the count shows, still one question on screen.
  await entregar(pagina, 'download-pergunta', { id: 7, rotulo: 'site-1-abcd', site: 'anuncio.example', nome: 'c.bin', quantos: 3 });
  assert.match(await texto(pagina, '#baixarMaisTexto'), /quer baixar 3 arquivos/);
  await pagina.locator('#baixarMaisBloquear').click();
  assert.deepEqual(await chamadas(pagina, 'download_responder'), [{ id: 7, permitir: false }]);
  // The next question takes its place; answering it closes the modal.
  assert.match(await texto(pagina, '#baixarMaisTexto'), /^outro\.example/);
  await pagina.locator('#baixarMaisPermitir').click();
  assert.deepEqual(await chamadas(pagina, 'download_responder'), [{ id: 7, permitir: false }, { id: 9, permitir: true }]);
  assert.equal(await modal.evaluate((m) => m.classList.contains('aberto')), false);
  await pagina.fechar();
});
