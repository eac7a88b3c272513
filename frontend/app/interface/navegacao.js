// ---- navigation between views ----

import {
  abaAtivaId, abas, definirFocoDaApp, definirMontarAtual, definirPilha, montarAtual, pilha, RAIZES, RAIZES_DO_MAIS,
  VISTAS_FORA_DO_TRILHO,
} from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, $$, invocar } from '../nucleo/ajudantes.js';

// The state this part keeps (the others read it and set it through this part).
export let vistaAtual = 'inicio';

export function mostrarVista(id) {
  for (const v of $$('.vista')) v.classList.toggle('ativa', v.id === 'v-' + id);
  vistaAtual = id;
  document.body.classList.toggle('noSite', id === 'site');
  if (id !== 'site') {
    ganchos.tirarCoresDoSite();
    document.body.classList.remove('barraRecolhida');
    ganchos.esconderPrevia();
  }
  marcarTrilho();
  if (id !== 'site') ganchos.esconderSites();
  if (id !== 'trilha') ganchos.fecharMarco();
  if (id !== 'assistir') ganchos.esvaziarPlayer();
  if (id !== 'contatos') ganchos.esquecerConversa();
  ganchos.pararPrevia();
  atualizarBotoesNav();
  ganchos.desenharAbas();
  ganchos.atualizarSeloTrad();
  ganchos.conferirBuscaPagina();
  ganchos.conferirSonoDaEngatilhada();
}

// The rail item of the root the user is in: none over a site or on a screen of the bar's menu; the root the stack
// began from on a secondary screen.
function marcarTrilho() {
  let raiz = null;
  if (vistaAtual !== 'site' && !VISTAS_FORA_DO_TRILHO.includes(vistaAtual)) {
    raiz = RAIZES.includes(vistaAtual) ? vistaAtual : (pilha[0] ? pilha[0].raiz : null);
  }
  for (const item of $$('.trilhoItem[data-rota]')) item.classList.toggle('ativo', item.dataset.rota === raiz);
  const mais = $('#botaoMais');
  if (mais) mais.classList.toggle('ativo', RAIZES_DO_MAIS.includes(raiz));
}

// Opens a secondary screen; going back rebuilds the one under it, since `sub` serves many screens.
export function empilhar(vista, montar) {
  const raiz = RAIZES.includes(vistaAtual) ? vistaAtual : (pilha.length ? pilha[pilha.length - 1].raiz : vistaAtual);
  pilha.push({ vista: vistaAtual, raiz, refazer: montarAtual });
  definirMontarAtual(montar);
  mostrarVista(vista);
  if (montar) montar();
}

export function irPara(rota) {
  definirPilha([]);
  definirMontarAtual(rota === 'contatos' ? ganchos.montarContatos : null);
  switch (rota) {
    case 'inicio':
      mostrarVista('inicio');
      focarBuscaPelaApp();
      break;
    case 'feed':
      mostrarVista('feed');
      ganchos.iniciarFeed();
      break;
    case 'contatos': mostrarVista('contatos'); ganchos.montarContatos(); break;
    case 'grupos': mostrarVista('grupos'); ganchos.montarGrupos(); break;
    case 'perfil': mostrarVista('perfil'); ganchos.montarPerfil(); break;
    case 'office': mostrarVista('office'); ganchos.montarOffice(); break;
    default: atualizarBotoesNav(); break;
  }
}

export function voltar() {
  if (vistaAtual === 'site') {
    const aba = ganchos.abaAtiva();
    if (aba) invocar('aba_voltar', { label: aba.id }).catch(() => {});
    return;
  }
  const topo = pilha.pop();
  if (!topo) {
    if (vistaAtual !== 'inicio') irPara('inicio');
    return;
  }
  definirMontarAtual(topo.refazer);
  mostrarVista(topo.vista);
  if (topo.refazer) topo.refazer();
}

// Each tab's zoom in percent, by label, as the back end last told it (aba-zoom). Kept apart from the strip: the back
// end gives a new tab its site's level while it makes the tab, before the page has the tab in its strip, and a tab
// of a site zoomed to 110 % showed no pill until its zoom changed again.
const zoomDasAbas = new Map();
const ZOOM_LEMBRADOS = 64;
function zoomDaAba(rotulo) {
  const nivel = zoomDasAbas.get(rotulo);
  return Number.isFinite(nivel) ? nivel : 100;
}

// The bar's controls: over a site they follow the tab shown, back and forward only when it has a page behind and
// ahead in its own history (aba-historico; back over a site goes back in the site alone), and its zoom when it is
// not 100 % (zoomDasAbas; a press puts it back); elsewhere back is disabled only on the home view with nothing stacked.
export function atualizarBotoesNav() {
  const aba = vistaAtual === 'site' ? ganchos.abaAtiva() : null;
  const b = $('#btVoltar');
  if (b) b.disabled = vistaAtual === 'site' ? !(aba && aba.podeVoltar === true) : vistaAtual === 'inicio' && pilha.length === 0;
  const f = $('#btAvancar');
  if (f) f.disabled = !(aba && aba.podeAvancar === true);
  const zoom = $('#seloZoom');
  const nivel = aba ? zoomDaAba(aba.id) : 100;
  if (zoom) {
    zoom.hidden = nivel === 100;
    const texto = $('span', zoom);
    if (texto) texto.textContent = nivel + '%';
  }
}

// The application's own focus into the search box: not the user's intent, so no warm-up and no suggestions.
export function focarBuscaPelaApp() {
  const campo = $('#busca');
  if (!campo) return;
  definirFocoDaApp(true);
  campo.focus();
  definirFocoDaApp(false);
}

// For the other parts, which cannot assign an imported binding.
export function definirVistaAtual(valor) { vistaAtual = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // Until the parts that own them replace these (the tabs, the downloads, the social screens), they open the root
  // view they belong to.
  Object.assign(ganchos, {
    abrirConversa: () => { irPara('contatos'); },
    abrirGrupo: () => { irPara('grupos'); },
    novaAba: () => { irPara('inicio'); },
    abrirDownloads: () => { mostrarVista('downloads'); },
  });
  if (qelHost.disponivel) {
    // A toast would sit under the site: the zoom shows in the bar.
    qelHost.ouvir('aba-zoom', (p) => {
      if (!p || typeof p.rotulo !== 'string' || !Number.isFinite(p.nivel)) return;
      zoomDasAbas.set(p.rotulo, p.nivel);
      // Tabs that went are let go now and then (a tab still being made is not in the strip yet, so not at every call).
      if (zoomDasAbas.size > ZOOM_LEMBRADOS)
        for (const r of zoomDasAbas.keys()) if (r !== p.rotulo && !abas.some((a) => a.id === r)) zoomDasAbas.delete(r);
      if (p.rotulo === abaAtivaId) atualizarBotoesNav();
    });
  }
}
