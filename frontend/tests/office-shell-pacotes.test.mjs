// The build step that turns office/pacotes/<nome>.entrada.js into browser bundles (scripts/empacotar_office.mjs),
// run on small packages of its own in a fresh folder: one ES module (+ CSS) per entry, the same bytes on every run,
// one copy of a package npm nested twice, and a failed entry leaving the previous bundles in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const SCRIPT = fileURLToPath(new URL('../../scripts/empacotar_office.mjs', import.meta.url));

function empacotar(entradas, nodeModules, saida) {
  return new Promise((ok) => {
    execFile(process.execPath, [SCRIPT, entradas, nodeModules, saida], (erro, stdout, stderr) => ok({ codigo: erro ? erro.code : 0, stderr }));
  });
}

async function escrever(raiz, arquivos) {
  for (const [caminho, conteudo] of Object.entries(arquivos)) {
    const p = join(raiz, caminho);
    await mkdir(join(p, '..'), { recursive: true });
    await writeFile(p, conteudo);
  }
}

const pacote = (nome, versao, corpo) => ({
  [`${nome}/package.json`]: JSON.stringify({ name: nome.split('node_modules/').at(-1), version: versao, main: 'index.js', type: 'module' }),
  [`${nome}/index.js`]: corpo,
});

// `registro` keeps a table at module level, as plugin registries do: two copies would make two tables.
const FIXTURE = {
  ...pacote('node_modules/registro', '1.0.0', 'export const tabela = new Map(); export const versao = "1.0.0";'),
  ...pacote('node_modules/usa-registro', '2.0.0', 'export { tabela as tabelaDele } from "registro";'),
  ...pacote('node_modules/usa-registro/node_modules/registro', '1.0.0', 'export const tabela = new Map(); export const versao = "1.0.0";'),
  ...pacote('node_modules/antigo', '1.0.0', 'export { tabela as tabelaAntiga, versao } from "registro";'),
  ...pacote('node_modules/antigo/node_modules/registro', '0.9.0', 'export const tabela = new Map(); export const versao = "0.9.0";'),
  'node_modules/estilos/package.json': JSON.stringify({ name: 'estilos', version: '1.0.0' }),
  'node_modules/estilos/tema.css': '.editor { color: #123456; }',
  'pacotes/texto.entrada.js': [
    'import "estilos/tema.css";',
    'import { tabela } from "registro";',
    'import { tabelaDele } from "usa-registro";',
    'import { tabelaAntiga, versao } from "antigo";',
    'export const umaSo = tabela === tabelaDele;',
    'export const antigaSeparada = tabelaAntiga !== tabela && versao === "0.9.0";',
    'export const quando = typeof process === "undefined" ? "navegador" : "node";',
  ].join('\n'),
  'pacotes/conta.entrada.js': 'export const soma = (a, b) => a + b;',
  'pacotes/leia-me.txt': 'não é entrada',
};

test('cada entrada vira um módulo ES com o seu CSS; uma cópia só de cada pacote na mesma versão', async () => {
  const raiz = await mkdtemp(join(tmpdir(), 'qel-pacotes-'));
  try {
    await escrever(raiz, FIXTURE);
    const saida = join(raiz, 'saida');
    const r = await empacotar(join(raiz, 'pacotes'), join(raiz, 'node_modules'), saida);
    assert.equal(r.codigo, 0, r.stderr);
    assert.deepEqual((await readdir(saida)).sort(), ['conta.js', 'texto.css', 'texto.js']);
    assert.match(await readFile(join(saida, 'texto.css'), 'utf8'), /\.editor\s*\{\s*color:\s*#123456/);
    const texto = await import(pathToFileURL(join(saida, 'texto.js')).href);
    assert.equal(texto.umaSo, true, 'duas cópias de registro@1.0.0 no pacote');
    assert.equal(texto.antigaSeparada, true, 'registro@0.9.0 é outro pacote e fica à parte');
    const conta = await import(pathToFileURL(join(saida, 'conta.js')).href);
    assert.equal(conta.soma(2, 3), 5);
  } finally {
    await rm(raiz, { recursive: true, force: true });
  }
});

test('duas compilações dão os mesmos bytes; uma entrada quebrada falha e deixa os pacotes anteriores', async () => {
  const raiz = await mkdtemp(join(tmpdir(), 'qel-pacotes-'));
  try {
    await escrever(raiz, FIXTURE);
    const saida = join(raiz, 'saida');
    assert.equal((await empacotar(join(raiz, 'pacotes'), join(raiz, 'node_modules'), saida)).codigo, 0);
    const primeira = await readFile(join(saida, 'texto.js'));
    await rm(saida, { recursive: true });
    assert.equal((await empacotar(join(raiz, 'pacotes'), join(raiz, 'node_modules'), saida)).codigo, 0);
    assert.ok(primeira.equals(await readFile(join(saida, 'texto.js'))), 'a segunda compilação mudou os bytes');
    assert.ok(!primeira.includes(raiz), 'o pacote leva o caminho da máquina');

    await writeFile(join(raiz, 'pacotes', 'quebrada.entrada.js'), 'import { nada } from "nao-existe";\nexport { nada };');
    const r = await empacotar(join(raiz, 'pacotes'), join(raiz, 'node_modules'), saida);
    assert.notEqual(r.codigo, 0);
    assert.match(r.stderr, /quebrada\.entrada\.js/);
    assert.deepEqual((await readdir(saida)).sort(), ['conta.js', 'texto.css', 'texto.js']);
    assert.ok(primeira.equals(await readFile(join(saida, 'texto.js'))));
  } finally {
    await rm(raiz, { recursive: true, force: true });
  }
});
