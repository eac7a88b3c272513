// The spreadsheet editor in the real office page (Chromium): buttons, recipe to workbook, .xlsx round trips with
// charts, the AI state and every action kind applied and undone, the pivot table, the chart panel, printing and
// saving. The module is imported once more inside the page (same address, same instance) to call its exports.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import ExcelJS from 'exceljs';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
// The host stand-in: requests posted by the page land in __postados and are answered by __ponteOffice[op].
import { PONTE } from './office-pagina.mjs';

let servidor;
let navegador;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function abrirPlanilha({ fragmento = '', ponte = false, semPicker = false } = {}) {
  const antes = ['window.__qelSemImprimir = true;'];
  if (ponte) antes.push(PONTE);
  if (semPicker) antes.push('delete window.showSaveFilePicker; delete window.showOpenFilePicker;');
  const pagina = await abrirPagina(navegador, servidor, { antes, largura: 1280, altura: 800 });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste${fragmento}`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha/editor.js'); });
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

test('a página só se diz pronta quando o editor terminou de se montar (o fim do seu ciclo de vida)', async () => {
  // The editor's lifecycle stage at the moment the page says it is ready.
  const vigia = `new MutationObserver(() => {
    if (document.documentElement.dataset.qelPronto && window.__estagioAoFicarPronta === undefined)
      window.__estagioAoFicarPronta = window.__qelTeste?.api().getCurrentLifecycleStage() ?? null;
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-qel-pronto'] });`;
  const pagina = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;', vigia] });
  try {
    await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha`);
    // Its first drawing comes some seconds before the end of its set-up: the page is not ready then.
    await pagina.waitForFunction(() => window.__qelTeste && window.__qelTeste.api().getCurrentLifecycleStage() >= 2, null, { timeout: 60000 });
    if (await pagina.evaluate(() => window.__qelTeste.api().getCurrentLifecycleStage()) < 3) {
      assert.equal(await pagina.evaluate(() => document.documentElement.dataset.qelPronto ?? null), null);
    }
    await pagina.waitForFunction(() => document.documentElement.dataset.qelPronto, null, { timeout: 60000 });
    assert.equal(await pagina.evaluate(() => document.documentElement.dataset.qelPronto), 'sim');
    assert.equal(await pagina.evaluate(() => window.__estagioAoFicarPronta), 3);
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
    const r = await naPagina(pagina, async ({ wb, T, P }) => {
      // The editor's own wait for its formulas (its engine computes in a worker).
      await P.calculado();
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

// On a busy machine the engine begins a new workbook's calculation seconds after the workbook is made, later than
// its own wait looks for one (half a second): a file saved then must still carry the formulas' results.
test('salvar logo depois de abrir: o arquivo leva os resultados das fórmulas mesmo quando o cálculo começa tarde', async () => {
  const pagina = await abrirPlanilha();
  try {
    const r = await naPagina(pagina, async ({ api, P, T }, receita) => {
      // The engine's wait, as it ends when no calculation has begun by its deadline.
      const formula = Object.getPrototypeOf(api.getFormula());
      const esperar = formula.onCalculationResultApplied;
      formula.onCalculationResultApplied = () => Promise.resolve();
      try {
        // The workbook before it was just made too: the end of its calculation is not the new one's.
        P.deReceita({ ...receita, abas: receita.abas.slice(1), grafico: undefined });
        P.deReceita(receita);
        return Array.from(await T.exportar());
      } finally {
        formula.onCalculationResultApplied = esperar;
      }
    }, RECEITA);
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.load(Buffer.from(r));
    const aba = wb.getWorksheet('Gastos');
    assert.deepEqual([aba.getCell('B4').value, aba.getCell('C4').value],
      [{ formula: 'SUM(B2:B3)', result: 220 }, { formula: 'SUM(C2:C3)', result: 170 }]);
    assert.deepEqual(pagina.erros, []);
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

    // Dragging the header moves the chart (never above or left of the sheet) and marks the file when released. The
    // chart layer follows the new workbook's canvas for some frames: wait until the header stands still.
    await pagina.waitForFunction(() => {
      const r = document.querySelector('.qel-grafico-cabeca').getBoundingClientRect();
      const k = `${r.x},${r.y}`;
      const parado = window.__caixaAnterior === k;
      window.__caixaAnterior = k;
      return parado;
    }, null, { polling: 250 });
    const cabeca = await pagina.locator('.qel-grafico-cabeca').boundingBox();
    const [x0, y0] = [cabeca.x + 60, cabeca.y + cabeca.height / 2];
    await pagina.mouse.move(x0, y0);
    await pagina.mouse.down();
    await pagina.mouse.move(x0 + 50, y0 + 30, { steps: 4 });
    assert.equal(await status(pagina), 'Tudo salvo', 'not before the release');
    await pagina.mouse.up();
    assert.equal(await status(pagina), 'Alterações não salvas');
    const [movido] = await naPagina(pagina, ({ T }) => T.graficos());
    assert.deepEqual([movido.x, movido.y], [412 + 50, 40 + 30]);
    const cabeca2 = await pagina.locator('.qel-grafico-cabeca').boundingBox();
    await pagina.mouse.move(cabeca2.x + 60, cabeca2.y + cabeca2.height / 2);
    await pagina.mouse.down();
    await pagina.mouse.move(1, 1, { steps: 4 });
    await pagina.mouse.up();
    const [noCanto] = await naPagina(pagina, ({ T }) => T.graficos());
    assert.deepEqual([noCanto.x, noCanto.y], [0, 0]);
    assert.deepEqual(await pagina.evaluate(() => [document.querySelector('.qel-grafico').style.left, document.querySelector('.qel-grafico').style.top]), ['0px', '0px']);

    // The panel's resize handle changes its size: the chart follows and the configuration keeps the new size.
    await pagina.evaluate(() => Object.assign(document.querySelector('.qel-grafico').style, { width: '400px', height: '250px' }));
    await pagina.waitForFunction(() => { const [g] = window.__qelTeste.graficos(); return g.w === 400 && g.h === 250; });
    await pagina.waitForFunction(() => document.querySelector('.qel-grafico-corpo canvas')?.style.width === '398px');

    await pagina.click('.qel-grafico-apagar');
    assert.equal(await pagina.evaluate(() => document.querySelectorAll('.qel-grafico').length), 0);
    assert.deepEqual(await naPagina(pagina, ({ T }) => T.graficos()), []);
    assert.equal(await status(pagina), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});

const PEDIDOS = [
  ['Região', 'Produto', 'Valor'], ['Sul', 'Café', 10], ['Norte', 'Chá', 4], ['', 'Café', 6], ['Sul', 'Chá', 1],
];

test('tabela dinâmica: aba nova com a grade, cabeçalho em verde, total em negrito, aba ativa e aviso', async () => {
  const pagina = await abrirPlanilha();
  try {
    const r = await naPagina(pagina, ({ wb, T }, dados) => {
      wb.getActiveSheet().getRange(0, 0, dados.length, 3).setValues(dados);
      const primeira = T.dinamica('A1:C5', 0, null, 2, 'Soma');
      wb.setActiveSheet(wb.getSheets()[0]);
      const segunda = T.dinamica('A1:C5', 1, 0, 2, 'Contagem');
      const s = wb.getSheetByName(primeira);
      const estilo = (a1) => s.getRange(a1).getCellStyleData();
      return {
        nomes: [primeira, segunda],
        ativa: wb.getActiveSheet().getSheetName(),
        grade: s.getRange('A1:B5').getValues(),
        outra: wb.getSheetByName(segunda).getRange('A1:E4').getValues(),
        cabecalho: estilo('A1'), total: estilo('A5'), meio: estilo('A2'),
        tamanho: [s.getMaxRows(), s.getMaxColumns()],
        aviso: document.getElementById('aviso').textContent,
      };
    }, PEDIDOS);
    assert.deepEqual(r.nomes, ['Dinâmica 1', 'Dinâmica 2']);
    assert.equal(r.ativa, 'Dinâmica 2');
    assert.deepEqual(r.grade, [['Região', 'Soma de Valor'], ['(vazio)', 6], ['Norte', 4], ['Sul', 11], ['Total geral', 21]]);
    assert.deepEqual(r.outra, [
      ['Contagem de Valor', '(vazio)', 'Norte', 'Sul', 'Total geral'], ['Café', 1, 0, 1, 2], ['Chá', 0, 1, 1, 2], ['Total geral', 1, 1, 2, 4],
    ]);
    assert.equal(r.cabecalho.bl, 1);
    assert.equal(r.cabecalho.bg.rgb.toUpperCase(), '#E8F3E8');
    assert.equal(r.total.bl, 1);
    assert.ok(!r.meio?.bl);
    assert.deepEqual(r.tamanho, [100, 26]);
    assert.equal(r.aviso, 'Tabela dinâmica criada na aba "Dinâmica 2"');
    assert.equal(await status(pagina), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});

test('botões Gráfico e Tabela dinâmica: avisos sem seleção adequada, painéis que criam e fecham', async () => {
  const pagina = await abrirPlanilha();
  try {
    await naPagina(pagina, ({ wb }, dados) => {
      const s = wb.getActiveSheet();
      s.getRange(0, 0, dados.length, 3).setValues(dados);
      s.getRange('B2').activate();
    }, PEDIDOS);
    await pagina.click('#acoes .botao-office:has-text("Gráfico")');
    assert.equal(await aviso(pagina), 'Selecione as células do gráfico primeiro (com os títulos, se tiver).');
    await naPagina(pagina, ({ wb }) => wb.getActiveSheet().getRange('A1:C1').activate());
    await pagina.click('#acoes .botao-office:has-text("Tabela dinâmica")');
    assert.equal(await aviso(pagina), 'Selecione a tabela inteira, com a linha de títulos em cima.');

    // The chart panel: kinds, title, "Criar" at 120 + 24 n, 80 + 24 n; a press on the dim background closes it.
    await naPagina(pagina, ({ wb }) => wb.getActiveSheet().getRange('A1:C5').activate());
    await pagina.click('#acoes .botao-office:has-text("Gráfico")');
    const painel = await pagina.evaluate(() => {
      const d = document.querySelector('.qel-dialogo');
      return [d.querySelector('h3').textContent, d.querySelector('p').textContent,
        [...d.querySelectorAll('.qel-dialogo-tipos button')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
        d.querySelector('input').placeholder, [...d.querySelectorAll('.qel-dialogo-botoes button')].map((b) => b.textContent)];
    });
    assert.deepEqual(painel, ['Novo gráfico',
      'Com as células selecionadas. A 1ª linha vira o nome das séries e a 1ª coluna vira as categorias, se forem texto.',
      [['Barras', 'true'], ['Linhas', 'false'], ['Área', 'false'], ['Pizza', 'false']], 'Opcional', ['Cancelar', 'Criar']]);
    await pagina.mouse.click(5, 400);
    assert.equal(await pagina.evaluate(() => document.querySelectorAll('.qel-dialogo').length), 0);
    await pagina.click('#acoes .botao-office:has-text("Gráfico")');
    await pagina.click('.qel-dialogo-tipos button:has-text("Área")');
    await pagina.fill('.qel-dialogo input', 'Pedidos');
    await pagina.click('.qel-dialogo-botoes button:has-text("Criar")');
    const graficos = await naPagina(pagina, ({ T }) => T.graficos().map((g) => [g.tipo, g.titulo, g.x, g.y, g.w, g.h, g.startRow, g.endRow, g.startColumn, g.endColumn]));
    assert.deepEqual(graficos, [['area', 'Pedidos', 120, 80, 480, 300, 0, 4, 0, 2]]);

    // The pivot panel: fields and the proposed choices, then "Criar".
    await pagina.click('#acoes .botao-office:has-text("Tabela dinâmica")');
    const campos = await pagina.evaluate(() => [...document.querySelectorAll('.qel-dialogo label')].map((l) => {
      const s = l.nextElementSibling;
      return [l.textContent, s.value, [...s.options].map((o) => o.textContent)];
    }));
    assert.deepEqual(campos, [
      ['Linhas (agrupar por)', '0', ['Região', 'Produto', 'Valor']],
      ['Colunas (opcional)', '', ['Nenhuma', 'Região', 'Produto', 'Valor']],
      ['Valores', '2', ['Região', 'Produto', 'Valor']],
      ['Calcular', 'Soma', ['Soma', 'Contagem', 'Média', 'Máximo', 'Mínimo']],
    ]);
    await pagina.selectOption('.qel-dialogo select >> nth=0', '1');
    await pagina.selectOption('.qel-dialogo select >> nth=3', 'Máximo');
    await pagina.click('.qel-dialogo-botoes button:has-text("Criar")');
    const grade = await naPagina(pagina, ({ wb }) => [wb.getActiveSheet().getSheetName(), wb.getActiveSheet().getRange('A1:B4').getValues()]);
    assert.deepEqual(grade, ['Dinâmica 1', [['Produto', 'Máximo de Valor'], ['Café', 10], ['Chá', 4], ['Total geral', 10]]]);
    await pagina.waitForFunction(() => [...document.querySelectorAll('.qel-grafico')].every((p) => p.style.display === 'none'));
    await pagina.screenshot({ path: process.env.QEL_CAPTURAS ? `${process.env.QEL_CAPTURAS}/planilha-dinamica.png` : undefined });
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('imprimir: uma página por aba com valores, mesclas, estilos, números à direita e gráficos; vazia avisa', async () => {
  const pagina = await abrirPlanilha();
  try {
    await pagina.click('#acoes .botao-office:has-text("Imprimir")');
    await esperarAviso(pagina, 'A planilha está vazia.');
    assert.equal(await pagina.evaluate(() => window.__qelImpressao), undefined);
    await naPagina(pagina, ({ P, api }, receita) => {
      P.deReceita(receita);
      const s = api.getActiveWorkbook().getSheetByName('Notas');
      s.getRange('A3:B3').merge();
      s.getRange('A3').setValue('junto');
      s.getRange('A3').setFontColor('#c2185b');
      document.getElementById('nome').value = 'Casa.xlsx';
    }, RECEITA);
    await pagina.keyboard.press('Control+p');
    await pagina.waitForFunction(() => window.__qelImpressao);
    const { corpo, paisagem } = await pagina.evaluate(() => window.__qelImpressao);
    assert.equal(paisagem, false);
    const doc = await pagina.evaluate((html) => {
      const d = new DOMParser().parseFromString(html, 'text/html');
      return [...d.querySelectorAll('.pagina')].map((p) => ({
        titulo: p.querySelector('h2').textContent,
        linhas: [...p.querySelectorAll('tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
        b2: p.querySelector('tr:nth-child(2) td:nth-child(2)')?.style.textAlign,
        a1: p.querySelector('td').style.fontWeight,
        junto: [...p.querySelectorAll('td')].filter((td) => td.textContent === 'junto').map((td) => [td.colSpan, td.style.color]),
        imagens: [...p.querySelectorAll('img')].map((i) => i.src.slice(0, 22)),
      }));
    }, corpo);
    assert.deepEqual(doc.map((p) => p.titulo), ['Gastos', 'Notas']);
    assert.deepEqual(doc[0].linhas, [['Mês', 'Luz', 'Água'], ['jan', '120', '80'], ['fev', '100', '90'], ['Total geral', '220', '170']]);
    assert.equal(doc[0].b2, 'right');
    assert.equal(doc[0].a1, 'bold');
    assert.deepEqual(doc[0].imagens, ['data:image/png;base64,']);
    assert.deepEqual(doc[1].junto, [[2, 'rgb(194, 24, 91)']]);
    assert.deepEqual(doc[1].imagens, []);
  } finally {
    await pagina.fechar();
  }
});

test('salvar: pelo download com Ctrl+S e pelo seletor do sistema; abrir pelo botão, e um arquivo ruim avisa', async () => {
  const pagina = await abrirPlanilha({ semPicker: true });
  try {
    await naPagina(pagina, ({ P }, receita) => P.deReceita(receita), RECEITA);
    await pagina.evaluate(() => { document.getElementById('nome').value = 'Gastos: casa'; });
    const [download] = await Promise.all([pagina.waitForEvent('download'), pagina.keyboard.press('Control+s')]);
    assert.equal(download.suggestedFilename(), 'Gastos- casa.xlsx');
    const caminho = await download.path();
    const wb = new ExcelJS.Workbook();
    await wb.xlsx.readFile(caminho);
    assert.deepEqual(wb.worksheets.map((w) => w.name), ['Gastos', 'Notas', '_qel']);
    await esperarAviso(pagina, 'Baixado: Gastos- casa.xlsx');
    assert.equal(await status(pagina), 'Tudo salvo');
  } finally {
    await pagina.fechar();
  }

  // With the system pickers: saving writes through the handle, opening reads the chosen file back.
  const comPicker = await abrirPlanilha();
  try {
    await comPicker.evaluate(() => {
      window.__gravados = [];
      const arquivo = { name: 'Escolhido.xlsx', bytes: null };
      window.__arquivo = arquivo;
      window.showSaveFilePicker = async () => ({
        name: arquivo.name,
        createWritable: async () => ({ write: async (b) => { arquivo.bytes = new Uint8Array(b); window.__gravados.push(b.length); }, close: async () => {} }),
      });
      window.showOpenFilePicker = async () => [{ getFile: async () => new File([window.__arquivo.bytes], window.__arquivo.name) }];
    });
    await naPagina(comPicker, ({ wb }) => wb.getActiveSheet().getRange('A1:B1').setValues([['guardado', 42]]));
    await comPicker.click('#acoes .botao-office:has-text("Salvar")');
    await esperarAviso(comPicker, 'Salvo: Escolhido.xlsx');
    await naPagina(comPicker, ({ P }) => P.trocarPasta({ id: 'x', name: 'x', sheetOrder: ['s'], sheets: { s: { id: 's', name: 'Outra' } } }));
    await comPicker.click('#acoes .botao-office:has-text("Abrir")');
    await esperarAviso(comPicker, 'Aberto: Escolhido.xlsx');
    const lido = await naPagina(comPicker, ({ api }) => api.getActiveWorkbook().getActiveSheet().getRange('A1:B1').getValues());
    assert.deepEqual(lido, [['guardado', 42]]);
    assert.equal(await comPicker.evaluate(() => document.getElementById('nome').value), 'Escolhido.xlsx');

    await comPicker.evaluate(() => { window.__arquivo.bytes = new TextEncoder().encode('não é planilha'); });
    await comPicker.click('#acoes .botao-office:has-text("Abrir")');
    await esperarAviso(comPicker, 'Não consegui abrir este arquivo: ');
    assert.deepEqual(await naPagina(comPicker, ({ api }) => api.getActiveWorkbook().getActiveSheet().getRange('A1').getValue()), 'guardado');
  } finally {
    await comPicker.fechar();
  }
});

test('uma data de outro programa aparece como dd/mm/aaaa; um arquivo sem gráficos legíveis abre mesmo assim', async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Datas');
  ws.getCell('A1').value = new Date(Date.UTC(2024, 0, 15));
  ws.getCell('B1').value = 7;
  wb.addWorksheet('_qel', { state: 'veryHidden' }).getCell('A1').value = 'não é JSON';
  const bytes = Array.from(new Uint8Array(await wb.xlsx.writeBuffer()));
  const pagina = await abrirPlanilha();
  try {
    const r = await naPagina(pagina, async ({ T, api }, b) => {
      await T.importar(new Uint8Array(b));
      const s = api.getActiveWorkbook().getActiveSheet();
      return [s.getSheetName(), s.getRange('A1').getValue(), s.getRange('A1').getDisplayValue(), T.graficos().length];
    }, bytes);
    assert.deepEqual(r, ['Datas', 45306, '15/01/2024', 0]);
  } finally {
    await pagina.fechar();
  }
});
