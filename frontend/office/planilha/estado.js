// The compact description of the open workbook that the AI edit request sends to the model: per visible sheet its
// name, whether it is active, the used area and its cells (formula text, else value), and the number of charts.
import { areaUsada, celula, textoDaReferencia, textoDoIntervalo, textoRico, vazio } from './celulas.js';

export const MAX_LINHAS_DO_ESTADO = 200;
export const MAX_COLUNAS_DO_ESTADO = 40;
const BOOLEANO = 3;

export function visivel(aba) {
  return !aba?.hidden;
}

// What the model sees of one cell: its formula, else its value, else the empty text.
export function conteudoDaCelula(cel, formula) {
  if (formula) return formula;
  if (!cel) return '';
  if (typeof cel.f === 'string' && cel.f !== '') return cel.f;
  if (!vazio(cel.v)) return cel.t === BOOLEANO ? Boolean(Number(cel.v)) : cel.v;
  return textoRico(cel.p) ?? '';
}

// dados: the workbook data; ativa: the active sheet's id; selecao: the active range or null; formula(abaId, linha,
// coluna): the editor's formula text of a cell (formulas shared between cells live only there), or nothing;
// graficos: the chart configurations.
export function estadoDaPasta(dados, { ativa, selecao = null, formula = () => '', graficos = [] } = {}) {
  const abas = [];
  for (const id of dados?.sheetOrder || []) {
    const aba = dados.sheets?.[id];
    if (!aba || !visivel(aba)) continue;
    const area = areaUsada(aba);
    const celulas = [];
    if (area) {
      const linhas = Math.min(area.ultimaLinha + 1, MAX_LINHAS_DO_ESTADO);
      const colunas = Math.min(area.ultimaColuna + 1, MAX_COLUNAS_DO_ESTADO);
      for (let l = 0; l < linhas; l++) {
        const linha = [];
        for (let c = 0; c < colunas; c++) linha.push(conteudoDaCelula(celula(aba, l, c), formula(id, l, c)));
        celulas.push(linha);
      }
    }
    abas.push({
      nome: aba.name,
      ativa: id === ativa,
      usado: area ? 'A1:' + textoDaReferencia(area.ultimaLinha, area.ultimaColuna) : '',
      celulas,
      graficos: graficos.filter((g) => g.aba === id).length,
    });
  }
  return { abas, selecao: selecao ? textoDoIntervalo(selecao) : null };
}
