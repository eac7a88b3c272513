// The spreadsheet editor's AI support in the real office page (Chromium): the state sent to the model, every
// action kind applied through the editor and undone, a failing action among good ones, and the AI edit bar end to
// end through a stand-in host.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
// The host stand-in: requests posted by the page land in __postados and are answered by __ponteOffice[op].
import { PONTE } from './office-pagina.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor, { antes: [PONTE, 'window.__qelSemImprimir = true;'] });
  pagina.on('console', (m) => { if (m.type() === 'error') (pagina.consoleErros ||= []).push(m.text()); });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha/editor.js'); });
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

const naPagina = (fn, arg) => pagina.evaluate(`(async () => {
  const api = window.__qelTeste.api();
  const P = window.__planilha;
  const wb = () => api.getActiveWorkbook();
  return (${fn})({ api, P, wb, T: window.__qelTeste }, ${JSON.stringify(arg ?? null)});
})()`);

// Every case starts from this workbook: "Contas" (active) with a small table, and an empty "Outra".
const BASE = {
  id: 'wbbase', name: 'Planilha', sheetOrder: ['c', 'o'], styles: {},
  sheets: {
    c: { id: 'c', name: 'Contas', rowCount: 1000, columnCount: 26, cellData: {
      0: { 0: { v: 'Mês', t: 1 }, 1: { v: 'Luz', t: 1 } },
      1: { 0: { v: 'jan', t: 1 }, 1: { v: 10, t: 2 } },
      2: { 0: { v: 'fev', t: 1 }, 1: { v: 15, t: 2 } },
    } },
    o: { id: 'o', name: 'Outra', rowCount: 1000, columnCount: 26, cellData: {} },
  },
};

async function recomecar() {
  await naPagina(({ P }, base) => P.trocarPasta(base, []), BASE);
}

// The values, formulas and style records of a range, with the sheet names and the active one.
const foto = (aba, intervalo) => naPagina(async ({ P, wb }, [a, i]) => {
  // The editor's own wait for its formulas (its engine computes in a worker).
  await P.calculado();
  const s = wb().getSheetByName(a);
  const r = s.getRange(i);
  return {
    abas: wb().getSheets().map((x) => x.getSheetName()),
    ativa: wb().getActiveSheet().getSheetName(),
    valores: r.getValues(),
    formulas: r.getFormulas(),
    estilos: r.getCellDatas().map((l) => l.map((c) => {
      const st = c?.s;
      return typeof st === 'string' ? wb().save().styles[st] ?? null : st ?? null;
    })),
  };
}, [aba, intervalo]);

const aplicar = (acoes) => naPagina(({ P }, a) => P.aplicar(a), acoes);
const desfazer = () => naPagina(({ P }) => P.desfazer());
const status = () => pagina.evaluate(() => document.getElementById('status').textContent);

test('estado: abas visíveis com a área usada, fórmulas, gráficos e a seleção', async () => {
  await recomecar();
  const estado = await naPagina(({ P, wb, T }) => {
    const s = wb().getSheetByName('Contas');
    s.getRange('C2').setValue({ f: '=B2*2' });
    T.grafico({ startRow: 0, endRow: 2, startColumn: 0, endColumn: 1 });
    s.getRange('A1:B2').activate();
    return P.estado();
  });
  assert.deepEqual(estado, {
    abas: [
      { nome: 'Contas', ativa: true, usado: 'A1:C3', celulas: [['Mês', 'Luz', ''], ['jan', 10, '=B2*2'], ['fev', 15, '']], graficos: 1 },
      { nome: 'Outra', ativa: false, usado: '', celulas: [], graficos: 0 },
    ],
    selecao: 'A1:B2',
  });
});

test('valores: a partir da célula, linhas completadas, fórmulas, vazios; aba desconhecida é a ativa', async () => {
  await recomecar();
  await aplicar([
    { tipo: 'valores', aba: 'Outra', celula: 'b2', valores: [[1, '=B2*2', null], ['x'], 5] },
    { tipo: 'valores', aba: 'Não existe', celula: 'D1', valores: [['aqui']] },
    { tipo: 'valores', celula: 'nada', valores: [['Mês novo', '']] },
    { tipo: 'valores', aba: 'Outra', celula: 'A9', valores: [] },
  ]);
  const outra = await foto('Outra', 'A1:D4');
  assert.deepEqual(outra.valores, [
    [null, null, null, null], [null, 1, 2, null], [null, 'x', null, null], [null, 5, null, null],
  ]);
  assert.equal(outra.formulas[1][2], '=B2*2');
  assert.equal(outra.ativa, 'Contas');
  const contas = await foto('Contas', 'A1:D1');
  assert.deepEqual(contas.valores, [['Mês novo', null, null, 'aqui']], 'an invalid cell writes from A1; "" empties');
  assert.equal(await status(), 'Alterações não salvas');
  await desfazer();
  assert.deepEqual((await foto('Outra', 'A1:D4')).valores.flat().filter((v) => v !== null), []);
  assert.deepEqual((await foto('Contas', 'A1:D1')).valores, [['Mês', 'Luz', null, null]]);
});

test('nova_aba: Nova, Nova 2 e nome tomado com número; a última fica ativa com os valores desde A1', async () => {
  await recomecar();
  await aplicar([
    { tipo: 'nova_aba' },
    { tipo: 'nova_aba', valores: [['a', 'b']] },
    { tipo: 'nova_aba', nome: 'Contas', celula: 'C5', valores: [[7], [8]] },
  ]);
  const r = await foto('Contas 2', 'A1:A2');
  assert.deepEqual(r.abas, ['Contas', 'Outra', 'Nova', 'Nova 2', 'Contas 2']);
  assert.equal(r.ativa, 'Contas 2');
  assert.deepEqual(r.valores, [[7], [8]]);
  assert.deepEqual((await foto('Nova 2', 'A1:B1')).valores, [['a', 'b']]);
  const tamanho = await naPagina(({ wb }) => { const s = wb().getSheetByName('Nova'); return [s.getMaxRows(), s.getMaxColumns()]; });
  assert.deepEqual(tamanho, [1000, 26]);
  await desfazer();
  assert.deepEqual((await foto('Contas', 'A1')).abas, ['Contas', 'Outra']);
});

test('estilo: negrito, itálico, cores, tamanho, alinhamento e formato; intervalo inválido não faz nada', async () => {
  await recomecar();
  await aplicar([
    { tipo: 'estilo', aba: 'Contas', intervalo: 'B2:B3', negrito: true, italico: false, cor: '#ff0000', fundo: 'rgb(0, 255, 0)', tamanho: 16, alinhamento: 'centro', formato: '0.00' },
    { tipo: 'estilo', aba: 'Contas', intervalo: 'A1', italico: true, alinhamento: 'de lado' },
    { tipo: 'estilo', aba: 'Contas', intervalo: 'A1:', negrito: true },
  ]);
  const r = await foto('Contas', 'A1:B3');
  const b2 = r.estilos[1][1];
  assert.equal(b2.bl, 1);
  assert.equal(b2.it, 0);
  assert.equal(b2.cl.rgb.toUpperCase(), '#FF0000');
  assert.equal(b2.bg.rgb.toUpperCase(), '#00FF00');
  assert.equal(b2.fs, 16);
  assert.equal(b2.ht, 2);
  assert.equal(b2.n?.pattern, '0.00');
  assert.deepEqual(r.estilos[2][1], b2, 'the whole range');
  assert.equal(r.estilos[0][0].it, 1);
  assert.equal(r.estilos[0][0].ht, 1, 'any other word aligns left');
  assert.notEqual(r.estilos[0][0].bl, 1);
  await desfazer();
  const depois = await foto('Contas', 'A1:B3');
  assert.deepEqual(depois.estilos.flat().filter(Boolean), []);
});

test('grafico: na aba da ação, que fica ativa, tipo inválido vira barras, posições em escada', async () => {
  await recomecar();
  await naPagina(({ api, wb }) => wb().getSheetByName('Outra').getRange('A1:B3').setValues([['k', 'v'], ['a', 1], ['b', 2]]));
  await aplicar([
    { tipo: 'grafico', aba: 'Outra', intervalo: 'A1:B3', grafico: 'radar', titulo: 'Primeiro' },
    { tipo: 'grafico', aba: 'Outra', intervalo: 'B3:A1', grafico: 'pizza' },
  ]);
  const r = await naPagina(({ wb, T }) => ({ ativa: wb().getActiveSheet().getSheetName(), graficos: T.graficos(), id: wb().getSheetByName('Outra').getSheetId() }));
  assert.equal(r.ativa, 'Outra');
  assert.deepEqual(r.graficos, [
    { aba: r.id, startRow: 0, endRow: 2, startColumn: 0, endColumn: 1, tipo: 'barras', titulo: 'Primeiro', x: 520, y: 60, w: 480, h: 300 },
    { aba: r.id, startRow: 0, endRow: 2, startColumn: 0, endColumn: 1, tipo: 'pizza', titulo: '', x: 544, y: 84, w: 480, h: 300 },
  ]);
  assert.deepEqual(await pagina.evaluate(() => [...document.querySelectorAll('.qel-grafico')].map((p) => p.style.display)), ['', '']);
  await desfazer();
  assert.deepEqual(await naPagina(({ T }) => T.graficos()), []);
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('.qel-grafico').length), 0);
});

test('limpar e largura; uma ação que falha é registrada e as outras seguem; tipos desconhecidos são ignorados', async () => {
  await recomecar();
  await naPagina(({ wb }) => wb().getSheetByName('Contas').getRange('A1:B1').setFontWeight('bold'));
  const antes = (pagina.consoleErros || []).length;
  await aplicar([
    { tipo: 'limpar', intervalo: 'não é intervalo' },
    { tipo: 'limpar', aba: 'Contas', intervalo: 'A1:B2' },
    { tipo: 'texto', slide: 1 },
    { tipo: 'largura', aba: 'Contas', coluna: 'C', pixels: 140 },
    { tipo: 'largura', aba: 'Contas', coluna: 'd', pixels: 'muito' },
    { tipo: 'largura', aba: 'Contas', pixels: 60 },
    { tipo: 'largura', aba: 'Contas', coluna: '1', pixels: 60 },
  ]);
  const erros = (pagina.consoleErros || []).slice(antes);
  assert.equal(erros.filter((e) => e.startsWith('ação da IA falhou')).length, 2, erros.join('\n'));
  const r = await foto('Contas', 'A1:B3');
  assert.deepEqual(r.valores, [[null, null], [null, null], ['fev', 15]]);
  assert.deepEqual(r.estilos.flat().filter(Boolean), [], 'formats are cleared too');
  const larguras = await naPagina(({ wb }) => { const s = wb().getSheetByName('Contas'); return [0, 2, 3].map((c) => s.getColumnWidth(c)); });
  assert.deepEqual(larguras, [60, 140, 100]);
  await desfazer();
  const volta = await foto('Contas', 'A1:B1');
  assert.deepEqual(volta.valores, [['Mês', 'Luz']]);
  assert.equal(volta.estilos[0][0].bl, 1);
  // Undo is one level: a second call changes nothing.
  await desfazer();
  assert.deepEqual((await foto('Contas', 'A1:B1')).valores, [['Mês', 'Luz']]);
});

test('barra de IA: o pedido leva o estado, as ações são aplicadas e "Desfazer" volta atrás', async () => {
  await recomecar();
  await pagina.evaluate(() => {
    window.__postados = [];
    window.__ponteOffice.ia_editar = () => ({ dados: { resposta: 'Pus o título em negrito.', acoes: [{ tipo: 'valores', aba: 'Contas', celula: 'A1', valores: [['Mês!']] }] } });
  });
  await pagina.click('.botao-ia');
  await pagina.fill('.barra-ia input', 'põe um ponto de exclamação');
  await pagina.press('.barra-ia input', 'Enter');
  await pagina.waitForSelector('.resposta-ia');
  const pedido = await pagina.evaluate(() => JSON.parse(window.__postados.find((t) => t.includes('"ia_editar"')).slice('qel-office:'.length)));
  assert.equal(pedido.tipo, 'planilha');
  assert.equal(pedido.pedido, 'põe um ponto de exclamação');
  assert.equal(pedido.estado.abas[0].celulas[0][0], 'Mês');
  assert.equal(await pagina.textContent('.resposta-ia p'), 'Pus o título em negrito.');
  assert.deepEqual((await foto('Contas', 'A1')).valores, [['Mês!']]);
  await pagina.click('.resposta-ia button:has-text("Desfazer")');
  await pagina.waitForFunction(() => document.getElementById('aviso')?.textContent === 'Desfeito');
  assert.deepEqual((await foto('Contas', 'A1')).valores, [['Mês']]);
  assert.deepEqual(pagina.erros, []);
});
