// One worksheet part (xl/worksheets/sheetN.xml) read into the editor's sheet data, and beside it what a save needs
// to write the part back changing only what the person changed: the source text with the place of each top-level
// element, each cell's own XML and cell format, and each row's start tag (planilha/xlsx-aba-gravar.js).
//
// The part is read in slices: between them `pausa()` lets the page draw and answer input, and `progresso(n)`
// counts the characters read.
import { LeitorXml, ABRE, FECHA, TEXTO, ErroXml, local, lerElementos } from './xml.js';
import { lerIntervalo, lerReferencia } from './celulas.js';
import { corDoArquivo } from './xlsx-estilos.js';
import { semReferenciasDeTabela } from './tabelas.js';

const TEXTO_ED = 1;
const NUMERO = 2;
const BOOLEANO = 3;
// The largest sheet the format allows.
export const MAX_COLUNAS = 16384;
const MAX_LINHAS = 1048576;
// Newer functions are stored with a prefix ("_xlfn.IFS(") that the sheet editor does not know.
const PREFIXO_DE_FUNCAO = /_xl(?:fn|ws)\.(?:_xlws\.)?([A-Za-z][\w.]*)(?=\s*\()/g;

export const chaveDaCelula = (linha, coluna) => linha * MAX_COLUNAS + coluna;

// The day a serial number 0 stands for, in each of the two date systems a workbook may use (its workbookPr says
// which): serial 1 is 1 January 1900 in the first (with the day 29 February 1900 that never was, so that serials
// from March 1900 on count from 30 December 1899), 2 January 1904 in the second.
export const INICIO_DAS_DATAS = { date1900: Date.UTC(1899, 11, 30), date1904: Date.UTC(1904, 0, 1) };
const MS_POR_DIA = 86400000;

// A moment as the serial day number of a date system (the time as the fraction).
export function serialDoMomento(ms, sistema = 'date1900') {
  return (ms - (INICIO_DAS_DATAS[sistema] ?? INICIO_DAS_DATAS.date1900)) / MS_POR_DIA;
}

// An ISO date or date-time (a "d" cell) as a serial day number of the workbook's date system.
function serialDeIso(texto, sistema) {
  const t = Date.parse(/[zZ]|[+-]\d\d:?\d\d$/.test(texto) ? texto : texto + 'Z');
  return Number.isFinite(t) ? serialDoMomento(t, sistema) : null;
}

// The text of a shared string or inline string element (<si>, <is>): its <t> pieces, the phonetic guides left out.
// The reader is just past the element's start tag; it is left past its end.
export function lerTextoRico(r) {
  let profundidade = 1;
  let foneticas = 0;
  let emT = false;
  let texto = '';
  for (;;) {
    const t = r.proximo();
    if (t === 0) throw new ErroXml('texto sem fim');
    if (t === ABRE) {
      const n = local(r.nome);
      if (n === 'rPh' && !r.vazio) foneticas++;
      if (!r.vazio) { profundidade++; if (n === 't') emT = true; }
    } else if (t === FECHA) {
      const n = local(r.nome);
      if (n === 'rPh') foneticas--;
      if (n === 't') emT = false;
      if (--profundidade === 0) return texto;
    } else if (t === TEXTO && emT && foneticas === 0) texto += r.texto;
  }
}

// A formula from the file as the sheet editor takes it: "=" first, table references as ranges, no prefixes.
export function formulaParaOEditor(texto, contexto, linha, coluna) {
  const semPrefixo = texto.replace(PREFIXO_DE_FUNCAO, (_, nome) => { contexto.prefixadas.add(nome.toUpperCase()); return nome; });
  return '=' + semReferenciasDeTabela(semPrefixo, contexto.tabelas, contexto.nomeDaAba, linha, coluna);
}

// Reads a <c> element (the reader just past its start tag unless it closed itself): its value, formula and the
// <f> element's own text.
function lerConteudoDaCelula(r, vazio) {
  const conteudo = { v: null, f: null, fAtributos: null, fInicio: -1, fFim: -1, inline: null };
  if (vazio) return conteudo;
  for (;;) {
    const t = r.proximo();
    if (t === 0) throw new ErroXml('célula sem fim');
    if (t === FECHA) return conteudo;
    if (t !== ABRE) continue;
    const n = local(r.nome);
    if (n === 'v') {
      conteudo.v = '';
      if (!r.vazio) { r.pular(); conteudo.v = r.texto; }
    } else if (n === 'f') {
      conteudo.fAtributos = r.atributos;
      conteudo.fInicio = r.inicio;
      if (r.vazio) { conteudo.f = ''; conteudo.fFim = r.fim; } else { conteudo.fFim = r.pular(); conteudo.f = r.texto; }
    } else if (n === 'is') {
      conteudo.inline = r.vazio ? '' : lerTextoRico(r);
    } else if (!r.vazio) r.pular();
  }
}

// The editor's value of a cell: {v, t} or null for none; `sistema` is the workbook's date system.
function valorDaCelula(tipo, conteudo, textos, sistema) {
  const v = conteudo.v;
  switch (tipo) {
    case 's': {
      const s = textos[Number(v)];
      return typeof s === 'string' && s !== '' ? { v: s, t: TEXTO_ED } : null;
    }
    case 'inlineStr': {
      const s = conteudo.inline ?? v;
      return s ? { v: s, t: TEXTO_ED } : null;
    }
    case 'str':
    case 'e':
      return v ? { v, t: TEXTO_ED } : null;
    case 'b':
      return v === null || v === '' ? null : { v: v === '1' || v === 'true' ? 1 : 0, t: BOOLEANO };
    case 'd': {
      const n = v ? serialDeIso(v, sistema) : null;
      return n === null ? null : { v: n, t: NUMERO };
    }
    default: {
      if (v === null || v.trim() === '') return null;
      const n = Number(v);
      return Number.isFinite(n) ? { v: n, t: NUMERO } : null;
    }
  }
}

// `fonte`: the part's text; `contexto`: {id, nomeDaAba, textos (shared strings), estilos (lerEstilos), idDoEstilo
// (xf number -> the editor's style id or null), tabelas, prefixadas (a Set the newer functions' names go into),
// tema, sistemaDeDatas ('date1900' or 'date1904'), pausa, progresso}. Gives {aba, lida}.
export async function lerAba(fonte, contexto) {
  const { id, pausa = async () => {}, progresso = () => {} } = contexto;
  const r = new LeitorXml(fonte);
  let t;
  while ((t = r.proximo()) && t !== ABRE);
  if (!t) throw new ErroXml('parte sem elemento');
  const raiz = { nome: r.nome, atributos: r.atributos, inicio: r.inicio, fim: r.fim, fechamento: fonte.length };
  const filhos = [];
  const d = {
    cellData: {}, rowData: {}, celulas: new Map(), linhas: new Map(), compartilhadas: new Map(),
    ultimaLinha: -1, ultimaColuna: -1, contador: 0, lidoAte: 0,
  };
  for (;;) {
    t = r.proximo();
    if (t === 0) throw new ErroXml('raiz sem fim');
    if (t === FECHA) { raiz.fechamento = r.inicio; break; }
    if (t !== ABRE) continue;
    const filho = { nome: local(r.nome), atributos: r.atributos, inicio: r.inicio, fim: r.fim };
    if (!r.vazio) {
      if (filho.nome === 'sheetData') {
        await lerDadosDaAba(r, contexto, d, pausa, progresso);
        filho.fim = r.fim;
      } else filho.fim = r.pular();
    }
    filhos.push(filho);
  }
  progresso(fonte.length - d.lidoAte);

  const trecho = (nome) => {
    const f = filhos.find((x) => x.nome === nome);
    return f ? fonte.slice(f.inicio, f.fim) : null;
  };
  const { cellData, rowData } = d;
  const mergeData = await mesclasDaAba(trecho('mergeCells'), pausa);
  const rowCount = Math.max(1000, d.ultimaLinha + 1 + 100);
  const columnCount = Math.max(26, d.ultimaColuna + 1 + 5);
  const columnData = colunasDaAba(trecho('cols'), columnCount);

  const aba = { id, name: contexto.nomeDaAba, rowCount, columnCount, cellData, rowData, columnData, mergeData };
  const formato = elementos(trecho('sheetFormatPr'), 'sheetFormatPr')[0];
  if (formato && Number(formato.defaultRowHeight) > 0) aba.defaultRowHeight = Math.round(Number(formato.defaultRowHeight) * 4 / 3);
  if (formato && Number(formato.defaultColWidth) > 0) aba.defaultColumnWidth = Math.round(Number(formato.defaultColWidth) * 7 + 5);
  const painel = elementos(trecho('sheetViews'), 'pane')[0];
  if (painel && (painel.state === 'frozen' || painel.state === 'frozenSplit')) {
    const x = Math.max(0, Math.round(Number(painel.xSplit) || 0));
    const y = Math.max(0, Math.round(Number(painel.ySplit) || 0));
    if (x > 0 || y > 0) aba.freeze = { xSplit: x, ySplit: y, startRow: y, startColumn: x };
  }
  const corDaAba = corDoArquivo(elementos(trecho('sheetPr'), 'tabColor')[0], contexto.tema);
  if (corDaAba) aba.tabColor = corDaAba;

  const lida = {
    fonte, raiz, filhos, celulas: d.celulas, linhas: d.linhas, compartilhadas: d.compartilhadas,
    // What the editor was given, to tell at save time what the person changed.
    original: {
      rowData: structuredClone(rowData), columnData: structuredClone(columnData), mergeData: structuredClone(mergeData),
      freeze: aba.freeze ? { ...aba.freeze } : null, tabColor: aba.tabColor ?? null, columnCount,
    },
  };
  return { aba, lida };
}

// The attributes of every `nome` element in `texto` (none when there is no text).
function elementos(texto, nome) {
  const lista = [];
  if (!texto) return lista;
  const q = new LeitorXml(texto);
  let tk;
  while ((tk = q.proximo())) if (tk === ABRE && local(q.nome) === nome) lista.push(q.atributos);
  return lista;
}

// The sheet's rows and cells, read from `r` (just inside <sheetData>) to the end of the element, into `d`: the
// editor's cellData and rowData, and what a save compares against (celulas, linhas, compartilhadas: each shared
// formula's first cell and members), with the last row and column that hold something.
async function lerDadosDaAba(r, contexto, d, pausa, progresso) {
  let linha = -1;
  let coluna = -1;
  for (;;) {
    const tk = r.proximo();
    if (tk === 0) throw new ErroXml('dados da aba sem fim');
    if (tk === FECHA) {
      if (local(r.nome) === 'sheetData') return;
      continue;
    }
    if (tk !== ABRE) continue;
    const n = local(r.nome);
    if (n === 'row') {
      const a = r.atributos;
      linha = a.r !== undefined ? Number(a.r) - 1 : linha + 1;
      if (!(linha >= 0 && linha < MAX_LINHAS)) throw new ErroXml('linha fora da planilha');
      d.linhas.set(linha, { atributos: a, inicio: r.inicio, fim: r.fim });
      const dl = {};
      const altura = Number(a.ht);
      if (a.ht !== undefined && altura > 0) dl.h = Math.round(altura * 4 / 3);
      if (a.hidden === '1' || a.hidden === 'true') dl.hd = 1;
      if (Object.keys(dl).length) d.rowData[linha] = dl;
      coluna = -1;
      continue;
    }
    if (n !== 'c') { if (!r.vazio) r.pular(); continue; }
    const ref = r.atributos.r !== undefined ? lerReferencia(r.atributos.r) : null;
    const l = ref ? ref.linha : linha;
    const c = ref ? ref.coluna : coluna + 1;
    coluna = c;
    if (!(l >= 0 && c >= 0 && c < MAX_COLUNAS)) throw new ErroXml('célula fora da planilha');
    const { rec, entrada } = celulaLida(r, contexto, l, c, d.compartilhadas);
    // The editor is handed `rec` itself and changes it in place: the record kept for comparing is a copy.
    d.celulas.set(chaveDaCelula(l, c), entrada);
    if (Object.keys(rec).length) {
      (d.cellData[l] ||= {})[c] = rec;
      if (l > d.ultimaLinha) d.ultimaLinha = l;
      if (c > d.ultimaColuna) d.ultimaColuna = c;
    }
    if (++d.contador % 512 === 0) {
      progresso(r.i - d.lidoAte);
      d.lidoAte = r.i;
      await pausa();
    }
  }
}

// The cell element at `r` (row l, column c): the editor's record (value, formula, style; a shared formula's member
// joins its group in `compartilhadas`) and the entry a save compares against.
function celulaLida(r, contexto, l, c, compartilhadas) {
  const a = r.atributos;
  const inicio = r.inicio;
  const conteudo = lerConteudoDaCelula(r, r.vazio);
  const xf = a.s !== undefined ? Number(a.s) || 0 : 0;
  const valor = valorDaCelula(a.t, conteudo, contexto.textos, contexto.sistemaDeDatas);
  const rec = valor ? { v: valor.v, t: valor.t } : {};
  const ft = conteudo.fAtributos?.t;
  let si = null;
  if (conteudo.f !== null && ft !== 'dataTable' && conteudo.v === null) contexto.semResultado = true;
  if (conteudo.f !== null && ft !== 'dataTable') {
    if (ft === 'shared' && conteudo.fAtributos.si !== undefined) {
      si = conteudo.fAtributos.si;
      const grupo = compartilhadas.get(si) || { mestre: null, membros: [] };
      compartilhadas.set(si, grupo);
      grupo.membros.push(chaveDaCelula(l, c));
      rec.si = `${contexto.id}-${si}`;
      if (conteudo.f.trim()) {
        grupo.mestre = chaveDaCelula(l, c);
        rec.f = formulaParaOEditor(conteudo.f, contexto, l, c);
      }
    } else if (conteudo.f.trim()) rec.f = formulaParaOEditor(conteudo.f, contexto, l, c);
  }
  const estilo = contexto.idDoEstilo(xf);
  if (estilo) rec.s = estilo;
  const entrada = { inicio, fim: r.fim, xf, rec: { ...rec }, tipo: a.t, f: conteudo.f, fInicio: conteudo.fInicio - inicio, fFim: conteudo.fFim - inicio, si };
  return { rec, entrada };
}

// The merged ranges of <mergeCells> (its text, or none). A sheet may hold tens of thousands of them: read between
// pauses too.
const mesclasDaAba = (texto, pausa) => lerElementos(texto, 'mergeCell', (q) => lerIntervalo(q.atributos.ref), pausa);

// Column runs (<col min max width hidden> of <cols>, its text or none), one entry per column the sheet shows.
function colunasDaAba(texto, columnCount) {
  const columnData = {};
  for (const col of elementos(texto, 'col')) {
    const min = Math.max(1, Number(col.min) || 1);
    const max = Math.min(Number(col.max) || min, columnCount);
    const d = {};
    const largura = Number(col.width);
    if (col.width !== undefined && largura > 0) d.w = Math.round(largura * 7 + 5);
    if (col.hidden === '1' || col.hidden === 'true') d.hd = 1;
    if (!Object.keys(d).length) continue;
    for (let i = min; i <= max; i++) columnData[i - 1] = { ...d };
  }
  return columnData;
}

// The text of cell A1 of a worksheet part (the chart list lives there in the hidden sheet), or null.
export function textoDeA1(fonte, textos) {
  const r = new LeitorXml(fonte);
  let t;
  while ((t = r.proximo())) {
    if (t !== ABRE || local(r.nome) !== 'c') continue;
    const a = r.atributos;
    const ref = a.r ? lerReferencia(a.r) : null;
    const conteudo = lerConteudoDaCelula(r, r.vazio);
    if (ref && (ref.linha !== 0 || ref.coluna !== 0)) continue;
    return valorDaCelula(a.t, conteudo, textos)?.v ?? null;
  }
  return null;
}
