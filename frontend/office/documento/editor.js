// The office page's document editor (kind "doc", .docx files): the office suite's document editor with our own
// glue around it. Every document enters the editor as HTML converted by the editor's import; what that import
// loses (Word alignment and spacing, table widths, the page set-up) is put back on its document data afterwards.
// Files are read by our own Word reader (mammoth when it fails); a file that was opened is saved into its own
// package, a new document is written with the docx library; all through the block list of documento/blocos.js,
// which also carries printing and the AI edits.
import {
  estado as estadoDaPagina, aviso, marcarAlterado, definirNome, salvarArquivo, escolherArquivo, imprimirPaginas, botaoOffice, separadorOffice,
  atalhosOffice, caixaDePedido, carregarPacote, avisarPerdas, perdasDe, corHex,
} from '../comum/nucleo.js';
import { ganchoDeTeste } from '../comum/nucleo.js';
import { blocosDoDocumento, blocosDoDocumentoEmTurnos, estadoDosBlocos } from './blocos.js';
import { htmlDosBlocos, partesDosBlocos, htmlDaReceita } from './html.js';
import { aplicarAcoesAosBlocos } from './acoes.js';
import {
  aplicarFormatoDoWord, fatosDosBlocos, fecharFluxo, formatoDaReceita, estiloDaPagina, juntarDados, juntarTabela,
  linksDoDocumento, compactarMesclas, LARGURA_UTIL,
} from './formato.js';
import { lerDocx, htmlDaParte, PERDAS } from './docx-ler.js';
import { criarGravador } from './docx-gravar.js';
import { trocasDoDocumento } from './docx-regravar.js';
import { Marcas } from './marcas.js';
import { desenharImagens } from './imagens.js';
import {
  corrigirDigitacaoAposTabela, esqueletoDe, linhasDoEsqueleto, glifosDoEsqueleto, pausaDaPagina, mostrarProgresso,
} from './leiaute.js';
import { estreitarIntervalos } from './intervalos.js';
import { focarAntesDeInserir } from './foco.js';
import { abrirPacote, regravarPacote, ErroDePacote } from '../comum/pacote.js';

const VIDA_DO_ERRO_MS = 5000;
// The editor's "mutation" commands are the ones that change a document.
const MUTACAO = 2;

let pacote = null; // the editor's library bundle
let area = null; // the element the editor is drawn in
let progresso = null; // the progress of the file being opened, while it is shown
let univer = null;
let univerAPI = null;
let servico = null; // the editor's services by identifier
let pararImagens = () => {};
let documento = null; // the open document (the editor's document model)
let ultimoId = 0;
let gravador = null;
let instantaneo = null; // the document data as it was before the last aplicar
// The Word file the document came from, when our reader read it: {zip, origem (the reader's map of its body),
// blocos0 (the editor's blocks as it opened)}. A save writes that package again (documento/docx-regravar.js);
// without one (a new document, a recipe, a file only the fallback converter read) it writes a new package.
let aberto = null;
// The bytes the file on disk holds as far as the page knows (those it was opened from, or its last save through the
// bridge) and the page's count of changes then (estado.mudancas): while no change has been marked since, the
// document is that file, and a save gives those very bytes rather than a package made again from the editor's
// model. The model is the editor's, and it may differ from what it was given without anyone editing it (a Ctrl+S
// after a long document's layout once wrote the whole package again, other bytes for a file nobody had changed); a
// save of an unchanged file must never rewrite it. Null for a document of no file (new, a recipe).
let noDisco = null;

const mensagem = (e) => (e && e.message ? e.message : String(e));

function novoId() {
  ultimoId = Math.max(Date.now(), ultimoId + 1);
  return `doc${ultimoId}`;
}

// A copy of the open document's data.
export function dadosAtuais() {
  return structuredClone(documento.getSnapshot());
}

function documentoVazio() {
  return { body: { dataStream: '\r\n', paragraphs: [{ startIndex: 0, paragraphId: 'qel-p0' }], sectionBreaks: [{ startIndex: 1, sectionId: 'qel-secao' }], textRuns: [] } };
}

// Replaces the open document by one made of `dados` (kept as given; the caller's object is not changed, unless it
// hands the data over with `copiar` false: a long document's copy is time the page would stand still).
export function trocarDocumento(dados, { copiar = true } = {}) {
  const copia = copiar ? structuredClone(dados) : dados;
  if (documento) univerAPI.disposeUnit(documento.getUnitId());
  copia.id = novoId();
  copia.title = 'Documento';
  copia.documentStyle = estiloDaPagina(copia.documentStyle || {});
  pararImagens();
  documento = univer.createUnit(pacote.UniverInstanceType.UNIVER_DOC, copia);
  const atual = documento;
  pararImagens = desenharImagens(servico, pacote.IRenderManagerService, documento.getUnitId(), () => atual.getSnapshot().drawings);
  marcarAlterado(false);
  return documento;
}

// The editor's import takes time that grows faster than its HTML (a 300 KB piece: 2 s; 1.8 MB at once: four
// minutes; each paragraph and each table cell it makes looks through all those made before), so a long document goes
// through it in pieces of at most about this size and this many table cells, joined afterwards.
const PEDACO_DE_HTML = 16000;
const CELULAS_POR_PEDACO = 150;

function importar(html) {
  try {
    return pacote.convertClipboardHtmlToDocumentData(html, 'qel-importacao');
  } catch (e) {
    console.warn('com imagens falhou, tentando sem:', e);
    return pacote.convertClipboardHtmlToDocumentData(pacote.removeClipboardHtmlImages(html), 'qel-importacao');
  }
}

// Top-level HTML blocks grouped into pieces for the import: {html}, or {linhas} for a long table whose rows go
// through in pieces of their own (the import's time grows fastest with a table's cells), joined into one table
// afterwards. A piece never starts with a table when it can help it: the import puts an empty paragraph before a
// table that opens its HTML.
function emPedacos(partes) {
  const grupos = [];
  let atual = [];
  let tamanho = 0;
  const fechar = () => {
    if (atual.length) grupos.push({ html: atual.join('') });
    atual = [];
    tamanho = 0;
  };
  for (const p of partes) {
    const html = htmlDaParte(p);
    const celulas = typeof p === 'string' ? 0 : (p.celulas || []).reduce((a, b) => a + b, 0);
    if (typeof p !== 'string' && (html.length > PEDACO_DE_HTML || celulas > CELULAS_POR_PEDACO)) {
      fechar();
      const linhas = [];
      let pedaco = '';
      let noPedaco = 0;
      p.linhas.forEach((l, k) => {
        const n = p.celulas?.[k] ?? 1;
        if (pedaco && (pedaco.length + l.length > PEDACO_DE_HTML || noPedaco + n > CELULAS_POR_PEDACO)) {
          linhas.push(pedaco);
          pedaco = '';
          noPedaco = 0;
        }
        pedaco += l;
        noPedaco += n;
      });
      if (pedaco) linhas.push(pedaco);
      grupos.push({ linhas });
      continue;
    }
    if (tamanho >= PEDACO_DE_HTML && typeof p === 'string') fechar();
    atual.push(html);
    tamanho += html.length;
  }
  fechar();
  return grupos;
}

// The pieces a group gives: one import, or one per piece of a long table's rows; `pausa()` is awaited before each.
async function importarGrupo(g, k, pausa) {
  if (g.html !== undefined) {
    await pausa();
    return importar(g.html);
  }
  const partes = [];
  for (const l of g.linhas) {
    await pausa();
    partes.push(importar(`<table>${l}</table>`));
  }
  return juntarTabela(partes, { comoInicio: k === 0 });
}

function terminarDados(pedacos, marcas) {
  const validos = pedacos.filter((d) => d?.body?.dataStream);
  if (!validos.length) return null;
  const dados = juntarDados(validos);
  marcas?.restaurar(dados);
  linksDoDocumento(dados.body, location.href);
  fecharFluxo(dados.body);
  return dados;
}

// HTML to document data through the editor's own import, or null when it gives no text. `html`: a text, or the
// document's top-level blocks as a list of texts. `marcas`: the stand-ins the HTML carries (documento/marcas.js),
// put back afterwards.
export function documentoDeHtml(html, marcas = null) {
  const grupos = Array.isArray(html) ? emPedacos(html) : [{ html }];
  const pedacos = grupos.map((g, k) => {
    if (g.html !== undefined) return importar(g.html);
    return juntarTabela(g.linhas.map((l) => importar(`<table>${l}</table>`)), { comoInicio: k === 0 });
  });
  return terminarDados(pedacos, marcas);
}

// The same for a long document: each piece of the import in a turn of its own (`pausa()` between them), and
// `progresso(f)` told the share done (0 to 1).
export async function documentoDeHtmlEmTurnos(partes, marcas, { pausa = async () => {}, progresso = () => {} } = {}) {
  const grupos = emPedacos(partes);
  const pedacos = [];
  for (let k = 0; k < grupos.length; k++) {
    pedacos.push(await importarGrupo(grupos[k], k, pausa));
    progresso((k + 1) / grupos.length);
  }
  await pausa();
  return terminarDados(pedacos, marcas);
}

// A Word file as document data, with the package it came from and what a save of it cannot keep. A package that
// cannot be read at all fails with its notice (an ErroDePacote); a part our reader cannot take goes to mammoth.
// A long file is read and imported a piece at a time, the page answering input between pieces; `progresso(f)`
// hears the share done (0 to 1).
// `custoDasMesclas` (for tests) is the bound of compactarMesclas: 0 gives every table with a merge to the editor
// without its covered cells, Infinity none.
async function dadosDoWord(bytes, progresso = () => {}, { custoDasMesclas } = {}) {
  const zip = await abrirPacote(pacote.JSZip, bytes, 'doc');
  const pausa = pausaDaPagina();
  try {
    const lido = await lerDocx(zip, pacote.JSZip, { pausa, progresso: (f) => progresso(0.35 * f) });
    const dados = await documentoDeHtmlEmTurnos(lido.partes, lido.marcas, { pausa, progresso: (f) => progresso(0.35 + 0.6 * f) });
    if (dados) {
      await pausa();
      compactarMesclas(dados, custoDasMesclas === undefined ? {} : { custo: custoDasMesclas });
      await pausa();
      aplicarFormatoDoWord(dados, lido.paragrafos, lido.tabelas, LARGURA_UTIL, {
        listas: pacote.PRESET_LIST_TYPE, medidas: lido.larguras, niveisDasListas: lido.listas,
      });
      dados.documentStyle = { ...(dados.documentStyle || {}), defaultTabStop: lido.tabPadrao };
    }
    return { dados, zip, origem: lido.origem, perdas: lido.perdas };
  } catch (e) {
    console.warn('leitor próprio falhou, indo pelo mammoth:', e);
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    let value;
    try {
      ({ value } = await pacote.mammoth.convertToHtml({ arrayBuffer: buffer }, { convertImage: pacote.mammoth.images.dataUri }));
    } catch (e2) {
      // The converter's own text (English, from its XML library) goes to the log; the person hears our reader's
      // reason, which names a damaged part.
      console.error('o mammoth também não leu o documento:', e2);
      throw e;
    }
    return { dados: documentoDeHtml(value), zip: null, origem: null, perdas: [PERDAS.semLeitor] };
  }
}

// Opens a Word file; gives {perdas}: what this file holds that a save cannot keep. On failure the notice tells
// why (a package's own notice as it stands), the open document stays, and the error goes on to the caller (so a
// file that could not be read is never taken as the one to save over).
// A long file shows its progress over the editor while it is read and imported, and the page answers input
// throughout; the pages are laid out afterwards (by the editor's layout worker, a slice at a time), the first ones
// first. Resolves once the document is in the editor.
export async function abrirArquivo(bytes, nome, opcoes = {}) {
  progresso?.fechar();
  const esta = mostrarProgresso(area);
  progresso = esta;
  try {
    const lido = await dadosDoWord(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), (f) => esta.parte(f), opcoes);
    if (!lido.dados) throw new Error('documento vazio ou estranho');
    // The blocks as the file opened, for the save, read from the data the editor is given as it stands (before
    // anyone can type in it).
    const blocos0 = lido.origem ? await blocosDoDocumentoEmTurnos(lido.dados, pausaDaPagina()) : null;
    await new Promise((ok) => setTimeout(ok, 0));
    const unidade = trocarDocumento(lido.dados, { copiar: false });
    esta.paginas(() => esqueletoDe(servico, pacote.IRenderManagerService, unidade.getUnitId()), () => documento === unidade);
    aberto = lido.origem ? { zip: lido.zip, origem: lido.origem, blocos0 } : null;
    noDisco = { bytes: bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), mudancas: estadoDaPagina.mudancas };
    definirNome(nome);
    aviso('Aberto: ' + nome);
    return { perdas: lido.perdas };
  } catch (e) {
    esta.fechar();
    aviso(e instanceof ErroDePacote ? e.message : 'Não consegui abrir este documento: ' + mensagem(e), VIDA_DO_ERRO_MS);
    throw e;
  }
}

export function deReceita(receita) {
  const dados = documentoDeHtml(htmlDaReceita(receita));
  if (!dados) throw new Error('documento vazio ou estranho');
  trocarDocumento(formatoDaReceita(dados));
  aberto = null;
  noDisco = null;
}

// The editor's column commands take a column to be the n-th cell of every row, which holds only in a table without
// merges across columns: in one with them (and in a long one given to the editor without its covered cells, see
// compactarMesclas) they would put a new column, or take one away, at a different place in each row, moving and
// losing the cells' texts. They are refused there, with this sentence.
const SELECIONAR = 'doc.operation.set-selections';
const COMANDOS_DE_COLUNA = new Set([
  'doc.command.table-insert-column', 'doc.command.table-insert-column-left', 'doc.command.table-insert-column-right',
  'doc.table.delete-columns',
]);
const RECUSA_DE_COLUNA = 'Esta tabela tem células mescladas na horizontal: não dá para inserir ou apagar colunas nela aqui. '
  + 'Inserir e apagar linhas funciona.';
let selecao = null; // the editor's last selection in the open document: {startOffset, endOffset}

// Whether the innermost table around `sel` (any table, when there is no selection) has a merge across columns.
export function colunasComMesclas(dados, sel) {
  const tabelas = dados?.body?.tables || [];
  const de = sel?.startOffset;
  const ate = sel?.endOffset ?? de;
  let alvos = tabelas;
  if (Number.isInteger(de)) {
    const dentro = tabelas.filter((t) => de >= t.startIndex && ate <= t.endIndex);
    alvos = dentro.length ? [dentro.reduce((a, b) => (b.endIndex - b.startIndex < a.endIndex - a.startIndex ? b : a))] : [];
  }
  return alvos.some((t) => (dados.tableSource?.[t.tableId]?.tableRows || [])
    .some((l) => (l.tableCells || []).some((c) => Number(c?.columnSpan) > 1)));
}

// Whether the last state sent to the model held only part of the document (see estadoDosBlocos).
let estadoEmParte = false;

export function estado() {
  const blocos = blocosDoDocumento(documento.getSnapshot());
  const r = estadoDosBlocos(blocos);
  estadoEmParte = r.paragrafos.length < blocos.length;
  return r;
}

const PARAGRAFO_VAZIO = { tipo: 'p', pedacos: [], estilo: {}, lista: null };

// How far the editor has laid out the open document: {paginas (laid out), completo}.
export function estadoDoLeiaute() {
  const sk = esqueletoDe(servico, pacote.IRenderManagerService, documento.getUnitId());
  const paginas = (sk?.getSkeletonData?.()?.pages || []).filter((p) => !p.isLayoutPlaceholder).length;
  return { paginas, completo: !!sk?.hasCompleteLayout?.() };
}

// The text of each line the editor has laid out of the open document (what is drawn on its pages).
export function linhasNaTela() {
  return linhasDoEsqueleto(esqueletoDe(servico, pacote.IRenderManagerService, documento.getUnitId()));
}

// The same lines with where each glyph is drawn on them (see glifosDoEsqueleto).
export function glifosNaTela() {
  return glifosDoEsqueleto(esqueletoDe(servico, pacote.IRenderManagerService, documento.getUnitId()));
}

export async function aplicar(acoes) {
  // A model that saw part of the document cannot rewrite all of it: what it did not see would be lost.
  if (estadoEmParte && (Array.isArray(acoes) ? acoes : []).some((a) => a?.tipo === 'reescrever_tudo')) {
    throw new Error('o documento é longo demais para a IA reescrever inteiro; peça a mudança por partes');
  }
  const antes = dadosAtuais();
  const blocos = aplicarAcoesAosBlocos(blocosDoDocumento(antes), acoes);
  // A document keeps at least one paragraph, so deleting everything leaves an empty page.
  const lista = blocos.length ? blocos : [PARAGRAFO_VAZIO];
  const marcas = new Marcas(JSON.stringify(lista));
  const dados = documentoDeHtml(partesDosBlocos(lista, { vazio: marcas.vazio(), unidade: 'px', marcas }), marcas);
  if (!dados) throw new Error('não consegui remontar o documento');
  const { fatos, grades } = fatosDosBlocos(lista);
  aplicarFormatoDoWord(dados, fatos, grades, LARGURA_UTIL);
  // Where the file's lists start their numbers goes with the document (see aplicarFormatoDoWord).
  if (antes.lists) dados.lists = { ...antes.lists, ...(dados.lists || {}) };
  instantaneo = antes;
  trocarDocumento(dados);
  marcarAlterado(true);
}

export async function desfazer() {
  if (!instantaneo) return;
  trocarDocumento(instantaneo);
  instantaneo = null;
  marcarAlterado(true);
}

// The colour the editor gives the text a person types into a run without one (the theme's text colour its style
// menu starts from), or null: not one the person chose, so not written (see documento/docx-regravar.js).
function corDoEditor() {
  try {
    return corHex(servico(pacote.ThemeService).getColorFromTheme('gray.900')) || null;
  } catch {
    return null;
  }
}

async function gravarDocx() {
  const blocos = blocosDoDocumento(documento.getSnapshot());
  const cor = corDoEditor();
  if (!aberto) return gravador(blocos, { cor });
  const trocas = await trocasDoDocumento(aberto.zip, aberto.origem, aberto.blocos0, blocos, { corDoEditor: cor });
  return regravarPacote(pacote.JSZip, aberto.zip, trocas);
}

async function salvar(comoNovo = false) {
  const mudancas = estadoDaPagina.mudancas;
  const semMudanca = !comoNovo && noDisco && !estadoDaPagina.alterado && noDisco.mudancas === mudancas ? noDisco : null;
  let feito = null;
  try {
    // The file is made once the status line says "Salvando…" on screen: a long document takes seconds.
    const como = await salvarArquivo(() => (semMudanca ? semMudanca.bytes : (feito = gravarDocx())), 'docx', comoNovo);
    // Written back into the file with nothing changed meanwhile: that is what the file now holds.
    if (como === 'ponte' && feito && estadoDaPagina.mudancas === mudancas && noDisco) noDisco = { bytes: await feito, mudancas };
  } catch (e) {
    aviso('Não consegui salvar: ' + mensagem(e), VIDA_DO_ERRO_MS);
  }
}

async function abrir() {
  let escolhido;
  try {
    escolhido = await escolherArquivo('docx');
  } catch (e) {
    aviso('Não consegui abrir este documento: ' + mensagem(e), VIDA_DO_ERRO_MS);
    return;
  }
  if (!escolhido) return;
  let aberto;
  try {
    aberto = await abrirArquivo(escolhido.dados, escolhido.nome);
  } catch {
    return; // abrirArquivo has shown why
  }
  // What a save of this file drops, said as for a file opened through the bridge.
  avisarPerdas(perdasDe(aberto), escolhido.nome);
}

function imprimir() {
  const corpo = `<div style="font-size:11pt;line-height:1.4">${htmlDosBlocos(blocosDoDocumento(documento.getSnapshot()))}</div>`;
  const titulo = document.getElementById('nome')?.value || undefined;
  imprimirPaginas(corpo, { titulo });
}

export async function iniciar(container) {
  area = container;
  pacote = await carregarPacote('documento');
  gravador = criarGravador(pacote.docx);
  corrigirDigitacaoAposTabela(pacote.DocumentViewModel);
  estreitarIntervalos(pacote.BuildTextUtils);
  focarAntesDeInserir();
  const escuro = document.documentElement.getAttribute('data-tema') === 'escuro';
  ({ univer, univerAPI, servico } = pacote.criarUniverDocumento(container, { escuro }));
  univerAPI.addEvent(univerAPI.Event.CommandExecuted, (ev) => {
    if (ev.type === MUTACAO && documento && ev.params?.unitId === documento.getUnitId()) marcarAlterado(true);
  });
  univerAPI.addEvent(univerAPI.Event.BeforeCommandExecute, (ev) => {
    // Taken as it is announced (the editor holds it from then on), not once the announcement has run.
    if (ev.id === SELECIONAR && documento && ev.params?.unitId === documento.getUnitId()) selecao = ev.params.ranges?.[0] || null;
    if (!COMANDOS_DE_COLUNA.has(ev.id) || !documento || !colunasComMesclas(documento.getSnapshot(), selecao)) return;
    aviso(RECUSA_DE_COLUNA, VIDA_DO_ERRO_MS);
    ev.cancel = true;
  });
  trocarDocumento(documentoVazio());

  botaoOffice('Abrir', 'abrir', abrir, { titulo: 'Abrir documento do Word (Ctrl+O)' });
  botaoOffice('Salvar', 'salvar', () => salvar(false), { principal: true, titulo: 'Salvar como .docx (Ctrl+S)' });
  botaoOffice('Salvar como', 'salvar', () => salvar(true));
  separadorOffice();
  botaoOffice('Imprimir / PDF', 'imprimir', imprimir, { titulo: 'Imprimir ou salvar em PDF (Ctrl+P)' });
  atalhosOffice({ salvar: (comoNovo) => salvar(comoNovo), abrir, imprimir, exportar: () => gravarDocx() });
  caixaDePedido({ tipo: 'documento', estado, aplicar, desfazer });

  ganchoDeTeste({
    html: (html) => {
      const dados = documentoDeHtml(html);
      if (!dados) throw new Error('documento vazio ou estranho');
      trocarDocumento(dados);
      aberto = null;
      noDisco = null;
      return dadosAtuais();
    },
    importar: (bytes) => abrirArquivo(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), 'teste.docx'),
    exportar: () => gravarDocx(),
    texto: () => documento.getSnapshot().body.dataStream,
    // The caret (or the selection) the editor last announced: {startOffset, endOffset}, or null.
    selecao: () => (selecao ? { startOffset: selecao.startOffset, endOffset: selecao.endOffset } : null),
    // The caret (or the selection) put at the given places of the text stream, as a click there puts it; settles once
    // the editor announced it.
    selecionar: async (inicio, fim = inicio) => {
      univerAPI.getActiveDocument().setSelection(inicio, fim);
      for (let k = 0; k < 200 && selecao?.startOffset !== inicio; k++) await new Promise((ok) => setTimeout(ok, 25));
    },
    // One of the editor's commands with the caret (or the selection) at the given places of the text stream, as the
    // toolbar and the context menu run them.
    comando: async (id, inicio, fim = inicio, params = undefined) => {
      // A place on a page not drawn yet is selected once the editor has scrolled to it.
      univerAPI.getActiveDocument().setSelection(inicio, fim);
      for (let k = 0; k < 200 && selecao?.startOffset !== inicio; k++) await new Promise((ok) => setTimeout(ok, 25));
      return univerAPI.executeCommand(id, params);
    },
  });
}
