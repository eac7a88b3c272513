// The presentation editor in the office page, in Chromium with the built slide editor bundle: the new presentation
// and its buttons, recipes, the AI edit bar through a fake bridge (actions, failures, undo), saving (download,
// save picker and back to a file that came through the bridge), opening, printing and the changed state.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador, abrirPagina } from './servidor.mjs';
import { CONTAR_QUADROS, esperarDescanso as esperarDescansoDe } from './quadros-pedidos.mjs';
import { abrirOffice } from './office-pagina.mjs';
import { lerPartes } from './office-corpus.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The host side of the office bridge: every "qel-office:" message is recorded in window.__pedidos and answered
// from window.__respostas[op] (a value for `dados`, or {erro}) on the next turn, as the host answers by script.
const PONTE_FALSA = `(() => {
  window.__pedidos = [];
  window.__respostas = {};
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage(texto) {
    const pedido = JSON.parse(String(texto).slice('qel-office:'.length));
    window.__pedidos.push(pedido);
    const r = window.__respostas[pedido.op];
    setTimeout(() => window.__qelOffice(r && r.erro ? { id: pedido.id, erro: r.erro } : { id: pedido.id, dados: r === undefined ? null : r }), 0);
  } };
})();`;
const SEM_PICKERS = 'delete window.showSaveFilePicker; delete window.showOpenFilePicker;';

async function abrirEditor({ sufixo = '', antes = [PONTE_FALSA] } = {}) {
  const pagina = await abrirPagina(navegador, servidor, { antes });
  // The slide editor's bundle is large: on a machine shared by several builds, loading it can take a while.
  pagina.setDefaultTimeout(90000);
  await pagina.goto(`${servidor.url}/office/index.html?tipo=apresentacao${sufixo}`);
  await pagina.waitForFunction(() => window.__qelTeste && document.querySelector('#editor canvas'));
  return pagina;
}

const dados = (pagina) => pagina.evaluate(() => window.__qelTeste.dados());
const status = (pagina) => pagina.locator('#status').textContent();
const textoAviso = (pagina) => pagina.locator('#aviso').textContent();
// Each slide's texts, in z-order.
const textosDosSlides = (d) => d.body.pageOrder.map((id) => Object.values(d.body.pages[id].pageElements)
  .sort((a, b) => a.zIndex - b.zIndex).filter((e) => e.type === 2).map((e) => e.richText.text));

// Reads .pptx bytes (base64) with the editor's own reader, in a page that has the bundle.
async function lerNoEditor(pagina, base64) {
  return pagina.evaluate(async (b64) => {
    const { lerPptx } = await import('/office/apresentacao/editor.js');
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    return lerPptx(bytes);
  }, base64);
}

// The editor's .pptx content (exportar), as base64.
const exportado = (pagina) => pagina.evaluate(async () => {
  let s = '';
  for (const b of new Uint8Array(await window.__qelTeste.exportar())) s += String.fromCharCode(b);
  return btoa(s);
});

// Runs one of the slide editor's own commands (as its buttons and panels do) once the editor has set its commands
// up: `parametros(dados)` gives the command's parameters from the editor's data.
const comandoDoEditor = (pagina, id, parametros) => pagina.evaluate(async ([c, fonte]) => {
  const dar = eval(fonte);
  for (let i = 0; ; i++) {
    try {
      return await window.__qelTeste.comando(c, dar(window.__qelTeste.dados()));
    } catch (e) {
      if (i > 300 || !/not registered/.test(e.message)) throw e;
      await new Promise((ok) => setTimeout(ok, 100));
    }
  }
}, [id, String(parametros)]);

const RECEITA = {
  tipo: 'apresentacao', titulo: 'Sistema solar',
  slides: [{ titulo: 'O Sistema Solar', topicos: ['Uma volta pelos planetas'] },
    { titulo: 'Planetas', topicos: ['Mercúrio', 'Vênus', 'Terra', 'Marte', 'Júpiter', 'Saturno', 'Urano'] }],
};

test('a new presentation with its buttons, saved state and test hooks', async () => {
  const pagina = await abrirEditor();
  try {
    assert.deepEqual(pagina.erros, []);
    const botoes = await pagina.locator('#acoes button').evaluateAll((bs) => bs.map((b) => [b.textContent, b.title]));
    assert.deepEqual(botoes, [
      ['Abrir', 'Abrir apresentação do PowerPoint (Ctrl+O)'], ['Salvar', 'Salvar como .pptx (Ctrl+S)'], ['Salvar como', ''],
      ['Imprimir / PDF', 'Imprimir ou salvar em PDF (Ctrl+P)'], ['IA', 'Peça à IA para mudar este arquivo'],
    ]);
    assert.equal(await pagina.locator('#acoes button.principal').textContent(), 'Salvar');
    assert.equal(await status(pagina), 'Tudo salvo');
    const d = await dados(pagina);
    assert.match(d.id, /^slides\d+$/);
    assert.deepEqual(d.pageSize, { width: 960, height: 540 });
    assert.deepEqual(textosDosSlides(d), [['Título da apresentação', 'Subtítulo']]);
    // The editor's own button, in Portuguese.
    await pagina.getByText('Novo slide', { exact: true }).waitFor();
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-nova.png` });
  } finally {
    await pagina.fechar();
  }
});

test('the editor follows the office page\'s dark theme', async () => {
  for (const [tema, escuro] of [['escuro', true], ['claro', false]]) {
    const pagina = await abrirEditor({ antes: [PONTE_FALSA, `localStorage.setItem('qel_tema', '${tema}');`] });
    try {
      await pagina.getByText('Novo slide', { exact: true }).waitFor();
      const classes = await pagina.locator('[data-u-comp="workbench-layout"]').getAttribute('class');
      assert.equal(classes.split(/\s+/).includes('univer-dark'), escuro, tema);
      if (escuro && process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-escura.png` });
    } finally {
      await pagina.fechar();
    }
  }
});

test('a recipe in the address builds its slides, names the file and marks it changed', async () => {
  const pagina = await abrirEditor({ sufixo: '#receita=' + encodeURIComponent(JSON.stringify(RECEITA)) });
  try {
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 2);
    const d = await dados(pagina);
    assert.equal(d.title, 'Sistema solar');
    assert.deepEqual(textosDosSlides(d), [
      ['O Sistema Solar', 'Uma volta pelos planetas'],
      ['Planetas', ...['Mercúrio', 'Vênus', 'Terra', 'Marte', 'Júpiter', 'Saturno'].map((t) => '•  ' + t)],
    ]);
    assert.equal(await pagina.locator('#nome').inputValue(), 'Sistema solar');
    assert.equal(await status(pagina), 'Alterações não salvas');
    assert.equal(await pagina.evaluate(() => location.hash), '');
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-receita.png` });
  } finally {
    await pagina.fechar();
  }
});

test('the editor\'s own changes mark the file changed', async () => {
  const pagina = await abrirEditor();
  try {
    await pagina.getByText('Novo slide', { exact: true }).click();
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 2);
    assert.equal(await status(pagina), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});

// Sends one request through the AI edit bar and waits for the answer box.
// The answer to this request: a box of an earlier one may still be shown until the new one replaces it.
async function pedirAIA(pagina, pedido) {
  await pagina.evaluate(() => { for (const c of document.querySelectorAll('.resposta-ia')) c.dataset.anterior = '1'; });
  await pagina.getByRole('button', { name: 'IA' }).click();
  await pagina.locator('.barra-ia input').fill(pedido);
  await pagina.locator('.barra-ia input').press('Enter');
  const nova = pagina.locator('.resposta-ia:not([data-anterior])');
  await nova.waitFor();
  return nova.locator('p').textContent();
}

test('the AI edit bar: the state sent, actions applied, and undo', async () => {
  const pagina = await abrirEditor();
  try {
    const antes = await dados(pagina);
    const [idTitulo] = Object.values(antes.body.pages[antes.body.pageOrder[0]].pageElements).sort((a, b) => a.zIndex - b.zIndex).map((e) => e.id);
    await pagina.evaluate((id) => {
      window.__respostas.ia_editar = { resposta: 'Troquei o título e pus um slide antes.', acoes: [
        { tipo: 'texto', slide: 1, id, texto: 'Novo título' },
        { tipo: 'fundo', slide: 1, cor: '#102030' },
        { tipo: 'novo_slide', depois: 0, titulo: 'Abertura', topicos: ['um'] },
      ] };
    }, idTitulo);
    assert.equal(await pedirAIA(pagina, 'muda o título'), 'Troquei o título e pus um slide antes.');
    const [pedido] = await pagina.evaluate(() => window.__pedidos.filter((p) => p.op === 'ia_editar'));
    assert.equal(pedido.tipo, 'apresentacao');
    assert.equal(pedido.pedido, 'muda o título');
    assert.deepEqual(pedido.estado, { slides: [{ n: 1, elementos: [
      { id: idTitulo, tipo: 'texto', texto: 'Título da apresentação' },
      { id: pedido.estado.slides[0].elementos[1].id, tipo: 'texto', texto: 'Subtítulo' },
    ] }] });
    const depois = await dados(pagina);
    assert.deepEqual(textosDosSlides(depois), [['Abertura', '•  um'], ['Novo título', 'Subtítulo']]);
    assert.equal(depois.body.pages[depois.body.pageOrder[1]].pageBackgroundFill.rgb, '#102030');
    assert.notEqual(depois.id, antes.id);
    assert.equal(await status(pagina), 'Alterações não salvas');

    await pagina.locator('.resposta-ia').getByRole('button', { name: 'Desfazer' }).click();
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 1);
    const desfeito = await dados(pagina);
    assert.deepEqual(textosDosSlides(desfeito), [['Título da apresentação', 'Subtítulo']]);
    assert.equal(desfeito.body.pages[desfeito.body.pageOrder[0]].pageBackgroundFill.rgb, '#FFFFFF');
    assert.equal(await textoAviso(pagina), 'Desfeito');
  } finally {
    await pagina.fechar();
  }
});

test('the AI edit bar: removing every slide fails and changes nothing; no actions shows the sentence', async () => {
  const pagina = await abrirEditor();
  try {
    const antes = await dados(pagina);
    await pagina.evaluate(() => { window.__respostas.ia_editar = { resposta: 'Apaguei.', acoes: [{ tipo: 'apagar_slide', slide: 1 }] }; });
    assert.equal(await pedirAIA(pagina, 'apaga tudo'), 'Não deu certo: a apresentação ficaria sem slides');
    assert.deepEqual(await dados(pagina), antes);
    assert.equal(await status(pagina), 'Tudo salvo');
    await pagina.evaluate(() => { window.__respostas.ia_editar = { resposta: 'Não há imagem para trocar.', acoes: [] }; });
    assert.equal(await pedirAIA(pagina, 'troca a imagem'), 'Não há imagem para trocar.');
    assert.equal(await pagina.locator('.resposta-ia').getByRole('button', { name: 'Desfazer' }).count(), 0);
  } finally {
    await pagina.fechar();
  }
});

// Where the slide editor drew a colour: the box of the main canvas's pixels within 8 of it in each channel, below
// page height `abaixoDe`, in page coordinates (the editor draws on a canvas, so the text boxes are found by their
// ink; the title's anti-aliased edges hold greys like the subtitle's, so the subtitle is looked for below it).
async function ondeEstaCor(pagina, [r, g, b], abaixoDe = -Infinity) {
  return pagina.evaluate(([cr, cg, cb, limite]) => {
    const canvas = [...document.querySelectorAll('#editor canvas')].sort((x, y) => y.width * y.height - x.width * x.height)[0];
    const ctx = canvas && canvas.getContext('2d');
    if (!ctx || !canvas.width) return null;
    const { width: w, height: h } = canvas;
    const px = ctx.getImageData(0, 0, w, h).data;
    const rc = canvas.getBoundingClientRect();
    const k = rc.width / w;
    let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
    for (let y = Math.max(0, Math.ceil((limite - rc.top) / k)); y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        if (Math.abs(px[i] - cr) <= 8 && Math.abs(px[i + 1] - cg) <= 8 && Math.abs(px[i + 2] - cb) <= 8) {
          x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
        }
      }
    }
    if (x1 < 0) return null;
    return { x: rc.left + x0 * k, y: rc.top + y0 * k, largura: (x1 - x0 + 1) * k, altura: (y1 - y0 + 1) * k };
  }, [r, g, b, abaixoDe]);
}
const COR_TITULO = [0x1A, 0x1A, 0x2E];
const COR_SUBTITULO = [0x6B, 0x6B, 0x78];
async function ondeEstaOSubtitulo(pagina) {
  const titulo = await ondeEstaCor(pagina, COR_TITULO);
  return titulo && ondeEstaCor(pagina, COR_SUBTITULO, titulo.y + titulo.altura + 2);
}
// The editor centres the slide once its canvas has its size, and the slide is fitted again as the canvas takes its
// final size: the slide list comes in beside it (late, on a loaded machine) and narrows it. The subtitle where it
// stays, with the list there and the slide fitted to the canvas, the same in three looks in a row, once `condicao`
// holds.
async function esperarOSubtitulo(pagina, condicao = () => true) {
  await pagina.waitForFunction(() => document.querySelector('#editor aside canvas') && window.__qelTeste.encaixado());
  const vistas = [];
  for (let i = 0; i < 200; i++) {
    const caixa = await ondeEstaOSubtitulo(pagina);
    vistas.push(JSON.stringify(caixa));
    if (caixa && vistas.length >= 3 && vistas.slice(-3).every((v) => v === vistas.at(-1)) && condicao(caixa)) return caixa;
    await new Promise((ok) => setTimeout(ok, 150));
  }
  return JSON.parse(vistas.at(-1) ?? 'null');
}
const subtitulo = (d) => Object.values(d.body.pages[d.body.pageOrder[0]].pageElements).find((e) => e.top === 290);

test('typing into a slide\'s text box: a field over it, the text in the slide, its style kept, saved and read back', async () => {
  const pagina = await abrirEditor();
  try {
    const caixa = await esperarOSubtitulo(pagina);
    assert.ok(caixa, 'the subtitle is drawn');
    await pagina.mouse.dblclick(caixa.x + caixa.largura / 2, caixa.y + caixa.altura / 2);
    const campo = pagina.locator('textarea.texto-slide');
    await campo.waitFor();
    // Over the box, in its type, holding its text selected, with the keys.
    const r = await campo.boundingBox();
    assert.ok(Math.abs(r.x - caixa.x) < 12 && Math.abs(r.y - caixa.y) < 20, `field at ${r.x},${r.y}, box at ${caixa.x},${caixa.y}`);
    const [valor, inicio, fim, focado, tamanho, cor, escala] = await campo.evaluate((c) => {
      const tela = [...document.querySelectorAll('#editor canvas')].sort((x, y) => y.width * y.height - x.width * x.height)[0].getBoundingClientRect();
      return [c.value, c.selectionStart, c.selectionEnd, document.activeElement === c, getComputedStyle(c).fontSize,
        getComputedStyle(c).color, Math.min((tela.width - 48) / 960, (tela.height - 48) / 540)];
    });
    assert.deepEqual([valor, inicio, fim, focado, cor], ['Subtítulo', 0, 9, true, 'rgb(107, 107, 120)']);
    // 22 pt on a slide 13.333 in (960 pt) wide: 22 of the slide's 960 pixels, at the slide's fitted scale.
    assert.ok(Math.abs(Number.parseFloat(tamanho) - 22 * escala) < 0.1, `field in ${tamanho}`);
    await pagina.keyboard.type('Olá do teclado');
    await pagina.keyboard.press('Enter');
    await pagina.keyboard.type('segunda linhax');
    // Backspace and Delete stay in the field (the editor would delete the selected box).
    await pagina.keyboard.press('Backspace');
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-digitando.png` });
    await pagina.keyboard.press('Escape');
    assert.equal(await campo.count(), 0, 'Escape ends the edit');
    let d = await dados(pagina);
    assert.deepEqual(subtitulo(d).richText, { text: 'Olá do teclado\nsegunda linha', fs: 22, cl: { rgb: '#6B6B78' } });
    assert.equal(await status(pagina), 'Alterações não salvas');
    // The editor draws the box again in a frame of its own after the field goes (late, on a loaded machine).
    assert.ok(await esperarOSubtitulo(pagina), 'the box is drawn again');
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-digitada.png` });

    // A click on the slide's empty part ends the editor's own edit, which used to make the text bold.
    await pagina.mouse.click(caixa.x + 20, caixa.y + 150);
    d = await dados(pagina);
    assert.deepEqual(subtitulo(d).richText, { text: 'Olá do teclado\nsegunda linha', fs: 22, cl: { rgb: '#6B6B78' } });

    // Saving while the field is open writes what is in it.
    await pagina.mouse.dblclick(caixa.x + 10, caixa.y + caixa.altura / 2);
    await campo.waitFor();
    await pagina.keyboard.press('End');
    await pagina.keyboard.type('!');
    const b64 = await exportado(pagina);
    assert.equal(await campo.count(), 0);
    const lido = await lerNoEditor(pagina, b64);
    assert.deepEqual(textosDosSlides(lido), [['Título da apresentação', 'Olá do teclado\nsegunda linha!']]);

    // Read back, the two lines are drawn as two (the box's ink is two lines high) and typed into again.
    const uma = caixa.altura;
    await pagina.evaluate(async (b) => window.__qelTeste.importar(Uint8Array.from(atob(b), (c) => c.charCodeAt(0))), b64);
    const duas = await esperarOSubtitulo(pagina, (c) => c.altura > 1.8 * uma);
    assert.ok(duas && duas.altura > 1.8 * uma, `two lines drawn: ${duas && duas.altura} against ${uma}`);
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-relida.png` });
    await pagina.mouse.dblclick(duas.x + 10, duas.y + 10);
    await campo.waitFor();
    assert.equal(await campo.inputValue(), 'Olá do teclado\nsegunda linha!');
    await pagina.keyboard.press('Delete');
    await pagina.keyboard.press('Escape');
    d = await dados(pagina);
    assert.deepEqual(subtitulo(d).richText.text, '', 'an emptied box is empty, not its former lines');
    assert.equal(subtitulo(d).richText.rich, undefined);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('saving with Ctrl+S offers a download of a .pptx that reads back', async () => {
  const pagina = await abrirEditor({ antes: [PONTE_FALSA, SEM_PICKERS] });
  try {
    const baixou = pagina.waitForEvent('download');
    await pagina.locator('#nome').fill('Minha aula.docx');
    await pagina.keyboard.press('Control+s');
    const download = await baixou;
    assert.equal(download.suggestedFilename(), 'Minha aula.pptx');
    const corpo = await new Promise(async (ok, falha) => {
      const partes = [];
      const fluxo = await download.createReadStream();
      fluxo.on('data', (p) => partes.push(p)).on('end', () => ok(Buffer.concat(partes))).on('error', falha);
    });
    const lido = await lerNoEditor(pagina, corpo.toString('base64'));
    assert.deepEqual(textosDosSlides(lido), [['Título da apresentação', 'Subtítulo']]);
    assert.equal(await textoAviso(pagina), 'Baixado: Minha aula.pptx');
    assert.equal(await status(pagina), 'Tudo salvo');
  } finally {
    await pagina.fechar();
  }
});

// A save picker whose file keeps what is written in window.__gravado.
const PICKER_FALSO = `(() => {
  window.showSaveFilePicker = async (opcoes) => {
    window.__sugerido = opcoes.suggestedName;
    return { name: 'escolhido.pptx', createWritable: async () => {
      const partes = [];
      return { write: async (b) => partes.push(b), close: async () => { window.__gravado = new Uint8Array(await new Blob(partes).arrayBuffer()); } };
    } };
  };
})();`;

test('a file that came through the bridge saves back to its path; "Salvar como" goes to the picker', async () => {
  // The file to open: a recipe presentation written by the editor itself.
  const origem = await abrirEditor({ sufixo: '#receita=' + encodeURIComponent(JSON.stringify(RECEITA)) });
  const base64 = await origem.evaluate(async () => {
    await new Promise((ok) => { const t = () => (window.__qelTeste.dados().body.pageOrder.length === 2 ? ok() : setTimeout(t, 20)); t(); });
    const bytes = await window.__qelTeste.exportar();
    let bin = '';
    for (const b of bytes) bin += String.fromCharCode(b);
    return btoa(bin);
  });
  await origem.fechar();

  // The host's side of the bridge: the file by its path, its bytes carried by transfers as the real host does.
  const pagina = await abrirOffice(navegador, servidor, {
    busca: '?tipo=apresentacao&arquivo=' + encodeURIComponent('/home/ana/aula.pptx'), editorFalso: false,
    arquivos: { '/home/ana/aula.pptx': Buffer.from(base64, 'base64') }, antes: [PICKER_FALSO],
  });
  pagina.setDefaultTimeout(90000);
  try {
    await pagina.waitForFunction(() => window.__qelTeste?.dados()?.body.pageOrder.length === 2);
    assert.equal(await pagina.locator('#nome').inputValue(), 'aula.pptx');
    assert.deepEqual(textosDosSlides(await dados(pagina))[0], ['O Sistema Solar', 'Uma volta pelos planetas']);
    assert.equal(await status(pagina), 'Tudo salvo');

    // Nothing changed: Ctrl+S writes nothing.
    await pagina.keyboard.press('Control+s');
    await pagina.waitForFunction(() => document.getElementById('aviso')?.textContent === 'Tudo salvo: aula.pptx não mudou');
    assert.equal(pagina.host.salvos.length, 0);

    await pagina.evaluate(async () => (await import('./apresentacao/editor.js')).aplicar([{ tipo: 'fundo', slide: 1, cor: '#FFEEDD' }]));
    await pagina.keyboard.press('Control+s');
    await pagina.waitForFunction(() => document.getElementById('aviso')?.textContent === 'Salvo: aula.pptx');
    assert.equal(pagina.host.salvos.length, 1);
    const [salvo] = pagina.host.salvos;
    assert.equal(salvo.caminho, '/home/ana/aula.pptx');
    const relido = await lerNoEditor(pagina, Buffer.from(salvo.bytes).toString('base64'));
    assert.deepEqual(textosDosSlides(relido), textosDosSlides(await dados(pagina)));

    await pagina.getByRole('button', { name: 'Salvar como' }).click();
    await pagina.waitForFunction(() => window.__gravado);
    assert.equal(await pagina.evaluate(() => window.__sugerido), 'aula.pptx');
    assert.equal(pagina.host.salvos.length, 1);
    assert.equal(await pagina.locator('#nome').inputValue(), 'escolhido.pptx');
  } finally {
    await pagina.fechar();
  }
});

test('opening a file that is not a presentation shows why and keeps the current one', async () => {
  const picker = `window.showOpenFilePicker = async () => [{ getFile: async () => new File([new TextEncoder().encode('não sou zip')], 'ruim.pptx') }];`;
  const pagina = await abrirEditor({ antes: [PONTE_FALSA, picker] });
  try {
    const antes = await dados(pagina);
    await pagina.keyboard.press('Control+o');
    // The package's own sentence, as it stands.
    await pagina.waitForFunction(() => document.getElementById('aviso')?.textContent
      === 'O arquivo não é uma apresentação do PowerPoint: o conteúdo é de outro tipo.');
    assert.deepEqual(await dados(pagina), antes);
  } finally {
    await pagina.fechar();
  }
});

test('a 4:3 file opens 960 x 720 through the picker, names the file and prints its text in the slide\'s proportion', async () => {
  const pagina = await abrirEditor({ antes: [PONTE_FALSA, SEM_PICKERS, 'window.__qelSemImprimir = true;'] });
  try {
    // A 4:3 package written by the writer library with its own 4:3 layout.
    const escolha = pagina.waitForEvent('filechooser');
    const bytes = await pagina.evaluate(async () => {
      const { PptxGenJS } = await import('/office/pacotes/apresentacao.js');
      const pptx = new PptxGenJS();
      pptx.layout = 'LAYOUT_4x3';
      pptx.addSlide().addText('Quadrado', { x: 1, y: 1, w: 4, h: 1, fontSize: 30 });
      return Array.from(await pptx.write({ outputType: 'uint8array' }));
    });
    await pagina.getByRole('button', { name: 'Abrir' }).click();
    await (await escolha).setFiles({ name: 'quadrado.pptx', mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
    await pagina.waitForFunction(() => window.__qelTeste.dados().pageSize.height === 720);
    const d = await dados(pagina);
    assert.deepEqual(textosDosSlides(d), [['Quadrado']]);
    const [el] = Object.values(d.body.pages[d.body.pageOrder[0]].pageElements);
    assert.deepEqual([el.left, el.top, el.width, el.height, el.richText.fs], [96, 96, 384, 96, 30]);
    assert.equal(await pagina.locator('#nome').inputValue(), 'quadrado.pptx');
    assert.equal(await textoAviso(pagina), 'Aberto: quadrado.pptx');
    // 30 pt of a slide 10 in (720 pt) wide, on a page 297 mm wide.
    await pagina.keyboard.press('Control+p');
    await pagina.waitForFunction(() => window.__qelImpressao);
    const { corpo } = await pagina.evaluate(() => window.__qelImpressao);
    assert.match(corpo, new RegExp(`font-size:${(30 / 720 * 297).toFixed(2)}mm;`));
  } finally {
    await pagina.fechar();
  }
});

test('a shape brought to the front in the editor is on top in the saved file', async () => {
  const pagina = await abrirEditor();
  try {
    const b64 = await pagina.evaluate(async () => {
      const { PptxGenJS } = await import('/office/pacotes/apresentacao.js');
      const pptx = new PptxGenJS();
      const slide = pptx.addSlide();
      slide.addText('Embaixo', { x: 1, y: 1, w: 4, h: 1, fontSize: 30 });
      slide.addText('Em cima', { x: 1.5, y: 1.2, w: 4, h: 1, fontSize: 30 });
      pptx.addSlide().addText('Outro slide', { x: 1, y: 1, w: 4, h: 1 });
      const bytes = await pptx.write({ outputType: 'uint8array' });
      await window.__qelTeste.importar(bytes);
      let s = '';
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    });
    // What the editor's arrange panel does for "to the front".
    await comandoDoEditor(pagina, 'slide.operation.update-element', (d) => {
      const elementos = Object.values(d.body.pages[d.body.pageOrder[0]].pageElements);
      const embaixo = elementos.find((e) => e.richText?.text === 'Embaixo');
      return { unitId: d.id, oKey: embaixo.id, props: { zIndex: Math.max(...elementos.map((e) => e.zIndex)) + 1 } };
    });
    const salvo = await exportado(pagina);
    const antes = await lerPartes(Buffer.from(b64, 'base64'));
    const depois = await lerPartes(Buffer.from(salvo, 'base64'));
    const slide = new TextDecoder().decode(depois.get('ppt/slides/slide1.xml'));
    assert.ok(slide.indexOf('>Em cima<') >= 0 && slide.indexOf('>Em cima<') < slide.indexOf('>Embaixo<'), slide);
    const mudaram = [...antes.keys()].filter((n) => !Buffer.from(antes.get(n)).equals(Buffer.from(depois.get(n))));
    assert.deepEqual(mudaram, ['ppt/slides/slide1.xml']);
    assert.equal(await status(pagina), 'Alterações não salvas');
  } finally {
    await pagina.fechar();
  }
});

test('a rectangle and a text the editor inserts keep their colours when saved, in a new file and in an opened one', async () => {
  const pagina = await abrirEditor();
  try {
    for (const aberto of [false, true]) {
      if (aberto) {
        await pagina.evaluate(async () => {
          const { PptxGenJS } = await import('/office/pacotes/apresentacao.js');
          const pptx = new PptxGenJS();
          pptx.addSlide().addText('Um slide', { x: 1, y: 1, w: 4, h: 1 });
          await window.__qelTeste.importar(await pptx.write({ outputType: 'uint8array' }));
        });
      }
      // What the editor's own buttons do.
      for (const id of ['slide.operation.insert-float-shape.rectangle', 'slide.operation.add-text']) {
        await comandoDoEditor(pagina, id, (d) => ({ unitId: d.id }));
      }
      const cores = await pagina.evaluate(() => {
        const d = window.__qelTeste.dados();
        const els = Object.values(d.body.pages[d.body.pageOrder[0]].pageElements);
        return [els.find((e) => e.type === 0).shape.shapeProperties.shapeBackgroundFill.rgb, els.find((e) => e.richText?.text === 'A New Text').richText.cl.rgb];
      });
      const partes = await lerPartes(Buffer.from(await exportado(pagina), 'base64'));
      const slide = new TextDecoder().decode(partes.get('ppt/slides/slide1.xml'));
      const caso = `${aberto ? 'opened' : 'new'} file, the editor's ${cores}`;
      assert.match(slide, /<a:solidFill><a:srgbClr val="0000FF"\/><\/a:solidFill>/, caso);
      assert.match(slide, /<a:srgbClr val="333333"\/>[^]*>A New Text</, caso);
    }
  } finally {
    await pagina.fechar();
  }
});

test('printing: one landscape page per slide, in the slide\'s proportion, texts escaped', async () => {
  const receita = { titulo: 'Impressão', slides: [{ titulo: '<b>capa</b>', topicos: ['sub'] }, { titulo: 'Dois', topicos: ['a'] }] };
  const pagina = await abrirEditor({ sufixo: '#receita=' + encodeURIComponent(JSON.stringify(receita)), antes: [PONTE_FALSA, 'window.__qelSemImprimir = true;'] });
  try {
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 2);
    await pagina.keyboard.press('Control+p');
    await pagina.waitForFunction(() => window.__qelImpressao);
    const { corpo, paisagem } = await pagina.evaluate(() => window.__qelImpressao);
    assert.equal(paisagem, true);
    const paginas = corpo.match(/<div class="pagina"[^>]*>/g);
    assert.equal(paginas.length, 2);
    for (const p of paginas) assert.match(p, /width:297mm;height:167\.06mm;/);
    assert.match(paginas[0], /background:#FFFFFF/);
    assert.ok(corpo.includes('&lt;b&gt;capa&lt;/b&gt;'));
    assert.ok(!corpo.includes('<b>capa'));
    // The cover's full-slide rectangle, and the title at (80, 170) 800 x 110 in 44 px of a 960 px slide.
    assert.match(corpo, /left:0\.000%;top:0\.000%;width:100\.000%;height:100\.000%;transform:rotate\(0deg\);background:#1A1A2E;border-radius:0;/);
    assert.match(corpo, /left:8\.333%;top:31\.481%;width:83\.333%;height:20\.370%;transform:rotate\(0deg\);font-size:13\.61mm;font-weight:bold;font-style:normal;color:#FFFFFF;white-space:pre-wrap;line-height:1\.2;/);
  } finally {
    await pagina.fechar();
  }
});

// The slide's box on the page, found by the ink of a background colour no element uses.
const FUNDO_DE_PROVA = [0x21, 0xC8, 0x5A];
async function caixaDoSlide(pagina) {
  let caixa = null;
  for (let i = 0, antes = null; i < 100; i++, antes = caixa) {
    caixa = await ondeEstaCor(pagina, FUNDO_DE_PROVA);
    // Until the editor's canvas has its size, the largest canvas is the slide's picture in the list.
    if (caixa && antes && caixa.largura > 300 && JSON.stringify(caixa) === JSON.stringify(antes)) return caixa;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  return caixa;
}

// Shows a presentation of one slide of `altura` (on 960) with the background FUNDO_DE_PROVA.
const mostrarDeProva = (pagina, altura) => pagina.evaluate(async ([h, cor]) => {
  const m = await import('/office/apresentacao/editor.js');
  const d = await import('/office/apresentacao/dados.js');
  const slide = d.novoSlide([d.elementoTexto({ texto: 'canto', left: 0, top: 0, width: 200, height: 40 })], cor);
  m.mostrarApresentacao(d.apresentacaoDe([slide], { altura: h }));
}, [altura, '#21C85A']);

test('the whole slide fits beside the slide list, 16:9 and 4:3, at any window size, and again on resize', async () => {
  const pagina = await abrirEditor();
  try {
    for (const altura of [540, 720]) {
      await pagina.setViewportSize({ width: 1280, height: 800 });
      await mostrarDeProva(pagina, altura);
      for (const [largura, alturaJanela] of [[1280, 800], [900, 640], [1600, 1000], [1280, 500]]) {
        const caso = `${altura === 540 ? '16:9' : '4:3'} at ${largura}x${alturaJanela}`;
        await pagina.setViewportSize({ width: largura, height: alturaJanela });
        await pagina.waitForFunction(([w, h]) => {
          const c = [...document.querySelectorAll('#editor canvas')].sort((x, y) => y.width * y.height - x.width * x.height)[0];
          const r = c?.getBoundingClientRect();
          return r && Math.abs(r.right - w) < 2 && Math.abs(r.bottom - h) < 2;
        }, [largura, alturaJanela]);
        // The canvas can have its size before the editor has fitted the slide to it (and, right after a new
        // presentation, before the new editor has put in its own canvas and slide list).
        await pagina.waitForFunction(() => document.querySelector('#editor aside canvas') && window.__qelTeste.encaixado());
        const caixa = await caixaDoSlide(pagina);
        assert.ok(caixa, caso);
        const { lista, tela } = await pagina.evaluate(() => {
          const [c, miniatura] = [...document.querySelectorAll('#editor canvas')].sort((x, y) => y.width * y.height - x.width * x.height);
          const r = c.getBoundingClientRect();
          // The slide list: the scrolling column that holds the slides' pictures.
          let l = miniatura;
          while (l && getComputedStyle(l).overflowY !== 'auto') l = l.parentElement;
          return { lista: l ? l.getBoundingClientRect().right : -1, tela: { x: r.left, y: r.top, right: r.right, bottom: r.bottom } };
        });
        // Inside the canvas, which itself starts where the slide list ends.
        assert.ok(tela.x >= lista - 1, `${caso}: canvas at ${tela.x}, list ends at ${lista}`);
        assert.ok(caixa.x >= tela.x && caixa.y >= tela.y, `${caso}: slide at ${caixa.x},${caixa.y}`);
        assert.ok(caixa.x + caixa.largura <= tela.right && caixa.y + caixa.altura <= tela.bottom,
          `${caso}: slide ends at ${caixa.x + caixa.largura},${caixa.y + caixa.altura}, canvas at ${tela.right},${tela.bottom}`);
        // As large as fits: one side spans the canvas but for the margins, in the slide's proportion.
        const folgaX = tela.right - tela.x - caixa.largura;
        const folgaY = tela.bottom - tela.y - caixa.altura;
        assert.ok(Math.min(folgaX, folgaY) <= 2 * 24 + 4, `${caso}: ${folgaX} and ${folgaY} left over`);
        assert.ok(Math.abs(caixa.largura / caixa.altura - 960 / altura) < 0.03, `${caso}: proportion ${caixa.largura / caixa.altura}`);
        // Centred.
        assert.ok(Math.abs((caixa.x - tela.x) - (tela.right - caixa.x - caixa.largura)) <= 3, `${caso}: not centred across`);
        assert.ok(Math.abs((caixa.y - tela.y) - (tela.bottom - caixa.y - caixa.altura)) <= 3, `${caso}: not centred down`);
      }
    }
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('a file that replaces the shown one right after the canvas changed size leaves nothing running behind', async () => {
  const pagina = await abrirEditor();
  try {
    await pagina.setViewportSize({ width: 1280, height: 800 });
    const b64 = await exportado(pagina);
    // The window changes size and, before the editor has drawn the list's pictures again, a file comes in.
    for (const [largura, altura] of [[1100, 700], [1280, 800], [1000, 640]]) {
      await pagina.setViewportSize({ width: largura, height: altura });
      await pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      await pagina.evaluate(async (b) => window.__qelTeste.importar(Uint8Array.from(atob(b), (c) => c.charCodeAt(0))), b64);
    }
    // The editor done with the last file: fitted to the canvas and drawn, with what the other sizes started over.
    await pagina.waitForFunction(() => window.__qelTeste.encaixado(), null, { timeout: 30000 });
    await pagina.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    assert.deepEqual(pagina.erros, []);
    assert.deepEqual(textosDosSlides(await dados(pagina)), [['Título da apresentação', 'Subtítulo']]);
  } finally {
    await pagina.fechar();
  }
});

test('the slide list asking for its pictures before the slide\'s render exists is nothing to do, not an error', async () => {
  // Its first render can come before the slide's own (a loaded machine, a file shown right after another).
  const pagina = await abrirEditor();
  try {
    const resultado = await pagina.evaluate(async () => {
      const { SetSlidePageThumbOperation } = await import('/office/pacotes/apresentacao.js');
      try {
        return await window.__qelTeste.comando(SetSlidePageThumbOperation.id, { unitId: 'ainda-sem-render' });
      } catch (e) {
        return String(e);
      }
    });
    assert.equal(resultado, true);
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

test('the slide list draws each slide in the slide\'s proportion, 16:9 and 4:3', async () => {
  const pagina = await abrirEditor();
  try {
    await pagina.setViewportSize({ width: 1280, height: 800 });
    for (const altura of [540, 720]) {
      await mostrarDeProva(pagina, altura);
      const proporcao = 960 / altura;
      // The picture in the list: its canvas's box, and where the slide's background colour is drawn in it.
      const medir = () => pagina.evaluate(([cr, cg, cb]) => {
        const canvas = document.querySelector('#editor aside canvas');
        const ctx = canvas?.getContext('2d');
        if (!ctx || !canvas.width || !canvas.height) return null;
        const { width: w, height: h } = canvas;
        const px = ctx.getImageData(0, 0, w, h).data;
        let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
        for (let y = 0; y < h; y++) {
          for (let x = 0; x < w; x++) {
            const i = (y * w + x) * 4;
            if (Math.abs(px[i] - cr) <= 8 && Math.abs(px[i + 1] - cg) <= 8 && Math.abs(px[i + 2] - cb) <= 8) {
              x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
            }
          }
        }
        const r = canvas.getBoundingClientRect();
        return x1 < 0 ? null : { caixa: r.width / r.height, tinta: (x1 - x0 + 1) / (y1 - y0 + 1), largura: r.width, cobre: (x1 - x0 + 1) / w };
      }, FUNDO_DE_PROVA);
      let m = null;
      for (let i = 0; i < 60 && !(m && Math.abs(m.tinta / proporcao - 1) < 0.03); i++) {
        await pagina.waitForTimeout(100);
        m = await medir();
      }
      const caso = altura === 540 ? '16:9' : '4:3';
      assert.ok(m, `${caso}: the slide is drawn in the list`);
      assert.ok(Math.abs(m.caixa / proporcao - 1) < 0.03, `${caso}: the picture's box is ${m.caixa}, the slide ${proporcao}`);
      assert.ok(Math.abs(m.tinta / proporcao - 1) < 0.03, `${caso}: the slide is drawn ${m.tinta}, the slide is ${proporcao}`);
      // As wide as the list's column allows, and the slide fills its picture.
      assert.ok(m.largura > 190 && m.cobre > 0.95, `${caso}: ${JSON.stringify(m)}`);
    }
    if (process.env.QEL_CAPTURAS) await pagina.screenshot({ path: `${process.env.QEL_CAPTURAS}/apresentacao-miniatura-4x3.png` });
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

// Every 2D canvas draw of the page, counted from before the editor loads.
const CONTAR_DESENHOS = `(() => {
  window.__desenhos = 0;
  for (const nome of ['clearRect', 'fillRect', 'fillText', 'drawImage']) {
    const original = CanvasRenderingContext2D.prototype[nome];
    CanvasRenderingContext2D.prototype[nome] = function (...args) { window.__desenhos++; return original.apply(this, args); };
  }
})();`;
// Waits (15 s of the page's time at most) until `quadros` animation frames in a row went by with nothing drawn;
// gives whether they did.
const semDesenharPor = (pagina, quadros) => pagina.evaluate((n) => new Promise((ok) => {
  const fim = performance.now() + 15000;
  let visto = window.__desenhos;
  let quietos = 0;
  const quadro = () => {
    if (window.__desenhos !== visto) { visto = window.__desenhos; quietos = 0; } else if (++quietos >= n) return ok(true);
    if (performance.now() > fim) return ok(false);
    requestAnimationFrame(quadro);
  };
  requestAnimationFrame(quadro);
}), quadros);

test('an open presentation draws nothing while nothing changes, and draws again for a change', async () => {
  const pagina = await abrirEditor({ sufixo: '#receita=' + encodeURIComponent(JSON.stringify(RECEITA)), antes: [PONTE_FALSA, CONTAR_DESENHOS] });
  try {
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 2);
    // Once its slides and their pictures in the list are drawn, the editor is still: a second of frames in a row
    // without a draw (it drew again at every frame before, for as long as it was open).
    assert.ok(await semDesenharPor(pagina, 60), `still drawing: ${await pagina.evaluate(() => window.__desenhos)} draws`);
    const antes = await pagina.evaluate(() => window.__desenhos);
    await pagina.getByText('Novo slide', { exact: true }).click();
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 3);
    await pagina.waitForFunction((n) => window.__desenhos > n, antes);
    assert.ok(await semDesenharPor(pagina, 60), 'still drawing after the new slide');
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});

// At rest the presentation asks for fewer than 10 frames in 120 (every one before).
const esperarDescanso = (pagina) => esperarDescansoDe(pagina, 10);

test('an open presentation stops asking for frames once still, and a new slide is drawn all the same', async () => {
  const pagina = await abrirEditor({ sufixo: '#receita=' + encodeURIComponent(JSON.stringify(RECEITA)), antes: [PONTE_FALSA, CONTAR_DESENHOS, CONTAR_QUADROS] });
  try {
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 2);
    // It asked for one at every frame before, for as long as it was open.
    const parada = await esperarDescanso(pagina);
    assert.ok(parada < 10, `a still presentation asked for ${parada} frames in 120`);
    const antes = await pagina.evaluate(() => window.__desenhos);
    await pagina.getByText('Novo slide', { exact: true }).click();
    await pagina.waitForFunction(() => window.__qelTeste.dados().body.pageOrder.length === 3);
    // The new slide and its picture in the list are drawn by an engine that was resting.
    await pagina.waitForFunction((n) => window.__desenhos > n + 20, antes);
    assert.ok(await esperarDescanso(pagina) < 10, 'the presentation did not rest again after the new slide');
    assert.deepEqual(pagina.erros, []);
  } finally {
    await pagina.fechar();
  }
});
