// ---- test mode: the back end hands the page a subject (QEL_TESTE_TRILHA, under the test log) to ask a trail for as
// the search page's own run would, once the page has loaded, and the page reports in the test log where the card, the first step and the panel are, so a test can
// click them for real and take its screenshots once each is drawn ----

import { $, $$ } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { mostrarVista, vistaAtual } from '../interface/navegacao.js';
import { iniciarTrilha, trilhaViva } from '../trilha/trilha.js';
import { blocosVoando, filaMontagem } from '../trilha/montagem.js';

const TESTE_TRILHA_SONDA_MS = 200;

// The centre of an element in the window, as "x y".
export function centroParaTeste(el) {
  const r = el.getBoundingClientRect();
  return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
}

async function abrirTesteTrilha(assunto) {
  mostrarVista('busca');
  let caixa = document.getElementById('bxTrilha');
  if (!caixa) {
    caixa = document.createElement('div');
    caixa.id = 'bxTrilha';
    caixa.style.marginTop = '16px';
    $('#resultados').prepend(caixa);
  }
  const visto = new Set();
  const uma = (chave, texto) => { if (!visto.has(chave)) { visto.add(chave); marcaPagina(texto); } };
  const sonda = setInterval(() => {
    const cartao = document.getElementById('cartaoTrilha');
    if (cartao && trilhaViva && trilhaViva.pronta) uma('cartao', 'trilha: cartao ' + centroParaTeste(cartao));
    const montada = vistaAtual === 'trilha' && !$('#trilhaCorpo .esperando') && filaMontagem.length === 0 && blocosVoando.length === 0;
    const itens = $$('#linhaTempoViva > li');
    if (montada && itens.length && !visto.has('vista')) {
      itens.forEach((li, i) => marcaPagina(`trilha: marco ${i + 1} ${li.querySelector('.tituloMarco').textContent} ${centroParaTeste(li)}`));
      uma('vista', `trilha: vista ${itens.length}`);
    }
    const painel = document.getElementById('painelMarco');
    if (painel && !painel.hidden && !painel.querySelector('.esqueleto')) {
      uma('painel', 'trilha: painel ' + painel.querySelector('.tituloPainelMarco').textContent);
      uma('gostei', 'trilha: gostei ' + centroParaTeste(painel.querySelector('[data-voto="gostei"]')));
      const obrigado = painel.querySelector('.obrigadoMarco');
      if (obrigado && !obrigado.hidden) uma('voto', 'trilha: voto ' + obrigado.textContent);
    }
    if (visto.has('voto')) clearInterval(sonda);
  }, TESTE_TRILHA_SONDA_MS);
  const viva = await iniciarTrilha(assunto, () => true);
  marcaPagina(viva.semTrilha ? 'trilha: nenhuma' : `trilha: pronta ${viva.passos.size}`);
  if (viva.semTrilha) clearInterval(sonda);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste && typeof qelHost.capacidades.trilhaTeste === 'string') {
  const assunto = qelHost.capacidades.trilhaTeste;
  if (document.readyState === 'complete') abrirTesteTrilha(assunto);
  else window.addEventListener('load', () => abrirTesteTrilha(assunto), { once: true });
}
