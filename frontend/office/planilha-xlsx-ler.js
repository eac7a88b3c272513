// Reads an .xlsx file (with ExcelJS) into the editor's workbook data and the floating charts it carries. The charts
// travel in a very hidden sheet named _qel whose A1 holds {"graficos": [...]} (written by planilha-xlsx-gravar.js);
// other programs see them only as the pictures placed on their sheets.
import { lerIntervalo } from './planilha-celulas.js';
import { corDoArgb, estiloDoExcel } from './planilha-xlsx-estilos.js';

export const ABA_DOS_GRAFICOS = '_qel';
const TEXTO = 1;
const NUMERO = 2;
const BOOLEANO = 3;
// Day 0 of the serial day numbers, in UTC; a serial day is 86,400,000 ms.
const DIA_ZERO = Date.UTC(1899, 11, 30);
const MS_POR_DIA = 86400000;

export function pastaVazia(id = 'wb', nome = 'Planilha') {
  return {
    id, name: nome, sheetOrder: ['s1'], styles: {},
    sheets: { s1: { id: 's1', name: 'Planilha1', rowCount: 1000, columnCount: 26, cellData: {}, rowData: {}, columnData: {}, mergeData: [] } },
  };
}

export function serialDaData(data) {
  return (data.getTime() - DIA_ZERO) / MS_POR_DIA;
}

// A1 of the _qel sheet, parsed; anything that is not {graficos: [...]} gives no charts.
export function graficosDoTexto(texto) {
  try {
    const lido = JSON.parse(String(texto));
    return Array.isArray(lido?.graficos) ? lido.graficos.filter((g) => g && typeof g === 'object') : [];
  } catch {
    return [];
  }
}

function textoDeRico(v) {
  return Array.isArray(v?.richText) ? v.richText.map((r) => r.text ?? '').join('') : null;
}

// A plain value (a formula's result, a cell's value) as {v, t}, or null for nothing to store.
function valorSimples(v) {
  if (v === null || v === undefined) return null;
  if (v instanceof Date) return { v: serialDaData(v), t: NUMERO, data: true };
  if (typeof v === 'number') return Number.isFinite(v) ? { v, t: NUMERO } : null;
  if (typeof v === 'boolean') return { v: v ? 1 : 0, t: BOOLEANO };
  if (typeof v === 'string') return v === '' ? null : { v, t: TEXTO };
  if (typeof v === 'object' && typeof v.error === 'string') return { v: v.error, t: TEXTO };
  const rico = textoDeRico(v);
  if (rico !== null) return rico === '' ? null : { v: rico, t: TEXTO };
  return null;
}

// The cell record of one ExcelJS cell (value, type, formula), or null when it is empty.
function celulaDoExcel(cell, tipos) {
  const valor = cell.value;
  switch (cell.type) {
    case tipos.Formula: {
      const f = cell.formula;
      if (typeof f !== 'string' || f === '') return null;
      const r = valorSimples(cell.result);
      return r ? { f: '=' + f, v: r.v, t: r.t, data: r.data } : { f: '=' + f };
    }
    case tipos.RichText: {
      const t = textoDeRico(valor);
      return t ? { v: t, t: TEXTO } : null;
    }
    case tipos.Hyperlink: {
      const t = typeof valor?.text === 'string' ? valor.text : textoDeRico(valor?.text);
      return t ? { v: t, t: TEXTO } : null;
    }
    case tipos.Error:
      return typeof valor?.error === 'string' ? { v: valor.error, t: TEXTO } : null;
    default:
      return valorSimples(valor);
  }
}

function abaDoExcel(ws, id, tipos, guardarEstilo) {
  const cellData = {};
  let ultimaLinha = -1;
  let ultimaColuna = -1;
  ws.eachRow({ includeEmpty: false }, (row, numeroLinha) => {
    row.eachCell({ includeEmpty: false }, (cell, numeroColuna) => {
      if (cell.type === tipos.Merge) return;
      const cel = celulaDoExcel(cell, tipos);
      if (!cel) return;
      const l = numeroLinha - 1;
      const c = numeroColuna - 1;
      let estilo = estiloDoExcel(cell.style);
      // A date is stored as its serial day number; it keeps a date format so it still reads as a date.
      if (cel.data && !estilo?.n) estilo = { ...(estilo || {}), n: { pattern: 'dd/mm/yyyy' } };
      delete cel.data;
      if (estilo) cel.s = guardarEstilo(estilo);
      (cellData[l] ||= {})[c] = cel;
      if (l > ultimaLinha) ultimaLinha = l;
      if (c > ultimaColuna) ultimaColuna = c;
    });
  });
  const columnData = {};
  (ws.columns || []).forEach((col, i) => {
    if (!col) return;
    const d = {};
    if (typeof col.width === 'number' && col.width > 0) d.w = Math.round(col.width * 7 + 5);
    if (col.hidden) d.hd = 1;
    if (Object.keys(d).length) columnData[i] = d;
  });
  const rowData = {};
  ws.eachRow({ includeEmpty: true }, (row, numeroLinha) => {
    const d = {};
    if (typeof row.height === 'number' && row.height > 0) d.h = Math.round(row.height * 4 / 3);
    if (row.hidden) d.hd = 1;
    if (Object.keys(d).length) rowData[numeroLinha - 1] = d;
  });
  const merges = Array.isArray(ws.model?.merges) ? ws.model.merges : [];
  const mergeData = merges.map(lerIntervalo).filter(Boolean);
  const aba = {
    id, name: ws.name,
    rowCount: Math.max(1000, ultimaLinha + 1 + 100),
    columnCount: Math.max(26, ultimaColuna + 1 + 5),
    cellData, rowData, columnData, mergeData,
  };
  const vista = ws.views?.[0];
  if (vista?.state === 'frozen' && ((vista.xSplit || 0) > 0 || (vista.ySplit || 0) > 0)) {
    const x = vista.xSplit || 0;
    const y = vista.ySplit || 0;
    aba.freeze = { xSplit: x, ySplit: y, startRow: y, startColumn: x };
  }
  const corDaAba = corDoArgb(ws.properties?.tabColor);
  if (corDaAba) aba.tabColor = corDaAba;
  if (ws.state === 'hidden' || ws.state === 'veryHidden') aba.hidden = 1;
  return aba;
}

// bytes: the file's content (ArrayBuffer or a typed array). Gives {dados, graficos}; a bad file throws.
export async function lerXlsx(ExcelJS, bytes, agora = Date.now()) {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes).buffer);
  const tipos = ExcelJS.ValueType;
  const styles = {};
  const porTexto = new Map();
  const guardarEstilo = (estilo) => {
    const texto = JSON.stringify(estilo);
    if (!porTexto.has(texto)) {
      const id = 'e' + (porTexto.size + 1);
      porTexto.set(texto, id);
      styles[id] = estilo;
    }
    return porTexto.get(texto);
  };
  let graficos = [];
  const sheets = {};
  const sheetOrder = [];
  wb.worksheets.forEach((ws, i) => {
    if (ws.name === ABA_DOS_GRAFICOS) {
      const a1 = ws.getCell('A1').value;
      graficos = graficosDoTexto(typeof a1 === 'string' ? a1 : textoDeRico(a1) ?? '');
      return;
    }
    const id = 's' + (i + 1);
    sheets[id] = abaDoExcel(ws, id, tipos, guardarEstilo);
    sheetOrder.push(id);
  });
  if (sheetOrder.length === 0) return { dados: pastaVazia(), graficos: [] };
  graficos = graficos.filter((g) => sheets[g.aba]);
  return { dados: { id: 'wb' + agora, name: 'Planilha', sheetOrder, styles, sheets }, graficos };
}
