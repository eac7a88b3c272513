// /traducao.js in Node: the model registry (newest versions, the Android filter, incomplete pairs, the English
// pivot), its kept copy in the cache storage, and the facade over the real engine's model backing with a fake
// batch translator (no worker): model files through traducao_modelo, the download flag, sizes and digests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import {
  compararVersoes, paresDoRegistro, linguasDosPares, lerRegistro, nomeDaLingua, paraArrayBuffer, criarTradutor,
  CACHE_NOME, ERRO_SEM_TAMANHO,
} from '../traducao.js';

const REGISTRO = readFileSync(new URL('./traducao/registro.json', import.meta.url), 'utf8');
const BASE = 'https://modelos.exemplo';

// A registry host on 127.0.0.1: `modo` picks the answer (ok, 500, not JSON, or a closed connection).
let servidor;
let url;
let modo = 'ok';
let pedidos = [];
before(async () => {
  servidor = createServer((req, res) => {
    pedidos.push({ caminho: req.url, cookie: req.headers.cookie });
    if (modo === 'ok') { res.writeHead(200, { 'content-type': 'application/json' }); res.end(REGISTRO); }
    else if (modo === '500') { res.writeHead(500); res.end('{}'); }
    else if (modo === 'lixo') { res.writeHead(200); res.end('<html>manutenção</html>'); }
    else req.socket.destroy();
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  url = `http://127.0.0.1:${servidor.address().port}/v1/buckets/main/collections/translations-models/records`;
});
after(() => new Promise((ok) => servidor.close(ok)));

// The cache storage as the page has it, in memory: open(name) → {put, match}.
function caixasFalsas() {
  const nomes = new Map();
  return {
    nomes,
    async open(nome) {
      if (!nomes.has(nome)) nomes.set(nome, new Map());
      const c = nomes.get(nome);
      return {
        async put(chave, resposta) { c.set(String(chave), await resposta.text()); },
        async match(chave) { return c.has(String(chave)) ? new Response(c.get(String(chave))) : undefined; },
      };
    },
  };
}

test('versões comparam como listas de inteiros, partidas em "." e em letras', () => {
  const casos = [
    ['1.0', '1.0', 0], ['1.0', '1', 0], ['1', '1.0.0', 0], ['1.1a1', '1.1', 1], ['1.1a1', '1.1a2', -1],
    ['10.0', '9.0', 1], ['2.0', '10.0', -1], ['1.0b1', '1.0', 1], ['', '0', 0], [undefined, '0.1', -1],
  ];
  for (const [a, b, esperado] of casos) assert.equal(compararVersoes(a, b), esperado, `${a} vs ${b}`);
});

test('registro: a versão mais nova de cada par, só registros de desktop, pares completos', () => {
  const { pares, tamanhos } = paresDoRegistro(JSON.parse(REGISTRO), BASE + '/');
  const porPar = Object.fromEntries(pares.map((p) => [p.from + '|' + p.to, p.files]));
  // ko lacks its target vocabulary, fr its lexical shortlist's attachment, de runs on Android only.
  assert.deepEqual(Object.keys(porPar).sort(), ['en|pt', 'es|en', 'ja|en']);
  // The Android-only 3.0 does not hide the desktop 1.1a1, which wins over 1.0; of two vocabularies, one.
  assert.deepEqual(porPar['en|pt'], {
    model: { name: BASE + '/main/en-pt-1.1a1-model.bin', size: 21, expectedSha256Hash: 'bb01' },
    lex: { name: BASE + '/main/en-pt-1.1a1-lex.bin', size: 22, expectedSha256Hash: 'bb02' },
    vocab: { name: BASE + '/main/en-pt-1.1a1-vocab.bin', size: 23, expectedSha256Hash: 'bb03' },
  });
  // 10.0 is newer than 9.0 (numbers, not text).
  assert.equal(porPar['es|en'].model.name, BASE + '/main/es-en-10-model.bin');
  assert.deepEqual(Object.keys(porPar['ja|en']).sort(), ['lex', 'model', 'srcvocab', 'trgvocab']);
  assert.equal(tamanhos.get(BASE + '/main/ja-en-trgvocab.bin'), 64);
  assert.equal(tamanhos.has(BASE + '/main/en-pt-1.0-model.bin'), false);
});

test('registro malformado não dá par nenhum', () => {
  for (const dados of [null, {}, { data: 'x' }, { data: [null, 1, { fromLang: 'en' }] }]) {
    assert.deepEqual(paresDoRegistro(dados, BASE).pares, [], JSON.stringify(dados));
  }
});

test('linguasPara: direto para o alvo, ou pelo inglês', () => {
  const { pares } = paresDoRegistro(JSON.parse(REGISTRO), BASE);
  const casos = [
    { alvo: 'pt', esperado: ['en', 'es', 'ja'] },  // en directly; es and ja through en→pt
    { alvo: 'en', esperado: ['es', 'ja'] },        // pt→en does not exist
    { alvo: 'es', esperado: [] },                  // nothing goes into Spanish
    { alvo: 'ko', esperado: [] },                  // ko's only pair is incomplete
  ];
  for (const c of casos) assert.deepEqual([...linguasDosPares(pares, c.alvo)].sort(), c.esperado, c.alvo);
});

test('a lista vem sem credenciais e fica guardada; com a rede ou o servidor falhando, vale a cópia', async () => {
  const caixas = caixasFalsas();
  const buscas = [];
  const buscar = (u, o) => { buscas.push(o); return fetch(u, o); };
  modo = 'ok';
  pedidos = [];
  const primeira = await lerRegistro(url, { buscar, caixas });
  assert.equal(primeira.data.length, JSON.parse(REGISTRO).data.length);
  assert.equal(buscas[0].credentials, 'omit');
  assert.equal(pedidos[0].caminho, '/v1/buckets/main/collections/translations-models/records');
  assert.ok(caixas.nomes.get(CACHE_NOME).has(url), 'a resposta foi guardada em ' + CACHE_NOME);
  for (const m of ['500', 'fechada', 'lixo']) {
    modo = m;
    const guardada = await lerRegistro(url, { buscar, caixas });
    assert.deepEqual(guardada, primeira, m);
  }
  // An answer that is not JSON was not kept over the good copy.
  assert.equal(JSON.parse(caixas.nomes.get(CACHE_NOME).get(url)).data.length, primeira.data.length);
});

test('sem rede e sem cópia guardada, a lista falha (e sem cache storage também)', async () => {
  for (const caixas of [caixasFalsas(), undefined]) {
    modo = '500';
    await assert.rejects(lerRegistro(url, { caixas }), /sem a lista de modelos de tradução/);
  }
});

test('nomeDaLingua: nome em português com minúscula; o código quando não há nome', () => {
  const casos = [['en', 'pt', 'inglês'], ['ja', 'pt', 'japonês'], ['pt', 'en', 'portuguese'], ['epo', 'pt', 'esperanto'],
    ['qqq', 'pt', 'qqq'], ['não é código', 'pt', 'não é código']];
  for (const [codigo, exibicao, esperado] of casos) assert.equal(nomeDaLingua(codigo, exibicao), esperado, codigo);
});

test('paraArrayBuffer aceita o ArrayBuffer da ponte, uma vista e uma lista de números', () => {
  const bytes = (b) => [...new Uint8Array(b)];
  assert.deepEqual(bytes(paraArrayBuffer(new Uint8Array([1, 2, 3]).buffer)), [1, 2, 3]);
  assert.deepEqual(bytes(paraArrayBuffer(new Uint8Array([9, 1, 2, 3]).subarray(1))), [1, 2, 3]);
  assert.deepEqual(bytes(paraArrayBuffer([1, 2, 255])), [1, 2, 255]);
  assert.throws(() => paraArrayBuffer('abc'), /bytes/);
});

// The release timer under the test's hand: one pending timer at most, fired by disparar().
function relogioFalso() {
  let proximo = 1;
  const r = {
    pendente: null,
    definir(fn, ms) { r.pendente = { id: proximo++, fn, ms }; return r.pendente.id; },
    limpar(id) { if (r.pendente && r.pendente.id === id) r.pendente = null; },
    disparar() { const p = r.pendente; r.pendente = null; p.fn(); },
  };
  return r;
}

// The real engine module's model backing, with a batch translator that loads the models the way the engine does
// (getModels, then getTranslationModel of each) and answers "[de>para] texto" instead of running a worker.
async function motorDeTeste() {
  const real = await import('../../node_modules/@browsermt/bergamot-translator/translator.js');
  class BatchTranslator {
    constructor(opcoes, apoio) { this.apoio = apoio; this.opcoes = opcoes; BatchTranslator.feitos.push(this); this.apagado = false; }
    async translate(pedido) {
      const modelos = await this.apoio.getModels(pedido);
      for (const m of modelos) await this.apoio.getTranslationModel(m);
      return { request: pedido, target: { text: `[${modelos.map((m) => m.from + '>' + m.to).join(',')}] ${pedido.text}` } };
    }
    remove() {}
    async delete() { this.apagado = true; }
  }
  BatchTranslator.feitos = [];
  return { BatchTranslator, TranslatorBacking: real.TranslatorBacking };
}

test('a fachada traduz pelo pivô, baixa cada modelo por traducao_modelo e avisa o download', async () => {
  modo = 'ok';
  const motor = await motorDeTeste();
  const chamadas = [];
  const avisos = [];
  const t = criarTradutor({
    registro: url, modelos: BASE, caixas: caixasFalsas(), carregarMotor: async () => motor, relogio: relogioFalso(),
    aoBaixar: (b) => avisos.push(b),
    invocar: async (nome, args) => { chamadas.push({ nome, args }); return args.tamanho === 51 ? [7, 8] : new Uint8Array(args.tamanho).buffer; },
  });
  assert.deepEqual([...await t.linguasPara('pt')].sort(), ['en', 'es', 'ja']);
  assert.equal(await t.traduzir('es', 'pt', 'hola', 0, 'aba-1'), '[es>en,en>pt] hola');
  assert.equal(motor.BatchTranslator.feitos.length, 1, 'um motor só para as duas chamadas');
  assert.deepEqual(motor.BatchTranslator.feitos[0].opcoes.workers, 1);
  assert.deepEqual(chamadas.map((c) => c.nome), Array(6).fill('traducao_modelo'));
  assert.deepEqual(chamadas.find((c) => c.args.tamanho === 51).args,
    { url: BASE + '/main/es-en-10-model.bin', sha256: 'ee01', tamanho: 51 });
  assert.equal(avisos.length, 12);
  assert.equal(avisos.at(-1), false);
  assert.ok(avisos.filter((b) => b).length >= 6);
});

test('arquivo sem tamanho na lista falha com o texto do sistema; lista que falha derruba o motor e volta a ler', async () => {
  const motor = await motorDeTeste();
  const registro = JSON.parse(REGISTRO);
  for (const r of registro.data) if (r.fromLang === 'ja') delete r.attachment.size;
  let corpo = JSON.stringify(registro);
  const buscar = async () => new Response(corpo);
  const t = criarTradutor({
    registro: url, modelos: BASE, caixas: undefined, buscar, carregarMotor: async () => motor, relogio: relogioFalso(),
    invocar: async () => { throw new Error('não devia baixar'); },
  });
  await assert.rejects(t.traduzir('ja', 'en', 'x', 0, 'a'), (e) => String(e.cause?.message ?? e.message).includes(ERRO_SEM_TAMANHO));
  corpo = 'não é json';
  const t2 = criarTradutor({ registro: url, modelos: BASE, caixas: undefined, buscar, carregarMotor: async () => motor, relogio: relogioFalso() });
  await assert.rejects(t2.linguasPara('pt'));
  corpo = JSON.stringify(registro);
  assert.deepEqual([...await t2.linguasPara('pt')].sort(), ['en', 'es', 'ja']);
  assert.equal(motor.BatchTranslator.feitos.length, 3, 'depois da falha um motor novo leu a lista de novo');
});

test('o motor sai 90 s depois do último pedido, e espera mais 90 s enquanto há pedidos pendentes', async () => {
  const motor = await motorDeTeste();
  const relogio = relogioFalso();
  let soltar = null;
  const t = criarTradutor({
    registro: url, modelos: BASE, caixas: undefined, buscar: async () => new Response(REGISTRO), relogio,
    carregarMotor: async () => motor,
    // The first model file waits until the test lets it go: a request stays pending meanwhile.
    invocar: (nome, args) => (soltar ? Promise.resolve(new ArrayBuffer(args.tamanho)) : new Promise((ok) => { soltar = () => ok(new ArrayBuffer(args.tamanho)); })),
  });
  await t.linguasPara('pt');
  assert.equal(relogio.pendente.ms, 90000);
  const pedido = t.traduzir('en', 'pt', 'hi', 0, 'a');
  while (!soltar) await new Promise((ok) => setImmediate(ok));
  relogio.disparar();
  assert.equal(motor.BatchTranslator.feitos[0].apagado, false, 'com um pedido pendente o motor fica');
  assert.equal(relogio.pendente.ms, 90000, 'e o relógio recomeça');
  soltar();
  assert.equal(await pedido, '[en>pt] hi');
  relogio.disparar();
  await new Promise((ok) => setImmediate(ok));
  assert.equal(motor.BatchTranslator.feitos[0].apagado, true);
  // The next request makes a new engine.
  await t.linguasPara('pt');
  assert.equal(motor.BatchTranslator.feitos.length, 2);
});
