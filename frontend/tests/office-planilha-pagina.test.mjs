// The spreadsheet editor in the real office page (Chromium): buttons, recipe to workbook, .xlsx round trips with
// charts, the AI state and every action kind applied and undone, the pivot table, the chart panel, printing and
// saving. The module is imported once more inside the page (same address, same instance) to call its exports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import ExcelJS from 'exceljs';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';

let servidor;
let navegador;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// A host stand-in for the AI edit bar: requests posted by the page are kept in __postados and answered by
// __ponteOffice[op] (a function of the request giving {dados} or {erro}).
const PONTE = `(() => {
  window.__postados = [];
  window.__ponteOffice = {};
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage(texto) {
    window.__postados.push(texto);
    if (!String(texto).startsWith('qel-office:')) return;
    const pedido = JSON.parse(String(texto).slice('qel-office:'.length));
    const h = window.__ponteOffice[pedido.op];
    if (h) Promise.resolve().then(() => h(pedido)).then((r) => window.__qelOffice({ id: pedido.id, ...r }));
  } };
})();`;

async function abrirPlanilha({ fragmento = '', ponte = false, semPicker = false } = {}) {
  const antes = ['window.__qelSemImprimir = true;'];
  if (ponte) antes.push(PONTE);
  if (semPicker) antes.push('delete window.showSaveFilePicker; delete window.showOpenFilePicker;');
  const pagina = await abrirPagina(navegador, servidor, { antes, largura: 1280, altura: 800 });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste${fragmento}`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha.js'); });
  return pagina;
}

// Runs `fn` in the page with the workbook's programming interface at hand.
const naPagina = (pagina, fn, arg) => pagina.evaluate(`(async () => {
  const api = window.__qelTeste.api();
  const wb = api.getActiveWorkbook();
  const P = window.__planilha;
  return (${fn})({ api, wb, P, T: window.__qelTeste }, ${JSON.stringify(arg ?? null)});
})()`);

const status = (pagina) => pagina.evaluate(() => document.getElementById('status').textContent);
const aviso = (pagina) => pagina.evaluate(() => document.getElementById('aviso')?.textContent ?? '');
const esperarAviso = (pagina, texto) => pagina.waitForFunction((t) => document.getElementById('aviso')?.textContent.startsWith(t), texto);

test('início: os botões da barra, a pasta vazia e tudo salvo', async () => {
  const pagina = await abrirPlanilha();
  try {
    const botoes = await pagina.evaluate(() => [...document.querySelectorAll('#acoes .botao-office')].map((b) => [b.textContent, b.title]));
    assert.deepEqual(botoes, [
      ['Abrir', 'Abrir planilha do Excel (Ctrl+O)'],
      ['Salvar', 'Salvar como .xlsx (Ctrl+S)'],
      ['Salvar como', ''],
      ['Gráfico', 'Gráfico com as células selecionadas'],
      ['Tabela dinâmica', 'Resumir as células selecionadas (a 1ª linha são os títulos)'],
      ['Imprimir / PDF', 'Imprimir ou salvar em PDF (Ctrl+P)'],
    ]);
    assert.equal(await pagina.evaluate(() => document.querySelectorAll('#acoes .separador-office').length), 2);
    const pasta = await naPagina(pagina, ({ wb }) => {
      const d = wb.save();
      const s = d.sheets[d.sheetOrder[0]];
      return [d.sheetOrder, s.name, s.rowCount, s.columnCount, wb.getName()];
    });
    assert.deepEqual(pasta, [['s1'], 'Planilha1', 1000, 26, 'Planilha']);
    assert.equal(await status(pagina), 'Tudo salvo');
    // Without a host there is no AI edit bar.
    assert.equal(await pagina.evaluate(() => [...document.querySelectorAll('#acoes button')].some((b) => b.textContent === 'IA')), false);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

const RECEITA = {
  tipo: 'planilha',
  titulo: 'Gastos da casa',
  abas: [{
    nome: 'Gastos',
    colunas: ['Mês', 'Luz', 'Água'],
    linhas: [['jan', 120, 80], ['fev', 100, 90], ['Total geral', '=SUM(B2:B3)', '=SUM(C2:C3)']],
  }, { nome: 'Notas', colunas: ['Texto'], linhas: [['ok']] }],
  grafico: { aba: 0, tipo: 'linhas', titulo: 'Por mês', colunaCategorias: 0, colunasValores: [1, 2] },
};

test('receita pelo endereço: abas, cabeçalho em negrito, fórmulas calculadas e o gráfico sem a linha de total', async () => {
  const pagina = await abrirPlanilha({ fragmento: '#receita=' + encodeURIComponent(JSON.stringify(RECEITA)) });
  try {
    await pagina.waitForFunction(() => document.getElementById('nome').value === 'Gastos da casa');
    assert.equal(await status(pagina), 'Alterações não salvas');
    const r = await naPagina(pagina, ({ wb, T }) => {
      const s = wb.getSheetByName('Gastos');
      return {
        abas: wb.getSheets().map((x) => x.getSheetName()),
        nomeDaPasta: wb.getName(),
        negrito: s.getRange('A1').getFontWeight?.() ?? s.getRange('A1').getCellStyleData()?.bl,
        fundo: s.getRange('B1').getBackground(),
        total: s.getRange('B4').getValue(),
        formula: s.getRange('B4').getFormula(),
        graficos: T.graficos(),
        idDaAba: s.getSheetId(),
      };
    });
    assert.deepEqual(r.abas, ['Gastos', 'Notas']);
    assert.equal(r.nomeDaPasta, 'Gastos da casa');
    assert.ok(r.negrito === 'bold' || r.negrito === 1, `header bold: ${r.negrito}`);
    assert.equal(r.fundo.toUpperCase(), '#E8F3E8');
    assert.equal(r.total, 220);
    assert.equal(r.formula, '=SUM(B2:B3)');
    assert.equal(r.graficos.length, 1);
    assert.deepEqual({ ...r.graficos[0], x: undefined }, {
      aba: r.idDaAba, startRow: 0, endRow: 2, startColumn: 0, endColumn: 2, tipo: 'linhas', titulo: 'Por mês',
      x: undefined, y: 40, w: 480, h: 300,
    });
    const painel = await pagina.evaluate(() => [...document.querySelectorAll('.qel-grafico')].map((p) => [p.textContent, p.style.display]));
    assert.deepEqual(painel, [['Por mês×', '']]);
    await pagina.screenshot({ path: process.env.QEL_CAPTURAS ? `${process.env.QEL_CAPTURAS}/planilha-receita.png` : undefined });
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('.xlsx pela página: dois gráficos voltam nas suas posições e os outros programas veem figuras', async () => {
  const pagina = await abrirPlanilha();
  try {
    await naPagina(pagina, ({ P, T }, receita) => {
      P.deReceita(receita);
      T.grafico({ startRow: 0, endRow: 2, startColumn: 0, endColumn: 1, tipo: 'pizza', titulo: 'Luz', x: 300, y: 200, w: 360, h: 240 });
    }, RECEITA);
    const bytes = await naPagina(pagina, async ({ T }) => Array.from(await T.exportar()));
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.load(Buffer.from(bytes));
    assert.equal(wb.creator, 'Qel Office');
    assert.deepEqual(wb.worksheets.map((w) => [w.name, w.state]), [['Gastos', 'visible'], ['Notas', 'visible'], ['_qel', 'veryHidden']]);
    assert.equal(wb.getWorksheet('Gastos').getImages().length, 2);
    assert.deepEqual(wb.getWorksheet('Gastos').getCell('B4').value, { formula: 'SUM(B2:B3)', result: 220 });
    const lista = JSON.parse(wb.getWorksheet('_qel').getCell('A1').value).graficos;
    assert.deepEqual(lista.map((g) => [g.aba, g.tipo, g.x, g.y, g.w, g.h]), [['s1', 'linhas', 412, 40, 480, 300], ['s1', 'pizza', 300, 200, 360, 240]]);

    // Opened again in a fresh page: the same workbook and both charts where they were, shown as saved.
    const outra = await abrirPlanilha();
    try {
      const r = await naPagina(outra, async ({ wb: _, T, api }, b) => {
        await T.importar(new Uint8Array(b));
        const wb = api.getActiveWorkbook();
        return {
          abas: wb.getSheets().map((s) => s.getSheetName()),
          b4: wb.getSheetByName('Gastos').getRange('B4').getValue(),
          graficos: T.graficos().map((g) => [g.aba, g.tipo, g.titulo, g.x, g.y, g.w, g.h]),
          paineis: [...document.querySelectorAll('.qel-grafico')].map((p) => [p.style.left, p.style.top, p.style.display]),
          nome: document.getElementById('nome').value,
          status: document.getElementById('status').textContent,
        };
      }, bytes);
      assert.deepEqual(r.abas, ['Gastos', 'Notas']);
      assert.equal(r.b4, 220);
      assert.deepEqual(r.graficos, [['s1', 'linhas', 'Por mês', 412, 40, 480, 300], ['s1', 'pizza', 'Luz', 300, 200, 360, 240]]);
      assert.deepEqual(r.paineis, [['412px', '40px', ''], ['300px', '200px', '']]);
      assert.equal(r.nome, 'teste.xlsx');
      assert.equal(r.status, 'Tudo salvo');
      assert.deepEqual(outra.erros, []);
    } finally {
      await outra.fechar();
    }
  } finally {
    await pagina.fechar();
  }
});

test('gráficos só na sua aba; apagar pelo cabeçalho tira o gráfico e marca alterado', async () => {
  const pagina = await abrirPlanilha();
  try {
    await naPagina(pagina, ({ P }, receita) => P.deReceita(receita), RECEITA);
    await naPagina(pagina, ({ wb }) => { wb.setActiveSheet(wb.getSheetByName('Notas')); });
    await pagina.waitForFunction(() => document.querySelector('.qel-grafico').style.display === 'none');
    await naPagina(pagina, ({ wb }) => { wb.setActiveSheet(wb.getSheetByName('Gastos')); });
    await pagina.waitForFunction(() => document.querySelector('.qel-grafico').style.display === '');
    await naPagina(pagina, () => window.__planilha.trocarPasta(window.__qelTeste.api().getActiveWorkbook().save(), window.__qelTeste.graficos()));
    assert.equal(await status(pagina), 'Tudo salvo');
    await pagina.click('.qel-grafico-apagar');
    assert.equal(await pagina.evaluate(() => document.querySelectorAll('.qel-grafico').length), 0);
    assert.deepEqual(await naPagina(pagina, ({ T }) => T.graficos()), []);
    assert.equal(await status(pagina), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});
