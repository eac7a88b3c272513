// ---- start-up, background mode and lite mode: the last section, run once when the page of `main` loads ----

import {
  abas, AVISO_3D_CHAVE, AVISO_3D_DEPOIS_MS, AVISO_3D_ESPERA_MS, AVISO_3D_MS, definirAoAnotarTravada, definirEspelhoLigado,
  definirModoLite, LITE_AVISO_MS, LITE_CHAVE, modoLite, RELOGIO_ATRASO_MS, RELOGIO_MS, RELOGIO_REPOUSO_MS,
  RESERVA_INICIO_MS, RESERVA_MS, TRAVADA_TAREFA_MS, travadas, TRAVADAS_LOTE_MAX, TRAVADAS_LOTE_MS,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, aviso, invocar, pintarIcones } from '../nucleo/ajudantes.js';
import { restaurarAjustes } from '../nucleo/ajustes-guardados.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { definirTema, temaNosSites } from '../interface/tema.js';
import { irPara, vistaAtual } from '../interface/navegacao.js';
import { avisarAtalhosAoNucleo } from '../abas/atalhos-usuario.js';
import { avisarFalhaDoIndice, avisarGuardadosNoInicio } from '../ajustes/perfil-guardado.js';

// The state this part keeps (the others read it and set it through this part).
export let relogioEsperado = 0;
export let crawlFeito = false;
// The start-up crawl's end, once it has started: a promise of the number of pages it added (0 when it failed).
export let crawlInicialFim = null;

// Hand control off with everything it shows: the camera and the cursor ring must not stay on in the background.
function desligarMaoDeVez() {
  ganchos.desligarMao();
  $('#botaoMao')?.classList.remove('maoLigada');
  definirEspelhoLigado(false);
  ganchos.fecharCursor();
}

function aoEsconder() {
  try {
    if (ganchos.maoLigada()) desligarMaoDeVez();
    if (ganchos.vozLigada()) ganchos.desligarVoz();
    ganchos.esconderPrevia();
    ganchos.esconderSites();
    for (const aba of abas) {
      clearTimeout(aba.dormirT);
      aba.dormirT = null;
      if (aba.dormindo || aba.rascunho || aba.emChamada) continue;
      aba.dormindo = true;
      invocar('aba_dormir', { rotulo: aba.id, dormir: true }).catch(nada);
    }
  } catch { /* nothing here may keep the page from going to the background */ }
  marcaPagina('pagina: qel-escondida');
}

function aoMostrar() {
  invocar('marcar_pronta', { tipo: 'mostrada' }).catch(nada);
  const aba = ganchos.abaAtiva();
  if (vistaAtual === 'site' && aba) ganchos.mostrarAba(aba.id);
  ganchos.reservarMemoria();
  marcaPagina('pagina: qel-mostrada');
}

// At most one crawl per page life, and never while the application is hidden.
export function crawlInicial() {
  if (crawlFeito) return;
  crawlFeito = true;
  const pedido = invocar('indexador_crawlear_agora');
  crawlInicialFim = pedido.then((n) => (typeof n === 'number' ? n : 0), () => 0);
  // A page the crawl could not write (a full disk) is told once: the crawl answers what it wrote before it.
  crawlInicialFim.then(avisarFalhaDoIndice);
  pedido.then(
    (n) => { if (typeof n === 'number' && n > 0) console.log('[indexador] ' + n + ' páginas indexadas nesta sessão.'); },
    (e) => console.warn('[indexador] crawl inicial falhou:', e));
}

function anotarTravada(tipo, ms) {
  travadas.push({ t: Date.now(), ms: Math.round(ms), tipo, vista: vistaAtual });
}

// The freeze clock measures the page while it is seen and in use: from a sign of use (the person's input on the
// page, a message from the host, the page shown) until RELOGIO_REPOUSO_MS after the last one. A page at rest, a site
// on screen and nobody touching anything, has nothing of its own to be late for, and a clock ticking four times a
// second kept its process waking for nobody; the tick that finds the page at rest stops it, after measuring itself.
let ultimoUso = 0;
function tiqueRelogio() {
  const agora = performance.now();
  const atraso = agora - relogioEsperado;
  relogioEsperado = agora + RELOGIO_MS;
  if (atraso >= RELOGIO_ATRASO_MS && !document.hidden) anotarTravada('relogio', atraso);
  if (agora - ultimoUso >= RELOGIO_REPOUSO_MS) desligarRelogio();
}

// One interval, never a timeout armed again at every tick: arming a timer is most of what the engine spends on an
// idle page (a bare WebKitGTK page re-arming a 250 ms timeout costs about 12 ticks of processor a minute over an
// empty one, a 250 ms interval about 5). Hidden, nothing it measured would count.
let relogioT = null;
function ligarRelogio() {
  if (relogioT !== null) return;
  relogioEsperado = performance.now() + RELOGIO_MS;
  relogioT = setInterval(tiqueRelogio, RELOGIO_MS);
}
function desligarRelogio() {
  clearInterval(relogioT);
  relogioT = null;
}

function marcarUso() {
  ultimoUso = performance.now();
  if (!document.hidden) ligarRelogio();
}

// The queue goes out in batches: TRAVADAS_LOTE_MS after an item comes into an empty queue, and again while some
// are left; nothing is armed while it is empty.
let travadasT = null;
function agendarTravadas() {
  if (travadasT === null) travadasT = setTimeout(enviarTravadas, TRAVADAS_LOTE_MS);
}
function enviarTravadas() {
  travadasT = null;
  if (!travadas.length) return;
  const itens = travadas.splice(0, TRAVADAS_LOTE_MAX);
  invocar('registrar_travadas', { itens }).catch(nada);
  if (travadas.length) agendarTravadas();
}

export function definirLite(ligar) {
  definirModoLite(!!ligar);
  try { localStorage.setItem(LITE_CHAVE, modoLite ? '1' : '0'); } catch { /* storage unavailable */ }
  document.body.classList.toggle('lite', modoLite);
  $('#botaoLite')?.classList.toggle('maoLigada', modoLite);
  invocar('modo_lite', { ligado: modoLite }).catch(nada);
  if (modoLite) {
    ganchos.soltarEngatilhada();
    if (ganchos.maoLigada()) desligarMaoDeVez();
    if (ganchos.vozLigada()) ganchos.desligarVoz();
    ganchos.marcarVisibilidade();
  } else {
    ganchos.engatilharDepois(1500);
  }
}

function avisoDo3d() {
  try {
    if (localStorage.getItem(AVISO_3D_CHAVE)) return;
  } catch {
    return;
  }
  // A notice already up answers something the person did (a welcome on signing in, an error): the news waits for
  // it to go instead of covering it a moment after it came.
  if ($('#aviso')?.classList.contains('aparece')) {
    setTimeout(avisoDo3d, AVISO_3D_ESPERA_MS);
    return;
  }
  try {
    localStorage.setItem(AVISO_3D_CHAVE, '1');
  } catch {
    return;
  }
  aviso('Novidade: botão 3D na lateral — aperte e as fotos ganham profundidade seguindo a sua cabeça. A câmera só liga enquanto ele estiver aceso.', AVISO_3D_MS);
}

// For the other parts, which cannot assign an imported binding.
export function definirRelogioEsperado(valor) { relogioEsperado = valor; return valor; }
export function definirCrawlFeito(valor) { crawlFeito = valor; return valor; }
export function definirCrawlInicialFim(valor) { crawlInicialFim = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // Background and return.
  if (qelHost.disponivel) {
    qelHost.ouvir('qel-escondida', aoEsconder);
    qelHost.ouvir('qel-mostrada', aoMostrar);
    qelHost.ouvir('qel-mostrada', crawlInicial);
  }
  // Freezes: long tasks where the engine reports them (WebKit does not), and a 250 ms timer's lateness.
  if (typeof PerformanceObserver !== 'undefined' && (PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
    new PerformanceObserver((lista) => {
      for (const e of lista.getEntries()) if (e.duration >= TRAVADA_TAREFA_MS) anotarTravada('tarefa', e.duration);
    }).observe({ type: 'longtask', buffered: false });
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) desligarRelogio(); else marcarUso(); });
  for (const tipo of ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart']) {
    document.addEventListener(tipo, marcarUso, { capture: true, passive: true });
  }
  qelHost.aoEvento(marcarUso);
  marcarUso();
  definirAoAnotarTravada(agendarTravadas);
  if (travadas.length) agendarTravadas();
  // Memory reservation, where the system keeps something: a site that moves to another domain gets a new process,
  // so it is refreshed.
  if (ganchos.memoriaReservavel()) {
    setInterval(() => { if (!document.hidden) ganchos.reservarMemoria(); }, RESERVA_MS);
    setTimeout(() => ganchos.reservarMemoria(), RESERVA_INICIO_MS);
  }
  // The start-up steps.
  setTimeout(() => invocar('marcar_pronta', { tipo: 'abertura' }).catch(nada), 0);
  if (qelHost.capacidades.registroTeste && qelHost.capacidades.temaTeste) definirTema(qelHost.capacidades.temaTeste);
  else temaNosSites();
  pintarIcones();
  irPara('inicio');
  (async () => {
    // What the engine's store lost comes back from the back end's copy first: the sign-in below reads it.
    const restaurados = await restaurarAjustes();
    if (restaurados.includes('qel_tema')) {
      try { definirTema(localStorage.getItem('qel_tema')); } catch { /* storage unavailable */ }
    }
    if (restaurados.includes('qel_atalhos')) avisarAtalhosAoNucleo();
    if (restaurados.includes('qel_token')) ganchos.vigiarPontos();
    marcaPagina('pagina: ajustes restaurados ' + (restaurados.join(' ') || 'nenhum'));
    try { if (ganchos.loginVencendo()) await ganchos.renovarLogin(); } catch { /* load the user whatever happened */ }
    try { await ganchos.carregarEu(); } catch { /* signed out */ }
  })();
  ganchos.vigiarPontos();
  invocar('qel_escondida').then((escondida) => { if (escondida === false) crawlInicial(); }, crawlInicial);
  setTimeout(avisoDo3d, AVISO_3D_DEPOIS_MS);
  avisarGuardadosNoInicio();
  $('#botaoLite').addEventListener('click', () => {
    definirLite(!modoLite);
    aviso(modoLite ? 'Lite ligado: a Qel gasta o mínimo (sem IA na barra, 3D, voz, mão e animações).' : 'Lite desligado: a Qel completa de volta.', LITE_AVISO_MS);
  });
  try { if (localStorage.getItem(LITE_CHAVE) === '1') definirLite(true); } catch { /* storage unavailable */ }
  marcaPagina('pagina: carregou');
}
