// The office tab's recovery copy in Chromium, against the file host stand-in (office-pagina.mjs): the host hears of
// unsaved changes ("qel-fechar:alterado" / "limpo"); a copy goes to the host 10 s after the last change, at least
// once a minute while changes go on, and at once when the host asks at an end it cannot hold; a save drops it; the
// person's file is never written by any of it; a page started on a copy the person chose to recover shows its
// changes, not saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice, pedidosOffice } from './office-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const CAMINHO = '/casa/ana/carta.docx';
const ORIGINAL = [0x50, 0x4b, 9, 9];
const nucleo = (pagina, fn, arg) => pagina.evaluate(async ([f, a]) => {
  const m = await import('./comum/nucleo.js');
  return new Function('m', 'a', `return (${f})(m, a);`)(m, a);
}, [fn.toString(), arg]);
const palavras = (pagina) => pagina.evaluate(() => window.__postados.filter((t) => t.startsWith('qel-fechar:')));
const copiasPedidas = async (pagina) => (await pedidosOffice(pagina)).filter((p) => p.op === 'recuperacao_gravar').length;

// Until `condicao()` holds, looking every 10 ms for at most `ms` (real time); whether it did.
async function ate(condicao, ms = 5000) {
  for (const fim = Date.now() + ms; !(await condicao()); await new Promise((ok) => setTimeout(ok, 10))) if (Date.now() > fim) return false;
  return true;
}

async function abrirNoArquivo(opcoes = {}) {
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=doc&arquivo=' + encodeURIComponent(CAMINHO), arquivos: { [CAMINHO]: ORIGINAL }, relogio: true, ...opcoes,
  });
  await pagina.clock.runFor(100);
  assert.ok(await ate(() => pagina.evaluate(() => window.__editor?.some((c) => c[0] === 'abrirArquivo'))));
  return pagina;
}

test('alterações não salvas: o host ouve "alterado", a cópia vai 10 s depois da última alteração, e salvar a apaga', async () => {
  const pagina = await abrirNoArquivo();
  try {
    assert.deepEqual(await palavras(pagina), []);
    await nucleo(pagina, (m) => { window.__conteudo = [0x50, 0x4b, 1]; m.marcarAlterado(); });
    assert.deepEqual(await palavras(pagina), ['qel-fechar:alterado']);
    await pagina.clock.runFor(5_000);
    await nucleo(pagina, (m) => { window.__conteudo = [0x50, 0x4b, 2]; m.marcarAlterado(); });
    assert.deepEqual(await palavras(pagina), ['qel-fechar:alterado'], 'one word per change of state');
    await pagina.clock.runFor(9_990);
    assert.equal(await copiasPedidas(pagina), 0, 'not before 10 s after the last change');
    await pagina.clock.runFor(20);
    assert.ok(await ate(() => pagina.host.copias.has(CAMINHO)));
    assert.deepEqual(pagina.host.copias.get(CAMINHO), { bytes: [0x50, 0x4b, 2], nome: 'carta.docx', tipo: 'doc' });
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], ORIGINAL, 'the person\'s file is not written');
    assert.equal(pagina.host.salvos.length, 0);

    // Changes that go on: a copy at least once a minute, not only after a pause.
    const antes = await copiasPedidas(pagina);
    for (let i = 0; i < 12; i++) {
      await nucleo(pagina, (m, n) => { window.__conteudo = [0x50, 0x4b, 3, n]; m.marcarAlterado(); }, i);
      await pagina.clock.runFor(5_000);
    }
    assert.ok(await ate(async () => (await copiasPedidas(pagina)) === antes + 1), `${await copiasPedidas(pagina)} copies`);
    assert.ok(await ate(() => pagina.host.copias.get(CAMINHO)?.bytes[3] >= 10));

    // Saved: "limpo", and the copy goes.
    await pagina.evaluate(async () => { await (await import('./comum/estado.js')).salvarComoCtrlS(); await window.__salvou; });
    assert.ok(await ate(() => pagina.host.salvos.length === 1));
    assert.ok(await ate(() => pagina.host.copiasApagadas.length === 1));
    assert.deepEqual(pagina.host.copiasApagadas, [CAMINHO]);
    assert.equal(pagina.host.copias.has(CAMINHO), false);
    assert.deepEqual((await palavras(pagina)).slice(-1), ['qel-fechar:limpo']);
    // Nothing left to copy: no copy comes later.
    const depois = await copiasPedidas(pagina);
    await pagina.clock.runFor(120_000);
    assert.equal(await copiasPedidas(pagina), depois);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

// Regression: the copy's timer came in the middle of a slow save and sent a second file over the same host while
// the person's save was still on its way.
test('um salvamento a caminho segura a cópia: salvo, ela nunca vai; falhado, ela vai depois dele', async () => {
  for (const falha of [false, true]) {
    const pagina = await abrirNoArquivo();
    try {
      let soltar;
      pagina.host.antesDoPedaco = () => new Promise((ok) => { soltar = ok; });
      await nucleo(pagina, (m) => { window.__conteudo = [0x50, 0x4b, 4]; m.marcarAlterado(); });
      await pagina.evaluate(() => { window.__fim = (async () => { await (await import('./comum/estado.js')).salvarComoCtrlS(); await window.__salvou; })().then(() => 'ok', (e) => e.message); });
      assert.ok(await ate(() => pagina.host.pedacos.length === 1));
      await pagina.clock.runFor(25_000);
      assert.equal(await copiasPedidas(pagina), 0, `falha ${falha}: no copy while the save is on its way`);
      pagina.host.antesDoPedaco = null;
      soltar(falha ? { status: 500, erro: 'sem espaço no disco' } : undefined);
      await pagina.evaluate(() => window.__fim);
      await pagina.clock.runFor(10_000);
      if (falha) {
        assert.ok(await ate(() => pagina.host.copias.has(CAMINHO)), 'the changes not saved go to the copy');
        assert.deepEqual(pagina.host.copias.get(CAMINHO).bytes, [0x50, 0x4b, 4]);
      } else {
        await pagina.clock.runFor(60_000);
        assert.equal(await copiasPedidas(pagina), 0, 'saved: nothing to copy');
        assert.equal(await pagina.textContent('#status'), 'Tudo salvo');
      }
      assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], falha ? ORIGINAL : [0x50, 0x4b, 4]);
    } finally {
      await pagina.fechar();
    }
  }
});

test('o host pede a cópia já: ela vai antes de "recuperado"; sem alterações só "recuperado"', async () => {
  for (const alterado of [true, false]) {
    const pagina = await abrirNoArquivo();
    try {
      if (alterado) await nucleo(pagina, (m) => { window.__conteudo = [0x50, 0x4b, 7]; m.marcarAlterado(); });
      // The copy's bytes held at the host: the word waits for them.
      let soltar;
      pagina.host.antesDoPedaco = () => new Promise((ok) => { soltar = ok; });
      await pagina.evaluate(() => { window.__qelRecuperarAgora(); });
      if (alterado) {
        assert.ok(await ate(() => pagina.host.pedacos.length === 1));
        await pagina.clock.runFor(1_000);
        assert.equal((await palavras(pagina)).includes('qel-fechar:recuperado'), false, 'not before the copy is in');
        soltar();
      }
      assert.ok(await ate(async () => (await palavras(pagina)).includes('qel-fechar:recuperado')), `alterado ${alterado}`);
      if (alterado) assert.deepEqual(pagina.host.copias.get(CAMINHO)?.bytes, [0x50, 0x4b, 7]);
      else assert.equal(await copiasPedidas(pagina), 0);
      assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], ORIGINAL);
    } finally {
      await pagina.fechar();
    }
  }
});

test('aberta numa cópia recuperada: as alterações voltam não salvas, o arquivo fica como estava até a pessoa salvar', async () => {
  const id = '0123456789abcdef';
  const pagina = await abrirOffice(navegador, servidor, {
    busca: `?tipo=doc&recuperacao=${id}&arquivo=${encodeURIComponent(CAMINHO)}&nome=carta.docx`,
    arquivos: { [CAMINHO]: ORIGINAL },
    copiasLiberadas: { [id]: { caminho: CAMINHO, nome: 'carta.docx', bytes: [0x50, 0x4b, 5, 5] } },
  });
  try {
    assert.ok(await ate(() => pagina.evaluate(() => window.__editor?.some((c) => c[0] === 'abrirArquivo'))));
    assert.deepEqual(await pagina.evaluate(() => window.__editor.find((c) => c[0] === 'abrirArquivo')), ['abrirArquivo', [0x50, 0x4b, 5, 5], 'carta.docx']);
    assert.equal((await pedidosOffice(pagina)).some((p) => p.op === 'ler'), false, 'the file on disk is not what it shows');
    assert.equal(await pagina.textContent('#status'), 'Alterações não salvas');
    assert.match(await pagina.textContent('#aviso'), /As alterações de carta\.docx voltaram\. Elas ainda não estão no arquivo: salve para guardá-las \(o arquivo de agora fica ao lado, como original\)\./);
    assert.equal(await pagina.inputValue('#nome'), 'carta.docx');
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], ORIGINAL);
    assert.deepEqual(await palavras(pagina), ['qel-fechar:alterado']);
    // The person's save goes into the file, and drops the copy it came from.
    await pagina.evaluate(async () => { window.__conteudo = [0x50, 0x4b, 5, 5]; await (await import('./comum/estado.js')).salvarComoCtrlS(); await window.__salvou; });
    assert.ok(await ate(() => pagina.host.salvos.length === 1));
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], [0x50, 0x4b, 5, 5]);
    // regression: the first save of recovered changes replaced the file with nothing kept of it, though the copy
    // is what the editor made of it (without what it does not keep) and the file may have changed since.
    assert.equal(pagina.host.salvos[0].guardarOriginal, true, 'the file as it was is kept beside');
    assert.ok(await ate(() => pagina.host.copiasApagadas.length === 1));
    assert.deepEqual(pagina.host.copiasApagadas, [CAMINHO]);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('uma cópia que o host não libera não abre nada, e diz por quê', async () => {
  const pagina = await abrirOffice(navegador, servidor, {
    busca: `?tipo=doc&recuperacao=fedcba9876543210&arquivo=${encodeURIComponent(CAMINHO)}`,
    arquivos: { [CAMINHO]: ORIGINAL },
  });
  try {
    assert.ok(await ate(async () => /Não consegui recuperar as alterações: cópia de recuperação não liberada/.test(await pagina.textContent('#aviso'))));
    assert.equal(await pagina.evaluate(() => window.__editor?.some((c) => c[0] === 'abrirArquivo') ?? false), false);
    assert.notEqual(await pagina.textContent('#status'), 'Alterações não salvas');
    assert.equal(pagina.host.salvos.length, 0);
  } finally {
    await pagina.fechar();
  }
});
