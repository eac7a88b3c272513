// HTML out of the document editor's block list (for printing, and for rebuilding a document after AI edits) and
// out of an office recipe. Every text is escaped and every style value is checked before it enters the HTML: the
// document may come from any Word file.
import { escaparHtml, corHex } from './nucleo.js';
import { ESTILO_NOMEADO, ALINHAMENTO, listaNumerada } from './documento-blocos.js';

const ALINHAMENTO_CSS = {
  [ALINHAMENTO.ESQUERDA]: 'left',
  [ALINHAMENTO.CENTRO]: 'center',
  [ALINHAMENTO.DIREITA]: 'right',
  [ALINHAMENTO.JUSTIFICADO]: 'justify',
  [ALINHAMENTO.AMBOS]: 'justify',
  [ALINHAMENTO.DISTRIBUIDO]: 'justify',
};

const ETIQUETA_DO_ESTILO = {
  [ESTILO_NOMEADO.TITULO]: 'h1',
  [ESTILO_NOMEADO.H1]: 'h1',
  [ESTILO_NOMEADO.SUBTITULO]: 'h2',
  [ESTILO_NOMEADO.H2]: 'h2',
  [ESTILO_NOMEADO.H3]: 'h3',
  [ESTILO_NOMEADO.H4]: 'h4',
  [ESTILO_NOMEADO.H5]: 'h5',
};

// The editor's superscript and subscript marks (its BaselineOffset numbers).
const ACIMA = 3;
const ABAIXO = 2;

const cor = (c) => corHex(typeof c === 'object' && c ? c.rgb : c);

// A font name as CSS: letters, digits, blanks and hyphens only, so a name can never close the declaration.
function fonteCss(nome) {
  const limpo = String(nome || '').replace(/[^\p{L}\p{N} _-]/gu, '').trim();
  return limpo ? `'${limpo}'` : '';
}

function numero(v) {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? Math.round(n * 100) / 100 : 0;
}

function cssDoTexto(ts = {}) {
  const css = [];
  if (ts.bl) css.push('font-weight:bold');
  if (ts.it) css.push('font-style:italic');
  const linhas = [ts.ul?.s ? 'underline' : '', ts.st?.s ? 'line-through' : ''].filter(Boolean);
  if (linhas.length) css.push(`text-decoration:${linhas.join(' ')}`);
  if (numero(ts.fs)) css.push(`font-size:${numero(ts.fs)}pt`);
  if (fonteCss(ts.ff)) css.push(`font-family:${fonteCss(ts.ff)}`);
  if (cor(ts.cl)) css.push(`color:${cor(ts.cl)}`);
  if (cor(ts.bg)) css.push(`background-color:${cor(ts.bg)}`);
  return css.join(';');
}

function htmlDoPedaco(p) {
  if (p.quebraPagina) return '<span class="pagina" style="display:block;break-after:page;page-break-after:always"></span>';
  if (p.tab) return '\u2003';
  if (p.imagem) {
    const fonte = String(p.imagem.fonte || '');
    if (!/^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=\s]*$/i.test(fonte)) return '';
    return `<img src="${escaparHtml(fonte)}" style="width:${numero(p.imagem.w)}pt;height:${numero(p.imagem.h)}pt">`;
  }
  if (typeof p.texto !== 'string' || !p.texto) return '';
  let html = escaparHtml(p.texto);
  if (p.estilo?.va === ACIMA) html = `<sup>${html}</sup>`;
  else if (p.estilo?.va === ABAIXO) html = `<sub>${html}</sub>`;
  const css = cssDoTexto(p.estilo);
  return css ? `<span style="${escaparHtml(css)}">${html}</span>` : `<span>${html}</span>`;
}

function conteudoDoParagrafo(bloco) {
  const html = (bloco.pedacos || []).map(htmlDoPedaco).join('');
  return html || '&nbsp;';
}

function alinhamentoCss(bloco) {
  const a = ALINHAMENTO_CSS[bloco.estilo?.horizontalAlign];
  return a ? `;text-align:${a}` : '';
}

function htmlDaTabela(tabela) {
  const linhas = tabela.linhas
    .map((linha) => `<tr>${linha.map((celula) => `<td>${htmlDosBlocos(celula)}</td>`).join('')}</tr>`)
    .join('');
  return `<table style="width:100%;margin:6pt 0">${linhas}</table>`;
}

export function htmlDosBlocos(blocos) {
  const partes = [];
  let listaAberta = null; // 'ol' or 'ul'
  const fecharLista = () => {
    if (listaAberta) partes.push(`</${listaAberta}>`);
    listaAberta = null;
  };
  for (const bloco of blocos) {
    if (bloco.tipo === 'tabela') {
      fecharLista();
      partes.push(htmlDaTabela(bloco));
      continue;
    }
    if (bloco.lista) {
      const tipo = listaNumerada(bloco.lista) ? 'ol' : 'ul';
      if (tipo !== listaAberta) {
        fecharLista();
        partes.push(`<${tipo}>`);
        listaAberta = tipo;
      }
      const estilo = alinhamentoCss(bloco).slice(1);
      partes.push(`<li${estilo ? ` style="${estilo}"` : ''}>${conteudoDoParagrafo(bloco)}</li>`);
      continue;
    }
    fecharLista();
    const etiqueta = ETIQUETA_DO_ESTILO[bloco.estilo?.namedStyleType] || 'p';
    partes.push(`<${etiqueta} style="margin:0 0 6pt${alinhamentoCss(bloco)}">${conteudoDoParagrafo(bloco)}</${etiqueta}>`);
  }
  fecharLista();
  return partes.join('');
}

const texto = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const lista = (v) => (Array.isArray(v) ? v : []);

// The recipe's title as the main heading, then per section its heading, its paragraphs and one bulleted list of
// its topics.
export function htmlDaReceita(receita) {
  const partes = [`<h1>${escaparHtml(texto(receita?.titulo))}</h1>`];
  for (const secao of lista(receita?.secoes)) {
    if (!secao || typeof secao !== 'object') continue;
    partes.push(`<h2>${escaparHtml(texto(secao.titulo))}</h2>`);
    for (const p of lista(secao.paragrafos)) partes.push(`<p>${escaparHtml(texto(p))}</p>`);
    const topicos = lista(secao.topicos).map(texto);
    if (topicos.length) partes.push(`<ul>${topicos.map((t) => `<li>${escaparHtml(t)}</li>`).join('')}</ul>`);
  }
  return partes.join('');
}
