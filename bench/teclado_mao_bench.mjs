// The hand keyboard and the cursor mirror in a real page engine (Debian's Chromium through playwright-core, the shell
// page on a mocked host, everything on 127.0.0.1): one mirror frame (the engine's state read, the payload built,
// compared with the last one and sent), and one key-press repaint, diffed within the layout, next to the same
// repaint replacing the whole keyboard markup. Each figure is the median over rounds of many repetitions, with the
// page's layout forced after every repaint so the engine's style and layout work is counted too (transitions off,
// see below).
//   QEL_ATIVOS_DIR=build/release/frontend/ativos node bench/teclado_mao_bench.mjs [rodadas] [repeticoes]
// Google Benchmark cannot time page code: this runs on demand, like the other benches, never as a test.
import { servirFrontend, abrirNavegador, abrirPagina } from '../frontend/tests/servidor.mjs';
import { fonteDaPonteFalsa } from '../frontend/tests/qel-host-mock.mjs';

const rodadas = Number(process.argv[2]) || 15;
const repeticoes = Number(process.argv[3]) || 200;

const servidor = await servirFrontend();
const navegador = await abrirNavegador();
try {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ tema_definir: null, gesto_teclar: null })] });
  await pagina.goto(`${servidor.url}/index.html`);
  const r = await pagina.evaluate(([rodadas, n]) => {
    const pos = { x: 300, y: 300 };
    gesto = {
      estaLigado: () => true, modoAtual: () => 'mao', ligar: () => true, desligar: () => {},
      estado: () => [{ x: pos.x, y: pos.y, cor: '#B2FF59', parado: false, miolo: 6, pinca: false, emBotao: true, moldura: { x: pos.x - 40, y: pos.y - 20, w: 80, h: 40, a: 1 } }],
    };
    tecladoMao.abrir({ left: 300, top: 100, width: 600, height: 40, right: 900, bottom: 140 }, 'site');
    const raiz = document.getElementById('tecladoMao');
    // Hundreds of presses a second would pile up the keys' 80 ms transitions, which real presses (140 ms apart at
    // least) never do: both variants are measured without transitions and animations.
    const semAnimacao = document.createElement('style');
    semAnimacao.textContent = '#tecladoMao *{transition:none!important;animation:none!important}';
    document.head.appendChild(semAnimacao);
    const ids = tecladoMao.teclas.filter((k) => k.tipo === 'c').map((k) => k.id);
    const mediana = (v) => { const s = [...v].sort((a, b) => a - b); return s[s.length >> 1]; };
    const medir = (fn) => {
      const tempos = [];
      for (let r = 0; r < rodadas; r++) {
        const t0 = performance.now();
        for (let i = 0; i < n; i++) fn(i);
        tempos.push((performance.now() - t0) / n);
      }
      return mediana(tempos) * 1000;  // µs per call
    };
    const repintar = (i, inteiro) => {
      tecladoMao.apertada = ids[i % ids.length];
      if (inteiro) raiz._vtChave = null;
      tecladoMao.pintar();
      void raiz.offsetHeight;
    };
    const diffado = medir((i) => repintar(i, false));
    const inteiro = medir((i) => repintar(i, true));
    // The mirror with a cursor window that takes the event at once; the cursor moves every frame, so each sends.
    janelaCursor = { emitir: () => Promise.resolve(), mostrar: () => Promise.resolve(), destruir: () => Promise.resolve() };
    espelhoLigado = true;
    const espelho = medir((i) => { pos.x = 300 + (i % 50); espelharCursor(); cancelAnimationFrame(espelhoQuadro); espelhoQuadro = null; });
    const parado = medir(() => { espelharCursor(); cancelAnimationFrame(espelhoQuadro); espelhoQuadro = null; });
    espelhoLigado = false;
    janelaCursor = null;
    return { diffado, inteiro, espelho, parado, teclas: ids.length };
  }, [rodadas, repeticoes]);
  const f = (v) => v.toFixed(1).padStart(8);
  console.log(`teclado da mão e espelho do cursor (mediana de ${rodadas} rodadas × ${repeticoes}, µs por chamada, layout forçado):`);
  console.log(`  quadro do espelho, estado mudou (envia)   ${f(r.espelho)}`);
  console.log(`  quadro do espelho, estado igual (não envia) ${f(r.parado)}`);
  console.log(`  tecla apertada, repintura com diff         ${f(r.diffado)}`);
  console.log(`  tecla apertada, marcação inteira trocada   ${f(r.inteiro)}`);
  console.log(`  diff ÷ inteira                             ${(r.diffado / r.inteiro).toFixed(3).padStart(8)}  (meta: abaixo de 0,2)`);
  await pagina.fechar();
} finally {
  await navegador.close();
  await servidor.fechar();
}
