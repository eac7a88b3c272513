// Opens the office page (office/index.html) in Chromium for page tests, with a stand-in for its host and, if
// asked, a stand-in editor module.
//
// The host stand-in gives the page window.chrome.webview.postMessage: every text posted lands in
// window.__postados, and a request "qel-office:{...}" is answered by window.__ponteOffice[op] when there is one
// (a function of the request giving {dados} or {erro}, or a promise of it; undefined leaves the request pending so
// the test can answer with window.__qelOffice itself).
//
// The stand-in editor (editorFalso) is served in place of documento.js, planilha.js and apresentacao.js: it keeps
// every call in window.__editor, binds the shortcuts to save/open/print, and installs the AI edit bar whose
// `aplicar`/`desfazer` are recorded too.
import { abrirPagina, pararRelogio } from './servidor.mjs';

export const EDITOR_FALSO = `
import { atalhosOffice, salvarArquivo, escolherArquivo, imprimirPaginas, caixaDePedido, botaoOffice, TIPOS_IA, estado } from './nucleo.js';
const extensao = { doc: 'docx', planilha: 'xlsx', apresentacao: 'pptx' }[estado.tipo];
window.__editor = [];
export function iniciar(container) {
  window.__editor.push(['iniciar', container.id]);
  botaoOffice('Salvar', 'salvar', () => salvarArquivo(new Uint8Array([1, 2, 3]), extensao), { principal: true, titulo: 'Salvar' });
  atalhosOffice({
    salvar: (comoNovo) => { window.__salvou = salvarArquivo(new Uint8Array([1, 2, 3]), extensao, comoNovo); },
    abrir: async () => { window.__abriu = await escolherArquivo(extensao); },
    imprimir: () => imprimirPaginas('<div class="pagina">1</div><div class="pagina">2</div>', { titulo: 'x' }),
  });
  caixaDePedido({
    tipo: TIPOS_IA[estado.tipo],
    estado: () => ({ texto: 'estado atual' }),
    aplicar: async (acoes) => { window.__editor.push(['aplicar', acoes]); },
    desfazer: () => { window.__editor.push(['desfazer']); },
  });
}
export function abrirArquivo(bytes, nome) { window.__editor.push(['abrirArquivo', Array.from(bytes), nome]); }
export function deReceita(receita) { window.__editor.push(['deReceita', receita]); }
`;

export const PONTE = `(() => {
  window.__postados = [];
  window.__ponteOffice = {};
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(texto) {
      window.__postados.push(texto);
      if (!String(texto).startsWith('qel-office:')) return;
      const pedido = JSON.parse(String(texto).slice('qel-office:'.length));
      const h = window.__ponteOffice[pedido.op];
      if (!h) return;
      Promise.resolve().then(() => h(pedido)).then((r) => { if (r !== undefined) window.__qelOffice({ id: pedido.id, ...r }); });
    },
  };
})();`;

// Opens office/index.html with `busca` (e.g. '?tipo=planilha') and `fragmento`; `guardado` seeds local storage;
// `ponte` false leaves the page without a host; `semPicker` removes the file-system pickers; `relogio` installs
// Playwright's fake clock (paused) before the page loads.
export async function abrirOffice(navegador, servidor, {
  busca = '?tipo=doc', fragmento = '', guardado = {}, ponte = true, editorFalso = true, semEditor = false, semPicker = false,
  relogio = false,
  antes = [],
} = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const scripts = [semente, ...(ponte ? [PONTE] : []), ...antes];
  if (semPicker) scripts.push('delete window.showSaveFilePicker; delete window.showOpenFilePicker;');
  const pagina = await abrirPagina(navegador, servidor, { antes: scripts });
  if (editorFalso) {
    await pagina.route(/\/office\/(documento|planilha|apresentacao)\.js$/, (r) =>
      r.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: EDITOR_FALSO }));
  }
  // An editor module that cannot be fetched, whichever editors exist in the tree.
  if (semEditor) await pagina.route(/\/office\/(documento|planilha|apresentacao)\.js$/, (r) => r.fulfill({ status: 404, body: '' }));
  if (relogio) {
    await pararRelogio(pagina, new Date('2026-12-16T12:00:01Z'));
  }
  await pagina.goto(`${servidor.url}/office/index.html${busca}${fragmento}`);
  if (relogio) await pagina.clock.runFor(20);
  return pagina;
}

// The office requests the page posted, parsed.
export const pedidosOffice = (pagina) => pagina.evaluate(() => window.__postados
  .filter((t) => t.startsWith('qel-office:')).map((t) => JSON.parse(t.slice('qel-office:'.length))));

// Waits until the editor stand-in has been started (the page's start-up reached its third step).
export const esperarEditor = (pagina) => pagina.waitForFunction(() => window.__editor && window.__editor.length > 0);
