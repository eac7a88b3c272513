// ---- the bindings of the page's controls (the window, the rail and bar, the site menu, the search boxes, the
// modals, the keys), made once at start-up, after the parts whose functions they call ----

import {
  definirCampoSugestao, definirUltimoFocoJanela, DICA_DEPOIS_MS, janelaAtual, modoAnonimo, SUGESTOES_FECHAR_MS,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, aviso, invocar } from '../nucleo/ajudantes.js';
import { irPara, vistaAtual, voltar } from '../interface/navegacao.js';
import { verificarDicaFixar } from './dica-fixar.js';
import { abrirModal, algumModalAberto, anotarFoco, fecharModais } from '../interface/modais.js';
import { ligarApagar } from '../ajustes/privacidade.js';
import { abrirMenuSite, montarListaIA, montarListaSites, tirarModais } from '../abas/menu-site.js';
import { atalhoDaAba, escolherModoBusca, ligarAquecimento, teclaDaBusca, teclaDaPagina } from '../interface/teclas.js';


const ligarLinha = (id, fn) => { const el = document.getElementById(id); if (el) el.addEventListener('click', fn); };

// The home search box.
export const campoBusca = $('#busca');
const campoDeNovo = $('#buscaDeNovo');

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // ---- control bindings: made once, here, after every declaration ----

  // Window buttons and the drag areas. WebKitGTK ignores -webkit-app-region, so a primary press on a drag area
  // asks the shell to start moving the window.
  $('#minimizar').addEventListener('click', () => janelaAtual.minimizar().catch(nada));
  $('#maximizar').addEventListener('click', () => janelaAtual.alternarMaximizar().catch(nada));
  $('#fechar').addEventListener('click', () => janelaAtual.fechar().catch(nada));
  for (const area of $$('.quadradoQel, .trilhoMeio, .arrastar')) {
    area.addEventListener('mousedown', (ev) => { if (ev.button === 0) janelaAtual.arrastar().catch(nada); });
  }
  // Rail and bar.
  for (const item of $$('[data-rota]')) item.addEventListener('click', () => irPara(item.dataset.rota));
  $('#btVoltar').addEventListener('click', voltar);
  $('#btAvancar').addEventListener('click', () => {
    const aba = ganchos.abaAtiva();
    if (aba) invocar('aba_avancar', { label: aba.id }).catch(nada);
  });
  $('#btRecarregar').addEventListener('click', () => {
    const aba = ganchos.abaAtiva();
    if (aba) invocar('aba_recarregar', { label: aba.id }).catch(nada);
  });
  $('#btDownloads').addEventListener('click', () => ganchos.abrirDownloads());
  $('#abaNova').addEventListener('click', () => ganchos.novaAba());
  $('#faixaTopo').addEventListener('mouseenter', () => ganchos.mostrarBarra());
  setTimeout(verificarDicaFixar, DICA_DEPOIS_MS);
  ganchos.iniciarDownloads();
  ganchos.pintarSeletorBusca();
  // The site menu and its rows.
  $('#btInfo').addEventListener('click', abrirMenuSite);
  ligarLinha('infoCopiar', () => {
    const aba = ganchos.abaAtiva();
    const texto = (aba && aba.url) || '';
    try {
      navigator.clipboard.writeText(texto).then(() => aviso('Endereço copiado'), nada);
    } catch { /* no clipboard */ }
    fecharModais();
  });
  ligarLinha('infoFecharAba', () => {
    tirarModais();
    const aba = ganchos.abaAtiva();
    if (aba) ganchos.fecharAba(aba.id);
  });
  ligarLinha('infoInicio', () => { tirarModais(); irPara('inicio'); });
  ligarLinha('menuDev', () => { fecharModais(); ganchos.abrirFerramentasDev(); });
  ligarLinha('menuAnonimo', () => { fecharModais(); ganchos.definirAnonimo(!modoAnonimo); });
  ligarLinha('menuHistorico', () => { fecharModais(); ganchos.abrirHistorico(); });
  ligarLinha('menuDownloads', () => { fecharModais(); ganchos.abrirDownloads(); });
  ligarLinha('menuApagar', () => ganchos.abrirApagar());
  ligarLinha('menuTraduzir', () => ganchos.menuTraduzir());
  ligarLinha('menuSempreTraduzir', () => ganchos.alternarSempreTraduzir());
  ligarLinha('seloTrad', () => ganchos.cliqueSeloTrad());
  ligarLinha('menuDividir', () => ganchos.abrirDividir());
  ligarLinha('menuTrocarLados', () => { fecharModais(); ganchos.trocarLados(); });
  ligarLinha('seloAnonimo', () => ganchos.definirAnonimo(false));
  ligarLinha('seloZoom', () => {
    const aba = ganchos.abaAtiva();
    if (aba) invocar('aba_acao', { rotulo: aba.id, acao: 'zoom-padrao' }).catch(nada);
  });
  ligarApagar();
  // Events about site tabs.
  if (qelHost.disponivel) {
    qelHost.ouvir('aba-focada', (p) => {
      const rotulo = p && p.rotulo;
      if (vistaAtual === 'site' && ganchos.janelasEmUso() && ganchos.ehJanela(rotulo)) ganchos.focarJanela(rotulo);
    });
    qelHost.ouvir('atalho-da-aba', (p) => atalhoDaAba(p && p.atalho, p && p.rotulo));
  }
  // The Mais panel: its buttons act, then the panel closes and a site shown behind it comes back.
  $('#botaoMais').addEventListener('click', () => abrirModal('#modalMais'));
  $('#modalMais').addEventListener('click', (ev) => {
    const b = ev.target.closest('button');
    if (!b || b.id === 'sitesPopulares') return;
    $('#modalMais').classList.remove('aberto');
    if (vistaAtual === 'site' && !algumModalAberto()) {
      const aba = ganchos.abaAtiva();
      if (aba) ganchos.mostrarAba(aba.id);
    }
  });
  // Closing modals: a press on the veil itself, or any [data-fechar] button.
  for (const m of $$('.modal')) {
    m.addEventListener('mousedown', (ev) => { if (ev.target === m) fecharModais(); });
    for (const b of $$('[data-fechar]', m)) b.addEventListener('click', () => fecharModais());
  }
  $('#botaoIr').addEventListener('click', () => ganchos.buscar(campoBusca.value));
  campoBusca.addEventListener('keydown', teclaDaBusca);
  campoBusca.addEventListener('input', () => { definirCampoSugestao(campoBusca); ganchos.renderSugestoes(campoBusca); });
  campoBusca.addEventListener('mousedown', () => setTimeout(() => { definirCampoSugestao(campoBusca); ganchos.renderSugestoes(campoBusca); }, 0));
  campoBusca.addEventListener('blur', () => {
    ganchos.cancelarSugestoes();
    setTimeout(() => ganchos.fecharSugestoes(), SUGESTOES_FECHAR_MS);
  });
  campoDeNovo.addEventListener('input', () => {
    definirCampoSugestao(campoDeNovo);
    if (ganchos.tecladoMaoAberto()) ganchos.renderSugestoes(campoDeNovo);
  });
  campoDeNovo.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); ganchos.buscar(campoDeNovo.value); } });
  $('#buscaDeNovoIr').addEventListener('click', () => ganchos.buscar(campoDeNovo.value));
  for (const b of $$('#seletorBusca [data-modo]')) {
    b.addEventListener('click', () => escolherModoBusca(b));
    b.addEventListener('animationend', () => b.classList.remove('pulo'));
  }
  ligarAquecimento(campoBusca);
  ligarAquecimento(campoDeNovo);
  window.addEventListener('focus', () => { definirUltimoFocoJanela(performance.now()); });
  // The AI modals and the popular sites: their lists are built once.
  montarListaIA();
  $('#botaoIA').addEventListener('click', () => abrirModal('#modalIA'));
  montarListaSites();
  $('#sitesPopulares').addEventListener('click', () => abrirModal('#modalSites'));
  // The feed's search field.
  $('#feedBusca').addEventListener('input', (ev) => ganchos.buscarNoFeed(ev.target.value));
  $('#feedBuscaLimpar').addEventListener('click', () => { $('#feedBusca').value = ''; ganchos.buscarNoFeed(''); });
  // Keyboard and the mouse's back button; and how the focus got where it is (soltarFocoDoPonteiro).
  document.addEventListener('pointerdown', anotarFoco, true);
  document.addEventListener('keydown', anotarFoco, true);
  document.addEventListener('keydown', teclaDaPagina);
  document.addEventListener('mouseup', (ev) => { if (ev.button === 3) voltar(); });
}
