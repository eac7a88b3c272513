// The office page's document editor (kind "doc", .docx files): the office suite's document editor with our own
// glue around it. Every document enters the editor as HTML converted by the editor's import; what that import
// loses (Word alignment and spacing, table widths, the page set-up) is put back on its document data afterwards.
// Files are read by our own Word reader (mammoth when it fails) and written with the docx library, both through
// the block list of documento-blocos.js, which also carries printing and the AI edits.
import {
  aviso, marcarAlterado, definirNome, salvarArquivo, escolherArquivo, imprimirPaginas, botaoOffice, separadorOffice,
  atalhosOffice, caixaDePedido, carregarPacote,
} from './nucleo.js';
import { blocosDoDocumento, estadoDosBlocos } from './documento-blocos.js';
import { htmlDosBlocos, htmlDaReceita } from './documento-html.js';
import { aplicarAcoesAosBlocos } from './documento-acoes.js';
import {
  aplicarFormatoDoWord, fatosDosBlocos, fecharFluxo, formatoDaReceita, estiloDaPagina, LARGURA_UTIL,
} from './documento-formato.js';
import { lerDocx } from './documento-docx-ler.js';
import { criarGravador } from './documento-docx-gravar.js';

const VIDA_DO_ERRO_MS = 5000;
// The editor's "mutation" commands are the ones that change a document.
const MUTACAO = 2;

let pacote = null; // the editor's library bundle
let univer = null;
let univerAPI = null;
let documento = null; // the open document (the editor's document model)
let ultimoId = 0;
let gravador = null;
let instantaneo = null; // the document data as it was before the last aplicar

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

// Replaces the open document by one made of `dados` (kept as given; the caller's object is not changed).
export function trocarDocumento(dados) {
  const copia = structuredClone(dados);
  if (documento) univerAPI.disposeUnit(documento.getUnitId());
  copia.id = novoId();
  copia.title = 'Documento';
  copia.documentStyle = estiloDaPagina(copia.documentStyle || {});
  documento = univer.createUnit(pacote.UniverInstanceType.UNIVER_DOC, copia);
  marcarAlterado(false);
  return documento;
}

// HTML to document data through the editor's own import, or null when it gives no text.
export function documentoDeHtml(html) {
  let dados;
  try {
    dados = pacote.convertClipboardHtmlToDocumentData(html, 'qel-importacao');
  } catch (e) {
    console.warn('com imagens falhou, tentando sem:', e);
    dados = pacote.convertClipboardHtmlToDocumentData(pacote.removeClipboardHtmlImages(html), 'qel-importacao');
  }
  if (!dados?.body?.dataStream) return null;
  fecharFluxo(dados.body);
  return dados;
}

async function dadosDoWord(bytes) {
  try {
    const lido = await lerDocx(bytes, pacote.JSZip);
    const dados = documentoDeHtml(lido.html);
    if (dados) aplicarFormatoDoWord(dados, lido.paragrafos, lido.tabelas, LARGURA_UTIL);
    return dados;
  } catch (e) {
    console.warn('leitor próprio falhou, indo pelo mammoth:', e);
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const { value } = await pacote.mammoth.convertToHtml({ arrayBuffer: buffer }, { convertImage: pacote.mammoth.images.dataUri });
    return documentoDeHtml(value);
  }
}

// Opens a Word file. On failure the notice tells why, the open document stays, and the error goes on to the caller
// (so a file that could not be read is never taken as the one to save over).
export async function abrirArquivo(bytes, nome) {
  try {
    const dados = await dadosDoWord(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    if (!dados) throw new Error('documento vazio ou estranho');
    trocarDocumento(dados);
    definirNome(nome);
    aviso('Aberto: ' + nome);
  } catch (e) {
    aviso('Não consegui abrir este documento: ' + mensagem(e), VIDA_DO_ERRO_MS);
    throw e;
  }
}

export function deReceita(receita) {
  const dados = documentoDeHtml(htmlDaReceita(receita));
  if (!dados) throw new Error('documento vazio ou estranho');
  trocarDocumento(formatoDaReceita(dados));
}

export function estado() {
  return estadoDosBlocos(blocosDoDocumento(documento.getSnapshot()));
}

// An empty paragraph going back into the editor holds a zero-width space, as in files opened by our reader.
const VAZIO = '\u200b';
const PARAGRAFO_VAZIO = { tipo: 'p', pedacos: [], estilo: {}, lista: null };

export async function aplicar(acoes) {
  const antes = dadosAtuais();
  const blocos = aplicarAcoesAosBlocos(blocosDoDocumento(antes), acoes);
  // A document keeps at least one paragraph, so deleting everything leaves an empty page.
  const lista = blocos.length ? blocos : [PARAGRAFO_VAZIO];
  const dados = documentoDeHtml(htmlDosBlocos(lista, { vazio: VAZIO, unidade: 'px' }));
  if (!dados) throw new Error('não consegui remontar o documento');
  const { fatos, grades } = fatosDosBlocos(lista);
  aplicarFormatoDoWord(dados, fatos, grades, LARGURA_UTIL);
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

async function gravarDocx() {
  return gravador(blocosDoDocumento(documento.getSnapshot()));
}

async function salvar(comoNovo = false) {
  try {
    await salvarArquivo(gravarDocx(), 'docx', comoNovo);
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
  try {
    await abrirArquivo(escolhido.dados, escolhido.nome);
  } catch {
    // abrirArquivo has shown why
  }
}

function imprimir() {
  const corpo = `<div style="font-size:11pt;line-height:1.4">${htmlDosBlocos(blocosDoDocumento(documento.getSnapshot()))}</div>`;
  const titulo = document.getElementById('nome')?.value || undefined;
  imprimirPaginas(corpo, { titulo });
}

export async function iniciar(container) {
  pacote = await carregarPacote('documento');
  gravador = criarGravador(pacote.docx);
  const escuro = document.documentElement.getAttribute('data-tema') === 'escuro';
  ({ univer, univerAPI } = pacote.criarUniverDocumento(container, { escuro }));
  univerAPI.addEvent(univerAPI.Event.CommandExecuted, (ev) => {
    if (ev.type === MUTACAO && documento && ev.params?.unitId === documento.getUnitId()) marcarAlterado(true);
  });
  trocarDocumento(documentoVazio());

  botaoOffice('Abrir', 'abrir', abrir, { titulo: 'Abrir documento do Word (Ctrl+O)' });
  botaoOffice('Salvar', 'salvar', () => salvar(false), { principal: true, titulo: 'Salvar como .docx (Ctrl+S)' });
  botaoOffice('Salvar como', 'salvar', () => salvar(true));
  separadorOffice();
  botaoOffice('Imprimir / PDF', 'imprimir', imprimir, { titulo: 'Imprimir ou salvar em PDF (Ctrl+P)' });
  atalhosOffice({ salvar: (comoNovo) => salvar(comoNovo), abrir, imprimir });
  caixaDePedido({ tipo: 'documento', estado, aplicar, desfazer });

  window.__qelTeste = {
    html: (html) => {
      const dados = documentoDeHtml(html);
      if (!dados) throw new Error('documento vazio ou estranho');
      trocarDocumento(dados);
      return dadosAtuais();
    },
    importar: (bytes) => abrirArquivo(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), 'teste.docx'),
    exportar: () => gravarDocx(),
    texto: () => documento.getSnapshot().body.dataStream,
  };
}
