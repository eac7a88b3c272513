// The build step that bundles the shell page's script, run on a small app of its own: what it writes, and the
// build failures it owes (a circle between folders, an icon the font lacks).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SCRIPT = fileURLToPath(new URL('../../scripts/empacotar_app.mjs', import.meta.url));

// parts: { 'caminho.js': texto }; gives the folder, its output and the run's status and error text.
function empacotar(partes, { glifos = 'close\n', mapa = { close: 0xe9a3 }, comTeste = false } = {}) {
  const raiz = mkdtempSync(join(tmpdir(), 'empacotar-app-'));
  const app = join(raiz, 'app');
  for (const [caminho, texto] of Object.entries({ 'glifos.txt': glifos, ...partes })) {
    mkdirSync(join(app, caminho, '..'), { recursive: true });
    writeFileSync(join(app, caminho), texto);
  }
  writeFileSync(join(raiz, 'mapa.json'), JSON.stringify(mapa));
  const saida = join(raiz, 'saida');
  const r = spawnSync(process.execPath, [SCRIPT, app, join(raiz, 'mapa.json'), saida, ...(comTeste ? ['--com-teste'] : [])], { encoding: 'utf8' });
  return { raiz, saida, status: r.status, erro: r.stderr, ler: (n) => readFileSync(join(saida, n), 'utf8') };
}

const CIRCULO = {
  'principal.js': "import { a } from './abas/a.js';\na();\n",
  'abas/a.js': "import { m } from '../mao/m.js';\nexport function a() { return m(); }\nexport const cedo = 1;\n",
  'mao/m.js': "import { cedo } from '../abas/a.js';\nexport function m() { return cedo; }\n",
};

// Three folders in a circle, and a fourth above them that closes none.
const TRES = {
  'principal.js': "import { t } from './topo/t.js';\nt();\n",
  'topo/t.js': "import { a } from '../abas/a.js';\nexport function t() { return a(); }\n",
  'abas/a.js': "import { m } from '../mao/m.js';\nexport function a() { return m(); }\nexport const cedo = 1;\n",
  'mao/m.js': "import { v } from '../voz/v.js';\nexport function m() { return v(); }\n",
  'voz/v.js': "import { cedo } from '../abas/a.js';\nexport function v() { return cedo; }\n",
};

test('qualquer círculo entre pastas falha a compilação, com cada passo dele; camadas e círculos dentro de uma pasta passam', () => {
  const casos = [
    { nome: 'duas pastas', partes: CIRCULO, status: 1, erro: [/\n {2}abas > mao: abas\/a importa mao\/m\n/, /\n {2}mao > abas: mao\/m importa abas\/a\n/, /\n {2}abas, mao: abas\/a importa mao\/m; mao\/m importa abas\/a/] },
    // The list of accepted steps the folders once had is gone: such a file no longer lets a circle through.
    { nome: 'com a antiga lista de aceitos', partes: { ...CIRCULO, 'ciclos-aceitos.txt': 'abas > mao\nmao > abas\n' }, status: 1, erro: [/\n {2}abas > mao: abas\/a importa mao\/m\n/, /\n {2}mao > abas: mao\/m importa abas\/a\n/] },
    { nome: 'três pastas e uma acima', partes: TRES, status: 1, erro: [/\n {2}abas > mao: abas\/a importa mao\/m\n/, /\n {2}mao > voz: mao\/m importa voz\/v\n/, /\n {2}voz > abas: voz\/v importa abas\/a\n/], sem: /topo > abas/ },
    { nome: 'camadas', partes: { ...TRES, 'voz/v.js': "export function v() { return 1; }\n" }, status: 0 },
    { nome: 'dentro de uma pasta', partes: { 'principal.js': "import { a } from './abas/a.js';\na();\n", 'abas/a.js': "import { b } from './b.js';\nexport function a() { return b(); }\n", 'abas/b.js': "import { a } from './a.js';\nexport function b() { return a; }\n" }, status: 0 },
  ];
  for (const c of casos) {
    const r = empacotar(c.partes);
    try {
      assert.equal(r.status, c.status, `${c.nome}: ${r.erro}`);
      for (const e of c.erro || []) assert.match(r.erro, e, c.nome);
      if (c.sem) assert.doesNotMatch(r.erro, c.sem, c.nome);
      if (c.status === 0) assert.ok(r.ler('app.js').startsWith('// app.js, bundled at build time'), c.nome);
    } finally {
      rmSync(r.raiz, { recursive: true, force: true });
    }
  }
});

test('o app.js é um script fechado com o seu mapa; GLIFOS e glifos.js saem do mapa da fonte; as sondas só com --com-teste', () => {
  const partes = {
    'principal.js': "import { GLIFOS } from '@gerado/glifos';\nimport { ola } from './nucleo/ola.js';\nwindow.resultado = ola() + GLIFOS.close;\n",
    'nucleo/ola.js': 'const local = 1;\nexport function ola() { return local; }\n',
    'teste/principal.js': "import { ola } from '../nucleo/ola.js';\nwindow.sonda = ola;\n",
  };
  for (const comTeste of [false, true]) {
    const r = empacotar(partes, { comTeste });
    try {
      assert.equal(r.status, 0, r.erro);
      const app = r.ler('app.js');
      assert.match(app, /^\/\/ app\.js, bundled[^\n]*\n\(\(\) => \{\n'use strict';/);
      assert.match(app, /\}\)\(\);\n\/\/# sourceMappingURL=app\.js\.map\n?$/);
      assert.deepEqual(JSON.parse(r.ler('app.js.map')).sources.sort(), ['gerado:glifos', 'nucleo/ola.js', 'principal.js']);
      assert.match(r.ler('glifos.js'), /^const GLIFOS = Object\.freeze\(\{\n {2}'close': 0xE9A3,\n\}\);$/m);
      assert.equal(existsSync(join(r.saida, 'app-teste.js')), comTeste);
      if (comTeste) {
        // The probes read the page's part from app.js's table, never a copy of it.
        const sondas = r.ler('app-teste.js');
        assert.match(sondas, /window\.qelPartes\["nucleo\/ola"\]/);
        assert.doesNotMatch(sondas, /const local = 1/);
      }
    } finally {
      rmSync(r.raiz, { recursive: true, force: true });
    }
  }
});

test('um ícone que a fonte não tem falha a compilação, com o nome dele', () => {
  const r = empacotar({ 'principal.js': 'window.x = 1;\n' }, { glifos: 'close\nnao-existe # comentário\n' });
  try {
    assert.equal(r.status, 1);
    assert.match(r.erro, /o ícone "nao-existe" não está em/);
  } finally {
    rmSync(r.raiz, { recursive: true, force: true });
  }
});
