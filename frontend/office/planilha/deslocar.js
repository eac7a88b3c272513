// Where the cells of a sheet went after the person inserted, deleted or moved whole rows and columns, and the
// references of the file's own parts brought along: what the editor does not model (conditional formats,
// validations, comments, pictures, tables, links, chart series, print areas…) passes through a save as it came, so
// its cell references must follow the cells or they would point at other cells. A sheet's new name reaches the
// references that name it the same way.
//
// An edit: {eixo: 'linhas' | 'colunas', tipo: 'inserir' | 'apagar' | 'mover', inicio, fim (0-based, inclusive),
// para (for 'mover': the index, before the move, the block goes in front of)}, in the order they happened.
import { letrasDaColuna, colunaDasLetras } from './celulas.js';
import { nomeDeAbaNaFormula } from './tabelas.js';

// Past the largest sheet the format allows: a reference's open end (a whole column's rows).
const INFINITO = Number.MAX_SAFE_INTEGER;

// One index along one axis after one edit, or -1 when the edit deleted it.
function indiceDepois(i, e) {
  const n = e.fim - e.inicio + 1;
  if (e.tipo === 'inserir') return i >= e.inicio ? i + n : i;
  if (e.tipo === 'apagar') {
    if (i < e.inicio) return i;
    return i > e.fim ? i - n : -1;
  }
  // A move: the block goes in front of `para`, the indices between close up behind it.
  const { inicio, fim, para } = e;
  if (para > fim) {
    if (i >= inicio && i <= fim) return i + (para - fim - 1);
    return i > fim && i < para ? i - n : i;
  }
  if (i >= inicio && i <= fim) return i - (inicio - para);
  return i >= para && i < inicio ? i + n : i;
}

// A span [a, b] along one axis after one edit, or null when the edit deleted all of it. An insertion inside the
// span widens it; a deletion narrows it; a move takes the span's ends (a span the move splits keeps its ends).
function faixaDepois(a, b, e) {
  if (e.tipo === 'inserir') {
    const n = e.fim - e.inicio + 1;
    return [a >= e.inicio ? a + n : a, b >= e.inicio && b !== INFINITO ? b + n : b];
  }
  if (e.tipo === 'apagar') {
    const n = e.fim - e.inicio + 1;
    const na = a < e.inicio ? a : a > e.fim ? a - n : e.inicio;
    const nb = b === INFINITO ? b : b < e.inicio ? b : b > e.fim ? b - n : e.inicio - 1;
    return nb < na ? null : [na, nb];
  }
  if (b === INFINITO) return [a, b];
  const x = indiceDepois(a, e);
  const y = indiceDepois(b, e);
  return [Math.min(x, y), Math.max(x, y)];
}

// The map of one sheet's edits: where a cell or a range went (null when deleted).
export function mapaDaAba(edicoes) {
  const lista = (edicoes || []).filter((e) => e && (e.eixo === 'linhas' || e.eixo === 'colunas'));
  const ao = (eixo) => lista.filter((e) => e.eixo === eixo);
  const porLinhas = ao('linhas');
  const porColunas = ao('colunas');
  const faixa = (a, b, eds) => {
    let f = [a, b];
    for (const e of eds) {
      f = faixaDepois(f[0], f[1], e);
      if (!f) return null;
    }
    return f;
  };
  const indice = (i, eds) => {
    let x = i;
    for (const e of eds) {
      x = indiceDepois(x, e);
      if (x < 0) return -1;
    }
    return x;
  };
  return {
    vazio: lista.length === 0,
    mudaLinhas: porLinhas.length > 0,
    mudaColunas: porColunas.length > 0,
    // {linha, coluna} -> the same, or null.
    celula(linha, coluna) {
      const l = indice(linha, porLinhas);
      const c = indice(coluna, porColunas);
      return l < 0 || c < 0 ? null : { linha: l, coluna: c };
    },
    // {startRow, endRow, startColumn, endColumn} (ends may be INFINITO) -> the same, or null.
    intervalo(r) {
      const l = faixa(r.startRow, r.endRow, porLinhas);
      const c = l && faixa(r.startColumn, r.endColumn, porColunas);
      return l && c ? { startRow: l[0], endRow: l[1], startColumn: c[0], endColumn: c[1] } : null;
    },
    // One index along an axis, or -1 when deleted.
    linha: (i) => indice(i, porLinhas),
    coluna: (i) => indice(i, porColunas),
    // The first index left after a deleted one: where something anchored on deleted cells goes.
    linhaProxima: (i) => proximo(i, porLinhas, indice),
    colunaProxima: (i) => proximo(i, porColunas, indice),
  };
}

function proximo(i, eds, indice) {
  let x = i;
  for (const e of eds) {
    const y = indiceDepois(x, e);
    x = y >= 0 ? y : e.inicio;
  }
  return x;
}

// ---------------------------------------------------------------------------------------------------------------
// References inside formulas.

const LETRA_DE_NOME = /[\w.\u00C0-\uFFFF]/;
const REF_CELULA = /^(\$?)([A-Za-z]{1,3})(\$?)(\d{1,7})$/;
const REF_COLUNA = /^(\$?)([A-Za-z]{1,3})$/;
const REF_LINHA = /^(\$?)(\d{1,7})$/;

// One end of a reference: {tipo: 'celula' | 'coluna' | 'linha', linha, coluna, $l, $c} or null.
function lerPonta(texto) {
  let m = REF_CELULA.exec(texto);
  if (m) {
    const linha = Number(m[4]) - 1;
    const coluna = colunaDasLetras(m[2]);
    return linha >= 0 && coluna >= 0 && coluna < 16384 ? { tipo: 'celula', linha, coluna, $c: m[1], $l: m[3] } : null;
  }
  m = REF_COLUNA.exec(texto);
  if (m) {
    const coluna = colunaDasLetras(m[2]);
    return coluna >= 0 && coluna < 16384 ? { tipo: 'coluna', coluna, $c: m[1] } : null;
  }
  m = REF_LINHA.exec(texto);
  if (m) {
    const linha = Number(m[2]) - 1;
    return linha >= 0 ? { tipo: 'linha', linha, $l: m[1] } : null;
  }
  return null;
}

function textoDaPonta(p, linha, coluna) {
  if (p.tipo === 'celula') return `${p.$c}${letrasDaColuna(coluna)}${p.$l}${linha + 1}`;
  if (p.tipo === 'coluna') return `${p.$c}${letrasDaColuna(coluna)}`;
  return `${p.$l}${linha + 1}`;
}

// A reference (one end, or two joined by ":") moved by a sheet's map: its new text, or null when deleted.
function referenciaMovida(a, b, mapa) {
  if (!b) {
    if (a.tipo !== 'celula') return undefined;
    const c = mapa.celula(a.linha, a.coluna);
    return c ? textoDaPonta(a, c.linha, c.coluna) : null;
  }
  if (a.tipo !== b.tipo) return undefined;
  const r = {
    startRow: a.tipo === 'coluna' ? 0 : Math.min(a.linha, b.linha),
    endRow: a.tipo === 'coluna' ? INFINITO : Math.max(a.linha, b.linha),
    startColumn: a.tipo === 'linha' ? 0 : Math.min(a.coluna, b.coluna),
    endColumn: a.tipo === 'linha' ? INFINITO : Math.max(a.coluna, b.coluna),
  };
  const novo = mapa.intervalo(r);
  if (!novo) return null;
  // The ends keep their own dollar signs; the first end is the smaller one, as it was.
  const [p, q] = a.tipo === 'coluna' ? (a.coluna <= b.coluna ? [a, b] : [b, a])
    : a.tipo === 'linha' ? (a.linha <= b.linha ? [a, b] : [b, a]) : [a, b];
  return `${textoDaPonta(p, novo.startRow, novo.startColumn)}:${textoDaPonta(q, novo.endRow, novo.endColumn)}`;
}

// A sheet name at `i` (quoted or plain) followed by "!": {nome, fim (past the "!")} or null.
function lerPrefixo(f, i) {
  if (f[i] === "'") {
    let j = i + 1;
    let nome = '';
    while (j < f.length) {
      if (f[j] === "'") {
        if (f[j + 1] === "'") { nome += "'"; j += 2; continue; }
        break;
      }
      nome += f[j++];
    }
    return f[j] === "'" && f[j + 1] === '!' ? { nome, fim: j + 2 } : null;
  }
  let j = i;
  while (j < f.length && LETRA_DE_NOME.test(f[j])) j++;
  return j > i && f[j] === '!' ? { nome: f.slice(i, j), fim: j + 1 } : null;
}

// A reference body at `i` (no prefix): its ends and where it stops, or null. A name followed by "(" is a function.
function lerCorpo(f, i) {
  const palavra = (k) => {
    let j = k;
    while (j < f.length && (LETRA_DE_NOME.test(f[j]) || f[j] === '$')) j++;
    return j;
  };
  const j = palavra(i);
  if (j === i || f[j] === '(' || f[j] === '[') return null;
  const a = lerPonta(f.slice(i, j));
  if (!a) return null;
  if (f[j] === ':') {
    const k = palavra(j + 1);
    const b = k > j + 1 ? lerPonta(f.slice(j + 1, k)) : null;
    if (b && b.tipo === a.tipo && f[k] !== '(') return { a, b, fim: k };
  }
  // A lone column or row ("A" or "3") is a name or a number, not a reference.
  return a.tipo === 'celula' ? { a, b: null, fim: j } : null;
}

// A formula with its references moved and its sheet names renamed. `opcoes`: {abaPadrao (the sheet an unprefixed
// reference is on, or null to leave those), mapa(nomeDaAba) (that sheet's map, or null), nomeNovo(nomeDaAba) (its
// new name, or null)}. A reference to deleted cells becomes #REF!. Texts in quotes and bracketed parts (tables,
// other workbooks) are left as they are.
export function formulaMovida(formula, { abaPadrao = null, mapa = () => null, nomeNovo = () => null } = {}) {
  const f = String(formula);
  let saida = '';
  let i = 0;
  while (i < f.length) {
    const ch = f[i];
    if (ch === '"') {
      let j = i + 1;
      while (j < f.length) {
        if (f[j] === '"') { if (f[j + 1] === '"') { j += 2; continue; } break; }
        j++;
      }
      saida += f.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    if (ch === '[') {
      let prof = 0;
      let j = i;
      for (; j < f.length; j++) {
        if (f[j] === "'") { j++; continue; }
        if (f[j] === '[') prof++;
        else if (f[j] === ']' && --prof === 0) break;
      }
      // A bracket before a sheet name is another workbook's: its reference stays as it is.
      const fim = j + 1;
      const depois = lerPrefixo(f, fim);
      const k = depois ? depois.fim : fim;
      saida += f.slice(i, k);
      i = k;
      if (depois) {
        const corpo = lerCorpo(f, i);
        if (corpo) { saida += f.slice(i, corpo.fim); i = corpo.fim; }
      }
      continue;
    }
    const anterior = i > 0 ? f[i - 1] : '';
    if (anterior && (LETRA_DE_NOME.test(anterior) || anterior === '$')) {
      saida += ch;
      i++;
      continue;
    }
    const prefixo = lerPrefixo(f, i);
    // "Sheet1:Sheet3!A1" spans sheets: left as it is.
    if (!prefixo && ch !== "'" && /[\w.\u00C0-\uFFFF]/.test(ch)) {
      let j = i;
      while (j < f.length && LETRA_DE_NOME.test(f[j])) j++;
      if (f[j] === ':' && lerPrefixo(f, j + 1)) {
        const outro = lerPrefixo(f, j + 1);
        saida += f.slice(i, outro.fim);
        i = outro.fim;
        const corpo = lerCorpo(f, i);
        if (corpo) { saida += f.slice(i, corpo.fim); i = corpo.fim; }
        continue;
      }
    }
    const inicioDoCorpo = prefixo ? prefixo.fim : i;
    const corpo = lerCorpo(f, inicioDoCorpo);
    if (!prefixo && !corpo) {
      // A name or a function: copied whole, so its letters are never read as a reference.
      let j = i;
      while (j < f.length && (LETRA_DE_NOME.test(f[j]) || f[j] === '$')) j++;
      const fim = Math.max(j, i + 1);
      saida += f.slice(i, fim);
      i = fim;
      continue;
    }
    const aba = prefixo ? prefixo.nome : abaPadrao;
    let textoDoPrefixo = prefixo ? f.slice(i, prefixo.fim) : '';
    if (prefixo) {
      const novo = nomeNovo(prefixo.nome);
      if (novo !== null && novo !== undefined) textoDoPrefixo = nomeDeAbaNaFormula(novo) + '!';
    }
    if (!corpo) {
      saida += textoDoPrefixo;
      i = prefixo.fim;
      continue;
    }
    const m = aba !== null ? mapa(aba) : null;
    const movida = m && !m.vazio ? referenciaMovida(corpo.a, corpo.b, m) : undefined;
    if (movida === null) saida += textoDoPrefixo + '#REF!';
    else saida += textoDoPrefixo + (movida ?? f.slice(inicioDoCorpo, corpo.fim));
    i = corpo.fim;
  }
  return saida;
}

// A space-separated list of ranges (a "sqref") moved by a sheet's map: the ranges left, in order ('' when none).
export function listaMovida(sqref, mapa) {
  if (!mapa || mapa.vazio) return sqref;
  return String(sqref).trim().split(/\s+/).filter(Boolean).map((ref) => {
    const [x, y] = ref.split(':');
    const a = lerPonta(x);
    const b = y === undefined ? null : lerPonta(y);
    if (!a || (y !== undefined && !b)) return ref;
    const movida = referenciaMovida(a, b, mapa);
    return movida === undefined ? ref : movida;
  }).filter((r) => r !== null).join(' ');
}

// ---------------------------------------------------------------------------------------------------------------
// A worksheet's own elements and the parts that hang from a sheet.

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escaparTexto = (t) => t.replace(/[&<>"]/g, (c) => ESCAPES[c]);
const desescapar = (t) => t.replace(/&(lt|gt|amp|quot|apos);/g, (_, e) => ({ lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" })[e]);

// The texts of the elements named `nomes` (local names) inside `xml`, through `trocar(texto)`.
function textosTrocados(xml, nomes, trocar) {
  const padrao = new RegExp(`(<((?:\\w+:)?(?:${nomes.join('|')}))\\b[^>]*>)([^<]*)(</\\2>)`, 'g');
  return xml.replace(padrao, (tudo, abre, _n, texto, fecha) => abre + escaparTexto(trocar(desescapar(texto))) + fecha);
}

// The attribute `nome` of every element through `trocar(valor)`; an element whose value becomes '' is left to
// the caller (see semElementosVazios).
function atributosTrocados(xml, nome, trocar) {
  return xml.replace(new RegExp(`(\\s${nome}=")([^"]*)(")`, 'g'), (tudo, a, valor, z) => a + escaparTexto(trocar(desescapar(valor))) + z);
}

// One top-level element of a worksheet (its text) with its references moved. `ctx`: {mapa (this sheet's), aba
// (its name before the edits), mapaDe(nome), nomeNovo(nome)}. Gives the new text ('' when nothing of it is left).
export function elementoDaAbaMovido(nome, texto, ctx) {
  const { mapa } = ctx;
  const formula = (t) => formulaMovida(t, { abaPadrao: ctx.aba, mapa: ctx.mapaDe, nomeNovo: ctx.nomeNovo });
  const sqref = (t) => listaMovida(t, mapa);
  switch (nome) {
    case 'conditionalFormatting':
    case 'dataValidations':
    case 'protectedRanges':
    case 'ignoredErrors': {
      let t = atributosTrocados(texto, 'sqref', sqref);
      t = textosTrocados(t, ['formula', 'formula1', 'formula2'], formula);
      // A rule or validation left without cells goes.
      if (nome === 'conditionalFormatting') return /\ssqref=""/.test(t) ? '' : t;
      t = t.replace(/<(\w+:)?(dataValidation|protectedRange|ignoredError)\b[^>]*\ssqref=""[^>]*?(\/>|>[\s\S]*?<\/\1?\2>)/g, '');
      if (nome === 'dataValidations') {
        const n = (t.match(/<(?:\w+:)?dataValidation\b/g) || []).length;
        if (n === 0) return '';
        return t.replace(/^(<(?:\w+:)?dataValidations\b[^>]*?\scount=")\d+(")/, `$1${n}$2`);
      }
      return /<(?:\w+:)?(protectedRange|ignoredError)\b/.test(t) ? t : '';
    }
    case 'hyperlinks': {
      let t = texto.replace(/<(\w+:)?hyperlink\b[^>]*?(\/>|>[\s\S]*?<\/\1?hyperlink>)/g, (h) => {
        const ref = /\sref="([^"]*)"/.exec(h);
        if (!ref) return h;
        const novo = sqref(desescapar(ref[1]));
        return novo ? h.replace(ref[0], ` ref="${escaparTexto(novo)}"`) : '';
      });
      t = atributosTrocados(t, 'location', formula);
      return /<(?:\w+:)?hyperlink\b/.test(t) ? t : '';
    }
    case 'autoFilter':
    case 'sortState': {
      const t = atributosTrocados(texto, 'ref', sqref);
      return /\sref=""/.test(t.slice(0, t.indexOf('>') + 1)) ? '' : t;
    }
    case 'extLst': {
      // Newer conditional formats and validations live here: <xm:sqref> lists and <xm:f> formulas.
      let t = textosTrocados(texto, ['sqref'], sqref);
      t = textosTrocados(t, ['f'], formula);
      return t.replace(/<(\w+:)?(conditionalFormatting|dataValidation)\b(?:(?!<\/\1?\2>)[\s\S])*?<(?:\w+:)?sqref>\s*<\/(?:\w+:)?sqref>[\s\S]*?<\/\1?\2>/g, '');
    }
    default:
      return texto;
  }
}

// The top-level worksheet elements elementoDaAbaMovido knows.
export const ELEMENTOS_COM_REFERENCIAS = new Set(['conditionalFormatting', 'dataValidations', 'protectedRanges', 'ignoredErrors',
  'hyperlinks', 'autoFilter', 'sortState', 'extLst']);

// A comments part (legacy notes or threaded comments) with each comment at its cell's new place; a comment whose
// cell was deleted goes. Gives {xml, fora: [refs of the comments that went]}.
export function comentariosMovidos(xml, mapa) {
  const fora = [];
  const novo = xml.replace(/<(\w+:)?(comment|threadedComment)\b[^>]*?(\/>|>[\s\S]*?<\/\1?\2>)/g, (c) => {
    const ref = /\sref="([^"]*)"/.exec(c);
    if (!ref) return c;
    const movida = listaMovida(ref[1], mapa);
    if (!movida) { fora.push(ref[1]); return ''; }
    return c.replace(ref[0], ` ref="${movida}"`);
  });
  return { xml: novo, fora };
}

// The legacy drawing of a sheet's notes (VML): each note's box and cell follow its cell; the notes whose cell was
// deleted go.
export function notasVmlMovidas(vml, mapa) {
  return vml.replace(/<v:shape\b[\s\S]*?<\/v:shape>/g, (forma) => {
    const dados = /<x:ClientData\b[^>]*ObjectType="Note"[\s\S]*?<\/x:ClientData>/.exec(forma);
    if (!dados) return forma;
    const linha = /<x:Row>\s*(\d+)\s*<\/x:Row>/.exec(dados[0]);
    const coluna = /<x:Column>\s*(\d+)\s*<\/x:Column>/.exec(dados[0]);
    if (!linha || !coluna) return forma;
    const celula = mapa.celula(Number(linha[1]), Number(coluna[1]));
    if (!celula) return '';
    let novo = dados[0].replace(linha[0], `<x:Row>${celula.linha}</x:Row>`).replace(coluna[0], `<x:Column>${celula.coluna}</x:Column>`);
    novo = novo.replace(/(<x:Anchor>)([^<]*)(<\/x:Anchor>)/, (tudo, a, texto, z) => {
      const n = texto.split(',').map((x) => Number(x.trim()));
      if (n.length !== 8 || n.some((x) => !Number.isFinite(x))) return tudo;
      const [c1, o1, l1, p1, c2, o2, l2, p2] = n;
      const cs = mapa.coluna(c1) >= 0 && mapa.coluna(c2) >= 0 ? [mapa.coluna(c1), mapa.coluna(c2)] : [mapa.colunaProxima(c1), mapa.colunaProxima(c2)];
      const ls = mapa.linha(l1) >= 0 && mapa.linha(l2) >= 0 ? [mapa.linha(l1), mapa.linha(l2)] : [mapa.linhaProxima(l1), mapa.linhaProxima(l2)];
      return `${a}${cs[0]}, ${o1}, ${ls[0]}, ${p1}, ${cs[1]}, ${o2}, ${ls[1]}, ${p2}${z}`;
    });
    return forma.replace(dados[0], novo);
  });
}

// A drawing part (pictures, shapes, charts on a sheet) with each anchor following its cells: a two-cell anchor
// moves and stretches with them ("twoCell"), or only moves ("oneCell"), or stays ("absolute"); a one-cell anchor
// moves with its cell. Something anchored on deleted cells moves to the cells after them.
export function desenhoMovido(xml, mapa) {
  const ponto = (texto, nome) => {
    const m = new RegExp(`<((?:\\w+:)?)${nome}>\\s*<\\1col>(\\d+)</\\1col>\\s*<\\1colOff>(-?\\d+)</\\1colOff>\\s*<\\1row>(\\d+)</\\1row>\\s*<\\1rowOff>(-?\\d+)</\\1rowOff>\\s*</\\1${nome}>`).exec(texto);
    return m ? { tudo: m[0], p: m[1], col: Number(m[2]), colOff: m[3], row: Number(m[4]), rowOff: m[5] } : null;
  };
  const escrever = (nome, x, col, row, rowOff = x.rowOff, colOff = x.colOff) => `<${x.p}${nome}><${x.p}col>${col}</${x.p}col><${x.p}colOff>${colOff}</${x.p}colOff>`
    + `<${x.p}row>${row}</${x.p}row><${x.p}rowOff>${rowOff}</${x.p}rowOff></${x.p}${nome}>`;
  const lugar = (i, eixo) => {
    const v = eixo === 'linhas' ? mapa.linha(i) : mapa.coluna(i);
    return v >= 0 ? v : (eixo === 'linhas' ? mapa.linhaProxima(i) : mapa.colunaProxima(i));
  };
  return xml.replace(/<(\w+:)?(twoCellAnchor|oneCellAnchor)\b[\s\S]*?<\/\1?\2>/g, (ancora, _p, tipo) => {
    const de = ponto(ancora, 'from');
    if (!de) return ancora;
    const modo = /^<[^>]*\beditAs="(\w+)"/.exec(ancora)?.[1] ?? 'twoCell';
    if (tipo === 'oneCellAnchor') {
      if (modo === 'absolute') return ancora;
      return ancora.replace(de.tudo, escrever('from', de, lugar(de.col, 'colunas'), lugar(de.row, 'linhas')));
    }
    const ate = ponto(ancora, 'to');
    if (!ate || modo === 'absolute') return ancora;
    let r;
    if (modo === 'oneCell') {
      const dl = lugar(de.row, 'linhas') - de.row;
      const dc = lugar(de.col, 'colunas') - de.col;
      r = { startRow: de.row + dl, endRow: ate.row + dl, startColumn: de.col + dc, endColumn: ate.col + dc };
    } else {
      r = mapa.intervalo({ startRow: de.row, endRow: ate.row, startColumn: de.col, endColumn: ate.col });
      if (!r) {
        const l = lugar(de.row, 'linhas');
        const c = lugar(de.col, 'colunas');
        r = { startRow: l, endRow: l, startColumn: c, endColumn: c };
      }
    }
    // An end that moved onto the start's cell keeps at least the start's offset.
    const rowOff = r.endRow === r.startRow && Number(ate.rowOff) < Number(de.rowOff) ? de.rowOff : ate.rowOff;
    const colOff = r.endColumn === r.startColumn && Number(ate.colOff) < Number(de.colOff) ? de.colOff : ate.colOff;
    return ancora.replace(de.tudo, escrever('from', de, r.startColumn, r.startRow))
      .replace(ate.tudo, escrever('to', ate, r.endColumn, r.endRow, rowOff, colOff));
  });
}

// A table part with its range (and its filter's) following the cells; columns deleted inside the table leave its
// column list. Gives the new text, or null when the whole table was deleted (the caller names that) or when a
// column was inserted inside it (a table's columns need names the sheet's header cells give: left to the caller).
export function tabelaMovida(xml, mapa) {
  const abre = /<(?:\w+:)?table\b[^>]*>/.exec(xml);
  const ref = abre && /\sref="([^"]*)"/.exec(abre[0]);
  if (!ref) return xml;
  const [x, y] = ref[1].split(':');
  const a = lerPonta(x);
  const b = lerPonta(y ?? x);
  if (!a || !b || a.tipo !== 'celula' || b.tipo !== 'celula') return xml;
  const antes = { startRow: a.linha, endRow: b.linha, startColumn: a.coluna, endColumn: b.coluna };
  const depois = mapa.intervalo(antes);
  if (!depois) return null;
  const colunasAntes = antes.endColumn - antes.startColumn + 1;
  const ficam = [];
  for (let c = antes.startColumn; c <= antes.endColumn; c++) if (mapa.coluna(c) >= 0) ficam.push(c - antes.startColumn);
  const colunasDepois = depois.endColumn - depois.startColumn + 1;
  if (colunasDepois !== ficam.length) return undefined;
  let t = atributosTrocados(xml, 'ref', (v) => listaMovida(v, mapa) || v);
  if (ficam.length !== colunasAntes) {
    let i = 0;
    const manter = new Set(ficam);
    t = t.replace(/<(\w+:)?tableColumn\b[^>]*?(\/>|>[\s\S]*?<\/\1?tableColumn>)/g, (col) => (manter.has(i++) ? col : ''));
    t = t.replace(/(<(?:\w+:)?tableColumns\b[^>]*?\scount=")\d+(")/, `$1${ficam.length}$2`);
  }
  return t;
}

// What one edit leaves behind of what a sheet's file carries, as noun phrases for a notice at the moment of the
// edit: a table it deletes whole or widens with a column (a table's columns take their names from header cells the
// file does not have), and, when cells move inside the sheet (not whole rows or columns), whatever refers to them.
// `carrega`: {tabelas: [{nome, intervalo}] (where the file had them), referencias (the sheet has conditional
// formats, validations, links, notes or drawings)}; `antes`: the sheet's earlier edits.
export function oQueFicaParaTras(carrega, antes, edicao) {
  if (edicao.tipo === 'celulas') {
    return carrega.referencias || carrega.tabelas.length
      ? ['a formatação condicional, as validações, as notas, as figuras e as tabelas do arquivo nessas células'] : [];
  }
  const mapa = mapaDaAba(antes);
  const fora = [];
  for (const t of carrega.tabelas) {
    const r = mapa.intervalo(t.intervalo);
    if (!r) continue;
    const [a, b] = edicao.eixo === 'linhas' ? [r.startRow, r.endRow] : [r.startColumn, r.endColumn];
    const dentro = edicao.eixo === 'colunas' && edicao.tipo === 'inserir' && edicao.inicio > a && edicao.inicio <= b;
    const inteira = edicao.tipo === 'apagar' && edicao.inicio <= a && edicao.fim >= b;
    if (dentro || inteira) fora.push(`a tabela “${t.nome}”`);
  }
  return fora;
}
