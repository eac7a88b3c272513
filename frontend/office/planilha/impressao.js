// The printed form of a workbook: one page per visible sheet that holds a value, with the sheet's name, a table of
// its used area as displayed (merges as spans, the cells' look) and its charts as pictures. Pure: the caller reads
// the displayed values and draws the charts.
import { areaUsada, celulasDaAba, textoRico, vazio } from './celulas.js';

const NUMERO = 2;
const ALINHAMENTOS = { 1: 'left', 2: 'center', 3: 'right', 4: 'justify', 5: 'justify', 6: 'justify' };

// A sheet prints when some cell holds a value or rich text (styles alone do not count).
export function temConteudo(aba) {
  return celulasDaAba(aba).some(([, , cel]) => !vazio(cel.v) || !vazio(textoRico(cel.p)));
}

function css(estilo, numero, corHex) {
  const partes = [];
  if (estilo?.bl) partes.push('font-weight:bold');
  if (estilo?.it) partes.push('font-style:italic');
  const cor = estilo?.cl ? corHex(estilo.cl.rgb) : null;
  if (cor) partes.push('color:' + cor);
  const fundo = estilo?.bg ? corHex(estilo.bg.rgb) : null;
  if (fundo) partes.push('background:' + fundo);
  const alinha = ALINHAMENTOS[estilo?.ht] || (numero ? 'right' : null);
  if (alinha) partes.push('text-align:' + alinha);
  return partes.join(';');
}

// folhas: [{aba: the sheet's data, exibidos: its displayed texts by row and column (at least the used area),
// imagens: the data addresses of its charts' pictures}]; styles: the workbook's style table; ajudas: {escaparHtml,
// corHex} of the page. Gives the HTML body, or null when nothing prints.
export function htmlDaImpressao(folhas, styles, { escaparHtml, corHex }) {
  const paginas = [];
  for (const { aba, exibidos = [], imagens = [] } of folhas) {
    if (aba.hidden || !temConteudo(aba)) continue;
    const area = areaUsada(aba);
    const cobertas = new Set();
    const inicio = new Map();
    for (const m of aba.mergeData || []) {
      inicio.set(m.startRow + ':' + m.startColumn, m);
      for (let l = m.startRow; l <= m.endRow; l++) {
        for (let c = m.startColumn; c <= m.endColumn; c++) if (l !== m.startRow || c !== m.startColumn) cobertas.add(l + ':' + c);
      }
    }
    const linhas = [];
    for (let l = 0; l <= area.ultimaLinha; l++) {
      const celulas = [];
      for (let c = 0; c <= area.ultimaColuna; c++) {
        if (cobertas.has(l + ':' + c)) continue;
        const cel = aba.cellData?.[l]?.[c] ?? null;
        const estilo = typeof cel?.s === 'string' ? styles?.[cel.s] : cel?.s;
        const texto = exibidos[l]?.[c] ?? '';
        const numero = cel?.t === NUMERO || (typeof cel?.v === 'number' && cel?.t !== 3);
        const m = inicio.get(l + ':' + c);
        const spans = m ? (m.endRow > m.startRow ? ` rowspan="${m.endRow - m.startRow + 1}"` : '')
          + (m.endColumn > m.startColumn ? ` colspan="${m.endColumn - m.startColumn + 1}"` : '') : '';
        const estiloCss = css(estilo, numero, corHex);
        celulas.push(`<td${spans}${estiloCss ? ` style="${estiloCss}"` : ''}>${escaparHtml(String(texto))}</td>`);
      }
      linhas.push('<tr>' + celulas.join('') + '</tr>');
    }
    const figuras = imagens.map((src) => `<p><img src="${escaparHtml(src)}" style="max-width:640px"></p>`).join('');
    paginas.push('<div class="pagina"><h2 style="font:600 12pt Calibri,sans-serif;margin:0 0 6pt">'
      + escaparHtml(aba.name) + '</h2><table>' + linhas.join('') + '</table>' + figuras + '</div>');
  }
  return paginas.length ? paginas.join('') : null;
}
