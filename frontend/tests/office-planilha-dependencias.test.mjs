// Which formulas an edit reaches (planilha/dependencias.js), the rule by which a save gives a formula the editor's
// result: references with and without a sheet, ranges, whole columns, defined names, chains of formulas, and the
// formulas whose inputs cannot be told from their text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formulasAfetadas, entradasDaFormula, resultadoDoEditorServe } from '../office/planilha/dependencias.js';
import { chaveDaCelula } from '../office/planilha/xlsx-aba-ler.js';
import { lerReferencia, textoDaReferencia } from '../office/planilha/celulas.js';

const k = (a1) => { const r = lerReferencia(a1); return chaveDaCelula(r.linha, r.coluna); };
const a1 = (chave) => textoDaReferencia(Math.floor(chave / 16384), chave % 16384);

// Two sheets: Contas (inputs in A, results in B…) and Resumo (reads Contas by name and through a defined name).
const abas = [
  { id: 's1', nome: 'Contas', formulas: new Map([
    ['B1', '=A1*2'], ['C1', '=B1+1'], ['D1', '=SUM(A:A)'], ['E1', '=SUM(A2:A3)'], ['F1', '=G9'], ['G1', '=INDIRECT("A"&1)'],
    ['H1', '=TEXT(A1,"0,00")'], ['I1', '="A1"&"x"'],
  ].map(([r, f]) => [k(r), f])) },
  { id: 's2', nome: 'Resumo Geral', formulas: new Map([
    ['A1', '=Contas!B1'], ['B1', "='Resumo Geral'!A1+1"], ['C1', '=Total*2'], ['D1', '=Contas!Z9'], ['E1', '=Outra!A1'],
  ].map(([r, f]) => [k(r), f])) },
];
const nomes = [{ nome: 'Total', formula: '=Contas!$A$3', aba: null }];

test('o que uma edição alcança: direto, por outras fórmulas, por outra aba e por nome; o resto fica', async () => {
  const casos = [
    ['A1 of Contas', 's1', 'A1', { s1: ['B1', 'C1', 'D1', 'G1', 'H1'], s2: ['A1', 'B1', 'E1'] }],
    ['A3 of Contas (a range and a name)', 's1', 'A3', { s1: ['D1', 'E1', 'G1'], s2: ['C1', 'E1'] }],
    ['G9 of Contas', 's1', 'G9', { s1: ['F1', 'G1'], s2: ['E1'] }],
    ['a cell nothing reads', 's1', 'Q40', { s1: ['G1'], s2: ['E1'] }],
    ['a cell of Resumo', 's2', 'A1', { s1: ['G1'], s2: ['B1', 'E1'] }],
  ];
  for (const [nome, id, celula, esperado] of casos) {
    const r = await formulasAfetadas(abas, new Map([[id, new Set([k(celula)])]]), nomes);
    const visto = Object.fromEntries([...r].map(([aba, s]) => [aba, [...s].map(a1).filter((x) => !(aba === id && x === celula)).sort()]));
    assert.deepEqual(visto, esperado, nome);
  }
  // Nothing changed: nothing is reached, not even the formulas that read everything.
  assert.deepEqual([...(await formulasAfetadas(abas, new Map(), nomes)).values()].map((s) => s.size), [0, 0]);
});

test('as entradas de uma fórmula: intervalos, colunas inteiras, nomes, textos que parecem referências', () => {
  const { intervalos, nomes: usados, tudo } = entradasDaFormula("=SUM(A1:B3)+'Outra aba'!C:C+Receitas-\"D4\"", new Set(['RECEITAS']));
  assert.deepEqual(intervalos.map((r) => [r.aba, r.startRow, r.startColumn, r.endColumn]), [[null, 0, 0, 1], ['Outra aba', 0, 2, 2]]);
  assert.equal(intervalos[1].endRow > 1048576, true);
  assert.deepEqual(usados, ['RECEITAS']);
  assert.equal(tudo, false);
  for (const f of ['=OFFSET(A1,1,1)', '=SUM(Plan1:Plan3!A1)', "=SUM('Jan:Mar'!B2)"]) assert.equal(entradasDaFormula(f).tudo, true, f);
});

test('resultados que só o programa do arquivo sabe dar: textos com as convenções dele', () => {
  for (const [f, serve] of [['=TEXT(A1,"$0.00")', false], ['=dollar(A1)', false], ['=FIXED(A1,2)', false], ['=A1&"TEXT(x)"', true], ['=SUM(A1)', true], ['=CONTEXT(A1)', true]]) {
    assert.equal(resultadoDoEditorServe(f), serve, f);
  }
});
