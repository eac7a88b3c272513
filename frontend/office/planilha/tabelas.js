// Tables of a workbook (the named ranges with a header row, xl/tables/tableN.xml) and the references formulas make
// to them ("Vendas[Total]", "Vendas[[#Totals],[Preço]]", "[@Preço]"). The sheet editor computes plain A1 ranges, so
// a formula is given to it with each table reference turned into the range it names; the file keeps the formula as
// it was written unless the person changes it.
import { LeitorXml, ABRE, local } from './xml.js';
import { lerIntervalo, letrasDaColuna } from './celulas.js';

// A table part read: {nome, intervalo {startRow, endRow, startColumn, endColumn}, cabecalho (rows), totais (rows),
// colunas: [names]}, or null when it names no range.
export function lerTabela(texto) {
  const r = new LeitorXml(texto);
  let tabela = null;
  let t;
  while ((t = r.proximo())) {
    if (t !== ABRE) continue;
    const n = local(r.nome);
    const a = r.atributos;
    if (n === 'table') {
      const intervalo = lerIntervalo(a.ref);
      if (!intervalo) return null;
      tabela = {
        nome: a.displayName || a.name || '',
        intervalo,
        cabecalho: a.headerRowCount === undefined ? 1 : Number(a.headerRowCount) || 0,
        totais: Number(a.totalsRowCount) || (a.totalsRowShown === '1' && a.totalsRowCount ? 1 : 0),
        colunas: [],
      };
    } else if (n === 'tableColumn' && tabela) tabela.colunas.push(a.name ?? '');
  }
  return tabela && tabela.nome ? tabela : null;
}

// A sheet name as a formula writes it: quoted when it is not a plain word.
export function nomeDeAbaNaFormula(nome) {
  return /^[A-Za-z_\u00C0-\uFFFF][\w.\u00C0-\uFFFF]*$/.test(nome) && !/^[A-Za-z]{1,3}\d+$/.test(nome)
    ? nome : `'${nome.replace(/'/g, "''")}'`;
}

// The inner text of one bracketed item: "'[" and "']" and "''" and "'#" unescaped.
const semEscape = (texto) => texto.replace(/'(.)/g, '$1');

// Reads the bracketed part of a reference that starts at `texto[i]` === "[": gives [items, end], where items are
// the bracket's parts ("#Totals", "@Preço", "Preço", or "A:B" for a column span); null when the brackets do not close.
function lerColchetes(texto, i) {
  let profundidade = 0;
  let j = i;
  for (; j < texto.length; j++) {
    const ch = texto[j];
    if (ch === "'") { j++; continue; }
    if (ch === '[') profundidade++;
    else if (ch === ']' && --profundidade === 0) break;
  }
  if (profundidade !== 0) return null;
  const dentro = texto.slice(i + 1, j);
  const itens = [];
  if (!dentro.trim().startsWith('[')) {
    if (dentro.trim()) itens.push(dentro.trim());
  } else {
    // [[#Totals],[Preço]] or [[Preço]:[Total]]: each item in its brackets, joined by commas or a colon.
    let k = 0;
    let atual = '';
    let emSpan = false;
    while (k < dentro.length) {
      const ch = dentro[k];
      if (ch === '[') {
        let m = k + 1;
        while (m < dentro.length && dentro[m] !== ']') m += dentro[m] === "'" ? 2 : 1;
        const item = dentro.slice(k + 1, m);
        atual = emSpan ? `${atual}:${item}` : item;
        emSpan = false;
        k = m + 1;
      } else if (ch === ':') { emSpan = true; k++; } else if (ch === ',') { itens.push(atual); atual = ''; k++; } else k++;
    }
    if (atual) itens.push(atual);
  }
  return [itens, j + 1];
}

const ESPECIAIS = new Set(['#all', '#data', '#headers', '#totals', '#this row']);

// The A1 range a table reference names, as formula text, or null when it names nothing this code knows.
function intervaloDaReferencia(tabela, itens, linhaDaCelula, abaDaFormula) {
  const { intervalo: r, cabecalho, totais, colunas } = tabela;
  const inicioDados = r.startRow + cabecalho;
  const fimDados = r.endRow - totais;
  let partes = new Set();
  let nomes = [];
  for (let item of itens) {
    item = item.trim();
    if (item.startsWith('@')) {
      partes.add('#this row');
      item = item.slice(1).trim();
      if (item.startsWith('[') && item.endsWith(']')) item = item.slice(1, -1);
      if (!item) continue;
    }
    if (ESPECIAIS.has(item.toLowerCase())) partes.add(item.toLowerCase());
    else nomes.push(item);
  }
  if (partes.size === 0) partes = new Set(['#data']);
  let l0;
  let l1;
  if (partes.has('#this row')) {
    if (linhaDaCelula === null || linhaDaCelula < inicioDados || linhaDaCelula > fimDados) return null;
    l0 = l1 = linhaDaCelula;
  } else if (partes.has('#all')) {
    [l0, l1] = [r.startRow, r.endRow];
  } else {
    const linhas = [];
    if (partes.has('#headers')) { if (!cabecalho) return null; linhas.push(r.startRow); }
    if (partes.has('#data')) linhas.push(inicioDados, fimDados);
    if (partes.has('#totals')) { if (!totais) return null; linhas.push(r.endRow); }
    l0 = Math.min(...linhas);
    l1 = Math.max(...linhas);
  }
  let c0 = r.startColumn;
  let c1 = r.endColumn;
  if (nomes.length) {
    const indices = [];
    for (const nome of nomes.flatMap((n) => n.split(':'))) {
      const alvo = semEscape(nome).trim().toLowerCase();
      const i = colunas.findIndex((c) => c.toLowerCase() === alvo);
      if (i < 0) return null;
      indices.push(r.startColumn + i);
    }
    c0 = Math.min(...indices);
    c1 = Math.max(...indices);
  }
  const celula = (l, c) => `$${letrasDaColuna(c)}$${l + 1}`;
  const prefixo = tabela.aba && tabela.aba !== abaDaFormula ? nomeDeAbaNaFormula(tabela.aba) + '!' : '';
  return prefixo + (l0 === l1 && c0 === c1 ? celula(l0, c0) : `${celula(l0, c0)}:${celula(l1, c1)}`);
}

// `formula` (without the leading "=") with every table reference it makes turned into an A1 range; `tabelas`:
// the workbook's tables with their sheet names (`aba`); `aba`, `linha`, `coluna`: where the formula lives (a bare
// "[@Preço]" means the table that holds that cell). A reference this code cannot place stays as written.
export function semReferenciasDeTabela(formula, tabelas, aba, linha, coluna) {
  if (!tabelas.length) return formula;
  const porNome = new Map(tabelas.map((t) => [t.nome.toLowerCase(), t]));
  const daCelula = tabelas.find((t) => t.aba === aba && linha >= t.intervalo.startRow && linha <= t.intervalo.endRow
    && coluna >= t.intervalo.startColumn && coluna <= t.intervalo.endColumn) || null;
  let saida = '';
  let i = 0;
  const inicioDeNome = /[A-Za-z_\\\u00C0-\uFFFF]/;
  const parteDeNome = /[\w.\\\u00C0-\uFFFF]/;
  while (i < formula.length) {
    const ch = formula[i];
    if (ch === '"' || ch === "'") {
      // A text, or a quoted sheet name (which may hold brackets): as it stands.
      const fim = formula.indexOf(ch, i + 1);
      const j = fim < 0 ? formula.length : fim + 1;
      saida += formula.slice(i, j);
      i = j;
      continue;
    }
    if (inicioDeNome.test(ch) && !(i > 0 && (parteDeNome.test(formula[i - 1]) || formula[i - 1] === '!'))) {
      let j = i + 1;
      while (j < formula.length && parteDeNome.test(formula[j])) j++;
      const nome = formula.slice(i, j);
      const tabela = porNome.get(nome.toLowerCase());
      if (tabela && formula[j] === '[') {
        const lido = lerColchetes(formula, j);
        const faixa = lido && intervaloDaReferencia(tabela, lido[0], linha, aba);
        if (faixa) { saida += faixa; i = lido[1]; continue; }
      } else if (tabela && formula[j] !== '(' && formula[j] !== '!') {
        // A table's name alone ("=SUM(Vendas)") is its data.
        const faixa = intervaloDaReferencia(tabela, [], null, aba);
        if (faixa) { saida += faixa; i = j; continue; }
      }
      saida += nome;
      i = j;
      continue;
    }
    // A bracket without a name before it is a reference into the cell's own table ("[@Preço]"); one that holds a
    // number ("[1]Plan!A1") names another workbook and stays.
    if (ch === '[' && daCelula && (formula[i + 1] === '@' || formula[i + 1] === '[' || formula[i + 1] === '#')) {
      const lido = lerColchetes(formula, i);
      const faixa = lido && intervaloDaReferencia(daCelula, lido[0], linha, aba);
      if (faixa) { saida += faixa; i = lido[1]; continue; }
    }
    saida += ch;
    i++;
  }
  return saida;
}
