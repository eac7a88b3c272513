// The office page's state and its small helpers: notices, the changed flag, the file name, colours, escaping,
// the bar's buttons and the keyboard shortcuts.
// First of all the page's listeners: keys and clicks are put back in the order they were made before anything of the
// page (its shortcuts below, the close question, the editors) sees them.
import './ordem-das-entradas.js';
import { icone } from './icones.js';

// One per page: `alterado` unsaved changes; `handle` the picker's file handle (only one with the editor's
// extension); `caminho` the registered path of a file that came through the bridge; `noDisco` a promise of the
// SHA-256 of what that file holds on disk as far as the page knows (read or last written by it), or null;
// `guardarOriginal` the next save through the bridge that changes the file keeps it as it was beside it (a save will
// drop some of what it holds);
// `mudancas` counts the changes, so a save only marks as saved what it carried; `salvando` counts the saves on their
// way (from the moment one is asked for to the host's word that the file is written); `abrindo` is true while the page
// opens the registered file it was started on.
export const estado = {
  alterado: false, handle: null, caminho: null, noDisco: null, guardarOriginal: false, mudancas: 0, tipo: 'doc', salvando: 0, abrindo: false,
  // How many files the page has taken for its own (each open, from the host or the picker): a save whose content was
  // made from one file is never written as another's.
  aberturas: 0,
};

export const NOMES_PADRAO = {
  doc: 'Documento sem título',
  planilha: 'Planilha sem título',
  apresentacao: 'Apresentação sem título',
};

// The page's kind ids as the AI operations and recipes spell them.
export const TIPOS_IA = { doc: 'documento', planilha: 'planilha', apresentacao: 'apresentacao' };

// The file extension of each kind's editor.
export const EXTENSOES = { doc: 'docx', planilha: 'xlsx', apresentacao: 'pptx' };

const $ = (id) => document.getElementById(id);

export function escaparHtml(texto) {
  return String(texto ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

// "#RRGGBB"/"RRGGBB" -> "#RRGGBB" in capitals; eight digits carry alpha first; rgb()/rgba() with three decimal
// components; anything else gives undefined.
export function corHex(valor) {
  if (typeof valor !== 'string') return undefined;
  const t = valor.trim();
  let m = /^#?([0-9a-f]{6})$/i.exec(t);
  if (m) return '#' + m[1].toUpperCase();
  m = /^#?[0-9a-f]{2}([0-9a-f]{6})$/i.exec(t);
  if (m) return '#' + m[1].toUpperCase();
  m = /^rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*[\d.]+%?\s*)?\)$/i.exec(t);
  if (m) {
    const partes = m.slice(1, 4).map(Number);
    if (partes.some((n) => n > 255)) return undefined;
    return '#' + partes.map((n) => n.toString(16).padStart(2, '0')).join('').toUpperCase();
  }
  return undefined;
}

// A notice at the bottom of the page for `duracao` ms; a new notice replaces the one showing.
let avisoTimer = null;
export function aviso(texto, duracao = 2600) {
  let caixa = $('aviso');
  if (!caixa) {
    caixa = document.createElement('div');
    caixa.id = 'aviso';
    caixa.setAttribute('role', 'status');
    document.body.appendChild(caixa);
  }
  caixa.textContent = texto;
  caixa.classList.add('visivel');
  marcaDaPagina('qelAviso', texto);
  clearTimeout(avisoTimer);
  avisoTimer = setTimeout(() => {
    caixa.classList.remove('visivel');
    marcaDaPagina('qelAviso', '');
  }, duracao);
  return caixa;
}

// The host hears of every change of `alterado` ("qel-rascunho:1" or "0", as a site's typed form): a tab with unsaved
// changes is never put to sleep, since a sleep ends its page and the changes with it; a saved one may sleep. The
// office's own side hears it too ("qel-fechar:alterado" or "limpo"): while a tab holds unsaved changes the desktop's
// logout is held (src/office/fechar.hpp). Every change, and every edit, goes to the listeners (the recovery copy).
const ouvintesDeAlteracao = [];
export function aoMarcarAlterado(fn) {
  ouvintesDeAlteracao.push(fn);
}
export function marcarAlterado(alterado = true) {
  const antes = estado.alterado;
  estado.alterado = !!alterado;
  if (estado.alterado) estado.mudancas++;
  marcaDaPagina('qelAlterado', estado.alterado ? 'sim' : 'nao');
  if (estado.alterado !== antes) avisarRascunho(estado.alterado);
  mostrarStatus();
  for (const fn of ouvintesDeAlteracao) {
    try { fn(estado.alterado); } catch (e) { console.error('ouvinte de alteração:', e); }
  }
}

function avisarRascunho(alterado) {
  try {
    window.chrome?.webview?.postMessage('qel-rascunho:' + (alterado ? '1' : '0'));
    window.chrome?.webview?.postMessage('qel-fechar:' + (alterado ? 'alterado' : 'limpo'));
  } catch (e) {
    console.error('não consegui dizer à Qel se há alterações não salvas:', e);
  }
}

// The status line: the file still opening ("Abrindo…"), a save on its way ("Salvando…", arquivos.js), then
// whether something is unsaved.
export function mostrarStatus() {
  const s = $('status');
  if (!s) return;
  s.textContent = estado.abrindo ? 'Abrindo…' : estado.salvando > 0 ? 'Salvando…' : estado.alterado ? 'Alterações não salvas' : 'Tudo salvo';
  s.classList.toggle('alterado', estado.alterado && !(estado.salvando > 0));
  s.classList.toggle('salvando', estado.salvando > 0);
}

// Leaving with unsaved changes asks first.
window.addEventListener('beforeunload', (e) => {
  if (!estado.alterado) return;
  e.preventDefault();
  e.returnValue = '';
});

// An editor's test hooks (window.__qelTeste) go in only where the app runs its tests: there the test log's script
// marks the page (window.__qelEmTeste), as the page tests do; a person's pages never carry them.
export function ganchoDeTeste(gancho) {
  if (window.__qelEmTeste === true) window.__qelTeste = gancho;
}

export function definirNome(nome) {
  const campo = $('nome');
  const texto = String(nome ?? '');
  if (campo) campo.value = texto;
  document.title = `${texto} — Qel Office`;
}

// The page's state for whoever drives it, on the root element: data-qel-pronto once the page has set itself up with
// what it was asked to open ("sim", or "erro" when that could not be opened), data-qel-alterado whether it holds
// unsaved changes (as the bar's status says), data-qel-salvo the number of saves done, data-qel-aviso the text of
// the notice up (aviso), empty once it has gone. A page test reads them in the DOM; a test of the real app in its
// log (sites/teste.js reports them). Like the editors' hooks, they are given only where the app runs its tests
// (window.__qelEmTeste).
let salvos = 0;
function marcaDaPagina(nome, valor) {
  if (window.__qelEmTeste === true) document.documentElement.dataset[nome] = valor;
}
export function marcarPronta(valor) {
  marcaDaPagina('qelPronto', valor);
}

// Saved: unless something changed after `mudancas` was read (while the save was being made or sent).
export function marcarSalvo(mudancas) {
  if (estado.mudancas === mudancas) marcarAlterado(false);
  marcaDaPagina('qelSalvo', String(++salvos));
}

// The file now open: `caminho`, the registered path it came from (null for one from the picker), and `resumo`, a
// promise of the SHA-256 of the bytes it was read from.
export function lembrarCaminho(caminho, resumo = null) {
  estado.aberturas++;
  estado.caminho = caminho || null;
  estado.noDisco = estado.caminho ? resumo : null;
  estado.guardarOriginal = false;
}

// A button in the office bar's action area, after those already there.
export function botaoOffice(rotulo, nomeIcone, acao, { principal = false, titulo } = {}) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'botao-office' + (principal ? ' principal' : '');
  if (nomeIcone) b.appendChild(icone(nomeIcone));
  if (rotulo) {
    const s = document.createElement('span');
    s.textContent = rotulo;
    b.appendChild(s);
  }
  if (titulo) b.title = titulo;
  b.addEventListener('click', (e) => acao && acao(e));
  $('acoes')?.appendChild(b);
  return b;
}

export function separadorOffice() {
  const s = document.createElement('span');
  s.className = 'separador-office';
  $('acoes')?.appendChild(s);
  return s;
}

// While the page opens the file it was asked to (`estado.abrindo`), no key reaches the editor: what it shows is not
// yet the file, and a key, a shortcut or a paste then would change or save something that is not the file. The first
// listeners of the page, so they stop every other.
for (const tipo of ['keydown', 'keypress', 'beforeinput', 'paste', 'drop']) {
  window.addEventListener(tipo, (e) => {
    if (!estado.abrindo) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);
}

// Ctrl/Cmd+S saves (with Shift: save as), +O opens, +P prints; caught in the capture phase, before the editors.
let atalhosAtuais = null;
export function atalhosOffice(acoes) {
  atalhosAtuais = acoes || {};
}

// The editor's save, as Ctrl+S runs it; settles when that save has ended, whichever way.
export async function salvarComoCtrlS() {
  await atalhosAtuais?.salvar?.(false);
}
// The editor's file as it is now, packed (what a save would write): bytes, or a promise of them; none without one.
export function exportarAtual() {
  return atalhosAtuais?.exportar ? atalhosAtuais.exportar() : null;
}
window.addEventListener('keydown', (e) => {
  if (!atalhosAtuais || !(e.ctrlKey || e.metaKey) || e.altKey) return;
  const tecla = e.key.toLowerCase();
  const acao = tecla === 's' ? () => atalhosAtuais.salvar?.(e.shiftKey)
    : tecla === 'o' ? () => atalhosAtuais.abrir?.()
      : tecla === 'p' ? () => atalhosAtuais.imprimir?.() : null;
  if (!acao) return;
  e.preventDefault();
  e.stopPropagation();
  acao();
}, true);

// Loads an editor's library bundle (office/pacotes/<nome>.js, an ES module) and its style sheet once.
const pacotes = new Map();
export function carregarPacote(nome) {
  if (!/^[a-z0-9-]+$/.test(nome)) return Promise.reject(new Error(`pacote inválido: ${nome}`));
  if (!pacotes.has(nome)) {
    const base = new URL(`../pacotes/${nome}`, import.meta.url).href;
    const estilo = new Promise((ok) => {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = `${base}.css`;
      // A bundle without styles has no CSS file: that is not a failure.
      link.onload = link.onerror = () => ok();
      document.head.appendChild(link);
    });
    pacotes.set(nome, Promise.all([import(`${base}.js`), estilo]).then(([m]) => m));
  }
  return pacotes.get(nome);
}
