// Paragraph and table formatting that the editor's HTML import does not carry, put back on its document data:
// the Word paragraph facts (alignment, line spacing, space above and below), table column widths, the page set-up
// and the spacing of documents built from a recipe. Everything works on plain document data.
import { ESTILO_NOMEADO, MARCA } from './documento-blocos.js';

// Page set-up of every document: A4 in pt with 72 pt margins; tables span the usable width.
export const PAGINA = { largura: 595, altura: 842, margem: 72 };
export const LARGURA_UTIL = PAGINA.largura - 2 * PAGINA.margem; // 451 pt

// The editor's traditional (paged) document flavour, its automatic line-spacing rule and its "specified" table size.
const SABOR_TRADICIONAL = 1;
const ESPACAMENTO_AUTO = 0;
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

function larguras(colunas, grade, largura) {
  const ok = Array.isArray(grade) && grade.length === colunas && grade.every((w) => Number(w) > 0);
  if (!ok) return Array.from({ length: colunas }, () => largura / colunas);
  const soma = grade.reduce((s, w) => s + Number(w), 0);
  return grade.map((w) => (Number(w) / soma) * largura);
}

// Puts the paragraph facts of a Word file (one per paragraph, in document order, table paragraphs included) back on
// the document, but only when the paragraphs still pair up one to one; and sizes every table to the usable width,
// its columns in proportion to its grid (equal when the grid does not fit). Changes `dados` in place.
export function aplicarFormatoDoWord(dados, fatos, grades, largura = LARGURA_UTIL) {
  const corpo = dados?.body;
  if (!corpo) return dados;
  const paragrafos = ordenados(corpo.paragraphs);
  if (paragrafos.length !== fatos.length) {
    console.warn('alinhamentos não aplicados: ', paragrafos.length, fatos.length);
  } else {
    paragrafos.forEach((p, k) => {
      const f = fatos[k] || {};
      const estilo = { ...(p.paragraphStyle || {}) };
      if (f.alinha) estilo.horizontalAlign = f.alinha;
      if (f.linha > 0 && f.linha < LINHA_MAXIMA) {
        estilo.lineSpacing = f.linha;
        estilo.spacingRule = ESPACAMENTO_AUTO;
      }
      if (f.antes !== null && f.antes !== undefined) estilo.spaceAbove = { v: f.antes };
      if (f.depois !== null && f.depois !== undefined) estilo.spaceBelow = { v: f.depois };
      p.paragraphStyle = estilo;
    });
  }
  ordenados(corpo.tables).forEach((t, k) => {
    const tabela = dados.tableSource?.[t.tableId];
    if (!tabela?.tableColumns?.length) return;
    const ws = larguras(tabela.tableColumns.length, grades?.[k], largura);
    tabela.tableColumns = tabela.tableColumns.map((c, j) => ({
      ...c, size: { type: TAMANHO_ESPECIFICADO, width: { v: ws[j] } },
    }));
    tabela.size = { type: TAMANHO_ESPECIFICADO, width: { v: largura } };
  });
  return dados;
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
            else fatos.push({ alinha: 0, linha: 0, antes: null, depois: null });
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
