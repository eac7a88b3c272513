// ---- the pin-hint card (element dicaFixar) ----
// Offered only where the platform has a taskbar the user pins programs to (qelHost.capacidades): elsewhere
// barra_fixada always answers false and the card would come back for ever.

import { DICA_ADIAR_MS, DICA_CHAVE, DICA_OBRIGADO_MS, DICA_SAIR_MS, DICA_SONDAR_MS } from '../nucleo/estado.js';
import { $, ic, invocar } from '../nucleo/ajudantes.js';

// The state this part keeps (the others read it and set it through this part).
let dicaSonda = null;

function lerDicaFixar() {
  try {
    const v = JSON.parse(localStorage.getItem(DICA_CHAVE));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}
function guardarDicaFixar(registro) {
  try { localStorage.setItem(DICA_CHAVE, JSON.stringify(registro)); } catch { /* storage unavailable */ }
}

export async function verificarDicaFixar() {
  if (!qelHost.capacidades.barraTarefasFixavel) return;
  const r = lerDicaFixar();
  if (r.nunca === true) return;
  if (typeof r.adiada === 'number' && Date.now() - r.adiada < DICA_ADIAR_MS) return;
  let fixada;
  try { fixada = await invocar('barra_fixada'); } catch { return; }
  if (fixada === false) mostrarDicaFixar();
}

function mostrarDicaFixar() {
  const card = $('#dicaFixar');
  if (!card) return;
  card.innerHTML = `
    <div class="dicaCena" aria-hidden="true">
      <div class="dicaMenu"><div>${ic('close')}Fechar janela</div><div class="escolher">${ic('pin-outline')}Fixar na barra de tarefas</div></div>
      <div class="dicaBarraTarefas"><div class="quadradoQel">Q</div></div>
    </div>
    <div>
      <h3>Deixe a Qel sempre à mão</h3>
      <ol>
        <li>Clique com o botão <b>direito</b> no ícone da Qel, lá embaixo na barra de tarefas.</li>
        <li>Escolha <b>Fixar na barra de tarefas</b> — pronto, ela abre com um clique.</li>
      </ol>
      <div class="linhaBotoes">
        <button class="botao pequeno" data-dica="fixei">Já fixei</button>
        <button class="botao pequeno sec" data-dica="depois">Agora não</button>
        <button class="botao pequeno sec" data-dica="nunca">Não mostrar de novo</button>
      </div>
      <p class="dicaAinda" hidden>Ainda não apareceu aqui — procure o ícone preto com o V branco lá embaixo e clique com o botão direito nele.</p>
    </div>`;
  card.hidden = false;
  card.classList.remove('saindo');
  $('[data-dica="depois"]', card).addEventListener('click', () => fecharDicaFixar({ adiada: Date.now() }));
  $('[data-dica="nunca"]', card).addEventListener('click', () => fecharDicaFixar({ nunca: true }));
  $('[data-dica="fixei"]', card).addEventListener('click', async () => {
    let fixada = false;
    try { fixada = await invocar('barra_fixada'); } catch { fixada = false; }
    if (fixada === true) obrigadoDicaFixar();
    else $('.dicaAinda', card).hidden = false;
  });
  clearInterval(dicaSonda);
  dicaSonda = setInterval(async () => {
    if (!card.isConnected || card.hidden) { clearInterval(dicaSonda); dicaSonda = null; return; }
    try { if ((await invocar('barra_fixada')) === true) obrigadoDicaFixar(); } catch { /* next turn */ }
  }, DICA_SONDAR_MS);
}

function obrigadoDicaFixar() {
  const card = $('#dicaFixar');
  if (!card || card.hidden || $('.dicaObrigado', card)) return;
  clearInterval(dicaSonda);
  dicaSonda = null;
  card.innerHTML = `<div class="dicaObrigado">${ic('checkmark-circle')}<span>Pronto! A Qel está na sua barra de tarefas.</span></div>`;
  guardarDicaFixar({ nunca: true });
  setTimeout(() => fecharDicaFixar(null), DICA_OBRIGADO_MS);
}

function fecharDicaFixar(registro) {
  clearInterval(dicaSonda);
  dicaSonda = null;
  const card = $('#dicaFixar');
  if (!card || card.hidden) return;
  card.classList.add('saindo');
  setTimeout(() => {
    card.hidden = true;
    card.classList.remove('saindo');
    if (registro) guardarDicaFixar(registro);
  }, DICA_SAIR_MS);
}
