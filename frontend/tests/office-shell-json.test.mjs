// Reading the growing text of a model's JSON answer (the office page's live draft).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lerJsonIncompleto } from '../office/comum/json-incompleto.js';

const CASOS = [
  // invalid: nothing to read
  { nome: 'nada', texto: undefined, valor: null },
  { nome: 'vazio', texto: '', valor: null },
  { nome: 'sem chave', texto: 'o modelo está pensando', valor: null },
  { nome: 'só uma lista', texto: '[1, 2]', valor: null },
  // valid
  { nome: 'completo', texto: '{"a":1}', valor: { a: 1 } },
  { nome: 'com cerca antes e depois', texto: 'Aqui: ```json\n{"a":[1,2]}\n```', valor: { a: [1, 2] } },
  { nome: 'texto aberto', texto: '{"a":"xy', valor: { a: 'xy' } },
  { nome: 'termina numa barra invertida', texto: '{"a":"x\\', valor: { a: 'x' } },
  { nome: 'aspas escapadas', texto: '{"a":"x\\"y', valor: { a: 'x"y' } },
  { nome: 'vírgula no fim', texto: '{"a":1, ', valor: { a: 1 } },
  { nome: 'nome sem valor, aberto', texto: '{"a":1,"b', valor: { a: 1 } },
  { nome: 'nome sem valor, com dois-pontos', texto: '{"a":1,"b": ', valor: { a: 1 } },
  { nome: 'nome que abre o objeto', texto: '{"b":', valor: {} },
  { nome: 'título do primeiro slide pela metade', texto: '{"tipo":"apresentacao","slides":[{"titulo":"O Sist', valor: { tipo: 'apresentacao', slides: [{ titulo: 'O Sist' }] } },
  { nome: 'nome dentro de objeto numa lista', texto: '{"slides":[{"titulo', valor: { slides: [{}] } },
  { nome: 'texto no fim de uma lista é valor', texto: '{"l":["a","b', valor: { l: ['a', 'b'] } },
  { nome: 'lista com vírgula no fim', texto: '{"a":[1,2,', valor: { a: [1, 2] } },
  { nome: 'aninhado', texto: '{"a":{"b":[1,{"c":"d', valor: { a: { b: [1, { c: 'd' }] } } },
  { nome: 'chaves dentro de textos', texto: '{"a":"{[","b":"]', valor: { a: '{[', b: ']' } },
  // boundary: a broken literal is cut off at the comma before it
  { nome: 'literal pela metade', texto: '{"x":1,"a":tru', valor: { x: 1 } },
  { nome: 'número pela metade', texto: '{"z":0,"a":1.', valor: { z: 0 } },
  { nome: 'literal pela metade sem vírgula antes', texto: '{"a":tru', valor: null },
  { nome: 'cinco cortes bastam', texto: '{"a":1,"b":tru,"c":tru,"d":tru,"e":tru,"f":tru', valor: { a: 1 } },
  { nome: 'seis tentativas e desiste', texto: '{"a":1,"b":tru,"c":tru,"d":tru,"e":tru,"f":tru,"g":tru', valor: null },
];

test('lerJsonIncompleto lê o melhor valor de um JSON pela metade', () => {
  for (const c of CASOS) assert.deepEqual(lerJsonIncompleto(c.texto), c.valor, c.nome);
});

test('cada prefixo de uma receita dá null ou um objeto, e o texto inteiro dá a receita', () => {
  const receita = {
    tipo: 'planilha', titulo: 'Gastos "do mês"',
    abas: [{ nome: 'Jan', colunas: ['Item', 'Valor'], linhas: [['Aluguel', 1500.5], ['Luz \\ água', 230]] }],
    grafico: { aba: 0, tipo: 'pizza', colunaCategorias: 0, colunasValores: [1] },
  };
  const texto = JSON.stringify(receita, null, 1);
  let lidos = 0;
  for (let i = 0; i <= texto.length; i++) {
    const v = lerJsonIncompleto(texto.slice(0, i));
    assert.ok(v === null || (typeof v === 'object' && !Array.isArray(v)), `prefixo ${i}`);
    if (v) lidos++;
  }
  assert.ok(lidos > texto.length * 0.9, `só ${lidos} de ${texto.length} prefixos deram um valor`);
  assert.deepEqual(lerJsonIncompleto(texto), receita);
});
