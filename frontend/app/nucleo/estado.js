// ---- state and constants of the shell page, all declared before any function or binding ----

// The rail and bar sizes, in logical pixels. The style sheet has the same values as --trilho and --barra, and
// the back end places site webviews by these: if the two disagreed, a site would cover a button.
export const TRILHO_PADRAO = 76;
export const BARRA = 44;
// The strip left at the top while the bar has slid away (a site's webview starts below it).
export const FAIXA_TOPO = 6;

export const RAIZES = ['inicio', 'feed', 'contatos', 'grupos', 'office', 'perfil'];
export const RAIZES_DO_MAIS = ['feed', 'contatos', 'grupos'];
// Screens of the bar's menu and keys (Ctrl+J, Ctrl+H), opened from anywhere: no rail item is theirs.
export const VISTAS_FORA_DO_TRILHO = ['downloads', 'historico'];

export const MOLDURA_H = 32;
export const DORMIR_MS = 15000;
export const DORMIR_LITE_MS = 3000;
export const JANELA_MIN_W = 360;
export const JANELA_MIN_H = 240;
// The band at a floating window's top in which a closed hand takes the window, and the page scroll per pixel of
// hand movement (shared by the hand control and the floating windows).
export const FAIXA_PEGA_JANELA = 40;
export const ROLAR_GANHO = 1.8;
export const PREFS_TRAD = 'qel_traducao_v1';

export const AVISO_MS = 2600;
export const ENTIDADES = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&#39;' };
// Favicon services (settings the back end hands the page, with these defaults) and the product server.
const ICONES_SERVICOS = qelHost.capacidades.icones || {};
export const ICONES_SERVICO = typeof ICONES_SERVICOS.servico === 'string' ? ICONES_SERVICOS.servico : 'https://icons.duckduckgo.com';
export const ICONES_RESERVA = typeof ICONES_SERVICOS.reserva === 'string' ? ICONES_SERVICOS.reserva : 'https://www.google.com';
export const FAVICON_URL = ICONES_SERVICO.replace(/\/+$/, '') + '/ip3/';
export const FAVICON_RESERVA_URL = ICONES_RESERVA.replace(/\/+$/, '') + '/s2/favicons?sz=64&domain=';
// The product server's address is a setting of the shell's address table, handed to the page in its capabilities
// (tests point it at a local fake); this default serves a page outside the shell.
const SERVIDOR_DADO = qelHost.capacidades.servidorProduto;
export const SERVIDOR = typeof SERVIDOR_DADO === 'string' && /^https?:\/\/[^/?#\s]+\/*$/i.test(SERVIDOR_DADO)
  ? SERVIDOR_DADO.replace(/\/+$/, '') : 'https://api.qel.com.br';
export const PREFIXOS_ICONE = /^(www|chat|m|app|web)\./i;
export const SUFIXO_PAIS = /^(com|net|org|gov|edu|co)\.[a-z]{2}$/i;

// Page state.
export let eu = null;
export let pilha = [];
export let montarAtual = null;
export let abas = [];
export let abaAtivaId = null;
export let molduras = {};
export let geometria = {};
export let pincas = {};
export let ordemAbas = [];
export let sugestaoFoco = -1;
// True while the application itself puts the focus into a search box (not the user's intent).
export let focoDaApp = false;

export let campoSugestao = null;
export let espelhoLigado = false;
// The page's modes, which the tabs, the search and the settings read: anonymous (set by the privacy part) and
// lite (set at start-up and by its button).
export let modoAnonimo = false;
export let modoLite = false;

// Start-up, background and lite mode.
// The freeze queue. Whatever puts an item in it (the freeze clock, the hand's and the calibration's records, a
// hand click's arrival) arms the batch sender through push, so an empty queue keeps no timer going; what it gives
// out (splice, filter) is a plain list.
let aoAnotarTravada = () => {};
class FilaDeTravadas extends Array {
  static get [Symbol.species]() { return Array; }
  push(...itens) {
    const n = super.push(...itens);
    if (itens.length) aoAnotarTravada();
    return n;
  }
}
export let travadas = new FilaDeTravadas();
export function definirAoAnotarTravada(fn) { aoAnotarTravada = fn; }
export const TRAVADA_TAREFA_MS = 80;
export const RELOGIO_MS = 250;
export const RELOGIO_ATRASO_MS = 150;
// How long after the last sign of use (the person's input on the page, a message from the host) the freeze clock goes on.
export const RELOGIO_REPOUSO_MS = 10000;
export const TRAVADAS_LOTE_MS = 10000;
export const TRAVADAS_LOTE_MAX = 300;
export const RESERVA_MS = 5000;
export const RESERVA_INICIO_MS = 3000;
export const PONTOS_MS = 60000;
export const AVISO_3D_DEPOIS_MS = 4000;
export const AVISO_3D_MS = 8000;
export const AVISO_3D_ESPERA_MS = 500;
export const AVISO_3D_CHAVE = 'qel3dAvisadoBotao';
export const LITE_CHAVE = 'qel_lite_v1';
export const LITE_AVISO_MS = 4000;

// Bindings: the warm-up of the local models on an intent to search (off while IA_LOCAL_NA_BARRA is false).
export const IA_LOCAL_NA_BARRA = false;
export const AQUECER_INTERVALO_MS = 1500;
export const AQUECER_PAIRAR_MS = 400;
export const FOCO_JANELA_MS = 150;
export const SUGESTOES_FECHAR_MS = 120;
export let ultimoFocoJanela = -Infinity;

// The pin-hint card.
export const DICA_CHAVE = 'qel_dica_fixar';
export const DICA_DEPOIS_MS = 2500;
export const DICA_ADIAR_MS = 259200000;
export const DICA_SONDAR_MS = 2000;
export const DICA_OBRIGADO_MS = 2600;
export const DICA_SAIR_MS = 320;

// The shell's window: the bridge's, or a fallback that does nothing when the page runs outside the shell.
export const janelaAtual = qelHost.janela;

// The downloads panel: the last record of each download by id, the open program's confirmation, the view's
// search, and the pill's and the list's timers.
export const DL_PILULA_REPETIDO_MS = 12000;
export const DL_PILULA_FIM_MS = 9000;
export const DL_LISTA_MS = 300;
export const DL_ERRO_MS = 4000;
export const DL_ANEL_DESCONHECIDO = 0.08;
export const EXT_INSTALADOR = ['exe', 'msi', 'msix', 'msixbundle', 'appx', 'appxbundle'];
export const EXT_PERIGOSA = [...EXT_INSTALADOR, 'bat', 'cmd', 'ps1', 'vbs', 'js', 'jse', 'wsf', 'scr', 'com', 'jar', 'reg', 'lnk', 'hta'];
export const MESES = ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro'];
export const downloads = new Map();

// For the other parts, which cannot assign an imported binding.
export function definirEu(valor) { eu = valor; return valor; }
export function definirPilha(valor) { pilha = valor; return valor; }
export function definirMontarAtual(valor) { montarAtual = valor; return valor; }
export function definirAbas(valor) { abas = valor; return valor; }
export function definirAbaAtivaId(valor) { abaAtivaId = valor; return valor; }
export function definirMolduras(valor) { molduras = valor; return valor; }
export function definirGeometria(valor) { geometria = valor; return valor; }
export function definirPincas(valor) { pincas = valor; return valor; }
export function definirOrdemAbas(valor) { ordemAbas = valor; return valor; }
export function definirSugestaoFoco(valor) { sugestaoFoco = valor; return valor; }
export function definirFocoDaApp(valor) { focoDaApp = valor; return valor; }
export function definirCampoSugestao(valor) { campoSugestao = valor; return valor; }
export function definirEspelhoLigado(valor) { espelhoLigado = valor; return valor; }
export function definirTravadas(valor) {
  travadas = FilaDeTravadas.from(valor);
  if (travadas.length) aoAnotarTravada();
  return travadas;
}
export function definirUltimoFocoJanela(valor) { ultimoFocoJanela = valor; return valor; }
export function definirModoAnonimo(valor) { modoAnonimo = valor; return valor; }
export function definirModoLite(valor) { modoLite = valor; return valor; }
