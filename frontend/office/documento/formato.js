// Paragraph and table formatting that the editor's HTML import does not carry, put back on its document data:
// the Word paragraph facts (alignment, line spacing, space above and below), table column widths, the page set-up
// and the spacing of documents built from a recipe. Everything works on plain document data.
import { ESTILO_NOMEADO, MARCA, textoDoBloco } from './blocos.js';
import { parear } from './pares.js';

import { LISTA_MARCADORES, LISTA_NUMERADA } from './acoes.js';

const NIVEL_MAXIMO = 8;

// Page set-up of every document: A4 in pt with 72 pt margins; tables span the usable width.
export const PAGINA = { largura: 595, altura: 842, margem: 72 };
export const LARGURA_UTIL = PAGINA.largura - 2 * PAGINA.margem; // 451 pt

// The editor's traditional (paged) document flavour, its automatic line-spacing rule and its "specified" table size.
const SABOR_TRADICIONAL = 1;
// Word hyphenates only where the file asks for it, which our reader does not model: the editor's layout worker,
// given no value, would hyphenate the document's own language.
const SEM_HIFENIZAR = 0;
const ESPACAMENTO_AUTO = 0;
// The editor's right-to-left paragraph direction (its TextDirection).
export const DIRECAO_RTL = 2;
// Word's default tab stops, every half inch (pt), where the document gives no distance of its own.
const TAB_PADRAO = 36;
const TAMANHO_ESPECIFICADO = 1;

// Line spacings outside (0, 6) are not proportional spacings a person would set: leave the paragraph as it is.
const LINHA_MAXIMA = 6;

export function estiloDaPagina(existente = {}) {
  return {
    ...existente,
    pageSize: { width: PAGINA.largura, height: PAGINA.altura },
    marginTop: PAGINA.margem,
    marginBottom: PAGINA.margem,
    marginLeft: PAGINA.margem,
    marginRight: PAGINA.margem,
    documentFlavor: SABOR_TRADICIONAL,
    autoHyphenation: SEM_HIFENIZAR,
    // The editor's own default (10.5) puts a tab in mid-line a hair's breadth from the text before it.
    defaultTabStop: existente.defaultTabStop > 0 ? existente.defaultTabStop : TAB_PADRAO,
  };
}

const ordenados = (lista, chave = 'startIndex') => [...(lista || [])].sort((a, b) => a[chave] - b[chave]);

function idNovo(usados, prefixo) {
  for (let n = usados.size; ; n++) {
    const id = `${prefixo}${n}`;
    if (!usados.has(id)) return id;
  }
}

// The stream must end with a paragraph mark followed by one section break: a missing final paragraph mark is added
// with its paragraph record, then the section breaks are reduced to the single one at the end.
export function fecharFluxo(corpo) {
  let fluxo = corpo.dataStream || '';
  while (fluxo.endsWith(MARCA.SECAO)) fluxo = fluxo.slice(0, -1);
  if (!fluxo.endsWith(MARCA.PARAGRAFO)) {
    fluxo += MARCA.PARAGRAFO;
    const paragrafos = corpo.paragraphs || [];
    const usados = new Set(paragrafos.map((p) => p.paragraphId));
    paragrafos.push({ startIndex: fluxo.length - 1, paragraphId: idNovo(usados, 'qel-p') });
    corpo.paragraphs = paragrafos;
  }
  fluxo += MARCA.SECAO;
  corpo.dataStream = fluxo;
  const fim = fluxo.length - 1;
  const resto = (corpo.sectionBreaks || []).filter((s) => s.startIndex < fim && fluxo[s.startIndex] === MARCA.SECAO);
  const ultima = (corpo.sectionBreaks || []).find((s) => s.startIndex === fim);
  corpo.sectionBreaks = [...resto, { ...(ultima || {}), sectionId: ultima?.sectionId || 'qel-secao', startIndex: fim }];
  return corpo;
}

// The editor's HTML import resolves a link to a place in the document ("#nome") against the page's own address:
// such a link is put back as the place it names. `endereco`: the page's address. Changes `corpo` in place.
export function linksDoDocumento(corpo, endereco) {
  const pagina = String(endereco || '').split('#')[0];
  for (const r of corpo?.customRanges || []) {
    const url = r?.properties?.url;
    if (typeof url !== 'string' || !pagina || !url.startsWith(pagina + '#')) continue;
    r.properties = { ...r.properties, url: url.slice(pagina.length) };
  }
  return corpo;
}

// Index fields of the editor's body records, by record list: a piece of document data put after another moves them.
const INDICES = {
  paragraphs: ['startIndex'], sectionBreaks: ['startIndex'], tables: ['startIndex', 'endIndex'], textRuns: ['st', 'ed'],
  customBlocks: ['startIndex'], customRanges: ['startIndex', 'endIndex'], customDecorations: ['startIndex', 'endIndex'],
};

// Document data made of pieces converted apart, in order (each ending with its paragraph mark and section break):
// one stream, every index moved by what stands before it, tables and drawings merged (an id two pieces share is
// renamed in the later one).
export function juntarDados(pedacos) {
  if (pedacos.length === 1) return pedacos[0];
  const corpo = { dataStream: '' };
  const dados = { body: corpo, tableSource: {}, drawings: {}, drawingsOrder: [] };
  pedacos.forEach((d, k) => {
    const c = d.body;
    let fluxo = c.dataStream;
    const ultimo = k === pedacos.length - 1;
    // Every piece but the last leaves out its closing section break.
    if (!ultimo && fluxo.endsWith(MARCA.SECAO)) fluxo = fluxo.slice(0, -1);
    const desloc = corpo.dataStream.length;
    const renomeTabela = new Map();
    for (const [id, t] of Object.entries(d.tableSource || {})) {
      let novo = id;
      while (dados.tableSource[novo]) novo += 'q';
      renomeTabela.set(id, novo);
      dados.tableSource[novo] = { ...t, tableId: novo };
    }
    const renomeDesenho = new Map();
    for (const [id, desenho] of Object.entries(d.drawings || {})) {
      let novo = id;
      while (dados.drawings[novo]) novo += 'q';
      renomeDesenho.set(id, novo);
      dados.drawings[novo] = { ...desenho, drawingId: novo };
      dados.drawingsOrder.push(novo);
    }
    for (const [lista, campos] of Object.entries(INDICES)) {
      for (const r of c[lista] || []) {
        if (lista === 'sectionBreaks' && !ultimo && r.startIndex >= fluxo.length) continue;
        const novo = { ...r };
        for (const campo of campos) novo[campo] += desloc;
        if (lista === 'tables') novo.tableId = renomeTabela.get(r.tableId) ?? r.tableId;
        if (lista === 'customBlocks') novo.blockId = renomeDesenho.get(r.blockId) ?? r.blockId;
        (corpo[lista] ||= []).push(novo);
      }
    }
    corpo.dataStream += fluxo;
    if (d.documentStyle && !dados.documentStyle) dados.documentStyle = d.documentStyle;
    if (d.lists) dados.lists = { ...(dados.lists || {}), ...d.lists };
  });
  return dados;
}

// One table from the document data of its rows imported in pieces (each piece one table): the first piece's table
// with every piece's rows, cells and their content in order. What the import put around each table is left out, but
// for the first piece when the table opens the document (`comoInicio`), where the editor wants its empty paragraph.
// The result ends with the table; what follows it comes from the next piece.
export function juntarTabela(pedacos, { comoInicio = false } = {}) {
  const validos = pedacos.filter((d) => d?.body?.tables?.length);
  if (!validos.length) return null;
  const corpo = { dataStream: '', tables: [] };
  const dados = { body: corpo, tableSource: {}, drawings: {}, drawingsOrder: [] };
  let principal = null;
  let inicioDaTabela = 0;
  validos.forEach((d, k) => {
    const c = d.body;
    const fora = [...c.tables].sort((x, y) => x.startIndex - y.startIndex || y.endIndex - x.endIndex)[0];
    // What this piece gives: the first its start mark (and, opening the document, what stands before it), every
    // piece its rows; the end mark comes once, after the last.
    const de = k > 0 ? fora.startIndex + 1 : comoInicio ? 0 : fora.startIndex;
    const ate = fora.endIndex - 1;
    const desloc = corpo.dataStream.length - de;
    if (k === 0) inicioDaTabela = fora.startIndex + desloc;
    corpo.dataStream += c.dataStream.slice(de, ate);
    const renomes = new Map();
    const semColisao = (mapa, id) => {
      let novo = id;
      while (mapa[novo]) novo += 'q';
      renomes.set(id, novo);
      return novo;
    };
    for (const [id, t] of Object.entries(d.tableSource || {})) {
      if (id === fora.tableId) {
        principal ||= { ...t, tableRows: [] };
        principal.tableRows.push(...(t.tableRows || []));
      } else {
        const novo = semColisao(dados.tableSource, id);
        dados.tableSource[novo] = { ...t, tableId: novo };
      }
    }
    for (const [id, desenho] of Object.entries(d.drawings || {})) {
      const novo = semColisao(dados.drawings, id);
      dados.drawings[novo] = { ...desenho, drawingId: novo };
      dados.drawingsOrder.push(novo);
    }
    for (const [lista, campos] of Object.entries(INDICES)) {
      for (const r of c[lista] || []) {
        if (r === fora || r[campos[0]] < de || r[campos[0]] >= ate) continue;
        const novo = { ...r };
        for (const campo of campos) novo[campo] = Math.min(r[campo], ate) + desloc;
        if (lista === 'tables') novo.tableId = renomes.get(r.tableId) ?? r.tableId;
        if (lista === 'customBlocks') novo.blockId = renomes.get(r.blockId) ?? r.blockId;
        (corpo[lista] ||= []).push(novo);
      }
    }
    if (d.documentStyle && !dados.documentStyle) dados.documentStyle = d.documentStyle;
  });
  corpo.dataStream += MARCA.TABELA_FIM;
  dados.tableSource[principal.tableId] = principal;
  corpo.tables.push({ startIndex: inicioDaTabela, endIndex: corpo.dataStream.length, tableId: principal.tableId });
  corpo.tables.sort((x, y) => x.startIndex - y.startIndex);
  return dados;
}

// The editor holds a merge across columns as the merged cell (its span) followed by one empty "covered" cell per
// column it covers, and its layout looks, for every covered cell, through every cell of every row above it. In a
// long table with many merges (a form of 480 rows on a 63-column grid has 27,000 covered cells) that is minutes of
// work. The editor's layout also takes a row holding only its cells, each with its span (the Word way): a table
// whose covered cells times its cells pass this is given to the editor so. The block list reads both alike (see
// celulasCobertas in documento/blocos.js).
const CUSTO_DAS_MESCLAS = 2_000_000;

const coberta = (c) => !!c && c.columnSpan === 0 && c.rowSpan === 0;

// Removes from `dados` (in place) the covered cells of merges across columns, in the tables where they cost the
// layout too much: their cells in the table records and their marks and empty paragraphs in the text stream, every
// index after them moved back (the records are the document's own). Gives how many characters of the stream went.
export function compactarMesclas(dados, { custo = CUSTO_DAS_MESCLAS } = {}) {
  const corpo = dados?.body;
  const fluxo = corpo?.dataStream || '';
  if (!corpo?.tables?.length) return 0;
  const registros = new Map(corpo.tables.map((t) => [t.startIndex, dados.tableSource?.[t.tableId]]));
  const caras = new Set();
  for (const t of registros.values()) {
    const linhas = t?.tableRows || [];
    let cobertas = 0;
    let celulas = 0;
    for (const l of linhas) for (const c of l.tableCells || []) { celulas++; if (coberta(c)) cobertas++; }
    if (cobertas * celulas > custo) caras.add(t);
  }
  if (!caras.size) return 0;

  // The covered cells to drop, in each expensive table: those within the span of a cell before them in their row
  // (by row, a flag per cell).
  const tirar = new Map(); // table record → [Uint8Array per row]
  for (const t of caras) {
    tirar.set(t, t.tableRows.map((l) => {
      const celulas = l.tableCells || [];
      const fora = new Uint8Array(celulas.length);
      let resta = 0;
      celulas.forEach((c, k) => {
        if (coberta(c) && resta > 0) { fora[k] = 1; resta--; return; }
        resta = coberta(c) ? 0 : Math.max(0, (Number(c.columnSpan) || 1) - 1);
      });
      return fora;
    }));
  }
  // One walk over the stream's table marks marks the characters of those cells (from a cell's start mark to its
  // end mark).
  const fora = new Uint8Array(fluxo.length);
  const pilha = [];
  const MARCAS = /[\u001a\u000f\u001b\u001c]/g;
  for (let m = MARCAS.exec(fluxo); m; m = MARCAS.exec(fluxo)) {
    const i = m.index;
    const c = m[0];
    if (c === MARCA.TABELA_INICIO) pilha.push({ linhas: tirar.get(registros.get(i)), r: -1, k: -1 });
    else if (c === MARCA.TABELA_FIM) pilha.pop();
    else if (!pilha.length) continue;
    else if (c === MARCA.LINHA_INICIO) { pilha.at(-1).r++; pilha.at(-1).k = -1; } else {
      const topo = pilha.at(-1);
      topo.k++;
      if (topo.linhas?.[topo.r]?.[topo.k]) {
        const j = fluxo.indexOf(MARCA.CELULA_FIM, i);
        const ate = j < 0 ? fluxo.length - 1 : j;
        fora.fill(1, i, ate + 1);
        MARCAS.lastIndex = ate + 1;
      }
    }
  }
  for (const [t, linhas] of tirar) {
    t.tableRows.forEach((l, r) => { l.tableCells = l.tableCells.filter((_, k) => !linhas[r][k]); });
  }
  return tirarCaracteres(corpo, fora);
}

// Takes out of a body's text stream (in place) the characters flagged in `fora` (one flag per character), every
// index after them moved back, and the records that start at one of them (a run, a range, a block of those
// characters only). Gives how many characters went.
export function tirarCaracteres(corpo, fora) {
  const fluxo = corpo.dataStream || '';
  // New positions: a kept character's index among the kept ones (a dropped one's is that of the next kept).
  const novo = new Int32Array(fluxo.length + 1);
  const partes = [];
  let n = 0;
  let desde = 0;
  for (let i = 0; i < fluxo.length; i++) {
    novo[i] = n;
    if (fora[i]) {
      if (i > desde) partes.push(fluxo.slice(desde, i));
      desde = i + 1;
    } else n++;
  }
  novo[fluxo.length] = n;
  partes.push(fluxo.slice(desde));
  corpo.dataStream = partes.join('');
  for (const [lista, campos] of Object.entries(INDICES)) {
    if (!corpo[lista]) continue;
    corpo[lista] = corpo[lista].filter((x) => !fora[x[campos[0]]]);
    for (const x of corpo[lista]) for (const campo of campos) x[campo] = novo[Math.min(x[campo], fluxo.length)];
  }
  return fluxo.length - n;
}

function larguras(colunas, grade, largura) {
  const ok = Array.isArray(grade) && grade.length === colunas && grade.every((w) => Number(w) > 0);
  if (!ok) return Array.from({ length: colunas }, () => largura / colunas);
  const soma = grade.reduce((s, w) => s + Number(w), 0);
  return grade.map((w) => (Number(w) / soma) * largura);
}

// The text of every paragraph of document data, in order (table paragraphs included), as the editor holds it:
// its characters between the previous paragraph mark or table mark and its own mark. An empty paragraph from our
// HTML holds one zero-width space: its text is empty.
export function paragrafosComTexto(corpo) {
  const fluxo = corpo?.dataStream || '';
  const r = [];
  let inicio = 0;
  const porInicio = new Map((corpo?.paragraphs || []).map((p) => [p.startIndex, p]));
  for (let i = 0; i < fluxo.length; i++) {
    const c = fluxo[i];
    if (c === MARCA.PARAGRAFO) {
      const texto = textoDoTrecho(fluxo.slice(inicio, i));
      const p = porInicio.get(i);
      if (p) r.push({ paragrafo: p, texto });
      inicio = i + 1;
    } else if (ESTRUTURA.has(c)) inicio = i + 1;
  }
  return r;
}

const ESTRUTURA = new Set([MARCA.SECAO, MARCA.TABELA_INICIO, MARCA.LINHA_INICIO, MARCA.CELULA_INICIO, MARCA.CELULA_FIM,
  MARCA.LINHA_FIM, MARCA.TABELA_FIM]);
const GUARDADOS = new Set([MARCA.TAB, MARCA.QUEBRA_PAGINA, MARCA.BLOCO, MARCA.QUEBRA_LINHA]);

function textoDoTrecho(t) {
  let r = '';
  for (const c of t) {
    const n = c.charCodeAt(0);
    if ((n >= 0x20 && n !== 0x7f) || GUARDADOS.has(c)) r += c;
  }
  return r === '\u200b' ? '' : r;
}

export const chaveDoTexto = (t) => (t === '\u200b' ? '' : String(t ?? ''));

// The editor's list record of a Word list (a list id of its own per Word numbering, so separate lists count apart).
// A list whose levels the file gives (`comNiveis`) is drawn by list kinds of its own (listaDaNumeracao), one for its
// numbered levels and one for the others.
export function listaDoEditor(lista, comNiveis = false) {
  const base = lista.numerada ? LISTA_NUMERADA : LISTA_MARCADORES;
  return {
    listType: comNiveis && lista.id ? tipoDaNumeracao(base, lista.id) : base,
    listId: lista.id ? `qel-w${lista.id}` : lista.numerada ? 'qel-numerada' : 'qel-marcadores',
    nestingLevel: Math.max(0, Math.min(Number(lista.nivel) || 0, NIVEL_MAXIMO)),
  };
}

// The list kind that draws the numbered (`base` the editor's numbered kind) or the other levels of Word numbering
// `id`: its name holds the editor's kind, so it reads as numbered or not everywhere the editor's kinds are told apart.
export const tipoDaNumeracao = (base, id) => `${base}_QEL_W${id}`;

// The editor's glyph kinds of the number formats it draws (its ListGlyphType); any other format is drawn in decimal,
// and the file's numbering part stays as it was.
const GLIFOS = { decimal: 2, decimalZero: 3, upperLetter: 4, lowerLetter: 5, upperRoman: 6, lowerRoman: 7, none: 1 };
const GLIFO_DECIMAL = 2;
// Bullets of a level given in a symbol font's private characters are drawn with the editor's own.
const MARCADORES = ['●', '○', '■'];
const SIMBOLO_DE_FONTE = /[\uf000-\uf0ff]/;

// The editor's list kind of a Word numbering from its levels (`niveis`: what lerNumeracao gives for levels 0 to 8):
// each level's number format and level text, with the editor's own numbered kind (`base`) for the rest (indents,
// alignment): "%1.%2." shows the numbers of levels 1 and 2, a bullet level its bullet, a format the editor cannot
// draw the decimal number.
export function listaDaNumeracao(tipo, niveis, base) {
  const nestingLevel = Array.from({ length: NIVEL_MAXIMO + 1 }, (_, n) => {
    const nivel = structuredClone(base?.nestingLevel?.[n] ?? { bulletAlignment: 1, startNumber: 0 });
    const doArquivo = niveis?.[n];
    if (!doArquivo) return nivel;
    delete nivel.glyphSymbol;
    delete nivel.glyphType;
    if (doArquivo.formato === 'bullet') {
      const t = doArquivo.texto || '';
      nivel.glyphSymbol = [...t].length === 1 && !SIMBOLO_DE_FONTE.test(t) ? t : MARCADORES[n % MARCADORES.length];
      nivel.glyphFormat = ` %${n + 1}`;
      return nivel;
    }
    nivel.glyphType = GLIFOS[doArquivo.formato] ?? GLIFO_DECIMAL;
    nivel.glyphFormat = doArquivo.texto ?? `%${n + 1}.`;
    if (doArquivo.legal) nivel.isLegal = true;
    // The editor draws the number in the paragraph's hanging space and does not push the text past a wider one:
    // a long level text ("K.iv)", "Cap. II -") gets the room it needs, the text moving right, the number staying.
    const pp = nivel.paragraphProperties;
    const recuo = pp?.hanging?.v;
    const largura = larguraDoNumero(nivel.glyphFormat, niveis);
    if (pp && recuo > 0 && largura > recuo) {
      pp.indentStart = { v: (pp.indentStart?.v ?? recuo) + largura - recuo };
      pp.hanging = { v: largura };
    }
    return nivel;
  });
  return { listType: tipo, nestingLevel };
}

// About how wide the editor draws a level text at its default size, in its units, with a little space after it: each
// %N as its level's widest usual number (two digits, a capital letter, a Roman numeral of a few letters), points,
// parentheses and blanks narrow, other characters the width of an average letter. Generous rather than short: a
// level text the editor's own hanging space holds ("10.") keeps it.
const LARGURA_DO_CARACTERE = 8;
const ESPACO_DEPOIS_DO_NUMERO = 3;
const CARACTERES_DO_NUMERO = { upperLetter: 1.5, lowerLetter: 1.5, upperRoman: 3, lowerRoman: 3 };
const CARACTERES_DO_DECIMAL = 1.75;
function larguraDoNumero(formato, niveis) {
  let caracteres = 0;
  for (const m of String(formato).matchAll(/%([1-9])|([.,;:)(\s-])|(.)/gsu)) {
    if (m[1]) caracteres += CARACTERES_DO_NUMERO[niveis?.[Number(m[1]) - 1]?.formato] ?? CARACTERES_DO_DECIMAL;
    else if (m[2]) caracteres += 0.5;
    else caracteres += 1;
  }
  return Math.ceil(caracteres * LARGURA_DO_CARACTERE + ESPACO_DEPOIS_DO_NUMERO);
}

// Puts the paragraph facts (one per paragraph, in document order, table paragraphs included) back on the document:
// alignment, line spacing, space above and below, and the list. A fact pairs with the editor's paragraph of the same
// text (the editor may add an empty paragraph of its own, before a table that opens the document); facts without
// texts pair one to one, and then only when the counts agree. Sizes the tables (larguraDasTabelas: `grades` and
// `medidas` are each table's grid and w:tblW, in document order). Changes `dados` in place.
//
// A numbered list is drawn as the file numbers it (`niveisDasListas`: numbering id → its levels, from the reader),
// by a list kind of its own (listaDaNumeracao) built on the editor's numbered kind (in `listas`, the editor's preset
// list kinds). A list's numbers start where the file says (a fact's `lista.comeco`, where its level's count starts at
// another number than 1): at the first item of a list level, in the record of the paragraph's list kind, so a
// paragraph added to the list does not start the count again; where a level starts again after an item above it,
// on that paragraph.
export function aplicarFormatoDoWord(dados, fatos, grades, largura = LARGURA_UTIL, { listas = null, medidas = null, niveisDasListas = null } = {}) {
  const corpo = dados?.body;
  if (!corpo) return dados;
  const vistos = new Set(); // list id and level of every list paragraph met
  const comecos = {}; // list kind → list id → level → offset of its first number (the editor counts from 1 + offset)
  const proprias = {}; // the list kinds the document brings (listaDaNumeracao), by name
  const paragrafos = paragrafosComTexto(corpo);
  let par;
  if (fatos.every((f) => typeof f?.texto === 'string')) {
    par = parear(fatos, paragrafos, (x) => chaveDoTexto(x.texto));
  } else if (paragrafos.length === fatos.length) {
    par = fatos.map((_, k) => k);
  } else {
    console.warn('alinhamentos não aplicados: ', paragrafos.length, fatos.length);
    par = [];
  }
  const semPar = par.filter((j) => j < 0).length;
  if (semPar) console.warn('parágrafos sem formato: ', semPar, 'de', fatos.length);
  par.forEach((j, k) => {
    if (j < 0) return;
    const p = paragrafos[j].paragrafo;
    const f = fatos[k] || {};
    if (f.doEditor) {
      // A block of the editor going back in: its own paragraph style and list, as they were.
      if (f.doEditor.estilo) p.paragraphStyle = structuredClone(f.doEditor.estilo);
      if (f.doEditor.lista) p.bullet = structuredClone(f.doEditor.lista);
      return;
    }
    const estilo = { ...(p.paragraphStyle || {}) };
    if (f.alinha) estilo.horizontalAlign = f.alinha;
    if (f.linha > 0 && f.linha < LINHA_MAXIMA) {
      estilo.lineSpacing = f.linha;
      estilo.spacingRule = ESPACAMENTO_AUTO;
    }
    if (f.antes !== null && f.antes !== undefined) estilo.spaceAbove = { v: f.antes };
    if (f.depois !== null && f.depois !== undefined) estilo.spaceBelow = { v: f.depois };
    if (f.rtl) estilo.direction = DIRECAO_RTL;
    if (f.tabs?.length) estilo.tabStops = structuredClone(f.tabs);
    p.paragraphStyle = estilo;
    if (!f.lista) return;
    p.bullet = listaDoEditor(f.lista, Boolean(niveisDasListas?.[f.lista.id]));
    const tipo = p.bullet.listType;
    if (tipo !== LISTA_NUMERADA && tipo !== LISTA_MARCADORES && !proprias[tipo]) {
      // Both kinds of a numbering draw its levels as the file says (a bullet level of a numbered list, say).
      proprias[tipo] = listaDaNumeracao(tipo, niveisDasListas[f.lista.id], listas?.[LISTA_NUMERADA]);
    }
    const chave = `${p.bullet.listId}|${p.bullet.nestingLevel}`;
    if (f.lista.comeco !== undefined) {
      if (!vistos.has(chave)) ((comecos[tipo] ||= {})[p.bullet.listId] ||= {})[p.bullet.nestingLevel] = f.lista.comeco - 1;
      else p.bullet.startNumber = f.lista.comeco - 1;
    }
    vistos.add(chave);
  });
  const numerada = listas?.[LISTA_NUMERADA];
  if (numerada && comecos[LISTA_NUMERADA]) proprias[LISTA_NUMERADA] = structuredClone(numerada);
  for (const [tipo, comecosDoTipo] of Object.entries(comecos)) if (proprias[tipo]) proprias[tipo].counterStarts = comecosDoTipo;
  if (Object.keys(proprias).length) dados.lists = { ...(dados.lists || {}), ...proprias };
  larguraDasTabelas(dados, grades, largura, medidas);
  return dados;
}

// A cell's margins where the table and the cell give none (those of the editor's layout of a cell), pt.
const MARGEM_DA_CELULA = 10;

// The table each table stands in, and the cell of it: table record → {pai (its record), r, c}, by one walk over the
// stream's table marks.
function tabelasDentro(corpo) {
  const porInicio = new Map((corpo.tables || []).map((t) => [t.startIndex, t]));
  const dentro = new Map();
  const pilha = [];
  for (const m of (corpo.dataStream || '').matchAll(/[\u001a\u001b\u001c\u000f]/g)) {
    const topo = pilha[pilha.length - 1];
    if (m[0] === MARCA.TABELA_INICIO) {
      const t = porInicio.get(m.index);
      if (topo && t && topo.r >= 0 && topo.c >= 0) dentro.set(t, { pai: topo.t, r: topo.r, c: topo.c });
      pilha.push({ t, r: -1, c: -1 });
    } else if (!topo) continue;
    else if (m[0] === MARCA.LINHA_INICIO) { topo.r++; topo.c = -1; } else if (m[0] === MARCA.CELULA_INICIO) topo.c++;
    else pilha.pop();
  }
  return dentro;
}

// A table's width in the file (w:tblW), pt, where it says one on its own: a percentage of `disponivel`, or a
// width in twips scaled by `fator`; null for an automatic width.
function larguraDoArquivo(medida, disponivel, fator) {
  const w = String(medida?.w ?? '');
  if (medida?.tipo === 'pct') {
    const parte = w.endsWith('%') ? parseFloat(w) / 100 : Number(w) / 5000;
    return parte > 0 ? disponivel * parte : null;
  }
  if (medida?.tipo === 'dxa' && Number(w) > 0) return (Number(w) / 20) * fator;
  return null;
}

// Sizes every table and its columns: a table of the body spans the usable width, its columns in proportion to its
// grid (equal when the grid does not fit); a table inside a cell is as wide as the file makes it (its own width, or
// its grid's), scaled as the table around it was, and never wider than the room its cell leaves.
function larguraDasTabelas(dados, grades, largura, medidas) {
  const corpo = dados.body;
  const dentro = tabelasDentro(corpo);
  const feitas = new Map(); // table record → {colunas (their widths), fator (pt now per pt of the file)}
  ordenados(corpo.tables).forEach((t, k) => {
    const tabela = dados.tableSource?.[t.tableId];
    if (!tabela?.tableColumns?.length) return;
    const grade = grades?.[k];
    const daGrade = Array.isArray(grade) ? grade.reduce((s, w) => s + (Number(w) > 0 ? Number(w) : 0), 0) / 20 : 0;
    let alvo = largura;
    const onde = dentro.get(t);
    const pai = onde && feitas.get(onde.pai);
    if (pai) {
      const fonte = dados.tableSource?.[onde.pai.tableId];
      const celulas = fonte?.tableRows?.[onde.r]?.tableCells || [];
      // A row holds one cell per column (covered ones too) or its cells with their spans.
      const umaPorColuna = celulas.length === pai.colunas.length;
      let coluna = 0;
      for (let c = 0; c < onde.c; c++) coluna += umaPorColuna ? 1 : Math.max(1, Number(celulas[c]?.columnSpan) || 1);
      const celula = celulas[onde.c];
      const vao = Math.max(1, Number(celula?.columnSpan) || 1);
      const margem = (lado) => Number((celula?.margin ?? fonte?.cellMargin)?.[lado]?.v ?? MARGEM_DA_CELULA);
      const sala = pai.colunas.slice(coluna, coluna + vao).reduce((s, w) => s + w, 0) - margem('start') - margem('end');
      if (sala > 0) {
        const proprio = larguraDoArquivo(medidas?.[k], sala, pai.fator) ?? (daGrade > 0 ? daGrade * pai.fator : sala);
        alvo = Math.max(1, Math.min(sala, proprio));
      }
    }
    const ws = larguras(tabela.tableColumns.length, grade, alvo);
    tabela.tableColumns = tabela.tableColumns.map((c, j) => ({
      ...c, size: { type: TAMANHO_ESPECIFICADO, width: { v: ws[j] } },
    }));
    tabela.size = { type: TAMANHO_ESPECIFICADO, width: { v: alvo } };
    feitas.set(t, { colunas: ws, fator: daGrade > 0 ? alvo / daGrade : 1 });
  });
}

// The facts of a block list in the form aplicarFormatoDoWord takes, in document order (a table's paragraphs row by
// row, cell by cell); an empty cell still holds one paragraph in the editor. The grids are empty: rebuilt tables get
// equal columns.
export function fatosDosBlocos(blocos) {
  const fatos = [];
  const grades = [];
  const andar = (lista) => {
    for (const b of lista) {
      if (b.tipo === 'tabela') {
        grades.push(null);
        for (const linha of b.linhas) {
          for (const celula of linha) {
            if (celula.length) andar(celula);
            else fatos.push({ alinha: 0, linha: 0, antes: null, depois: null, texto: '' });
          }
        }
        continue;
      }
      const e = b.estilo || {};
      fatos.push({
        alinha: e.horizontalAlign || 0,
        linha: (e.spacingRule ?? ESPACAMENTO_AUTO) === ESPACAMENTO_AUTO ? e.lineSpacing || 0 : 0,
        antes: e.spaceAbove?.v ?? null,
        depois: e.spaceBelow?.v ?? null,
        texto: textoDoBloco(b),
        doEditor: { estilo: b.estilo, lista: b.lista },
      });
    }
  };
  andar(blocos);
  return { fatos, grades };
}

function ehTitulo(t) {
  return t >= ESTILO_NOMEADO.TITULO && t <= ESTILO_NOMEADO.H5;
}

// Documents built from a recipe: 8 pt below and line spacing 1.15 on every normal paragraph, 14 pt above every
// heading. Changes `dados` in place.
export function formatoDaReceita(dados) {
  for (const p of dados?.body?.paragraphs || []) {
    const estilo = { ...(p.paragraphStyle || {}) };
    const tipo = estilo.namedStyleType;
    if (!tipo || tipo === ESTILO_NOMEADO.NORMAL) {
      estilo.spaceBelow = { v: 8 };
      estilo.lineSpacing = 1.15;
      estilo.spacingRule = ESPACAMENTO_AUTO;
    } else if (ehTitulo(tipo)) {
      estilo.spaceAbove = { v: 14 };
    }
    p.paragraphStyle = estilo;
  }
  return dados;
}
