// The check that every module of the shell page's script imports what it uses (scripts/nomes_livres.mjs): what it
// takes as declared in a module's scopes, and, on small folders made here, what fails and what passes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { DADOS_DE_FORA, lerGlobais, nomesLivres } from '../../scripts/nomes_livres.mjs';

const script = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'nomes_livres.mjs');
const frontend = join(dirname(fileURLToPath(import.meta.url)), '..');

test('os nomes livres de um módulo, pelos seus escopos', () => {
  const casos = [
    { nome: 'uso sem declaração', fonte: 'abrir(1);\n', livres: ['abrir:1'] },
    { nome: 'importado, com e sem outro nome, e o espaço de nomes', fonte: "import { a, b as c } from './x.js';\nimport * as m from './y.js';\nimport d from './z.js';\na(c, m, d);\n", livres: [] },
    { nome: 'declarado depois do uso', fonte: 'function f() { return g() + X; }\nfunction g() { return 1; }\nconst X = 2;\nclass K {}\nnew K();\n', livres: [] },
    { nome: 'var de um bloco vale na função toda', fonte: 'function f() { if (1) { var v = 1; } return v; }\n', livres: [] },
    { nome: 'let de um bloco não vale fora dele', fonte: 'function f() { if (1) { let v = 1; } return v; }\n', livres: ['v:1'] },
    { nome: 'parâmetros, com padrão e desestruturados', fonte: 'const f = (a, { b, c: [d] = [], ...e } = {}, g = a + b) => a + b + d + e + g;\nfunction h(...r) { return r; }\n', livres: [] },
    { nome: 'o padrão de um parâmetro lê o de fora', fonte: 'function f(a = PADRAO) { return a; }\n', livres: ['PADRAO:1'] },
    { nome: 'o erro do catch só dentro dele', fonte: 'try { x(); } catch (e) { e.y; }\ne;\n', livres: ['x:1', 'e:2'] },
    { nome: 'o nome próprio de uma função ou classe anônima', fonte: 'const f = function g() { return g; };\nconst K = class L { m() { return L; } };\ng;\n', livres: ['g:3'] },
    { nome: 'propriedade, chave, método, campo e rótulo não são nomes', fonte: 'const o = { chave: 1, metodo() {} };\no.prop.outra;\nclass C { campo = 1; static s = 2; m() {} }\nfora: for (;;) { break fora; }\n', livres: [] },
    { nome: 'chave abreviada, chave calculada e índice são usos', fonte: 'const o = { a, [b]: 1 };\no[c];\n', livres: ['a:1', 'b:1', 'c:2'] },
    { nome: 'typeof, atribuição, incremento e desestruturação são usos', fonte: "if (typeof qel === 'undefined') {}\nx = 1;\ny++;\n[z, { w }] = [1, {}];\n", livres: ['qel:1', 'x:2', 'y:3', 'z:4', 'w:4'] },
    { nome: 'export de um nome seu, e o que se exporta de outro módulo', fonte: "const meu = 1;\nexport { meu as seu };\nexport { algo } from './x.js';\nexport * from './y.js';\n", livres: [] },
    { nome: 'arguments só numa função comum', fonte: 'function f() { return arguments[0]; }\nconst g = () => arguments;\n', livres: ['arguments:2'] },
    { nome: 'a variável do for, só no for', fonte: 'for (let i = 0; i < 2; i++) i;\nfor (const [k, v] of m) k + v;\ni;\n', livres: ['m:2', 'i:3'] },
    { nome: 'um let de um caso vale nos outros casos', fonte: 'switch (1) { case 1: let q = 1; break; case 2: q; }\n', livres: [] },
    { nome: 'import.meta e new.target', fonte: 'import.meta.url;\nfunction F() { return new.target; }\n', livres: [] },
    { nome: 'bloco estático de classe', fonte: 'class C { static { var v = 1; let w = v; } }\nv;\n', livres: ['v:2'] },
    { nome: 'export default de função nomeada', fonte: 'export default function principal() {}\nprincipal();\n', livres: [] },
  ];
  for (const c of casos) {
    assert.deepEqual(nomesLivres(c.fonte).map((l) => `${l.nome}:${l.linha}`), c.livres, c.nome);
  }
});

const GLOBAIS = '# de teste\ndocument\nsetTimeout\nopen\nchrome só-chromium\nopenDatabase só-webkit\n';

function rodar(arquivos, ...opcoes) {
  const raiz = mkdtempSync(join(tmpdir(), 'nomes-livres-'));
  try {
    for (const [caminho, texto] of Object.entries({ 'globais-do-navegador.txt': GLOBAIS, ...arquivos })) {
      if (texto === null) continue;
      mkdirSync(dirname(join(raiz, caminho)), { recursive: true });
      writeFileSync(join(raiz, caminho), texto);
    }
    const r = spawnSync(process.execPath, [script, ...opcoes, raiz], { encoding: 'utf8' });
    return { codigo: r.status, saida: r.stdout, erro: r.stderr };
  } finally {
    rmSync(raiz, { recursive: true, force: true });
  }
}

const ABRIR = { 'abas/abas.js': 'export function abrir() {}\nexport function open() {}\n' };

test('um módulo que usa o nome de outro sem o importar falha; importado, passa', () => {
  const casos = [
    { nome: 'sem import', arquivos: { ...ABRIR, 'mao/mao.js': 'export function ligar() {\n  abrir();\n}\n' }, codigo: 1, diz: /^mao\/mao\.js:2: abrir$/m },
    { nome: 'com import', arquivos: { ...ABRIR, 'mao/mao.js': "import { abrir } from '../abas/abas.js';\nabrir();\n" }, codigo: 0 },
    { nome: 'um global dos dois motores', arquivos: { 'a.js': 'setTimeout(() => document.title, 1);\n' }, codigo: 0 },
    { nome: 'um global que só o Chromium tem', arquivos: { 'a.js': 'chrome.runtime;\n' }, codigo: 1, diz: /^a\.js:1: chrome$/m },
    { nome: 'um global que só o WebKitGTK tem', arquivos: { 'a.js': 'openDatabase();\n' }, codigo: 1, diz: /^a\.js:1: openDatabase$/m },
    // The engines' window.open would answer, and the neighbour's open would never run.
    { nome: 'o nome de um vizinho que também é global', arquivos: { ...ABRIR, 'mao/mao.js': 'open();\n' }, codigo: 1, diz: /^mao\/mao\.js:1: open$/m },
    { nome: 'o global, quando só o próprio módulo declara o nome', arquivos: { 'a.js': 'export function open() {}\nopen();\n', 'b.js': 'document;\n' }, codigo: 0 },
    { nome: 'os nomes que os outros scripts da página dão', arquivos: { 'a.js': "qelHost.invoke('x');\naplicarTeclado(document.body, {});\n" }, codigo: 0 },
    { nome: 'um nome dito uma vez por módulo, na primeira linha', arquivos: { 'a.js': 'x;\nx;\n' }, codigo: 1, diz: /^a\.js:1: x\n$/ },
  ];
  for (const c of casos) {
    const r = rodar(c.arquivos);
    assert.equal(r.codigo, c.codigo, `${c.nome}: ${r.saida}${r.erro}`);
    if (c.diz) assert.match(r.saida, c.diz, c.nome);
    if (c.codigo === 1) assert.match(r.erro, /sem import nem declaração/, c.nome);
  }
});

test('a lista de espera: o que falta e está nela passa; o que já não falta é dito', () => {
  const sem = { ...ABRIR, 'mao/mao.js': 'abrir();\n' };
  assert.equal(rodar(sem, '--aguardando', 'mao/mao.js abrir').codigo, 0);
  // Waiting in one file does not let the name through in another.
  assert.equal(rodar({ ...sem, 'voz/voz.js': 'abrir();\n' }, '--aguardando', 'mao/mao.js abrir').codigo, 1);
  const r = rodar({ ...ABRIR, 'mao/mao.js': "import { abrir } from '../abas/abas.js';\nabrir();\n" }, '--aguardando', 'mao/mao.js abrir');
  assert.equal(r.codigo, 0);
  assert.match(r.saida, /já não falta: mao\/mao\.js abrir/);
});

test('o que não se lê é erro que diz o quê, nunca um passe', () => {
  const casos = [
    { nome: 'módulo quebrado', arquivos: { 'a.js': 'function ( {\n' }, erro: /^a\.js: não foi possível ler o módulo/ },
    { nome: 'sem a lista dos globais', arquivos: { 'globais-do-navegador.txt': null, 'a.js': 'document;\n' }, erro: /não consegui ler a lista dos globais do navegador/ },
    { nome: 'lista com marca desconhecida', arquivos: { 'globais-do-navegador.txt': 'document\nchrome só-edge\n', 'a.js': 'document;\n' }, erro: /linha 2 não é "nome"/ },
  ];
  for (const c of casos) {
    const r = rodar(c.arquivos);
    assert.equal(r.codigo, 2, `${c.nome}: ${r.saida}${r.erro}`);
    assert.match(r.erro, c.erro, c.nome);
  }
  for (const args of [[], ['a', 'b'], ['--aguardando', 'sem-nome', '.'], ['.', '--aguardando']]) {
    const r = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /^uso: nomes_livres\.mjs/);
  }
});

// The names the check lets through because another script of the page gives them: that script must really set the
// name on the window, and the page must load it before app.js, or the name is not there when the modules run.
test('cada nome dado de fora vem de um script que o põe na janela e que a página carrega antes do app.js', () => {
  const pagina = readFileSync(join(frontend, 'index.html'), 'utf8');
  const ordem = (src) => pagina.indexOf(`<script src="${src}"></script>`);
  assert.ok(ordem('app.js') > 0);
  for (const [nome, src] of DADOS_DE_FORA) {
    assert.ok(ordem(src) > 0 && ordem(src) < ordem('app.js'), `${src} antes do app.js`);
    assert.match(readFileSync(join(frontend, src), 'utf8'), new RegExp(`\\b(global|window)\\.${nome} = `), `${src} põe ${nome} na janela`);
  }
});

test('a lista dos globais do repositório: os dois motores, e nenhum nome nosso nela', () => {
  const texto = readFileSync(join(frontend, 'app', 'globais-do-navegador.txt'), 'utf8');
  assert.match(texto, /^# +WebKitGTK \d/m);
  assert.match(texto, /^# +Chromium \d/m);
  const globais = lerGlobais(texto);
  for (const nome of ['document', 'setTimeout', 'AudioContext', 'navigator']) assert.ok(globais.has(nome), nome);
  // Made from a blank page: what our scripts put on the window is not there.
  for (const nome of [...DADOS_DE_FORA.keys(), 'qelPartes', 'criarGesto']) assert.ok(!texto.includes(`\n${nome}`), nome);
});
