// Writes the editor's workbook data as an .xlsx file (with ExcelJS). Every sheet goes out in order (hidden ones as
// hidden); each floating chart is placed on its sheet as a PNG picture, for other programs, and the chart list goes
// into the very hidden sheet _qel (A1: {"graficos": [...]}) so that lerXlsx brings the live charts back. The chart
// list names each chart's sheet by the id lerXlsx will give it: "s" and the sheet's position in the file (from 1).
import { areaUsada, celulasDaAba, textoRico, vazio } from './planilha-celulas.js';
import { ABA_DOS_GRAFICOS } from './planilha-xlsx-ler.js';
import { estiloParaExcel } from './planilha-xlsx-estilos.js';

const NUMERO = 2;
const BOOLEANO = 3;
// A picture's anchor: the view's default column is 88 px wide and its default row 24 px high.
const PX_POR_COLUNA = 88;
const PX_POR_LINHA = 24;
const ALTURA_PADRAO = 24;

function estiloDaCelula(cel, styles) {
  if (!cel?.s) return null;
  return typeof cel.s === 'string' ? styles?.[cel.s] ?? null : cel.s;
}

// The cell's value as the file holds it: numbers as numbers, booleans as true or false.
function valorDaCelula(cel) {
  let v = cel.v;
  if (vazio(v)) v = textoRico(cel.p);
  if (vazio(v)) return null;
  if (cel.t === BOOLEANO) return typeof v === 'string' ? v.toUpperCase() === 'TRUE' || v === '1' : Boolean(v);
  if (cel.t === NUMERO && typeof v === 'string' && Number.isFinite(Number(v))) return Number(v);
  return v;
}

// opcoes.formula(abaId, linha, coluna): the editor's formula text of a cell ('' for none); opcoes.imagem(config):
// the chart's PNG as base64 (or null to leave it out); opcoes.corHex: the page's colour normaliser.
export async function gravarXlsx(ExcelJS, dados, graficos = [], opcoes = {}) {
  const formula = opcoes.formula || (() => '');
  const imagem = opcoes.imagem || (() => null);
  const corHex = opcoes.corHex;
  const wb = new ExcelJS.Workbook();
  wb.creator = 'Qel Office';
  const idNoArquivo = new Map();
  const ordem = (dados.sheetOrder || []).filter((id) => dados.sheets?.[id]);
  for (const [posicao, id] of ordem.entries()) {
    const aba = dados.sheets[id];
    idNoArquivo.set(id, 's' + (posicao + 1));
    const propriedades = {};
    const corDaAba = aba.tabColor ? corHex(aba.tabColor) : null;
    if (corDaAba) propriedades.tabColor = { argb: 'FF' + corDaAba.slice(1) };
    const x = aba.freeze?.xSplit || 0;
    const y = aba.freeze?.ySplit || 0;
    const ws = wb.addWorksheet(aba.name, {
      state: aba.hidden ? 'hidden' : 'visible',
      properties: propriedades,
      views: x > 0 || y > 0 ? [{ state: 'frozen', xSplit: x, ySplit: y }] : [],
    });
    const area = areaUsada(aba);
    for (const [l, c, cel] of celulasDaAba(aba)) {
      const cell = ws.getCell(l + 1, c + 1);
      const daArea = area && l <= area.ultimaLinha && c <= area.ultimaColuna ? formula(id, l, c) : '';
      const f = daArea || (typeof cel.f === 'string' ? cel.f : '');
      const v = valorDaCelula(cel);
      if (f) cell.value = { formula: f.replace(/^=/, ''), ...(v !== null ? { result: v } : {}) };
      else if (v !== null) cell.value = v;
      const estilo = estiloParaExcel(estiloDaCelula(cel, dados.styles), corHex);
      for (const [k, valor] of Object.entries(estilo)) cell[k] = valor;
    }
    for (const [c, col] of Object.entries(aba.columnData || {})) {
      const coluna = ws.getColumn(Number(c) + 1);
      if (typeof col?.w === 'number') coluna.width = Math.max(1, (col.w - 5) / 7);
      if (col?.hd) coluna.hidden = true;
    }
    for (const [l, row] of Object.entries(aba.rowData || {})) {
      const linha = ws.getRow(Number(l) + 1);
      if (typeof row?.h === 'number') linha.height = row.h * 0.75;
      if (row?.hd) {
        linha.hidden = true;
        // ExcelJS leaves out a row without cells unless it has a height: a hidden empty row gets the default one.
        if (typeof row.h !== 'number') linha.height = (aba.defaultRowHeight || ALTURA_PADRAO) * 0.75;
      }
    }
    for (const m of aba.mergeData || []) {
      if (m.endRow > m.startRow || m.endColumn > m.startColumn) {
        ws.mergeCells(m.startRow + 1, m.startColumn + 1, m.endRow + 1, m.endColumn + 1);
      }
    }
    for (const g of graficos.filter((g) => g.aba === id)) {
      const png = await imagem(g);
      if (!png) continue;
      const figura = wb.addImage({ base64: png, extension: 'png' });
      ws.addImage(figura, { tl: { col: g.x / PX_POR_COLUNA, row: g.y / PX_POR_LINHA }, ext: { width: g.w, height: g.h } });
    }
  }
  const guardados = graficos.filter((g) => idNoArquivo.has(g.aba)).map((g) => ({ ...g, aba: idNoArquivo.get(g.aba) }));
  if (guardados.length) {
    const ws = wb.addWorksheet(ABA_DOS_GRAFICOS, { state: 'veryHidden' });
    ws.getCell('A1').value = JSON.stringify({ graficos: guardados });
  }
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

