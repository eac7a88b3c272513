// ---- privacy and diagnostics: clearing browsing data for a period, anonymous mode, the active site's developer tools ----

import { abas, definirModoAnonimo, modoAnonimo } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, $$, aviso, invocar } from '../nucleo/ajudantes.js';
import { irPara, vistaAtual } from '../interface/navegacao.js';
import { CORES_CHAVE } from '../abas/cores.js';
import { abrirModal, fecharModais } from '../interface/modais.js';
import { textoDoErro } from '../voz/voz.js';
import { apagarRecente, RECENTES_CHAVE } from '../busca/busca.js';
import { pintarListaHist } from '../abas/historico.js';

const HORA_MS = 3600000;
const APAGAR_ERRO_MS = 5000;
const ANONIMO_LIGADO_MS = 5000;
const ANONIMO_DESLIGADO_MS = 4500;
// The modal's boxes, in its order, and the key each one sends.
const CAIXAS_APAGAR = Object.freeze([['apSites', 'sites'], ['apBuscas', 'buscas'], ['apCache', 'cache'], ['apCookies', 'cookies'], ['apSenhas', 'senhas']]);

// The choices are the modal's own controls: they stay as the user left them between openings.
export function abrirApagar() {
  abrirModal('#modalApagar');
}

function escolherPeriodo(pilula) {
  for (const p of $$('#periodoApagar [data-horas]')) p.classList.toggle('ativo', p === pilula);
}

// The start of the chosen period in Unix milliseconds; 0 is the whole period.
function inicioDoPeriodo() {
  const pilula = $('#periodoApagar [data-horas].ativo');
  const horas = pilula ? Number(pilula.dataset.horas) || 0 : 0;
  return horas > 0 ? Date.now() - horas * HORA_MS : 0;
}

// The recent searches of the search box have no times of their own: the history is the only record of when each
// was made, so this runs before the history is cleared.
async function esquecerBuscasRecentes(desdeMs) {
  if (desdeMs === 0) {
    try { localStorage.removeItem(RECENTES_CHAVE); } catch { /* storage unavailable */ }
    return;
  }
  let itens;
  try {
    const r = await invocar('historico_listar', { filtro: '', limite: 20000 });
    itens = Array.isArray(r) ? r : [];
  } catch {
    itens = [];
  }
  for (const it of itens) if (it && it.tipo === 'busca' && it.quando >= desdeMs) apagarRecente(it.url);
}

async function confirmarApagar() {
  const botao = $('#apConfirmar');
  const pedido = { desdeMs: inicioDoPeriodo() };
  for (const [id, chave] of CAIXAS_APAGAR) pedido[chave] = !!$('#' + id)?.checked;
  if (!CAIXAS_APAGAR.some(([, chave]) => pedido[chave])) {
    aviso('Marque o que você quer apagar.');
    return;
  }
  botao.disabled = true;
  botao.textContent = 'Apagando…';
  try {
    if (pedido.buscas) await esquecerBuscasRecentes(pedido.desdeMs);
    // The remembered site colours also tell where the user has been.
    if (pedido.sites && pedido.desdeMs === 0) {
      try { localStorage.removeItem(CORES_CHAVE); } catch { /* storage unavailable */ }
    }
    await invocar('dados_limpar', pedido);
    fecharModais();
    aviso('Pronto, dados apagados.');
    if (vistaAtual === 'historico') pintarListaHist();
  } catch (e) {
    aviso('Não consegui apagar tudo: ' + textoDoErro(e), APAGAR_ERRO_MS);
  } finally {
    botao.disabled = false;
    botao.textContent = 'Apagar';
  }
}

export function ligarApagar() {
  for (const p of $$('#periodoApagar [data-horas]')) p.addEventListener('click', () => escolherPeriodo(p));
  $('#apConfirmar')?.addEventListener('click', confirmarApagar);
}

// New site tabs are private while the mode is on; tabs already open stay as they are. Closing the private tabs is
// what makes the engine drop their cookies and logins.
export function definirAnonimo(ligar) {
  const valor = !!ligar;
  if (valor === modoAnonimo) return;
  definirModoAnonimo(valor);
  document.body.classList.toggle('anonimo', valor);
  if (valor) {
    // The primed search tab is an ordinary one: none is kept while searches are private.
    ganchos.soltarEngatilhada();
    irPara('inicio');
    aviso('Modo anônimo ligado: o que você abrir agora não fica no histórico, e os logins somem quando sair.', ANONIMO_LIGADO_MS);
    return;
  }
  const anonimas = abas.filter((a) => a.anonima).map((a) => a.id);
  for (const rotulo of anonimas) ganchos.fecharAba(rotulo);
  ganchos.engatilharDepois();
  aviso(anonimas.length
    ? 'Você saiu do modo anônimo. As abas anônimas foram fechadas e nada delas ficou salvo.'
    : 'Modo anônimo desligado.', ANONIMO_DESLIGADO_MS);
}

export function abrirFerramentasDev() {
  const aba = vistaAtual === 'site' ? ganchos.abaAtiva() : null;
  if (!aba) {
    aviso('Abra um site pra usar as ferramentas do desenvolvedor.');
    return;
  }
  invocar('aba_devtools', { rotulo: aba.id }).catch(() => aviso('Não consegui abrir as ferramentas do desenvolvedor.'));
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(ganchos, { abrirApagar, definirAnonimo, abrirFerramentasDev });
}
