// ---- updates: the check at start-up and every six hours, and the card in the corner that hands the new version's
// package to the system's installer (it asks the person and installs; nothing starts Qel again afterwards) ----

import { $, aviso, escapar, ic, invocar, mensagemDe } from '../nucleo/ajudantes.js';
import { textoPost } from '../social/feed.js';

const ATUALIZACAO_PRIMEIRA_MS = 5000;
const ATUALIZACAO_INTERVALO_MS = 21600000;
const ATUALIZACAO_ERRO_MS = 5000;

export async function verificarAtualizacao() {
  let versao;
  try {
    versao = await invocar('atualizacao_verificar');
  } catch {
    return;
  }
  const cartao = $('#cartaoAtualizar');
  if (!versao || typeof versao !== 'object' || !cartao) return;
  cartao.innerHTML = `
    <div class="cartaoAtu">
      <h3>${ic('arrow-down-circle-outline')}<span>${escapar('Qel ' + textoPost(versao.versao) + ' chegou')}</span></h3>
      <p>Uma versão nova da Qel está pronta. Ao atualizar, a Qel fecha e o instalador do sistema abre para você confirmar. Depois, abra a Qel de novo pelo menu.</p>
      <div class="linhaBotoes">
        <button type="button" class="botao pequeno" id="atuAgora">Atualizar agora</button>
        <button type="button" class="botao pequeno sec" id="atuDepois">Depois</button>
      </div>
    </div>`;
  cartao.classList.add('aparece');
  const agora = $('#atuAgora', cartao);
  const depois = $('#atuDepois', cartao);
  depois.addEventListener('click', () => cartao.classList.remove('aparece'));
  agora.addEventListener('click', async () => {
    agora.disabled = true;
    agora.textContent = 'Baixando…';
    depois.hidden = true;
    try {
      // The package went to the desktop's installer, which asks the person; this window closes moments later.
      await invocar('atualizacao_instalar', { versao });
      agora.textContent = 'Abrindo o instalador…';
    } catch (e) {
      agora.disabled = false;
      agora.textContent = 'Tentar de novo';
      aviso('Não consegui atualizar: ' + mensagemDe(e), ATUALIZACAO_ERRO_MS);
    }
  });
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  setTimeout(() => {
    verificarAtualizacao();
    setInterval(verificarAtualizacao, ATUALIZACAO_INTERVALO_MS);
  }, ATUALIZACAO_PRIMEIRA_MS);
}
