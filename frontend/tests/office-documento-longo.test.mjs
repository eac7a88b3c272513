// A long Word file from the corpus (poi--bug65649.docx: a 12 MB body of long tables, 478 pages) opened in the page
// (Chromium): the page keeps answering while the file is read and imported (a timer ticks, the progress it shows
// moves), its first page is drawn before the rest is laid out, and a word typed while the rest is still being laid
// out goes into the document. Its save without an edit is the round trip of office-documento-reais, in the long run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento } from './office-documento-pagina.mjs';

const ARQUIVO = fileURLToPath(new URL('../../tests/office-reais/arquivos/poi--bug65649.docx', import.meta.url));

let servidor;
let navegador;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

test('um documento longo abre sem travar a página: ela responde enquanto o lê e o monta, e a primeira página vem antes do resto', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const bytes = await readFile(ARQUIVO);
    // A timer every 50 ms notes what the page shows each time it runs: the opening's progress, whether the file is
    // in the editor yet and how far the layout has got.
    await p.evaluate(async (b64) => {
      const dados = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const doc = await import('/office/documento/editor.js');
      const r = { batidas: [], aberto: false, erro: null };
      window.__longo = r;
      const bater = () => {
        const faixa = document.querySelector('.qel-documento-abrindo')?.textContent ?? null;
        r.batidas.push({ faixa, aberto: r.aberto, leiaute: r.aberto ? doc.estadoDoLeiaute() : null });
        if (!r.fim) setTimeout(bater, 50);
      };
      setTimeout(bater, 50);
      doc.abrirArquivo(dados, 'longo.docx').then(() => { r.aberto = true; }, (e) => { r.erro = e.message; });
    }, bytes.toString('base64'));

    // The first page drawn, with the rest still to lay out.
    await p.waitForFunction(() => window.__longo.erro || window.__longo.batidas.some((b) => b.leiaute?.paginas > 0), null, { timeout: 240000 });
    const lidas = await p.evaluate(() => window.__longo);
    assert.equal(lidas.erro, null);
    const primeira = lidas.batidas.find((b) => b.leiaute?.paginas > 0);
    assert.equal(primeira.leiaute.completo, false, 'a primeira página só veio com todas');
    const linhas = await p.evaluate(async () => (await import('/office/documento/editor.js')).linhasNaTela());
    assert.ok(linhas.some((l) => l.includes('Комитет по информатизации и связи')), linhas.slice(0, 5).join(' | '));

    // While the file was read and imported the timer ran, again and again, and saw the progress move.
    const importando = lidas.batidas.filter((b) => !b.aberto && /Abrindo o documento… \d+%/.test(b.faixa ?? ''));
    const parcelas = new Set(importando.map((b) => b.faixa));
    assert.ok(parcelas.size >= 5, `o progresso mostrado ao abrir: ${[...parcelas].join(', ')}`);

    // A word typed at the start of the document while the rest is laid out goes in. The veil over the editor turns
    // into the corner band when its own look at the layout finds the first page, which can be after this test's:
    // a click before that lands on the veil.
    await p.waitForFunction(() => {
      const veu = document.querySelector('.qel-documento-abrindo');
      return !veu || getComputedStyle(veu).pointerEvents === 'none';
    });
    const caixa = await p.locator('#editor canvas').first().boundingBox();
    await p.mouse.click(caixa.x + caixa.width / 2, caixa.y + 120);
    await p.keyboard.press('Control+Home');
    await p.keyboard.type('Qelnovo ');
    await p.waitForFunction(() => window.__qelTeste.texto().includes('Qelnovo'), null, { timeout: 60000 });
    const depois = await p.evaluate(async () => {
      const doc = await import('/office/documento/editor.js');
      window.__longo.fim = true;
      return { texto: window.__qelTeste.texto().slice(0, 80), leiaute: doc.estadoDoLeiaute(), status: document.getElementById('status').textContent };
    });
    assert.match(depois.texto, /^Qelnovo Комитет/);
    assert.equal(depois.leiaute.completo, false, 'o leiaute terminou antes de a palavra entrar');
    assert.equal(depois.status, 'Alterações não salvas');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

// The editor makes the document's skeleton a moment after it is given the document; on a busy machine the progress's
// first look comes before that. The veil stays until a page is laid out, then the corner band follows the layout to
// its end; a document opened meanwhile in its place ends the progress of this one.
test('o progresso do leiaute espera o esqueleto que o editor ainda não fez, e some quando outro documento entra no lugar', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const r = await p.evaluate(async () => {
      const { mostrarProgresso } = await import('/office/documento/leiaute.js');
      const alvo = document.createElement('div');
      document.body.append(alvo);
      const pagina = (feita) => ({ isLayoutPlaceholder: !feita });
      // What the editor has, look after look: nothing yet, then a skeleton with no page laid out, then one page of
      // three, then all of them.
      const fases = [null, null, { paginas: [pagina(false)], feitos: 0 }, { paginas: [pagina(true), pagina(false)], feitos: 1 },
        { paginas: [pagina(true), pagina(true), pagina(true)], feitos: 3, completo: true }];
      let fase = 0;
      let olhadas = 0;
      const esqueleto = () => {
        olhadas++;
        const f = fases[fase];
        return f && {
          getSkeletonData: () => ({ pages: f.paginas }),
          hasCompleteLayout: () => !!f.completo,
          getLayoutProgress: () => ({ processedBlockCount: f.feitos, totalBlockCount: 3 }),
        };
      };
      const faixa = () => {
        const c = alvo.querySelector('.qel-documento-abrindo');
        return c ? { texto: c.textContent, veu: getComputedStyle(c).pointerEvents !== 'none' } : null;
      };
      // The progress looks at the layout on a timer of its own: the next look after this moment (a progress that
      // has stopped looking is seen as it is after 3 s).
      const esperarOlhada = async () => {
        const ate = olhadas + 1;
        const limite = performance.now() + 3000;
        while (olhadas < ate && performance.now() < limite) await new Promise((ok) => setTimeout(ok, 20));
      };
      const vistas = [];
      const progresso = mostrarProgresso(alvo);
      let pronto = false;
      progresso.paginas(esqueleto, () => true).then(() => { pronto = true; });
      for (fase = 0; fase < fases.length; fase++) {
        await esperarOlhada();
        vistas.push({ ...faixa(), pronto });
      }
      // Another document in the place of the one being laid out: its progress ends at the next look.
      const outro = mostrarProgresso(alvo);
      let aberto = true;
      outro.paginas(() => null, () => { olhadas++; return aberto; });
      await esperarOlhada();
      const antes = faixa();
      aberto = false;
      await esperarOlhada();
      return { vistas, antes, depois: faixa() };
    });
    assert.deepEqual(r.vistas, [
      { texto: 'Montando as páginas…', veu: true, pronto: false },
      { texto: 'Montando as páginas…', veu: true, pronto: false },
      { texto: 'Montando as páginas… 0%', veu: true, pronto: false },
      { texto: 'Montando as páginas… 33%', veu: false, pronto: true },
      { pronto: true },
    ]);
    assert.deepEqual(r.antes, { texto: 'Montando as páginas…', veu: true });
    assert.equal(r.depois, null);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});
