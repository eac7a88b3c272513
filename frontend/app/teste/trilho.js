// ---- test mode (under the test log only): the rail's 3D, hand and voice buttons (the voice's inside "Mais")
// report where they are and every change of how they look (lit, starting or dark), the hand control's options where they are while their modal is
// open, and the voice bubble what it says and in which state, so a test clicks them for real and sees that a
// control that cannot work never looks on ----

import { $ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina, marcasUnicas } from '../nucleo/marcas.js';

const TESTE_TRILHO_SONDA_MS = 200;
const TESTE_TRILHO_BOTOES = ['botao3d', 'botaoMao', 'botaoMic'];

function aparenciaDoBotao(b) {
  if (b.classList.contains('maoLigada') || b.classList.contains('ligado')) return 'aceso';
  if (b.classList.contains('ligando3d') || b.classList.contains('pensando')) return 'ligando';
  return 'apagado';
}

function iniciarTesteTrilho() {
  const { vistos, uma } = marcasUnicas();
  const antes = new Map();
  setInterval(() => {
    for (const id of TESTE_TRILHO_BOTOES) {
      const b = document.getElementById(id);
      if (!b || !b.getClientRects().length) continue;
      uma(`trilho: ponto ${id} ${centroNaPagina(b)}`);
      const aparencia = aparenciaDoBotao(b);
      if (antes.get(id) !== aparencia) marcaPagina(`trilho: ${id} ficou ${aparencia}`);
      antes.set(id, aparencia);
    }
    // Whether a toast is up (a screenshot of the voice bubble waits for the one before to go).
    const toast = $('#aviso');
    if (toast && toast.classList.contains('aparece')) {
      for (const v of [...vistos]) if (v === 'trilho: sem aviso') vistos.delete(v);
    } else {
      uma('trilho: sem aviso');
    }
    const mais = $('#botaoMais');
    if (mais && mais.getClientRects().length) uma('trilho: ponto botaoMais ' + centroNaPagina(mais));
    const opcao = $('#modalMao.aberto .opcao[data-modo=mao]');
    if (opcao) uma('trilho: opcaoMao ' + centroNaPagina(opcao));
    else for (const v of [...vistos]) if (v.startsWith('trilho: opcaoMao')) vistos.delete(v);
    const balao = $('#balaoVoz');
    if (balao && balao.classList.contains('aberto')) {
      uma(`trilho: balao ${balao.className}: ${balao.textContent}`);
      const sinal = $('.sinalVoz', balao);
      if (sinal) uma(`trilho: sinal ${balao.className} ${centroNaPagina(sinal)}`);
    } else {
      for (const v of [...vistos]) if (v.startsWith('trilho: balao') || v.startsWith('trilho: sinal')) vistos.delete(v);
    }
  }, TESTE_TRILHO_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteTrilho();
