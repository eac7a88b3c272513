// The screen of the local understanding model on the mocked host: the tiles and lines for each state of
// motor_estado, downloading again, the removal warning and its two ways out, failures in the error line, and the
// repetition every 1.5 s that pauses under the warning and ends once another screen replaces this one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto } from './produto-falso.mjs';
import { abrirPerfil, falharComando, responderComando, chamadasDe, texto, esperarTexto, avisoMostrado } from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const GB = 1024 * 1024 * 1024;
const PRONTO = { estado: 'pronto', baixado: 1.5 * GB, total: 1.5 * GB, carregado: false, erro: null };

async function abrirMotorCom(estado, { relogio = false } = {}) {
  const pagina = await abrirPerfil(navegador, servidor, produto, {
    relogio, respostas: { motor_estado: estado, motor_baixar: null, motor_remover: null },
  });
  await pagina.evaluate(() => { irPara('perfil'); abrirMotor(); });
  await pagina.waitForSelector('#v-sub.ativa #mtBotoes');
  return pagina;
}
const quadros = (pagina) => pagina.$$eval('#subCorpo .estatisticas > div', (ds) => ds.map((d) => [d.querySelector('b').textContent, d.querySelector('small').textContent]));
const linhas = (pagina) => pagina.$$eval('#subCorpo .linhaMotor', (ps) => ps.map((p) => p.textContent));
const MEMORIA = 'Ela sai da memória 3 segundos depois de você parar de pesquisar e volta sozinha quando você começa a digitar.';

// regression: the tile "no disco" showed the size the file will have (1,04 GB for an empty folder after a failed
// download), a failed download offered only the removal, and the text said 5 s where the back end lets go at 3 s.
test('cada estado dá seu rótulo e o tamanho que está no disco; baixando mostra a porcentagem, a barra e quanto falta; o erro aparece e pode tentar de novo', async () => {
  const casos = [
    { estado: PRONTO, quadros: [['Instalado', 'situação'], ['1,50 GB', 'no disco']], linhas: [MEMORIA], botoes: ['mtRemover'] },
    { estado: { ...PRONTO, carregado: true }, quadros: [['Instalado', 'na memória agora'], ['1,50 GB', 'no disco']], linhas: [MEMORIA], botoes: ['mtRemover'] },
    { estado: { estado: 'baixando', baixado: 512 * 1024 * 1024, total: 1.5 * GB }, quadros: [['Baixando · 33%', 'situação'], ['512,0 MB', 'no disco']],
      linhas: ['512,0 MB de 1,50 GB. Baixa em segundo plano — pode usar a Qel normalmente.', MEMORIA], botoes: ['mtRemover'], barra: '33%' },
    { estado: { estado: 'baixando', baixado: 0, total: 0 }, quadros: [['Baixando · 0%', 'situação'], ['0 B', 'no disco']],
      linhas: ['0 B de 0 B. Baixa em segundo plano — pode usar a Qel normalmente.', MEMORIA], botoes: ['mtRemover'], barra: '0%' },
    { estado: { estado: 'erro', baixado: 10, total: 100, erro: 'rede parada há 60 s' }, quadros: [['Erro no download', 'situação'], ['10 B', 'no disco']],
      linhas: ['rede parada há 60 s', MEMORIA], botoes: ['mtTentar', 'mtRemover'] },
    { estado: { estado: 'erro', baixado: 0, total: 1117320736, erro: 'HTTP 404 Not Found' }, quadros: [['Erro no download', 'situação'], ['0 B', 'no disco']],
      linhas: ['HTTP 404 Not Found', MEMORIA], botoes: ['mtTentar', 'mtRemover'] },
    { estado: { estado: 'removido', baixado: 0, total: 1024 }, quadros: [['Removido', 'situação'], ['0 B', 'no disco']], linhas: [MEMORIA], botoes: ['mtBaixar'] },
    { estado: { estado: 'conferindo', baixado: 1, total: 1 }, quadros: [['Conferindo o arquivo', 'situação'], ['1 B', 'no disco']], linhas: [MEMORIA], botoes: ['mtRemover'] },
    { estado: { estado: 'ausente', total: 1 }, quadros: [['Na fila pra baixar', 'situação'], ['0 B', 'no disco']], linhas: [MEMORIA], botoes: ['mtRemover'] },
    { estado: { estado: 'sem_espaco', baixado: 0, total: 1, erro: 'Precisa de 2117 MB livres' }, quadros: [['Sem espaço no disco', 'situação'], ['0 B', 'no disco']],
      linhas: ['Precisa de 2117 MB livres', MEMORIA], botoes: ['mtTentar', 'mtRemover'] },
    { estado: { estado: 'novo_estado', total: 1 }, quadros: [['novo_estado', 'situação'], ['0 B', 'no disco']], linhas: [MEMORIA], botoes: ['mtRemover'] },
  ];
  const pagina = await abrirMotorCom(PRONTO);
  assert.equal(await texto(pagina, '#v-sub .tituloVista'), 'Motor de entendimento da Qel');
  for (const c of casos) {
    await responderComando(pagina, 'motor_estado', c.estado);
    // Drawn again from a fresh query, as the repetition does.
    await pagina.evaluate(() => montarMotor());
    await pagina.waitForSelector('#subCorpo #mtBotoes');
    const nome = JSON.stringify(c.estado);
    assert.deepEqual(await quadros(pagina), c.quadros, nome);
    assert.deepEqual(await linhas(pagina), c.linhas, nome);
    assert.deepEqual(await pagina.$$eval('#mtBotoes button', (bs) => bs.map((b) => b.id)), c.botoes, nome);
    assert.equal(await pagina.$eval('#subCorpo .barraDl i', (i) => i.style.width).catch(() => undefined), c.barra, nome);
  }
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um download que falhou se tenta de novo daqui: motor_baixar, o aviso, e a tela pergunta de novo', async () => {
  const pagina = await abrirMotorCom({ estado: 'erro', baixado: 0, total: 1117320736, erro: 'não consegui conectar ao servidor' });
  assert.equal(await texto(pagina, '#mtTentar'), 'Tentar de novo');
  const antes = (await chamadasDe(pagina, 'motor_estado')).length;
  await responderComando(pagina, 'motor_estado', { estado: 'baixando', baixado: 1024, total: 1117320736 });
  await pagina.click('#mtTentar');
  await avisoMostrado(pagina, 'Baixando o motor em segundo plano');
  assert.equal((await chamadasDe(pagina, 'motor_baixar')).length, 1);
  await esperarTexto(pagina, '#subCorpo .estatisticas b', 'Baixando · 0%');
  assert.ok((await chamadasDe(pagina, 'motor_estado')).length > antes);
  await pagina.fechar();
});

// The page's text names the seconds the back end's watchdog waits before the model leaves memory.
test('o texto diz o tempo em que o back end solta o modelo', async () => {
  const { readFile } = await import('node:fs/promises');
  const cabecalho = await readFile(new URL('../../src/motor/motor.hpp', import.meta.url), 'utf8');
  const segundos = /kOciosoSoltar\{(\d+)\}/.exec(cabecalho);
  assert.ok(segundos, 'kOciosoSoltar in src/motor/motor.hpp');
  assert.match(MEMORIA, new RegExp(`^Ela sai da memória ${segundos[1]} segundos depois`));
  const pagina = await abrirMotorCom(PRONTO);
  assert.deepEqual(await linhas(pagina), [MEMORIA]);
  await pagina.fechar();
});

// Each model Qel downloads is named with its licence, here where the language model is downloaded (the others have
// no screen of their own).
test('a tela nomeia cada modelo que a Qel baixa com a sua licença', async () => {
  const pagina = await abrirMotorCom(PRONTO);
  const modelos = await pagina.$$eval('#subCorpo .modelosBaixados li', (ls) => ls.map((l) => l.textContent));
  assert.deepEqual(modelos, [
    'Qwen2.5-1.5B-Instruct (Q4_K_M) — este motor · licença Apache 2.0',
    'paraphrase-multilingual-MiniLM-L12-v2 — o classificador de perguntas e de comandos de voz · licença Apache 2.0',
    'Depth Anything V2 Small — as fotos em 3D · licença Apache 2.0',
    'Parakeet TDT 0.6B v3 — o reconhecimento de voz · licença CC BY 4.0',
    'Modelos de tradução do Firefox, da Mozilla — a tradução de páginas · licença MPL 2.0',
  ]);
  assert.equal(await texto(pagina, '#subCorpo .modelosBaixados h4'), 'Modelos que a Qel baixa');
  // Every model of the back end's table of model files is among them: a new one is not downloaded unnamed.
  const { readFile } = await import('node:fs/promises');
  const tabela = await readFile(new URL('../../src/base/arquivos_modelos.cpp', import.meta.url), 'utf8');
  const doBackEnd = [...tabela.matchAll(/kPasta\w+ = "\/([^"]+)\/resolve\/main\/"/g)].map((m) => m[1]).sort();
  assert.ok(doBackEnd.length >= 4, JSON.stringify(doBackEnd));
  const daTela = await pagina.evaluate(() => MODELOS_BAIXADOS.map((m) => m.hub).filter((h) => h).sort());
  assert.deepEqual(daTela, doBackEnd);
  await pagina.fechar();
});

test('sem o comando a tela diz que o motor não está disponível', async () => {
  const pagina = await abrirPerfil(navegador, servidor, produto);
  await falharComando(pagina, 'motor_estado', 'comando `motor_estado` não encontrado');
  await pagina.evaluate(() => abrirMotor());
  await esperarTexto(pagina, '#subCorpo .vazioBonito b', 'O motor não está disponível neste app.');
  assert.equal(await pagina.$('#mtBotoes'), null);
  await pagina.fechar();
});

test('remover: o aviso troca os botões; Cancelar volta; Remover mesmo remove, avisa o espaço e pergunta de novo', async () => {
  const pagina = await abrirMotorCom(PRONTO);
  await pagina.click('#mtRemover');
  const aviso = await pagina.$eval('#subCorpo .avisoMotor', (a) => ({ titulo: a.querySelector('b').textContent, texto: a.querySelector('p').textContent,
    botoes: [...a.querySelectorAll('button')].map((b) => [b.id, b.textContent]) }));
  assert.equal(aviso.titulo, 'Remover libera 1,50 GB, mas a busca da Qel piora.');
  assert.match(aviso.texto, /^Sem o motor, a Qel deixa de entender buscas soltas \(como "fotossíntese" ou "mercado livre"\).*Dá pra baixar de novo depois\.$/);
  assert.deepEqual(aviso.botoes, [['mtSim', 'Remover mesmo'], ['mtNao', 'Cancelar']]);
  assert.deepEqual(await chamadasDe(pagina, 'motor_remover'), [], 'the warning removes nothing yet');
  await pagina.click('#mtNao');
  await pagina.waitForSelector('#mtBotoes #mtRemover');
  await pagina.click('#mtRemover');
  const consultas = (await chamadasDe(pagina, 'motor_estado')).length;
  await responderComando(pagina, 'motor_estado', { estado: 'removido', baixado: 0, total: 0 });
  await pagina.click('#mtSim');
  await avisoMostrado(pagina, 'Motor removido — 1,50 GB liberados');
  await pagina.waitForSelector('#mtBotoes #mtBaixar');
  assert.equal((await chamadasDe(pagina, 'motor_remover')).length, 1);
  assert.ok((await chamadasDe(pagina, 'motor_estado')).length > consultas);
  await pagina.fechar();
});

test('as falhas de baixar e remover vão para a linha de erro e ficam nela entre as consultas', async () => {
  const pagina = await abrirMotorCom({ estado: 'removido', baixado: 0, total: 0 });
  await falharComando(pagina, 'motor_baixar', 'sem espaço');
  await pagina.click('#mtBaixar');
  await esperarTexto(pagina, '#mtErro', 'Não deu: sem espaço');
  await pagina.evaluate(() => montarMotor());
  await pagina.waitForSelector('#subCorpo #mtBotoes');
  await responderComando(pagina, 'motor_estado', PRONTO);
  await falharComando(pagina, 'motor_remover', 'arquivo em uso');
  await pagina.evaluate(() => montarMotor());
  await pagina.waitForSelector('#mtRemover');
  await pagina.click('#mtRemover');
  await pagina.click('#mtSim');
  await esperarTexto(pagina, '#mtErro', 'Não deu: arquivo em uso');
  assert.ok(await pagina.$('#mtBotoes #mtRemover'), 'the buttons are back');
  await pagina.fechar();
});

test('a tela consulta a cada 1,5 s, não redesenha sob o aviso, baixa de novo 800 ms depois e para quando sai da página', async () => {
  const pagina = await abrirMotorCom({ estado: 'baixando', baixado: 10, total: 100 }, { relogio: true });
  const contar = async () => (await chamadasDe(pagina, 'motor_estado')).length;
  const n0 = await contar();
  await responderComando(pagina, 'motor_estado', { estado: 'baixando', baixado: 50, total: 100 });
  await pagina.clock.runFor(1500);
  await esperarTexto(pagina, '#subCorpo .estatisticas b', 'Baixando · 50%');
  assert.equal(await contar(), n0 + 1);
  // Under the warning the queries go on but draw nothing.
  await pagina.click('#mtRemover');
  await responderComando(pagina, 'motor_estado', { estado: 'baixando', baixado: 90, total: 100 });
  await pagina.clock.runFor(3000);
  await pagina.waitForFunction((n) => window.__chamadas.filter((c) => c.nome === 'motor_estado').length >= n, n0 + 3);
  assert.ok(await pagina.$('.avisoMotor #mtSim'), 'the warning stays');
  assert.equal(await texto(pagina, '#subCorpo .estatisticas b'), 'Baixando · 50%');
  await pagina.click('#mtNao');
  await responderComando(pagina, 'motor_estado', { estado: 'removido', baixado: 0, total: 0 });
  await pagina.clock.runFor(1500);
  await pagina.waitForSelector('#mtBaixar');
  const antes = await contar();
  await pagina.click('#mtBaixar');
  await avisoMostrado(pagina, 'Baixando o motor em segundo plano');
  await pagina.clock.runFor(799);
  assert.equal(await contar(), antes);
  await pagina.clock.runFor(1);
  await pagina.waitForFunction((n) => window.__chamadas.filter((c) => c.nome === 'motor_estado').length === n + 1, antes);
  // Another screen replaces it: no query after that.
  await pagina.evaluate(() => abrirNotificacoes());
  await pagina.waitForSelector('#v-sub .tituloVista:text("Notificações")');
  const fim = await contar();
  await pagina.clock.runFor(6000);
  assert.equal(await contar(), fim);
  await pagina.fechar();
});

// regression: each answer drew the whole screen again, buttons included, so a press on "Tentar de novo" whose release
// came after the next answer (every 1.5 s) fell on a new button and made no click: the person clicked and nothing
// happened. A slow machine's real clicks met it.
test('um clique cujo botão é solto depois da próxima consulta ainda conta; os botões só mudam com o estado', async () => {
  const ERRO = { estado: 'erro', baixado: 0, total: 1117320736, erro: 'não consegui conectar ao servidor' };
  const pagina = await abrirMotorCom(ERRO, { relogio: true });
  const botao = await pagina.$('#mtTentar');
  const caixa = await botao.boundingBox();
  await pagina.mouse.move(caixa.x + caixa.width / 2, caixa.y + caixa.height / 2);
  await pagina.mouse.down();
  // The next answer comes between the press and the release, with another error line and the same buttons.
  await responderComando(pagina, 'motor_estado', { ...ERRO, erro: 'HTTP 404 Not Found' });
  await pagina.clock.runFor(1500);
  await esperarTexto(pagina, '#subCorpo .linhaMotor.ruim', 'HTTP 404 Not Found');
  await pagina.mouse.up();
  await avisoMostrado(pagina, 'Baixando o motor em segundo plano');
  assert.equal((await chamadasDe(pagina, 'motor_baixar')).length, 1);
  assert.ok(await botao.evaluate((b) => b.isConnected), 'the buttons stay when only the line changes');
  // A state whose buttons differ makes them anew.
  await responderComando(pagina, 'motor_estado', { estado: 'removido', baixado: 0, total: 0 });
  await pagina.clock.runFor(1500);
  await pagina.waitForSelector('#mtBaixar');
  assert.deepEqual(await pagina.$$eval('#mtBotoes button', (bs) => bs.map((b) => b.id)), ['mtBaixar']);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});
