// The office page's bridge to its file in Chromium, against the file host stand-in (office-pagina.mjs): requests
// with their time-outs, the transfers that carry a file's bytes both ways, what Ctrl+S says and when, what a save
// will drop and the original kept beside the file, and the notices of files that cannot be opened.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice, pedidosOffice, esperarEditor } from './office-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const CAMINHO = '/casa/ana/relatório.docx';
const texto = (pagina, seletor) => pagina.evaluate((s) => document.querySelector(s)?.textContent ?? null, seletor);
// Runs `fn(modulo, arg)` in the page with the module at `caminho` (office/…).
const comModulo = (pagina, caminho, fn, arg) => pagina.evaluate(async ([c, f, a]) => {
  const m = await import(c);
  return new Function('m', 'a', `return (${f})(m, a);`)(m, a);
}, [caminho, fn.toString(), arg]);
const nucleo = (pagina, fn, arg) => comModulo(pagina, './comum/nucleo.js', fn, arg);
const ponte = (pagina, fn, arg) => comModulo(pagina, './comum/ponte.js', fn, arg);
const esperarAberto = (pagina) => pagina.waitForFunction(() => window.__editor && window.__editor.some((c) => c[0] === 'abrirArquivo'));
// A page opened on the registered file CAMINHO with `bytes`, and the editor stand-in's file in it.
async function abrirNoArquivo(opcoes = {}, bytes = [0x50, 0x4b, 7, 7]) {
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=doc&arquivo=' + encodeURIComponent(CAMINHO), arquivos: { [CAMINHO]: bytes }, ...opcoes,
  });
  await esperarAberto(pagina);
  await pagina.waitForFunction(() => document.getElementById('nome').value === 'relatório.docx');
  return pagina;
}
// Starts a save of `bytes` as the editors do, and keeps how it ended in window.__fim.
const salvar = (pagina, bytes) => nucleo(pagina, (m, b) => {
  window.__fim = null;
  m.marcarAlterado();
  m.salvarArquivo(new Uint8Array(b), 'docx').then((v) => { window.__fim = ['ok', v]; }, (e) => { window.__fim = ['erro', e.message]; });
}, bytes);
const fim = (pagina) => pagina.waitForFunction(() => window.__fim).then(() => pagina.evaluate(() => window.__fim));

// ---- requests and their time-outs ----

test('um pedido sem resposta falha em 30 s com "a Qel não respondeu a tempo"; os da IA esperam 240 s, contados de novo a cada pedaço', async () => {
  const pagina = await abrirOffice(navegador, servidor, { relogio: true });
  await esperarEditor(pagina);
  await nucleo(pagina, (m) => {
    window.__r = {};
    for (const op of ['ler', 'ia_editar', 'ia_criar']) {
      m.pedirQel(op, {}, () => {}).then((v) => { window.__r[op] = ['ok', v]; }, (e) => { window.__r[op] = ['erro', e.message]; });
    }
  });
  const r = () => pagina.evaluate(() => window.__r);
  await pagina.clock.runFor(29_990);
  assert.deepEqual(await r(), {});
  await pagina.clock.runFor(20);
  assert.deepEqual(await r(), { ler: ['erro', 'a Qel não respondeu a tempo'] });
  // A late answer finds nothing waiting and changes nothing.
  await pagina.evaluate(() => window.__qelOffice({ id: 1, dados: 'tarde' }));
  await pagina.clock.runFor(170_000);
  await pagina.evaluate(() => window.__qelOffice({ id: 3, pedaco: '{"ti' }));
  await pagina.clock.runFor(40_010);
  assert.deepEqual(await r(), { ler: ['erro', 'a Qel não respondeu a tempo'], ia_editar: ['erro', 'a Qel não respondeu a tempo'] });
  await pagina.clock.runFor(200_000);
  assert.deepEqual((await r()).ia_criar, ['erro', 'a Qel não respondeu a tempo']);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('um pedido maior que o que a ponte leva falha na hora, sem postar nada; um no limite vai', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await ponte(pagina, async (m) => {
    // The text posted is "qel-office:" and the JSON of {id, op, pedido}: `fora` bytes around the request's text.
    const fora = 'qel-office:{"id":1,"op":"ia_editar","pedido":""}'.length;
    const caber = m.MENSAGEM_MAXIMA - fora;
    const grande = await m.pedirQel('ia_editar', { pedido: 'ç'.repeat(caber / 2 + 1) }).then(() => 'ok', (e) => e.message);
    const postados = window.__postados.length;
    m.pedirQel('ia_editar', { pedido: 'x'.repeat(caber) });
    return { grande, postados, depois: window.__postados.length, tamanho: new TextEncoder().encode(window.__postados.at(-1)).length };
  });
  assert.deepEqual(r, { grande: 'o pedido ficou com 257 KB, e a ponte da Qel leva até 256 KB', postados: 0, depois: 1, tamanho: 256 * 1024 });
  await pagina.fechar();
});

// ---- reading ----

test('ler traz os bytes pela transferência, inteiros; um arquivo que muda no meio, uma recusa ou um tamanho acima do limite falham com uma frase', async () => {
  // 300 KB: more than a page message may carry.
  const grande = [...(await readFile(new URL('../../tests/office-reais/arquivos/poi--bug65649.docx', import.meta.url)))].slice(0, 300_000);
  const pagina = await abrirOffice(navegador, servidor, { arquivos: { '/a.docx': grande } });
  await esperarEditor(pagina);
  const lido = await ponte(pagina, async (m) => {
    const r = await m.lerDaPonte('/a.docx');
    return { nome: r.nome, bytes: Array.from(r.bytes) };
  });
  assert.equal(lido.nome, 'a.docx');
  assert.deepEqual(lido.bytes, grande);

  await pagina.route(/\/servico\/office\/curto$/, (rota) => rota.fulfill({ status: 200, body: Buffer.from([1, 2, 3]) }));
  await pagina.route(/\/servico\/office\/longo$/, (rota) => rota.fulfill({ status: 200, body: Buffer.alloc(20) }));
  const casos = [
    { nome: 'menos bytes que o anunciado', dados: { nome: 'x.docx', tamanho: 10, endereco: '/servico/office/curto' }, erro: 'o arquivo mudou enquanto era lido' },
    { nome: 'mais bytes que o anunciado', dados: { nome: 'x.docx', tamanho: 10, endereco: '/servico/office/longo' }, erro: 'o arquivo mudou enquanto era lido' },
    { nome: 'transferência recusada', dados: { nome: 'x.docx', tamanho: 10, endereco: '/servico/office/outra' }, erro: 'transferência desconhecida ou vencida' },
    { nome: 'acima do limite', dados: { nome: 'x.docx', tamanho: 256 * 1024 * 1024 + 1, endereco: '/servico/office/outra' }, erro: 'o arquivo tem 257 MB, e o escritório da Qel abre arquivos de até 256 MB' },
    { nome: 'resposta sem endereço', dados: { nome: 'x.docx', tamanho: 10 }, erro: 'a Qel respondeu de um jeito inesperado' },
  ];
  for (const c of casos) {
    const r = await ponte(pagina, async (m, d) => {
      window.__ponteOffice.ler = () => ({ dados: d });
      return m.lerDaPonte('/x.docx').then(() => 'ok', (e) => e.message);
    }, c.dados);
    assert.equal(r, c.erro, c.nome);
  }
  await pagina.fechar();
});

// ---- saving ----

test('gravar manda o arquivo em pedaços, em ordem, e só termina com o ok do último; um arquivo vazio vai num pedaço só', async () => {
  const pagina = await abrirOffice(navegador, servidor, { arquivos: { '/a.docx': [0] } });
  await esperarEditor(pagina);
  pagina.host.pedaco = 4;
  const casos = [
    { nome: 'três pedaços', bytes: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], pedacos: [[0, 4], [4, 4], [8, 2]] },
    { nome: 'um pedaço exato', bytes: [1, 2, 3, 4], pedacos: [[0, 4]] },
    { nome: 'vazio', bytes: [], pedacos: [[0, 0]] },  // boundary: one empty piece ends the save
  ];
  for (const c of casos) {
    pagina.host.pedacos = [];
    const r = await ponte(pagina, (m, b) => m.gravarNaPonte('/a.docx', new Uint8Array(b)), c.bytes);
    assert.deepEqual(r, { original: null }, c.nome);
    assert.deepEqual(pagina.host.pedacos.map((p) => [p.de, p.bytes.length]), c.pedacos, c.nome);
    assert.deepEqual([...pagina.host.arquivos.get('/a.docx')], c.bytes, c.nome);
  }
  await pagina.fechar();
});

test('acima de 256 MB, gravar falha antes de mandar qualquer coisa, dizendo o tamanho e o que fazer', async () => {
  const pagina = await abrirOffice(navegador, servidor, { arquivos: { '/a.docx': [0] } });
  await esperarEditor(pagina);
  const r = await ponte(pagina, (m) => {
    // Only the length is read before anything is sent.
    const grande = { length: m.TAMANHO_MAXIMO + 1, subarray: () => { throw new Error('leu os bytes'); } };
    return m.gravarNaPonte('/a.docx', grande).then(() => 'ok', (e) => e.message);
  });
  assert.equal(r, 'o arquivo ficou com 257 MB, e a Qel salva no arquivo original até 256 MB; use “Salvar como” para guardá-lo em outro lugar');
  assert.deepEqual(await pedidosOffice(pagina), []);
  await pagina.fechar();
});

test('Ctrl+S: "Salvando…" até o host confirmar o último pedaço, e só então "Tudo salvo"; uma mudança enquanto ia deixa "Alterações não salvas"', async () => {
  const pagina = await abrirNoArquivo();
  pagina.host.pedaco = 2;
  for (const mudarNoMeio of [false, true]) {
    let soltar;
    const segura = new Promise((ok) => { soltar = ok; });
    pagina.host.pedacos = [];
    pagina.host.antesDoPedaco = (p) => (p.de === 2 ? segura : undefined);
    // Each save carries other bytes than the file's: content that is on disk already is not written.
    await salvar(pagina, [1, 2, 3 + Number(mudarNoMeio)]);
    await pagina.waitForFunction(() => document.getElementById('status').textContent === 'Salvando…');
    while (pagina.host.pedacos.length < 2) await new Promise((ok) => setTimeout(ok, 10));
    assert.equal(await texto(pagina, '#status'), 'Salvando…', 'antes do último pedaço');
    if (mudarNoMeio) await nucleo(pagina, (m) => m.marcarAlterado());
    if (mudarNoMeio) assert.equal(await texto(pagina, '#status'), 'Salvando…', 'uma mudança no meio');
    soltar();
    assert.deepEqual(await fim(pagina), ['ok', 'ponte']);
    assert.equal(await texto(pagina, '#status'), mudarNoMeio ? 'Alterações não salvas' : 'Tudo salvo');
    assert.equal(await texto(pagina, '#aviso'), 'Salvo: relatório.docx');
  }
  await pagina.fechar();
});

test('um salvamento que falha ou não tem resposta diz por quê e deixa "Alterações não salvas", sem ir ao seletor nem baixar', async () => {
  const casos = [
    { nome: 'o host recusa', antes: () => ({ status: 500, erro: 'não há espaço livre no disco' }), erro: 'não há espaço livre no disco' },
    { nome: 'o host não responde', antes: () => new Promise(() => {}), relogio: true,
      erro: 'a Qel ficou 60 s sem avançar no salvamento e o cancelou; o arquivo no disco ficou como estava' },
  ];
  for (const c of casos) {
    const pagina = await abrirNoArquivo({ relogio: !!c.relogio });
    await pagina.evaluate(() => {
      window.__picker = 0;
      window.showSaveFilePicker = async () => { window.__picker++; throw new DOMException('x', 'AbortError'); };
    });
    let baixou = false;
    pagina.on('download', () => { baixou = true; });
    pagina.host.antesDoPedaco = c.antes;
    await salvar(pagina, [1, 2, 3]);
    if (c.relogio) {
      while (pagina.host.pedacos.length < 1) await new Promise((ok) => setTimeout(ok, 10));
      await pagina.clock.runFor(60_010);
    }
    assert.deepEqual(await fim(pagina), ['erro', c.erro], c.nome);
    assert.equal(await texto(pagina, '#status'), 'Alterações não salvas', c.nome);
    assert.equal(await pagina.evaluate(() => window.__picker), 0, c.nome);
    assert.equal(baixou, false, c.nome);
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], [0x50, 0x4b, 7, 7], c.nome);
    await pagina.fechar();
  }
});

// Until `condicao()` holds, looking every 10 ms for at most `ms` (real time); whether it did.
async function ate(condicao, ms = 5000) {
  for (const fim = Date.now() + ms; !condicao(); await new Promise((ok) => setTimeout(ok, 10))) if (Date.now() > fim) return false;
  return true;
}
const olhares = (pagina, op) => pagina.host.consultas.filter((c) => c.op === op).length;

// Regression: a last piece unanswered for 60 s was reported "Não consegui salvar" while the host went on and
// replaced the file. Now the page cancels the save it gave up on and says what the host answers.
test('um passo do salvamento sem resposta nem avanço no prazo: a página cancela e diz o que o host respondeu', async () => {
  const NOVO = [1, 2, 3];
  const ANTIGO = [0x50, 0x4b, 7, 7];
  const cancelado = (s) => `a Qel ficou ${s} s sem avançar no salvamento e o cancelou; o arquivo no disco ficou como estava`;
  const casos = [
    { nome: 'parado antes de trocar o arquivo', prender: 'antes', espera: 60_010,
      fim: ['erro', cancelado(60)], status: 'Alterações não salvas', disco: ANTIGO },
    { nome: 'no prazo que o host deu', prazo: 2000, prender: 'antes', espera: 2010,
      fim: ['erro', cancelado(2)], status: 'Alterações não salvas', disco: ANTIGO },
    { nome: 'trocou o arquivo e a resposta não chegou', prender: 'depois', espera: 60_010,
      fim: ['ok', 'ponte'], status: 'Tudo salvo', aviso: 'Salvo: relatório.docx', disco: NOVO },
    // The cancel never reaches the host, whose held save then goes on: which is why the page cannot say either way.
    { nome: 'nem o cancelamento tem resposta', prender: 'antes', semCancelar: true, espera: 60_010,
      fim: ['erro', 'a Qel não respondeu a tempo, e não dá para saber se o arquivo no disco é o novo ou o de antes; salve de novo'],
      status: 'Alterações não salvas', disco: NOVO },
  ];
  for (const c of casos) {
    const pagina = await abrirNoArquivo({ relogio: true });
    let soltar;
    const segura = new Promise((ok) => { soltar = ok; });
    pagina.host.prazo = c.prazo;
    pagina.host[c.prender === 'antes' ? 'antesDoPedaco' : 'depoisDoPedaco'] = () => segura;
    if (c.semCancelar) pagina.host.antesDoCancelar = () => new Promise(() => {});
    await salvar(pagina, NOVO);
    assert.ok(await ate(() => pagina.host.pedacos.length === 1), c.nome);
    await pagina.clock.runFor(c.espera - 20);
    assert.equal(olhares(pagina, 'cancelar'), 0, `${c.nome}: cancelou antes do prazo`);
    await pagina.clock.runFor(20);
    if (c.semCancelar) {
      assert.ok(await ate(() => olhares(pagina, 'cancelar') === 1), c.nome);
      await pagina.clock.runFor(30_010);
    }
    assert.deepEqual(await fim(pagina), c.fim, c.nome);
    // The held step going on afterwards changes nothing: a cancelled save never replaces the file.
    soltar();
    assert.equal(await texto(pagina, '#status'), c.status, c.nome);
    if (c.aviso) assert.equal(await texto(pagina, '#aviso'), c.aviso, c.nome);
    assert.equal(olhares(pagina, 'cancelar'), 1, c.nome);
    assert.ok(await ate(() => pagina.host.pedacos[0].status !== undefined), c.nome);
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], c.disco, c.nome);
    await pagina.fechar();
  }
});

test('um salvamento lento que avança não é cancelado: a página espera enquanto o host diz que avançou', async () => {
  const pagina = await abrirNoArquivo({ relogio: true });
  let soltar;
  pagina.host.antesDoPedaco = () => new Promise((ok) => { soltar = ok; });
  await salvar(pagina, [1, 2, 3]);
  assert.ok(await ate(() => pagina.host.pedacos.length === 1));
  // 100 s of headway, looked at every 5 s: past the 60 s the page waits for a step without any.
  for (let i = 1; i <= 20; i++) {
    pagina.host.progresso = i;
    const antes = olhares(pagina, 'progresso');
    await pagina.clock.runFor(5_000);
    await ate(() => olhares(pagina, 'progresso') > antes, 1000);
  }
  assert.ok(olhares(pagina, 'progresso') >= 13, `olhou ${olhares(pagina, 'progresso')} vezes`);
  assert.equal(olhares(pagina, 'cancelar'), 0);
  assert.equal(await pagina.evaluate(() => window.__fim), null);
  assert.equal(await texto(pagina, '#status'), 'Salvando…');
  soltar();
  assert.deepEqual(await fim(pagina), ['ok', 'ponte']);
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');
  assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], [1, 2, 3]);
  // Once the save is over the page looks no more.
  const depois = olhares(pagina, 'progresso');
  await pagina.clock.runFor(30_000);
  assert.equal(olhares(pagina, 'progresso'), depois);
  // And headway that stops ends the wait one time-out later.
  let prender;
  pagina.host.antesDoPedaco = () => new Promise((ok) => { prender = ok; });
  await salvar(pagina, [4]);
  assert.ok(await ate(() => pagina.host.pedacos.length === 2));
  await pagina.clock.runFor(60_010);
  assert.deepEqual(await fim(pagina), ['erro', 'a Qel ficou 60 s sem avançar no salvamento e o cancelou; o arquivo no disco ficou como estava']);
  prender();
  assert.ok(await ate(() => pagina.host.pedacos[1].status !== undefined));
  assert.equal(pagina.host.pedacos[1].status, 409);
  assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], [1, 2, 3]);
  await pagina.fechar();
});

test('dois salvamentos seguidos vão um depois do outro, e o último pedido fica no disco', async () => {
  const pagina = await abrirNoArquivo();
  let soltar;
  const segura = new Promise((ok) => { soltar = ok; });
  pagina.host.antesDoPedaco = (p) => (p.bytes[0] === 1 ? segura : undefined);
  await nucleo(pagina, (m) => {
    window.__fins = [];
    for (const b of [[1], [2, 2]]) m.salvarArquivo(new Uint8Array(b), 'docx').then((v) => window.__fins.push([b.length, v]));
  });
  while (pagina.host.pedacos.length < 1) await new Promise((ok) => setTimeout(ok, 10));
  await new Promise((ok) => setTimeout(ok, 100));
  assert.equal((await pedidosOffice(pagina)).filter((p) => p.op === 'gravar').length, 1, 'o segundo começou antes do fim do primeiro');
  soltar();
  await pagina.waitForFunction(() => window.__fins.length === 2);
  assert.deepEqual(await pagina.evaluate(() => window.__fins), [[1, 'ponte'], [2, 'ponte']]);
  assert.deepEqual(pagina.host.salvos.map((s) => s.bytes), [[1], [2, 2]]);
  await pagina.fechar();
});

// ---- what a save will drop ----

test('um arquivo com perdas: a frase ao abrir; o primeiro salvamento guarda o original ao lado e diz o nome dele, os outros não', async () => {
  const pagina = await abrirNoArquivo({ antes: ['window.__aoAbrir = () => ({ perdas: ["os comentários", "as alterações controladas"] });'] });
  await pagina.waitForSelector('#perdas:not([hidden])');
  assert.equal(await texto(pagina, '#perdas .frase'),
    'Ao salvar, este arquivo perde os comentários e as alterações controladas, que o editor ainda não guarda; '
    + 'o original fica guardado ao lado, como “relatório (original).docx”.');
  // A save that fails keeps the promise for the next one.
  pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
  await salvar(pagina, [1]);
  assert.deepEqual(await fim(pagina), ['erro', 'disco cheio']);
  pagina.host.antesDoPedaco = null;
  await salvar(pagina, [2]);
  assert.deepEqual(await fim(pagina), ['ok', 'ponte']);
  assert.equal(await texto(pagina, '#aviso'), 'Salvo: relatório.docx. O original ficou ao lado, como “relatório (original).docx”.');
  assert.equal(await texto(pagina, '#perdas .frase'), 'Este arquivo foi salvo sem os comentários e as alterações controladas, '
    + 'que o editor ainda não guarda; o original ficou ao lado, como “relatório (original).docx”.');
  await salvar(pagina, [3]);
  assert.deepEqual(await fim(pagina), ['ok', 'ponte']);
  assert.deepEqual((await pedidosOffice(pagina)).filter((p) => p.op === 'gravar').map((p) => p.guardarOriginal), [true, true, false]);
  assert.deepEqual(pagina.host.salvos.map((s) => [s.bytes, s.guardarOriginal]), [[[2], true], [[3], false]]);
  await pagina.click('#perdas button');
  assert.equal(await pagina.locator('#perdas').isHidden(), true);
  await pagina.fechar();
});

// Regression: every save wrote the file again, also one with nothing changed (new bytes, a new time), and a file
// with perdas got its "(original)" copy from that save.
test('o que já está no disco não é gravado: "Tudo salvo", o arquivo fica como estava, e o original só é guardado pelo salvamento que o muda', async () => {
  const NO_DISCO = [0x50, 0x4b, 7, 7];
  const pagina = await abrirNoArquivo({ antes: ['window.__aoAbrir = () => ({ perdas: ["os comentários"] });'] }, NO_DISCO);
  const gravacoes = async () => (await pedidosOffice(pagina)).filter((p) => p.op === 'gravar').map((p) => p.guardarOriginal);
  const casos = [
    // [what the save carries, the requests to write so far (their guardarOriginal), the notice, what is on disk]
    { nome: 'os bytes que foram lidos', bytes: NO_DISCO, gravar: [], aviso: 'Tudo salvo: relatório.docx não mudou', disco: NO_DISCO },
    { nome: 'uma mudança', bytes: [1, 2], gravar: [true], aviso: 'Salvo: relatório.docx. O original ficou ao lado, como “relatório (original).docx”.', disco: [1, 2] },
    { nome: 'os bytes que ela gravou', bytes: [1, 2], gravar: [true], aviso: 'Tudo salvo: relatório.docx não mudou', disco: [1, 2] },
    { nome: 'os de antes de novo', bytes: NO_DISCO, gravar: [true, false], aviso: 'Salvo: relatório.docx', disco: NO_DISCO },
  ];
  for (const c of casos) {
    await salvar(pagina, c.bytes);
    assert.deepEqual(await fim(pagina), ['ok', 'ponte'], c.nome);
    assert.equal(await texto(pagina, '#status'), 'Tudo salvo', c.nome);
    assert.equal(await texto(pagina, '#aviso'), c.aviso, c.nome);
    assert.deepEqual(await gravacoes(), c.gravar, c.nome);
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], c.disco, c.nome);
  }
  assert.equal(pagina.host.salvos.length, 2);
  await pagina.fechar();
});

test('a frase das perdas: um, dois e três itens; textos vazios, repetidos ou que não são texto ficam de fora; sem perdas, nada', async () => {
  const casos = [
    { perdas: ['os comentários'], lista: 'os comentários' },
    { perdas: ['os cabeçalhos', 'as notas de rodapé', 'os gráficos'], lista: 'os cabeçalhos, as notas de rodapé e os gráficos' },
    { perdas: [' ', 3, null, 'os gráficos ', 'os gráficos'], lista: 'os gráficos' },
    { perdas: [], lista: null },
    { perdas: 'os comentários', lista: null },  // not a list
  ];
  for (const c of casos) {
    const pagina = await abrirNoArquivo({ antes: [`window.__aoAbrir = () => ({ perdas: ${JSON.stringify(c.perdas)} });`] });
    const frase = c.lista && `Ao salvar, este arquivo perde ${c.lista}, que o editor ainda não guarda; o original fica guardado ao lado, como “relatório (original).docx”.`;
    assert.equal(await pagina.locator('#perdas').isHidden(), !frase, JSON.stringify(c.perdas));
    if (frase) assert.equal(await texto(pagina, '#perdas .frase'), frase);
    await salvar(pagina, [1]);
    assert.deepEqual(await fim(pagina), ['ok', 'ponte']);
    assert.equal(pagina.host.salvos[0].guardarOriginal, !!frase, JSON.stringify(c.perdas));
    await pagina.fechar();
  }
});

// ---- files that cannot be opened ----

test('o aviso de um pacote ilegível aparece como está, outros erros com "Não consegui abrir o arquivo: ", e Ctrl+S depois nunca grava no original', async () => {
  // A password, the old format or another kind of file are told from the first bytes, before the editor sees them;
  // a damaged zip is told by the editor's reading of the package.
  const cifrado = [...(await readFile(new URL('../../tests/office-reais/arquivos/oxsdk--encrypted_pptx.pptx', import.meta.url)))];
  // The real reader of packages; the zip library is a stand-in that fails as a damaged zip makes it fail.
  const comPacote = 'window.__aoAbrir = async (bytes) => { const m = await import("./comum/pacote.js"); '
    + 'return m.abrirPacote({ loadAsync: () => Promise.reject(new Error("Corrupted zip: can\'t find end of central directory")) }, bytes, "doc"); };';
  const casos = [
    { nome: 'protegido por senha (arquivo real)', bytes: cifrado, antes: comPacote, editor: false,
      aviso: 'O arquivo está protegido por senha. Abra-o no programa em que foi feito, tire a senha e abra de novo.' },
    { nome: 'danificado', bytes: [0x50, 0x4b, 3, 4, 0, 0], antes: comPacote, editor: true,
      aviso: 'O arquivo está danificado: o pacote está incompleto ou corrompido e não dá para ler.' },
    { nome: 'de outro tipo', bytes: [...Buffer.from('<html>')], antes: comPacote, editor: false,
      aviso: 'O arquivo não é um documento do Word: o conteúdo é de outro tipo.' },
    { nome: 'outro erro do editor', bytes: [0x50, 0x4b, 3, 4], editor: true, antes: 'window.__aoAbrir = () => { throw new Error("documento vazio ou estranho"); };',
      aviso: 'Não consegui abrir o arquivo: documento vazio ou estranho' },
  ];
  for (const c of casos) {
    const pagina = await abrirOffice(navegador, servidor, {
      busca: '?tipo=doc&arquivo=' + encodeURIComponent(CAMINHO), arquivos: { [CAMINHO]: c.bytes }, antes: [c.antes], semPicker: true,
    });
    await pagina.waitForFunction(() => document.getElementById('aviso')?.classList.contains('visivel'));
    assert.equal(await texto(pagina, '#aviso'), c.aviso, c.nome);
    assert.equal(await pagina.evaluate(() => window.__editor.some((e) => e[0] === 'abrirArquivo')), c.editor, c.nome);
    assert.equal(await pagina.inputValue('#nome'), 'Documento sem título', c.nome);
    const baixou = pagina.waitForEvent('download');
    await pagina.keyboard.press('Control+s');
    await baixou;
    assert.deepEqual((await pedidosOffice(pagina)).map((p) => p.op), ['ler'], c.nome);
    assert.deepEqual([...pagina.host.arquivos.get(CAMINHO)], c.bytes, c.nome);
    await pagina.fechar();
  }
});
