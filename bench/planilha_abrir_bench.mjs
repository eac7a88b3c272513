// Opening a large .xlsx in the spreadsheet editor, in a real page engine (Debian's Chromium through playwright-core,
// the office page on 127.0.0.1): a sheet of 50,000 rows with 50,000 merged ranges and 50,000 formulas
// (bench/planilha/grande.mjs). Gives, per round, the time from the bytes to the workbook on screen, the page's
// longest stall while it opened (the longest task the page's own long-task observer saw, and the longest delay of
// a 50 ms timer, which is how late input would be answered), the same for the first edit after it and for the
// next one, and for a save of the edited workbook (the package made, as Ctrl+S makes it).
//   taskset -c 13 env QEL_ATIVOS_DIR=build/release/frontend/ativos node bench/planilha_abrir_bench.mjs [linhas] [rodadas]
// Pinned to one CPU, the browser's processes share it (they inherit the pinning). Never run as a test.
import { servirFrontend, abrirNavegador, abrirPagina } from '../frontend/tests/servidor.mjs';
import { planilhaGrande } from './planilha/grande.mjs';

const linhas = Number(process.argv[2]) || 50000;
const rodadas = Number(process.argv[3]) || 3;
const bytes = await planilhaGrande(linhas);
console.log(`arquivo: ${linhas} linhas, ${linhas} mesclas, ${(bytes.length / 1024).toFixed(0)} KB`);

const servidor = await servirFrontend();
const navegador = await abrirNavegador();
const mediana = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const medidas = [];
try {
  for (let r = 0; r < rodadas; r++) {
    const pagina = await abrirPagina(navegador, servidor, {});
    await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
    await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
    await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha/editor.js'); });
    await pagina.waitForTimeout(1000);
    const m = await pagina.evaluate(async (b) => {
      const tarefas = [];
      new PerformanceObserver((l) => { for (const e of l.getEntries()) tarefas.push(e.duration); }).observe({ type: 'longtask' });
      // A timer every 50 ms: how late it fires is how long the page could not answer.
      let atraso = 0;
      let esperado = performance.now() + 50;
      let ligado = true;
      const relogio = () => {
        const agora = performance.now();
        atraso = Math.max(atraso, agora - esperado);
        esperado = agora + 50;
        if (ligado) setTimeout(relogio, 50);
      };
      setTimeout(relogio, 50);
      const t0 = performance.now();
      await window.__planilha.abrirArquivo(new Uint8Array(b), 'grande.xlsx');
      // On screen: the next frame after the workbook is in.
      await new Promise((ok) => requestAnimationFrame(() => ok()));
      const abrir = performance.now() - t0;
      await new Promise((ok) => setTimeout(ok, 1500));
      const abertura = { abrir, tarefa: Math.max(0, ...tarefas), atraso };
      // An edit: from the new value to its dependent's new result (looked at every 50 ms), and half a second more,
      // so that every task of the calculation is in the window however the engine schedules it.
      const s = window.__qelTeste.api().getActiveWorkbook().getActiveSheet();
      const editar = async (celula, valor, alvo, resultado) => {
        await new Promise((ok) => setTimeout(ok, 500));
        tarefas.length = 0;
        atraso = 0;
        const t = performance.now();
        s.getRange(celula).setValue(valor);
        while (s.getRange(alvo).getValue() !== resultado && performance.now() - t < 60000) await new Promise((ok) => setTimeout(ok, 50));
        const tempo = performance.now() - t;
        await new Promise((ok) => setTimeout(ok, 500));
        return { tempo, tarefa: Math.max(0, ...tarefas), atraso, certo: s.getRange(alvo).getValue() === resultado };
      };
      const edicao = await editar('C40000', 11, 'D40000', 22);
      // Every later edit is computed the same way (the engine follows all the formulas each time).
      const segunda = await editar('C100', 7, 'D100', 14);
      // A save of the edited file: from the request to the bytes of the package, as Ctrl+S makes them.
      await new Promise((ok) => setTimeout(ok, 500));
      tarefas.length = 0;
      atraso = 0;
      const t = performance.now();
      const bytes = await window.__qelTeste.exportar();
      const salvar = { tempo: performance.now() - t, tarefa: Math.max(0, ...tarefas), atraso, tamanho: bytes.length };
      await new Promise((ok) => setTimeout(ok, 300));
      salvar.tarefa = Math.max(salvar.tarefa, ...tarefas);
      salvar.atraso = Math.max(salvar.atraso, atraso);
      ligado = false;
      return { abertura, edicao, segunda, salvar };
    }, Array.from(bytes));
    medidas.push(m);
    console.log(`rodada ${r + 1}: abrir ${m.abertura.abrir.toFixed(0)} ms, maior tarefa ${m.abertura.tarefa.toFixed(0)} ms, `
      + `maior atraso do relógio ${m.abertura.atraso.toFixed(0)} ms; 1ª edição ${m.edicao.tempo.toFixed(0)} ms `
      + `(maior tarefa ${m.edicao.tarefa.toFixed(0)} ms, atraso ${m.edicao.atraso.toFixed(0)} ms, resultado ${m.edicao.certo ? 'certo' : 'ERRADO'}); `
      + `2ª edição ${m.segunda.tempo.toFixed(0)} ms (maior tarefa ${m.segunda.tarefa.toFixed(0)} ms, atraso ${m.segunda.atraso.toFixed(0)} ms, resultado ${m.segunda.certo ? 'certo' : 'ERRADO'}); `
      + `salvar ${m.salvar.tempo.toFixed(0)} ms (maior tarefa ${m.salvar.tarefa.toFixed(0)} ms, atraso ${m.salvar.atraso.toFixed(0)} ms, ${(m.salvar.tamanho / 1024).toFixed(0)} KB)`);
    await pagina.fechar();
  }
  console.log(`mediana: abrir ${mediana(medidas.map((m) => m.abertura.abrir)).toFixed(0)} ms, maior tarefa `
    + `${mediana(medidas.map((m) => m.abertura.tarefa)).toFixed(0)} ms, maior atraso ${mediana(medidas.map((m) => m.abertura.atraso)).toFixed(0)} ms; `
    + `1ª edição ${mediana(medidas.map((m) => m.edicao.tempo)).toFixed(0)} ms (maior tarefa ${mediana(medidas.map((m) => m.edicao.tarefa)).toFixed(0)} ms, atraso ${mediana(medidas.map((m) => m.edicao.atraso)).toFixed(0)} ms); `
    + `2ª edição ${mediana(medidas.map((m) => m.segunda.tempo)).toFixed(0)} ms (maior tarefa ${mediana(medidas.map((m) => m.segunda.tarefa)).toFixed(0)} ms, atraso ${mediana(medidas.map((m) => m.segunda.atraso)).toFixed(0)} ms); `
    + `salvar ${mediana(medidas.map((m) => m.salvar.tempo)).toFixed(0)} ms (maior tarefa ${mediana(medidas.map((m) => m.salvar.tarefa)).toFixed(0)} ms, atraso ${mediana(medidas.map((m) => m.salvar.atraso)).toFixed(0)} ms)`);
} finally {
  await navegador.close();
  await servidor.fechar();
}
