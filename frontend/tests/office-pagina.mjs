// Opens the office page (office/index.html) in Chromium for page tests, with a stand-in for its host and, if
// asked, a stand-in editor module.
//
// The host stand-in gives the page window.chrome.webview.postMessage: every text posted lands in
// window.__postados, and a request "qel-office:{...}" is answered by window.__ponteOffice[op] when there is one
// (a function of the request giving {dados} or {erro}, or a promise of it; undefined leaves the request pending so
// the test can answer with window.__qelOffice itself). Without one, `ler` and `gravar` go to the file host below
// when the page was opened with `arquivos`.
//
// The file host (HostDeArquivos) plays the host's side of the transfers that carry a file's bytes: it holds files by
// path, answers `ler` and `gravar` with a transfer's address, serves a read's bytes and takes a save's pieces
// (POST …?de=n) on the page's own server, as the real host does on our scheme; a test can hold or refuse a piece,
// or hold its answer after the file was replaced. It keeps the tab's recovery copies too (recuperacao_gravar, as
// `gravar` but into `copias` by the file's path, '' for a document of no file; recuperacao_apagar; recuperacao_ler of a
// copy the test put in `copiasLiberadas`), never in `arquivos`. Like the real host it answers a save's headway (GET …?progresso:
// `progresso`, which a test moves on) and a cancel (POST …?cancelar): a save cancelled before its last piece is
// taken never replaces the file, and a save that is over keeps its outcome for a late cancel.
//
// The stand-in editor (editorFalso) is served in place of each editor's module (its editor.js): it keeps
// every call in window.__editor, binds the shortcuts to save/open/print and the file as it is now (the file it makes
// holds the bytes 1, 2, 3, or window.__conteudo when the test set it: what an edit would change), and installs the AI edit bar whose
// `aplicar`/`desfazer` are recorded too. Its abrirArquivo gives what window.__aoAbrir(bytes, nome) gives, when the
// test set one; its end of set-up (pronto) waits for window.__prontoEditor, when the test set one.
import { createHash } from 'node:crypto';
import { abrirPagina, pararRelogio } from './servidor.mjs';

export class HostDeArquivos {
  constructor(arquivos = {}) {
    this.arquivos = new Map(Object.entries(arquivos).map(([c, b]) => [c, Buffer.from(b)]));
    // Every file written whole, in order: {caminho, bytes (array), guardarOriginal, original}.
    this.salvos = [];
    // Every piece that came: {de, bytes}.
    this.pedacos = [];
    // The most a piece may carry, as the host says in its answer to `gravar`.
    this.pedaco = 8 * 1024 * 1024;
    // (pedaco) => undefined to take it, a promise to hold its answer until it settles, or {status, erro} to refuse it.
    this.antesDoPedaco = null;
    // (pedaco) => a promise to hold the answer to the last piece, once the file was replaced, until it settles.
    this.depoisDoPedaco = null;
    // (pedido) => a promise to hold the answer to a cancel until it settles.
    this.antesDoCancelar = null;
    // What a look at a save's headway answers; every cancel and every look that came: {token, op}.
    this.progresso = 0;
    this.consultas = [];
    // The page's time-out given with a save's address (none: the page's own).
    this.prazo = undefined;
    this.transferencias = new Map();
    this.ultimo = 0;
    // The recovery copies by the file's path: {bytes (array), nome, tipo}; every drop asked, by path; the copies a
    // page may read, by id: {caminho, nome, bytes}.
    this.copias = new Map();
    this.copiasApagadas = [];
    this.copiasLiberadas = new Map();
  }

  static nomeDe(caminho) { return caminho.split('/').filter(Boolean).at(-1) || ''; }

  responder(pedido) {
    const token = `t${++this.ultimo}`;
    const endereco = `/servico/office/${token}`;
    if (pedido.op === 'recuperacao_ler') {
      const c = this.copiasLiberadas.get(pedido.copia);
      if (!c) return { erro: 'cópia de recuperação não liberada' };
      this.transferencias.set(token, { tipo: 'ler', bytes: Buffer.from(c.bytes) });
      return { dados: { nome: c.nome, tamanho: c.bytes.length, endereco, caminho: c.caminho } };
    }
    const copia = pedido.op === 'recuperacao_gravar' || pedido.op === 'recuperacao_apagar';
    if (pedido.op !== 'ler' && pedido.op !== 'gravar' && !copia) return undefined;
    if (!this.arquivos.has(pedido.caminho) && !(copia && pedido.caminho === '')) return { erro: 'arquivo não liberado' };
    if (pedido.op === 'recuperacao_apagar') {
      this.copias.delete(pedido.caminho);
      this.copiasApagadas.push(pedido.caminho);
      return { dados: null };
    }
    if (pedido.op === 'ler') {
      this.transferencias.set(token, { tipo: 'ler', caminho: pedido.caminho });
      return { dados: { nome: HostDeArquivos.nomeDe(pedido.caminho), tamanho: this.arquivos.get(pedido.caminho).length, endereco } };
    }
    if (!Number.isSafeInteger(pedido.tamanho) || pedido.tamanho < 0) return { erro: 'tamanho inválido' };
    if (!/^[0-9a-f]{64}$/.test(pedido.sha256 ?? '')) return { erro: 'resumo do arquivo inválido' };
    this.transferencias.set(token, {
      tipo: 'gravar', caminho: pedido.caminho, tamanho: pedido.tamanho, sha256: pedido.sha256, guardarOriginal: pedido.guardarOriginal === true,
      partes: [], recebidos: 0, copia: copia ? { nome: pedido.nome, tipo: pedido.tipo } : null,
    });
    return { dados: { endereco, pedaco: this.pedaco, ...(this.prazo === undefined ? {} : { prazo: this.prazo }) } };
  }

  async transferir(rota) {
    const pedido = rota.request();
    const url = new URL(pedido.url());
    const token = url.pathname.slice('/servico/office/'.length);
    const t = this.transferencias.get(token);
    // A request the page gave up on (aborted) may be gone by the time its answer is ready.
    const json = (status, corpo) => rota.fulfill({ status, contentType: 'application/json', body: JSON.stringify(corpo) }).catch(() => {});
    const consulta = [...url.searchParams.keys()];
    if (consulta.includes('progresso') || consulta.includes('cancelar')) {
      const op = consulta.includes('cancelar') ? 'cancelar' : 'progresso';
      this.consultas.push({ token, op });
      if (!t || t.tipo !== 'gravar' || (op === 'cancelar') !== (pedido.method() === 'POST')) {
        return json(404, { erro: 'transferência desconhecida ou vencida' });
      }
      if (op === 'progresso') return json(200, { progresso: this.progresso });
      if (this.antesDoCancelar) await this.antesDoCancelar(pedido);
      if (t.desfecho === 'salvo') return json(200, { ok: true, original: t.original });
      t.desfecho ??= 'cancelado';
      return json(200, { cancelado: true });
    }
    if (!t || t.desfecho) return json(404, { erro: 'transferência desconhecida ou vencida' });
    if (t.tipo === 'ler') {
      this.transferencias.delete(token);
      return rota.fulfill({ status: 200, contentType: 'application/octet-stream', body: t.bytes ?? this.arquivos.get(t.caminho) });
    }
    const de = Number(url.searchParams.get('de'));
    const bytes = pedido.postDataBuffer() || Buffer.alloc(0);
    // Every piece that came, with the status it was answered (once it was).
    const pedaco = { de, bytes: [...bytes], status: undefined };
    this.pedacos.push(pedaco);
    const antes = this.antesDoPedaco && await this.antesDoPedaco(pedaco);
    const responder = (status, corpo) => {
      pedaco.status = status;
      return json(status, corpo);
    };
    const terminar = (desfecho, status, corpo) => {
      t.desfecho ??= desfecho;
      return responder(status, corpo);
    };
    if (antes && antes.status) return terminar('falhou', antes.status, { erro: antes.erro });
    // The page gave the save up while this piece was on its way: it replaces nothing.
    if (t.desfecho) return responder(409, { erro: 'o salvamento foi cancelado' });
    if (de !== t.recebidos) return terminar('falhou', 409, { erro: 'um pedaço do arquivo veio fora de ordem' });
    t.partes.push(bytes);
    t.recebidos += bytes.length;
    if (t.recebidos < t.tamanho) return responder(200, { recebidos: t.recebidos });
    const novo = Buffer.concat(t.partes);
    if (createHash('sha256').update(novo).digest('hex') !== t.sha256) {
      return terminar('falhou', 500, { erro: 'o arquivo chegou diferente do que a página enviou' });
    }
    if (t.copia) {
      this.copias.set(t.caminho, { bytes: [...novo], ...t.copia });
      t.desfecho = 'salvo';
      return responder(200, { ok: true, original: null });
    }
    let original = null;
    if (t.guardarOriginal) {
      const nome = HostDeArquivos.nomeDe(t.caminho);
      const ponto = nome.lastIndexOf('.');
      original = `${nome.slice(0, ponto)} (original)${nome.slice(ponto)}`;
    }
    this.arquivos.set(t.caminho, novo);
    this.salvos.push({ caminho: t.caminho, bytes: [...novo], guardarOriginal: t.guardarOriginal, original });
    t.desfecho = 'salvo';
    t.original = original;
    if (this.depoisDoPedaco) await this.depoisDoPedaco(pedaco);
    return responder(200, { ok: true, original });
  }
}

export const EDITOR_FALSO = `
import { atalhosOffice, salvarArquivo, escolherArquivo, imprimirPaginas, caixaDePedido, botaoOffice, TIPOS_IA, estado } from '../comum/nucleo.js';
const extensao = { doc: 'docx', planilha: 'xlsx', apresentacao: 'pptx' }[estado.tipo];
window.__editor = [];
const conteudo = () => new Uint8Array(window.__conteudo || [1, 2, 3]);
export function iniciar(container) {
  window.__editor.push(['iniciar', container.id]);
  botaoOffice('Salvar', 'salvar', () => salvarArquivo(conteudo(), extensao), { principal: true, titulo: 'Salvar' });
  atalhosOffice({
    salvar: (comoNovo) => { window.__salvou = salvarArquivo(conteudo(), extensao, comoNovo); },
    abrir: async () => { window.__abriu = await escolherArquivo(extensao); },
    imprimir: () => imprimirPaginas('<div class="pagina">1</div><div class="pagina">2</div>', { titulo: 'x' }),
    exportar: () => conteudo(),
  });
  caixaDePedido({
    tipo: TIPOS_IA[estado.tipo],
    estado: () => ({ texto: 'estado atual' }),
    aplicar: async (acoes) => { window.__editor.push(['aplicar', acoes]); },
    desfazer: () => { window.__editor.push(['desfazer']); },
  });
}
export function abrirArquivo(bytes, nome) {
  window.__editor.push(['abrirArquivo', Array.from(bytes), nome]);
  return window.__aoAbrir ? window.__aoAbrir(bytes, nome) : undefined;
}
export function deReceita(receita) { window.__editor.push(['deReceita', receita]); }
// The editor's end of set-up: at once, or when the promise window.__prontoEditor (if the test set one) settles.
export function pronto() { return window.__prontoEditor; }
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
      const h = window.__ponteOffice[pedido.op] || (window.__hostOffice && ((p) => window.__hostOffice(p)));
      if (!h) return;
      Promise.resolve().then(() => h(pedido)).then((r) => { if (r !== undefined) window.__qelOffice({ id: pedido.id, ...r }); });
    },
  };
})();`;

// Opens office/index.html with `busca` (e.g. '?tipo=planilha') and `fragmento`; `guardado` seeds local storage;
// `ponte` false leaves the page without a host; `semPicker` removes the file-system pickers; `relogio` installs
// Playwright's fake clock (paused) before the page loads; `arquivos` (path → bytes) starts a file host, which the
// page gets as `pagina.host`, with `copiasLiberadas` (id → {caminho, nome, bytes}) the recovery copies it lets the
// page read; `rotas` ([address pattern, handler] pairs) are routed before the page loads.
export async function abrirOffice(navegador, servidor, {
  busca = '?tipo=doc', fragmento = '', guardado = {}, ponte = true, editorFalso = true, semEditor = false, semPicker = false,
  relogio = false, arquivos = null, copiasLiberadas = {},
  antes = [], rotas = [],
} = {}) {
  const semente = `(() => { for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const scripts = [semente, ...(ponte ? [PONTE] : []), ...antes];
  if (semPicker) scripts.push('delete window.showSaveFilePicker; delete window.showOpenFilePicker;');
  const pagina = await abrirPagina(navegador, servidor, { antes: scripts });
  if (arquivos) {
    const host = new HostDeArquivos(arquivos);
    for (const [id, c] of Object.entries(copiasLiberadas)) host.copiasLiberadas.set(id, c);
    pagina.host = host;
    await pagina.exposeFunction('__hostOffice', (pedido) => host.responder(pedido));
    await pagina.route(/\/servico\/office\//, (rota) => host.transferir(rota));
  }
  for (const [padrao, tratar] of rotas) await pagina.route(padrao, tratar);
  if (editorFalso) {
    await pagina.route(/\/office\/(documento|planilha|apresentacao)\/editor\.js$/, (r) =>
      r.fulfill({ status: 200, contentType: 'text/javascript; charset=utf-8', body: EDITOR_FALSO }));
  }
  // An editor module that cannot be fetched, whichever editors exist in the tree.
  if (semEditor) await pagina.route(/\/office\/(documento|planilha|apresentacao)\/editor\.js$/, (r) => r.fulfill({ status: 404, body: '' }));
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
