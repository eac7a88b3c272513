// ---- test mode (under the test log only): what the keys of a browser leave on this page, so a test that types for
// real sees where the keys went: the home box's text as it changes, whether the bar's arrows can go back and
// forward, the zoom the bar shows and whether a toast covers the bar. A line is written again only when what it says changes. ----

import { $ } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';

const TESTE_TECLAS_SONDA_MS = 200;

function iniciarTesteTeclas() {
  const ultimas = new Map();
  const dizer = (chave, texto) => { if (ultimas.get(chave) !== texto) { ultimas.set(chave, texto); marcaPagina(texto); } };
  const estado = (id) => { const b = document.getElementById(id); return !b || !b.getClientRects().length ? 'oculto' : b.disabled ? 'desabilitado' : 'habilitado'; };
  $('#busca')?.addEventListener('input', (ev) => dizer('valor', 'teclas: busca valor ' + ev.target.value));
  setInterval(() => {
    dizer('avancar', 'teclas: avancar ' + estado('btAvancar'));
    dizer('voltar', 'teclas: voltar ' + estado('btVoltar'));
    const zoom = $('#seloZoom');
    dizer('zoom', 'teclas: zoom ' + (zoom && !zoom.hidden ? $('span', zoom).textContent : 'oculto'));
    // Over a site a toast sits in the bar, over the arrows: a screenshot of them waits for it to go.
    dizer('aviso', 'teclas: aviso ' + ($('#aviso')?.classList.contains('aparece') ? 'visivel' : 'oculto'));
  }, TESTE_TECLAS_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteTeclas();
