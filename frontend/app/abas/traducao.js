// ---- page translation: the page's language, the offer in the bar's badge, translating in batches, the original ----
// The site tab's collector (aba_traduzir) sends the page's texts as "aba-trad" batches; they are translated here by
// /traducao.js (loaded on first need) and written back through aba_traducao_aplicar. Every language request and
// every translation has its own request value: a reply under another value is a stale one and changes nothing.
// Per tab (on its object in `abas`): lingua, linguaUrl, linguaSenha, paginaNova, traducaoLigada, recusou, oferta, trad.

import { abaAtivaId, PREFS_TRAD } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, aviso, ic, invocar } from '../nucleo/ajudantes.js';
import { marcaTeste } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaAtiva, abaPorId, mensagemDeFalha } from './abas.js';
import { fecharModais } from '../interface/modais.js';

// The state this part keeps (the others read it and set it through this part).
let traducaoMotor = null;
let linguasTraduziveis = null;
let baixandoTraducao = false;

const TRAD_VERIFICAR_MS = 400;
const TRAD_APLICAR_MS = 120;
const TRAD_ERRO_MS = 4000;
const TRAD_VENDO_MS = 1500;
const TRAD_SEM_PAR_MS = 4000;
const TRAD_MODULO = qelHost.capacidades.tradutorTeste === true ? './traducao-teste.js' : './traducao.js';
const TRAD_DETALHE = 'No próprio computador, sem mandar a página pra ninguém';
let tradutorCarregando = null;
let seloMarcado = '';

const novaSenhaTrad = () => Math.random().toString(36).slice(2) + Date.now().toString(36);

// The browser's language up to its first "-", lower-cased; Portuguese when it names none. A process under the
// POSIX locale gets "C" from the engine, which is no language code: the default then too.
export function linguaDoUsuario() {
  const l = String(navigator.language || '').split('-')[0].toLowerCase();
  return /^[a-z]{2,3}$/.test(l) ? l : 'pt';
}

function nomeLingua(codigo) {
  if (traducaoMotor) return traducaoMotor.nomeDaLingua(codigo, linguaDoUsuario());
  try {
    const nome = new Intl.DisplayNames([linguaDoUsuario()], { type: 'language', fallback: 'none' }).of(codigo);
    if (nome) return nome.toLowerCase();
  } catch { /* not a language code */ }
  return String(codigo);
}

function prefsTrad() {
  try {
    const p = JSON.parse(localStorage.getItem(PREFS_TRAD));
    return p && typeof p === 'object' && !Array.isArray(p) ? p : {};
  } catch {
    return {};
  }
}
function sempreTraduzir() {
  const s = prefsTrad().sempre;
  return Array.isArray(s) ? s.filter((c) => typeof c === 'string') : [];
}
function guardarSempre(lista) {
  try { localStorage.setItem(PREFS_TRAD, JSON.stringify({ ...prefsTrad(), sempre: lista })); } catch { /* storage unavailable */ }
}

// The translator module and its facade, loaded once.
function carregarTradutor() {
  if (!tradutorCarregando) {
    const este = import(TRAD_MODULO).then((m) => {
      traducaoMotor = m.criarTradutor({ aoBaixar: (b) => { baixandoTraducao = !!b; atualizarSeloTrad(); } });
      return traducaoMotor;
    });
    este.catch(() => { if (tradutorCarregando === este) tradutorCarregando = null; });
    tradutorCarregando = este;
  }
  return tradutorCarregando;
}

// Whether a page in `codigo` can be translated into the user's language; the set is computed once, and dropped
// when it could not be (no network and no kept registry), so that the next check tries again.
async function traduzivel(codigo) {
  const minha = linguaDoUsuario();
  if (!codigo || codigo === minha) return false;
  if (!linguasTraduziveis) {
    const este = carregarTradutor().then((t) => t.linguasPara(minha));
    este.catch(() => { if (linguasTraduziveis === este) linguasTraduziveis = null; });
    linguasTraduziveis = este;
  }
  try {
    return (await linguasTraduziveis).has(codigo);
  } catch {
    return false;
  }
}

const linguaConhecida = (aba) => 'lingua' in aba && aba.linguaUrl === aba.url;

export function verificarLingua(aba) {
  if (!aba || vistaAtual !== 'site') return;
  if (linguaConhecida(aba) && !aba.paginaNova) { atualizarSeloTrad(); return; }
  const senha = novaSenhaTrad();
  aba.linguaSenha = senha;
  invocar('aba_lingua', { rotulo: aba.id, senha }).catch(() => { if (aba.linguaSenha === senha) aba.linguaSenha = null; });
}

// A new document in the tab: the old page's translation went with it; translation stays on for the next one.
function traducaoNovaPagina(aba) {
  aba.paginaNova = true;
  if (aba.trad && traducaoMotor) traducaoMotor.cancelar(aba.id);
  aba.trad = null;
  aba.oferta = null;
  setTimeout(() => {
    if (abaPorId(aba.id) === aba && (aba.id === abaAtivaId || ganchos.janelaDaAba(aba.id))) verificarLingua(aba);
  }, TRAD_VERIFICAR_MS);
  atualizarSeloTrad();
}

// "senha:resto" under the expected value → resto; anything else → null.
function semSenha(dados, senha) {
  if (!senha || typeof dados !== 'string' || !dados.startsWith(senha + ':')) return null;
  return dados.slice(senha.length + 1);
}

async function respostaDaLingua(p) {
  const aba = p && abaPorId(p.rotulo);
  if (!aba) return;
  const resto = semSenha(p.dados, aba.linguaSenha);
  if (resto === null) return;
  aba.linguaSenha = null;
  let amostra;
  try { amostra = JSON.parse(resto); } catch { return; }
  if (!amostra || typeof amostra !== 'object') return;
  let lingua = null;
  try {
    lingua = await invocar('detectar_lingua', { lang: String(amostra.lang ?? ''), texto: String(amostra.texto ?? '') });
  } catch { lingua = null; }
  if (typeof lingua !== 'string' || !lingua) lingua = null;
  aba.lingua = lingua;
  aba.linguaUrl = aba.url;
  const nova = !!aba.paginaNova;
  aba.paginaNova = false;
  const minha = linguaDoUsuario();
  if (aba.traducaoLigada && nova && lingua && lingua !== minha) { iniciarTraducao(aba, lingua); return; }
  aba.oferta = null;
  if (!aba.trad && !aba.recusou && await traduzivel(lingua)) {
    // The tab may have moved on while the set was computed.
    if (aba.trad || aba.recusou || aba.lingua !== lingua || abaPorId(aba.id) !== aba) { atualizarSeloTrad(); return; }
    if (sempreTraduzir().includes(lingua)) { iniciarTraducao(aba, lingua); return; }
    aba.oferta = lingua;
  }
  atualizarSeloTrad();
}

async function iniciarTraducao(aba, de) {
  const para = linguaDoUsuario();
  if (de === para) { aviso('Esta página já está em ' + nomeLingua(de) + '.'); return; }
  const trad = { de, para, senha: novaSenhaTrad(), total: 0, feitos: 0, prontos: [], aplicarT: null };
  aba.trad = trad;
  aba.traducaoLigada = true;
  aba.oferta = null;
  atualizarSeloTrad();
  try {
    await carregarTradutor();
    if (aba.trad !== trad) return;
    await invocar('aba_traduzir', { rotulo: aba.id, senha: trad.senha });
  } catch (e) {
    if (aba.trad === trad) aba.trad = null;
    aviso('Não consegui traduzir: ' + mensagemDeFalha(e), TRAD_ERRO_MS);
    atualizarSeloTrad();
  }
}

function agendarAplicar(aba, trad) {
  if (trad.aplicarT) return;
  trad.aplicarT = setTimeout(() => {
    trad.aplicarT = null;
    const itens = trad.prontos;
    trad.prontos = [];
    if (aba.trad === trad && itens.length) invocar('aba_traducao_aplicar', { rotulo: aba.id, itens }).catch(nada);
  }, TRAD_APLICAR_MS);
}

function loteDaAba(p) {
  const aba = p && abaPorId(p.rotulo);
  const trad = aba && aba.trad;
  if (!trad) return;
  const resto = semSenha(p.dados, trad.senha);
  if (resto === null) return;
  let lote;
  try { lote = JSON.parse(resto); } catch { return; }
  if (!Array.isArray(lote)) return;
  trad.total += lote.length;
  atualizarSeloTrad();
  for (const item of lote) {
    const [id, texto, prioridade] = Array.isArray(item) ? item : [];
    const valido = Number.isSafeInteger(id) && id > 0 && typeof texto === 'string';
    const pedido = valido
      ? carregarTradutor().then((t) => t.traduzir(trad.de, trad.para, texto, prioridade === 0 ? 0 : 1, aba.id))
      : Promise.reject(new Error('item inválido'));
    pedido.then((traduzido) => {
      if (aba.trad !== trad || typeof traduzido !== 'string') return;
      trad.prontos.push([id, traduzido]);
      agendarAplicar(aba, trad);
    }, nada).finally(() => {
      if (aba.trad !== trad) return;
      trad.feitos += 1;
      atualizarSeloTrad();
    });
  }
}

export function mostrarOriginal(aba) {
  aba.trad = null;
  aba.traducaoLigada = false;
  aba.recusou = true;
  if (traducaoMotor) traducaoMotor.cancelar(aba.id);
  invocar('aba_traducao_original', { rotulo: aba.id }).catch(nada);
  atualizarSeloTrad();
}

// ---- the badge ----

function estadoDoSelo(aba) {
  const t = aba.trad;
  if (t) {
    if (baixandoTraducao) return { texto: 'Preparando a tradução…', classe: 'trabalhando' };
    if (t.total === 0) return { texto: 'Traduzindo…', classe: 'trabalhando' };
    if (t.feitos < t.total) return { texto: 'Traduzindo ' + Math.floor((t.feitos * 100) / t.total) + '%', classe: 'trabalhando' };
    return { texto: 'Traduzido do ' + nomeLingua(t.de), classe: 'pronta', dica: 'Clique pra ver o original' };
  }
  if (aba.oferta) {
    return { texto: 'Traduzir do ' + nomeLingua(aba.oferta) + '?', classe: 'oferta', dica: 'Traduzir neste computador — a página não sai daqui' };
  }
  return null;
}

function fechoDoSelo(selo) {
  let x = selo.querySelector('.fecharSelo');
  if (x) return x;
  x = document.createElement('span');
  x.className = 'fecharSelo';
  x.setAttribute('role', 'button');
  x.title = 'Agora não';
  x.innerHTML = ic('close');
  x.addEventListener('click', (ev) => {
    ev.stopPropagation();
    const aba = abaAtiva();
    if (!aba) return;
    aba.oferta = null;
    aba.recusou = true;
    atualizarSeloTrad();
  });
  selo.append(x);
  return x;
}

function atualizarSeloTrad() {
  const selo = $('#seloTrad');
  if (!selo) return;
  const aba = vistaAtual === 'site' ? abaAtiva() : null;
  const e = aba ? estadoDoSelo(aba) : null;
  selo.hidden = !e;
  for (const c of ['trabalhando', 'pronta', 'oferta']) selo.classList.toggle(c, !!e && e.classe === c);
  const texto = selo.querySelector('span:not(.fecharSelo)');
  if (texto) texto.textContent = e ? e.texto : '';
  selo.title = (e && e.dica) || '';
  fechoDoSelo(selo).hidden = !e || e.classe !== 'oferta';
  // Under the test mode each new text of the badge is logged with the badge's centre, so a test can click it.
  const marca = e ? e.texto : '';
  if (marca !== seloMarcado) {
    seloMarcado = marca;
    if (e) {
      const r = selo.getBoundingClientRect();
      marcaTeste('tela: selo ' + e.texto + ' @' + Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2));
    }
  }
}

function cliqueSeloTrad() {
  const aba = vistaAtual === 'site' ? abaAtiva() : null;
  if (!aba) return;
  if (aba.trad) mostrarOriginal(aba);
  else if (aba.oferta) iniciarTraducao(aba, aba.oferta);
}

// ---- the site menu's rows ----

const linguaEstrangeira = (aba) => !!aba && linguaConhecida(aba) && !!aba.lingua && aba.lingua !== linguaDoUsuario();

function prepararMenuTraduzir(aba) {
  const linha = $('#menuTraduzir');
  if (linha) {
    let titulo = 'Traduzir página';
    let detalhe = TRAD_DETALHE;
    if (aba && aba.trad) { titulo = 'Mostrar original'; detalhe = 'Volta a página pro ' + nomeLingua(aba.trad.de); }
    else if (linguaEstrangeira(aba)) titulo = 'Traduzir do ' + nomeLingua(aba.lingua);
    const b = linha.querySelector('.textoOpcao b');
    const small = linha.querySelector('.textoOpcao small');
    if (b) b.textContent = titulo;
    if (small) small.textContent = detalhe;
  }
  const sempre = $('#menuSempreTraduzir');
  if (sempre) {
    const mostrar = linguaEstrangeira(aba);
    sempre.hidden = !mostrar;
    if (mostrar) {
      const b = sempre.querySelector('.textoOpcao b');
      if (b) b.textContent = 'Sempre traduzir ' + nomeLingua(aba.lingua);
      sempre.querySelector('.chave')?.classList.toggle('ligada', sempreTraduzir().includes(aba.lingua));
    }
  }
}

export async function menuTraduzir() {
  fecharModais();
  const aba = vistaAtual === 'site' ? abaAtiva() : null;
  if (!aba) return;
  if (aba.trad) { mostrarOriginal(aba); return; }
  aba.recusou = false;
  if (!linguaConhecida(aba)) {
    aviso('Vendo a língua da página…', TRAD_VENDO_MS);
    aba.paginaNova = false;
    verificarLingua(aba);
    return;
  }
  const minha = linguaDoUsuario();
  if (!aba.lingua) { aviso('Não consegui saber a língua desta página.'); return; }
  if (aba.lingua === minha) { aviso('Esta página já está em ' + nomeLingua(aba.lingua) + '.'); return; }
  if (!(await traduzivel(aba.lingua))) {
    aviso('Ainda não há tradução do ' + nomeLingua(aba.lingua) + ' pro ' + nomeLingua(minha) + '.', TRAD_SEM_PAR_MS);
    return;
  }
  iniciarTraducao(aba, aba.lingua);
}

export function alternarSempreTraduzir() {
  const aba = vistaAtual === 'site' ? abaAtiva() : null;
  if (!linguaEstrangeira(aba)) return;
  const lingua = aba.lingua;
  const lista = sempreTraduzir();
  const ligou = !lista.includes(lingua);
  guardarSempre(ligou ? [...lista, lingua] : lista.filter((c) => c !== lingua));
  if (ligou && !aba.trad) {
    fecharModais();
    iniciarTraducao(aba, lingua);
    return;
  }
  prepararMenuTraduzir(aba);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('aba-lingua', respostaDaLingua);
    qelHost.ouvir('aba-trad', loteDaAba);
  }
  Object.assign(ganchos, {
    atualizarSeloTrad, prepararMenuTraduzir, menuTraduzir, alternarSempreTraduzir, cliqueSeloTrad,
    traducaoAoMostrar: verificarLingua, traducaoAoPronto: traducaoNovaPagina,
  });
}
