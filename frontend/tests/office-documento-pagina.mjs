import { abrirPagina } from './servidor.mjs';

// The office page on a document, for the document editor's tests: opened in Chromium from the test server, with
// the file pickers taken away (saving then goes to a download the test can read) and printing recorded only.
// `sufixo` goes after the page's address (more parameters, a fragment); `rotas` are [pattern, handler] pairs routed
// before the page loads (e.g. a stand-in for one of its files); `largura` and `altura` size the window.
export async function abrirDocumento(navegador, servidor, { antes = [], sufixo = '', rotas = [], largura, altura } = {}) {
  const pagina = await abrirPagina(navegador, servidor, {
    largura, altura,
    antes: [
      () => {
        delete window.showSaveFilePicker;
        delete window.showOpenFilePicker;
        window.__qelSemImprimir = true;
      },
      ...antes,
    ],
  });
  for (const [padrao, tratar] of rotas) await pagina.route(padrao, tratar);
  await pagina.goto(`${servidor.url}/office/index.html?tipo=doc${sufixo}`);
  await pagina.waitForFunction(() => window.__qelTeste, null, { timeout: 60000 });
  return pagina;
}

// Runs `fn` in the page with the document editor's modules: fn({ doc, blocos, html, acoes, formato, ler, gravar,
// pacote }, arg). The modules are the ones the page itself loaded (same addresses), so they share its editor.
export function noEditor(pagina, fn, arg) {
  return pagina.evaluate(async ([fonte, a]) => {
    const [doc, blocos, html, acoes, formato, ler, gravar, nucleo] = await Promise.all([
      import('/office/documento/editor.js'), import('/office/documento/blocos.js'), import('/office/documento/html.js'),
      import('/office/documento/acoes.js'), import('/office/documento/formato.js'),
      import('/office/documento/docx-ler.js'), import('/office/documento/docx-gravar.js'), import('/office/comum/nucleo.js'),
    ]);
    const pacote = await nucleo.carregarPacote('documento');
    // eslint-disable-next-line no-new-func
    const f = new Function(`return (${fonte})`)();
    return f({ doc, blocos, html, acoes, formato, ler, gravar, pacote }, a);
  }, [fn.toString(), arg]);
}

// An edit as a person makes it in the editor: `texto` put in the document data at `pos`, every later index moved.
export const INSERIR = `function inserir(dados, pos, texto) {
  const n = texto.length;
  const corpo = dados.body;
  corpo.dataStream = corpo.dataStream.slice(0, pos) + texto + corpo.dataStream.slice(pos);
  const mover = (r, campos) => { for (const c of campos) if (r[c] >= pos) r[c] += n; };
  for (const p of corpo.paragraphs || []) mover(p, ['startIndex']);
  for (const s of corpo.sectionBreaks || []) mover(s, ['startIndex']);
  for (const t of corpo.tables || []) mover(t, ['startIndex', 'endIndex']);
  for (const b of corpo.customBlocks || []) mover(b, ['startIndex']);
  for (const c of corpo.customRanges || []) mover(c, ['startIndex', 'endIndex']);
  for (const t of corpo.textRuns || []) { if (t.st >= pos) t.st += n; if (t.ed > pos) t.ed += n; }
  return dados;
}`;
