// Tables of a slide (a graphic frame holding a:tbl): their cells read from the file and drawn as a picture for the
// slide editor, which has no table of its own. The picture only shows the table: saving keeps the table's XML as it
// was (apresentacao-regravar.js), and moving, resizing or deleting the picture moves, resizes or deletes the table.
import { filhos, filho, caminho, numero, escaparXml, corSolida, textoDoCorpo } from './apresentacao-xml.js';

const TAMANHO_PADRAO_PT = 18;
const COR_LINHA = '#9AA0AE';
const COR_CABECALHO = '#E6E9F2';

// The table under a graphic frame: {colunas: widths in EMU, linhas: [{altura, celulas: [{texto, colunas, linhas,
// coberta, fundo, tamanho (pt), negrito}]}], cabecalho}, or null when the frame holds no table.
export function lerTabela(graphicFrame) {
  const tbl = caminho(graphicFrame, 'graphic', 'graphicData', 'tbl');
  if (!tbl) return null;
  const colunas = filhos(filho(tbl, 'tblGrid'), 'gridCol').map((g) => numero(g, 'w') ?? 0);
  const linhas = filhos(tbl, 'tr').map((tr) => ({
    altura: numero(tr, 'h') ?? 0,
    celulas: filhos(tr, 'tc').map((tc) => {
      const rPr = [...tc.getElementsByTagName('*')].find((d) => d.localName === 'rPr' || d.localName === 'endParaRPr');
      const sz = numero(rPr, 'sz');
      return {
        texto: textoDoCorpo(filho(tc, 'txBody')),
        colunas: numero(tc, 'gridSpan') ?? 1,
        linhas: numero(tc, 'rowSpan') ?? 1,
        coberta: tc.getAttribute('hMerge') === '1' || tc.getAttribute('vMerge') === '1',
        fundo: corSolida(filho(tc, 'tcPr')),
        tamanho: sz !== null ? sz / 100 : null,
        negrito: rPr?.getAttribute('b') === '1',
      };
    }),
  }));
  return { colunas, linhas, cabecalho: filho(tbl, 'tblPr')?.getAttribute('firstRow') === '1' };
}

// Lines of `texto` that fit `largura` at a font of `tamanho` (by an average glyph width: the picture is drawn
// before any font is measured, and a cell's text is a few words).
function quebrar(texto, largura, tamanho) {
  const porLinha = Math.max(1, Math.floor(largura / (tamanho * 0.55)));
  const saida = [];
  for (const paragrafo of texto.split('\n')) {
    let linha = '';
    for (const palavra of paragrafo.split(/\s+/).filter(Boolean)) {
      if (linha && (linha + ' ' + palavra).length > porLinha) { saida.push(linha); linha = palavra; } else linha = linha ? linha + ' ' + palavra : palavra;
    }
    saida.push(linha);
  }
  return saida;
}

// The table as an SVG picture of `largura` x `altura` slide pixels; `pxPorEmu` turns the file's lengths into them
// and `pxPorPonto` its text sizes.
export function svgDaTabela(tabela, { largura, altura, pxPorEmu, pxPorPonto }) {
  const xs = [0];
  for (const w of tabela.colunas) xs.push(xs[xs.length - 1] + w * pxPorEmu);
  const totalX = xs[xs.length - 1] || largura;
  const kx = largura / totalX;
  // A row as high as its text needs when the file leaves it low (a row of height 0 grows with its text).
  const alturas = tabela.linhas.map((l) => {
    const t = Math.max(...l.celulas.map((c) => (c.tamanho ?? TAMANHO_PADRAO_PT) * pxPorPonto), 1);
    return Math.max(l.altura * pxPorEmu, t * 1.8);
  });
  const totalY = alturas.reduce((a, b) => a + b, 0) || altura;
  // The rows share the frame's height in their proportions.
  const ky = altura / totalY;
  const ys = [0];
  for (const h of alturas) ys.push(ys[ys.length - 1] + h * ky);
  const partes = [];
  tabela.linhas.forEach((linha, i) => {
    let col = 0;
    for (const c of linha.celulas) {
      const x0 = xs[Math.min(col, xs.length - 1)] * kx;
      const x1 = xs[Math.min(col + c.colunas, xs.length - 1)] * kx;
      const y0 = ys[i];
      const y1 = ys[Math.min(i + c.linhas, ys.length - 1)];
      // A cell covered by a merge takes its grid column and draws nothing; the merged cell spans them.
      col += c.coberta ? 1 : c.colunas;
      if (c.coberta) continue;
      const fundo = c.fundo ?? (tabela.cabecalho && i === 0 ? COR_CABECALHO : '#FFFFFF');
      partes.push(`<rect x="${x0.toFixed(1)}" y="${y0.toFixed(1)}" width="${(x1 - x0).toFixed(1)}" height="${(y1 - y0).toFixed(1)}" fill="${fundo}" stroke="${COR_LINHA}" stroke-width="1"/>`);
      const tamanho = (c.tamanho ?? TAMANHO_PADRAO_PT) * pxPorPonto;
      const linhas = quebrar(c.texto, x1 - x0 - 8, tamanho);
      const peso = c.negrito || (tabela.cabecalho && i === 0) ? ' font-weight="bold"' : '';
      linhas.forEach((t, k) => {
        if (!t) return;
        const y = y0 + 4 + tamanho * (k + 1) * 1.15;
        if (y > y1 + tamanho) return;
        partes.push(`<text x="${(x0 + 4).toFixed(1)}" y="${y.toFixed(1)}" font-size="${tamanho.toFixed(1)}"${peso}>${escaparXml(t)}</text>`);
      });
    }
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${Math.round(largura)}" height="${Math.round(altura)}" `
    + `viewBox="0 0 ${largura.toFixed(1)} ${altura.toFixed(1)}" font-family="Calibri, Carlito, Arial, sans-serif" fill="#1A1A2E">`
    + partes.join('') + '</svg>';
}

export const enderecoDoSvg = (svg) => 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(svg)));
