// The presentation editor of the office page (kind "apresentacao", .pptx files): the slide editor from the bundle,
// the bar's buttons and shortcuts, opening, saving and printing, recipes, and the AI edit bar's state, actions and
// undo. The data and file formats live in apresentacao-*.js.
import {
  carregarPacote, botaoOffice, separadorOffice, atalhosOffice, caixaDePedido, salvarArquivo, escolherArquivo,
  imprimirPaginas, aviso, marcarAlterado, definirNome, avisarPerdas, perdasDe,
} from '../comum/nucleo.js';
import { ganchoDeTeste } from '../comum/nucleo.js';
import {
  novaApresentacao, dadosDeReceita, estadoDe, aplicarAcoes, idApresentacao, slidesEmOrdem, dadosParaOEditor,
  dadosDoEditor, fatorDeFonte, EMU_POR_PONTO, LARGURA_NOVA_EMU,
} from './dados.js';
import { lerPacotePptx } from './ler.js';
import { gravarPptx as gravarPptxCom } from './gravar.js';
import { regravarPptx } from './regravar.js';
import { abrirPacote, ErroDePacote } from '../comum/pacote.js';
import { htmlDeImpressao } from './impressao.js';
import { ligarEdicaoDeTexto } from './texto.js';
import { ligarEncaixe } from './encaixe.js';

const VIDA_DO_ERRO_MS = 5000;
// The class the editor's container gets, for the styles below.
const CLASSE_DA_AREA = 'qel-apresentacao';
// The slide list draws each slide's picture to fill a box of a fixed 208 x 128 pixels, whatever the slide's shape:
// a 4:3 slide came out squashed and a 16:9 one stretched. The box keeps the list's width and takes the slide's
// proportion (given on the container), before the editor sizes the picture's canvas to it.
const ESTILO = `.${CLASSE_DA_AREA} aside .univer-h-32.univer-w-52 { height: auto; aspect-ratio: var(--qel-proporcao-do-slide, 16 / 9); }`;
// Operations that change the slides, beside every mutation (selection and thumbnail operations do not).
const OPERACAO_QUE_MUDA = /update|append|insert|delete/i;

let pacote = null;
let area = null;
let editor = null;
// The text field over a slide's text box while one is typed into (apresentacao/texto.js).
let edicaoDeTexto = null;
// Keeps the slide fitted to the space beside the slide list (apresentacao/encaixe.js).
let encaixe = null;
// A deep copy of the data before the last `aplicar`; one level only.
let fotoParaDesfazer = null;
// The opened file's package and what each slide and element came from (apresentacao/ler.js), so a save writes that
// package back with only what changed; null for a presentation made here, which is written anew.
let origem = null;
// Text sizes go to the editor times this (fatorDeFonte): the slide's width decides how large a point is drawn.
const fatorAtual = () => fatorDeFonte(origem ? origem.cx : LARGURA_NOVA_EMU);

const mensagem = (e) => (e && e.message ? e.message : String(e));

// What is being typed into a text box counts: it is written into the slide first.
function dadosAtuais() {
  edicaoDeTexto?.terminar();
  return editor ? dadosDoEditor(editor.apresentacao.getSnapshot(), fatorAtual()) : null;
}

function aoComando(c) {
  const { CommandType } = pacote;
  if (c.type === CommandType.MUTATION || (c.type === CommandType.OPERATION && OPERACAO_QUE_MUDA.test(c.id))) marcarAlterado(true);
}

export function mostrarApresentacao(dados) {
  edicaoDeTexto?.dispose();
  edicaoDeTexto = null;
  encaixe?.dispose();
  encaixe = null;
  if (editor) {
    try {
      editor.dispose();
    } catch (e) {
      console.error('Não consegui fechar o editor de slides anterior:', e);
    }
    editor = null;
  }
  area.replaceChildren();
  const tamanho = dados?.pageSize;
  if (tamanho?.width > 0 && tamanho?.height > 0) area.style.setProperty('--qel-proporcao-do-slide', `${tamanho.width} / ${tamanho.height}`);
  const escuro = document.documentElement.getAttribute('data-tema') === 'escuro';
  editor = pacote.criarEditorApresentacao(area, dadosParaOEditor(dados, fatorAtual()), { escuro, aoMudar: aoComando });
  const apresentacao = editor.apresentacao;
  encaixe = ligarEncaixe(editor, pacote);
  edicaoDeTexto = ligarEdicaoDeTexto(editor, pacote, {
    lerElemento: (oKey) => apresentacao.getActivePage()?.pageElements?.[oKey],
    aoEscrever: () => marcarAlterado(true),
  });
  marcarAlterado(false);
}

// The file in `bytes` read: {dados, origem}. A file that is no presentation package fails with an ErroDePacote,
// whose message is a whole sentence.
async function lerArquivo(bytes) {
  const zip = await abrirPacote(pacote.JSZip, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), 'apresentacao');
  return lerPacotePptx(zip);
}

// What the editor shows of a file: its data (tests read files with it).
export const lerPptx = async (bytes) => (await lerArquivo(bytes)).dados;

function mostrarArquivo({ dados, origem: lida }) {
  origem = lida;
  fotoParaDesfazer = null;
  mostrarApresentacao(dados);
}

// The .pptx content: the opened package with what changed, or a new file for a presentation made here.
export async function gravarPptx() {
  const dados = dadosAtuais();
  if (origem && dados && slidesEmOrdem(dados).length > 0) return regravarPptx(dados, origem, { JSZip: pacote.JSZip });
  return gravarPptxCom(dados, { PptxGenJS: pacote.PptxGenJS });
}

async function abrir() {
  try {
    const arquivo = await escolherArquivo('pptx');
    if (!arquivo) return;
    // As a file that came through the bridge: the band says what a save drops (and a file that drops nothing
    // takes down the band of the one it replaces).
    avisarPerdas(perdasDe(await abrirArquivo(arquivo.dados, arquivo.nome)), arquivo.nome);
    aviso('Aberto: ' + arquivo.nome);
  } catch (e) {
    aviso(e instanceof ErroDePacote ? e.message : 'Não consegui abrir esta apresentação: ' + mensagem(e), VIDA_DO_ERRO_MS);
  }
}

async function salvar(comoNovo = false) {
  try {
    // The file is made once the status line says "Salvando…" on screen: a large deck takes seconds.
    await salvarArquivo(() => gravarPptx(), 'pptx', comoNovo);
  } catch (e) {
    aviso('Não consegui salvar: ' + mensagem(e), VIDA_DO_ERRO_MS);
  }
}

function imprimir() {
  const dados = dadosAtuais();
  if (!dados || slidesEmOrdem(dados).length === 0) return;
  const titulo = document.getElementById('nome')?.value || dados.title;
  imprimirPaginas(htmlDeImpressao(dados, { pontosDeLargura: (origem ? origem.cx : LARGURA_NOVA_EMU) / EMU_POR_PONTO }), { paisagem: true, titulo });
}

export function estado() {
  return estadoDe(dadosAtuais());
}

// Applies the AI's actions; throws (and changes nothing) when they would leave no slide.
export async function aplicar(acoes) {
  const atual = structuredClone(dadosAtuais());
  const { dados } = aplicarAcoes(atual, acoes);
  fotoParaDesfazer = atual;
  mostrarApresentacao(dados);
  marcarAlterado(true);
}

export async function desfazer() {
  if (!fotoParaDesfazer) return;
  const dados = fotoParaDesfazer;
  fotoParaDesfazer = null;
  dados.id = idApresentacao();
  mostrarApresentacao(dados);
  marcarAlterado(true);
}

export async function iniciar(container) {
  area = container;
  area.classList.add(CLASSE_DA_AREA);
  if (!document.getElementById('estilo-apresentacao')) {
    const estilo = document.createElement('style');
    estilo.id = 'estilo-apresentacao';
    estilo.textContent = ESTILO;
    document.head.append(estilo);
  }
  pacote = await carregarPacote('apresentacao');
  mostrarApresentacao(novaApresentacao());
  botaoOffice('Abrir', 'abrir', abrir, { titulo: 'Abrir apresentação do PowerPoint (Ctrl+O)' });
  botaoOffice('Salvar', 'salvar', () => salvar(false), { principal: true, titulo: 'Salvar como .pptx (Ctrl+S)' });
  botaoOffice('Salvar como', null, () => salvar(true));
  separadorOffice();
  botaoOffice('Imprimir / PDF', 'imprimir', imprimir, { titulo: 'Imprimir ou salvar em PDF (Ctrl+P)' });
  atalhosOffice({ salvar: (comoNovo) => salvar(comoNovo), abrir, imprimir, exportar: () => gravarPptx() });
  caixaDePedido({ tipo: 'apresentacao', estado, aplicar, desfazer });
  ganchoDeTeste({
    importar: async (bytes) => mostrarArquivo(await lerArquivo(bytes)),
    exportar: () => gravarPptx(),
    dados: () => structuredClone(dadosAtuais()),
    // One of the slide editor's own commands, as its buttons and panels run them; settles when it is done.
    comando: (id, params) => editor.injetor.get(pacote.ICommandService).executeCommand(id, params),
    // Whether the slide is fitted to the canvas as it is now (it is fitted again in steps as the canvas takes its size).
    encaixado: () => !!encaixe?.encaixado(),
  });
}

// Opens a file that came through the bridge. Gives {perdas}: what of this file a save cannot keep (what the editor
// does not model stays in the package, and what it models is written back only when changed, but a changed text
// loses what differs inside its paragraphs). A damaged file throws and leaves the shown presentation as it was.
export async function abrirArquivo(bytes, nome) {
  const lido = await lerArquivo(bytes);
  mostrarArquivo(lido);
  if (nome) definirNome(nome);
  return { perdas: lido.perdas };
}

export function deReceita(receita) {
  const dados = dadosDeReceita(receita);
  if (!dados) return;
  origem = null;
  mostrarApresentacao(dados);
}
