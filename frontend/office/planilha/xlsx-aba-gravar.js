// Writes one worksheet part back from the editor's sheet data, starting from the part as it was read
// (planilha/xlsx-aba-ler.js): the cells, rows, merges, columns, frozen panes and tab colour the editor models are
// written where they changed; every other element of the part (conditional formats, validations, links, the
// drawing and comment references, page set-up, extensions…) and every cell the person did not touch go out as
// they came, byte for byte. When nothing changed the caller keeps the part itself.
import { escapar, textoDeAtributos, LeitorXml, ABRE, FECHA, local } from './xml.js';
import { chaveDaCelula, MAX_COLUNAS } from './xlsx-aba-ler.js';
import { textoDaReferencia, textoDoIntervalo, textoRico, vazio } from './celulas.js';
import { textoCanonico } from './xlsx-ler.js';
import { elementoDaAbaMovido, ELEMENTOS_COM_REFERENCIAS } from './deslocar.js';
import { resultadoDoEditorServe } from './dependencias.js';

const NUMERO = 2;
const BOOLEANO = 3;
// Every error value a cell may hold; a cell showing one of these holds the error, not a text.
export const ERROS = new Set(['#NULL!', '#DIV/0!', '#VALUE!', '#REF!', '#NAME?', '#NUM!', '#N/A', '#GETTING_DATA',
  '#SPILL!', '#CALC!', '#FIELD!', '#BLOCKED!', '#CONNECT!', '#BUSY!', '#UNKNOWN!']);
// The order of a worksheet's elements, which the format fixes.
const ORDEM = ['sheetPr', 'dimension', 'sheetViews', 'sheetFormatPr', 'cols', 'sheetData', 'sheetCalcPr', 'sheetProtection',
  'protectedRanges', 'scenarios', 'autoFilter', 'sortState', 'dataConsolidate', 'customSheetViews', 'mergeCells',
  'phoneticPr', 'conditionalFormatting', 'dataValidations', 'hyperlinks', 'printOptions', 'pageMargins', 'pageSetup',
  'headerFooter', 'rowBreaks', 'colBreaks', 'customProperties', 'cellWatches', 'ignoredErrors', 'smartTags', 'drawing',
  'legacyDrawing', 'legacyDrawingHF', 'drawingHF', 'picture', 'oleObjects', 'controls', 'webPublishItems', 'tableParts', 'extLst'];

// A new sheet's part before anything is in it.
export function parteDeAbaNova(ns) {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="${ns.principal}" xmlns:r="${ns.relacoes}"><sheetData/></worksheet>`;
}

const ehErro = (v) => typeof v === 'string' && ERROS.has(v);

// The value a cell shows, as the file stores it: {v, tipo: 'n' | 'b' | 'e' | 'str'} or null.
function valorParaOArquivo(cel) {
  let v = cel?.v;
  if (vazio(v)) v = textoRico(cel?.p);
  if (vazio(v)) return null;
  if (cel.t === BOOLEANO) return { v: v === true || v === 1 || v === '1' || String(v).toUpperCase() === 'TRUE' ? '1' : '0', tipo: 'b' };
  if (typeof v === 'number' || (cel.t === NUMERO && Number.isFinite(Number(v)) && String(v).trim() !== '')) {
    const n = Number(v);
    return Number.isFinite(n) ? { v: String(n), tipo: 'n' } : null;
  }
  if (typeof v === 'boolean') return { v: v ? '1' : '0', tipo: 'b' };
  if (ehErro(v)) return { v, tipo: 'e' };
  return { v: String(v), tipo: 'str' };
}

// The cell record's meaning, for comparing what was read with what the editor holds now: its formula or value, and
// the canonical text of its style record ('' when `textoDoEstilo` is left out: the content alone). A plain text, made
// for each cell of a sheet at every save.
const SEP = '\u0001';
function assinatura(cel, textoDoEstilo = null) {
  if (!cel) return '';
  const f = typeof cel.f === 'string' && cel.f ? cel.f : null;
  const si = cel.si ?? null;
  const valor = f || si ? null : valorParaOArquivo(cel);
  const estilo = textoDoEstilo ? textoDoEstilo(cel.s) : '';
  if (!f && !si && !valor && !estilo) return '';
  return (f ?? '') + SEP + (si ?? '') + SEP + (valor ? valor.tipo + SEP + valor.v : '') + SEP + estilo;
}

// The same of a cell as it was read (its record, and the style of its file format when `textoDoXf` is given).
function assinaturaLida(e, textoDoXf = null) {
  const rec = e.rec;
  const f = typeof rec.f === 'string' ? rec.f : null;
  const si = rec.si ?? null;
  const valor = f || si ? null : valorParaOArquivo(rec);
  const estilo = textoDoXf && e.xf ? textoDoXf(e.xf) : '';
  if (!f && !si && !valor && !estilo) return '';
  return (f ?? '') + SEP + (si ?? '') + SEP + (valor ? valor.tipo + SEP + valor.v : '') + SEP + estilo;
}

// A style record's canonical text by what names it (a style id of the editor, a format number of the file), made
// once per name: `dar(nome)` gives the record or null.
function textosDeEstilo(dar) {
  const feitos = new Map();
  return (nome) => {
    if (nome === undefined || nome === null || nome === 0) return '';
    if (typeof nome === 'object') { const e = dar(nome); return e ? textoCanonico(e) : ''; }
    let t = feitos.get(nome);
    if (t === undefined) {
      const e = dar(nome);
      t = e ? textoCanonico(e) : '';
      feitos.set(nome, t);
    }
    return t;
  };
}

// How many cells a sheet's save goes through between two pauses.
const CELULAS_POR_PAUSA = 4000;

// Whether two lists of merged ranges hold the same ranges, in any order (a sheet of many merges is compared with
// `pausa()` now and then).
async function mesmasMesclas(a, b, pausa) {
  if (a.length !== b.length) return false;
  const vezes = new Map();
  let n = 0;
  for (const m of a) {
    if (++n % CELULAS_POR_PAUSA === 0) await pausa();
    const t = textoDoIntervalo(m);
    vezes.set(t, (vezes.get(t) || 0) + 1);
  }
  for (const m of b) {
    if (++n % CELULAS_POR_PAUSA === 0) await pausa();
    const t = textoDoIntervalo(m);
    const v = vezes.get(t);
    if (!v) return false;
    vezes.set(t, v - 1);
  }
  return true;
}

// The cells of a sheet whose value or formula the person changed (a new format alone is not a change of what
// formulas read): a Set of chaveDaCelula keys.
export async function celulasMudadas(lida, aba, pausa = async () => {}) {
  const mudadas = new Set();
  const celulas = aba.cellData || {};
  let n = 0;
  for (const [k, e] of lida.celulas) {
    if (++n % CELULAS_POR_PAUSA === 0) await pausa();
    const l = Math.floor(k / MAX_COLUNAS);
    if (assinatura(celulas[l]?.[k % MAX_COLUNAS]) !== assinaturaLida(e)) mudadas.add(k);
  }
  for (const [l, linha] of Object.entries(celulas)) {
    for (const [c, cel] of Object.entries(linha || {})) {
      if (++n % CELULAS_POR_PAUSA === 0) await pausa();
      const k = chaveDaCelula(Number(l), Number(c));
      if (!lida.celulas.has(k) && assinatura(cel) !== '') mudadas.add(k);
    }
  }
  return mudadas;
}

// `lida`: the sheet as read; `aba`: the editor's sheet data now (values as the editor computed them); `ctx`:
// {formula(l, c) (the editor's formula text, '' for none), estiloDe(s) (style record of a cell's s, or null),
// numeroDoEstilo(record, xf it had) (the xf number to write), estiloDoXf(n) (record of a file xf), texto(s) (shared string
// index for a text), prefixadas (newer functions' names), drawing (a relationship id the part must reference, or
// null), ns (namespaces and prefixes), referencias (when rows or columns moved or sheets were renamed: the context
// elementoDaAbaMovido takes for this sheet, else null), pausa (awaited now and then on a large sheet), recalcular (the keys of the formula cells whose result may have
// moved, planilha/dependencias.js: only these may get the editor's result), tocadas (the keys of the cells the person
// wrote to, or null when that is not known: then every difference counts)}. Gives {xml, mudou, resultadosAntigos,
// formulaTirada}: `mudou` false when the part can stay as it was; `resultadosAntigos` true when a formula whose
// inputs changed keeps the file's result (the editor could not compute it as the file's program does);
// `formulaTirada` true when a formula of the file is gone.
export async function gravarAba(lida, aba, ctx) {
  const pausa = ctx.pausa || (async () => {});
  const { fonte, raiz, filhos } = lida;
  const p = raiz.nome.includes(':') ? raiz.nome.slice(0, raiz.nome.indexOf(':') + 1) : '';
  const celulas = aba.cellData || {};
  const textoDoEstilo = textosDeEstilo(ctx.estiloDe);
  const textoDoXf = textosDeEstilo(ctx.estiloDoXf);
  const lidaComEstilo = (e) => assinaturaLida(e, textoDoXf);
  const ehFormula = (rec) => typeof rec?.f === 'string' || !!rec?.si;
  const recalcular = ctx.recalcular || new Set();
  // Whether a cell is as it was read. A formula cell the person never wrote to whose only difference is its format
  // is: the formula engine gives a result the number format of the cells it reads, which is no change of the file.
  const comoLida = (e, l, c, cel) => {
    if (assinatura(cel, textoDoEstilo) === lidaComEstilo(e)) return true;
    return !!ctx.tocadas && !ctx.tocadas.has(chaveDaCelula(l, c)) && ehFormula(e.rec) && assinatura(cel) === assinaturaLida(e);
  };

  const { gruposQuebrados, vistas: vistasDosGrupos } = await gruposQuebradosDe(lida, celulas, comoLida, pausa);
  let vistas = vistasDosGrupos;

  let mudou = false;
  const comPrefixo = (nome) => p + nome;
  const xmlDaCelula = escritorDeCelulas(ctx, comPrefixo);

  // Whether the editor's result of a formula cell the person did not change goes to the file: only when the cell
  // reads, directly or not, something that changed, and the editor computes that formula as the file's program
  // does. Otherwise the file's result stays: it is the other program's, and a save never claims it recomputed.
  // A result kept where its inputs changed is one the file's program must compute again (`resultadosAntigos`).
  let resultadosAntigos = false;
  const resultadoNovo = (e, l, c, cel) => {
    if (!recalcular.has(chaveDaCelula(l, c))) return null;
    const formula = ctx.formula(l, c) || (typeof cel?.f === 'string' ? cel.f : '') || e.f || '';
    const agora = valorParaOArquivo(cel);
    // An error the editor computes (a function or reference it cannot follow) keeps the file's result.
    if (!resultadoDoEditorServe(formula) || !agora || agora.tipo === 'e') {
      resultadosAntigos = true;
      return null;
    }
    return agora;
  };
  // A formula cell of the file that holds none now: the file's list of formulas in calculation order names it.
  let formulaTirada = false;

  // A cell the person did not change: as it was; a formula whose result moved keeps its <f> as written.
  const celulaMantida = (e, l, c, cel) => {
    const bruto = fonte.slice(e.inicio, e.fim);
    if (e.si !== null && gruposQuebrados.has(e.si) && e.f !== null && !e.f.trim()) {
      mudou = true;
      // Its own formula now, with the result the file had unless that moved.
      return xmlDaCelula(l, c, resultadoNovo(e, l, c, cel) ? cel : { ...cel, v: e.rec.v, t: e.rec.t }, null, e.xf);
    }
    if (!(typeof e.rec.f === 'string' || e.rec.si)) return bruto;
    const agora = resultadoNovo(e, l, c, cel);
    const antes = valorParaOArquivo(e.rec);
    // A result that did not move keeps the cell as it was.
    if (!agora || (antes && antes.v === agora.v && antes.tipo === agora.tipo)) return bruto;
    if (antes && antes.tipo === 'n' && agora.tipo === 'n' && Math.abs(Number(antes.v) - Number(agora.v)) <= 1e-9 * Math.max(1, Math.abs(Number(antes.v)))) return bruto;
    mudou = true;
    const fXml = e.fInicio >= 0 ? bruto.slice(e.fInicio, e.fFim) : null;
    return xmlDaCelula(l, c, cel, fXml, e.xf);
  };

  // The rows: the file's, and any the editor added, in order; each with its cells in column order.
  const porLinha = new Map();
  for (const [k, e] of lida.celulas) {
    if (++vistas % CELULAS_POR_PAUSA === 0) await pausa();
    const l = Math.floor(k / MAX_COLUNAS);
    let lista = porLinha.get(l);
    if (!lista) porLinha.set(l, (lista = []));
    lista.push([k % MAX_COLUNAS, e]);
  }
  await pausa();
  const indicesDeLinha = new Set([...lida.linhas.keys(), ...porLinha.keys()]);
  for (const l of Object.keys(celulas)) indicesDeLinha.add(Number(l));
  for (const l of Object.keys(aba.rowData || {})) indicesDeLinha.add(Number(l));
  await pausa();
  const partesDosDados = [];
  let ultimaLinha = -1;
  let ultimaColuna = -1;
  vistas = 0;
  const ordemDasLinhas = [...indicesDeLinha].filter(Number.isInteger).sort((a, b) => a - b);
  await pausa();
  for (const l of ordemDasLinhas) {
    const daLinha = celulas[l] || {};
    vistas += (porLinha.get(l)?.length || 0) + 1;
    if (vistas >= CELULAS_POR_PAUSA) { vistas = 0; await pausa(); }
    const lidas = porLinha.get(l) || [];
    const colunas = new Set(lidas.map(([c]) => c));
    for (const c of Object.keys(daLinha)) colunas.add(Number(c));
    const porColuna = new Map(lidas);
    let corpo = '';
    for (const c of [...colunas].sort((a, b) => a - b)) {
      const cel = daLinha[c];
      const e = porColuna.get(c);
      let xml;
      const atual = assinatura(cel, textoDoEstilo);
      if (e && comoLida(e, l, c, cel)) xml = celulaMantida(e, l, c, cel);
      else if (!e && atual === '') continue;
      else if (e && ehFormula(e.rec) && assinatura(cel) === assinaturaLida(e)) {
        // Only its format changed: its formula as written, and its result as for a cell the person did not touch.
        const bruto = fonte.slice(e.inicio, e.fim);
        const fXml = e.fInicio >= 0 && !(e.si !== null && gruposQuebrados.has(e.si) && !e.f?.trim()) ? bruto.slice(e.fInicio, e.fFim) : null;
        xml = xmlDaCelula(l, c, resultadoNovo(e, l, c, cel) ? cel : { ...cel, v: e.rec.v, t: e.rec.t }, fXml, e.xf);
        mudou = true;
      } else {
        if (e && ehFormula(e.rec) && !ehFormula(cel)) formulaTirada = true;
        const formula = ctx.formula(l, c) || (typeof cel?.f === 'string' ? cel.f : '');
        if (formula && !resultadoDoEditorServe(formula)) resultadosAntigos = true;
        xml = atual ? xmlDaCelula(l, c, cel, null, e?.xf) : '';
        mudou = true;
      }
      if (xml) {
        corpo += xml;
        if (l > ultimaLinha) ultimaLinha = l;
        if (c > ultimaColuna) ultimaColuna = c;
      }
    }
    const linha = aberturaDaLinha(lida, aba, l, corpo !== '', comPrefixo);
    if (!linha) continue;
    if (linha.mudou) mudou = true;
    partesDosDados.push(linha.abertura + corpo + `</${comPrefixo('row')}>`);
  }

  const { substituir, movidos } = await elementosMudados(lida, aba, ctx, comPrefixo, pausa);
  if (!mudou && substituir.size === 0 && movidos.size === 0) return { xml: fonte, mudou: false, resultadosAntigos: false, formulaTirada: false };
  if (mudou) {
    substituir.set('sheetData', `<${comPrefixo('sheetData')}>${partesDosDados.join('')}</${comPrefixo('sheetData')}>`);
    if (ultimaLinha >= 0) substituir.set('dimension', `<${comPrefixo('dimension')} ref="${ultimaLinha === 0 && ultimaColuna === 0 ? 'A1' : 'A1:' + textoDaReferencia(ultimaLinha, ultimaColuna)}"/>`);
  }
  return { xml: comElementos(fonte, raiz, filhos, substituir, ORDEM, movidos), mudou: true, resultadosAntigos, formulaTirada };
}

// Shared formulas whose first cell changed (a Set of their si): their other cells must carry their own formula now.
// `vistas`: how many groups were looked at, for the caller's pauses.
async function gruposQuebradosDe(lida, celulas, comoLida, pausa) {
  const gruposQuebrados = new Set();
  let vistas = 0;
  for (const [si, grupo] of lida.compartilhadas) {
    if (++vistas % CELULAS_POR_PAUSA === 0) await pausa();
    const e = grupo.mestre === null ? null : lida.celulas.get(grupo.mestre);
    if (!e) continue;
    const l = Math.floor(grupo.mestre / MAX_COLUNAS);
    const c = grupo.mestre % MAX_COLUNAS;
    if (!comoLida(e, l, c, celulas[l]?.[c])) gruposQuebrados.add(si);
  }
  return { gruposQuebrados, vistas };
}

// A cell's element as the editor has it: xmlDaCelula(l, c, cel, fXml (the <f> element to keep, or null to write the
// editor's formula), xfAntes (the xf the cell had)), '' for a cell with nothing to write.
function escritorDeCelulas(ctx, comPrefixo) {
  const formulaParaOArquivo = (texto) => {
    let f = String(texto).replace(/^=/, '');
    if (ctx.prefixadas.size) {
      f = f.replace(/(^|[^\w.])([A-Za-z][\w.]*)(?=\s*\()/g, (tudo, antes, nome) => (ctx.prefixadas.has(nome.toUpperCase()) ? `${antes}_xlfn.${nome}` : tudo));
    }
    return f;
  };
  return (l, c, cel, fXml, xfAntes = 0) => {
    const ref = textoDaReferencia(l, c);
    const estilo = ctx.estiloDe(cel?.s);
    const xf = ctx.numeroDoEstilo(estilo, xfAntes);
    const s = xf ? ` s="${xf}"` : '';
    const formula = fXml ?? (cel && (ctx.formula(l, c) || (typeof cel.f === 'string' ? cel.f : '')));
    const valor = valorParaOArquivo(cel);
    if (formula) {
      const f = fXml ?? `<${comPrefixo('f')}>${escapar(formulaParaOArquivo(formula))}</${comPrefixo('f')}>`;
      const t = !valor || valor.tipo === 'n' ? '' : ` t="${valor.tipo}"`;
      const v = valor ? `<${comPrefixo('v')}>${escapar(valor.v)}</${comPrefixo('v')}>` : '';
      return `<${comPrefixo('c')} r="${ref}"${s}${t}>${f}${v}</${comPrefixo('c')}>`;
    }
    if (!valor) return s ? `<${comPrefixo('c')} r="${ref}"${s}/>` : '';
    if (valor.tipo === 'str') {
      return `<${comPrefixo('c')} r="${ref}"${s} t="s"><${comPrefixo('v')}>${ctx.texto(valor.v)}</${comPrefixo('v')}></${comPrefixo('c')}>`;
    }
    const t = valor.tipo === 'n' ? '' : ` t="${valor.tipo}"`;
    return `<${comPrefixo('c')} r="${ref}"${s}${t}><${comPrefixo('v')}>${escapar(valor.v)}</${comPrefixo('v')}></${comPrefixo('c')}>`;
  };
}

// The opening tag of row `l`: the file's as it was when its height and hiding did not change, else made anew
// (`mudou`). None for a row the file did not have that holds no cell (`temCelulas`) and nothing of its own.
function aberturaDaLinha(lida, aba, l, temCelulas, comPrefixo) {
  const linhaLida = lida.linhas.get(l);
  const agora = aba.rowData?.[l] || {};
  const antes = lida.original.rowData[l] || {};
  const alturaMudou = (typeof agora.h === 'number' ? agora.h : null) !== (typeof antes.h === 'number' ? antes.h : null);
  const ocultaMudou = !!agora.hd !== !!antes.hd;
  if (!linhaLida && !temCelulas && !agora.hd && !(alturaMudou && typeof agora.h === 'number')) return null;
  if (linhaLida && !alturaMudou && !ocultaMudou) return { abertura: lida.fonte.slice(linhaLida.inicio, linhaLida.fim).replace(/\s*\/>$/, '>'), mudou: false };
  const { r: _, spans: __, ...atributos } = linhaLida?.atributos || {};
  if (alturaMudou) {
    if (typeof agora.h === 'number') { atributos.ht = String(agora.h * 0.75); atributos.customHeight = '1'; } else { delete atributos.ht; delete atributos.customHeight; }
  }
  if (agora.hd) {
    atributos.hidden = '1';
    // Some programs leave out a hidden row that has no height: the sheet's default serves.
    if (atributos.ht === undefined) atributos.ht = String((aba.defaultRowHeight || 20) * 0.75);
  } else delete atributos.hidden;
  return { abertura: `<${comPrefixo('row')}${textoDeAtributos({ r: String(l + 1), ...atributos })}>`, mudou: true };
}

// The other modelled elements of the sheet, each only when it changed (`substituir`: name -> new text, '' for none),
// and the elements that only refer to cells, moved with them (`movidos`: element -> new text).
async function elementosMudados(lida, aba, ctx, comPrefixo, pausa) {
  const { fonte, filhos, original } = lida;
  const substituir = new Map();
  const mesclas = (aba.mergeData || []).filter((m) => m.endRow > m.startRow || m.endColumn > m.startColumn);
  if (!await mesmasMesclas(mesclas, original.mergeData || [], pausa)) {
    substituir.set('mergeCells', mesclas.length
      ? `<${comPrefixo('mergeCells')} count="${mesclas.length}">${mesclas.map((m) => `<${comPrefixo('mergeCell')} ref="${textoDoIntervalo(m)}"/>`).join('')}</${comPrefixo('mergeCells')}>`
      : '');
  }
  const colunasXml = colunasMudadas(lida, aba, comPrefixo);
  if (colunasXml !== null) substituir.set('cols', colunasXml);
  const congelado = aba.freeze && (aba.freeze.xSplit > 0 || aba.freeze.ySplit > 0) ? aba.freeze : null;
  const antesCongelado = original.freeze;
  if ((congelado?.xSplit || 0) !== (antesCongelado?.xSplit || 0) || (congelado?.ySplit || 0) !== (antesCongelado?.ySplit || 0)) {
    substituir.set('sheetViews', vistasComPainel(trecho(lida, 'sheetViews'), congelado, comPrefixo));
  }
  const cor = ctx.corHex(aba.tabColor) || null;
  if ((cor || null) !== (original.tabColor ? ctx.corHex(original.tabColor) : null)) {
    substituir.set('sheetPr', propriedadesComCor(trecho(lida, 'sheetPr'), cor, comPrefixo));
  }
  if (ctx.drawing && !filhos.some((f) => f.nome === 'drawing')) {
    substituir.set('drawing', `<${comPrefixo('drawing')} ${ctx.ns.prefixoR}:id="${ctx.drawing}"/>`);
  }
  // The elements that only refer to cells (conditional formats, validations, links…) follow the moved cells.
  const movidos = new Map();
  if (ctx.referencias) {
    for (const f of filhos) {
      if (!ELEMENTOS_COM_REFERENCIAS.has(f.nome)) continue;
      const texto = fonte.slice(f.inicio, f.fim);
      const novo = elementoDaAbaMovido(f.nome, texto, ctx.referencias);
      if (novo !== texto) movidos.set(f, novo);
    }
  }
  return { substituir, movidos };
}

function trecho(lida, nome) {
  const f = lida.filhos.find((x) => x.nome === nome);
  return f ? lida.fonte.slice(f.inicio, f.fim) : null;
}

// The part with some top-level elements replaced (an empty text removes one) and the missing ones put in the
// place the format's order gives them; `porFilho` replaces single children (a Map child -> text), where a name
// appears more than once.
export function comElementos(fonte, raiz, filhos, substituir, ordem = ORDEM, porFilho = null) {
  let saida = fonte.slice(0, raiz.fim);
  let pos = raiz.fim;
  const feitos = new Set();
  const posicao = (nome) => {
    const i = ordem.indexOf(nome);
    return i < 0 ? ordem.length : i;
  };
  const pendentes = [...substituir.keys()].filter((n) => !filhos.some((f) => f.nome === n)).sort((a, b) => posicao(a) - posicao(b));
  const abertaVazia = fonte.slice(raiz.inicio, raiz.fim).endsWith('/>');
  if (abertaVazia) saida = saida.replace(/\s*\/>$/, '>');
  for (const f of filhos) {
    while (pendentes.length && posicao(pendentes[0]) < posicao(f.nome)) {
      const n = pendentes.shift();
      saida += substituir.get(n);
      feitos.add(n);
    }
    saida += fonte.slice(pos, f.inicio);
    if (porFilho?.has(f)) saida += porFilho.get(f);
    else saida += substituir.has(f.nome) && !feitos.has(f.nome) ? substituir.get(f.nome) : fonte.slice(f.inicio, f.fim);
    feitos.add(f.nome);
    pos = f.fim;
  }
  saida += abertaVazia ? '' : fonte.slice(pos, raiz.fechamento);
  for (const n of pendentes) saida += substituir.get(n);
  const fechamento = abertaVazia ? `</${raiz.nome}>` : fonte.slice(raiz.fechamento);
  return saida + fechamento;
}

// <cols> for the editor's column widths and hidden flags, keeping each column's other attributes, or null when
// they did not change.
function colunasMudadas(lida, aba, comPrefixo) {
  const antes = lida.original.columnData;
  const agora = aba.columnData || {};
  const normal = (d) => textoCanonico({ w: typeof d?.w === 'number' ? Math.round(d.w) : null, hd: d?.hd ? 1 : 0 });
  const indices = new Set([...Object.keys(antes), ...Object.keys(agora)].map(Number));
  let igual = true;
  for (const i of indices) {
    const a = antes[i];
    const d = agora[i];
    // A column the editor holds with no size of its own is as it was.
    if (!a && d && typeof d.w !== 'number' && !d.hd) continue;
    if (normal(a) !== normal(d)) { igual = false; break; }
  }
  if (igual) return null;
  // The file's runs, one column each up to the last one the editor knows; beyond it, the runs as they were.
  const limite = Math.max(lida.original.columnCount, ...[...indices].map((i) => i + 1));
  const porColuna = new Map();
  const caudas = [];
  const q = new LeitorXml(trecho(lida, 'cols') || '<cols/>');
  let t;
  while ((t = q.proximo())) {
    if (t !== ABRE || local(q.nome) !== 'col') continue;
    const a = q.atributos;
    const min = Number(a.min) || 1;
    const max = Number(a.max) || min;
    for (let i = min; i <= Math.min(max, limite); i++) porColuna.set(i, { ...a });
    if (max > limite) caudas.push({ ...a, min: String(Math.max(min, limite + 1)), max: String(max) });
  }
  for (const i of indices) {
    const d = agora[i];
    const a = porColuna.get(i + 1) || {};
    if (typeof d?.w === 'number') { a.width = String(Math.max(1, (d.w - 5) / 7)); a.customWidth = '1'; }
    if (d?.hd) a.hidden = '1';
    else delete a.hidden;
    if (a.width === undefined && !a.hidden && Object.keys(a).filter((k) => k !== 'min' && k !== 'max').length === 0) porColuna.delete(i + 1);
    else porColuna.set(i + 1, a);
  }
  const corridas = [];
  for (const i of [...porColuna.keys()].sort((x, y) => x - y)) {
    const { min, max, ...resto } = porColuna.get(i);
    const chave = textoCanonico(resto);
    const ultima = corridas.at(-1);
    if (ultima && ultima.max === i - 1 && ultima.chave === chave) ultima.max = i;
    else corridas.push({ min: i, max: i, chave, resto });
  }
  const xml = corridas.map((r) => `<${comPrefixo('col')}${textoDeAtributos({ min: String(r.min), max: String(r.max), ...r.resto })}/>`)
    .concat(caudas.map((a) => `<${comPrefixo('col')}${textoDeAtributos(a)}/>`));
  return xml.length ? `<${comPrefixo('cols')}>${xml.join('')}</${comPrefixo('cols')}>` : '';
}

// <sheetViews> with the first view's pane set to the frozen split (or no pane when nothing is frozen).
function vistasComPainel(texto, congelado, comPrefixo) {
  const painel = congelado
    ? `<${comPrefixo('pane')}${congelado.xSplit ? ` xSplit="${congelado.xSplit}"` : ''}${congelado.ySplit ? ` ySplit="${congelado.ySplit}"` : ''}`
      + ` topLeftCell="${textoDaReferencia(congelado.ySplit || 0, congelado.xSplit || 0)}" activePane="${congelado.xSplit && congelado.ySplit ? 'bottomRight' : congelado.ySplit ? 'bottomLeft' : 'topRight'}" state="frozen"/>`
    : '';
  if (!texto) return painel ? `<${comPrefixo('sheetViews')}><${comPrefixo('sheetView')} workbookViewId="0">${painel}</${comPrefixo('sheetView')}></${comPrefixo('sheetViews')}>` : '';
  const q = new LeitorXml(texto);
  let t;
  let inicioDaVista = -1;
  let fimDaAbertura = -1;
  let vistaVazia = false;
  let painelAntigo = null;
  let fimDaVista = -1;
  let profundidade = 0;
  while ((t = q.proximo())) {
    if (t === ABRE) {
      const n = local(q.nome);
      if (n === 'sheetView' && inicioDaVista < 0) {
        inicioDaVista = q.inicio;
        fimDaAbertura = q.fim;
        vistaVazia = q.vazio;
        if (vistaVazia) { fimDaVista = q.fim; break; }
        profundidade = 1;
        continue;
      }
      if (inicioDaVista >= 0 && profundidade === 1 && n === 'pane') painelAntigo = [q.inicio, q.vazio ? q.fim : (q.pular(), q.fim)];
      else if (inicioDaVista >= 0 && !q.vazio) profundidade++;
    } else if (t === FECHA && inicioDaVista >= 0) {
      if (--profundidade === 0) { fimDaVista = q.inicio; break; }
    }
  }
  if (inicioDaVista < 0) return texto;
  if (painelAntigo) return texto.slice(0, painelAntigo[0]) + painel + texto.slice(painelAntigo[1]);
  if (vistaVazia) return texto.slice(0, inicioDaVista) + texto.slice(inicioDaVista, fimDaAbertura).replace(/\s*\/>$/, '>') + painel + `</${comPrefixo('sheetView')}>` + texto.slice(fimDaAbertura);
  return texto.slice(0, fimDaAbertura) + painel + texto.slice(fimDaAbertura, fimDaVista) + texto.slice(fimDaVista);
}

// <sheetPr> with its tab colour set (or taken out).
function propriedadesComCor(texto, cor, comPrefixo) {
  const elemento = cor ? `<${comPrefixo('tabColor')} rgb="FF${cor.slice(1).toUpperCase()}"/>` : '';
  if (!texto) return elemento ? `<${comPrefixo('sheetPr')}>${elemento}</${comPrefixo('sheetPr')}>` : '';
  const semCor = texto.replace(/<(?:\w+:)?tabColor\b[^>]*\/>/, '');
  if (/\/>$/.test(semCor) && !semCor.includes('</')) return elemento ? semCor.replace(/\s*\/>$/, '>') + elemento + `</${comPrefixo('sheetPr')}>` : semCor;
  const fim = semCor.indexOf('>') + 1;
  return semCor.slice(0, fim) + elemento + semCor.slice(fim);
}
