// Real .xlsx files (tests/office-reais; the whole corpus in the long run) opened by the real spreadsheet editor in
// the page (Chromium) and saved without edits: the saved package is as sound for other programs as it came, every part the
// editor does not model is byte for byte the one that came, and the sheets keep their names, cells, values,
// formulas, merges and defined names. The damaged ones give their notice. One page serves every file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { arquivosDoCorpus, lerArquivo, lerPartes } from './office-corpus.mjs';
import { textoDaReferencia } from '../office/planilha/celulas.js';
import { problemasDoPacote, partesDiferentes } from './office-planilha-pacote.mjs';
import { lerXlsx } from '../office/planilha/xlsx-ler.js';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;'] });
  await pagina.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  await pagina.evaluate(async () => { window.__planilha = await import('/office/planilha/editor.js'); });
});
after(async () => { await pagina?.fechar(); await navegador?.close(); await servidor?.fechar(); });

// The parts an edit of one cell may change besides its sheet's: the new text, and the workbook's calculation flag.
const DE_UMA_EDICAO = /^(xl\/sharedStrings\.xml|xl\/workbook\.xml)$/;

// What a sheet holds, as the reader sees it: values, formulas and merges (a formula's result may be the editor's
// own where the file had none).
function conteudo(dados) {
  return dados.sheetOrder.map((id) => {
    const s = dados.sheets[id];
    const celulas = {};
    for (const [l, linha] of Object.entries(s.cellData)) {
      for (const [c, cel] of Object.entries(linha)) {
        if (cel.v === undefined && !cel.f && !cel.si) continue;
        celulas[`${l}:${c}`] = cel.f || cel.si ? [cel.f ?? null, cel.si ?? null] : [cel.v, cel.t];
      }
    }
    return { nome: s.name, oculta: !!s.hidden, celulas, mesclas: s.mergeData.map((m) => `${m.startRow}:${m.startColumn}:${m.endRow}:${m.endColumn}`).sort() };
  });
}

test('cada .xlsx real: aberto no editor e salvo sem mudanças, guarda tudo; os danificados avisam', async () => {
  const arquivos = await arquivosDoCorpus('xlsx');
  assert.ok(arquivos.length >= 5);
  for (const { nome, caminho, estragado } of arquivos) {
    const original = await lerArquivo(caminho);
    const r = await pagina.evaluate(async (b) => {
      try {
        const aberto = await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
        return { perdas: aberto.perdas, salvo: Array.from(await window.__qelTeste.exportar()) };
      } catch (e) {
        return { erro: e.message, nome: e.name };
      }
    }, Array.from(original));
    if (estragado === 'bomba') {
      assert.equal(r.nome, 'ErroDePacote', nome);
      assert.match(r.erro, /^O arquivo foi recusado: ele traz entidades XML que se multiplicam/, nome);
      continue;
    }
    assert.equal(r.erro, undefined, `${nome}: ${r.erro}`);
    const salvo = new Uint8Array(r.salvo);
    // No fault the file did not already have (one of them names a part that is not there).
    const jaTinha = new Set(estragado ? [] : await problemasDoPacote(original));
    assert.deepEqual((await problemasDoPacote(salvo)).filter((p) => !jaTinha.has(p)), [], nome);
    const dif = await partesDiferentes(original, salvo);
    if (estragado === 'parte-corrompida') {
      assert.deepEqual(r.perdas, ['a lista danificada das partes do arquivo (refeita ao salvar)'], nome);
      assert.ok(dif.includes('_rels/.rels'), nome);
    } else assert.deepEqual(r.perdas, [], nome);
    // A save without edits changes no part at all (the damaged file: only the list it had to make anew).
    assert.deepEqual(dif.filter((p) => !(estragado === 'parte-corrompida' && p === '_rels/.rels')), [], `${nome}: a save without edits`);
    const antes = await lerXlsx(JSZip, original);
    const depois = await lerXlsx(JSZip, salvo);
    const a = conteudo(antes.dados);
    const d = conteudo(depois.dados);
    assert.deepEqual(d.map((x) => x.nome), a.map((x) => x.nome), nome);
    for (let i = 0; i < a.length; i++) {
      assert.deepEqual(d[i].mesclas, a[i].mesclas, `${nome} ${a[i].nome}: merges`);
      assert.equal(d[i].oculta, a[i].oculta, `${nome} ${a[i].nome}: hidden`);
      assert.deepEqual(d[i].celulas, a[i].celulas, `${nome} ${a[i].nome}: cells`);
    }
    assert.deepEqual(depois.dados.resources ?? null, antes.dados.resources ?? null, `${nome}: defined names`);
    assert.deepEqual(depois.graficos, antes.graficos, nome);
  }
  assert.deepEqual(pagina.erros, []);
});

// Each <c> element of a sheet part by its reference, as written (whatever the prefix).
function celulasXml(xml) {
  const m = new Map();
  for (const c of String(xml).matchAll(/<((?:\w+:)?c) r="([A-Z]+\d+)"[^>]*?(?:\/>|>[\s\S]*?<\/\1>)/g)) m.set(c[2], c[0]);
  return m;
}
const formulaXml = (c) => /<((?:\w+:)?f)\b[^>]*(?:\/>|>[^<]*<\/\1>)/.exec(c ?? '')?.[0] ?? null;

test('cada .xlsx real: uma célula mudada muda só a sua aba e o que a lê; toda outra célula sai como entrou', async () => {
  for (const { nome, caminho, estragado } of await arquivosDoCorpus('xlsx')) {
    if (estragado === 'bomba') continue;
    const original = await lerArquivo(caminho);
    // The first number of the sheet shown gets one more; a sheet without numbers gets one right of what it holds.
    const r = await pagina.evaluate(async (b) => {
      await window.__planilha.abrirArquivo(new Uint8Array(b), 'x.xlsx');
      const api = window.__qelTeste.api();
      const s = api.getActiveWorkbook().getActiveSheet();
      const d = api.getActiveWorkbook().save().sheets[s.getSheetId()];
      let alvo = null;
      for (const [l, linha] of Object.entries(d.cellData)) {
        const c = Object.keys(linha).find((k) => !linha[k].f && !linha[k].si && typeof linha[k].v === 'number');
        if (c !== undefined) { alvo = [Number(l), Number(c), linha[c].v + 1]; break; }
      }
      alvo ||= [0, Math.max(-1, ...Object.values(d.cellData).flatMap((x) => Object.keys(x).map(Number))) + 1, 42];
      s.getRange(alvo[0], alvo[1]).setValue(alvo[2]);
      await window.__planilha.calculado();
      return { alvo, posicao: api.getActiveWorkbook().getSheets().indexOf(api.getActiveWorkbook().getSheets().find((x) => x.getSheetId() === s.getSheetId())), salvo: Array.from(await window.__qelTeste.exportar()) };
    }, Array.from(original));
    const salvo = new Uint8Array(r.salvo);
    const antes = await lerPartes(original);
    const depois = await lerPartes(salvo);
    const texto = (partes, n) => new TextDecoder().decode(partes.get(n));
    const dif = (await partesDiferentes(original, salvo)).filter((p) => !(estragado === 'parte-corrompida' && p === '_rels/.rels'));
    const ref = textoDaReferencia(r.alvo[0], r.alvo[1]);
    const abas = dif.filter((p) => /^xl\/worksheets\/[^/]+\.xml$/.test(p));
    assert.deepEqual(dif.filter((p) => !abas.includes(p) && !DE_UMA_EDICAO.test(p)), [], `${nome}: parts besides the sheets`);
    assert.ok(abas.length >= 1, `${nome}: the edited sheet's part`);
    if (dif.includes('xl/workbook.xml')) {
      // Only its calculation flag.
      const sem = (t) => t.replace(/<((?:\w+:)?calcPr)\b[^>]*\/>/, '');
      assert.equal(sem(texto(depois, 'xl/workbook.xml')), sem(texto(antes, 'xl/workbook.xml')), `${nome}: the workbook part`);
    }
    let editada = 0;
    for (const p of abas) {
      const a = celulasXml(texto(antes, p));
      const d = celulasXml(texto(depois, p));
      for (const [celula, xml] of d) {
        if (xml === a.get(celula)) continue;
        if (celula === ref && !formulaXml(a.get(celula))) { editada++; continue; }
        // A result that moved: the formula as written, the value the editor computed.
        assert.ok(formulaXml(a.get(celula)), `${nome} ${p} ${celula}: ${a.get(celula)} -> ${xml}`);
        assert.equal(formulaXml(xml), formulaXml(a.get(celula)), `${nome} ${p} ${celula}: its formula`);
      }
      for (const celula of a.keys()) assert.ok(d.has(celula), `${nome} ${p} ${celula} kept`);
    }
    assert.equal(editada, 1, `${nome}: the edited cell ${ref}`);
  }
  assert.deepEqual(pagina.erros, []);
});

test('aberto pelo botão Abrir, um arquivo com o que um save perde mostra a mesma frase que pela ponte', async () => {
  const [danificado] = (await arquivosDoCorpus('xlsx')).filter((a) => a.estragado === 'parte-corrompida');
  // As in WebKit: no file-system picker, the page's file input.
  const p = await abrirPagina(navegador, servidor, { antes: ['delete window.showOpenFilePicker; delete window.showSaveFilePicker;'] });
  try {
    await p.goto(`${servidor.url}/office/index.html?tipo=planilha`);
    await p.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
    const escolha = p.waitForEvent('filechooser');
    await p.getByRole('button', { name: 'Abrir' }).click();
    await (await escolha).setFiles({ name: danificado.nome, mimeType: 'application/octet-stream', buffer: Buffer.from(await lerArquivo(danificado.caminho)) });
    await p.waitForFunction(() => !document.getElementById('perdas').hidden, null, { timeout: 60000 });
    // No file behind the bridge, so no original is kept beside it: the sentence says only what a save drops.
    assert.equal(await p.locator('#perdas .frase').textContent(),
      'Ao salvar, este arquivo perde a lista danificada das partes do arquivo (refeita ao salvar), que o editor ainda não guarda.');
  } finally {
    await p.fechar();
  }
});
