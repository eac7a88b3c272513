// The pivot table: groups the data rows of a range by the keys of one column (and optionally of a second one) and
// aggregates a value column. Pure: values in, a grid of result values out.
import { ehNumerico, vazio } from './celulas.js';

export const FUNCOES_DA_DINAMICA = ['Soma', 'Contagem', 'Média', 'Máximo', 'Mínimo'];
export const VAZIO_DA_DINAMICA = '(vazio)';
export const TOTAL_GERAL = 'Total geral';

// Headers are the first row's texts; an empty one is named after its column (from 1).
export function cabecalhosDaDinamica(valores) {
  const primeira = Array.isArray(valores?.[0]) ? valores[0] : [];
  const largura = Math.max(0, ...(valores || []).map((l) => (Array.isArray(l) ? l.length : 0)));
  const saida = [];
  for (let c = 0; c < largura; c++) saida.push(vazio(primeira[c]) ? 'Coluna ' + (c + 1) : String(primeira[c]));
  return saida;
}

// The value column the panel proposes: the first with a numeric value below the header, else the last.
export function colunaDeValoresSugerida(valores) {
  const largura = cabecalhosDaDinamica(valores).length;
  for (let c = 0; c < largura; c++) {
    if ((valores || []).slice(1).some((l) => Array.isArray(l) && ehNumerico(l[c]))) return c;
  }
  return Math.max(0, largura - 1);
}

const agrupador = new Intl.Collator('pt-BR', { numeric: true });

export function compararChaves(a, b) {
  if (ehNumerico(a) && ehNumerico(b)) return Number(a) - Number(b);
  return agrupador.compare(a, b);
}

function chave(v) {
  return vazio(v) ? VAZIO_DA_DINAMICA : String(v);
}

// Aggregates the values of one group; '' when a numeric aggregate has no numeric value to work on.
export function agregar(funcao, valores) {
  if (funcao === 'Contagem') return valores.filter((v) => !vazio(v)).length;
  const numeros = valores.filter(ehNumerico).map((v) => Number(v));
  if (numeros.length === 0) return '';
  switch (funcao) {
    case 'Soma': return numeros.reduce((s, n) => s + n, 0);
    case 'Média': return numeros.reduce((s, n) => s + n, 0) / numeros.length;
    case 'Máximo': return Math.max(...numeros);
    case 'Mínimo': return Math.min(...numeros);
    default: throw new Error('função desconhecida: ' + funcao);
  }
}

// valores: the range with its header row; colunaLinhas, colunaColunas (or null) and colunaValor index its columns.
export function tabelaDinamica(valores, cabecalhos, colunaLinhas, colunaColunas, colunaValor, funcao) {
  if (!FUNCOES_DA_DINAMICA.includes(funcao)) throw new Error('função desconhecida: ' + funcao);
  const dados = (valores || []).slice(1).filter((l) => Array.isArray(l) && l.some((v) => !vazio(v)));
  const rotulo = funcao + ' de ' + cabecalhos[colunaValor];
  const chavesLinha = [...new Set(dados.map((l) => chave(l[colunaLinhas])))].sort(compararChaves);
  const de = (filtro) => dados.filter(filtro).map((l) => l[colunaValor]);
  if (colunaColunas === null || colunaColunas === undefined) {
    return [
      [cabecalhos[colunaLinhas], rotulo],
      ...chavesLinha.map((k) => [k, agregar(funcao, de((l) => chave(l[colunaLinhas]) === k))]),
      [TOTAL_GERAL, agregar(funcao, de(() => true))],
    ];
  }
  const chavesColuna = [...new Set(dados.map((l) => chave(l[colunaColunas])))].sort(compararChaves);
  const grade = [[rotulo, ...chavesColuna, TOTAL_GERAL]];
  for (const k of chavesLinha) {
    const naLinha = (l) => chave(l[colunaLinhas]) === k;
    grade.push([k, ...chavesColuna.map((j) => agregar(funcao, de((l) => naLinha(l) && chave(l[colunaColunas]) === j))),
      agregar(funcao, de(naLinha))]);
  }
  grade.push([TOTAL_GERAL, ...chavesColuna.map((j) => agregar(funcao, de((l) => chave(l[colunaColunas]) === j))),
    agregar(funcao, de(() => true))]);
  return grade;
}

// The name of the pivot's new sheet: "Dinâmica " and the first number from 1 that no sheet uses.
export function nomeDaAbaDinamica(nomesUsados) {
  const usados = new Set(nomesUsados);
  for (let n = 1; ; n++) if (!usados.has('Dinâmica ' + n)) return 'Dinâmica ' + n;
}

const ESTILO_CABECALHO = { bl: 1, bg: { rgb: '#E8F3E8' } };
const ESTILO_TOTAL = { bl: 1 };

// The new sheet's data for a pivot grid: numbers as numbers, the header row bold on green, the total row bold.
export function abaDaDinamica(grade) {
  const cellData = {};
  grade.forEach((linha, l) => {
    const estilo = l === 0 ? ESTILO_CABECALHO : l === grade.length - 1 ? ESTILO_TOTAL : null;
    linha.forEach((v, c) => {
      const cel = typeof v === 'number' ? { v, t: 2 } : v === '' ? {} : { v: String(v), t: 1 };
      if (estilo) cel.s = structuredClone(estilo);
      if (Object.keys(cel).length) (cellData[l] ||= {})[c] = cel;
    });
  });
  const colunas = Math.max(0, ...grade.map((l) => l.length));
  return { rowCount: Math.max(100, grade.length + 20), columnCount: Math.max(26, colunas + 5), cellData };
}
