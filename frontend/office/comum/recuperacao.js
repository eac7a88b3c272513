// The tab's recovery copy (src/office/recuperacao.hpp): while the document holds unsaved changes, a copy of it goes
// to the host a while after the last change (and at least so often while changes go on), and at once when the host
// asks, at an end it cannot hold (window.__qelRecuperarAgora, answered "qel-fechar:recuperado"), so an end nobody
// could hold or a page that stopped answering loses nothing. The copy goes away once the changes are saved or let
// go ("Não salvar"). Only a copy this page made is ever removed: one left by an earlier run waits for the person's
// answer at start, whatever this page does with the same file meanwhile.
import { estado, aoMarcarAlterado, exportarAtual } from './estado.js';
import { gravarNaPonte, pedirQel, temPonte } from './ponte.js';

const ESPERA_MS = 10000;    // after the last change
const MAXIMA_MS = 60000;    // between two copies of a page that keeps changing
let temCopia = false;
let espera = null;
let desdeAlteracao = 0;
let gravando = null;

function nomeAtual() {
  return document.getElementById('nome')?.value || '';
}

async function gravarCopia() {
  const conteudo = exportarAtual();
  if (!conteudo) return;
  const bytes = await conteudo;
  if (!(bytes instanceof Uint8Array)) return;
  await gravarNaPonte(estado.caminho || '', bytes, { op: 'recuperacao_gravar', campos: { nome: nomeAtual(), tipo: estado.tipo } });
  temCopia = true;
}

// One copy at a time; a change while one is being made is taken by the next.
function gravarAgora() {
  clearTimeout(espera);
  espera = null;
  desdeAlteracao = 0;
  if (!gravando) {
    gravando = gravarCopia()
      .catch((e) => console.error('não consegui guardar a cópia de recuperação:', e))
      .finally(() => { gravando = null; });
  }
  return gravando;
}

// A save on its way waits: once it is on disk the copy is not wanted, and one that fails leaves the changes to the
// next turn. Only the host's asking (an end it cannot hold) writes a copy during a save.
function naVez() {
  if (estado.salvando > 0) {
    espera = setTimeout(naVez, ESPERA_MS);
    return;
  }
  gravarAgora();
}

function agendar() {
  if (!temPonte() || estado.abrindo) return;
  const agora = Date.now();
  if (!desdeAlteracao) desdeAlteracao = agora;
  clearTimeout(espera);
  const falta = Math.max(0, Math.min(ESPERA_MS, desdeAlteracao + MAXIMA_MS - agora));
  espera = setTimeout(naVez, falta);
}

// The changes are saved or let go: this page's copy is no longer wanted.
export function descartarRecuperacao() {
  clearTimeout(espera);
  espera = null;
  desdeAlteracao = 0;
  if (!temCopia || !temPonte()) return;
  temCopia = false;
  pedirQel('recuperacao_apagar', { caminho: estado.caminho || '' }).catch((e) => console.error('não consegui apagar a cópia de recuperação:', e));
}

// The page opened a copy the person chose to recover: that copy is this page's own from now on.
export function recuperacaoAberta() {
  temCopia = true;
}

aoMarcarAlterado((alterado) => {
  if (alterado) agendar();
  else descartarRecuperacao();
});

window.__qelRecuperarAgora = async () => {
  try {
    if (estado.alterado) {
      await gravando;
      await gravarAgora();
    }
  } finally {
    try { window.chrome?.webview?.postMessage('qel-fechar:recuperado'); } catch { /* the host stops waiting on its own */ }
  }
};
