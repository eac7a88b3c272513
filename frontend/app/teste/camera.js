// ---- test mode (under the test log only): hand control and the 3D photos as the real-app tests of the camera see
// them: where the hand modal's options are once it opens ("camera: opcao mao X Y", a real click goes there), and the
// hand and 3D buttons as they light and go dark ("camera: mao ligada|desligada", "camera: 3d aceso|ligando|apagado"),
// and whether the rings are drawn in the cursor window, which by then lets the pointer through ("camera: cursor
// fora|na pagina"). A line is written again only when what it says changes. ----

import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';

function iniciarTesteCamera() {
  const ultimas = new Map();
  const dizer = (chave, texto) => { if (ultimas.get(chave) !== texto) { ultimas.set(chave, texto); marcaPagina(texto); } };
  const olhar = () => {
    const mao = $('#botaoMao');
    if (mao) dizer('mao', 'camera: mao ' + (mao.classList.contains('maoLigada') ? 'ligada' : 'desligada'));
    const b3d = $('#botao3d');
    if (b3d) {
      const estado = b3d.classList.contains('maoLigada') ? 'aceso' : b3d.classList.contains('ligando3d') ? 'ligando' : 'apagado';
      dizer('3d', 'camera: 3d ' + estado);
    }
    dizer('cursor', 'camera: cursor ' + (document.body.classList.contains('cursorFora') ? 'fora' : 'na pagina'));
    const modal = $('#modalMao');
    if (modal && modal.classList.contains('aberto')) {
      for (const b of $$('#listaModoMao [data-modo]')) {
        if (b.getClientRects().length) dizer('opcao ' + b.dataset.modo, `camera: opcao ${b.dataset.modo} ${centroNaPagina(b)}`);
      }
    } else {
      for (const chave of [...ultimas.keys()]) if (chave.startsWith('opcao ')) ultimas.delete(chave);
    }
  };
  const observar = (el) => el && new MutationObserver(olhar).observe(el, { attributes: true, attributeFilter: ['class'] });
  observar($('#botaoMao'));
  observar($('#botao3d'));
  observar(document.body);
  // The modal's options are laid out in its opening transition: looked at again once it has settled.
  const modal = $('#modalMao');
  if (modal) {
    observar(modal);
    modal.addEventListener('transitionend', olhar);
  }
  olhar();
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteCamera();
