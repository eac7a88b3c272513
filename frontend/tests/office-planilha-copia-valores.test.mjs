// The save's slice-at-a-time copy of a workbook's data (office/planilha/copia.js) against the sheet library's own
// deep copy, on the kinds of value a snapshot can hold, at the levels copied a member at a time and below them:
// the same members in the same order, holes kept as holes, dates and patterns anew, prototypes kept, nothing shared.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Tools } from '@univerjs/core';
import { copiaDaPasta } from '../office/planilha/copia.js';

class Estilo { constructor() { this.bl = 1; } }

// The same value at every depth from the workbook down to below the levels gone through a member at a time.
function emCadaNivel(valor) {
  return { raso: valor, sheets: { s1: { valor, cellData: { 0: { 0: { v: valor, lista: [valor] } } } } } };
}

const CASOS = {
  'buracos no meio e no fim de uma lista': () => [1, , 3, , ],
  'lista com undefined e null de verdade': () => [undefined, null, 0, '', false],
  'data e expressão regular': () => ({ d: new Date(Date.UTC(2026, 11, 25)), r: /a+b/gi }),
  'objeto sem protótipo e objeto de uma classe': () => ({ nada: Object.assign(Object.create(null), { x: 1 }), e: new Estilo() }),
  'ordem das chaves, números e textos': () => ({ b: 1, 10: 'dez', a: 2, 2: 'dois' }),
  'lista grande (mais membros que uma fatia)': () => Array.from({ length: 700 }, (_, i) => (i % 3 ? { i } : [i])),
};

const modeloDe = (dados) => ({ getSnapshot: () => dados, getUnitId: () => 'u', type: 2 });
const recursos = { getResources: () => [{ name: 'r', data: '{}' }] };

for (const [nome, fazer] of Object.entries(CASOS)) {
  test(`cópia em fatias = cópia da biblioteca: ${nome}`, async () => {
    const dados = emCadaNivel(fazer());
    let pausas = 0;
    const copia = await copiaDaPasta(modeloDe(dados), recursos, async () => { pausas++; });
    const esperado = Tools.deepClone(dados);
    esperado.resources = recursos.getResources();
    const igual = (a, b, caminho) => {
      if (a === null || typeof a !== 'object') return assert.ok(Object.is(a, b), caminho);
      assert.equal(Object.prototype.toString.call(a), Object.prototype.toString.call(b), caminho);
      assert.equal(Object.getPrototypeOf(a), Object.getPrototypeOf(b), caminho);
      if (a instanceof Date || a instanceof RegExp) return assert.equal(String(a), String(b), caminho);
      assert.deepEqual(Reflect.ownKeys(a), Reflect.ownKeys(b), caminho);
      for (const k of Reflect.ownKeys(a)) igual(a[k], b[k], `${caminho}.${String(k)}`);
    };
    igual(copia, esperado, 'pasta');
    // Nothing of the copy is the workbook's own.
    const vivos = new Set();
    const juntar = (v) => { if (v && typeof v === 'object' && !vivos.has(v)) { vivos.add(v); Reflect.ownKeys(v).forEach((k) => juntar(v[k])); } };
    juntar(dados);
    const compartilhado = (v) => v && typeof v === 'object' && (vivos.has(v) || Reflect.ownKeys(v).some((k) => compartilhado(v[k])));
    assert.equal(compartilhado(copia), false);
    if (nome.startsWith('lista grande')) assert.ok(pausas > 0, 'uma lista longa dá a vez à página');
  });
}
