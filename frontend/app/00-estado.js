// ---- state and constants of the shell page, all declared before any function or binding ----

// The rail and bar sizes, in logical pixels. The style sheet has the same values as --trilho and --barra, and
// the back end places site webviews by these: if the two disagreed, a site would cover a button.
let TRILHO = 76;
const TRILHO_PADRAO = 76;
const BARRA = 44;

const RAIZES = ['inicio', 'feed', 'contatos', 'grupos', 'office', 'perfil'];
const RAIZES_DO_MAIS = ['feed', 'contatos', 'grupos'];
// Screens of the bar's menu and keys (Ctrl+J, Ctrl+H), opened from anywhere: no rail item is theirs.
const VISTAS_FORA_DO_TRILHO = ['downloads', 'historico'];

const MOLDURA_H = 32;
const DORMIR_MS = 15000;
const DORMIR_LITE_MS = 3000;
const JANELA_MIN_W = 360;
const JANELA_MIN_H = 240;
// The band at a floating window's top in which a closed hand takes the window, and the page scroll per pixel of
// hand movement (shared by the hand control and the floating windows).
const FAIXA_PEGA_JANELA = 40;
const ROLAR_GANHO = 1.8;
const PREFS_TRAD = 'qel_traducao_v1';

const AVISO_MS = 2600;
const ENTIDADES = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&#39;' };
// Favicon services (settings the back end hands the page, with these defaults) and the product server.
const ICONES_SERVICOS = qelHost.capacidades.icones || {};
const ICONES_SERVICO = typeof ICONES_SERVICOS.servico === 'string' ? ICONES_SERVICOS.servico : 'https://icons.duckduckgo.com';
const ICONES_RESERVA = typeof ICONES_SERVICOS.reserva === 'string' ? ICONES_SERVICOS.reserva : 'https://www.google.com';
const FAVICON_URL = ICONES_SERVICO.replace(/\/+$/, '') + '/ip3/';
const FAVICON_RESERVA_URL = ICONES_RESERVA.replace(/\/+$/, '') + '/s2/favicons?sz=64&domain=';
// The product server's address is a setting of the shell's address table, handed to the page in its capabilities
// (tests point it at a local fake); this default serves a page outside the shell.
const SERVIDOR_DADO = qelHost.capacidades.servidorProduto;
const SERVIDOR = typeof SERVIDOR_DADO === 'string' && /^https?:\/\/[^/?#\s]+\/*$/i.test(SERVIDOR_DADO)
  ? SERVIDOR_DADO.replace(/\/+$/, '') : 'https://api.qel.com.br';
const PREFIXOS_ICONE = /^(www|chat|m|app|web)\./i;
const SUFIXO_PAIS = /^(com|net|org|gov|edu|co)\.[a-z]{2}$/i;

// Page state.
let eu = null;
let vistaAtual = 'inicio';
let pilha = [];
let montarAtual = null;
let abas = [];
let abaAtivaId = null;
let janelas = [];
let molduras = {};
let geometria = {};
let pincas = {};
let ordemAbas = [];
let barraRecolhida = false;
let arraste = null;
let traducaoMotor = null;
let linguasTraduziveis = null;
let baixandoTraducao = false;
let calibrando = false;
let modoLite = false;
let modoAnonimo = false;
let conversaAtual = null;
let listaConversasCache = [];
// The feed's state (frontend/app/72-feed.js), null until the feed is first shown.
let feed = null;
let sugestaoFoco = -1;
let avisoTimer = null;
// True while the application itself puts the focus into a search box (not the user's intent).
let focoDaApp = false;

let campoSugestao = null;
let espelhoLigado = false;

// Start-up, background and lite mode.
let travadas = [];
let relogioEsperado = 0;
let crawlFeito = false;
// The start-up crawl's end, once it has started: a promise of the number of pages it added (0 when it failed).
let crawlInicialFim = null;
const TRAVADA_TAREFA_MS = 80;
const RELOGIO_MS = 250;
const RELOGIO_ATRASO_MS = 150;
const TRAVADAS_LOTE_MS = 10000;
const TRAVADAS_LOTE_MAX = 300;
const RESERVA_MS = 5000;
const RESERVA_INICIO_MS = 3000;
const PONTOS_MS = 60000;
const AVISO_3D_DEPOIS_MS = 4000;
const AVISO_3D_MS = 8000;
const AVISO_3D_ESPERA_MS = 500;
const AVISO_3D_CHAVE = 'qel3dAvisadoBotao';
const LITE_CHAVE = 'qel_lite_v1';
const LITE_AVISO_MS = 4000;

// Bindings: the warm-up of the local models on an intent to search (off while IA_LOCAL_NA_BARRA is false).
const IA_LOCAL_NA_BARRA = false;
const AQUECER_INTERVALO_MS = 1500;
const AQUECER_PAIRAR_MS = 400;
const FOCO_JANELA_MS = 150;
const SUGESTOES_FECHAR_MS = 120;
let ultimoAquecimento = null;
let ultimoFocoJanela = -Infinity;

// The pin-hint card.
const DICA_CHAVE = 'qel_dica_fixar';
const DICA_DEPOIS_MS = 2500;
const DICA_ADIAR_MS = 259200000;
const DICA_SONDAR_MS = 2000;
const DICA_OBRIGADO_MS = 2600;
const DICA_SAIR_MS = 320;
let dicaSonda = null;

// The shell's window: the bridge's, or a fallback that does nothing when the page runs outside the shell.
const janelaAtual = qelHost.janela;

// The downloads panel: the last record of each download by id, the open program's confirmation, the view's
// search, and the pill's and the list's timers.
const DL_PILULA_REPETIDO_MS = 12000;
const DL_PILULA_FIM_MS = 9000;
const DL_LISTA_MS = 300;
const DL_ERRO_MS = 4000;
const DL_ANEL_DESCONHECIDO = 0.08;
const EXT_INSTALADOR = ['exe', 'msi', 'msix', 'msixbundle', 'appx', 'appxbundle'];
const EXT_PERIGOSA = [...EXT_INSTALADOR, 'bat', 'cmd', 'ps1', 'vbs', 'js', 'jse', 'wsf', 'scr', 'com', 'jar', 'reg', 'lnk', 'hta'];
const MESES = ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro'];
const downloads = new Map();
let confirmandoId = null;
let buscaDl = '';
let pilulaT = null;
let pintarListaT = null;
