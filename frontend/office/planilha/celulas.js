// Cell references in A1 notation and the used area of a sheet's data, shared by the reader, the writer, the AI
// support and printing. Columns are bijective base 26 (A = 0, Z = 25, AA = 26); rows are 1-based in the text and
// 0-based everywhere else.

// 0 -> "A", 25 -> "Z", 26 -> "AA".
export function letrasDaColuna(coluna) {
  let n = Math.floor(coluna) + 1;
  let letras = '';
  while (n > 0) {
    const resto = (n - 1) % 26;
    letras = String.fromCharCode(65 + resto) + letras;
    n = Math.floor((n - 1) / 26);
  }
  return letras;
}

// "AA" -> 26; dollar signs are ignored and letters upper-cased; anything else gives -1.
export function colunaDasLetras(texto) {
  const letras = String(texto ?? '').replace(/\$/g, '').trim().toUpperCase();
  if (!/^[A-Z]{1,4}$/.test(letras)) return -1;
  let n = 0;
  for (const ch of letras) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

// "B3" (or "$b$3") -> { linha: 2, coluna: 1 }; anything else gives null.
export function lerReferencia(texto) {
  const m = /^\$?([A-Za-z]{1,4})\$?(\d{1,7})$/.exec(String(texto ?? '').trim());
  if (!m) return null;
  const linha = Number(m[2]) - 1;
  if (linha < 0) return null;
  return { linha, coluna: colunaDasLetras(m[1]) };
}

// "A1:B2" or "C3" -> { startRow, endRow, startColumn, endColumn }, with the two corners put in order; else null.
export function lerIntervalo(texto) {
  const partes = String(texto ?? '').split(':');
  if (partes.length > 2) return null;
  const a = lerReferencia(partes[0]);
  const b = partes.length === 2 ? lerReferencia(partes[1]) : a;
  if (!a || !b) return null;
  return {
    startRow: Math.min(a.linha, b.linha), endRow: Math.max(a.linha, b.linha),
    startColumn: Math.min(a.coluna, b.coluna), endColumn: Math.max(a.coluna, b.coluna),
  };
}

export function textoDaReferencia(linha, coluna) {
  return letrasDaColuna(coluna) + String(linha + 1);
}

export function textoDoIntervalo(r) {
  return textoDaReferencia(r.startRow, r.startColumn) + ':' + textoDaReferencia(r.endRow, r.endColumn);
}

// Every cell record of a sheet's data, in row then column order: [linha, coluna, celula].
export function celulasDaAba(aba) {
  const saida = [];
  const dados = aba?.cellData || {};
  for (const l of Object.keys(dados).map(Number).filter(Number.isInteger).sort((x, y) => x - y)) {
    const linha = dados[l] || {};
    for (const c of Object.keys(linha).map(Number).filter(Number.isInteger).sort((x, y) => x - y)) {
      if (linha[c] != null) saida.push([l, c, linha[c]]);
    }
  }
  return saida;
}

// The used area runs from A1 to the largest row and the largest column that hold a cell record (they need not be
// the same record); null for a sheet with none.
// Read straight from the records, without the sorted list celulasDaAba makes: a save of a large sheet reads it in one
// go.
export function areaUsada(aba) {
  let ultimaLinha = -1;
  let ultimaColuna = -1;
  for (const [chaveDaLinha, linha] of Object.entries(aba?.cellData || {})) {
    const l = Number(chaveDaLinha);
    if (!Number.isInteger(l) || !linha) continue;
    for (const chaveDaColuna in linha) {
      const c = Number(chaveDaColuna);
      if (!Number.isInteger(c) || linha[chaveDaColuna] == null) continue;
      if (l > ultimaLinha) ultimaLinha = l;
      if (c > ultimaColuna) ultimaColuna = c;
    }
  }
  return ultimaLinha < 0 ? null : { ultimaLinha, ultimaColuna };
}

export function celula(aba, linha, coluna) {
  return aba?.cellData?.[linha]?.[coluna] ?? null;
}

// The plain text of a rich-text cell body (Univer's document data), without the final paragraph marks.
export function textoRico(p) {
  const corpo = p?.body?.dataStream;
  if (typeof corpo !== 'string') return null;
  return corpo.replace(/[\r\n]+$/, '');
}

// A value counts as numeric when it is a number or a non-blank text that reads as one.
export function ehNumerico(v) {
  if (typeof v === 'number') return Number.isFinite(v);
  if (typeof v !== 'string' || v.trim() === '') return false;
  return Number.isFinite(Number(v.trim()));
}

export function vazio(v) {
  return v === null || v === undefined || v === '';
}
