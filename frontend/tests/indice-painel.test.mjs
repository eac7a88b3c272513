// The local index's settings panel on the mocked host: the three numbers read together, the form drawn from them
// with the decimal comma, saving the cap (gigabytes to MiB, typed with the decimal comma or a point, what does not
// parse as 0), erasing once however often it is clicked, every failure shown in the panel, and the last crawl's
// write failure shown under the numbers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto } from './produto-falso.mjs';
import { abrirPerfil, segurarComando, falharComando, responderComando, chamadasDe, texto, esperarTexto, avisoMostrado } from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const INDICE = { indexador_contagem: 1500, indexador_tamanho_disco: 5 * 1024 * 1024 + 512 * 1024, indexador_teto_mb: 200,
  indexador_definir_teto_mb: null, indexador_limpar_tudo: null, indexador_falha_gravacao: null };

async function abrirPainel(respostas = {}) {
  const pagina = await abrirPerfil(navegador, servidor, produto, { respostas: { ...INDICE, ...respostas } });
  await pagina.evaluate(() => { irPara('perfil'); abrirIndice(); });
  return pagina;
}
const form = (pagina) => pagina.waitForSelector('#v-sub.ativa #ixTeto');

test('o painel lê as três medidas juntas e desenha o cartão em ordem', async () => {
  const pagina = await abrirPainel();
  await form(pagina);
  assert.deepEqual(await texto(pagina, '#v-sub .tituloVista'), 'Índice de busca da Qel');
  assert.equal(await texto(pagina, '#v-sub .subVista'), 'A Qel monta o próprio índice da web aqui no seu computador — sem depender de buscador de ninguém.');
  const cartao = await pagina.$eval('#subCorpo .cartaoForm', (c) => ({
    numeros: [...c.querySelectorAll('.estatisticas > div')].map((d) => [d.querySelector('b').textContent, d.querySelector('small').textContent]),
    rotulo: c.querySelector('.campo > span').textContent,
    campo: [c.querySelector('#ixTeto').type, c.querySelector('#ixTeto').inputMode, c.querySelector('#ixTeto').value],
    dica: c.querySelector('.dicaCampo').textContent,
    botoes: [...c.querySelectorAll('.linhaBotoes button')].map((b) => [b.id, b.textContent, b.classList.contains('perigo')]),
    erro: c.querySelector('#ixErro').textContent,
    falha: [c.querySelector('#ixFalha').hidden, c.querySelector('#ixFalha').textContent],
  }));
  assert.deepEqual(cartao, {
    numeros: [['1,5 mil', 'páginas guardadas'], ['5,5 MB', 'em disco']],
    rotulo: 'Limite de espaço (GB)',
    campo: ['text', 'decimal', '0,2'],  // a Portuguese number: the decimal comma
    dica: 'Quando o índice chegar nesse tamanho, a Qel para de guardar páginas novas. 0 = sem limite.',
    botoes: [['ixSalvar', 'Salvar limite', false], ['ixApagar', 'Apagar tudo e liberar espaço', true]],
    erro: '',
    falha: [true, ''],  // no write failed: no line
  });
  for (const nome of ['indexador_contagem', 'indexador_tamanho_disco', 'indexador_teto_mb']) {
    assert.equal((await chamadasDe(pagina, nome)).length, 1, nome);
  }
  // The failure once for the start's notice, once for the panel.
  assert.equal((await chamadasDe(pagina, 'indexador_falha_gravacao')).length, 2);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um índice vazio e sem teto mostra 0, o tamanho da pasta vazia e 0,0', async () => {
  const pagina = await abrirPainel({ indexador_contagem: 0, indexador_tamanho_disco: 812, indexador_teto_mb: 0 });
  await form(pagina);
  assert.deepEqual(await pagina.$$eval('.estatisticas b', (bs) => bs.map((b) => b.textContent)), ['0', '812 B']);
  assert.equal(await pagina.$eval('#ixTeto', (c) => c.value), '0,0');
  await pagina.fechar();
});

test('a gravação que falhou na última coleta aparece sob os números, como texto', async () => {
  const falha = "não consegui gravar no índice local: An IO error occurred: 'No space left on device <b>(os error 28)</b>'";
  const pagina = await abrirPainel({ indexador_falha_gravacao: falha });
  await form(pagina);
  assert.deepEqual(await pagina.$eval('#ixFalha', (p) => [p.hidden, p.textContent, p.children.length, p.previousElementSibling.className]),
    [false, 'A Qel parou de guardar páginas novas: ' + falha, 0, 'estatisticas']);
  await pagina.fechar();
});

test('a leitura da falha que não responde só deixa a linha de fora', async () => {
  const pagina = await abrirPerfil(navegador, servidor, produto, { respostas: INDICE });
  await falharComando(pagina, 'indexador_falha_gravacao', 'comando desconhecido');
  await pagina.evaluate(() => abrirIndice());
  await form(pagina);
  assert.deepEqual(await pagina.$eval('#ixFalha', (p) => [p.hidden, p.textContent]), [true, '']);
  assert.deepEqual(await pagina.$$eval('.estatisticas b', (bs) => bs.map((b) => b.textContent)), ['1,5 mil', '5,5 MB']);
  await pagina.fechar();
});

test('qualquer das três leituras que falha dá o estado vazio com a mensagem', async () => {
  for (const nome of ['indexador_contagem', 'indexador_tamanho_disco', 'indexador_teto_mb']) {
    const pagina = await abrirPerfil(navegador, servidor, produto, { respostas: INDICE });
    await falharComando(pagina, nome, 'lock do índice travado');
    await pagina.evaluate(() => abrirIndice());
    await esperarTexto(pagina, '#subCorpo .vazioBonito b', 'Não consegui ler o índice.');
    assert.equal(await texto(pagina, '#subCorpo .vazioBonito small'), 'lock do índice travado', nome);
    assert.equal(await pagina.$('#ixTeto'), null);
    await pagina.fechar();
  }
});

test('salvar manda o teto em MiB arredondado e avisa com o número lido, com vírgula ou ponto', async () => {
  const casos = [
    { valor: '1,5', tetoMb: 1536, aviso: 'Limite ajustado pra 1,5 GB', campo: '1,5' },
    { valor: '1.5', tetoMb: 1536, aviso: 'Limite ajustado pra 1,5 GB', campo: '1,5' },  // a point, as a pasted number has it
    { valor: '0,2', tetoMb: 205, aviso: 'Limite ajustado pra 0,2 GB', campo: '0,2' },  // "0,2" once read as 0 (no limit)
    { valor: '0.3', tetoMb: 307, aviso: 'Limite ajustado pra 0,3 GB', campo: '0,3' },  // 307.2 rounded
    { valor: '0,7', tetoMb: 717, aviso: 'Limite ajustado pra 0,7 GB', campo: '0,7' },  // 716.8: rounded, not cut
    { valor: ' 2 ', tetoMb: 2048, aviso: 'Limite ajustado pra 2 GB', campo: '2' },
    { valor: '0', tetoMb: 0, aviso: 'Sem limite de espaço', campo: '0' },
    { valor: '', tetoMb: 0, aviso: 'Sem limite de espaço', campo: '0' },
    { valor: 'abc', tetoMb: 0, aviso: 'Sem limite de espaço', campo: '0' },  // text that is not a number counts as 0
  ];
  const pagina = await abrirPainel();
  await form(pagina);
  for (const c of casos) {
    await pagina.fill('#ixTeto', c.valor);
    await pagina.click('#ixSalvar');
    await avisoMostrado(pagina, c.aviso);
    assert.deepEqual((await chamadasDe(pagina, 'indexador_definir_teto_mb')).at(-1), { tetoMb: c.tetoMb }, `valor ${JSON.stringify(c.valor)}`);
    assert.equal(await pagina.$eval('#ixTeto', (e) => e.value), c.campo, `o campo depois de salvar ${JSON.stringify(c.valor)}`);
  }
  assert.deepEqual(await pagina.evaluate(() => ['abc', ' 1.25 ', '-', '3,5', '3,5,1', ','].map(gbDoCampo)), [0, 1.25, 0, 3.5, 3.5, 0]);
  await pagina.fechar();
});

test('um salvar que falha põe o erro na linha e o campo fica como estava', async () => {
  const pagina = await abrirPainel();
  await form(pagina);
  await falharComando(pagina, 'indexador_definir_teto_mb', 'argumento tetoMb inválido');
  await pagina.fill('#ixTeto', '4,5');
  await pagina.click('#ixSalvar');
  await esperarTexto(pagina, '#ixErro', 'Não consegui salvar: argumento tetoMb inválido');
  assert.equal(await pagina.$eval('#ixTeto', (c) => c.value), '4,5');
  await responderComando(pagina, 'indexador_definir_teto_mb', null);
  await pagina.click('#ixSalvar');
  await avisoMostrado(pagina, 'Limite ajustado pra 4,5 GB');
  assert.equal(await texto(pagina, '#ixErro'), '', 'a new try clears the line');
  await pagina.fechar();
});

test('apagar: dois cliques rápidos chamam uma vez; no sucesso o painel reabre e lê de novo, no mesmo lugar da pilha', async () => {
  const pagina = await abrirPainel();
  await form(pagina);
  const pilha = await pagina.evaluate(() => pilha.length);
  await segurarComando(pagina, 'indexador_limpar_tudo');
  await pagina.click('#ixApagar');
  await pagina.click('#ixApagar', { force: true });
  assert.deepEqual(await pagina.$eval('#ixApagar', (b) => [b.disabled, b.textContent]), [true, 'Apagando…']);
  assert.equal((await chamadasDe(pagina, 'indexador_limpar_tudo')).length, 1);
  await responderComando(pagina, 'indexador_contagem', 0);
  await pagina.evaluate(() => window.__soltar.indexador_limpar_tudo(null));
  await avisoMostrado(pagina, 'Índice apagado — espaço liberado');
  await pagina.waitForFunction(() => document.querySelector('.estatisticas b')?.textContent === '0');
  assert.equal((await chamadasDe(pagina, 'indexador_contagem')).length, 2);
  assert.equal(await pagina.evaluate(() => pilha.length), pilha);
  assert.deepEqual(await pagina.$eval('#ixApagar', (b) => [b.disabled, b.textContent]), [false, 'Apagar tudo e liberar espaço']);
  await pagina.evaluate(() => voltar());
  await pagina.waitForSelector('#v-perfil.ativa');
  await pagina.fechar();
});

test('um apagar que falha mostra o erro e devolve o botão', async () => {
  const pagina = await abrirPainel();
  await form(pagina);
  await falharComando(pagina, 'indexador_limpar_tudo', 'lock do índice travado');
  await pagina.click('#ixApagar');
  await esperarTexto(pagina, '#ixErro', 'Não consegui apagar: lock do índice travado');
  assert.deepEqual(await pagina.$eval('#ixApagar', (b) => [b.disabled, b.textContent]), [false, 'Apagar tudo e liberar espaço']);
  assert.equal((await chamadasDe(pagina, 'indexador_contagem')).length, 1, 'nothing read again');
  await pagina.fechar();
});

// The back end kept aside an index that did not open at this start: the person is told once, by a toast at start,
// and the panel says it in a line above the numbers for the rest of the run; the folder's path goes in as text.
test('um índice guardado de lado é avisado no início e numa linha do painel', async () => {
  const casos = [
    { guardado: { pasta: '/home/fulana/.local/share/br.qel.navegador/indexador-qel.ilegivel', paginas: 1500 },
      texto: 'O índice de busca antigo não abria. As 1,5 mil páginas dele foram guardadas em /home/fulana/.local/share/br.qel.navegador/indexador-qel.ilegivel, e a Qel começou um índice novo.' },
    { guardado: { pasta: '/d/indexador-qel.ilegivel.1', paginas: 1 },
      texto: 'O índice de busca antigo não abria. A 1 página dele foi guardada em /d/indexador-qel.ilegivel.1, e a Qel começou um índice novo.' },
    { guardado: { pasta: '/d/<b>x</b>/indexador-qel.ilegivel', paginas: null },  // its list did not read
      texto: 'O índice de busca antigo não abria. As páginas dele foram guardadas em /d/<b>x</b>/indexador-qel.ilegivel, e a Qel começou um índice novo.' },
  ];
  for (const c of casos) {
    const pagina = await abrirPainel({ indexador_guardado: c.guardado });
    await pagina.waitForFunction((t) => document.querySelector('#aviso')?.textContent === t, c.texto);
    assert.equal(await pagina.$eval('#aviso', (a) => a.classList.contains('aparece')), true);
    await form(pagina);
    const linha = await pagina.$eval('#ixGuardado', (l) => ({ visivel: !l.hidden, texto: l.textContent, filhos: l.children.length }));
    assert.deepEqual(linha, { visivel: true, texto: c.texto, filhos: 0 });
    // Once: the start's reading and the panel's own; opening the panel shows no toast again.
    assert.equal((await chamadasDe(pagina, 'indexador_guardado')).length, 2);
    assert.equal(await pagina.evaluate((t) => window.__avisos.includes(t), c.texto), false);
    assert.deepEqual(pagina.erros, []);
    await pagina.fechar();
  }
});

test('sem índice guardado, ou com um back end que não responde, não há aviso nem linha', async () => {
  for (const respostas of [{ indexador_guardado: null }, {}]) {
    const pagina = await abrirPainel(respostas);
    await form(pagina);
    assert.equal(await pagina.$eval('#ixGuardado', (l) => l.hidden), true);
    assert.equal(await pagina.$eval('#aviso', (a) => a.textContent.includes('índice de busca antigo')), false);
    assert.deepEqual(await pagina.$$eval('.estatisticas b', (bs) => bs.map((b) => b.textContent)), ['1,5 mil', '5,5 MB']);
    await pagina.fechar();
  }
});

// The profile's files the back end set aside at start share the start's toast with the index's notice, each said
// once; one set aside later (an event) waits for the toast up to go, and is not said twice.
test('os arquivos do perfil guardados de lado são avisados no início, com o do índice, e os de depois na vez deles', async () => {
  const historico = { arquivo: 'historico.json', guardado: '/d/historico.json.ilegivel', propria: true,
    texto: 'historico.json estava danificado: 1 item que não consegui ler ficou de fora; a Qel ficou com 2 itens, e o arquivo original foi guardado como historico.json.ilegivel em /d.' };
  const atalho = { arquivo: 'downloads.json', guardado: '/d/downloads.json.ilegivel', propria: false,
    texto: 'downloads.json era um atalho para outro lugar, e a Qel não segue atalhos nos seus arquivos: ele foi guardado como downloads.json.ilegivel em /d.' };
  const indice = 'O índice de busca antigo não abria. A 1 página dele foi guardada em /d/indexador-qel.ilegivel, e a Qel começou um índice novo.';
  const pagina = await abrirPainel({ indexador_guardado: { pasta: '/d/indexador-qel.ilegivel', paginas: 1 }, perfil_guardados: [historico, atalho] });
  const junto = `${indice} ${historico.texto} ${atalho.texto}`;
  await pagina.waitForFunction((t) => document.querySelector('#aviso')?.textContent === t, junto);
  // The same file heard again as an event is not said twice; a new one waits for the toast up to go.
  const tardio = { arquivo: 'radar/noticias.json', guardado: '/d/radar/noticias.json.ilegivel', texto: 'Não consegui ler noticias.json: <b>ele</b>.' };
  await pagina.evaluate(([a, b]) => { window.__entregar('perfil-guardado', a); window.__entregar('perfil-guardado', b); }, [atalho, tardio]);
  // Past the waits' own step: the start's toast is still the one shown.
  await pagina.waitForTimeout(300);
  assert.equal(await pagina.$eval('#aviso', (a) => a.textContent), junto, 'the later one waits while the start toast shows');
  await pagina.evaluate(() => document.querySelector('#aviso').classList.remove('aparece'));
  await pagina.waitForFunction((t) => document.querySelector('#aviso')?.textContent === t, tardio.texto);
  // Each said once: the start's toast was not shown again, nor the file heard twice on its own.
  const vistos = await pagina.evaluate(() => window.__avisos);
  assert.deepEqual(vistos.filter((t) => t !== junto), [tardio.texto]);
  assert.equal(await pagina.$eval('#aviso', (a) => a.children.length), 0, 'outside text goes in as text');
  // Several whole files: one sentence, by folder; a list read in part keeps its own.
  const varios = [
    { arquivo: 'radar/noticias.json', guardado: '/d/radar/noticias.json.ilegivel', texto: 'n', propria: false },
    historico,
    { arquivo: 'radar/fontes.json', guardado: '/d/radar/fontes.json.ilegivel.1', texto: 'f', propria: false },
    { arquivo: 'bloqueio-dominios.txt', guardado: '/d/bloqueio-dominios.txt.ilegivel', texto: 'b', propria: false },
  ];
  assert.equal(await pagina.evaluate((l) => textoDosGuardados(l), varios),
    `${historico.texto} Não consegui ler 3 arquivos da Qel, que foram guardados de lado sem mudança, com .ilegivel no nome: noticias.json e fontes.json em /d/radar; bloqueio-dominios.txt em /d.`);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

// regression: the crawl's write failure lived in memory only and showed only in the panel of that run. On record
// from an earlier run, it is told at start; met by this run's crawl, as soon as the crawl ends; once either way.
test('a falha de gravação do índice é avisada uma vez: no início, ou quando a coleta a encontra', async () => {
  const falha = 'não consegui gravar no índice local: No space left on device (os error 28)';
  const texto = 'A Qel parou de guardar páginas novas: ' + falha;
  {
    const pagina = await abrirPainel({ indexador_falha_gravacao: falha });
    await pagina.waitForFunction((t) => document.querySelector('#aviso')?.textContent === t, texto);
    await pagina.evaluate(() => avisarFalhaDoIndice());  // a crawl that met it again: not said twice
    await pagina.waitForFunction(() => window.__chamadas.filter((c) => c.nome === 'indexador_falha_gravacao').length >= 3);
    await pagina.evaluate(() => document.querySelector('#aviso').classList.remove('aparece'));
    await pagina.waitForTimeout(300);  // the toast queue's step: nothing may come
    assert.equal(await pagina.evaluate((t) => window.__avisos.includes(t), texto), false);
    await pagina.fechar();
  }
  {
    const pagina = await abrirPerfil(navegador, servidor, produto, { respostas: { ...INDICE, qel_escondida: false } });
    await segurarComando(pagina, 'indexador_crawlear_agora');
    // The start's crawl (the window shows) finds the disk full after the start's notice found nothing.
    await pagina.evaluate(() => { crawlFeito = false; crawlInicial(); });
    await responderComando(pagina, 'indexador_falha_gravacao', falha);
    await pagina.evaluate(() => window.__soltar.indexador_crawlear_agora(3));
    await avisoMostrado(pagina, texto);
    assert.equal(await pagina.evaluate(() => crawlInicialFim), 3, 'the crawl counts the pages it wrote');
    await pagina.fechar();
  }
});
