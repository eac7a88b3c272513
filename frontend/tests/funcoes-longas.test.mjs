// The check of long functions in our page scripts (scripts/funcoes_longas.mjs), on small trees made here: what it
// counts as one function, what it passes over, and that it fails only on what it should.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const script = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'funcoes_longas.mjs');

const corpo = (n) => Array.from({ length: n }, (_, i) => `  x += ${i};`).join('\n');
// A function of `n` lines in all, its first and last line included.
const funcao = (nome, n) => `function ${nome}() {\n  let x = 0;\n${corpo(n - 3)}\n}\n`;

function rodar(arquivos, ...opcoes) {
  const raiz = mkdtempSync(join(tmpdir(), 'funcoes-longas-'));
  try {
    for (const [caminho, texto] of Object.entries(arquivos)) {
      mkdirSync(dirname(join(raiz, caminho)), { recursive: true });
      writeFileSync(join(raiz, caminho), texto);
    }
    const r = spawnSync(process.execPath, [script, ...opcoes, raiz], { encoding: 'utf8' });
    return { codigo: r.status, saida: r.stdout, erro: r.stderr };
  } finally {
    rmSync(raiz, { recursive: true, force: true });
  }
}

test('a function over the limit fails the check, one at the limit passes', () => {
  const casos = [
    { nome: '150 lines', arquivos: { 'office/a.js': funcao('curta', 150) }, codigo: 0 },
    { nome: '151 lines', arquivos: { 'office/a.js': funcao('longa', 151) }, codigo: 1, diz: /151 linhas: longa \(office\/a\.js:1\)/ },
    { nome: 'an arrow given to a name', arquivos: { 'x.js': `export const seta = () => {\n${corpo(160)}\n};\n` }, codigo: 1, diz: /162 linhas: seta/ },
    { nome: 'a method', arquivos: { 'x.js': `export class C {\n  metodo() {\n${corpo(160)}\n  }\n}\n` }, codigo: 1, diz: /162 linhas: metodo/ },
    { nome: 'short functions inside a long one', arquivos: { 'x.js': `function fora() {\n${Array.from({ length: 40 }, (_, i) => `  const f${i} = () => {\n    return ${i};\n  };`).join('\n')}\n}\n` }, codigo: 1, diz: /122 linhas: fora/, limite: 100 },
    { nome: 'a script wrapped in a function called at once', arquivos: { 'site.js': `(function () {\n${funcao('dentro', 20)}${corpo(200)}\n})();\n` }, codigo: 0 },
    { nome: 'a wrapped script with a long function inside', arquivos: { 'site.js': `(() => {\n${funcao('dentro', 170)}\n})();\n` }, codigo: 1, diz: /170 linhas: dentro/ },
    { nome: 'tests and node_modules are not ours to split', arquivos: { 'tests/t.js': funcao('teste', 300), 'node_modules/p/i.js': funcao('lib', 300) }, codigo: 0 },
    { nome: 'a script that is not a module', arquivos: { 'velho.js': `var let_ = 1;\nwith (Math) { x = PI; }\n${funcao('velha', 155)}` }, codigo: 1, diz: /155 linhas: velha/ },
  ];
  for (const c of casos) {
    const r = rodar(c.arquivos, ...(c.limite ? ['--limite', String(c.limite)] : []));
    assert.equal(r.codigo, c.codigo, `${c.nome}: ${r.saida}${r.erro}`);
    if (c.diz) assert.match(r.saida, c.diz, c.nome);
    if (c.codigo === 1) assert.match(r.erro, /mais de \d+ linhas/, c.nome);
  }
});

const AGUARDA = ['--aguardando', 'app criarGesto'];

test('a function still waiting for its split is listed but passes, wherever it moves in its folder', () => {
  for (const caminho of ['app/51-gesto.js', 'app/mao/gesto.js']) {
    const r = rodar({ [caminho]: funcao('criarGesto', 200) }, '--todas', ...AGUARDA);
    assert.equal(r.codigo, 0, r.erro);
    assert.match(r.saida, /200 linhas: criarGesto .* aguardando/);
  }
  // The same name elsewhere is not waiting for anything.
  assert.equal(rodar({ 'office/gesto.js': funcao('criarGesto', 200) }, ...AGUARDA).codigo, 1);
  // Nothing waits unless listed.
  assert.equal(rodar({ 'app/mao/gesto.js': funcao('criarGesto', 200) }).codigo, 1);
});

test('a waiting function that became short is said, so the list is trimmed', () => {
  const r = rodar({ 'app/gesto.js': funcao('criarGesto', 40) }, ...AGUARDA);
  assert.equal(r.codigo, 0);
  assert.match(r.saida, /já não passa de 150 linhas: app criarGesto/);
});

test('a script that cannot be read is an error naming it, not a pass', () => {
  const r = rodar({ 'office/quebrado.js': 'function ( {\n' });
  assert.notEqual(r.codigo, 0);
  assert.match(r.erro, /office\/quebrado\.js: não foi possível ler o script/);
});

test('bad arguments are refused with the usage', () => {
  for (const args of [['--limite', 'x', '.'], [], ['a', 'b'], ['--aguardando', 'sem-nome', '.'], ['.', '--aguardando']]) {
    const r = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /^uso: funcoes_longas\.mjs/);
  }
});
