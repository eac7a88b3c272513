// A save copies the open workbook a slice at a time (office/planilha/copia.js), the page answering input between
// slices: the copy must be the very data the sheet library's own one-go copy gives, and so the saved file the very
// file; and a change made while the copy is under way must not leave a file of two moments (the new value beside
// the results of the old one). Real files of the corpus and a large generated sheet, in the real editor (Chromium).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { arquivoDoCorpus, lerArquivo } from './office-corpus.mjs';
import { partesDiferentes } from './office-planilha-pacote.mjs';
import { planilhaGrande } from '../../bench/planilha/grande.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;'] });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => {
    window.__planilha = await import('/office/planilha/editor.js');
    window.__copia = await import('/office/planilha/copia.js');
    // The same module the editor loaded: its services are the editor's.
    window.__lib = await import('/office/pacotes/planilha.js');
  });
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

// The parts of two packages, in their order, and those whose bytes differ.
async function comparar(a, b) {
  const nomes = async (bytes) => Object.keys((await JSZip.loadAsync(bytes)).files);
  return { ordem: [await nomes(a), await nomes(b)], diferentes: await partesDiferentes(a, b) };
}

// Real workbooks with what the library keeps in its plugins' resources (notes, conditional formats, validations,
// charts, a pivot table) and shared formulas, cached results of every kind, several sheets.
const REAIS = ['oxsdk--Comments.xlsx', 'poi--ConditionalFormattingSamples.xlsx', 'poi--DataTableCities.xlsx',
  'poi--FormulaEvalTestData_Copy.xlsx', 'poi--123233_charts.xlsx', 'poi--ExcelPivotTableSample.xlsx', 'poi--shared_formulas.xlsx'];

test('arquivos reais: a cópia em fatias é a da biblioteca, membro a membro, e o arquivo salvo é o mesmo, parte a parte', async () => {
  for (const nome of REAIS) {
    const bytes = await lerArquivo(arquivoDoCorpus(nome).caminho);
    const r = await pagina.evaluate(async (b) => {
      await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
      const pasta = window.__qelTeste.api().getActiveWorkbook();
      // An edit in every sheet and a row inserted in the first, so the save writes every sheet from the editor's data.
      for (const aba of pasta.getSheets()) aba.getRange(0, 0).setValue('mudado');
      pasta.getSheets()[0].insertRowBefore(1);
      await window.__planilha.calculado();
      const modelo = pasta.getWorkbook();
      const recursos = window.__qelTeste.api()._injector.get(window.__lib.IResourceManagerService);
      const emFatias = await window.__copia.copiaDaPasta(modelo, recursos, () => new Promise((ok) => setTimeout(ok, 0)));
      const deUmaVez = pasta.save();
      // Every object the editor's data holds: the copy must share none of them.
      const vivos = new WeakSet();
      const juntar = (v) => {
        if (v === null || typeof v !== 'object' || vivos.has(v)) return;
        vivos.add(v);
        for (const k of Reflect.ownKeys(v)) juntar(v[k]);
      };
      juntar(modelo.getSnapshot());
      const tipo = (v) => Object.prototype.toString.call(v);
      let membros = 0;
      const diferenca = (a, b, caminho) => {
        membros++;
        if (Object.is(a, b)) return null;
        if (typeof a !== typeof b || a === null || b === null || typeof a !== 'object') return `${caminho}: ${String(a)} ≠ ${String(b)}`;
        if (vivos.has(a)) return `${caminho}: o mesmo objeto da pasta aberta`;
        if (tipo(a) !== tipo(b)) return `${caminho}: ${tipo(a)} ≠ ${tipo(b)}`;
        if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return `${caminho}: outro protótipo`;
        if (tipo(a) === '[object Date]' || tipo(a) === '[object RegExp]') return String(a) === String(b) ? null : `${caminho}: ${a} ≠ ${b}`;
        const ka = Reflect.ownKeys(a).map(String);
        const kb = Reflect.ownKeys(b).map(String);
        if (ka.join('\u0000') !== kb.join('\u0000')) return `${caminho}: membros [${ka.slice(0, 8)}…] ≠ [${kb.slice(0, 8)}…]`;
        for (const k of Reflect.ownKeys(a)) {
          const d = diferenca(a[k], b[k], `${caminho}.${String(k)}`);
          if (d) return d;
        }
        return null;
      };
      const d = diferenca(emFatias, deUmaVez, 'pasta');
      const salvo = Array.from(await window.__qelTeste.exportar());
      const salvoDeUmaVez = Array.from(await window.__qelTeste.exportar({ deUmaVez: true }));
      return { diferenca: d, membros, recursos: (deUmaVez.resources || []).filter((x) => x.data && x.data !== '{}').length, salvo, salvoDeUmaVez };
    }, Array.from(bytes));
    assert.equal(r.diferenca, null, nome);
    assert.ok(r.membros > 20, `${nome}: ${r.membros} membros comparados`);
    const c = await comparar(new Uint8Array(r.salvo), new Uint8Array(r.salvoDeUmaVez));
    assert.deepEqual(c.ordem[0], c.ordem[1], nome);
    assert.deepEqual(c.diferentes, [], nome);
    // The save did write the edited sheets: not the file as it came.
    assert.notDeepEqual(await partesDiferentes(bytes, new Uint8Array(r.salvo)), [], nome);
  }
});

test('uma edição no meio da cópia: o arquivo é o da pasta depois dela, com os resultados que ela pede', async () => {
  const bytes = await planilhaGrande(20000);
  const r = await pagina.evaluate(async (b) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'grande.xlsx');
    const pasta = window.__qelTeste.api().getActiveWorkbook();
    const aba = pasta.getActiveSheet();
    await window.__planilha.calculado();
    // The edit is made at the first turn the copy gives the page, once the copy has begun.
    const modelo = pasta.getWorkbook();
    const ler = modelo.getSnapshot;
    // The first look at the workbook takes longer than a slice of the page's time (30 ms), as on a busy machine: the
    // copy then gives the page a turn at its first pause, whatever this machine's speed (a copy that was done within
    // one slice gave none, and the change never came in the middle of it).
    const tomarUmaFatia = () => { for (const t = performance.now(); performance.now() - t < 60;); };
    let copias = 0;
    modelo.getSnapshot = function (...args) {
      if (/planilha\/copia\.js/.test(new Error().stack)) {
        if (++copias === 1) {
          setTimeout(() => aba.getRange('C15000').setValue(321), 0);
          tomarUmaFatia();
        }
      }
      return ler.apply(this, args);
    };
    let salvo;
    try {
      salvo = await window.__qelTeste.exportar();
    } finally {
      modelo.getSnapshot = ler;
    }
    const depois = await window.__qelTeste.exportar({ deUmaVez: true });
    return { copias, salvo: Array.from(salvo), depois: Array.from(depois), resultado: aba.getRange('D15000').getValue() };
  }, Array.from(bytes));
  assert.ok(r.copias >= 2, `a edição chegou no meio da cópia, que foi feita de novo (${r.copias} cópias)`);
  assert.equal(r.resultado, 642);
  const xml = await (await JSZip.loadAsync(new Uint8Array(r.salvo))).file('xl/worksheets/sheet1.xml').async('string');
  assert.match(xml, /<c r="C15000"[^>]*><v>321<\/v><\/c>/);
  assert.match(xml, /<c r="D15000"[^>]*><f>C15000\*2<\/f><v>642<\/v><\/c>/);
  assert.deepEqual((await comparar(new Uint8Array(r.salvo), new Uint8Array(r.depois))).diferentes, []);
});

test('outro arquivo aberto no meio da cópia: o salvamento falha, não grava a pasta nova no pacote da antiga', async () => {
  const bytes = await planilhaGrande(20000);
  const r = await pagina.evaluate(async (b) => {
    await window.__planilha.abrirArquivo(new Uint8Array(b), 'grande.xlsx');
    await window.__planilha.calculado();
    const { pastaVazia } = await import('/office/planilha/xlsx-ler.js');
    const modelo = window.__qelTeste.api().getActiveWorkbook().getWorkbook();
    const ler = modelo.getSnapshot;
    // The first look at the workbook takes longer than a slice of the page's time (30 ms), as on a busy machine: the
    // copy then gives the page a turn at its first pause, whatever this machine's speed (a copy that was done within
    // one slice gave none, and the change never came in the middle of it).
    const tomarUmaFatia = () => { for (const t = performance.now(); performance.now() - t < 60;); };
    let copias = 0;
    modelo.getSnapshot = function (...args) {
      if (/planilha\/copia\.js/.test(new Error().stack) && ++copias === 1) {
        setTimeout(() => window.__planilha.trocarPasta(pastaVazia()), 0);
        tomarUmaFatia();
      }
      return ler.apply(this, args);
    };
    try {
      await window.__qelTeste.exportar();
      return { copias, erro: null };
    } catch (e) {
      return { copias, erro: e.message };
    } finally {
      modelo.getSnapshot = ler;
    }
  }, Array.from(bytes));
  assert.equal(r.copias, 1);
  assert.equal(r.erro, 'outro arquivo foi aberto enquanto a planilha era salva');
});
