import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { criarPonteFalsa } from './qel-host-mock.mjs';

const fonte = readFileSync(new URL('../qel-host.js', import.meta.url), 'utf8');

function carregar(ponte) {
  const janela = {};
  if (ponte) janela.__qel = ponte;
  vm.runInNewContext(fonte, { window: janela, Promise });
  return janela.qelHost;
}

test('invocar passa nome e argumentos e devolve a resposta', async () => {
  const ponte = criarPonteFalsa({ bloqueio_ligado: () => true });
  const host = carregar(ponte);
  assert.equal(await host.invocar('bloqueio_ligado'), true);
  // the args object comes from the page's realm: compare its shape, not its prototype
  assert.equal(JSON.stringify(ponte.chamadas), JSON.stringify([{ nome: 'bloqueio_ligado', args: {} }]));
});

test('a rejeição é o texto do erro, sem embrulho', async () => {
  const host = carregar(criarPonteFalsa({ aba_url: () => { throw 'aba não encontrada'; } }));
  await assert.rejects(host.invocar('aba_url', { label: 'x' }), (e) => e === 'aba não encontrada');
});

test('ouvir entrega só o payload e para quando pedido', async () => {
  const ponte = criarPonteFalsa();
  const host = carregar(ponte);
  const vistos = [];
  const parar = await host.ouvir('qel-mostrada', (p) => vistos.push(p));
  ponte.entregar('qel-mostrada', null);
  ponte.entregar('outro', 1);
  parar();
  ponte.entregar('qel-mostrada', 2);
  assert.deepEqual(vistos, [null]);
});

test('emitir leva o payload (null quando ausente) e a janela', async () => {
  const ponte = criarPonteFalsa();
  const host = carregar(ponte);
  await host.emitir('cursor-mover', { x: 1 }, 'cursor');
  await host.emitir('sem-payload');
  assert.deepEqual(ponte.emitidos, [
    { evento: 'cursor-mover', payload: { x: 1 }, janela: 'cursor' },
    { evento: 'sem-payload', payload: null, janela: undefined },
  ]);
});

test('fora do shell nada é chamado e tudo rejeita com uma frase clara', async () => {
  const host = carregar(null);
  assert.equal(host.disponivel, false);
  await assert.rejects(host.invocar('bloqueio_ligado'), /ponte do Qel não está disponível/);
});

test('capacidades: as da ponte, congeladas; fora do shell um objeto vazio', () => {
  const host = carregar(criarPonteFalsa({}, { capacidades: { barraTarefasFixavel: true } }));
  assert.equal(host.capacidades.barraTarefasFixavel, true);
  assert.equal(Object.isFrozen(host.capacidades), true);
  const fora = carregar(null);
  assert.deepEqual(Object.keys(fora.capacidades), []);
  assert.equal(Object.isFrozen(fora.capacidades), true);
});

test('janela: cada operação vai à ponte com o seu nome e volta com a resposta', async () => {
  const ponte = criarPonteFalsa();
  const j = carregar(ponte).janela;
  assert.equal(await j.minimizar(), null);
  assert.equal(await j.alternarMaximizar(), null);
  assert.equal(await j.maximizada(), true);
  assert.deepEqual({ ...(await j.tamanhoInterno()) }, { largura: 1280, altura: 800 });
  assert.deepEqual({ ...(await j.posicaoInterna()) }, { x: 40, y: 30 });
  assert.equal(await j.fatorEscala(), 1);
  await j.arrastar();
  assert.equal(await j.pedirAtencao(), null);
  await j.fechar();
  assert.deepEqual(ponte.janelaOps.map((o) => o.op),
    ['minimizar', 'alternar_maximizar', 'maximizada', 'tamanho_interno', 'posicao_interna', 'fator_escala', 'arrastar', 'pedir_atencao', 'fechar']);
  const vistos = [];
  const parar = await j.aoRedimensionar((p) => vistos.push(p));
  await j.aoFocar((p) => vistos.push(p));
  ponte.entregar('janela-redimensionada', { largura: 10, altura: 20 });
  ponte.entregar('janela-foco', { focada: false });
  parar();
  ponte.entregar('janela-redimensionada', { largura: 1, altura: 1 });
  assert.deepEqual(vistos, [{ largura: 10, altura: 20 }, { focada: false }]);
});

test('janela fora do shell: nada faz, tamanho da página, escala 1', async () => {
  const janela = { innerWidth: 640, innerHeight: 480 };
  vm.runInNewContext(fonte, { window: janela, Promise });
  const j = janela.qelHost.janela;
  assert.equal(await j.minimizar(), undefined);
  assert.equal(await j.fechar(), undefined);
  assert.equal(await j.pedirAtencao(), undefined);
  assert.deepEqual({ ...(await j.tamanhoInterno()) }, { largura: 640, altura: 480 });
  assert.equal(await j.fatorEscala(), 1);
  assert.equal(typeof (await j.aoRedimensionar(() => {})), 'function');
});

test('webviews e janelas por rótulo: anexar só ao que existe, criar, mover, ignorar o cursor e destruir', async () => {
  const ponte = criarPonteFalsa({ aba_criar: () => null });
  const host = carregar(ponte);
  await assert.rejects(host.anexarWebview('site-1-aaaa'), /webview não encontrada/);
  await host.invocar('aba_criar', { rotulo: 'site-1-aaaa', x: -20000, y: -20000, largura: 800, altura: 600 });
  const aba = await host.anexarWebview('site-1-aaaa');
  await aba.posicionar(76, 44, { largura: 1204, altura: 756, elevar: true });
  assert.deepEqual({ ...ponte.rotulos.webviews['site-1-aaaa'] }, { x: 76, y: 44, largura: 1204, altura: 756, elevacoes: 1 });
  const previa = await host.criarJanela('previa', { pagina: 'previa.html', x: -4000, y: -4000, largura: 300, altura: 220, transparente: true });
  await previa.ignorarCursor(true);
  await previa.mover(10, 20);
  await previa.redimensionar(320, 240);
  await previa.mostrar(false);
  await previa.emitir('qel-previa', { host: 'a.com' });
  assert.equal(ponte.rotulos.janelas.previa.ignoraCursor, true);
  assert.deepEqual([ponte.rotulos.janelas.previa.x, ponte.rotulos.janelas.previa.y], [10, 20]);
  assert.deepEqual([ponte.rotulos.janelas.previa.largura, ponte.rotulos.janelas.previa.altura, ponte.rotulos.janelas.previa.visivel], [320, 240, false]);
  assert.deepEqual(ponte.emitidos.at(-1), { evento: 'qel-previa', payload: { host: 'a.com' }, janela: 'previa' });
  await assert.rejects(host.criarJanela('previa', { pagina: 'previa.html' }), (e) => e === 'rótulo em uso');
  await previa.destruir();
  assert.equal(await host.janelaDe('previa').existe(), false);
  await aba.fechar();
  await assert.rejects(aba.posicionar(0, 0), (e) => e === 'webview não encontrada');
  assert.deepEqual(ponte.operacoes.map((o) => o.op), ['webview_existe', 'webview_existe', 'webview_posicionar', 'janela_criar',
    'janela_ignorar_cursor', 'janela_mover', 'janela_redimensionar', 'janela_mostrar', 'janela_criar', 'janela_destruir', 'janela_existe', 'webview_fechar', 'webview_posicionar']);
});

test('fora do shell as operações por rótulo rejeitam', async () => {
  const host = carregar(null);
  await assert.rejects(host.anexarWebview('x'), /ponte do Qel não está disponível/);
  await assert.rejects(host.criarJanela('previa', {}), /ponte do Qel não está disponível/);
  await assert.rejects(host.janelaDe('previa').mover(1, 2), /ponte do Qel não está disponível/);
});
