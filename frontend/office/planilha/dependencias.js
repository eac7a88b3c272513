// Which formula cells of a workbook have a result that an edit may have moved: those that read, directly or
// through other formulas, a cell whose value or formula the person changed. A save gives only these the editor's
// result; every other formula keeps the result the file's own program stored, byte for byte.
//
// A formula's inputs are read from its text: cell and range references (with or without a sheet name), whole
// columns and rows, and the defined names it uses (their own references in turn). A formula whose inputs cannot be
// known from its text (INDIRECT, OFFSET, a reference spanning sheets, a sheet the workbook does not have) counts as
// reading every cell.
import { formulaMovida } from './deslocar.js';
import { MAX_COLUNAS } from './xlsx-aba-ler.js';

// Functions that pick their cells while they compute.
const REFERENCIA_CALCULADA = /(^|[^\w.])(INDIRECT|OFFSET)\s*\(/i;
// Functions whose result is text laid out by the program's own conventions (its currency, its separators, its
// names of days and months): the editor's answer is not the one the file's program gave, so the file's stays.
const RESULTADO_DO_PROGRAMA = /(^|[^\w.])(TEXT|DOLLAR|FIXED)\s*\(/i;
// A sheet name a reference cannot carry, for the references written without one.
const ABA_DA_CELULA = '\u0000';

// A formula's text with its quoted texts emptied: what a name or a function is looked for in.
const semTextos = (f) => String(f).replace(/"(?:[^"]|"")*"/g, '""');

// Whether the editor's result of a formula can stand for the file's program's: false for the functions above.
export function resultadoDoEditorServe(formula) {
  return !RESULTADO_DO_PROGRAMA.test(semTextos(formula));
}

// The ranges a formula reads: {intervalos: [{aba (a sheet name, null for the formula's own sheet), startRow, endRow,
// startColumn, endColumn}], nomes: [names used], tudo (true when its inputs cannot be told)}. `nomes` is the set of
// the workbook's defined names, upper-cased.
export function entradasDaFormula(formula, nomes = new Set()) {
  const intervalos = [];
  const texto = semTextos(formula);
  let tudo = REFERENCIA_CALCULADA.test(texto);
  const anotar = (aba) => ({
    vazio: false,
    celula: (linha, coluna) => {
      intervalos.push({ aba: aba === ABA_DA_CELULA ? null : aba, startRow: linha, endRow: linha, startColumn: coluna, endColumn: coluna });
      return { linha, coluna };
    },
    intervalo: (r) => {
      intervalos.push({ aba: aba === ABA_DA_CELULA ? null : aba, ...r });
      return r;
    },
  });
  // The reference walker of a save that moves cells, with a map that only takes note of what it is asked about.
  formulaMovida(String(formula).replace(/^=/, ''), { abaPadrao: ABA_DA_CELULA, mapa: anotar });
  // "Plan1:Plan3!A1" reads the sheets between the two.
  if (/(^|[^\w.'])[\w.\u00C0-\uFFFF]+:[\w.\u00C0-\uFFFF]+!|'[^']*:[^']*'!/.test(texto)) tudo = true;
  const usados = [];
  if (nomes.size) {
    for (const m of texto.matchAll(/(^|[^\w.$!'\u00C0-\uFFFF])([A-Za-z_\\\u00C0-\uFFFF][\w.\u00C0-\uFFFF]*)(?![\w.(!\u00C0-\uFFFF])/g)) {
      if (nomes.has(m[2].toUpperCase())) usados.push(m[2].toUpperCase());
    }
  }
  return { intervalos, nomes: usados, tudo };
}

// Ranges up to this many cells are indexed cell by cell.
const CELULAS_NO_INDICE = 256;
const FORMULAS_POR_PAUSA = 2000;
const dentro = (r, linha, coluna) => linha >= r.startRow && linha <= r.endRow && coluna >= r.startColumn && coluna <= r.endColumn;

// `abas`: [{id, nome, formulas: Map(key -> formula text)}], key = chaveDaCelula(linha, coluna); `mudadas`: Map(id ->
// Set of the keys whose value or formula changed); `nomesDefinidos`: [{nome, formula, aba (the sheet id of its scope,
// or null for the whole workbook)}]; `pausa` is awaited now and then (a workbook may hold a hundred thousand
// formulas). Gives Map(id -> Set of the keys of the formula cells whose result may have moved), the changed formulas
// among them.
export async function formulasAfetadas(abas, mudadas, nomesDefinidos = [], pausa = async () => {}) {
  const afetadas = new Map(abas.map((a) => [a.id, new Set()]));
  const total = [...mudadas.values()].reduce((n, s) => n + s.size, 0);
  if (!total) return afetadas;
  const idDoNome = new Map(abas.map((a) => [a.nome.toLowerCase(), a.id]));
  const nomes = new Set(nomesDefinidos.map((n) => n.nome.toUpperCase()));
  // A defined name's inputs, with those of the names it uses (a name that uses itself stops there).
  const doNome = new Map();
  const entradasDoNome = (nome, visitando = new Set()) => {
    if (doNome.has(nome)) return doNome.get(nome);
    if (visitando.has(nome)) return { intervalos: [], tudo: false };
    visitando.add(nome);
    const definicoes = nomesDefinidos.filter((n) => n.nome.toUpperCase() === nome);
    const junto = { intervalos: [], tudo: false };
    for (const d of definicoes) {
      const e = entradasDaFormula(d.formula, nomes);
      // A name's unprefixed reference is on the sheet of its scope; a workbook name's cannot be told.
      for (const r of e.intervalos) {
        if (r.aba === null && !d.aba) junto.tudo = true;
        else junto.intervalos.push({ ...r, id: r.aba === null ? d.aba : idDoNome.get(r.aba.toLowerCase()) });
      }
      if (e.tudo || e.intervalos.some((r) => r.aba !== null && !idDoNome.has(r.aba.toLowerCase()))) junto.tudo = true;
      for (const outro of e.nomes) {
        const de = entradasDoNome(outro, visitando);
        junto.intervalos.push(...de.intervalos);
        if (de.tudo) junto.tudo = true;
      }
    }
    doNome.set(nome, junto);
    return junto;
  };

  // Every formula with its inputs as sheet ids; those that read everything apart.
  const leitores = [];
  const leemTudo = [];
  let n = 0;
  for (const aba of abas) {
    for (const [chave, formula] of aba.formulas) {
      if (++n % FORMULAS_POR_PAUSA === 0) await pausa();
      const e = entradasDaFormula(formula, nomes);
      const intervalos = [];
      let tudo = e.tudo;
      for (const r of e.intervalos) {
        const id = r.aba === null ? aba.id : idDoNome.get(r.aba.toLowerCase());
        if (id === undefined) tudo = true;
        else intervalos.push({ ...r, id });
      }
      for (const n of e.nomes) {
        const de = entradasDoNome(n);
        intervalos.push(...de.intervalos);
        if (de.tudo) tudo = true;
      }
      const leitor = { id: aba.id, chave, intervalos };
      if (tudo) leemTudo.push(leitor);
      else leitores.push(leitor);
    }
  }

  // Who reads each cell, by sheet: small ranges cell by cell, the large ones (whole columns, long sums) in a list
  // looked through.
  const porCelula = new Map(abas.map((a) => [a.id, new Map()]));
  const grandes = [];
  for (const l of leitores) {
    for (const r of l.intervalos) {
      const area = (r.endRow - r.startRow + 1) * (r.endColumn - r.startColumn + 1);
      const daAba = porCelula.get(r.id);
      if (area > CELULAS_NO_INDICE || !daAba) { grandes.push({ l, r }); continue; }
      for (let linha = r.startRow; linha <= r.endRow; linha++) {
        for (let coluna = r.startColumn; coluna <= r.endColumn; coluna++) {
          const k = linha * MAX_COLUNAS + coluna;
          const lista = daAba.get(k);
          if (lista) lista.push(l);
          else daAba.set(k, [l]);
        }
      }
    }
  }

  // From the changed cells outwards: each formula reached is a changed input of the formulas that read it.
  const fila = [];
  const marcar = (id, chave) => {
    const s = afetadas.get(id);
    if (!s || s.has(chave)) return;
    s.add(chave);
    fila.push([id, chave]);
  };
  for (const [id, chaves] of mudadas) for (const k of chaves) fila.push([id, k]);
  for (const l of leemTudo) marcar(l.id, l.chave);
  const vistas = new Map(abas.map((a) => [a.id, new Set()]));
  while (fila.length) {
    const [id, k] = fila.pop();
    const vistasDaAba = vistas.get(id);
    if (!vistasDaAba || vistasDaAba.has(k)) continue;
    vistasDaAba.add(k);
    if (vistasDaAba.size % FORMULAS_POR_PAUSA === 0) await pausa();
    for (const l of porCelula.get(id)?.get(k) || []) marcar(l.id, l.chave);
    const linha = Math.floor(k / MAX_COLUNAS);
    const coluna = k % MAX_COLUNAS;
    for (const { l, r } of grandes) if (r.id === id && dentro(r, linha, coluna)) marcar(l.id, l.chave);
  }
  return afetadas;
}
