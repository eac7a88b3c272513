// The spreadsheet editor's pure conversions: A1 references, the chart option, the pivot table, the workbook built
// from a recipe and the state sent to the AI. No page needed: these modules touch neither the DOM nor the editor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { colunaDasLetras, letrasDaColuna, lerIntervalo, areaUsada } from '../office/planilha/celulas.js';
import { opcaoDoGrafico } from '../office/planilha/grafico.js';
import { tabelaDinamica, cabecalhosDaDinamica, colunaDeValoresSugerida, nomeDaAbaDinamica } from '../office/planilha/dinamica.js';
import { pastaDaReceita, nomeDeAba } from '../office/planilha/receita.js';
import { estadoDaPasta } from '../office/planilha/estado.js';

test('colunas em letras: base 26 bijetiva, nos dois sentidos', () => {
  const casos = [[0, 'A'], [25, 'Z'], [26, 'AA'], [51, 'AZ'], [52, 'BA'], [701, 'ZZ'], [702, 'AAA']];
  for (const [n, letras] of casos) {
    assert.equal(letrasDaColuna(n), letras, `letras de ${n}`);
    assert.equal(colunaDasLetras(letras), n, `coluna de ${letras}`);
  }
  for (const ruim of ['', '1', 'A1', 'Ç', null]) assert.equal(colunaDasLetras(ruim), -1, `inválido: ${ruim}`);
});

test('intervalos: uma ou duas referências, cifrões ignorados, cantos em ordem', () => {
  const casos = [
    { caso: 'uma célula', texto: 'B3', esperado: { startRow: 2, endRow: 2, startColumn: 1, endColumn: 1 } },
    { caso: 'dois cantos', texto: 'A1:C8', esperado: { startRow: 0, endRow: 7, startColumn: 0, endColumn: 2 } },
    { caso: 'cantos invertidos', texto: 'C8:A1', esperado: { startRow: 0, endRow: 7, startColumn: 0, endColumn: 2 } },
    { caso: 'minúsculas e cifrões', texto: '$b$2:$aa10', esperado: { startRow: 1, endRow: 9, startColumn: 1, endColumn: 26 } },
    { caso: 'linha zero', texto: 'A0', esperado: null },
    { caso: 'três partes', texto: 'A1:B2:C3', esperado: null },
    { caso: 'só letras', texto: 'A:B', esperado: null },
    { caso: 'vazio', texto: '', esperado: null },
    { caso: 'nulo', texto: undefined, esperado: null },
  ];
  for (const c of casos) assert.deepEqual(lerIntervalo(c.texto), c.esperado, c.caso);
});

test('área usada: a maior linha e a maior coluna com registro, mesmo em células diferentes', () => {
  assert.equal(areaUsada({ cellData: {} }), null);
  assert.deepEqual(areaUsada({ cellData: { 0: { 4: { v: 1 } }, 9: { 1: { s: 'e1' } } } }), { ultimaLinha: 9, ultimaColuna: 4 });
});

test('gráfico: cabeçalho e categorias só quando são texto; séries numéricas', () => {
  const comTudo = opcaoDoGrafico({ tipo: 'barras', titulo: 'Gastos' }, [
    ['Mês', 'Luz', 'Água'], ['jan', 120, '80'], ['fev', 'x', 90.5],
  ]);
  assert.deepEqual(comTudo.xAxis, { type: 'category', data: ['jan', 'fev'], boundaryGap: true });
  assert.deepEqual(comTudo.series.map((s) => [s.name, s.type, s.data]), [['Luz', 'bar', [120, 0]], ['Água', 'bar', [80, 90.5]]]);
  assert.deepEqual(comTudo.legend, { type: 'scroll', bottom: 0 });
  assert.deepEqual(comTudo.grid, { left: 48, right: 18, top: 40, bottom: 40, containLabel: true });
  assert.equal(comTudo.tooltip.trigger, 'axis');
  assert.deepEqual(comTudo.color, ['#2E8B30', '#2B6CDF', '#D9572B', '#8E44AD', '#E0A800', '#16A3A3', '#C2185B']);
  assert.equal(comTudo.animationDuration, 300);
  assert.deepEqual(comTudo.title, { text: 'Gastos', left: 'center', textStyle: { fontSize: 14 } });

  // Only numbers: no header, no categories, every column a series named by its number, rows numbered from 1.
  const soNumeros = opcaoDoGrafico({ tipo: 'linhas', titulo: '' }, [[1, 2], [3, 4]]);
  assert.deepEqual(soNumeros.xAxis.data, ['1', '2']);
  assert.equal(soNumeros.xAxis.boundaryGap, false);
  assert.deepEqual(soNumeros.series.map((s) => [s.name, s.smooth, s.data]), [['Série 1', true, [1, 3]], ['Série 2', true, [2, 4]]]);
  assert.deepEqual(soNumeros.grid, { left: 48, right: 18, top: 18, bottom: 40, containLabel: true });

  // One series: no legend, the smaller bottom margin; "area" is a filled smooth line.
  const area = opcaoDoGrafico({ tipo: 'area' }, [['Mês', 'Total'], ['jan', 5], ['fev', 7]]);
  assert.equal(area.legend, undefined);
  assert.equal(area.grid.bottom, 28);
  assert.deepEqual(area.series.map((s) => [s.name, s.type, s.smooth, !!s.areaStyle]), [['Total', 'line', true, true]]);
  // Years written as text still read as numbers: they are a series, not categories.
  const anos = opcaoDoGrafico({ tipo: 'linhas' }, [['Ano', 'Total'], ['2024', 5], ['2025', 7]]);
  assert.deepEqual(anos.xAxis.data, ['1', '2']);
  assert.deepEqual(anos.series.map((s) => [s.name, s.data]), [['Ano', [2024, 2025]], ['Total', [5, 7]]]);

  // An unknown kind draws bars.
  assert.equal(opcaoDoGrafico({ tipo: 'radar' }, [['a', 1]]).series[0].type, 'bar');
});

test('gráfico de pizza: só a primeira série, anel de 35% a 68%, legenda embaixo', () => {
  const op = opcaoDoGrafico({ tipo: 'pizza', titulo: 'Fatias' }, [['Item', 'Valor', 'Outro'], ['A', 3, 9], ['B', 1, 9]]);
  assert.equal(op.series.length, 1);
  assert.deepEqual(op.series[0].radius, ['35%', '68%']);
  assert.deepEqual(op.series[0].data, [{ name: 'A', value: 3 }, { name: 'B', value: 1 }]);
  assert.equal(op.tooltip.trigger, 'item');
  assert.deepEqual(op.legend, { type: 'scroll', bottom: 0 });
  assert.equal(op.xAxis, undefined);
});

const vendas = [
  ['Região', 'Produto', 'Valor'],
  ['Sul', 'Café', 10],
  ['Norte', 'Chá', 4],
  ['', 'Café', '6'],
  ['Sul', 'Chá', 'n/d'],
  [null, null, null],
  ['Norte', 'Café', 2],
];

test('dinâmica sem campo de coluna: uma linha por chave, em ordem, e o total geral', () => {
  const cab = cabecalhosDaDinamica(vendas);
  assert.deepEqual(tabelaDinamica(vendas, cab, 0, null, 2, 'Soma'), [
    ['Região', 'Soma de Valor'], ['(vazio)', 6], ['Norte', 6], ['Sul', 10], ['Total geral', 22],
  ]);
  assert.deepEqual(tabelaDinamica(vendas, cab, 0, null, 2, 'Contagem'), [
    ['Região', 'Contagem de Valor'], ['(vazio)', 1], ['Norte', 2], ['Sul', 2], ['Total geral', 5],
  ]);
  const agregados = [['Média', 5.5], ['Máximo', 10], ['Mínimo', 2]];
  for (const [funcao, total] of agregados) {
    const t = tabelaDinamica(vendas, cab, 0, null, 2, funcao);
    assert.deepEqual(t.at(-1), ['Total geral', total], funcao);
  }
});

test('dinâmica com campo de coluna: grade de chaves, totais por linha e por coluna', () => {
  const cab = cabecalhosDaDinamica(vendas);
  assert.deepEqual(tabelaDinamica(vendas, cab, 1, 0, 2, 'Soma'), [
    ['Soma de Valor', '(vazio)', 'Norte', 'Sul', 'Total geral'],
    ['Café', 6, 2, 10, 18],
    ['Chá', '', 4, '', 4],
    ['Total geral', 6, 6, 10, 22],
  ]);
});

test('dinâmica: chaves numéricas em ordem de número, textos pela ordem brasileira', () => {
  const dados = [['N', 'V'], [10, 1], [9, 1], ['2', 1], ['item 10', 1], ['item 9', 1], ['Ábaco', 1], ['zebra', 1]];
  const linhas = tabelaDinamica(dados, cabecalhosDaDinamica(dados), 0, null, 1, 'Soma').slice(1, -1).map((l) => l[0]);
  assert.deepEqual(linhas, ['2', '9', '10', 'Ábaco', 'item 9', 'item 10', 'zebra']);
  assert.throws(() => tabelaDinamica(dados, ['N', 'V'], 0, null, 1, 'Produto'), /função desconhecida/);
});

test('painel da dinâmica: cabeçalhos vazios nomeados, coluna de valores sugerida, nome da aba nova', () => {
  assert.deepEqual(cabecalhosDaDinamica([['A', '', null], [1, 2, 3]]), ['A', 'Coluna 2', 'Coluna 3']);
  assert.equal(colunaDeValoresSugerida(vendas), 2);
  assert.equal(colunaDeValoresSugerida([['a', 'b'], ['x', 'y']]), 1, 'no numeric column: the last one');
  assert.equal(nomeDaAbaDinamica(['Planilha1', 'Dinâmica 1', 'Dinâmica 3']), 'Dinâmica 2');
});

test('receita: abas com cabeçalho em estilo, valores tipados, larguras, tamanho e cabeçalho congelado', () => {
  const { dados, graficos } = pastaDaReceita({
    titulo: 'Gastos',
    abas: [
      { nome: 'Jan/Fev: [casa]?', colunas: ['Item', 'Valor', 'Pago'], linhas: [['Aluguel residencial do mês', 1500, true], 'x', ['Total', '=SUM(B2:B3)', null]] },
      { colunas: ['a'] },
    ],
  }, 1234);
  assert.equal(dados.id, 'wb1234');
  assert.equal(dados.name, 'Gastos');
  assert.deepEqual(dados.sheetOrder, ['s1', 's2']);
  assert.deepEqual(dados.styles.cab, { bl: 1, bg: { rgb: '#E8F3E8' } });
  const s1 = dados.sheets.s1;
  assert.equal(s1.name, 'Jan Fev   casa  ');
  assert.equal(dados.sheets.s2.name, 'Planilha2');
  assert.deepEqual(s1.cellData[0][0], { v: 'Item', t: 1, s: 'cab' });
  assert.deepEqual(s1.cellData[1], { 0: { v: 'Aluguel residencial do mês', t: 1 }, 1: { v: 1500, t: 2 }, 2: { v: 1, t: 3 } });
  assert.equal(s1.cellData[2], undefined, 'a row that is not an array is empty');
  assert.deepEqual(s1.cellData[3], { 0: { v: 'Total', t: 1 }, 1: { f: '=SUM(B2:B3)' } });
  // 8 × 26 characters + 24 = 232; "Valor" and "=SUM(B2:B3)" give 8 × 11 + 24 = 112; "Pago": the 70 px floor.
  assert.deepEqual(s1.columnData, { 0: { w: 232 }, 1: { w: 112 }, 2: { w: 70 } });
  assert.equal(s1.rowCount, 1000);
  assert.equal(s1.columnCount, 26);
  assert.deepEqual(s1.freeze, { xSplit: 0, ySplit: 1, startRow: 1, startColumn: 0 });
  assert.deepEqual(graficos, []);
});

test('receita: nomes de aba cortados em 31, repetidos recebem número, sem abas nada acontece', () => {
  assert.equal(nomeDeAba('x'.repeat(40), 0).length, 31);
  const { dados } = pastaDaReceita({ abas: [{ nome: 'Resumo' }, { nome: 'resumo' }, { nome: 'R'.repeat(31) }, { nome: 'R'.repeat(31) }] });
  assert.deepEqual(dados.sheetOrder.map((id) => dados.sheets[id].name), ['Resumo', 'resumo 2', 'R'.repeat(31), 'R'.repeat(29) + ' 2']);
  assert.equal(dados.name, 'Planilha');
  const grande = pastaDaReceita({ abas: [{ colunas: Array(30).fill('c'), linhas: Array(990).fill([1]) }] }).dados.sheets.s1;
  assert.equal(grande.rowCount, 1041);
  assert.equal(grande.columnCount, 35);
  assert.equal(pastaDaReceita({ titulo: 'x', abas: [] }), null);
  assert.equal(pastaDaReceita({ titulo: 'x' }), null);
});

test('receita com gráfico: a linha final de total fica de fora e o gráfico vai à direita das colunas', () => {
  const receita = (grafico, linhas) => pastaDaReceita({
    abas: [{ nome: 'A', colunas: ['x'] }, { nome: 'Contas', colunas: ['Mês', 'Luz', 'Água'], linhas }],
    grafico,
  }).graficos;
  const meses = [['jan', 1, 2], ['fev', 3, 4], ['Total geral', 4, 6]];
  assert.deepEqual(receita({ aba: 1, tipo: 'linhas', titulo: 'Contas', colunasValores: [2, 1] }, meses), [{
    aba: 's2', startRow: 0, endRow: 2, startColumn: 0, endColumn: 2, tipo: 'linhas', titulo: 'Contas',
    // Widths: "Total geral" gives 8 × 11 + 24 = 112, the others the 70 px floor: 46 + 252 + 30.
    x: 328, y: 40, w: 480, h: 300,
  }]);
  const casos = [
    { caso: 'soma em minúsculas', linhas: [['a', 1], ['b', 2], ['soma', 3]], fim: 2 },
    { caso: 'SUM e depois TOTAL', linhas: [['a', 1], ['b', 2], ['SUM', 3], ['TOTAL', 3]], fim: 2 },
    { caso: 'totalizador não é total', linhas: [['a', 1], ['Totalizador', 2]], fim: 2 },
    { caso: 'sobra uma linha de dados', linhas: [['Total', 1]], fim: 1 },
  ];
  for (const c of casos) {
    const [g] = receita({ aba: 1 }, c.linhas);
    assert.equal(g.endRow, c.fim, c.caso);
    assert.deepEqual([g.startColumn, g.endColumn, g.tipo], [0, 1, 'barras'], c.caso);
  }
  assert.deepEqual(receita({ aba: 5 }, meses), [], 'a sheet that does not exist gets no chart');
  const larga = pastaDaReceita({ abas: [{ colunas: Array(12).fill('coluna com nome comprido') }], grafico: {} }).graficos[0];
  assert.equal(larga.x, 900);
});

test('estado para a IA: abas visíveis, área usada, fórmulas, gráficos e seleção', () => {
  const dados = {
    sheetOrder: ['a', 'oculta', 'b'],
    sheets: {
      a: { id: 'a', name: 'Contas', cellData: { 0: { 0: { v: 'Item', t: 1 }, 2: { v: 1, t: 3 } }, 1: { 1: { v: 5, t: 2, f: '=2+3' }, 0: { p: { body: { dataStream: 'rico\r\n' } } } } } },
      oculta: { id: 'oculta', name: 'X', hidden: 1, cellData: { 0: { 0: { v: 1 } } } },
      b: { id: 'b', name: 'Vazia', cellData: {} },
    },
  };
  const estado = estadoDaPasta(dados, {
    ativa: 'b',
    selecao: { startRow: 0, endRow: 1, startColumn: 0, endColumn: 1 },
    formula: (id, l, c) => (id === 'a' && l === 1 && c === 2 ? '=A1' : ''),
    graficos: [{ aba: 'a' }, { aba: 'a' }, { aba: 'oculta' }],
  });
  assert.deepEqual(estado, {
    abas: [
      { nome: 'Contas', ativa: false, usado: 'A1:C2', celulas: [['Item', '', true], ['rico', '=2+3', '=A1']], graficos: 2 },
      { nome: 'Vazia', ativa: true, usado: '', celulas: [], graficos: 0 },
    ],
    selecao: 'A1:B2',
  });
  assert.equal(estadoDaPasta(dados, { ativa: 'a' }).selecao, null);
});

test('estado para a IA: no máximo 200 linhas e 40 colunas da área usada', () => {
  const estado = estadoDaPasta({ sheetOrder: ['s'], sheets: { s: { name: 'G', cellData: { 499: { 99: { v: 1 } } } } } }, { ativa: 's' });
  const [aba] = estado.abas;
  assert.equal(aba.usado, 'A1:CV500');
  assert.equal(aba.celulas.length, 200);
  assert.ok(aba.celulas.every((l) => l.length === 40));
});
