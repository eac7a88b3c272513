// The office page's shell in Chromium, with a stand-in host (window.chrome.webview) and a stand-in editor:
// start-up, the bridge client, saving and opening, the live draft, the AI edit bar, printing and the helpers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice, pedidosOffice, esperarEditor } from './office-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const texto = (pagina, seletor) => pagina.evaluate((s) => document.querySelector(s)?.textContent ?? null, seletor);
const nucleo = (pagina, fn, arg) => pagina.evaluate(async ([f, a]) => {
  const m = await import('./comum/nucleo.js');
  return new Function('m', 'a', `return (${f})(m, a);`)(m, a);
}, [fn.toString(), arg]);

// ---- start-up ----

test('a página mostra o tipo, o nome padrão, o título e "Tudo salvo", e chama iniciar do editor do tipo', async () => {
  const casos = [
    { busca: '?tipo=doc', nome: 'Documento sem título', modulo: 'documento/editor.js' },
    { busca: '?tipo=planilha', nome: 'Planilha sem título', modulo: 'planilha/editor.js' },
    { busca: '?tipo=apresentacao', nome: 'Apresentação sem título', modulo: 'apresentacao/editor.js' },
    { busca: '', nome: 'Documento sem título', modulo: 'documento/editor.js' },
    { busca: '?tipo=desenho', nome: 'Documento sem título', modulo: 'documento/editor.js' },
  ];
  for (const c of casos) {
    const pedidos = [];
    const pagina = await abrirOffice(navegador, servidor, { busca: c.busca });
    pagina.on('request', (r) => pedidos.push(new URL(r.url()).pathname));
    await esperarEditor(pagina);
    assert.equal(await pagina.inputValue('#nome'), c.nome, c.busca);
    assert.equal(await pagina.title(), `${c.nome} — Qel Office`, c.busca);
    assert.equal(await texto(pagina, '#status'), 'Tudo salvo', c.busca);
    assert.deepEqual(await pagina.evaluate(() => window.__editor[0]), ['iniciar', 'editor'], c.busca);
    assert.ok(await pagina.evaluate((m) => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/office/' + m)), c.modulo), c.busca);
    assert.deepEqual(pagina.erros, []);
    await pagina.fechar();
  }
});

test('o tema escuro e a cor de destaque vêm do armazenamento local; uma cor mal formada é ignorada', async () => {
  let pagina = await abrirOffice(navegador, servidor, { guardado: { qel_tema: 'escuro', qel_teclado_cor_v1: '#ff00aa' } });
  await esperarEditor(pagina);
  assert.deepEqual(await pagina.evaluate(() => [document.documentElement.dataset.tema,
    getComputedStyle(document.documentElement).getPropertyValue('--acento').trim()]), ['escuro', '#ff00aa']);
  await pagina.fechar();
  pagina = await abrirOffice(navegador, servidor, { guardado: { qel_tema: 'claro', qel_teclado_cor_v1: 'ff00aa' } });
  await esperarEditor(pagina);
  assert.deepEqual(await pagina.evaluate(() => [document.documentElement.dataset.tema ?? null,
    getComputedStyle(document.documentElement).getPropertyValue('--acento').trim()]), [null, '#2B6CDF']);
  await pagina.fechar();
});

test('sem o módulo do editor a área mostra "Não consegui abrir o editor: " e o erro', async () => {
  const pagina = await abrirOffice(navegador, servidor, { busca: '?tipo=planilha', editorFalso: false, semEditor: true });
  await pagina.waitForSelector('.erro-editor');
  const t = await texto(pagina, '.erro-editor');
  assert.match(t, /^Não consegui abrir o editor: .*planilha\/editor\.js/);
  await pagina.fechar();
});

test('com o parâmetro teste o status diz se há o seletor de salvar', async () => {
  for (const [semPicker, esperado] of [[false, 'salvar direto: sim'], [true, 'salvar direto: não']]) {
    const pagina = await abrirOffice(navegador, servidor, { busca: '?tipo=doc&teste', semPicker });
    await esperarEditor(pagina);
    assert.equal(await texto(pagina, '#teste-status'), esperado);
    await pagina.fechar();
  }
});

// ---- the bridge client ----

test('pedirQel numera os pedidos, casa as respostas pelo id e ignora ids desconhecidos', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, async (m) => {
    const pedacos = [];
    const um = m.pedirQel('ler', { caminho: '/a.docx', id: 99, op: 'outra' });
    const dois = m.pedirQel('ia_criar', { tipo: 'documento' }, (p) => pedacos.push(p));
    const tres = m.pedirQel('gravar', {});
    const quatro = m.pedirQel('ler', {});
    const postados = window.__postados.slice();
    window.__qelOffice({ id: 77, dados: 'de ninguém' });
    window.__qelOffice({ id: 2, pedaco: '{"ti' });
    window.__qelOffice({ id: 2, pedaco: '{"titulo":"x"' });
    window.__qelOffice({ id: 1, dados: { nome: 'a.docx' } });
    window.__qelOffice({ id: 3, erro: 'sem espaço' });
    window.__qelOffice({ id: 4, erro: '', dados: 7 });
    window.__qelOffice({ id: 2, dados: { titulo: 'x' } });
    const res = await Promise.allSettled([um, dois, tres, quatro]);
    return { postados, pedacos, res: res.map((x) => x.status === 'fulfilled' ? ['ok', x.value] : ['erro', x.reason.message]) };
  });
  assert.deepEqual(r.postados, [
    'qel-office:{"id":1,"op":"ler","caminho":"/a.docx"}',
    'qel-office:{"id":2,"op":"ia_criar","tipo":"documento"}',
    'qel-office:{"id":3,"op":"gravar"}',
    'qel-office:{"id":4,"op":"ler"}',
  ]);
  assert.deepEqual(r.pedacos, ['{"ti', '{"titulo":"x"']);
  assert.deepEqual(r.res, [['ok', { nome: 'a.docx' }], ['ok', { titulo: 'x' }], ['erro', 'sem espaço'], ['ok', 7]]);
  await pagina.fechar();
});

test('fora da Qel o pedido falha com "isto só funciona dentro da Qel" e a barra da IA não aparece', async () => {
  const pagina = await abrirOffice(navegador, servidor, { ponte: false });
  await esperarEditor(pagina);
  const r = await nucleo(pagina, async (m) => [m.temPonte(), await m.pedirQel('ler', {}).then(() => 'ok', (e) => e.message)]);
  assert.deepEqual(r, [false, 'isto só funciona dentro da Qel']);
  assert.equal(await pagina.locator('.botao-ia').count(), 0);
  await pagina.fechar();
});

// ---- opening a registered file, a recipe ----

test('?arquivo= lê o arquivo pela ponte, abre no editor e Ctrl+S grava de volta nele; "salvar como" vai ao seletor', async () => {
  const caminho = '/casa/ana/relatório.docx';
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=doc&arquivo=' + encodeURIComponent(caminho), arquivos: { [caminho]: [0x50, 0x4b, 3, 4, 255] },
  });
  await pagina.waitForFunction(() => window.__editor && window.__editor.some((c) => c[0] === 'abrirArquivo'));
  assert.deepEqual(await pagina.evaluate(() => window.__editor.find((c) => c[0] === 'abrirArquivo')), ['abrirArquivo', [0x50, 0x4b, 3, 4, 255], 'relatório.docx']);
  assert.deepEqual((await pedidosOffice(pagina))[0], { id: 1, op: 'ler', caminho });
  assert.equal(await pagina.inputValue('#nome'), 'relatório.docx');
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');

  await pagina.evaluate(() => {
    window.__picker = [];
    window.showSaveFilePicker = async (o) => {
      window.__picker.push(o);
      return { name: 'copia.docx', createWritable: async () => ({ write: async (b) => window.__picker.push(Array.from(b)), close: async () => {} }) };
    };
  });
  await pagina.evaluate(() => (window.__salvou = null));
  await pagina.click('#nome');
  await pagina.fill('#nome', 'relatório.docx');
  await pagina.keyboard.press('Control+s');
  assert.equal(await pagina.evaluate(() => window.__salvou), 'ponte');
  const gravar = (await pedidosOffice(pagina)).find((p) => p.op === 'gravar');
  assert.deepEqual(gravar, {
    id: 2, op: 'gravar', caminho, tamanho: 3, guardarOriginal: false,
    sha256: '039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81',  // of the bytes 1, 2, 3
  });
  assert.deepEqual(pagina.host.salvos, [{ caminho, bytes: [1, 2, 3], guardarOriginal: false, original: null }]);
  assert.equal(await texto(pagina, '#aviso'), 'Salvo: relatório.docx');

  await pagina.keyboard.press('Control+Shift+S');
  assert.equal(await pagina.evaluate(() => window.__salvou), 'picker');
  assert.deepEqual(await pagina.evaluate(() => window.__picker), [
    { suggestedName: 'relatório.docx', types: [{ description: 'Documento do Word', accept: { 'application/vnd.openxmlformats-officedocument.wordprocessingml.document': ['.docx'] } }] },
    [1, 2, 3],
  ]);
  assert.equal(await pagina.inputValue('#nome'), 'copia.docx');
  assert.equal((await pedidosOffice(pagina)).filter((p) => p.op === 'gravar').length, 1);
  await pagina.fechar();
});

test('um ler que falha mostra "Não consegui abrir o arquivo: " e o erro, e o editor fica vazio', async () => {
  const pagina = await abrirOffice(navegador, servidor, { busca: '?tipo=planilha&arquivo=%2Fx.xlsx' });
  await esperarEditor(pagina);
  await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('"op":"ler"')));
  await pagina.evaluate(() => window.__qelOffice({ id: 1, erro: 'arquivo não liberado' }));
  await pagina.waitForFunction(() => document.getElementById('aviso')?.textContent.startsWith('Não consegui'));
  assert.equal(await texto(pagina, '#aviso'), 'Não consegui abrir o arquivo: arquivo não liberado');
  assert.deepEqual(await pagina.evaluate(() => window.__editor.map((c) => c[0])), ['iniciar']);
  assert.equal(await pagina.inputValue('#nome'), 'Planilha sem título');
  await pagina.fechar();
});

// ---- the page's state for whoever drives it (data-qel-* on the root element) ----

const raiz = (pagina) => pagina.evaluate(() => {
  const d = document.documentElement.dataset;
  return { pronto: d.qelPronto ?? null, alterado: d.qelAlterado ?? null, salvo: d.qelSalvo ?? null, aviso: d.qelAviso ?? null };
});
const doisQuadros = (pagina) => pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

test('data-qel-pronto diz "sim" só com o arquivo no editor e o editor montado, e "erro" quando o arquivo ou o editor não abre', async () => {
  const caminho = '/casa/ana/notas.xlsx';
  // The editor's end of set-up held until the test lets it go: the file is in, the page not ready yet.
  const segurar = 'window.__prontoEditor = new Promise((ok) => { window.__soltarEditor = ok; });';
  let pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=planilha&arquivo=' + encodeURIComponent(caminho), arquivos: { [caminho]: [0x50, 0x4b, 3, 4] }, antes: [segurar],
  });
  await pagina.waitForFunction(() => document.title === 'notas.xlsx — Qel Office');
  await doisQuadros(pagina);
  assert.equal((await raiz(pagina)).pronto, null, 'pronta antes de o editor terminar de se montar');
  await pagina.evaluate(() => window.__soltarEditor());
  await pagina.waitForFunction(() => document.documentElement.dataset.qelPronto);
  assert.deepEqual(await raiz(pagina), { pronto: 'sim', alterado: 'nao', salvo: null, aviso: null });
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();

  const casos = [
    { nome: 'sem arquivo', opcoes: { busca: '?tipo=doc' }, pronto: 'sim' },
    { nome: 'receita', opcoes: { busca: '?tipo=doc', fragmento: '#receita=' + encodeURIComponent(JSON.stringify({ titulo: 'Ata' })) }, pronto: 'sim' },
    { nome: 'arquivo que a ponte recusa', opcoes: { busca: '?tipo=doc&arquivo=%2Fx.docx', arquivos: {} }, pronto: 'erro' },
    { nome: 'arquivo que não é pacote', opcoes: { busca: '?tipo=doc&arquivo=%2Fx.docx', arquivos: { '/x.docx': [1, 2, 3] } }, pronto: 'erro' },
    { nome: 'sem o editor', opcoes: { busca: '?tipo=planilha', editorFalso: false, semEditor: true }, pronto: 'erro' },
  ];
  for (const c of casos) {
    pagina = await abrirOffice(navegador, servidor, c.opcoes);
    await pagina.waitForFunction(() => document.documentElement.dataset.qelPronto, null, { timeout: 20000 });
    assert.equal((await raiz(pagina)).pronto, c.pronto, c.nome);
    await pagina.fechar();
  }
});

test('data-qel-alterado segue o status da barra, data-qel-salvo conta as gravações e data-qel-aviso tem o texto do aviso à vista', async () => {
  const caminho = '/casa/ana/relatório.docx';
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=doc&arquivo=' + encodeURIComponent(caminho), arquivos: { [caminho]: [0x50, 0x4b, 3, 4, 255] },
  });
  await pagina.waitForFunction(() => document.documentElement.dataset.qelPronto === 'sim');
  await nucleo(pagina, (m) => m.marcarAlterado(true));
  assert.equal(await texto(pagina, '#status'), 'Alterações não salvas');
  assert.equal((await raiz(pagina)).alterado, 'sim');
  await pagina.keyboard.press('Control+s');
  await pagina.waitForFunction(() => document.documentElement.dataset.qelSalvo === '1');
  assert.deepEqual(await raiz(pagina), { pronto: 'sim', alterado: 'nao', salvo: '1', aviso: 'Salvo: relatório.docx' });
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');
  assert.equal(pagina.host.salvos.length, 1);
  // Saved again with nothing changed: counted, and nothing is written.
  await pagina.keyboard.press('Control+s');
  await pagina.waitForFunction(() => document.documentElement.dataset.qelSalvo === '2');
  assert.equal(pagina.host.salvos.length, 1);
  // The notice goes after its time: the page says so.
  await pagina.waitForFunction(() => document.documentElement.dataset.qelAviso === '', null, { timeout: 10000 });
  assert.equal(await pagina.evaluate(() => document.getElementById('aviso').classList.contains('visivel')), false);
  // A save that fails counts nothing.
  pagina.host.antesDoPedaco = () => ({ status: 500, erro: 'disco cheio' });
  await pagina.evaluate(() => { window.__salvou = null; window.__conteudo = [1, 2, 3, 4]; });
  await pagina.keyboard.press('Control+s');
  await pagina.waitForFunction(() => window.__salvou !== null);
  assert.match(await pagina.evaluate(() => window.__salvou.then(() => 'salvou', (e) => e.message)), /disco cheio/);
  assert.equal((await raiz(pagina)).salvo, '2');
  // A notice that replaces one still up gives its own text.
  await nucleo(pagina, (m) => { m.aviso('um'); m.aviso('dois'); });
  assert.equal((await raiz(pagina)).aviso, 'dois');
  await pagina.fechar();
});

test('#receita= monta o arquivo, tira o fragmento, dá o título como nome e marca como alterado; receita inválida só vai ao log', async () => {
  const receita = { tipo: 'documento', titulo: 'Carta ao síndico', secoes: [{ titulo: 'Assunto', paragrafos: ['Prezado'] }] };
  let pagina = await abrirOffice(navegador, servidor, { fragmento: '#receita=' + encodeURIComponent(JSON.stringify(receita)) });
  await pagina.waitForFunction(() => window.__editor && window.__editor.some((c) => c[0] === 'deReceita'));
  assert.deepEqual(await pagina.evaluate(() => window.__editor[1]), ['deReceita', receita]);
  assert.equal(await pagina.inputValue('#nome'), 'Carta ao síndico');
  assert.equal(await texto(pagina, '#status'), 'Alterações não salvas');
  assert.equal(await pagina.evaluate(() => location.hash), '');
  await pagina.fechar();

  pagina = await abrirOffice(navegador, servidor, { fragmento: '#receita=%7Bquebrado' });
  const erros = [];
  pagina.on('console', (m) => { if (m.type() === 'error') erros.push(m.text()); });
  await esperarEditor(pagina);
  await pagina.waitForFunction(() => location.hash === '');
  assert.deepEqual(await pagina.evaluate(() => window.__editor.map((c) => c[0])), ['iniciar']);
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');
  await pagina.fechar();
});

// ---- saving ----

test('o nome do arquivo salvo: caracteres proibidos viram um hífen, a extensão do editor substitui outra', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const casos = [
    ['relatorio.xlsx', 'docx', 'relatorio.docx'],
    ['relatorio.DOCX', 'docx', 'relatorio.DOCX'],
    ['', 'xlsx', 'Sem título.xlsx'],
    ['   ', 'pptx', 'Sem título.pptx'],
    ['  a/b\\\\c: d*?"<>|e  ', 'docx', 'a-b-c- d-e.docx'],
    ['notas.txt', 'docx', 'notas.txt.docx'],
    ['aula.pptx.xlsx', 'pptx', 'aula.pptx.pptx'],
  ];
  const r = await nucleo(pagina, (m, cs) => cs.map(([n, e]) => m.nomeParaSalvar(n, e)), casos);
  assert.deepEqual(r, casos.map((c) => c[2]));
  await pagina.fechar();
});

test('sem o arquivo da ponte, salvar vai ao seletor; sem seletor, o download leva o nome certo', async () => {
  let pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  await pagina.evaluate(() => {
    window.__picker = [];
    window.showSaveFilePicker = async (o) => {
      window.__picker.push(o.suggestedName);
      return { name: 'planos.docx', createWritable: async () => ({ write: async () => {}, close: async () => {} }) };
    };
  });
  const r = await nucleo(pagina, async (m) => {
    m.definirNome('planos.xlsx');
    m.marcarAlterado();
    const como = await m.salvarArquivo(new Uint8Array([9]), 'docx');
    return { como, picker: window.__picker, status: document.getElementById('status').textContent, aviso: document.getElementById('aviso').textContent };
  });
  assert.deepEqual(r, { como: 'picker', picker: ['planos.docx'], status: 'Tudo salvo', aviso: 'Salvo: planos.docx' });
  assert.equal((await pedidosOffice(pagina)).filter((p) => p.op === 'gravar').length, 0);
  await pagina.fechar();

  pagina = await abrirOffice(navegador, servidor, { semPicker: true });
  await esperarEditor(pagina);
  const baixou = pagina.waitForEvent('download');
  const como = await nucleo(pagina, async (m) => {
    m.definirNome('Contas: março?');
    m.marcarAlterado();
    return m.salvarArquivo(new Blob([new Uint8Array([1, 2])]), 'xlsx');
  });
  assert.equal(como, 'download');
  assert.equal((await baixou).suggestedFilename(), 'Contas- março-.xlsx');
  assert.equal(await texto(pagina, '#aviso'), 'Baixado: Contas- março-.xlsx');
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');
  await pagina.fechar();
});

test('cancelar o seletor de salvar não salva; outra falha do seletor baixa o arquivo', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, async (m) => {
    m.marcarAlterado();
    window.showSaveFilePicker = async () => { throw new DOMException('cancelado', 'AbortError'); };
    const cancelado = await m.salvarArquivo(new Uint8Array([1]), 'pptx');
    const status = document.getElementById('status').textContent;
    window.showSaveFilePicker = async () => { throw new DOMException('negado', 'SecurityError'); };
    const outra = await m.salvarArquivo(new Uint8Array([1]), 'pptx');
    return { cancelado, status, outra };
  });
  assert.deepEqual(r, { cancelado: null, status: 'Alterações não salvas', outra: 'download' });
  await pagina.fechar();
});

test('abrir pelo seletor guarda o handle só com a extensão do editor e esquece o caminho da ponte', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, async (m) => {
    const abrir = (nome) => { window.showOpenFilePicker = async (o) => { window.__opcoes = o; return [{ getFile: async () => new File([new Uint8Array([5, 6])], nome) }]; }; };
    m.lembrarCaminho('/casa/a.docx');
    abrir('b.DOCX');
    const um = await m.escolherArquivo('docx');
    const depoisUm = [m.estado.caminho, m.estado.handle !== null];
    abrir('c.doc');
    const dois = await m.escolherArquivo('docx');
    const depoisDois = [m.estado.caminho, m.estado.handle !== null];
    window.showOpenFilePicker = async () => { throw new DOMException('x', 'AbortError'); };
    const tres = await m.escolherArquivo('docx');
    return { um: [um.nome, Array.from(um.dados)], depoisUm, dois: dois.nome, depoisDois, tres, tipos: window.__opcoes.types };
  });
  assert.deepEqual(r.um, ['b.DOCX', [5, 6]]);
  assert.deepEqual(r.depoisUm, [null, true]);
  assert.equal(r.dois, 'c.doc');
  assert.deepEqual(r.depoisDois, [null, false]);
  assert.equal(r.tres, null);
  assert.equal(r.tipos[0].description, 'Documento do Word');
  await pagina.fechar();
});

// ---- the live draft ----

const cartoes = (pagina) => pagina.evaluate(() => [...document.querySelectorAll('.previa-ao-vivo .cartao')].map((c) => ({
  capa: c.classList.contains('capa'), texto: [...c.querySelectorAll('h2,h3,p,li')].map((e) => e.textContent),
})));

test('#gerar= tira o fragmento, pede ia_criar e desenha a prévia de cada pedaço, uma vez por quadro', async () => {
  const gerar = { pedido: 'slides sobre o sistema solar para a turma do 6º ano, com imagens e tudo mais, bem caprichado e completo', contexto: 'Título: X' };
  const pagina = await abrirOffice(navegador, servidor, { busca: '?tipo=apresentacao', fragmento: '#gerar=' + encodeURIComponent(JSON.stringify(gerar)), relogio: true });
  await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('ia_criar')));
  assert.equal(await pagina.evaluate(() => location.hash), '');
  assert.deepEqual((await pedidosOffice(pagina))[0], { id: 1, op: 'ia_criar', tipo: 'apresentacao', pedido: gerar.pedido, contexto: 'Título: X' });
  assert.equal(await texto(pagina, '.faixa-ao-vivo .frase'), `A IA está criando: “${gerar.pedido.slice(0, 90)}”`);

  // The first piece stops inside the first slide's title: one cover card with what came so far.
  await pagina.evaluate(() => window.__qelOffice({ id: 1, pedaco: '{"tipo":"apresentacao","titulo":"Sistema","slides":[{"titulo":"O Sist' }));
  await pagina.clock.runFor(20);
  assert.deepEqual(await cartoes(pagina), [{ capa: true, texto: ['O Sist'] }]);
  // Two pieces within one frame: only the last is drawn.
  await pagina.evaluate(() => {
    window.__qelOffice({ id: 1, pedaco: '{"tipo":"apresentacao","titulo":"Sistema","slides":[{"titulo":"O Sistema Solar","topicos":["6º ano"]},{"titulo":"Pla' });
    window.__qelOffice({ id: 1, pedaco: '{"tipo":"apresentacao","titulo":"Sistema","slides":[{"titulo":"O Sistema Solar","topicos":["6º ano"]},{"titulo":"Planetas","topicos":["Mercúrio","Vê' });
  });
  await pagina.clock.runFor(20);
  assert.deepEqual(await cartoes(pagina), [{ capa: true, texto: ['O Sistema Solar', '6º ano'] }, { capa: false, texto: ['Planetas', 'Mercúrio', 'Vê'] }]);
  // Elements met before do not fade in again; the new ones do.
  assert.deepEqual(await pagina.evaluate(() => [...document.querySelectorAll('.previa-ao-vivo li')].map((l) => l.classList.contains('surge'))), [true, true]);
  await pagina.evaluate(() => window.__qelOffice({ id: 1, pedaco: '{"tipo":"apresentacao","titulo":"Sistema","slides":[{"titulo":"O Sistema Solar","topicos":["6º ano"]},{"titulo":"Planetas","topicos":["Mercúrio","Vênus","Terra' }));
  await pagina.clock.runFor(20);
  assert.deepEqual(await pagina.evaluate(() => [...document.querySelectorAll('.previa-ao-vivo li')].map((l) => l.classList.contains('surge'))), [false, false, true]);

  const final = { tipo: 'apresentacao', titulo: 'O Sistema Solar', slides: [{ titulo: 'O Sistema Solar', topicos: ['6º ano'] }, { titulo: 'Planetas', topicos: ['Mercúrio', 'Vênus', 'Terra'] }] };
  await pagina.evaluate((f) => window.__qelOffice({ id: 1, dados: f }), final);
  await pagina.waitForFunction(() => document.querySelector('.faixa-ao-vivo .frase').textContent === 'Pronto! Abrindo no editor…');
  assert.equal(await pagina.evaluate(() => document.querySelector('.faixa-ao-vivo .giro').hidden), true);
  await pagina.clock.runFor(400);
  assert.deepEqual(await pagina.evaluate(() => window.__editor.map((c) => c[0])), ['iniciar']);
  await pagina.clock.runFor(60);
  await pagina.waitForFunction(() => window.__editor.some((c) => c[0] === 'deReceita'));
  assert.deepEqual(await pagina.evaluate(() => window.__editor[1]), ['deReceita', final]);
  await pagina.waitForFunction(() => document.getElementById('nome').value === 'O Sistema Solar');
  assert.equal(await texto(pagina, '#status'), 'Alterações não salvas');
  // Fading out, the layer is no longer in the way: a click on the editor now shown is the editor's.
  await pagina.waitForFunction(() => document.querySelector('.camada-ao-vivo')?.classList.contains('sumindo'));
  assert.equal(await pagina.evaluate(() => {
    const r = document.querySelector('.camada-ao-vivo').getBoundingClientRect();
    return Boolean(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('.camada-ao-vivo'));
  }), false);
  await pagina.clock.runFor(400);
  assert.equal(await pagina.locator('.camada-ao-vivo').count(), 0);
  await pagina.fechar();
});

test('a prévia da planilha escreve números no formato brasileiro à direita; a do documento tem cursor até o fim', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, (m) => {
    const el = document.createElement('div');
    el.innerHTML = m.htmlDaPrevia('planilha', { abas: [{ nome: 'Jan <1>', colunas: ['Item', 'Valor'], linhas: [['Aluguel', 1234.5], ['Luz', '=B2*2']] }] });
    const celulas = [...el.querySelectorAll('td')].map((td) => [td.textContent, td.classList.contains('num')]);
    const doc = document.createElement('div');
    doc.innerHTML = m.htmlDaPrevia('documento', { titulo: 'Carta', secoes: [{ titulo: 'Um', paragrafos: ['p1', 'p2'], topicos: ['t'] }] });
    const docFinal = m.htmlDaPrevia('documento', { titulo: 'Carta' }, true);
    return {
      aba: el.querySelector('h3').textContent, cab: [...el.querySelectorAll('th')].map((t) => t.textContent), celulas,
      doc: [...doc.querySelectorAll('h1,h2,p,li')].map((e) => e.tagName + ':' + e.textContent),
      cursor: !!doc.querySelector('.cursor-ia'), cursorFinal: docFinal.includes('cursor-ia'),
    };
  });
  assert.deepEqual(r, {
    aba: 'Jan <1>', cab: ['Item', 'Valor'], celulas: [['Aluguel', false], ['1.234,5', true], ['Luz', false], ['=B2*2', false]],
    doc: ['H1:Carta', 'H2:Um', 'P:p1', 'P:p2', 'LI:t'], cursor: true, cursorFinal: false,
  });
  await pagina.fechar();
});

test('a prévia que cresce segue o fim só quando o usuário estava a até 120 px dele', async () => {
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=planilha', fragmento: '#gerar=' + encodeURIComponent(JSON.stringify({ pedido: 'planilha de gastos' })), relogio: true,
  });
  await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('ia_criar')));
  // Each piece holds a sheet of `n` rows, the last one still open: the preview grows by whole rows.
  const pedaco = (n) => pagina.evaluate(async (linhas) => {
    const corpo = Array.from({ length: linhas }, (_, k) => `["Gasto ${k}",${k * 10}]`).join(',');
    window.__qelOffice({ id: 1, pedaco: `{"tipo":"planilha","abas":[{"nome":"Mês","colunas":["Item","Valor"],"linhas":[${corpo},["Últi` });
  }, n);
  const rolagem = () => pagina.evaluate(() => {
    const c = document.querySelector('.camada-ao-vivo');
    return { topo: c.scrollTop, fim: c.scrollHeight - c.clientHeight, linhas: c.querySelectorAll('tbody tr').length };
  });
  const rolarPara = (distanciaDoFim) => pagina.evaluate((d) => {
    const c = document.querySelector('.camada-ao-vivo');
    c.scrollTop = c.scrollHeight - c.clientHeight - d;
    return c.scrollTop;
  }, distanciaDoFim);

  // The first rows come in while the layer is still shorter than the window: it follows the end.
  await pedaco(60);
  await pagina.clock.runFor(20);
  let r = await rolagem();
  assert.equal(r.linhas, 61);
  assert.ok(r.fim > 600, `a prévia precisa passar da janela para o teste valer (${r.fim})`);
  assert.equal(r.topo, r.fim);

  const casos = [
    { nome: 'lendo o começo', distancia: null, segue: false },
    { nome: 'no fim', distancia: 0, segue: true },
    { nome: 'a 100 px do fim', distancia: 100, segue: true },
    { nome: 'a 200 px do fim', distancia: 200, segue: false },
  ];
  let linhas = 60;
  for (const caso of casos) {
    const topo = caso.distancia === null
      ? await pagina.evaluate(() => { document.querySelector('.camada-ao-vivo').scrollTop = 0; return 0; })
      : await rolarPara(caso.distancia);
    linhas += 20;
    await pedaco(linhas);
    await pagina.clock.runFor(20);
    r = await rolagem();
    assert.equal(r.linhas, linhas + 1, caso.nome);
    if (caso.segue) assert.equal(r.topo, r.fim, caso.nome);
    else assert.equal(r.topo, topo, caso.nome);
  }
  await pagina.fechar();
});

test('um pedaço que ainda não se lê (a cerca antes do JSON) não apaga nem quebra a prévia', async () => {
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=apresentacao', fragmento: '#gerar=' + encodeURIComponent(JSON.stringify({ pedido: 'slides' })), relogio: true,
  });
  await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('ia_criar')));
  const enviar = async (pedaco) => {
    await pagina.evaluate((p) => window.__qelOffice({ id: 1, pedaco: p }), pedaco);
    await pagina.clock.runFor(20);
  };
  await enviar('```json\n');
  assert.deepEqual(await cartoes(pagina), []);
  await enviar('```json\n{"tipo":"apresentacao","slides":[{"titulo":"Abertura"},{"titulo":"Fi');
  assert.deepEqual(await cartoes(pagina), [{ capa: true, texto: ['Abertura'] }, { capa: false, texto: ['Fi'] }]);
  // A text no repair can read (no brace left after cutting): the last value read stays on screen.
  await enviar('x');
  assert.deepEqual(await cartoes(pagina), [{ capa: true, texto: ['Abertura'] }, { capa: false, texto: ['Fi'] }]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('uma resposta final que não é receita é mostrada como falha na faixa e não monta nada', async () => {
  const casos = [
    { nome: 'texto solto', dados: 'Desculpe, não sei fazer isso.' },
    { nome: 'número', dados: 42 },
    { nome: 'nada', dados: null },
    { nome: 'lista', dados: [{ titulo: 'x' }] },
  ];
  for (const caso of casos) {
    const pagina = await abrirOffice(navegador, servidor, { fragmento: '#gerar=' + encodeURIComponent(JSON.stringify({ pedido: 'uma carta' })) });
    await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('ia_criar')));
    await pagina.evaluate((d) => window.__qelOffice({ id: 1, dados: d }), caso.dados);
    await pagina.waitForFunction(() => document.querySelector('.faixa-ao-vivo.erro'));
    assert.equal(await texto(pagina, '.faixa-ao-vivo .frase'), 'Não deu certo: a IA não devolveu um arquivo', caso.nome);
    assert.deepEqual(await pagina.evaluate(() => window.__editor.map((c) => c[0])), ['iniciar'], caso.nome);
    assert.equal(await texto(pagina, '#status'), 'Tudo salvo', caso.nome);
    await pagina.fechar();
  }
});

test('um rascunho que falha mostra "Não deu certo: " na faixa por 6 s e não monta nada', async () => {
  const pagina = await abrirOffice(navegador, servidor, { fragmento: '#gerar=' + encodeURIComponent(JSON.stringify({ pedido: 'um resumo' })), relogio: true });
  await pagina.waitForFunction(() => window.__postados.some((t) => t.includes('ia_criar')));
  assert.equal((await pedidosOffice(pagina))[0].contexto, null);
  assert.equal((await pedidosOffice(pagina))[0].tipo, 'documento');
  await pagina.evaluate(() => window.__qelOffice({ id: 1, erro: 'Nenhuma chave de IA configurada (GEMINI_API_KEY).' }));
  await pagina.waitForFunction(() => document.querySelector('.faixa-ao-vivo.erro'));
  assert.equal(await texto(pagina, '.faixa-ao-vivo .frase'), 'Não deu certo: Nenhuma chave de IA configurada (GEMINI_API_KEY).');
  await pagina.clock.runFor(5900);
  assert.equal(await pagina.locator('.camada-ao-vivo').count(), 1);
  await pagina.clock.runFor(200);
  assert.equal(await pagina.locator('.camada-ao-vivo').count(), 0);
  assert.deepEqual(await pagina.evaluate(() => window.__editor.map((c) => c[0])), ['iniciar']);
  assert.equal(await texto(pagina, '#status'), 'Tudo salvo');
  await pagina.fechar();
});

// ---- the AI edit bar ----

async function pedirEdicao(pagina, pedido, resposta) {
  await pagina.evaluate((r) => { window.__ponteOffice.ia_editar = () => r; }, resposta);
  if (await pagina.locator('.barra-ia').isHidden()) await pagina.click('.botao-ia');
  await pagina.fill('.barra-ia input', pedido);
  await pagina.press('.barra-ia input', 'Enter');
  await pagina.waitForSelector('.resposta-ia');
}

test('a barra da IA manda ia_editar com o estado, aplica as ações e oferece desfazer', async () => {
  const pagina = await abrirOffice(navegador, servidor, { busca: '?tipo=planilha' });
  await esperarEditor(pagina);
  assert.equal(await pagina.getAttribute('.botao-ia', 'title'), 'Peça à IA para mudar este arquivo');
  await pagina.click('.botao-ia');
  await pagina.waitForFunction(() => document.activeElement === document.querySelector('.barra-ia input'));
  // Empty text sends nothing.
  await pagina.press('.barra-ia input', 'Enter');
  assert.equal((await pedidosOffice(pagina)).length, 0);

  const acoes = [{ tipo: 'negrito', alvo: 'A1' }];
  await pedirEdicao(pagina, '  põe o título em negrito ', { dados: { resposta: '', acoes } });
  assert.deepEqual((await pedidosOffice(pagina)).at(-1), { id: 1, op: 'ia_editar', tipo: 'planilha', pedido: 'põe o título em negrito', estado: { texto: 'estado atual' } });
  assert.deepEqual(await pagina.evaluate(() => window.__editor.find((c) => c[0] === 'aplicar')), ['aplicar', acoes]);
  assert.equal(await texto(pagina, '.resposta-ia p'), 'Feito.');
  assert.equal(await pagina.isHidden('.barra-ia'), true);
  assert.equal(await pagina.inputValue('.barra-ia input'), '');
  // A click right after keys waits for the keys that may still be on their way (comum/ordem-das-entradas.js).
  await pagina.click('.resposta-ia button:text("Desfazer")');
  await pagina.waitForSelector('.resposta-ia', { state: 'detached' });
  await pagina.waitForFunction(() => window.__editor.some((c) => c[0] === 'desfazer'));
  assert.equal(await texto(pagina, '#aviso'), 'Desfeito');
  await pagina.fechar();
});

test('a caixa de resposta: frase sem ações não oferece desfazer; nada feito; falha; uma caixa por vez, some em 12 s', async () => {
  const pagina = await abrirOffice(navegador, servidor, { relogio: true });
  await esperarEditor(pagina);
  const botoes = () => pagina.evaluate(() => [...document.querySelectorAll('.resposta-ia button')].map((b) => b.textContent));
  await pedirEdicao(pagina, 'resume o 2º parágrafo', { dados: { resposta: 'Não há segundo parágrafo.', acoes: [] } });
  assert.equal(await texto(pagina, '.resposta-ia p'), 'Não há segundo parágrafo.');
  assert.deepEqual(await botoes(), ['Ok']);
  assert.equal(await pagina.evaluate(() => window.__editor.some((c) => c[0] === 'aplicar')), false);

  await pedirEdicao(pagina, 'faz algo', { dados: { acoes: {} } });
  assert.equal(await pagina.locator('.resposta-ia').count(), 1);
  assert.equal(await texto(pagina, '.resposta-ia p'), 'Não consegui fazer isso.');

  await pedirEdicao(pagina, 'faz outra coisa', { erro: 'groq: resposta fora do formato' });
  assert.equal(await texto(pagina, '.resposta-ia p'), 'Não deu certo: groq: resposta fora do formato');
  assert.deepEqual(await botoes(), ['Ok']);
  await pagina.clock.runFor(11900);
  assert.equal(await pagina.locator('.resposta-ia').count(), 1);
  await pagina.clock.runFor(200);
  assert.equal(await pagina.locator('.resposta-ia').count(), 0);
  await pagina.fechar();
});

test('a barra da IA fecha com Escape e com um clique fora, mas não enquanto o pedido corre', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  // A click made soon after a key reaches the page only once the keys before it are in, and the next click no sooner
  // after it than it was made (comum/ordem-das-entradas.js): each click is waited for until the page has taken it.
  await pagina.evaluate(() => {
    window.__cliques = 0;
    window.addEventListener('click', () => { window.__cliques += 1; });
  });
  const clicar = async (fazer) => {
    const antes = await pagina.evaluate(() => window.__cliques);
    await fazer();
    await pagina.waitForFunction((n) => window.__cliques > n, antes);
  };
  await clicar(() => pagina.click('.botao-ia'));
  await pagina.press('.barra-ia input', 'Escape');
  assert.equal(await pagina.isHidden('.barra-ia'), true);
  await clicar(() => pagina.click('.botao-ia'));
  assert.equal(await pagina.isVisible('.barra-ia'), true);
  await clicar(() => pagina.mouse.click(600, 500));
  assert.equal(await pagina.isHidden('.barra-ia'), true);
  // A request that is still running: the bar stays through a click outside.
  await clicar(() => pagina.click('.botao-ia'));
  await pagina.fill('.barra-ia input', 'muda tudo');
  await pagina.press('.barra-ia input', 'Enter');
  await pagina.waitForFunction(() => document.querySelector('.barra-ia input').disabled);
  await clicar(() => pagina.mouse.click(600, 500));
  assert.equal(await pagina.isVisible('.barra-ia'), true);
  await pagina.evaluate(() => window.__qelOffice({ id: 1, dados: { resposta: 'Pronto', acoes: [] } }));
  await pagina.waitForSelector('.resposta-ia');
  assert.equal(await pagina.isHidden('.barra-ia'), true);
  await pagina.fechar();
});

// ---- printing, shortcuts and helpers ----

test('imprimir guarda o corpo em __qelImpressao e, com __qelSemImprimir, para aí; o documento impresso segue as regras', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  await pagina.evaluate(() => { window.__qelSemImprimir = true; });
  await pagina.keyboard.press('Control+p');
  assert.deepEqual(await pagina.evaluate(() => window.__qelImpressao), { corpo: '<div class="pagina">1</div><div class="pagina">2</div>', paisagem: false });
  assert.equal(await pagina.locator('iframe').count(), 0);
  const r = await nucleo(pagina, (m) => {
    const retrato = m.documentoDeImpressao('<p>x</p>', { titulo: 'A <b> & "c"' });
    const paisagem = m.documentoDeImpressao('<p>x</p>', { paisagem: true });
    return {
      titulo: retrato.match(/<title>(.*)<\/title>/)[1], retrato: retrato.includes('@page { size: A4; margin: 18mm; }'),
      paisagem: paisagem.includes('@page { size: A4 landscape; margin: 0; }'), padrao: paisagem.includes('<title>Qel Office</title>'),
    };
  });
  assert.deepEqual(r, { titulo: 'A &lt;b&gt; &amp; &quot;c&quot;', retrato: true, paisagem: true, padrao: true });
  await pagina.fechar();
});

test('corHex, escaparHtml e a tabela de ícones', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const casos = [
    ['#1e8e4a', '#1E8E4A'], ['d9572b', '#D9572B'], ['FF2B6CDF', '#2B6CDF'], ['#802b6cdf', '#2B6CDF'],
    ['rgb(43, 108, 223)', '#2B6CDF'], ['rgba(0,0,0,0.5)', '#000000'], ['rgb(256,0,0)', undefined],
    ['#abc', undefined], ['azul', undefined], ['', undefined], [null, undefined], [12, undefined],
  ];
  const r = await nucleo(pagina, (m, cs) => ({
    cores: cs.map(([v]) => m.corHex(v) ?? 'nada'),
    escapado: m.escaparHtml(`<img src=x onerror="a('b')">&`),
    icones: Object.keys(m.ICONES).sort(),
  }), casos);
  assert.deepEqual(r.cores, casos.map((c) => c[1] ?? 'nada'));
  assert.equal(r.escapado, '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
  assert.deepEqual(r.icones, ['abrir', 'apresentacao', 'area', 'barras', 'dinamica', 'doc', 'fechar', 'forma', 'grafico', 'ia',
    'imagem', 'imprimir', 'linhas', 'novo', 'pizza', 'planilha', 'salvar', 'slide', 'texto']);
  await pagina.fechar();
});

test('sair com alterações não salvas pede confirmação', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, (m) => {
    const ev = () => { const e = new Event('beforeunload', { cancelable: true }); window.dispatchEvent(e); return e.defaultPrevented; };
    const limpo = ev();
    m.marcarAlterado();
    const sujo = ev();
    const status = document.getElementById('status').textContent;
    m.marcarAlterado(false);
    return { limpo, sujo, status, depois: ev() };
  });
  assert.deepEqual(r, { limpo: false, sujo: true, status: 'Alterações não salvas', depois: false });
  await pagina.fechar();
});

test('carregarPacote recusa um nome que não é de pacote e falha quando o pacote não existe', async () => {
  const pagina = await abrirOffice(navegador, servidor);
  await esperarEditor(pagina);
  const r = await nucleo(pagina, async (m) => Promise.all(['../planilha', 'Doc', 'nenhum-assim'].map((n) => m.carregarPacote(n).then(() => 'carregou', (e) => e.message))));
  assert.equal(r[0], 'pacote inválido: ../planilha');
  assert.equal(r[1], 'pacote inválido: Doc');
  assert.match(r[2], /nenhum-assim\.js/);
  await pagina.fechar();
});
