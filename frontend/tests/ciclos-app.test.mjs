// The import circles between the folders of the shell page's script that the build reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ciclosEntrePastas, descreverCiclo, passosEmCiclos } from '../../scripts/ciclos_app.mjs';

test('acha cada círculo entre pastas, com uma volta e os imports dela, e nenhum onde não há', () => {
  const casos = [
    { nome: 'em linha', arestas: [['abas/a', 'nucleo/b'], ['voz/c', 'abas/a'], ['voz/c', 'nucleo/b']], grupos: [] },
    { nome: 'dentro de uma pasta', arestas: [['abas/a', 'abas/b'], ['abas/b', 'abas/a']], grupos: [] },
    { nome: 'a entrada fora das pastas', arestas: [['principal', 'abas/a'], ['abas/a', 'principal']], grupos: [] },
    {
      nome: 'dois a dois', arestas: [['abas/a', 'mao/b'], ['mao/c', 'abas/d'], ['mao/b', 'nucleo/x']],
      grupos: [['abas', 'mao']], voltas: ['abas/a importa mao/b; mao/c importa abas/d'],
    },
    {
      nome: 'três em volta e um à parte', arestas: [['a/1', 'b/1'], ['b/1', 'c/1'], ['c/1', 'a/2'], ['d/1', 'e/1'], ['e/1', 'd/1']],
      grupos: [['a', 'b', 'c'], ['d', 'e']],
      voltas: ['a/1 importa b/1; b/1 importa c/1; c/1 importa a/2', 'd/1 importa e/1; e/1 importa d/1'],
    },
  ];
  for (const c of casos) {
    const achados = ciclosEntrePastas(c.arestas);
    assert.deepEqual(achados.map((g) => g.pastas).sort(), c.grupos, c.nome);
    if (c.voltas) assert.deepEqual(achados.map((g) => descreverCiclo(g).replace(/^ *[^:]*: /, '')).sort(), c.voltas, c.nome);
  }
});

test('os passos de pasta a pasta que estão num círculo, e só esses', () => {
  const arestas = [['abas/a', 'mao/b'], ['mao/c', 'abas/d'], ['mao/b', 'nucleo/x'], ['abas/a', 'abas/e'], ['voz/v', 'abas/a']];
  assert.deepEqual(Object.fromEntries(passosEmCiclos(arestas)), { 'abas>mao': ['abas/a', 'mao/b'], 'mao>abas': ['mao/c', 'abas/d'] });
  assert.deepEqual([...passosEmCiclos([['a/1', 'b/1'], ['b/1', 'c/1']])], []);
});
