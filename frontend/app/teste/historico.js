// ---- test mode (under the test log only): the history view, the clearing modal, anonymous mode and the site
// menu's developer tools report in the test log what they show and where their controls are, so a test can click
// for real and take its screenshots once each screen is drawn. A line is written again only when what it says
// changes. ----

import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';
import { modoAnonimo } from '../nucleo/estado.js';
import { vistaAtual } from '../interface/navegacao.js';

const TESTE_HIST_SONDA_MS = 200;

function iniciarTesteHistorico() {
  const ultimas = new Map();
  const dizer = (chave, texto) => { if (ultimas.get(chave) !== texto) { ultimas.set(chave, texto); marcaPagina(texto); } };
  const centro = centroNaPagina;
  setInterval(() => {
    dizer('vista', 'historico: vista ' + vistaAtual);
    dizer('anonimo', 'historico: anonimo ' + (modoAnonimo ? 'ligado' : 'desligado'));
    const selo = $('#seloAnonimo');
    if (selo && modoAnonimo && selo.getClientRects().length) dizer('selo', 'historico: selo ' + centro(selo));
    if (vistaAtual === 'inicio' && $('#busca')) dizer('busca', 'historico: busca ' + centro($('#busca')));
    const lista = $('#histLista');
    if (vistaAtual === 'historico' && lista) {
      const cartoes = $$('.itemHist', lista);
      dizer('cartoes', 'historico: cartoes ' + cartoes.map((c) => c.querySelector('b').textContent).join(' | '));
      cartoes.forEach((c, i) => {
        dizer('cartao' + i, `historico: cartao ${i + 1} ${centro(c)}`);
        // The remove button is hidden until the pointer is over its card: its place is that of its box.
        dizer('remover' + i, `historico: remover ${i + 1} ${centro(c.querySelector('.acoesDl'))}`);
      });
    } else {
      ultimas.delete('cartoes');
    }
    // The site menu and its developer-tools row; the tab buttons of the strip.
    if ($('#btInfo')) dizer('menu', 'historico: menu ' + centro($('#btInfo')));
    if ($('#btRecarregar')) dizer('recarregar', 'historico: recarregar ' + centro($('#btRecarregar')));
    const menuSite = $('#modalSite');
    if (menuSite && menuSite.classList.contains('aberto') && $('#menuDev').getClientRects().length) dizer('dev', 'historico: dev ' + centro($('#menuDev')));
    else ultimas.delete('dev');
    $$('#abas .aba').forEach((b, i) => dizer('aba' + i, `historico: aba ${i + 1} ${centro(b)}`));
    const modal = $('#modalApagar');
    if (modal && modal.classList.contains('aberto')) dizer('apagar', 'historico: apagar ' + centro($('#apConfirmar')));
    else ultimas.delete('apagar');
    const toast = $('#aviso');
    if (toast && toast.classList.contains('aparece')) dizer('aviso', 'historico: aviso ' + toast.textContent);
    else ultimas.delete('aviso');
  }, TESTE_HIST_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteHistorico();
