// One spreadsheet action of the AI edit answer, applied through the editor's range operations. The sheet of an
// action is the one named `aba`, or the active sheet when the name is missing or unknown. An action that cannot be
// applied throws; the caller logs it and goes on with the next one.
import { colunaDasLetras, lerIntervalo, lerReferencia } from './celulas.js';
import { tipoDeGrafico } from './grafico.js';

const ALINHAMENTOS = { esquerda: 'left', centro: 'center', direita: 'right' };
const LARGURA_PADRAO = 100;
const LINHAS_DA_ABA_NOVA = 1000;
const COLUNAS_DA_ABA_NOVA = 26;

function abaDaAcao(wb, acao) {
  return (typeof acao.aba === 'string' && wb.getSheetByName(acao.aba)) || wb.getActiveSheet();
}

// The first free sheet name: the base, then the base followed by a blank and 2, 3….
export function nomeLivreDeAba(base, usados) {
  const tomados = new Set(usados);
  if (!tomados.has(base)) return base;
  for (let n = 2; ; n++) if (!tomados.has(`${base} ${n}`)) return `${base} ${n}`;
}

// The rows of `valores`, each an array (a value that is not one is a one-cell row), padded to the longest row;
// texts beginning with "=" become formulas, null and the empty text empty cells.
export function gradeDeValores(valores) {
  const linhas = (Array.isArray(valores) ? valores : []).map((l) => (Array.isArray(l) ? l : [l]));
  const largura = Math.max(0, ...linhas.map((l) => l.length));
  return linhas.map((l) => Array.from({ length: largura }, (_, c) => {
    const v = l[c];
    if (v === null || v === undefined || v === '') return { v: null };
    if (typeof v === 'string' && v.startsWith('=')) return { f: v };
    if (typeof v === 'object') return { v: JSON.stringify(v) };
    return { v };
  }));
}

function escrever(aba, linha, coluna, valores) {
  const grade = gradeDeValores(valores);
  if (grade.length === 0 || grade[0].length === 0) return;
  aba.getRange(linha, coluna, grade.length, grade[0].length).setValues(grade);
}

function intervaloDaAcao(aba, acao) {
  const r = lerIntervalo(acao.intervalo);
  if (!r) throw new Error('intervalo inválido: ' + acao.intervalo);
  return { r, range: aba.getRange(r) };
}

// contexto: {wb: the workbook, corHex: the page's colour normaliser, novoGrafico(config): adds a chart at the
// next free place}.
export function aplicarAcao(contexto, acao) {
  const { wb } = contexto;
  if (!acao || typeof acao !== 'object') return;
  switch (acao.tipo) {
    case 'valores': {
      const aba = abaDaAcao(wb, acao);
      const inicio = lerReferencia(acao.celula) || { linha: 0, coluna: 0 };
      escrever(aba, inicio.linha, inicio.coluna, acao.valores);
      return;
    }
    case 'nova_aba': {
      const base = typeof acao.nome === 'string' && acao.nome.trim() ? acao.nome : 'Nova';
      const nome = nomeLivreDeAba(base, wb.getSheets().map((s) => s.getSheetName()));
      const aba = wb.insertSheet(nome, {
        index: wb.getSheets().length,
        sheet: { rowCount: LINHAS_DA_ABA_NOVA, columnCount: COLUNAS_DA_ABA_NOVA },
      });
      escrever(aba, 0, 0, acao.valores);
      wb.setActiveSheet(aba);
      return;
    }
    case 'estilo': {
      const r = lerIntervalo(acao.intervalo);
      if (!r) return;
      const range = abaDaAcao(wb, acao).getRange(r);
      if (typeof acao.negrito === 'boolean') range.setFontWeight(acao.negrito ? 'bold' : 'normal');
      if (typeof acao.italico === 'boolean') range.setFontStyle(acao.italico ? 'italic' : 'normal');
      if (acao.cor) range.setFontColor(contexto.corHex(acao.cor) || String(acao.cor));
      if (acao.fundo) range.setBackground(contexto.corHex(acao.fundo) || String(acao.fundo));
      if (acao.tamanho !== undefined && acao.tamanho !== null && Number(acao.tamanho) > 0) range.setFontSize(Number(acao.tamanho));
      if (acao.alinhamento !== undefined && acao.alinhamento !== null) {
        range.setHorizontalAlignment(ALINHAMENTOS[acao.alinhamento] || 'left');
      }
      if (typeof acao.formato === 'string' && acao.formato) range.setNumberFormat(acao.formato);
      return;
    }
    case 'grafico': {
      const aba = abaDaAcao(wb, acao);
      const { r } = intervaloDaAcao(aba, acao);
      wb.setActiveSheet(aba);
      contexto.novoGrafico({
        aba: aba.getSheetId(), startRow: r.startRow, endRow: r.endRow, startColumn: r.startColumn, endColumn: r.endColumn,
        tipo: tipoDeGrafico(acao.grafico), titulo: typeof acao.titulo === 'string' ? acao.titulo : '', w: 480, h: 300,
      });
      return;
    }
    case 'limpar': {
      const aba = abaDaAcao(wb, acao);
      intervaloDaAcao(aba, acao).range.clear();
      return;
    }
    case 'largura': {
      const aba = abaDaAcao(wb, acao);
      const coluna = acao.coluna === undefined || acao.coluna === null ? 0 : colunaDasLetras(acao.coluna);
      if (coluna < 0) throw new Error('coluna inválida: ' + acao.coluna);
      const pixels = typeof acao.pixels === 'number' && Number.isFinite(acao.pixels) && acao.pixels > 0 ? acao.pixels : LARGURA_PADRAO;
      aba.setColumnWidth(coluna, pixels);
      return;
    }
    default:
      // Other kinds belong to other editors or to nothing: ignored.
  }
}
