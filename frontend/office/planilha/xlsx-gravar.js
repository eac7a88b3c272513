// Writes the editor's workbook as an .xlsx package. A file that was opened is written as that same package with
// only the parts the editor models changed (the sheets the person changed, the workbook's sheet list and defined
// names, the style sheet and shared strings when something new goes in): charts, pictures, comments, conditional
// formats, pivot tables, tables and every other part pass byte for byte, and each sheet keeps its references to
// them. A new workbook is written the same way from an empty package.
//
// The floating charts' list goes into the very hidden sheet _qel (A1: {"graficos": [...]}) so that lerXlsx
// brings the live charts back, and each chart is also a picture on its sheet (planilha/xlsx-desenho.js). The list
// names each chart's sheet by the id lerXlsx will give it: "s" and the sheet's place among the written sheets.
import { regravarPacote } from '../comum/pacote.js';
import { escapar, textoDeAtributos, filhosDaRaiz } from './xml.js';
import {
  TIPO_BASE, CONTEUDO, RELACOES, textoDasRelacoes, novoId, parteDasRelacoes, alvoRelativo, ultimaPalavra,
  tiposDeConteudoMudados, lerRelacoes, partesAlcancaveis,
} from './pacote.js';
import { ABA_DOS_GRAFICOS, RECURSO_DE_NOMES, ESCOPO_DA_PASTA, lerXlsx, textoCanonico } from './xlsx-ler.js';
import { lerAba, chaveDaCelula } from './xlsx-aba-ler.js';
import { gravarAba, parteDeAbaNova, comElementos, celulasMudadas } from './xlsx-aba-gravar.js';
import { formulasAfetadas } from './dependencias.js';
import { novosEstilos } from './xlsx-estilos.js';
import { desenhoDaAba } from './xlsx-desenho.js';
import {
  mapaDaAba, formulaMovida, listaMovida, comentariosMovidos, notasVmlMovidas, desenhoMovido, tabelaMovida,
} from './deslocar.js';

export const CRIADOR = 'Qel Office';
const ESPACOS = {
  transicional: {
    principal: 'http://schemas.openxmlformats.org/spreadsheetml/2006/main',
    relacoes: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    desenho: 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing',
    a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  },
  estrito: {
    principal: 'http://purl.oclc.org/ooxml/spreadsheetml/main',
    relacoes: 'http://purl.oclc.org/ooxml/officeDocument/relationships',
    desenho: 'http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing',
    a: 'http://purl.oclc.org/ooxml/drawingml/main',
  },
};
const ORDEM_DA_PASTA = ['fileVersion', 'fileSharing', 'workbookPr', 'workbookProtection', 'bookViews', 'sheets', 'functionGroups',
  'externalReferences', 'definedNames', 'calcPr', 'oleSize', 'customWorkbookViews', 'pivotCaches', 'smartTagPr', 'smartTagTypes',
  'webPublishing', 'fileRecoveryPr', 'webPublishObjects', 'extLst'];
const CONTEUDO_DOS_TEXTOS = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml';
const CONTEUDO_DOS_ESTILOS = 'application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml';

// The package of a workbook that has no sheets yet: what a new file starts from.
async function pacoteNovo(JSZip, agora) {
  const ns = ESPACOS.transicional;
  const rel = TIPO_BASE.transicional;
  const cabeca = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
  const zip = new JSZip();
  zip.file('[Content_Types].xml', cabeca + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + `<Default Extension="rels" ContentType="${CONTEUDO.relacoes}"/><Default Extension="xml" ContentType="application/xml"/>`
    + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    + `<Override PartName="/xl/styles.xml" ContentType="${CONTEUDO_DOS_ESTILOS}"/>`
    + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    + '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/></Types>');
  zip.file('_rels/.rels', cabeca + `<Relationships xmlns="${RELACOES}">`
    + `<Relationship Id="rId1" Type="${rel}officeDocument" Target="xl/workbook.xml"/>`
    + '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
    + `<Relationship Id="rId3" Type="${rel}extended-properties" Target="docProps/app.xml"/></Relationships>`);
  const quando = new Date(agora).toISOString().replace(/\.\d+Z$/, 'Z');
  zip.file('docProps/core.xml', cabeca + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    + 'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    + `<dc:creator>${CRIADOR}</dc:creator><cp:lastModifiedBy>${CRIADOR}</cp:lastModifiedBy>`
    + `<dcterms:created xsi:type="dcterms:W3CDTF">${quando}</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">${quando}</dcterms:modified></cp:coreProperties>`);
  zip.file('docProps/app.xml', cabeca + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
    + `<Application>${CRIADOR}</Application></Properties>`);
  zip.file('xl/workbook.xml', cabeca + `<workbook xmlns="${ns.principal}" xmlns:r="${ns.relacoes}">`
    + '<bookViews><workbookView/></bookViews><sheets/><calcPr calcId="0" fullCalcOnLoad="1"/></workbook>');
  zip.file('xl/_rels/workbook.xml.rels', cabeca + `<Relationships xmlns="${RELACOES}">`
    + `<Relationship Id="rId1" Type="${rel}styles" Target="styles.xml"/></Relationships>`);
  zip.file('xl/styles.xml', cabeca + `<styleSheet xmlns="${ns.principal}">`
    + '<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>'
    + '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
    + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
    + '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>');
  return zip.generateAsync({ type: 'uint8array' });
}

// "FF"-less base64 of a PNG, as the chart pictures come, to bytes.
function bytesDeBase64(texto) {
  const bin = atob(texto);
  const b = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) b[i] = bin.charCodeAt(i);
  return b;
}

// A worksheet part holding only cell A1, as an inline text (the chart list).
function parteDaListaDeGraficos(ns, texto) {
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="${ns.principal}" xmlns:r="${ns.relacoes}">`
    + `<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>${escapar(texto)}</t></is></c></row></sheetData></worksheet>`;
}

// dados: the editor's workbook data (values as the editor computed them); graficos: the chart list; opcoes:
// {arquivo (what lerXlsx gave for the opened file, or null for a new one), formula(abaId, linha, coluna) (the
// editor's formula text), imagem(config) (the chart's PNG as base64, or null), corHex, corDoEditor (the colour the
// editor gives typed text of its own accord, not written), agora, estrutura (sheet id ->
// the rows and columns inserted, deleted and moved there since the file was opened, planilha/deslocar.js), tocadas
// (sheet id -> Set of the chaveDaCelula keys of the cells the person wrote to since the file was opened; absent: not
// known), pausa (awaited now and then while a large workbook is written: the page draws and answers input)}. Gives
// the bytes.
export async function gravarXlsx(JSZip, dados, graficos = [], opcoes = {}) {
  const agora = opcoes.agora ?? Date.now();
  const arquivo = opcoes.arquivo || (await lerXlsx(JSZip, await pacoteNovo(JSZip, agora))).arquivo;
  const formula = opcoes.formula || (() => '');
  const pausa = opcoes.pausa || (async () => {});
  const corHex = opcoes.corHex || ((c) => (typeof c === 'string' && /^#?[0-9a-f]{6}$/i.test(c) ? '#' + c.replace('#', '').toUpperCase() : undefined));
  const g = novaGravacao(arquivo);
  const { partes, trocas, tipos } = g;
  const estilos = estilosDaGravacao(arquivo, dados, opcoes.corDoEditor ? corHex(opcoes.corDoEditor) : undefined, corHex);
  const textos = textosDaGravacao(arquivo);

  // The sheets, in the editor's order; their ids in the file to come.
  const ordem = (dados.sheetOrder || []).filter((id) => dados.sheets?.[id]);
  const idNoArquivo = new Map(ordem.map((id, i) => [id, 's' + (i + 1)]));
  const graficosGuardados = graficos.filter((x) => idNoArquivo.has(x.aba));
  const referencias = referenciasMovidas(arquivo, dados, ordem, opcoes.estrutura || {});
  const afetadas = await formulasAfetadasDaPasta(arquivo, dados, ordem, formula, pausa);
  const abas = await gravarAbas(g, dados, ordem, {
    formula, pausa, corHex, estilos, textos, graficosGuardados, referencias, afetadas,
    imagem: opcoes.imagem || (() => null), estrutura: opcoes.estrutura, tocadas: opcoes.tocadas,
  });

  // Sheets the person deleted leave the package with their relationships (what only they reached goes too).
  const ficaram = new Set(ordem);
  for (const [id, { folha }] of arquivo.abas) {
    if (ficaram.has(id)) continue;
    tirarDaPasta(g, folha);
    if (partes.tem(parteDasRelacoes(folha.parte))) trocas[partes.nome(parteDasRelacoes(folha.parte))] = null;
  }
  const entradaDosGraficos = listaDeGraficosGravada(g, graficosGuardados, idNoArquivo);

  // Charts, pivot caches and the package's properties name sheets and their cells.
  if (referencias) await outrasPartesMovidas(arquivo, referencias, trocas);

  pastaGravada(g, dados, abas.escritas, entradaDosGraficos, referencias, {
    resultadosAntigos: abas.resultadosAntigos,
    formulasTiradas: abas.formulasTiradas,
    estruturaMudou: Object.values(opcoes.estrutura || {}).some((l) => Array.isArray(l) && l.length > 0),
    abasTiradas: [...arquivo.abas.keys()].some((id) => !ficaram.has(id)),
  });

  // The style sheet and the shared strings, when something new went in.
  estilosGravados(g, estilos.estilos.texto());
  await textosGravados(g, textos.novos);
  if (g.relacoesDaPastaMudaram) trocas[partes.nome(parteDasRelacoes(g.pasta.parte)) ?? parteDasRelacoes(g.pasta.parte)] = textoDasRelacoes(g.relacoesDaPasta);
  if (arquivo.raizDanificada) raizRefeita(g);

  await semPartesSoltas(arquivo, trocas, tipos);
  if (tipos.tirar.length || tipos.por.length || tipos.extensoes.length) {
    trocas[partes.nome('[Content_Types].xml')] = tiposDeConteudoMudados(arquivo.tipos, tipos);
  }
  return regravarPacote(JSZip, arquivo.zip, trocas);
}

// What one save builds up over the opened package: the parts that change (trocas: name -> new text or bytes, or
// null for a part that goes), the content types to take out and put in, and the workbook's relationships.
function novaGravacao(arquivo) {
  const sabor = arquivo.estrito ? 'estrito' : 'transicional';
  const usados = new Set(arquivo.partes.nomes.map((n) => n.toLowerCase()));
  const g = {
    arquivo,
    partes: arquivo.partes,
    pasta: arquivo.pasta,
    ns: { ...ESPACOS[sabor], tipo: (palavra) => TIPO_BASE[sabor] + palavra },
    trocas: {},
    tipos: { tirar: [], por: [], extensoes: [] },
    relacoesDaPasta: arquivo.pasta.relacoes.map((r) => ({ ...r, atributos: { ...r.atributos } })),
    relacoesDaPastaMudaram: false,
    // A free part name: "prefixo1.ext", "prefixo2.ext"…, or "prefixo.ext" itself for a part a package holds once.
    livre: (pastaDaParte, prefixo, extensao, unica = false) => {
      for (let n = unica ? 0 : 1; ; n++) {
        const nome = `${pastaDaParte}${prefixo}${n || ''}.${extensao}`;
        if (!usados.has(nome.toLowerCase())) { usados.add(nome.toLowerCase()); return nome; }
      }
    },
  };
  return g;
}

// A new part the workbook reaches: its relationship (of type `tipo`) and its content type. Gives the relationship's id.
function relacionarNaPasta(g, parte, tipo, conteudo) {
  const rid = novoId(g.relacoesDaPasta);
  g.relacoesDaPasta.push({ id: rid, atributos: { Id: rid, Type: g.ns.tipo(tipo), Target: alvoRelativo(g.pasta.parte, parte) } });
  g.relacoesDaPastaMudaram = true;
  g.tipos.por.push([parte, conteudo]);
  return rid;
}

// A part the workbook reached ({parte, rid}) leaves the package with its relationship and its content type.
function tirarDaPasta(g, folha) {
  g.trocas[folha.parte] = null;
  const i = g.relacoesDaPasta.findIndex((r) => r.id === folha.rid);
  if (i >= 0) g.relacoesDaPasta.splice(i, 1);
  g.relacoesDaPastaMudaram = true;
  g.tipos.tirar.push(folha.parte);
}

// Styles: a cell keeps the file's own format when its style is one the file has. `corDoEditor`: the colour the
// editor gives a value typed into a cell without a text colour of its own, the colour it draws text in: no colour
// the person chose, so the cell keeps its format (or the workbook's default) and the style sheet gains nothing.
function estilosDaGravacao(arquivo, dados, corDoEditor, corHex) {
  const estilos = novosEstilos(arquivo.estilos);
  const xfPorTexto = new Map();
  arquivo.estilos.xfs.forEach((_, n) => {
    const e = n ? arquivo.estilos.estiloDoXf(n) : null;
    if (e && !xfPorTexto.has(textoCanonico(e))) xfPorTexto.set(textoCanonico(e), n);
  });
  const semCorDoEditor = (estilo, antes) => {
    if (!corDoEditor || !estilo?.cl || antes?.cl) return estilo;
    if (corHex(typeof estilo.cl === 'object' ? estilo.cl.rgb : estilo.cl) !== corDoEditor) return estilo;
    const { cl, ...resto } = estilo;
    return Object.keys(resto).length ? resto : null;
  };
  const numeroDoEstilo = (estiloDoEditor, xfAntes) => {
    const estilo = semCorDoEditor(estiloDoEditor, xfAntes ? arquivo.estilos.estiloDoXf(xfAntes) : null);
    if (!estilo) return xfAntes && !arquivo.estilos.estiloDoXf(xfAntes) ? xfAntes : 0;
    const texto = textoCanonico(estilo);
    if (xfAntes && textoCanonico(arquivo.estilos.estiloDoXf(xfAntes)) === texto) return xfAntes;
    return xfPorTexto.get(texto) ?? estilos.numero(estilo);
  };
  const estiloDe = (s) => {
    const e = typeof s === 'string' ? dados.styles?.[s] : s;
    return e && typeof e === 'object' && Object.keys(e).length ? e : null;
  };
  return { estilos, numeroDoEstilo, estiloDe };
}

// The shared strings: texto(s) gives a new text its index after the file's own; `novos` are those to append.
function textosDaGravacao(arquivo) {
  const novos = [];
  const indice = new Map();
  const texto = (s) => {
    if (!indice.has(s)) { indice.set(s, arquivo.textos.length + novos.length); novos.push(s); }
    return indice.get(s);
  };
  return { novos, texto };
}

// Every sheet of `ordem`, the file's own in their part or a new one: what hangs from it follows its moved cells,
// its chart pictures go into its drawing, and its part is written when it changed. Gives the sheets written
// (listaDeFolhas's `escritas`) and whether results were kept where their inputs changed and formulas of the file
// went (see gravarAba).
async function gravarAbas(g, dados, ordem, c) {
  const { arquivo, partes, ns, trocas, tipos, livre } = g;
  let resultadosAntigos = false;
  let formulasTiradas = false;
  const escritas = [];
  const textoAtual = (p) => (typeof trocas[p] === 'string' ? trocas[p] : partes.texto(p));
  for (const id of ordem) {
    const aba = dados.sheets[id];
    const existente = arquivo.abas.get(id);
    let parte;
    let lida;
    let relacoes;
    if (existente) {
      ({ parte } = existente.folha);
      ({ lida } = existente);
      relacoes = existente.folha.relacoes;
    } else {
      parte = livre('xl/worksheets/', 'sheet', 'xml');
      ({ lida } = await lerAba(parteDeAbaNova(ns), { id, nomeDaAba: aba.name, textos: [], idDoEstilo: () => null, tabelas: [], prefixadas: new Set() }));
      relacoes = [];
      const rid = relacionarNaPasta(g, parte, 'worksheet', CONTEUDO.planilha);
      escritas.push({ id, novo: true, rid, parte });
    }
    if (existente) escritas.push({ id, novo: false, folha: existente.folha, parte });
    // What hangs from the sheet (notes, pictures, tables) follows its moved cells.
    const mapa = existente && c.referencias ? c.referencias.mapaDoId(id) : null;
    if (mapa) await partesDaAbaMovidas(partes, relacoes, mapa, trocas);
    // Chart pictures.
    const figuras = [];
    for (const x of c.graficosGuardados.filter((y) => y.aba === id)) {
      const png = await c.imagem(x);
      if (png) figuras.push({ grafico: x, png: typeof png === 'string' ? bytesDeBase64(png) : png });
    }
    const desenho = await desenhoDaAba({ nome: (p) => partes.nome(p) ?? (trocas[p] ? p : null), texto: textoAtual, livre }, { parte, relacoes }, figuras, ns,
      existente ? (arquivo.graficos || []).filter((x) => x.aba === id) : []);
    if (desenho) {
      Object.assign(trocas, desenho.trocas);
      tipos.por.push(...desenho.tipos.por);
      tipos.extensoes.push(...desenho.tipos.extensoes);
      if (desenho.relacoesDaAba) trocas[parteDasRelacoes(parte)] = textoDasRelacoes(desenho.relacoesDaAba);
    }
    const prefixoR = Object.entries(lida.raiz.atributos).find(([k, v]) => k.startsWith('xmlns:') && v === ns.relacoes)?.[0].slice(6);
    const { xml, mudou, resultadosAntigos: antigos, formulaTirada } = await gravarAba(lida, aba, {
      pausa: c.pausa,
      formula: (l, col) => c.formula(id, l, col), estiloDe: c.estilos.estiloDe, numeroDoEstilo: c.estilos.numeroDoEstilo,
      estiloDoXf: (n) => arquivo.estilos.estiloDoXf(n),
      texto: c.textos.texto, prefixadas: arquivo.prefixadas, drawing: desenho?.drawing ?? null, corHex: c.corHex, ns: { ...ns, prefixoR: prefixoR || 'r' },
      referencias: existente && c.referencias ? c.referencias.daAba(id) : null, recalcular: c.afetadas.get(id),
      // Where rows or columns moved, the cells are not where they were written to.
      tocadas: c.tocadas && !(c.estrutura?.[id]?.length) ? c.tocadas[id] || new Set() : null,
    });
    if (mudou || !existente) {
      let saida = xml;
      // A part that never declared the relationships' namespace gets it for the drawing reference.
      if (desenho?.drawing && !prefixoR) saida = saida.replace(/^([\s\S]*?<(?:\w+:)?worksheet\b)/, `$1 xmlns:r="${ns.relacoes}"`);
      trocas[parte] = saida;
    }
    if (antigos) resultadosAntigos = true;
    if (formulaTirada) formulasTiradas = true;
  }
  return { escritas, resultadosAntigos, formulasTiradas };
}

// The chart list: in the hidden sheet it had, or a new one; a workbook without charts has none. Gives the list's
// entry for listaDeFolhas ({folha} of the sheet it had, {rid} of a new one), or null.
function listaDeGraficosGravada(g, graficosGuardados, idNoArquivo) {
  const antiga = g.arquivo.abaDosGraficos;
  if (graficosGuardados.length) {
    const lista = JSON.stringify({ graficos: graficosGuardados.map((x) => ({ ...x, aba: idNoArquivo.get(x.aba) })) });
    const parte = antiga?.parte ?? g.livre('xl/worksheets/', 'sheet', 'xml');
    g.trocas[parte] = parteDaListaDeGraficos(g.ns, lista);
    if (antiga) return { folha: antiga };
    return { rid: relacionarNaPasta(g, parte, 'worksheet', CONTEUDO.planilha) };
  }
  if (antiga) tirarDaPasta(g, antiga);
  return null;
}

// The workbook part: its sheet list and defined names, written only when they changed; a full calculation on
// opening where results may be stale, and no calculation chain that names cells gone (`sinais`: what the save did
// that asks for them).
function pastaGravada(g, dados, escritas, entradaDosGraficos, referencias, sinais) {
  const { arquivo, pasta, ns, partes, trocas, tipos } = g;
  const substituir = new Map();
  const folhasNovas = listaDeFolhas(arquivo, dados, escritas, entradaDosGraficos);
  const folhasAntes = pasta.folhas.map((f) => textoCanonico([f.nome, f.estado, f.rid])).join('|');
  const folhasAgora = folhasNovas.map((f) => textoCanonico([f.atributos.name, f.atributos.state || 'visible', f.rid])).join('|');
  const posicaoNova = new Map();
  folhasNovas.forEach((f, i) => { if (f.idDoEditor) posicaoNova.set(f.idDoEditor, i); });
  const chaveR = Object.entries(pasta.raiz.atributos).find(([k, v]) => k.startsWith('xmlns:') && v === ns.relacoes)?.[0].slice(6) || 'r';
  const p = pasta.raiz.nome.includes(':') ? pasta.raiz.nome.slice(0, pasta.raiz.nome.indexOf(':') + 1) : '';
  if (folhasAntes !== folhasAgora) {
    substituir.set('sheets', `<${p}sheets>${folhasNovas.map((f) => {
      const { [`${chaveR}:id`]: _, ...outros } = f.atributos;
      return `<${p}sheet${textoDeAtributos({ ...outros, [`${chaveR}:id`]: f.rid })}/>`;
    }).join('')}</${p}sheets>`);
    const vistas = pasta.filhos.find((f) => f.nome === 'bookViews');
    const visivel = folhasNovas.findIndex((f) => !f.atributos.state || f.atributos.state === 'visible');
    if (vistas) {
      const textoDasVistas = pasta.fonte.slice(vistas.inicio, vistas.fim);
      substituir.set('bookViews', textoDasVistas.replace(/(<(?:\w+:)?workbookView\b[^>]*?)\s+(?:activeTab|firstSheet)="\d+"/g, '$1')
        .replace(/(<(?:\w+:)?workbookView\b[^>]*?)\s*(\/?)>/, `$1 activeTab="${Math.max(0, visivel)}"$2>`));
    }
  }
  const nomes = nomesDefinidos(arquivo, dados, posicaoNova, p, referencias);
  if (nomes !== null) substituir.set('definedNames', nomes);
  const { resultadosAntigos, formulasTiradas, estruturaMudou, abasTiradas } = sinais;
  if (resultadosAntigos || nomes !== null || estruturaMudou || abasTiradas) {
    // Results the editor did not compute as the file's program would (or whose inputs moved): that program computes
    // every formula again on opening.
    const calc = pasta.filhos.find((f) => f.nome === 'calcPr');
    const textoDoCalculo = calc ? pasta.fonte.slice(calc.inicio, calc.fim) : `<${p}calcPr/>`;
    if (!/fullCalcOnLoad="1"/.test(textoDoCalculo)) {
      substituir.set('calcPr', textoDoCalculo.replace(/\s+fullCalcOnLoad="[^"]*"/, '').replace(/^(<(?:\w+:)?calcPr\b[^>]*?)\s*(\/?)>/, '$1 fullCalcOnLoad="1"$2>'));
    }
  }
  if (formulasTiradas || estruturaMudou || abasTiradas) {
    // The list of formula cells in calculation order names cells that hold no formula now: other programs make it
    // again. (A formula added is one the list does not name yet, which they take as it is.)
    const cadeia = g.relacoesDaPasta.find((r) => ultimaPalavra(r.tipo) === 'calcChain' && !r.externo);
    if (cadeia) {
      g.relacoesDaPasta.splice(g.relacoesDaPasta.indexOf(cadeia), 1);
      g.relacoesDaPastaMudaram = true;
      const nome = partes.nome(cadeia.parte);
      if (nome) { trocas[nome] = null; tipos.tirar.push(nome); }
    }
  }
  if (substituir.size) trocas[pasta.parte] = comElementos(pasta.fonte, pasta.raiz, pasta.filhos, substituir, ORDEM_DA_PASTA);
}

// The style sheet, when something new went in (`texto`, null when nothing did): in its part, or a new one.
function estilosGravados(g, texto) {
  if (texto === null) return;
  if (g.arquivo.parteDosEstilos) {
    g.trocas[g.arquivo.parteDosEstilos] = texto;
    return;
  }
  const parte = g.livre('xl/', 'styles', 'xml', true);
  g.trocas[parte] = texto;
  relacionarNaPasta(g, parte, 'styles', CONTEUDO_DOS_ESTILOS);
}

// The shared strings part with `novos` appended (its counts made right), or a new part holding them.
async function textosGravados(g, novos) {
  if (!novos.length) return;
  const { arquivo, ns } = g;
  const itens = novos.map((s) => `<si><t xml:space="preserve">${escapar(s)}</t></si>`).join('');
  if (arquivo.parteDosTextos) {
    const fonte = await g.partes.texto(arquivo.parteDosTextos);
    const { raiz } = filhosDaRaiz(fonte);
    const prefixo = raiz.nome.includes(':') ? raiz.nome.slice(0, raiz.nome.indexOf(':') + 1) : '';
    const total = arquivo.textos.length + novos.length;
    let abertura = fonte.slice(raiz.inicio, raiz.fim).replace(/\s+uniqueCount="[^"]*"/, '').replace(/\s+count="[^"]*"/, '');
    const vazia = abertura.endsWith('/>');
    abertura = abertura.replace(/\s*\/?>$/, ` count="${total}" uniqueCount="${total}">`);
    const corpo = vazia ? '' : fonte.slice(raiz.fim, raiz.fechamento);
    g.trocas[arquivo.parteDosTextos] = fonte.slice(0, raiz.inicio) + abertura + corpo + itens.replace(/<(\/?)(si|t)\b/g, `<$1${prefixo}$2`) + `</${raiz.nome}>`;
    return;
  }
  const parte = g.livre('xl/', 'sharedStrings', 'xml', true);
  g.trocas[parte] = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="${ns.principal}" count="${novos.length}" uniqueCount="${novos.length}">${itens}</sst>`;
  relacionarNaPasta(g, parte, 'sharedStrings', CONTEUDO_DOS_TEXTOS);
}

// A package whose root relationships could not be read gets them made anew.
function raizRefeita(g) {
  const { partes, ns, pasta } = g;
  const raiz = [{ id: 'rId1', atributos: { Id: 'rId1', Type: ns.tipo('officeDocument'), Target: pasta.parte } }];
  if (partes.tem('docProps/core.xml')) raiz.push({ id: 'rId2', atributos: { Id: 'rId2', Type: 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties', Target: partes.nome('docProps/core.xml') } });
  if (partes.tem('docProps/app.xml')) raiz.push({ id: 'rId3', atributos: { Id: 'rId3', Type: ns.tipo('extended-properties'), Target: partes.nome('docProps/app.xml') } });
  g.trocas[partes.nome('_rels/.rels') ?? '_rels/.rels'] = textoDasRelacoes(raiz);
}

// The formula cells of each sheet whose result an edit may have moved (Map sheet id -> Set of keys): what reads,
// directly or not, a cell whose value or formula changed since the file was opened (every cell of a new sheet).
async function formulasAfetadasDaPasta(arquivo, dados, ordem, formula, pausa) {
  const mudadas = new Map();
  const abas = [];
  for (const id of ordem) {
    const aba = dados.sheets[id];
    const existente = arquivo.abas.get(id);
    const formulas = new Map();
    const novas = new Set();
    let n = 0;
    for (const [l, linha] of Object.entries(aba.cellData || {})) {
      if (++n % 2000 === 0) await pausa();
      for (const [c, cel] of Object.entries(linha || {})) {
        if (!cel) continue;
        const k = chaveDaCelula(Number(l), Number(c));
        if (!existente) novas.add(k);
        if (!cel.f && !cel.si) continue;
        const texto = formula(id, Number(l), Number(c)) || (typeof cel.f === 'string' ? cel.f : '');
        if (texto) formulas.set(k, texto);
      }
    }
    mudadas.set(id, existente ? await celulasMudadas(existente.lida, aba, pausa) : novas);
    abas.push({ id, nome: aba.name ?? '', formulas });
  }
  // A deleted sheet's cells are all gone: what read them reads nothing now.
  for (const [id, { lida }] of arquivo.abas) {
    if (ordem.includes(id)) continue;
    abas.push({ id, nome: arquivo.original.nomes[id] ?? '', formulas: new Map() });
    mudadas.set(id, new Set(lida.celulas.keys()));
  }
  const recurso = (dados.resources || []).find((r) => r.name === RECURSO_DE_NOMES);
  let nomes = [];
  try {
    nomes = Object.values(recurso?.data ? JSON.parse(recurso.data) : {}).map((n) => ({
      nome: String(n.name ?? ''), formula: String(n.formulaOrRefString ?? ''), aba: n.localSheetId && n.localSheetId !== ESCOPO_DA_PASTA ? n.localSheetId : null,
    }));
  } catch {
    nomes = [];
  }
  // The names the file keeps to itself (the editor cannot hold them) are inputs too.
  for (const n of arquivo.pasta.nomes) {
    if (nomes.some((x) => x.nome.toUpperCase() === String(n.atributos.name ?? '').toUpperCase())) continue;
    const local = n.atributos.localSheetId;
    const id = local === undefined ? null : [...arquivo.abas].find(([, a]) => a.folha.posicao === Number(local))?.[0] ?? null;
    nomes.push({ nome: String(n.atributos.name ?? ''), formula: n.texto, aba: id });
  }
  return formulasAfetadas(abas, mudadas, nomes, pausa);
}

// The workbook's sheet list as it is to be written: the editor's sheets in its order with the file's other sheets
// (chart sheets and the like) back in their places, and the chart list's hidden sheet last.
function listaDeFolhas(arquivo, dados, escritas, entradaDosGraficos) {
  const lista = [];
  let maiorId = Math.max(0, ...arquivo.pasta.folhas.map((f) => f.sheetId));
  const estado = (aba, antes) => {
    if (!aba.hidden) return undefined;
    return antes === 'hidden' || antes === 'veryHidden' ? antes : 'hidden';
  };
  for (const e of escritas) {
    const aba = dados.sheets[e.id];
    if (e.novo) {
      lista.push({ idDoEditor: e.id, rid: e.rid, atributos: { name: aba.name, sheetId: String(++maiorId), state: estado(aba) } });
    } else {
      const a = { ...e.folha.atributos, name: aba.name, state: estado(aba, e.folha.estado) };
      lista.push({ idDoEditor: e.id, rid: e.folha.rid, atributos: a });
    }
  }
  for (const f of arquivo.folhas) {
    if (f.tipo === 'worksheet' || f.nome === ABA_DOS_GRAFICOS) continue;
    lista.splice(Math.min(f.posicao, lista.length), 0, { rid: f.rid, atributos: { ...f.atributos } });
  }
  if (entradaDosGraficos) {
    if (entradaDosGraficos.folha) lista.push({ rid: entradaDosGraficos.folha.rid, atributos: { ...entradaDosGraficos.folha.atributos, state: 'veryHidden' } });
    else lista.push({ rid: entradaDosGraficos.rid, atributos: { name: ABA_DOS_GRAFICOS, sheetId: String(++maiorId), state: 'veryHidden' } });
  }
  return lista;
}

// <definedNames> as it is to be written, or null when it would be as it was: names the editor holds come from it
// (new, changed or deleted), the others stay as written; names of a sheet follow the sheet to its new place.
function nomesDefinidos(arquivo, dados, posicaoNova, p, referencias) {
  const recurso = (dados.resources || []).find((r) => r.name === RECURSO_DE_NOMES);
  let agora = {};
  try {
    agora = recurso?.data ? JSON.parse(recurso.data) : {};
  } catch {
    agora = {};
  }
  const idDaPosicaoAntiga = new Map([...arquivo.abas].map(([id, a]) => [a.folha.posicao, id]));
  const escopoNovo = (local) => {
    if (local === undefined) return { ok: true, valor: undefined };
    const id = idDaPosicaoAntiga.get(Number(local));
    if (id === undefined) {
      // A name of a sheet the editor does not show (a chart sheet) keeps its place in the list.
      const folha = arquivo.pasta.folhas[Number(local)];
      return folha && arquivo.folhas[Number(local)]?.tipo !== 'worksheet' ? { ok: true, valor: local } : { ok: false };
    }
    return posicaoNova.has(id) ? { ok: true, valor: String(posicaoNova.get(id)) } : { ok: false };
  };
  const saida = [];
  let mudou = false;
  const vistos = new Set();
  arquivo.pasta.nomes.forEach((nome, i) => {
    const id = 'n' + (i + 1);
    const escopo = escopoNovo(nome.atributos.localSheetId);
    if (!escopo.ok) { mudou = true; return; }
    // A name the file keeps as written (a print area, a filter's range…) follows moved cells and renamed sheets.
    const movido = referencias ? referencias.formula(nome.texto, null) : nome.texto;
    if (movido !== nome.texto) nome = { ...nome, texto: movido, bruto: null };
    const deuAoEditor = arquivo.definidos[id];
    if (deuAoEditor) {
      vistos.add(id);
      const atual = agora[id];
      if (!atual) { mudou = true; return; }
      const igual = atual.name === deuAoEditor.name && atual.formulaOrRefString === deuAoEditor.formulaOrRefString
        && (atual.localSheetId ?? ESCOPO_DA_PASTA) === deuAoEditor.localSheetId && !!atual.hidden === !!deuAoEditor.hidden;
      if (!igual) {
        mudou = true;
        saida.push(xmlDoNome(atual, posicaoNova, nome.atributos, p));
        return;
      }
    }
    if (escopo.valor !== nome.atributos.localSheetId || nome.bruto === null) {
      mudou = true;
      saida.push(`<${p}definedName${textoDeAtributos({ ...nome.atributos, localSheetId: escopo.valor })}>${escapar(nome.texto)}</${p}definedName>`);
    } else saida.push(nome.bruto);
  });
  for (const [id, atual] of Object.entries(agora)) {
    if (vistos.has(id) || arquivo.definidos[id]) continue;
    mudou = true;
    saida.push(xmlDoNome(atual, posicaoNova, {}, p));
  }
  if (!mudou) return null;
  return saida.length ? `<${p}definedNames>${saida.join('')}</${p}definedNames>` : '';
}

function xmlDoNome(nome, posicaoNova, antes, p) {
  const local = nome.localSheetId && nome.localSheetId !== ESCOPO_DA_PASTA ? posicaoNova.get(nome.localSheetId) : undefined;
  const { localSheetId: _, name: __, hidden: ___, comment: ____, ...outros } = antes;
  const atributos = { ...outros, name: nome.name, ...(local !== undefined ? { localSheetId: String(local) } : {}),
    ...(nome.hidden ? { hidden: '1' } : {}), ...(nome.comment ? { comment: nome.comment } : {}) };
  return `<${p}definedName${textoDeAtributos(atributos)}>${escapar(String(nome.formulaOrRefString || '').replace(/^=/, ''))}</${p}definedName>`;
}

// Parts that only the removed parts reached leave too (pictures of a deleted sheet, an old chart picture).
async function semPartesSoltas(arquivo, trocas, tipos) {
  const { partes } = arquivo;
  const relacoesDe = (mudadas) => async (origem) => {
    const nome = parteDasRelacoes(origem);
    const real = partes.nome(nome) ?? nome;
    if (mudadas && Object.prototype.hasOwnProperty.call(trocas, real)) {
      const t = trocas[real];
      return t === null ? [] : lerRelacoes(typeof t === 'string' ? t : new TextDecoder().decode(t), origem);
    }
    if (mudadas && origem && Object.prototype.hasOwnProperty.call(trocas, partes.nome(origem) ?? origem) && trocas[partes.nome(origem) ?? origem] === null) return [];
    try {
      return await partes.relacoes(origem);
    } catch {
      return [];
    }
  };
  if (arquivo.raizDanificada) return;
  const antes = await partesAlcancaveis(relacoesDe(false));
  const depois = await partesAlcancaveis(relacoesDe(true));
  for (const parte of antes) {
    if (depois.has(parte)) continue;
    const nome = partes.nome(parte);
    if (!nome || Object.prototype.hasOwnProperty.call(trocas, nome)) continue;
    trocas[nome] = null;
    tipos.tirar.push(nome);
    const rels = partes.nome(parteDasRelacoes(nome));
    if (rels) trocas[rels] = null;
  }
}

// What a save must move in the file's parts: the maps of the sheets whose rows or columns moved and the new names
// of renamed sheets, both by the name each sheet had in the file. Null when nothing moved and nothing was renamed.
function referenciasMovidas(arquivo, dados, ordem, estrutura) {
  const chave = (nome) => String(nome).toLowerCase();
  const mapas = new Map();
  const mapasPorId = new Map();
  const nomesNovos = new Map();
  for (const id of ordem) {
    if (!arquivo.abas.has(id)) continue;
    const antes = arquivo.original.nomes[id];
    const mapa = mapaDaAba(estrutura[id]);
    if (!mapa.vazio) { mapas.set(chave(antes), mapa); mapasPorId.set(id, mapa); }
    if (dados.sheets[id].name !== antes) nomesNovos.set(chave(antes), dados.sheets[id].name);
  }
  if (!mapas.size && !nomesNovos.size) return null;
  const mapaDe = (nome) => mapas.get(chave(nome)) ?? null;
  const nomeNovo = (nome) => nomesNovos.get(chave(nome)) ?? null;
  return {
    mapaDoId: (id) => mapasPorId.get(id) ?? null,
    mapaDe,
    nomeNovo,
    formula: (texto, abaPadrao) => formulaMovida(texto, { abaPadrao, mapa: mapaDe, nomeNovo }),
    daAba: (id) => ({ mapa: mapasPorId.get(id) ?? mapaDaAba([]), aba: arquivo.original.nomes[id], mapaDe, nomeNovo }),
  };
}

// The parts of one sheet that refer to its cells by place: notes (and their legacy drawing), threaded comments,
// the drawing's anchors and tables.
async function partesDaAbaMovidas(partes, relacoes, mapa, trocas) {
  for (const r of relacoes) {
    if (r.externo) continue;
    const nome = partes.nome(r.parte);
    if (!nome) continue;
    const tipo = ultimaPalavra(r.tipo);
    const atual = typeof trocas[nome] === 'string' ? trocas[nome] : await partes.texto(nome);
    let novo = atual;
    if (tipo === 'comments' || tipo === 'threadedComment') novo = comentariosMovidos(atual, mapa).xml;
    else if (tipo === 'vmlDrawing') novo = notasVmlMovidas(atual, mapa);
    else if (tipo === 'drawing') novo = desenhoMovido(atual, mapa);
    else if (tipo === 'table') novo = tabelaMovida(atual, mapa) ?? atual;
    if (novo !== atual) trocas[nome] = novo;
  }
}

const TIPO_DE_GRAFICO = /drawingml\.chart(ex)?\+xml$/;
const TIPO_DE_CACHE = /spreadsheetml\.pivotCacheDefinition\+xml$/;

// Every chart's series (their formulas name a sheet and its cells), every pivot cache's source range and the
// sheet names the package's properties list.
async function outrasPartesMovidas(arquivo, referencias, trocas) {
  const { partes, tipos } = arquivo;
  const tipoDa = (nome) => tipos.overrides.get(nome.toLowerCase()) ?? tipos.defaults.get(nome.split('.').pop().toLowerCase()) ?? '';
  for (const nome of partes.nomes) {
    const tipo = tipoDa(nome);
    const grafico = TIPO_DE_GRAFICO.test(tipo);
    const cache = TIPO_DE_CACHE.test(tipo);
    const propriedades = nome === 'docProps/app.xml';
    if (!grafico && !cache && !propriedades) continue;
    const atual = typeof trocas[nome] === 'string' ? trocas[nome] : await partes.texto(nome);
    let novo = atual;
    if (grafico) {
      novo = atual.replace(/(<((?:\w+:)?f)\b[^>]*>)([^<]*)(<\/\2>)/g, (tudo, a, _n, f, z) => a + escapar(referencias.formula(desescapar(f), null)) + z);
    } else if (cache) {
      novo = atual.replace(/<(?:\w+:)?worksheetSource\b[^>]*>/g, (tag) => {
        const folha = /\ssheet="([^"]*)"/.exec(tag);
        if (!folha) return tag;
        const aba = desescapar(folha[1]);
        let t = tag;
        const mapa = referencias.mapaDe(aba);
        const ref = /\sref="([^"]*)"/.exec(t);
        if (mapa && ref) t = t.replace(ref[0], ` ref="${escapar(listaMovida(ref[1], mapa) || ref[1])}"`);
        const novoNome = referencias.nomeNovo(aba);
        if (novoNome) t = t.replace(folha[0], ` sheet="${escapar(novoNome)}"`);
        return t;
      });
    } else {
      // The list of parts' titles: the sheets by name, then names like "Plan1!Print_Area".
      novo = atual.replace(/(<vt:lpstr>)([^<]*)(<\/vt:lpstr>)/g, (tudo, a, t, z) => {
        const texto = desescapar(t);
        const novoNome = referencias.nomeNovo(texto);
        if (novoNome) return a + escapar(novoNome) + z;
        return texto.includes('!') ? a + escapar(referencias.formula(texto, null)) + z : tudo;
      });
    }
    if (novo !== atual) trocas[nome] = novo;
  }
}

const desescapar = (t) => t.replace(/&(lt|gt|amp|quot|apos);/g, (_, e) => ({ lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" })[e]);
