// The office page's shared helpers: the one module every editor imports.
//
// Contract between the shell (index.html + inicio.js) and the editor modules:
// - An editor module is office/documento/editor.js (kind "doc"), office/planilha/editor.js ("planilha") or
//   office/apresentacao/editor.js ("apresentacao"), an ES module exporting
//     iniciar(container)          draws the editor in `container`; adds its toolbar buttons (botaoOffice,
//                                 separadorOffice), binds atalhosOffice({salvar, abrir, imprimir, exportar}:
//                                 exportar gives the file as it is now, bytes or a promise of them, for the
//                                 recovery copy), installs the AI edit bar with caixaDePedido({tipo, estado,
//                                 aplicar, desfazer}) and hands its test hooks to ganchoDeTeste; may return a
//                                 promise.
//     abrirArquivo(bytes, nome)   shows a file (bytes: Uint8Array); gives (or resolves to) {perdas}: short noun
//                                 phrases for what the file holds that a save cannot keep ([] when nothing).
//     deReceita(receita)          builds the file from an office recipe; may return a promise.
// - An editor loads its libraries with carregarPacote('<nome>'), which brings office/pacotes/<nome>.js (the bundle
//   built from office/pacotes/<nome>.entrada.js) and its CSS, and gives the bundle's exports.
// - `estado.tipo` is the page's kind ("doc", "planilha", "apresentacao"); TIPOS_IA[estado.tipo] is its AI spelling
//   and EXTENSOES[estado.tipo] its file extension.
// - Shared state lives here (`estado`); editors change it only through marcarAlterado, definirNome,
//   lembrarCaminho, salvarArquivo and escolherArquivo.
// - A file the editor opens by itself (its own "Abrir", through escolherArquivo) has its {perdas} told with
//   avisarPerdas(perdas, nome); the shell does it for the file it opens through the bridge.
// - Every outside text goes into the DOM through textContent or escaparHtml.
export { lerJsonIncompleto } from './json-incompleto.js';
export { pedirQel, temPonte, TAMANHO_MAXIMO } from './ponte.js';
export { avisarPerdas, perdasDe, frasePerdas } from './perdas.js';
export { criarAoVivo, htmlDaPrevia } from './ao-vivo.js';
export { caixaDePedido, caixaDeResposta } from './caixa-pedido.js';
export { salvarArquivo, nomeParaSalvar, escolherArquivo, TIPOS_ARQUIVO } from './arquivos.js';
export { imprimirPaginas, documentoDeImpressao } from './impressao.js';
export { ICONES, icone } from './icones.js';
export {
  estado, aviso, marcarAlterado, definirNome, lembrarCaminho, corHex, escaparHtml, botaoOffice, separadorOffice,
  atalhosOffice, carregarPacote, ganchoDeTeste, NOMES_PADRAO, TIPOS_IA, EXTENSOES,
} from './estado.js';
