// The shell page's offer of the office tabs' recovery copies at start (app/77-office-recuperar.js), on the mocked
// host: each copy the host lists is offered in turn, in the host's order, its name shown as text; "Recuperar" and
// "Descartar" give the person's answer to office_recuperacao and bring the next one; an answer that fails says why
// and the next one still comes; with no copies nothing is shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { servirProduto } from './produto-falso.mjs';
import { abrirPerfil, chamadasDe, falharComando, responderComando } from './perfil-pagina.mjs';

let servidor;
let navegador;
let produto;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); produto = await servirProduto(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); await produto?.fechar(); });

const COPIAS = [
  { id: 'aaaaaaaaaaaaaaaa', nome: '<b>carta</b>.docx', tipo: 'doc', caminho: '/casa/ana/<b>carta</b>.docx', quando: Date.UTC(2026, 11, 14, 15, 30) },
  { id: 'bbbbbbbbbbbbbbbb', nome: 'Documento recuperado.xlsx', tipo: 'planilha', caminho: null, quando: Date.UTC(2026, 11, 15, 9, 5) },
  { id: 'cccccccccccccccc', nome: 'notas.pptx', tipo: 'apresentacao', caminho: '/casa/ana/notas.pptx', quando: 0 },
];
const aberto = (p) => p.evaluate(() => document.getElementById('modalRecuperar').classList.contains('aberto'));
const titulo = (p) => p.evaluate(() => document.getElementById('recuperarTitulo').textContent);
const esperarTitulo = (p, t) => p.waitForFunction((x) => document.getElementById('modalRecuperar').classList.contains('aberto')
  && document.getElementById('recuperarTitulo').textContent === x, t);

test('cada cópia é oferecida por sua vez, o nome como texto; Recuperar e Descartar respondem e trazem a próxima', async () => {
  const pagina = await abrirPerfil(navegador, servidor, produto, {
    relogio: true, respostas: { office_recuperacoes: COPIAS, office_recuperacao: null },
  });
  try {
    assert.equal(await aberto(pagina), false, 'not before the page has settled');
    await pagina.clock.runFor(1_500);
    await esperarTitulo(pagina, 'Recuperar as alterações de <b>carta</b>.docx?');
    assert.equal(await pagina.evaluate(() => document.querySelector('#modalRecuperar b')), null, 'the name is text');
    assert.match(await pagina.textContent('#recuperarTexto'), /^A Qel foi fechada sem que as alterações neste arquivo fossem salvas\. O arquivo ficou como estava; a cópia das alterações é de .+\.$/);
    await pagina.click('#recuperarSim');
    await esperarTitulo(pagina, 'Recuperar as alterações de Documento recuperado.xlsx?');
    // A document that had no file says so.
    assert.match(await pagina.textContent('#recuperarTexto'), /^A Qel foi fechada sem que este documento fosse salvo\. A cópia dele é de .+\.$/);
    await pagina.click('#recuperarDescartar');
    await esperarTitulo(pagina, 'Recuperar as alterações de notas.pptx?');
    assert.match(await pagina.textContent('#recuperarTexto'), /ficou guardada\.$/, 'a copy of no date');
    // An answer that fails says why, and the queue goes on (here: it was the last).
    await falharComando(pagina, 'office_recuperacao', 'cópia de recuperação não encontrada');
    await pagina.click('#recuperarSim');
    await pagina.waitForFunction(() => window.__avisos.some((t) => t === 'Não consegui recuperar as alterações: cópia de recuperação não encontrada'));
    assert.equal(await aberto(pagina), false);
    assert.deepEqual(await chamadasDe(pagina, 'office_recuperacao'), [
      { id: 'aaaaaaaaaaaaaaaa', recuperar: true },
      { id: 'bbbbbbbbbbbbbbbb', recuperar: false },
      { id: 'cccccccccccccccc', recuperar: true },
    ]);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('sem cópias, ou com uma lista que não responde, nada é oferecido', async () => {
  for (const [caso, preparar] of [
    ['lista vazia', (p) => responderComando(p, 'office_recuperacoes', [])],
    ['lista que falha', (p) => falharComando(p, 'office_recuperacoes', 'sem a pasta de dados')],
    ['itens sem id', (p) => responderComando(p, 'office_recuperacoes', [{ nome: 'x.docx' }, null])],
  ]) {
    const pagina = await abrirPerfil(navegador, servidor, produto, { relogio: true, respostas: { office_recuperacao: null } });
    try {
      await preparar(pagina);
      await pagina.clock.runFor(1_500);
      await pagina.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'office_recuperacoes'));
      await pagina.clock.runFor(100);
      assert.equal(await aberto(pagina), false, caso);
      assert.equal(await titulo(pagina), '', caso);
      assert.deepEqual(await chamadasDe(pagina, 'office_recuperacao'), [], caso);
    } finally {
      await pagina.fechar();
    }
  }
});
