// ---- page hooks ----
// Functions of features whose code comes in its own fragment (account, voice, translation, trails, search box,
// tab strip, hand control, modals, history). Each default does nothing visible; a feature's fragment replaces
// its entries (ganchos.buscar = buscar). Callers always go through this table, so a missing feature never
// breaks the frame.

import { escapar } from './ajudantes.js';

export const nada = () => {};
export const ganchos = {
  // search box
  buscar: nada,
  renderSugestoes: nada,
  fecharSugestoes: () => { const l = document.getElementById('sugestoes'); if (l) { l.classList.remove('aberta'); l.replaceChildren(); } },
  cancelarSugestoes: nada,
  apagarRecente: nada,
  definirModoBusca: nada,
  pintarSeletorBusca: nada,
  engatilharDepois: nada,
  soltarEngatilhada: nada,
  conferirSonoDaEngatilhada: nada,
  iaDaBarra: () => null,
  IAS_BARRA: [],
  // account and social
  carregarEu: async () => {},
  renovarLogin: async () => {},
  loginVencendo: () => false,
  atualizarPontos: nada,
  vigiarPontos: nada,
  pintarTrilhoPerfil: nada,
  // the chat (connect when signed in, close on sign-out) and the contacts dot
  conectarChat: nada,
  fecharChat: nada,
  pintarPontoContatos: nada,
  iniciarFeed: nada,
  montarContatos: nada,
  montarGrupos: nada,
  montarOffice: nada,
  // the office part's row of an office tab's address (null for any other address)
  abaDoOffice: () => null,
  buscarNoFeed: nada,
  pararPrevia: nada,
  esvaziarPlayer: nada,
  esquecerConversa: nada,
  // a person's conversation, a group's screen, and the feed's video cards (a post's card markup, then binding a
  // box of them); until the social parts come, the navigation makes the first two open their root views
  abrirConversa: nada,
  abrirGrupo: nada,
  semRepetidos: (posts) => posts.filter((p, i) => !p || p._id === undefined || posts.findIndex((q) => q && q._id === p._id) === i),
  cartaoVideo: (post) => `<div class="cartaoPublicacao">${escapar((post && (post.title || post.caption || post.description)) || '')}</div>`,
  ligarCartoesVideo: nada,
  IAS: [],
  // voice, translation, 3D
  vozLigada: () => false,
  desligarVoz: nada,
  atualizarSeloTrad: nada,
  prepararMenuTraduzir: nada,
  menuTraduzir: nada,
  alternarSempreTraduzir: nada,
  cliqueSeloTrad: nada,
  // trails
  fecharMarco: nada,
  // profile and settings, history, anonymous mode, developer tools
  montarPerfil: nada,
  abrirHistorico: nada,
  abrirApagar: nada,
  definirAnonimo: nada,
  abrirFerramentasDev: nada,
  // tab strip, floating windows and split screen
  abaAtiva: () => null,
  novaAba: nada,
  fecharAba: nada,
  mostrarAba: nada,
  esconderSites: nada,
  esconderPrevia: nada,
  conferirPrevia: nada,
  tirarCoresDoSite: nada,
  lerCorDepois: nada,
  desenharAbas: nada,
  memoriaReservavel: () => false,
  reservarMemoria: nada,
  marcarVisibilidade: nada,
  posicionarAtiva: nada,
  recolherBarra: nada,
  mostrarBarra: () => { document.body.classList.remove('barraRecolhida'); },
  abrirSite: nada,
  // find in the page (abas/busca-pagina.js)
  abrirBuscaPagina: nada,
  fecharBuscaPagina: nada,
  buscaPaginaAberta: () => false,
  conferirBuscaPagina: nada,
  // The page-side webview API: (rotulo) → Promise of a handle on the existing webview with that label (with
  // fechar()), creating nothing; null while the bridge offers no such API (the search box then primes no tab).
  webviewDaAba: typeof qelHost.anexarWebview === 'function' ? (rotulo) => qelHost.anexarWebview(rotulo) : null,
  abrirDividir: nada,
  trocarLados: nada,
  janelasEmUso: () => false,
  ehJanela: () => false,
  focarJanela: nada,
  // what the hand control hands the floating windows
  janelaEmbaixo: () => null,
  florescerTela: nada,
  oQueAMaoPega: () => ({ tipo: 'pagina', id: null }),
  seguraDoGesto: nada,
  // downloads
  abrirDownloads: nada,
  iniciarDownloads: nada,
  // hand control
  maoLigada: () => false,
  desligarMao: nada,
  fecharCursor: nada,
  tecladoMaoAberto: () => false,
  // The hand keyboard ({ aberto, origem, sugerir(itens) }) once it exists.
  tecladoMao: () => null,
  // popular sites
  SECOES: [],
  // the user's site shortcuts
  abrirMenuAtalhos: nada,
  fecharMenuAtalhos: nada,
  abrirConfigAtalhos: nada,
};
