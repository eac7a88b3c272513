// ---- test mode (under the test log only): where the small things a test checks on screen are, in page pixels: the
// rail's "Mais" panel and its items while it is open, and the downloads view's title line and its button; and what
// the page marks: the view shown with the rail items marked active, the element whose focus ring shows, and the field
// that holds the text cursor (interface/cursor-de-texto.js). A line is written again only when what it says changes. ----

import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { campoDoCursor } from '../interface/cursor-de-texto.js';

const TESTE_TELAS_SONDA_MS = 200;

function iniciarTesteTelas() {
  const ultimas = new Map();
  const dizer = (chave, texto) => { if (ultimas.get(chave) !== texto) { ultimas.set(chave, texto); marcaPagina(texto); } };
  const caixa = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round).join(' '); };
  setInterval(() => {
    const mais = $('#modalMais.aberto .modalCaixa');
    if (mais) {
      dizer('mais', 'telas: mais caixa ' + caixa(mais));
      for (const item of $$('.trilhoItem', mais)) {
        const nome = item.dataset.rota || item.id;
        dizer('mais ' + nome, `telas: mais item ${nome} ${centroNaPagina(item)}`);
      }
    } else {
      for (const chave of [...ultimas.keys()]) if (chave.startsWith('mais')) ultimas.delete(chave);
    }
    const titulo = vistaAtual === 'downloads' ? $('#downloadsConteudo .tituloVista, #downloadsConteudo h1') : null;
    const botao = titulo ? $('#dlLimpar') : null;
    if (titulo && botao) dizer('downloads', `telas: downloads titulo ${caixa(titulo)} botao ${caixa(botao)}`);
    const ativos = $$('#trilho .trilhoItem.ativo').map((el) => el.dataset.rota || el.id);
    dizer('trilho', `telas: vista ${vistaAtual} trilho ${ativos.join(',') || 'nenhum'}`);
    // The ring first: once a test sees the modal's line, the ring of that same moment is already written.
    const foco = document.activeElement;
    const anel = foco && foco !== document.body && foco.matches(':focus-visible') ? foco.id || foco.tagName.toLowerCase() : 'nenhum';
    dizer('anel', 'telas: anel de foco ' + anel);
    dizer('modal', 'telas: modal ' + ($('.modal.aberto')?.id || 'nenhum'));
    const campo = campoDoCursor(getSelection());
    dizer('cursor', 'telas: cursor de texto ' + (campo ? campo.id || campo.tagName.toLowerCase() : 'nenhum'));
  }, TESTE_TELAS_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteTelas();
