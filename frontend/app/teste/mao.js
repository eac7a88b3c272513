// ---- test mode: the back end hands the page a recorded hand (QEL_TESTE_MAO: the landmark detector's answers, one
// per camera frame) and the page replays it through the gesture engine, turned on as the hand button turns it on:
// the cursor window opens, the mirror runs, and the engine's clicks and key presses go out as real input through
// this page's callbacks. Each step is marked in the test log. ----

import { nada } from '../nucleo/ganchos.js';
import { sleep } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { criarGesto } from '../mao/gesto.js';
import {
  abrirJanelaCursor, callbacksDoGesto, CURSOR_ROTULO, definirGesto, janelaCursor, ligarEspelho, tecladoMao,
} from '../mao/cursor.js';

// A detector port that answers the engine at once and hands it the recorded frames when asked.
function portaDeReproducao() {
  let responder = nada;
  return {
    enviar(m) {
      if (m && m.tipo === 'camera') responder({ tipo: 'camera' });
      if (m && m.tipo === 'iniciar') responder({ tipo: 'pronto', modo: m.modo, placa: 'CPU' });
    },
    aoResponder(fn) { responder = fn; },
    aoFalhar: nada,
    encerrar() { responder = nada; },
    entregar(q, t) { responder({ tipo: 'resultado', t, ms: 0, maos: q.maos ?? null, rostos: q.rostos ?? null }); },
  };
}

async function reproduzirMao(sequencia) {
  const quadros = sequencia && Array.isArray(sequencia.quadros) ? sequencia.quadros : [];
  if (!quadros.length || typeof criarGesto !== 'function') { marcaPagina('mao: nada para reproduzir'); return; }
  let porta = null;
  const motor = criarGesto(callbacksDoGesto, { criarDetector: () => (porta = portaDeReproducao()) });
  if (!(await motor.ligar())) { marcaPagina('mao: o motor não ligou'); return; }
  definirGesto(motor);
  ligarEspelho();
  const janela = await abrirJanelaCursor();
  if (janela) {
    const existe = await qelHost.janelaDe(CURSOR_ROTULO).existe().catch(() => false);
    marcaPagina(`mao: janela do cursor aberta (${existe ? 'existe' : 'sumiu'})`);
  } else {
    marcaPagina('mao: sem janela do cursor, anéis e teclado na página');
  }
  let marcouTeclado = false;
  const t0 = quadros[0].t;
  const inicio = performance.now();
  for (const q of quadros) {
    // Each frame carries the time it was recorded at, as a camera frame carries its capture time: a page that stalls
    // then hands over several frames at once, and stamped with the delivery time they would look like a hand that
    // jumped in no time, which the smoothing holds back (a key press then lands where the hand was before).
    const quando = inicio + (q.t - t0);
    const espera = quando - performance.now();
    if (espera > 0) await sleep(espera);
    porta.entregar(q, quando);
    if (tecladoMao.aberto && !marcouTeclado) {
      marcouTeclado = true;
      const onde = janelaCursor ? 'na janela do cursor' : document.querySelector('#tecladoMao .vtCorpo') ? 'na página' : 'em lugar nenhum';
      marcaPagina(`mao: teclado aberto ${onde} (${tecladoMao.origem})`);
    }
  }
  // Where the first ring rests at the end, its shape (a full dot over a target) and colour, for a test to look at.
  const [c] = motor.estado() || [];
  if (c) {
    const cor = String(c.cor || '').replace('#', '').toLowerCase();
    marcaPagina(`mao: anel ${c.emBotao ? 'ponto' : 'aro'} ${cor} em ${Math.round(c.x)} ${Math.round(c.y)}`);
  }
  marcaPagina('mao: sequência terminou');
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) {
  qelHost.ouvir('teste-mao', (seq) => {
    marcaPagina('mao: sequência recebida');
    reproduzirMao(seq).catch((e) => marcaPagina('mao: a sequência falhou: ' + e));
  }).catch(nada);
}
