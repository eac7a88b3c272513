import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { servirFrontend, abrirNavegador, abrirPagina, pastaAtivos } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { usosAntesDaDeclaracao } from './usos-antes.mjs';

const glifosPedidos = readFileSync(new URL('../app/glifos.txt', import.meta.url), 'utf8')
  .split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);

const glifos = readFileSync(join(pastaAtivos(), 'glifos.js'), 'utf8');
// The parts each bundle holds, by their place under frontend/app/, as their source maps name them.
const partesDe = (arquivo) => JSON.parse(readFileSync(join(pastaAtivos(), `${arquivo}.map`), 'utf8')).sources
  .filter((s) => !s.includes(':')).sort();
const pastaApp = new URL('../app/', import.meta.url);
const partes = readdirSync(pastaApp, { recursive: true }).filter((n) => n.endsWith('.js')).map((n) => n.split('\\').join('/')).sort();

test('nenhuma constante do topo de uma parte do app é usada antes da sua linha', () => {
  for (const parte of partes) {
    const fonte = readFileSync(new URL(parte, pastaApp), 'utf8').replace(/^export /gm, '');
    assert.deepEqual(usosAntesDaDeclaracao(fonte), [], parte);
  }
});

// regression: the test probes (754 lines of NN-teste-*.js) were joined into the app.js every build shipped, gated at
// run time only.
test('as sondas dos testes ficam no app-teste.js, à parte, e nenhuma no app.js', () => {
  const deTeste = partes.filter((n) => n.startsWith('teste/'));
  assert.ok(deTeste.length >= 10, deTeste.join(' '));
  assert.deepEqual(partesDe('app-teste.js'), deTeste);
  assert.deepEqual(partesDe('app.js'), partes.filter((n) => !deTeste.includes(n)));
});

test('a verificação acha o uso adiantado e ignora o que não é uso', () => {
  const casos = [
    { nome: 'chamada antes', fonte: 'iniciar(LIMITE);\nconst LIMITE = 3;\n', achados: ['LIMITE: usado na linha 1, declarado na linha 2'] },
    { nome: 'dentro de função antes', fonte: 'function f() { return pilha.length; }\nlet pilha = [];\n', achados: ['pilha: usado na linha 1, declarado na linha 2'] },
    { nome: 'em modelo de texto', fonte: 'const t = `${X}`;\nconst X = 1;\n', achados: ['X: usado na linha 1, declarado na linha 2'] },
    { nome: 'depois da declaração', fonte: 'const X = 1;\nf(X);\n', achados: [] },
    { nome: 'comentário, texto, regex, propriedade e chave', fonte: '// X\nf("X", /X/g, o.X, { X: 1 });\nconst X = 1;\n', achados: [] },
  ];
  for (const c of casos) assert.deepEqual(usosAntesDaDeclaracao(c.fonte), c.achados, c.nome);
});

test('GLIFOS tem cada nome pedido, com o ponto de código do mapa da fonte', () => {
  const mapa = JSON.parse(readFileSync(new URL('../../node_modules/react-native-vector-icons/glyphmaps/Ionicons.json', import.meta.url), 'utf8'));
  assert.equal(glifosPedidos.length, 217);
  for (const nome of glifosPedidos) {
    const m = glifos.match(new RegExp(`'${nome}': 0x([0-9A-F]+),`));
    assert.ok(m, nome);
    assert.equal(parseInt(m[1], 16), mapa[nome], nome);
  }
});

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

test('a página só carrega as sondas sob o registro de teste', async () => {
  for (const registroTeste of [false, true]) {
    const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ tema_definir: null }, { capacidades: { registroTeste } })] });
    const pedidos = [];
    pagina.on('request', (r) => pedidos.push(new URL(r.url()).pathname));
    await pagina.goto(`${servidor.url}/index.html`);
    const r = await pagina.evaluate(() => ({ sonda: typeof iniciarTestePerfil, pagina: typeof abrirMotor }));
    assert.equal(pedidos.includes('/app-teste.js'), registroTeste, `registroTeste ${registroTeste}: ${pedidos.join(' ')}`);
    assert.deepEqual(r, { sonda: registroTeste ? 'function' : 'undefined', pagina: 'function' }, `registroTeste ${registroTeste}`);
    assert.deepEqual(pagina.erros, [], `registroTeste ${registroTeste}`);
    await pagina.fechar();
  }
});

test('a página carrega sem erro, desenha os ícones e abre no início', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ tema_definir: null })] });
  await pagina.goto(`${servidor.url}/index.html`);
  assert.deepEqual(pagina.erros, []);
  assert.equal(await pagina.locator('.qelErro').count(), 0);
  const estado = await pagina.evaluate(() => ({
    vista: vistaAtual,
    ativa: document.querySelector('.vista.ativa').id,
    glifo: document.querySelector('#btVoltar .ic').textContent.codePointAt(0),
    glifoCerto: GLIFOS['arrow-back'],
    voltarDesligado: document.querySelector('#btVoltar').disabled,
    foco: document.activeElement.id,
    trilho: getComputedStyle(document.documentElement).getPropertyValue('--trilho').trim(),
    barra: getComputedStyle(document.documentElement).getPropertyValue('--barra').trim(),
    TRILHO, BARRA,
    larguraTrilho: document.querySelector('#trilho').getBoundingClientRect().width,
    alturaBarra: document.querySelector('#barra').getBoundingClientRect().height,
    fonte: document.fonts.check('16px Ionicons'),
  }));
  assert.equal(estado.vista, 'inicio');
  assert.equal(estado.ativa, 'v-inicio');
  assert.equal(estado.glifo, estado.glifoCerto, 'o botão Voltar tem o glifo de arrow-back');
  assert.equal(estado.voltarDesligado, true);
  assert.equal(estado.foco, 'busca');
  assert.equal(estado.trilho, `${estado.TRILHO}px`);
  assert.equal(estado.barra, `${estado.BARRA}px`);
  assert.equal(estado.larguraTrilho, estado.TRILHO);
  assert.equal(estado.alturaBarra, estado.BARRA);
  const chamadas = (await pagina.evaluate(() => window.__chamadas)).map((c) => c.nome);
  assert.equal(chamadas.filter((n) => n === 'tema_definir').length, 1, 'o tema vai aos sites uma vez no início');
  await pagina.fechar();
});

test('um nome fora do mapa não desenha nada', async () => {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})] });
  await pagina.goto(`${servidor.url}/index.html`);
  const r = await pagina.evaluate(() => {
    const d = document.createElement('div');
    d.innerHTML = '<i class="ic" data-ic="nao-existe">x</i><i class="ic" data-ic="close"></i>';
    pintarIcones(d);
    return [d.children[0].textContent, d.children[1].textContent.codePointAt(0) === GLIFOS.close, ic('nao-existe')];
  });
  assert.deepEqual(r, ['', true, '<i class="ic" data-ic="nao-existe"></i>']);
  await pagina.fechar();
});

test('a rede de erros mostra a barra e, com registro de teste, manda o texto ao back end', async () => {
  for (const registroTeste of [true, false]) {
    const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ teste_marca: null }, { capacidades: { registroTeste } })] });
    await pagina.goto(`${servidor.url}/index.html`);
    await pagina.evaluate(() => {
      setTimeout(() => { throw new Error('quebrou <b>aqui</b>'); }, 0);
      Promise.reject(new Error('sem dono'));
    });
    await pagina.waitForFunction(() => document.querySelectorAll('.qelErro').length === 2);
    const barras = await pagina.$$eval('.qelErro', (els) => els.map((e) => [e.textContent, e.children.length]));
    assert.ok(barras.some(([t]) => t === 'PROMESSA: sem dono'), JSON.stringify(barras));
    assert.ok(barras.some(([t]) => /^ERRO: Uncaught Error: quebrou <b>aqui<\/b>\n.*:\d+$/.test(t)), JSON.stringify(barras));
    assert.ok(barras.every(([, filhos]) => filhos === 0), 'o texto entra como texto');
    const marcas = (await pagina.evaluate(() => window.__chamadas)).filter((c) => c.nome === 'teste_marca').map((c) => c.args.msg);
    const erros = marcas.filter((m) => m.startsWith('ERRO NA PÁGINA: '));
    assert.equal(erros.length, registroTeste ? 2 : 0, `registroTeste ${registroTeste}`);
    assert.equal(marcas.includes('pagina: carregou'), registroTeste);
    await pagina.fechar();
  }
});
