// Opening a long .docx in the document editor, in a real page engine (Debian's Chromium through playwright-core, the
// office page on 127.0.0.1): by default the corpus's 93-page file of long tables (tests/office-reais/arquivos/
// poi--bug65649.docx). Gives, per round, the time from the bytes to the document in the editor (abrirArquivo
// resolved), to its first page drawn and to its last page laid out, and the page's longest stall meanwhile (the
// longest task the page's long-task observer saw, and the longest delay of a 50 ms timer, which is how late input
// would be answered), for the whole opening and for the layout after the document is in.
//   taskset -c 13 env QEL_ATIVOS_DIR=build/release/frontend/ativos node bench/documento_abrir_bench.mjs [arquivo] [rodadas]
// Pinned to one CPU, the browser's processes (the page's and its layout worker's) share it. Never run as a test.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { servirFrontend, abrirNavegador, abrirPagina } from '../frontend/tests/servidor.mjs';

const arquivo = process.argv[2] || fileURLToPath(new URL('../tests/office-reais/arquivos/poi--bug65649.docx', import.meta.url));
const rodadas = Number(process.argv[3]) || 3;
const bytes = await readFile(arquivo);
console.log(`arquivo: ${arquivo.split('/').pop()}, ${(bytes.length / 1024).toFixed(0)} KB`);

const servidor = await servirFrontend();
const navegador = await abrirNavegador();
const mediana = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const medidas = [];
try {
  for (let r = 0; r < rodadas; r++) {
    const pagina = await abrirPagina(navegador, servidor, {});
    await pagina.goto(`${servidor.url}/office/index.html?tipo=doc&teste`);
    await pagina.waitForFunction(() => window.__qelTeste, null, { timeout: 60000 });
    await pagina.waitForTimeout(1000);
    const m = await pagina.evaluate(async (b64) => {
      const dados = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const doc = await import('/office/documento/editor.js');
      const tarefas = [];
      new PerformanceObserver((l) => { for (const e of l.getEntries()) tarefas.push([e.startTime, e.duration]); }).observe({ type: 'longtask' });
      // A timer every 50 ms: how late it fires is how long the page could not answer.
      const atrasos = [];
      let esperado = performance.now() + 50;
      let ligado = true;
      const relogio = () => {
        const agora = performance.now();
        atrasos.push([agora, agora - esperado]);
        esperado = agora + 50;
        if (ligado) setTimeout(relogio, 50);
      };
      setTimeout(relogio, 50);
      const t0 = performance.now();
      await doc.abrirArquivo(dados, 'longo.docx');
      const noEditor = performance.now();
      let primeira = null;
      let paginas = 0;
      for (;;) {
        await new Promise((ok) => setTimeout(ok, 100));
        // An editor that lays out in one go (no estadoDoLeiaute) has every page once it has any line.
        const e = doc.estadoDoLeiaute ? doc.estadoDoLeiaute() : ((n) => ({ paginas: n ? -1 : 0, completo: n > 0 }))(doc.linhasNaTela().length);
        paginas = e.paginas;
        if (primeira === null && e.paginas > 0) primeira = performance.now();
        if (e.completo || performance.now() - t0 > 600000) break;
      }
      const fim = performance.now();
      await new Promise((ok) => setTimeout(ok, 500));
      ligado = false;
      const maior = (lista, de, ate) => Math.max(0, ...lista.filter(([t]) => t >= de && t <= ate).map(([, d]) => d));
      return {
        noEditor: noEditor - t0, primeira: (primeira ?? fim) - t0, completo: fim - t0, paginas,
        tarefa: maior(tarefas, t0, fim), atraso: maior(atrasos, t0, fim + 100),
        tarefaLeiaute: maior(tarefas, noEditor, fim), atrasoLeiaute: maior(atrasos, noEditor, fim + 100),
      };
    }, bytes.toString('base64'));
    medidas.push(m);
    console.log(`rodada ${r + 1}: no editor ${m.noEditor.toFixed(0)} ms, 1ª página ${m.primeira.toFixed(0)} ms, `
      + `${m.paginas} páginas em ${m.completo.toFixed(0)} ms; maior tarefa ${m.tarefa.toFixed(0)} ms, maior atraso do relógio `
      + `${m.atraso.toFixed(0)} ms (no leiaute depois de aberto: ${m.tarefaLeiaute.toFixed(0)} e ${m.atrasoLeiaute.toFixed(0)} ms)`);
    await pagina.fechar();
  }
  const md = (k) => mediana(medidas.map((m) => m[k])).toFixed(0);
  console.log(`mediana: no editor ${md('noEditor')} ms, 1ª página ${md('primeira')} ms, todas as páginas ${md('completo')} ms; `
    + `maior tarefa ${md('tarefa')} ms, maior atraso ${md('atraso')} ms (no leiaute: ${md('tarefaLeiaute')} e ${md('atrasoLeiaute')} ms)`);
} finally {
  await navegador.close();
  await servidor.fechar();
}
