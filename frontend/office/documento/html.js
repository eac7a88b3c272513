// HTML out of the document editor's block list (for printing, and for rebuilding a document after AI edits) and
// out of an office recipe. Every text is escaped and every style value is checked before it enters the HTML: the
// document may come from any Word file.
import { escaparHtml, corHex } from '../comum/nucleo.js';
import { ESTILO_NOMEADO, ALINHAMENTO, listaNumerada } from './blocos.js';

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

// Link addresses that may go into HTML: the web, mail and places inside the document.
const LINK_SEGURO = /^(https?:|mailto:|#)/i;

function htmlDoPedaco(p, { unidade, marcas }) {
  if (p.quebraPagina) return marcas ? marcas.quebraPagina() : '<span class="pagina" style="display:block;break-after:page;page-break-after:always"></span>';
  if (p.quebraLinha) return marcas ? marcas.quebraLinha() : '<br>';
  if (p.tab) return marcas ? marcas.tab() : '\u2003';
  if (p.imagem) {
    const fonte = String(p.imagem.fonte || '');
    if (!/^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=\s]*$/i.test(fonte)) return '';
    return `<img src="${escaparHtml(fonte)}" style="width:${numero(p.imagem.w)}${unidade};height:${numero(p.imagem.h)}${unidade}">`;
  }
  if (typeof p.texto !== 'string' || !p.texto) return '';
  let html = escaparHtml(marcas ? marcas.proteger(p.texto) : p.texto);
  // On paper a span of white space only is harmless; into the editor it goes as stand-ins (documento/marcas.js).
  if (!marcas && !p.texto.trim()) return html;
  if (p.estilo?.va === ACIMA) html = `<sup>${html}</sup>`;
  else if (p.estilo?.va === ABAIXO) html = `<sub>${html}</sub>`;
  const css = cssDoTexto(p.estilo);
  return css ? `<span style="${escaparHtml(css)}">${html}</span>` : html;
}

function conteudoDoParagrafo(bloco, opcoes) {
  let html = '';
  let link = null;
  for (const p of bloco.pedacos || []) {
    const parte = htmlDoPedaco(p, opcoes);
    if (!parte) continue;
    const alvo = typeof p.link === 'string' && LINK_SEGURO.test(p.link) ? p.link : null;
    if (alvo !== link) {
      if (link !== null) html += '</a>';
      if (alvo !== null) html += `<a href="${escaparHtml(alvo)}">`;
      link = alvo;
    }
    html += parte;
  }
  if (link !== null) html += '</a>';
  return html || opcoes.vazio;
}

function alinhamentoCss(bloco) {
  const a = ALINHAMENTO_CSS[bloco.estilo?.horizontalAlign];
  return a ? `;text-align:${a}` : '';
}

function htmlDaTabela(tabela, opcoes) {
  const linhas = tabela.linhas
    .map((linha) => `<tr>${linha.map((celula) => `<td>${htmlDosBlocos(celula, opcoes)}</td>`).join('')}</tr>`)
    .join('');
  return `<table style="width:100%;margin:6pt 0">${linhas}</table>`;
}

// Lists as the editor's import reads them: an item is closed at once and a deeper list stands inside its parent
// list, beside the items (a list inside an item would glue the item's text to the first nested one).
export class Listas {
  constructor(partes) {
    this.partes = partes;
    this.abertas = []; // tags of the open lists, outermost first
  }

  item(tag, nivel, atributos, conteudo) {
    const profundidade = Math.max(0, Math.floor(Number(nivel) || 0)) + 1;
    this.fecharAte(profundidade);
    if (this.abertas.length === profundidade && this.abertas.at(-1) !== tag) this.fecharAte(profundidade - 1);
    while (this.abertas.length < profundidade) {
      this.partes.push(`<${tag}>`);
      this.abertas.push(tag);
    }
    this.partes.push(`<li${atributos}>${conteudo}</li>`);
  }

  fecharAte(n) {
    while (this.abertas.length > n) this.partes.push(`</${this.abertas.pop()}>`);
  }

  fechar() {
    this.fecharAte(0);
  }
}

// The HTML is for paper unless `opcoes` say otherwise. `vazio` is what an empty paragraph holds: a non-breaking
// space on paper; a zero-width space when the HTML goes back into the editor, whose import drops a paragraph
// holding only white space at the end or before a table. `unidade` is the CSS unit of picture sizes (which are in
// pt): 'pt' on paper, 'px' for the editor's import, which reads one px as one of its units. `marcas` (a Marcas of
// documento/marcas.js) when the HTML goes back into the editor: white space, tabs and breaks go as its stand-ins,
// and list items as plain paragraphs (the import would take an item's leading "A. " for its marker and drop it),
// their lists put back afterwards from the blocks (fatosDosBlocos).
export function htmlDosBlocos(blocos, opcoes = {}) {
  return partesDosBlocos(blocos, opcoes).join('');
}

// The same HTML as a list of its top-level pieces (a list on paper is one piece).
export function partesDosBlocos(blocos, opcoes = {}) {
  const o = { vazio: opcoes.vazio ?? '&nbsp;', unidade: opcoes.unidade ?? 'pt', marcas: opcoes.marcas ?? null };
  const partes = [];
  const listas = new Listas(partes);
  for (const bloco of blocos) {
    if (bloco.tipo === 'tabela') {
      listas.fechar();
      partes.push(htmlDaTabela(bloco, o));
      continue;
    }
    if (bloco.lista && !o.marcas) {
      const estilo = alinhamentoCss(bloco).slice(1);
      listas.item(listaNumerada(bloco.lista) ? 'ol' : 'ul', bloco.lista.nestingLevel, estilo ? ` style="${estilo}"` : '', conteudoDoParagrafo(bloco, o));
      continue;
    }
    listas.fechar();
    const etiqueta = ETIQUETA_DO_ESTILO[bloco.estilo?.namedStyleType] || 'p';
    partes.push(`<${etiqueta} style="margin:0 0 6pt${alinhamentoCss(bloco)}">${conteudoDoParagrafo(bloco, o)}</${etiqueta}>`);
  }
  listas.fechar();
  return partes;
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
