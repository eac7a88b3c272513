// A workbook built from an office recipe ({titulo, abas: [{nome, colunas, linhas}], grafico}): the sheets' data in
// the editor's own form and the recipe's chart as a floating-chart configuration. Pure: the caller replaces the
// workbook with the result.
import { tipoDeGrafico } from './grafico.js';

const TEXTO = 1;
const NUMERO = 2;
const BOOLEANO = 3;
export const ESTILO_CABECALHO = { bl: 1, bg: { rgb: '#E8F3E8' } };

// Sheet names may not hold / ? * [ ] : (nor a backslash, which the .xlsx writer refuses) and are at most 31
// characters long.
export function nomeDeAba(nome, i) {
  const base = typeof nome === 'string' && nome !== '' ? nome : 'Planilha' + (i + 1);
  return base.replace(/[/?*[\]:\\]/g, ' ').slice(0, 31);
}

// Two sheets of one workbook cannot share a name (the file could not be written): the later one gets " 2", " 3"….
function nomeLivre(nome, usados) {
  let candidato = nome;
  for (let n = 2; usados.has(candidato.toLowerCase()); n++) {
    const sufixo = ' ' + n;
    candidato = nome.slice(0, 31 - sufixo.length) + sufixo;
  }
  usados.add(candidato.toLowerCase());
  return candidato;
}

// One recipe value as a cell record; null for a missing value.
export function celulaDaReceita(v) {
  if (v === null || v === undefined) return null;
  if (typeof v === 'string') return v.startsWith('=') ? { f: v } : { v, t: TEXTO };
  if (typeof v === 'number') return Number.isFinite(v) ? { v, t: NUMERO } : { v: String(v), t: TEXTO };
  if (typeof v === 'boolean') return { v: v ? 1 : 0, t: BOOLEANO };
  return { v: JSON.stringify(v), t: TEXTO };
}

function textoDaCelula(v) {
  if (v === null || v === undefined) return '';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export function larguraDaColuna(maisLongo) {
  return Math.min(320, Math.max(70, 8 * maisLongo + 24));
}

function abaDaReceita(entrada, i, usados) {
  const colunas = Array.isArray(entrada?.colunas) ? entrada.colunas : [];
  const linhas = (Array.isArray(entrada?.linhas) ? entrada.linhas : []).map((l) => (Array.isArray(l) ? l : []));
  const cellData = {};
  const maisLongo = [];
  const medir = (c, v) => { maisLongo[c] = Math.max(maisLongo[c] || 0, textoDaCelula(v).length); };
  colunas.forEach((v, c) => {
    (cellData[0] ||= {})[c] = { v: textoDaCelula(v), t: TEXTO, s: 'cab' };
    medir(c, v);
  });
  linhas.forEach((linha, l) => {
    linha.forEach((v, c) => {
      const cel = celulaDaReceita(v);
      if (!cel) return;
      (cellData[l + 1] ||= {})[c] = cel;
      medir(c, v);
    });
  });
  const nColunas = Math.max(colunas.length, ...linhas.map((l) => l.length));
  const columnData = {};
  for (let c = 0; c < nColunas; c++) columnData[c] = { w: larguraDaColuna(maisLongo[c] || 0) };
  return {
    id: 's' + (i + 1),
    name: nomeLivre(nomeDeAba(entrada?.nome, i), usados),
    rowCount: Math.max(1000, linhas.length + 1 + 50),
    columnCount: Math.max(26, nColunas + 5),
    freeze: { xSplit: 0, ySplit: 1, startRow: 1, startColumn: 0 },
    cellData,
    columnData,
    rowData: {},
    mergeData: [],
  };
}

// A final row whose category begins with the word total, soma or sum is a total row: a chart leaves it out.
const LINHA_DE_TOTAL = /^\s*(total|soma|sum)\b/i;

function graficoDaReceita(g, abas, entradas) {
  if (!g || typeof g !== 'object') return null;
  const i = Number.isInteger(g.aba) ? g.aba : 0;
  const aba = abas[i];
  if (!aba) return null;
  const categorias = Number.isInteger(g.colunaCategorias) && g.colunaCategorias >= 0 ? g.colunaCategorias : 0;
  const dadas = Array.isArray(g.colunasValores) ? g.colunasValores.filter((c) => Number.isInteger(c) && c >= 0) : [];
  const valores = dadas.length ? dadas : [categorias + 1];
  const colunas = [categorias, ...valores];
  const linhas = (Array.isArray(entradas[i]?.linhas) ? entradas[i].linhas : []);
  let endRow = linhas.length;
  const categoria = (l) => { const linha = linhas[l - 1]; return Array.isArray(linha) ? linha[categorias] : null; };
  while (endRow >= 2 && typeof categoria(endRow) === 'string' && LINHA_DE_TOTAL.test(categoria(endRow))) endRow--;
  const larguras = Object.values(aba.columnData).reduce((s, c) => s + (c.w || 0), 0);
  return {
    aba: aba.id,
    startRow: 0, endRow,
    startColumn: Math.min(...colunas), endColumn: Math.max(...colunas),
    tipo: tipoDeGrafico(g.tipo),
    titulo: typeof g.titulo === 'string' ? g.titulo : '',
    x: Math.min(900, 46 + larguras + 30), y: 40, w: 480, h: 300,
  };
}

// { dados, graficos } for a recipe, or null when it has no sheets (the workbook then stays as it is).
export function pastaDaReceita(receita, agora = Date.now()) {
  const entradas = Array.isArray(receita?.abas) ? receita.abas : [];
  if (entradas.length === 0) return null;
  const usados = new Set();
  const abas = entradas.map((e, i) => abaDaReceita(e, i, usados));
  const dados = {
    id: 'wb' + agora,
    name: typeof receita.titulo === 'string' && receita.titulo !== '' ? receita.titulo : 'Planilha',
    sheetOrder: abas.map((a) => a.id),
    styles: { cab: { ...ESTILO_CABECALHO, bg: { ...ESTILO_CABECALHO.bg } } },
    sheets: Object.fromEntries(abas.map((a) => [a.id, a])),
  };
  const grafico = graficoDaReceita(receita.grafico, abas, entradas);
  return { dados, graficos: grafico ? [grafico] : [] };
}
