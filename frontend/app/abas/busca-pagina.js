// ---- find in the page: the bar's find box for the site shown, its count ("2 de 7"), and its keys ----
// The tabs are native webviews over this page, which nothing of the page can cover: the box opens in the top bar,
// right of the tabs, over the site's top right corner, and the bar stays while it is open. The back end finds
// (aba_buscar, aba_buscar_fechar) and tells the count back (aba-busca); a new text searches as it is typed.
// Ctrl+F, F3 and Ctrl+G pressed inside the site come as the tab's shortcut "buscar" (the back end steps or closes a
// find by itself while the site has the keyboard).

import { abaAtivaId } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, invocar } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva, abaPorId } from './abas.js';
import { barraRecolhida, recolherBarra } from '../interface/barra.js';

// The back end counts up to this many matches; past it, the count shows "1000+".
const BUSCA_PAGINA_MAXIMA = 1000;

let buscaPaginaAba = null;  // the tab whose find is open, or null

function buscaPaginaAberta() { return buscaPaginaAba !== null; }

export function abrirBuscaPagina(rotulo) {
  const aba = rotulo ? abaPorId(rotulo) : abaAtiva();
  const caixa = $('#buscaPagina');
  const campo = $('#buscaPaginaCampo');
  if (!aba || vistaAtual !== 'site' || !caixa || !campo) return;
  if (buscaPaginaAba && buscaPaginaAba !== aba.id) fecharBuscaPagina(false);
  const nova = buscaPaginaAba === null;
  buscaPaginaAba = aba.id;
  caixa.hidden = false;
  document.body.classList.add('buscandoNaPagina');
  if (barraRecolhida) recolherBarra(false);
  if (nova) {
    pintarContaBusca(null);
    marcaPagina('busca-pagina: aberta ' + aba.id);
  }
  // The keyboard comes to this page's webview from the site's, then into the box with what it held selected, as a
  // browser's find bar opens: typing replaces the last text, Enter looks for it again.
  qelHost.webviewDe('main').focar().catch(nada);
  campo.focus();
  campo.select();
  if (!nova || campo.value) buscarNaPagina(campo.value);
}

// `devolver`: the keyboard goes back to the site (Esc, the close button), not when the tab itself went away.
function fecharBuscaPagina(devolver = true) {
  const rotulo = buscaPaginaAba;
  if (rotulo === null) return;
  buscaPaginaAba = null;
  const caixa = $('#buscaPagina');
  if (caixa) caixa.hidden = true;
  document.body.classList.remove('buscandoNaPagina');
  marcaPagina('busca-pagina: fechada ' + rotulo);
  invocar('aba_buscar_fechar', { rotulo }).catch(nada);
  if (devolver && abaPorId(rotulo) && vistaAtual === 'site' && abaAtivaId === rotulo) qelHost.webviewDe(rotulo).focar().catch(nada);
}

function buscarNaPagina(texto, passo) {
  if (buscaPaginaAba === null) return;
  const args = { rotulo: buscaPaginaAba, texto: String(texto || '') };
  if (passo) args.passo = passo;
  invocar('aba_buscar', args).catch(nada);
}

// "2 de 7"; nothing while nothing is typed; "0 de 0" in red when the text is not in the page.
function pintarContaBusca(p) {
  const conta = $('#buscaPaginaConta');
  const caixa = $('#buscaPagina');
  if (!conta || !caixa) return;
  const texto = p && p.texto ? p.texto : '';
  const total = p ? Number(p.total) || 0 : 0;
  const atual = p ? Number(p.atual) || 0 : 0;
  const mais = total > BUSCA_PAGINA_MAXIMA ? '+' : '';
  conta.textContent = texto ? `${atual} de ${Math.min(total, BUSCA_PAGINA_MAXIMA)}${mais}` : '';
  caixa.classList.toggle('semResultado', !!texto && total === 0);
  marcaPagina('busca-pagina: conta ' + (conta.textContent || 'vazia'));
}

function teclaDaBuscaPagina(ev) {
  const k = ev.key;
  const passoDe = (anterior) => (anterior ? 'anterior' : 'proxima');
  if (k === 'Escape') { ev.preventDefault(); ev.stopPropagation(); fecharBuscaPagina(); return; }
  if (k === 'Enter') { ev.preventDefault(); buscarNaPagina(ev.currentTarget.value, passoDe(ev.shiftKey)); return; }
  if (k === 'F3' && !ev.ctrlKey && !ev.altKey) { ev.preventDefault(); buscarNaPagina(ev.currentTarget.value, passoDe(ev.shiftKey)); return; }
  if (ev.ctrlKey && !ev.altKey && (k === 'g' || k === 'G')) { ev.preventDefault(); buscarNaPagina(ev.currentTarget.value, passoDe(ev.shiftKey)); }
}

// The find belongs to the site shown: another tab, or another screen, closes it.
function conferirBuscaPagina() {
  if (buscaPaginaAba === null) return;
  if (vistaAtual !== 'site' || abaAtivaId !== buscaPaginaAba || !abaPorId(buscaPaginaAba)) fecharBuscaPagina(false);
}

function ligarBuscaPagina() {
  const campo = $('#buscaPaginaCampo');
  if (!campo) return;
  campo.addEventListener('input', () => buscarNaPagina(campo.value));
  campo.addEventListener('keydown', teclaDaBuscaPagina);
  $('#buscaPaginaProxima')?.addEventListener('click', () => buscarNaPagina(campo.value, 'proxima'));
  $('#buscaPaginaAnterior')?.addEventListener('click', () => buscarNaPagina(campo.value, 'anterior'));
  $('#buscaPaginaFechar')?.addEventListener('click', () => fecharBuscaPagina());
  if (!qelHost.disponivel) return;
  qelHost.ouvir('aba-busca', (p) => {
    if (!p || p.rotulo !== buscaPaginaAba) return;
    if (p.aberta === false) {
      // Closed from inside the site (Esc there): the site keeps the keyboard.
      fecharBuscaPagina(false);
      return;
    }
    // A count for a text the box no longer holds is old news.
    if (p.texto === campo.value) pintarContaBusca(p);
  });
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ligarBuscaPagina();
  Object.assign(ganchos, { abrirBuscaPagina, fecharBuscaPagina, buscaPaginaAberta, conferirBuscaPagina });
}
