// Reads an .xlsx package into the editor's workbook data, the floating charts it carries and, beside them, the
// opened package itself with what a save needs to write it back changing only what the person changed
// (planilha/xlsx-gravar.js): every part the editor does not model goes out as it came.
//
// The charts travel in a very hidden sheet named _qel whose A1 holds {"graficos": [...]}; other programs see them
// only as the pictures placed on their sheets.
import { abrirPacote, ErroDePacote, SEM_TIPOS, parteDanificada } from '../comum/pacote.js';
import { ErroXml, LeitorXml, ABRE, local, filhosDaRaiz, lerElementos } from './xml.js';
import { Partes, lerTiposDeConteudo, ultimaPalavra } from './pacote.js';
import { lerEstilos, coresDoTema } from './xlsx-estilos.js';
import { lerAba, lerTextoRico, textoDeA1, serialDoMomento } from './xlsx-aba-ler.js';
import { lerTabela } from './tabelas.js';

export const ABA_DOS_GRAFICOS = '_qel';
// The defined-name resource of the sheet editor's workbook data, and its key for names of the whole workbook.
export const RECURSO_DE_NOMES = 'SHEET_DEFINED_NAME_PLUGIN';
export const ESCOPO_DA_PASTA = 'AllDefaultWorkbook';
const TIPO_PRINCIPAL = /spreadsheetml\.(sheet|template)\.main\+xml$/;

const BOMBA = 'O arquivo foi recusado: ele traz entidades XML que se multiplicam (uma "bomba" feita para travar '
  + 'o programa que a abre).';
const DANIFICADO = 'O arquivo está danificado: uma parte da planilha não é XML válido e não dá para ler.';
const SEM_PASTA = 'O arquivo não é uma planilha do Excel: falta a pasta de trabalho (xl/workbook.xml).';
// What a save rewrites of a package whose root relationships could not be read.
export const PERDA_DA_RAIZ = 'a lista danificada das partes do arquivo (refeita ao salvar)';

export function pastaVazia(id = 'wb', nome = 'Planilha') {
  return {
    id, name: nome, sheetOrder: ['s1'], styles: {},
    sheets: { s1: { id: 's1', name: 'Planilha1', rowCount: 1000, columnCount: 26, cellData: {}, rowData: {}, columnData: {}, mergeData: [] } },
  };
}

// A date as the serial day number of a workbook's date system ('date1900' or 'date1904').
export function serialDaData(data, sistema = 'date1900') {
  return serialDoMomento(data.getTime(), sistema);
}

// A1 of the _qel sheet, parsed; anything that is not {graficos: [...]} gives no charts.
export function graficosDoTexto(texto) {
  try {
    const lido = JSON.parse(String(texto));
    return Array.isArray(lido?.graficos) ? lido.graficos.filter((g) => g && typeof g === 'object') : [];
  } catch {
    return [];
  }
}

// JSON text of a value with object keys in order: two style records that hold the same are the same text.
export function textoCanonico(valor) {
  if (valor === null || typeof valor !== 'object') return JSON.stringify(valor ?? null);
  if (Array.isArray(valor)) return '[' + valor.map(textoCanonico).join(',') + ']';
  return '{' + Object.keys(valor).filter((k) => valor[k] !== undefined).sort().map((k) => JSON.stringify(k) + ':' + textoCanonico(valor[k])).join(',') + '}';
}

// The attribute of a relationship id ("r:id", whatever the prefix).
const idDeRelacao = (a) => a[Object.keys(a).find((k) => k.endsWith(':id'))] ?? null;

function lerPasta(fonte) {
  const { raiz, filhos } = filhosDaRaiz(fonte);
  const folhas = [];
  const nomes = [];
  let abaAtiva = 0;
  let data1904 = false;
  for (const f of filhos) {
    const trecho = fonte.slice(f.inicio, f.fim);
    if (f.nome === 'sheets') {
      const r = new LeitorXml(trecho);
      let t;
      while ((t = r.proximo())) {
        if (t === ABRE && local(r.nome) === 'sheet') {
          const a = r.atributos;
          folhas.push({ nome: a.name ?? '', sheetId: Number(a.sheetId) || 0, estado: a.state || 'visible', rid: idDeRelacao(a), atributos: a, inicio: f.inicio + r.inicio, fim: f.inicio + r.fim });
        }
      }
    } else if (f.nome === 'definedNames') {
      const r = new LeitorXml(trecho);
      let t;
      while ((t = r.proximo())) {
        if (t === ABRE && local(r.nome) === 'definedName') {
          const inicio = r.inicio;
          const atributos = r.atributos;
          let texto = '';
          if (!r.vazio) { r.pular(); texto = r.texto; }
          nomes.push({ atributos, texto, bruto: trecho.slice(inicio, r.fim) });
        }
      }
    } else if (f.nome === 'bookViews') {
      const vista = /<(?:\w+:)?workbookView\b[^>]*\bactiveTab="(\d+)"/.exec(trecho);
      if (vista) abaAtiva = Number(vista[1]);
    } else if (f.nome === 'workbookPr') {
      data1904 = f.atributos.date1904 === '1' || f.atributos.date1904 === 'true';
    }
  }
  return { fonte, raiz, filhos, folhas, nomes, abaAtiva, data1904 };
}

// The shared strings, in order.
const lerTextos = (fonte, pausa) => lerElementos(fonte, 'si', (r) => (r.vazio ? '' : lerTextoRico(r)), pausa);

// Names the sheet editor can hold: a letter or underscore first, no spaces; the program's own (_xlnm.Print_Area
// and the like) and names pointing to other workbooks stay only in the file.
function nomeParaOEditor(nome) {
  const n = nome.atributos.name || '';
  if (!/^[A-Za-z_\u00C0-\uFFFF][\w.\u00C0-\uFFFF]*$/.test(n) || n.startsWith('_xlnm.')) return false;
  return !/\[\d+\]/.test(nome.texto) && nome.texto.trim() !== '';
}

// bytes: the file's content (ArrayBuffer or a typed array). Gives {dados, graficos, arquivo, perdas, semResultado}:
// the workbook data, the charts, the opened package for the writer, what a save cannot keep, and whether some
// formula comes without its stored result. A file that cannot be read
// throws an ErroDePacote whose message is a sentence for the person. `pausa` is awaited now and then while a large
// file is read; `progresso(feito)` gets the share read so far (0 to 1).
export async function lerXlsx(JSZip, bytes, { agora = Date.now(), pausa = async () => {}, progresso = () => {} } = {}) {
  const zip = await abrirPacote(JSZip, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), 'planilha');
  try {
    return await lerPacote(zip, agora, pausa, progresso);
  } catch (e) {
    if (e instanceof ErroXml) {
      console.error('parte ilegível:', e.parte, e);
      if (e.bomba) throw new ErroDePacote(BOMBA);
      throw e.parte ? parteDanificada(e.parte) : new ErroDePacote(DANIFICADO);
    }
    throw e;
  }
}

// What `ler()` gives; an XML fault in it names the part `nome` it was reading (for the person's sentence).
async function naParte(nome, ler) {
  try {
    return await ler();
  } catch (e) {
    if (e instanceof ErroXml && !e.parte) e.parte = nome;
    throw e;
  }
}

async function lerPacote(zip, agora, pausa, progresso) {
  const partes = new Partes(zip);
  const textoDosTipos = await partes.texto('[Content_Types].xml');
  if (textoDosTipos === null) throw new ErroDePacote(SEM_TIPOS);
  const tipos = lerTiposDeConteudo(textoDosTipos);
  const perdas = [];

  // The workbook through the root relationships; when they cannot be read, through the part the content types call
  // the workbook (the data is all there: only the package's table of contents is broken).
  let relacoesDaRaiz = null;
  try {
    relacoesDaRaiz = await partes.relacoes('');
  } catch (e) {
    if (!(e instanceof ErroXml)) throw e;
    console.error('relações da raiz ilegíveis:', e);
    perdas.push(PERDA_DA_RAIZ);
  }
  let partePasta = relacoesDaRaiz?.find((r) => ultimaPalavra(r.tipo) === 'officeDocument' && !r.externo)?.parte ?? null;
  if (!partePasta) partePasta = [...tipos.overrides].find(([, tipo]) => TIPO_PRINCIPAL.test(tipo))?.[0] ?? 'xl/workbook.xml';
  partePasta = partes.nome(partePasta);
  if (!partePasta) throw new ErroDePacote(SEM_PASTA);
  const pasta = await naParte(partePasta, async () => lerPasta(await partes.texto(partePasta)));
  // Serial numbers count days from the start of the file's own date system: the editor shows and computes dates
  // in it, and what it writes back stays in it.
  const sistemaDeDatas = pasta.data1904 ? 'date1904' : 'date1900';
  const estrito = /purl\.oclc\.org/.test(pasta.raiz.atributos.xmlns || Object.values(pasta.raiz.atributos).join(' '));
  const relacoesDaPasta = await partes.relacoes(partePasta);
  const porId = new Map(relacoesDaPasta.map((r) => [r.id, r]));
  const parteDo = (tipo) => {
    const r = relacoesDaPasta.find((x) => ultimaPalavra(x.tipo) === tipo && !x.externo);
    return r ? partes.nome(r.parte) : null;
  };
  const parteDosEstilos = parteDo('styles');
  const parteDosTextos = parteDo('sharedStrings');
  const parteDoTema = parteDo('theme');
  const tema = await naParte(parteDoTema, async () => coresDoTema(parteDoTema ? await partes.texto(parteDoTema) : null));
  const estilos = await naParte(parteDosEstilos, async () => lerEstilos(parteDosEstilos ? await partes.texto(parteDosEstilos) : null, tema));
  const textos = await naParte(parteDosTextos, async () => lerTextos(parteDosTextos ? await partes.texto(parteDosTextos) : null, pausa));

  // The sheets of the list that are worksheets, with their parts, relationships and tables.
  const folhas = [];
  for (const [posicao, folha] of pasta.folhas.entries()) {
    const rel = porId.get(folha.rid);
    const parte = rel && !rel.externo ? partes.nome(rel.parte) : null;
    const entrada = { ...folha, posicao, parte, tipo: rel ? ultimaPalavra(rel.tipo) : null, relacoes: [], tabelas: [] };
    if (parte && entrada.tipo === 'worksheet') {
      entrada.relacoes = await partes.relacoes(parte);
      for (const r of entrada.relacoes.filter((x) => ultimaPalavra(x.tipo) === 'table' && !x.externo)) {
        const nome = partes.nome(r.parte);
        const tabela = nome ? await naParte(nome, async () => lerTabela(await partes.texto(nome))) : null;
        if (tabela) entrada.tabelas.push({ ...tabela, aba: folha.nome, parte: nome });
      }
    }
    folhas.push(entrada);
  }
  const tabelas = folhas.flatMap((f) => f.tabelas);

  const styles = {};
  const porTexto = new Map();
  const porXf = new Map();
  const idDoEstilo = (xf) => {
    if (!xf) return null;
    if (porXf.has(xf)) return porXf.get(xf);
    const estilo = estilos.estiloDoXf(xf);
    let id = null;
    if (estilo) {
      const texto = textoCanonico(estilo);
      if (!porTexto.has(texto)) {
        porTexto.set(texto, 'e' + (porTexto.size + 1));
        styles['e' + porTexto.size] = estilo;
      }
      id = porTexto.get(texto);
    }
    porXf.set(xf, id);
    return id;
  };

  const textosDasAbas = [];
  for (const f of folhas) if (f.parte && f.tipo === 'worksheet') textosDasAbas.push([f, await partes.texto(f.parte)]);
  const total = textosDasAbas.reduce((n, [, t]) => n + t.length, 0) || 1;
  let lidos = 0;
  const prefixadas = new Set();
  const sheets = {};
  const sheetOrder = [];
  const abas = new Map();
  const leitura = { semResultado: false };
  let graficos = [];
  let abaDosGraficos = null;
  let numero = 0;
  for (const [folha, fonte] of textosDasAbas) {
    if (folha.nome === ABA_DOS_GRAFICOS) {
      graficos = graficosDoTexto(textoDeA1(fonte, textos) ?? '');
      abaDosGraficos = folha;
      lidos += fonte.length;
      continue;
    }
    const id = 's' + ++numero;
    const contexto = {
      id, nomeDaAba: folha.nome, textos, idDoEstilo, tabelas, prefixadas, tema, sistemaDeDatas, pausa, semResultado: false,
      progresso: (n) => { lidos += n; progresso(Math.min(1, lidos / total)); },
    };
    const { aba, lida } = await naParte(folha.parte, () => lerAba(fonte, contexto));
    if (contexto.semResultado) leitura.semResultado = true;
    if (folha.estado === 'hidden' || folha.estado === 'veryHidden') aba.hidden = 1;
    sheets[id] = aba;
    sheetOrder.push(id);
    abas.set(id, { folha, lida });
  }
  progresso(1);

  // Defined names: to the editor the ones it can compute, each with its scope (a sheet, or the whole workbook).
  const idDaPosicao = new Map([...abas].map(([id, a]) => [a.folha.posicao, id]));
  const definidos = {};
  pasta.nomes.forEach((nome, i) => {
    if (!nomeParaOEditor(nome)) return;
    const local = nome.atributos.localSheetId;
    const escopo = local === undefined ? ESCOPO_DA_PASTA : idDaPosicao.get(Number(local));
    if (!escopo) return;
    const id = 'n' + (i + 1);
    definidos[id] = {
      id, name: nome.atributos.name, formulaOrRefString: '=' + nome.texto.replace(/_xl(?:fn|ws)\./g, ''), localSheetId: escopo,
      ...(nome.atributos.hidden === '1' ? { hidden: true } : {}), ...(nome.atributos.comment ? { comment: nome.atributos.comment } : {}),
    };
  });

  let dados;
  if (sheetOrder.length === 0) dados = pastaVazia();
  else {
    dados = { id: 'wb' + agora, name: 'Planilha', sheetOrder, styles, sheets };
    if (sistemaDeDatas === 'date1904') dados.dateSystem = sistemaDeDatas;
    if (Object.keys(definidos).length) dados.resources = [{ name: RECURSO_DE_NOMES, data: JSON.stringify(definidos) }];
  }
  graficos = graficos.filter((g) => sheets[g.aba]);
  const arquivo = {
    zip, partes, tipos, estrito, raizDanificada: relacoesDaRaiz === null, relacoesDaRaiz,
    pasta: { ...pasta, parte: partePasta, relacoes: relacoesDaPasta }, folhas, abas, abaDosGraficos,
    estilos, parteDosEstilos, parteDosTextos, textos, tabelas, prefixadas, definidos,
    // The charts the file's list holds, as they were: their pictures on the sheets are the ones a save replaces.
    graficos: graficos.map((g) => ({ ...g })),
    // What the editor was given, to compare with at save time.
    original: { sheetOrder: [...sheetOrder], nomes: Object.fromEntries(sheetOrder.map((id) => [id, sheets[id].name])), ocultas: Object.fromEntries(sheetOrder.map((id) => [id, !!sheets[id].hidden])), estilos: styles },
  };
  return { dados, graficos, arquivo, perdas, semResultado: leitura.semResultado };
}
