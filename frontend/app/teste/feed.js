// ---- test mode (under the test log only): the feed and the watch page report in the test log where their
// controls are and what they show, so a test can click for real and take its screenshots once each is drawn ----

import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcasUnicas } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { feed } from '../social/feed.js';

const TESTE_FEED_SONDA_MS = 200;

function iniciarTesteFeed() {
  const { vistos, uma } = marcasUnicas();
  let modoVisto = null;
  const ponto = centroNaPagina;
  setInterval(() => {
    const mais = $('#botaoMais');
    if (mais) uma('feed: mais ' + ponto(mais));
    const botao = $('#modalMais.aberto [data-rota=feed]');
    if (botao) uma('feed: botao ' + ponto(botao));
    if (vistaAtual === 'feed') {
      // A search, and the grid it gives way to again, are drawn anew: forget the marks of the one before.
      const modo = feed && feed.busca !== null ? 'busca' : 'grade';
      if (modo !== modoVisto) {
        modoVisto = modo;
        for (const v of [...vistos]) if (v.startsWith('feed: cartao') || v.startsWith('feed: pessoas')) vistos.delete(v);
      }
      const cartoes = $$('#feedGrade .cartaoVideo:not(.esqueletoVideo)');
      const carregadas = cartoes.filter((c) => { const img = $('.capaImg', c); return !img || (img.complete && img.naturalWidth > 0); });
      uma(`feed: cartoes ${modo} ${cartoes.length} capas ${carregadas.length}`);
      for (const c of cartoes.slice(0, 3)) uma(`feed: cartao ${c.dataset.id} ${ponto(c)}`);
      uma('feed: busca ' + ponto($('#feedBusca')));
      // Keys are typed only once the field has the focus (the engine queues keys apart from clicks); the mark comes
      // again at each new focus.
      if (document.activeElement === $('#feedBusca')) uma('feed: foco busca');
      else vistos.delete('feed: foco busca');
      uma('feed: pessoas ' + $$('#feedPessoas .chipPessoa').length);
      const quadro = $('.previaVideo iframe');
      if (quadro) uma('feed: quadro ' + quadro.closest('.cartaoVideo').dataset.id);
      if ($('.previaVideo:not([hidden]) iframe')) uma('feed: previa');
    }
    if (vistaAtual === 'assistir') {
      uma('assistir: titulo ' + $('#assistirTitulo').textContent);
      uma('assistir: canal ' + ponto($('#assistirCanal')));
      uma('assistir: player ' + ponto($('#assistirPlayer')));
      uma('assistir: comentarios ' + $('#assistirComentariosTitulo').textContent);
      uma('assistir: seguir ' + $$('#assistirSeguir .itemSeguir').length);
    }
  }, TESTE_FEED_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteFeed();
