// Typing, and a click soon after, in each of the three real editors (Chromium): the last keys typed before the click
// reach the page after it, as WebKit hands them over from a busy page (office-entradas.mjs sends them so, each with
// the time it was made). Every key must land where it was typed: the whole value in its own cell, the whole word in
// its own line or table cell, the whole text in its slide's box; and the keys typed after the click where the click
// put the caret. The times between the last key and the click come from the tables below.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { abrirDocumento } from './office-documento-pagina.mjs';
import { entradasFora } from './office-entradas.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// Keys typed `intervalo` ms apart, the first `pausa` ms after what was sent before (30 by default), and a click made
// `depois` ms after the last one, of which the last `atrasadas` reach the page after the click; then `seguintes`,
// typed right after the click (from 60 ms on), sent once the page has drawn the click (they reach it after the
// click, as they do when the queue of keys is not behind). `clicar` gives the point of the click, `cliques` 2 makes
// it a double click. Every event is made once what was sent before it, and the keys and the click are sent together
// once the page's clock has passed the last of them (a page that fell behind): keys that wait in their queue while
// the click goes ahead of them found the page behind at least as long as they waited before the click was made, so
// the click is sent no sooner than that long after it was made.
async function digitarEClicar(p, e, { texto, depois, atrasadas, clicar, seguintes = [], cliques = 1, pausa = 30 }) {
  const teclas = Array.isArray(texto) ? texto : [...texto];
  const intervalo = 40;
  const t = e.ultima + pausa;
  const quando = (i) => t + i * intervalo;
  const ultima = quando(teclas.length - 1);
  const clique = ultima + depois;
  const depoisDoClique = (i) => clique + (cliques - 1) * 90 + 60 + i * intervalo;
  const fim = seguintes.length ? depoisDoClique(seguintes.length - 1) : clique + (cliques - 1) * 90 + 10;
  const antes = teclas.length - atrasadas;
  const atrasoDaPagina = atrasadas ? clique - quando(antes) : 0;
  await p.waitForFunction((f) => performance.now() > f, Math.max(fim + 10, clique + atrasoDaPagina));
  teclas.slice(0, antes).forEach((k, i) => e.tecla(k, quando(i)));
  const [x, y] = clicar;
  for (let c = 1; c <= cliques; c++) e.clicar(x, y, clique + (c - 1) * 90, c);
  teclas.slice(antes).forEach((k, i) => e.tecla(k, quando(antes + i)));
  await e.feito();
  if (!seguintes.length) return;
  await p.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  seguintes.forEach((k, i) => e.tecla(k, depoisDoClique(i)));
  await e.feito();
}

// ---- the spreadsheet ----

async function abrirPlanilha() {
  const p = await abrirPagina(navegador, servidor, { antes: ['window.__qelSemImprimir = true;'], largura: 1280, altura: 800 });
  await p.goto(`${servidor.url}/office/index.html?tipo=planilha&teste`);
  await p.waitForFunction(() => window.__qelTeste && document.querySelector('canvas[id^="univer-sheet-main-canvas_"]'), null, { timeout: 60000 });
  return p;
}

// The middle of a cell on the page.
const celula = (p, ref) => p.evaluate((r) => {
  const tela = document.querySelector('canvas[id^="univer-sheet-main-canvas_"]').getBoundingClientRect();
  const c = window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getRange(r).getCellRect();
  return [tela.left + c.x + c.width / 2, tela.top + c.y + c.height / 2];
}, ref);
const valores = (p, refs) => p.evaluate((rs) => {
  const aba = window.__qelTeste.api().getActiveWorkbook().getActiveSheet();
  return Object.fromEntries(rs.map((r) => [r, aba.getRange(r).getValue() ?? null]));
}, refs);
// The middle of the ribbon's tab of that name.
const abaDaFaixa = (p, nome) => p.evaluate((n) => {
  const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === n);
  const r = b.getBoundingClientRect();
  return [r.x + r.width / 2, r.y + r.height / 2];
}, nome);
// Each case starts with a click on its cell (no key before it); its value is typed, maybe with Enter or Tab, and the
// click lands `depois` ms after the last key, while `atrasadas` of the keys are still on their way. In the first two
// the value is typed after a pause (`pausa` ms after the click on the cell), the first of them on a page that has
// had no key nor a click held yet: the page has had no key for longer than it waits for keys after one, and the
// whole value comes after the click.
const CASOS_DA_PLANILHA = [
  { celula: 'E11', texto: '2718', depois: 50, atrasadas: 4, pausa: 600, clique: ['celula', 'E12'], esperado: { E11: 2718 } },
  { celula: 'E14', texto: ['1', '6', '1', 'Tab'], depois: 300, atrasadas: 4, pausa: 600, clique: ['faixa', 'Fórmulas'], esperado: { E14: 161, F14: null } },
  { celula: 'E1', texto: '2468', depois: 50, atrasadas: 2, clique: ['celula', 'E2'], esperado: { E1: 2468 } },
  { celula: 'E2', texto: '9753', depois: 300, atrasadas: 3, clique: ['celula', 'E3'], esperado: { E2: 9753 } },
  { celula: 'E3', texto: ['8', '6', '4', '2', 'Enter'], depois: 50, atrasadas: 2, clique: ['faixa', 'Fórmulas'], esperado: { E3: 8642, E4: null } },
  { celula: 'E5', texto: ['4', '2', '4', '2', 'Tab'], depois: 50, atrasadas: 3, clique: ['celula', 'E7'], esperado: { E5: 4242, F5: null } },
  { celula: 'E8', texto: '3141', depois: 50, atrasadas: 4, clique: ['celula', 'E9'], esperado: { E8: 3141 } },
];

test('planilha: valores digitados e um clique logo depois, com as últimas teclas chegando depois do clique', async () => {
  const p = await abrirPlanilha();
  try {
    const e = await entradasFora(p);
    const vistos = {};
    for (const c of CASOS_DA_PLANILHA) {
      const [x, y] = await celula(p, c.celula);
      e.clicar(x, y, await e.agora());
      await e.feito();
      await p.waitForFunction((r) => window.__qelTeste.api().getActiveWorkbook().getActiveSheet().getActiveRange()?.getA1Notation() === r, c.celula);
      const [tipo, alvo] = c.clique;
      const ponto = tipo === 'celula' ? await celula(p, alvo) : await abaDaFaixa(p, alvo);
      await digitarEClicar(p, e, { texto: c.texto, depois: c.depois, atrasadas: c.atrasadas, clicar: ponto, pausa: c.pausa });
      const refs = Object.keys(c.esperado);
      await p.waitForFunction(([rs, esperado]) => {
        const aba = window.__qelTeste.api().getActiveWorkbook().getActiveSheet();
        return rs.every((r) => (aba.getRange(r).getValue() ?? null) === esperado[r]);
      }, [refs, c.esperado], { timeout: 5000 }).catch(() => {});
      vistos[c.celula] = await valores(p, refs);
      assert.deepEqual(vistos[c.celula], c.esperado, `${c.celula}: ${JSON.stringify(c)}`);
    }
    // No key went into a cell of its own: only the typed values are in column E and F.
    const todas = await valores(p, ['E1', 'E2', 'E3', 'E4', 'E5', 'E6', 'E7', 'E8', 'E9', 'F5', 'E11', 'E12', 'E14', 'F14']);
    assert.deepEqual(todas, {
      E1: 2468, E2: 9753, E3: 8642, E4: null, E5: 4242, E6: null, E7: null, E8: 3141, E9: null, F5: null,
      E11: 2718, E12: null, E14: 161, F14: null,
    });
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

// ---- the document ----

// Where the lines of the test document are on the page: the text starts 72 px into the page (the page 343 px from
// the canvas's left at 1280 px), the first line's middle 101 px below the canvas's top, 17 px a line; the table's
// rows 27 px apart, its second column from 330 px into the text.
const DOCUMENTO = '<p>Primeira linha.</p><p>Segunda linha.</p><table><tr><td>um</td><td>dois</td></tr><tr><td>tres</td><td>quatro</td></tr></table><p>Fim.</p>';

const CASOS_DO_DOCUMENTO = [
  // From the end of the first line, to the end of the second; then to the end of the first table cell and to the end
  // of the second (the caret is put at the end of the line clicked beyond it).
  { inicio: [700, 101], texto: 'ABC', depois: 50, atrasadas: 1, clique: [700, 118], seguintes: ['Z'] },
  { inicio: [700, 140], texto: 'XY', depois: 50, atrasadas: 2, clique: [920, 140], seguintes: ['W'] },
  { inicio: [700, 167], texto: 'QRS', depois: 300, atrasadas: 2, clique: [700, 189], seguintes: ['K'] },
];

test('documento: palavras digitadas numa linha e numa célula e um clique logo depois em outra', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    await p.evaluate((h) => window.__qelTeste.html(h), DOCUMENTO);
    const tela = await p.locator('#editor canvas').first().boundingBox();
    const e = await entradasFora(p);
    const texto = () => p.evaluate(() => window.__qelTeste.texto());
    for (const c of CASOS_DO_DOCUMENTO) {
      const antes = await texto();
      e.clicar(tela.x + c.inicio[0], tela.y + c.inicio[1], await e.agora());
      await e.feito();
      await p.waitForFunction(() => window.__qelTeste.selecao() !== null);
      await digitarEClicar(p, e, { texto: c.texto, depois: c.depois, atrasadas: c.atrasadas, clicar: [tela.x + c.clique[0], tela.y + c.clique[1]], seguintes: c.seguintes });
      const inteiro = c.texto.length + c.seguintes.length;
      await p.waitForFunction((n) => window.__qelTeste.texto().length === n, antes.length + inteiro, { timeout: 5000 }).catch(() => {});
    }
    // The text of each paragraph and table cell (the editor's marks of a table's start, rows and cells left out).
    const limpo = (await texto()).replace(/[\u000e\u000f\u001a-\u001f]/g, '').split(/\r\n?/).filter(Boolean);
    assert.deepEqual(limpo, ['Primeira linha.ABC', 'Segunda linha.Z', 'umXY', 'doisW', 'tresQRS', 'quatro', 'Fim.K']);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

// ---- the presentation ----

async function abrirApresentacao() {
  const p = await abrirPagina(navegador, servidor, {});
  p.setDefaultTimeout(90000);
  await p.goto(`${servidor.url}/office/index.html?tipo=apresentacao`);
  await p.waitForFunction(() => window.__qelTeste && document.querySelector('#editor aside canvas') && window.__qelTeste.encaixado());
  return p;
}

// A point of the slide (in its 960 × 540) on the page: the slide is fitted to its canvas, 24 px in from each side.
const noSlide = (p, [x, y]) => p.evaluate(([sx, sy]) => {
  const tela = [...document.querySelectorAll('#editor canvas')].sort((a, b) => b.width * b.height - a.width * a.height)[0].getBoundingClientRect();
  const k = Math.min((tela.width - 48) / 960, (tela.height - 48) / 540);
  return [tela.left + (tela.width - 960 * k) / 2 + sx * k, tela.top + (tela.height - 540 * k) / 2 + sy * k];
}, [x, y]);
const textos = (p) => p.evaluate(() => {
  const d = window.__qelTeste.dados();
  return Object.values(d.body.pages[d.body.pageOrder[0]].pageElements).sort((a, b) => a.top - b.top).map((el) => el.richText?.text);
});

const CASOS_DA_APRESENTACAO = [
  // The subtitle's box opened by a double click, its text typed over, and a click on the slide's empty part; then
  // the title's box, and a click on the subtitle's.
  { caixa: [200, 315], texto: 'Novo subtítulo', depois: 50, atrasadas: 3, clique: [480, 480], esperado: ['Título da apresentação', 'Novo subtítulo'] },
  { caixa: [200, 235], texto: 'Outro título', depois: 300, atrasadas: 4, clique: [200, 315], esperado: ['Outro título', 'Novo subtítulo'] },
];

test('apresentação: texto digitado numa caixa e um clique logo depois fora dela', async () => {
  const p = await abrirApresentacao();
  try {
    const e = await entradasFora(p);
    for (const c of CASOS_DA_APRESENTACAO) {
      const [x, y] = await noSlide(p, c.caixa);
      const t = await e.agora();
      e.clicar(x, y, t, 1);
      e.clicar(x, y, t + 90, 2);
      await e.feito();
      await p.locator('textarea.texto-slide').waitFor();
      await digitarEClicar(p, e, { texto: c.texto, depois: c.depois, atrasadas: c.atrasadas, clicar: await noSlide(p, c.clique) });
      await p.waitForFunction((es) => {
        const d = window.__qelTeste.dados();
        const ts = Object.values(d.body.pages[d.body.pageOrder[0]].pageElements).sort((a, b) => a.top - b.top).map((el) => el.richText?.text);
        return JSON.stringify(ts) === JSON.stringify(es);
      }, c.esperado, { timeout: 5000 }).catch(() => {});
      assert.deepEqual(await textos(p), c.esperado, JSON.stringify(c));
      assert.equal(await p.locator('textarea.texto-slide').count(), 0, 'o clique fora fechou a caixa');
    }
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});
