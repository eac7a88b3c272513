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
      import('/office/documento.js'), import('/office/documento-blocos.js'), import('/office/documento-html.js'),
      import('/office/documento-acoes.js'), import('/office/documento-formato.js'),
      import('/office/documento-docx-ler.js'), import('/office/documento-docx-gravar.js'), import('/office/nucleo.js'),
    ]);
    const pacote = await nucleo.carregarPacote('documento');
    // eslint-disable-next-line no-new-func
    const f = new Function(`return (${fonte})`)();
    return f({ doc, blocos, html, acoes, formato, ler, gravar, pacote }, a);
  }, [fn.toString(), arg]);
}
