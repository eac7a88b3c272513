// ---- the page's keyboard shortcuts, the home search box's keys and the on-demand model warm-up ----

import {
  AQUECER_INTERVALO_MS, AQUECER_PAIRAR_MS, definirSugestaoFoco, FOCO_JANELA_MS, focoDaApp, IA_LOCAL_NA_BARRA, pilha,
  sugestaoFoco, ultimoFocoJanela,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, invocar } from '../nucleo/ajudantes.js';
import { focarBuscaPelaApp, vistaAtual, voltar } from './navegacao.js';
import { algumModalAberto, fecharModais, soltarFocoDoPonteiro } from './modais.js';

// The state this part keeps (the others read it and set it through this part).
let ultimoAquecimento = null;

// The page's key table, checked in order; the first row that matches acts and prevents the default.
export function teclaDaPagina(ev) {
  const k = ev.key;
  const letra = typeof k === 'string' && k.length === 1 ? k.toLowerCase() : k;
  const agir = (fn) => { ev.preventDefault(); fn(); };
  if (k === 'Escape') {
    if (algumModalAberto()) return agir(() => { fecharModais(); soltarFocoDoPonteiro(); });
    const foco = document.activeElement;
    if (!(foco && foco.tagName === 'INPUT') && pilha.length) return agir(voltar);
    return;
  }
  if (ev.altKey && k === 'ArrowLeft') return agir(voltar);
  // Ctrl with Alt or AltGr types a character (on the Brazilian keyboard "?" is AltGr+W, "/" AltGr+Q).
  if (ev.ctrlKey && (ev.altKey || ev.getModifierState('AltGraph'))) return;
  if (ev.ctrlKey && letra === 't') return agir(() => ganchos.novaAba());
  if (ev.ctrlKey && letra === 'j') return agir(() => ganchos.abrirDownloads());
  if (ev.ctrlKey && !ev.shiftKey && letra === 'h') return agir(() => ganchos.abrirHistorico());
  if (ev.ctrlKey && ev.shiftKey && letra === 'n') return agir(() => ganchos.definirAnonimo(true));
  if (ev.ctrlKey && ev.shiftKey && k === 'Delete') return agir(() => ganchos.abrirApagar());
  if (k === 'F12') return agir(() => ganchos.abrirFerramentasDev());
  if (ev.ctrlKey && letra === 'w') {
    const aba = ganchos.abaAtiva();
    if (aba && vistaAtual === 'site') return agir(() => ganchos.fecharAba(aba.id));
  }
  if (ev.ctrlKey && (letra === 'l' || letra === 'k')) return agir(() => ganchos.novaAba());
  const acao = acaoDoSite(ev, letra);
  if (acao) return agir(acao);
}

// What a browser's keys do to the site shown while this page has the keyboard (the bar was clicked): the same as
// inside the site (the back end's table there). A key the find box already used is left alone.
function acaoDoSite(ev, letra) {
  const aba = ganchos.abaAtiva();
  if (!aba || vistaAtual !== 'site' || ev.defaultPrevented || algumModalAberto()) return null;
  const k = ev.key;
  const acao = (nome) => () => invocar('aba_acao', { rotulo: aba.id, acao: nome }).catch(nada);
  const buscar = (passo) => () => {
    if (!ganchos.buscaPaginaAberta()) ganchos.abrirBuscaPagina(aba.id);
    else { const campo = $('#buscaPaginaCampo'); invocar('aba_buscar', { rotulo: aba.id, texto: campo ? campo.value : '', passo }).catch(nada); }
  };
  if (k === 'F5') return acao(ev.ctrlKey || ev.shiftKey ? 'recarregar-sem-cache' : 'recarregar');
  if (k === 'F3' && !ev.ctrlKey) return buscar(ev.shiftKey ? 'anterior' : 'proxima');
  if (ev.altKey && !ev.ctrlKey && k === 'ArrowRight') return () => invocar('aba_avancar', { label: aba.id }).catch(nada);
  if (!ev.ctrlKey) return null;
  if (letra === 'r') return acao(ev.shiftKey ? 'recarregar-sem-cache' : 'recarregar');
  if (letra === 'f' && !ev.shiftKey) return () => ganchos.abrirBuscaPagina(aba.id);
  if (letra === 'g') return buscar(ev.shiftKey ? 'anterior' : 'proxima');
  if (letra === 'p' && !ev.shiftKey) return acao('imprimir');
  if (k === '+' || k === '=') return acao('zoom-mais');
  if (k === '-' || k === '_') return acao('zoom-menos');
  if (k === '0' && !ev.shiftKey) return acao('zoom-padrao');
  return null;
}

// A shortcut pressed inside a site, which the page itself never sees. The keyboard is still the site's: what the
// page shows for it takes the keyboard over (its own webview's, or the site shown after a tab closed).
export function atalhoDaAba(atalho, rotulo) {
  const aba = ganchos.abaAtiva();
  switch (atalho) {
    case 'aba-nova': ganchos.novaAba(); break;
    case 'fechar-aba': if (aba) ganchos.fecharAba(aba.id); break;
    case 'historico': ganchos.abrirHistorico(); break;
    case 'downloads': ganchos.abrirDownloads(); break;
    case 'anonimo': ganchos.definirAnonimo(true); break;
    case 'apagar-dados': ganchos.abrirApagar(); break;
    // Ctrl+F, F3 or Ctrl+G in the site: the find box of the bar (it takes the keyboard itself).
    case 'buscar': ganchos.abrirBuscaPagina(rotulo); return;
    default: return;  // "microfone" belongs to the voice; anything else is ignored
  }
  const mostrada = ganchos.abaAtiva();
  if (vistaAtual === 'site' && mostrada && !algumModalAberto()) qelHost.webviewDe(mostrada.id).focar().catch(nada);
  else qelHost.webviewDe('main').focar().catch(nada);
}

// Arrow keys, Enter and Esc in the home search box.
export function teclaDaBusca(ev) {
  const campo = ev.currentTarget;
  const lista = $('#sugestoes');
  const itens = lista ? $$('li', lista) : [];
  if ((ev.key === 'ArrowDown' || ev.key === 'ArrowUp') && itens.length) {
    ev.preventDefault();
    const n = itens.length;
    // Wrapping at both ends; from none, Down takes the first and Up the last.
    if (sugestaoFoco < 0) definirSugestaoFoco(ev.key === 'ArrowDown' ? 0 : n - 1);
    else definirSugestaoFoco(((ev.key === 'ArrowDown' ? sugestaoFoco + 1 : sugestaoFoco - 1) + n) % n);
    itens.forEach((li, i) => li.classList.toggle('foco', i === sugestaoFoco));
    const valor = itens[sugestaoFoco].dataset.valor;
    if (valor !== undefined) campo.value = valor;
    return;
  }
  if (ev.key === 'Enter') {
    const escolhido = sugestaoFoco >= 0 ? itens[sugestaoFoco] : null;
    ev.preventDefault();
    if (escolhido && lista.classList.contains('aberta')) {
      escolhido.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    } else {
      ganchos.buscar(campo.value);
    }
    return;
  }
  if (ev.key === 'Escape') ganchos.fecharSugestoes();
}

function aquecerMotor() {
  if (!IA_LOCAL_NA_BARRA) return;
  const agora = performance.now();
  if (ultimoAquecimento !== null && agora - ultimoAquecimento < AQUECER_INTERVALO_MS) return;
  ultimoAquecimento = agora;
  invocar('motor_aquecer').catch(nada);
  invocar('indice_aquecer').catch(nada);
}

function soltarMotor() {
  ultimoAquecimento = null;
  invocar('sob_demanda_soltar').catch(nada);
}

// Focus, typing, a press or the mouse resting over a search box mean an intent to search: warm up.
export function ligarAquecimento(campo) {
  let pairar = null;
  campo.addEventListener('focus', () => {
    if (focoDaApp || performance.now() - ultimoFocoJanela < FOCO_JANELA_MS) return;
    aquecerMotor();
  });
  campo.addEventListener('input', aquecerMotor);
  campo.addEventListener('mousedown', aquecerMotor);
  campo.addEventListener('blur', soltarMotor);
  campo.addEventListener('mouseenter', () => { clearTimeout(pairar); pairar = setTimeout(aquecerMotor, AQUECER_PAIRAR_MS); });
  campo.addEventListener('mouseleave', () => {
    clearTimeout(pairar);
    pairar = null;
    if (document.activeElement !== campo) soltarMotor();
  });
}

// The selector's jump restarts on every change of mode.
export function escolherModoBusca(botao) {
  const modo = botao.dataset.modo;
  if (!botao.classList.contains('ativo')) {
    botao.classList.remove('pulo');
    void botao.offsetWidth;
    botao.classList.add('pulo');
  }
  ganchos.definirModoBusca(modo);
  focarBuscaPelaApp();
}
