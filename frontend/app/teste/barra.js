// ---- test mode (under the test log only): the rail's and the bar's controls with a tooltip report where they are,
// so a test can rest the real pointer on each and see where its tooltip shows; and the tab strip reports what it
// shows (the tabs and their close marks, how much of the narrowest cut title shows, whether it scrolls, where the active tab is against
// the strip's visible part and the new-tab button), as the engine laid it out; and the notice at the window's foot
// as it comes and goes. A line is written again only when what it says changes. ----

import { abaAtivaId } from '../nucleo/estado.js';
import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';

const TESTE_FAIXA_SONDA_MS = 200;

function iniciarTesteBarra() {
  const ultimas = new Map();
  const dizer = (chave, texto) => { if (ultimas.get(chave) !== texto) { ultimas.set(chave, texto); marcaPagina(texto); } };
  const px = (v) => Math.round(v);
  // The notice at the bottom of the window, as it comes ("barra: aviso TEXTO") and goes ("barra: aviso fora").
  const toast = $('#aviso');
  if (toast) {
    const avisoAgora = () => dizer('aviso', toast.classList.contains('aparece') ? 'barra: aviso ' + toast.textContent : 'barra: aviso fora');
    new MutationObserver(avisoAgora).observe(toast, { attributes: true, attributeFilter: ['class'], childList: true, characterData: true, subtree: true });
  }
  setInterval(() => {
    for (const el of $$('#trilho [title][id], #trilho [title][data-rota], #barra [title][id]')) {
      const nome = el.id || 'rota-' + el.dataset.rota;
      if (el.getClientRects().length) dizer('dica ' + nome, `barra: dica ${nome} ${centroNaPagina(el)}`);
    }
    const faixa = $('#abas');
    if (!faixa) return;
    const fr = faixa.getBoundingClientRect();
    const botoes = $$('.aba', faixa);
    const cortados = botoes.map((b) => b.querySelector('.nomeAba')).filter((n) => n && n.scrollWidth > n.clientWidth);
    const menor = cortados.length ? Math.min(...cortados.map((n) => n.clientWidth)) : 'nenhum';
    const ativa = botoes.find((b) => b.dataset.rotulo === abaAtivaId);
    const ar = ativa ? ativa.getBoundingClientRect() : null;
    dizer('faixa', `barra: faixa ${botoes.length} abas; rola ${faixa.scrollWidth > faixa.clientWidth + 1 ? 'sim' : 'nao'}` +
      ` em ${px(faixa.scrollLeft)}; visivel ${px(fr.left)} ${px(fr.right)}; pontas` +
      ` ${faixa.classList.contains('cortadaEsq') ? 'E' : '-'}${faixa.classList.contains('cortadaDir') ? 'D' : '-'};` +
      ` ativa ${ar ? `${px(ar.left)} ${px(ar.right)}` : 'nenhuma'}; mais ${px($('#abaNova').getBoundingClientRect().left)};` +
      ` menor cortado ${menor}`);
    botoes.forEach((b, i) => {
      if (!b.getClientRects().length) return;
      const r = b.getBoundingClientRect();
      // Only a point the strip shows: a click there reaches this tab (and its close mark, where it shows one).
      if (r.left >= fr.left && r.right <= fr.right) {
        dizer('aba' + i, `barra: aba ${i + 1} ${centroNaPagina(b)}`);
        const fechar = b.querySelector('.fecharAba');
        if (fechar?.getClientRects().length && fechar.getBoundingClientRect().width > 0) {
          dizer('fechar ' + b.dataset.rotulo, `barra: fechar ${b.dataset.rotulo} ${centroNaPagina(fechar)}`);
        }
      }
    });
  }, TESTE_FAIXA_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteBarra();
