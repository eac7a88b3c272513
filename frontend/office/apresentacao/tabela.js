// Tables of a slide (a graphic frame holding a:tbl): their cells read from the file and drawn as a picture for the
// slide editor, which has no table of its own. The picture only shows the table: saving keeps the table's XML as it
// was (apresentacao/regravar.js), and moving, resizing or deleting the picture moves, resizes or deletes the table.
import { filhos, filho, caminho, numero, escaparXml, corSolida, textoDoCorpo } from './xml.js';

const TAMANHO_PADRAO_PT = 18;
const COR_LINHA = '#9AA0AE';
const COR_CABECALHO = '#E6E9F2';
const FONTE = 'Calibri, Carlito, Arial, sans-serif';
// A cell's inner margins when it gives none, in EMU: a tenth of an inch at the sides, half that above and below.
const MARGEM_LADO_EMU = 91440;
const MARGEM_TOPO_EMU = 45720;
const ALTURA_DA_LINHA = 1.2;
// Where a line's baseline sits below its top, in font sizes (the ascent and half the line's leading).
const LINHA_DE_BASE = 0.95;
// The smallest the text of a table too full for its frame is made, against its own size; and the smallest it is
// made so that no word has to be broken (a word is broken past that).
const MENOR_REDUCAO = 0.3;
const MENOR_REDUCAO_POR_PALAVRA = 0.7;

// The table under a graphic frame: {colunas: widths in EMU, linhas: [{altura, celulas: [{texto, colunas, linhas,
// coberta, fundo, tamanho (pt), negrito, margens: [left, top, right, bottom] in EMU}]}], cabecalho}, or null when
// the frame holds no table.
export function lerTabela(graphicFrame) {
  const tbl = caminho(graphicFrame, 'graphic', 'graphicData', 'tbl');
  if (!tbl) return null;
  const colunas = filhos(filho(tbl, 'tblGrid'), 'gridCol').map((g) => numero(g, 'w') ?? 0);
  const linhas = filhos(tbl, 'tr').map((tr) => ({
    altura: numero(tr, 'h') ?? 0,
    celulas: filhos(tr, 'tc').map((tc) => {
      const rPr = [...tc.getElementsByTagName('*')].find((d) => d.localName === 'rPr' || d.localName === 'endParaRPr');
      const sz = numero(rPr, 'sz');
      const tcPr = filho(tc, 'tcPr');
      return {
        texto: textoDoCorpo(filho(tc, 'txBody')),
        colunas: numero(tc, 'gridSpan') ?? 1,
        linhas: numero(tc, 'rowSpan') ?? 1,
        coberta: tc.getAttribute('hMerge') === '1' || tc.getAttribute('vMerge') === '1',
        fundo: corSolida(tcPr),
        tamanho: sz !== null ? sz / 100 : null,
        negrito: rPr?.getAttribute('b') === '1',
        margens: [
          numero(tcPr, 'marL') ?? MARGEM_LADO_EMU, numero(tcPr, 'marT') ?? MARGEM_TOPO_EMU,
          numero(tcPr, 'marR') ?? MARGEM_LADO_EMU, numero(tcPr, 'marB') ?? MARGEM_TOPO_EMU,
        ],
      };
    }),
  }));
  return { colunas, linhas, cabecalho: filho(tbl, 'tblPr')?.getAttribute('firstRow') === '1' };
}

// The width of `texto` in a font of `tamanho` px, bold or not, as the page draws it; where the page cannot measure
// (no canvas), an average glyph width.
let contexto;
export function medirTexto(texto, tamanho, negrito) {
  if (contexto === undefined) {
    contexto = typeof document !== 'undefined' ? document.createElement('canvas').getContext('2d') : null;
  }
  if (!contexto) return texto.length * tamanho * 0.55;
  contexto.font = `${negrito ? 'bold ' : ''}${tamanho}px ${FONTE}`;
  return contexto.measureText(texto).width;
}

// The lines `texto` takes in `largura` px, each no wider: words as they fit, a word wider than a line broken where
// it reaches the edge. `medir(t)` gives a text's width.
export function quebrar(texto, largura, medir) {
  const saida = [];
  for (const paragrafo of String(texto).split('\n')) {
    let linha = '';
    for (let palavra of paragrafo.split(/\s+/).filter(Boolean)) {
      const junto = linha ? `${linha} ${palavra}` : palavra;
      if (medir(junto) <= largura) { linha = junto; continue; }
      if (linha) saida.push(linha);
      linha = '';
      while (medir(palavra) > largura && palavra.length > 1) {
        // The longest head of the word that fits (at least one character, so it ends).
        let n = 1;
        for (let a = 1, b = palavra.length - 1; a <= b;) {
          const m = (a + b) >> 1;
          if (medir(palavra.slice(0, m)) <= largura) { n = m; a = m + 1; } else b = m - 1;
        }
        saida.push(palavra.slice(0, n));
        palavra = palavra.slice(n);
      }
      linha = palavra;
    }
    saida.push(linha);
  }
  return saida;
}

// Where the table's cells go and what they hold, with their text at `reducao` times its size: the grid's columns
// (x), the rows' heights as the text needs them (a row grows past the file's height when its text needs it) and each
// cell's lines.
function disposicao(tabela, { pxPorEmu, pxPorPonto, medir }, reducao) {
  const xs = [0];
  for (const w of tabela.colunas) xs.push(xs[xs.length - 1] + w * pxPorEmu);
  const celulas = [];
  const alturas = tabela.linhas.map((l) => l.altura * pxPorEmu);
  const pedidos = [];
  tabela.linhas.forEach((linha, i) => {
    let col = 0;
    for (const c of linha.celulas) {
      const inicio = col;
      // A cell covered by a merge takes its grid column and draws nothing; the merged cell spans them.
      col += c.coberta ? 1 : c.colunas;
      if (c.coberta) continue;
      const [ml, mt, mr, mb] = c.margens.map((m) => m * pxPorEmu);
      const fim = Math.min(inicio + c.colunas, xs.length - 1);
      const x0 = xs[Math.min(inicio, xs.length - 1)];
      const tamanho = (c.tamanho ?? TAMANHO_PADRAO_PT) * pxPorPonto * reducao;
      const negrito = c.negrito || (tabela.cabecalho && i === 0);
      const largura = Math.max(1, xs[fim] - x0 - ml - mr);
      const linhas = c.texto.trim() === '' ? [] : quebrar(c.texto, largura, (t) => medir(t, tamanho, negrito));
      const precisa = mt + mb + Math.max(1, linhas.length) * tamanho * ALTURA_DA_LINHA;
      const ultima = Math.min(i + c.linhas, tabela.linhas.length) - 1;
      pedidos.push({ de: i, ate: ultima, precisa });
      celulas.push({ c, i, ultima, x0, x1: xs[fim], margens: [ml, mt, mr, mb], tamanho, negrito, linhas });
    }
  });
  // Single-row cells first, then the merged ones add what they still lack to their last row.
  for (const p of pedidos.filter((q) => q.de === q.ate)) alturas[p.de] = Math.max(alturas[p.de], p.precisa);
  for (const p of pedidos.filter((q) => q.de !== q.ate)) {
    let soma = 0;
    for (let r = p.de; r <= p.ate; r++) soma += alturas[r];
    if (soma < p.precisa) alturas[p.ate] += p.precisa - soma;
  }
  return { xs, alturas, celulas };
}

// The table as an SVG picture of `largura` x `altura` slide pixels; `pxPorEmu` turns the file's lengths into them
// and `pxPorPonto` its text sizes; `medir(texto, tamanho, negrito)` gives a text's width (medirTexto by default).
// The columns share the frame's width in their proportions and the rows its height; when the rows' text needs more
// height than the frame has, the whole table's text is made smaller until it fits, and each cell's text is cut to
// its cell whatever happens, so no text ever runs into its neighbours.
export function svgDaTabela(tabela, { largura, altura, pxPorEmu, pxPorPonto, medir = medirTexto }) {
  const opcoes = { pxPorEmu, pxPorPonto, medir };
  const larguraDaGrade = tabela.colunas.reduce((a, b) => a + b, 0) * pxPorEmu || largura;
  // The text is measured at the scale it is drawn: the grid goes to the frame's width.
  const kx = largura / larguraDaGrade;
  const escalado = { ...opcoes, pxPorEmu: pxPorEmu * kx, pxPorPonto: pxPorPonto * kx };
  const total = (d) => d.alturas.reduce((a, b) => a + b, 0);
  // A word wider than its cell (the page's font is wider than the file's) makes the whole table's text a little
  // smaller rather than be broken in two.
  let reducao = 1;
  for (const { c, x0, x1, margens: [ml, , mr], tamanho, negrito } of disposicao(tabela, escalado, 1).celulas) {
    for (const palavra of c.texto.split(/\s+/).filter(Boolean)) {
      const larga = medir(palavra, tamanho, negrito);
      if (larga > 0) reducao = Math.min(reducao, Math.max(MENOR_REDUCAO_POR_PALAVRA, (x1 - x0 - ml - mr) / larga));
    }
  }
  let d = disposicao(tabela, escalado, reducao);
  if (total(d) > altura + 0.5) {
    // The largest size (to a hundredth) at which the rows fit the frame, or the smallest allowed.
    let [baixo, alto] = [MENOR_REDUCAO, reducao];
    for (let passo = 0; passo < 7; passo++) {
      const meio = (baixo + alto) / 2;
      if (total(disposicao(tabela, escalado, meio)) <= altura + 0.5) baixo = meio; else alto = meio;
    }
    reducao = baixo;
    d = disposicao(tabela, escalado, reducao);
  }
  const totalY = total(d) || altura;
  // The rows share the frame's height in their proportions (never more than it holds).
  const ky = altura / totalY;
  const ys = [0];
  for (const h of d.alturas) ys.push(ys[ys.length - 1] + h * ky);
  const partes = [];
  d.celulas.forEach(({ c, i, ultima, x0, x1, margens: [ml, mt, mr], tamanho, negrito, linhas }, n) => {
    const y0 = ys[i];
    const y1 = ys[ultima + 1];
    const fundo = c.fundo ?? (tabela.cabecalho && i === 0 ? COR_CABECALHO : '#FFFFFF');
    const caixa = `x="${x0.toFixed(2)}" y="${y0.toFixed(2)}" width="${(x1 - x0).toFixed(2)}" height="${(y1 - y0).toFixed(2)}"`;
    const textos = [];
    linhas.forEach((t, k) => {
      if (!t) return;
      const y = y0 + mt + tamanho * (ALTURA_DA_LINHA * k + LINHA_DE_BASE);
      textos.push(`<text x="${(x0 + ml).toFixed(2)}" y="${y.toFixed(2)}" font-size="${tamanho.toFixed(2)}"${negrito ? ' font-weight="bold"' : ''}>${escaparXml(t)}</text>`);
    });
    partes.push(`<g class="celula"><rect ${caixa} fill="${fundo}" stroke="${COR_LINHA}" stroke-width="1"/>`);
    if (textos.length > 0) {
      // Cut to the cell: inside its margins at the sides, its whole height above and below.
      const corte = `x="${(x0 + ml).toFixed(2)}" y="${y0.toFixed(2)}" width="${Math.max(0, x1 - x0 - ml - mr).toFixed(2)}" height="${(y1 - y0).toFixed(2)}"`;
      partes.push(`<clipPath id="celula${n}"><rect ${corte}/></clipPath><g clip-path="url(#celula${n})">${textos.join('')}</g>`);
    }
    partes.push('</g>');
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${Math.round(largura)}" height="${Math.round(altura)}" `
    + `viewBox="0 0 ${largura.toFixed(1)} ${altura.toFixed(1)}" font-family="${FONTE}" fill="#1A1A2E">`
    + partes.join('') + '</svg>';
}

export const enderecoDoSvg = (svg) => 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(svg)));
