// ---- the hand keyboard: an on-screen keyboard that types real keystrokes into whatever field the hand clicked ----
// It is drawn in the cursor window (above the sites) or, without one, in #tecladoMao of this page; both go through
// aplicarTeclado (teclado-aplicar.js), which repaints only what changed within one layout.

import { BARRA, campoSugestao, definirCampoSugestao, focoDaApp } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { escapar, invocar } from '../nucleo/ajudantes.js';
import { temaEscuro } from '../interface/tema.js';
import { ultimoToque } from '../abas/abas.js';
import { criarGesto } from './gesto.js';
import { corDoTeclado, somEscolhido, somTeclas, tintaSobre } from './cores-sons.js';
import { callbacksDoGesto, cliqueMaoEm, contem, definirGesto, emModoMao, janelaCursor, tecladoMao } from './cursor.js';
import { apagarRecente } from '../busca/busca.js';

const PAD = 18;
const GAP = 9;
const COLUNAS = 11.5;
const FOLGA = 14;
const MARGEM_TELA = 18;
const TECLA_MIN = 34;
const TECLA_PISO = 26;
const TECLADO_LARGURA_MAX = 1000;
const TECLADO_ALTURA_FRACAO = 0.4;
const PILULAS_MAX = 8;
const PILULA_ROTULO_MAX = 34;
const PILULA_ESPACO = 10;
const PILULA_FONTE = "Inter, 'Segoe UI', system-ui, sans-serif";
const TECLA_APERTADA_MS = 140;
const BLUR_ENTER_MS = 150;
const FOCO_DEPOIS_CLIQUE_MS = 900;
const FOCO_SAIU_MS = 250;
const VIGIA_TECLADO_MS = 700;
const DISTANCIA_TECLA = 0.6;

const ACENTOS = { '´': '\u0301', '~': '\u0303', '^': '\u0302', '`': '\u0300' };
// [label, kind, width]; the kind defaults to a character and the width to one key unit.
const LINHAS_TECLADO = {
  letras: [
    [...'1234567890'].map((c) => [c]).concat([['', 'apagar', 1.5]]),
    [...'qwertyuiop'].map((c) => [c]).concat([['´', 'a']]),
    [...'asdfghjklç'].map((c) => [c]).concat([['', 'enter', 1.5]]),
    [['', 'shift', 1.5]].concat([...'zxcvbnm,.'].map((c) => [c]), [['^', 'a']]),
    [['?123', 'pagina', 1.5], ['~', 'a'], ['', 'espaco', 5.5], ['@'], ['', 'fechar', 1.5]],
  ],
  simbolos: [
    [...'1234567890'].map((c) => [c]).concat([['', 'apagar', 1.5]]),
    [...'!?#$%&*()-_'].map((c) => [c]),
    [...'=+/\\:;"\'<>'].map((c) => [c]).concat([['', 'enter', 1.5]]),
    [...'[]{}|`€£,.°'].map((c) => [c]),
    [['ABC', 'pagina', 1.5], ['~'], ['', 'espaco', 5.5], ['@'], ['', 'fechar', 1.5]],
  ],
};
const SOM_DA_TECLA = { espaco: 'SPACE', enter: 'ENTER', apagar: 'BACKSPACE' };
const TIPOS_INPUT_TEXTO = ['', 'text', 'search', 'email', 'password', 'url', 'tel', 'number'];

export const svg = (corpo, extra = '') => `<svg viewBox="0 0 24 24" width="1em" height="1em" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"${extra}>${corpo}</svg>`;
const ICONES_TECLA = {
  apagar: svg('<path d="M9 5h11v14H9l-6-7z"/><path d="M12.5 9.5l5 5M17.5 9.5l-5 5"/>'),
  shift: svg('<path d="M12 4l8 8h-4.5v7h-7v-7H4z"/>'),
  enter: svg('<path d="M19 5v7a3 3 0 0 1-3 3H6"/><path d="M9.5 11L5.5 15l4 4"/>'),
  fechar: svg('<rect x="3" y="3.5" width="18" height="11" rx="2"/><path d="M7 7.5h.01M11 7.5h.01M15 7.5h.01M8 11h8M9 18l3 2.5 3-2.5"/>'),
};
const ICONES_PILULA = {
  recente: svg('<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>'),
  site: svg('<circle cx="12" cy="12" r="8.5"/><path d="M3.5 12h17M12 3.5c2.5 2.6 3.5 5.4 3.5 8.5s-1 5.9-3.5 8.5c-2.5-2.6-3.5-5.4-3.5-8.5s1-5.9 3.5-8.5z"/>'),
  livro: svg('<path d="M4 5.5A2.5 2.5 0 0 1 6.5 3H20v15H6.5A2.5 2.5 0 0 0 4 20.5z"/><path d="M4 20.5A2.5 2.5 0 0 1 6.5 18H20v3H6.5"/>'),
  remover: svg('<path d="M8 8l8 8M16 8l-8 8"/>', ' stroke-width="2.6"'),
};

let medidorPilulas = null;
let tecladoAbrindo = false;
let tecladoApertadaT = null;

export function ehCampoDeTexto(el) {
  if (!el || !el.tagName) return false;
  if (el.isContentEditable) return true;
  if (el.tagName === 'TEXTAREA') return true;
  if (el.tagName !== 'INPUT') return false;
  return TIPOS_INPUT_TEXTO.includes((el.getAttribute('type') || '').toLowerCase());
}

function larguraTexto(texto, px) {
  if (!medidorPilulas) medidorPilulas = document.createElement('canvas').getContext('2d');
  medidorPilulas.font = `500 ${px}px ${PILULA_FONTE}`;
  return medidorPilulas.measureText(texto).width;
}

const rotuloPilula = (t) => { const s = String(t ?? ''); return s.length > PILULA_ROTULO_MAX ? s.slice(0, PILULA_ROTULO_MAX - 1) + '…' : s; };
const retangulo = (left, top, width, height) => ({ left, top, width, height, right: left + width, bottom: top + height });

function alturaDoTeclado(u, comFaixa) {
  return 5 * u + 4 * GAP + 2 * PAD + (comFaixa ? Math.round(0.8 * u) + GAP : 0);
}

// Key size and side: chosen once per opening (the strip counted), then kept while the keyboard stays open.
function formaDoTeclado(t, comFaixa) {
  if (t.forma) return t.forma;
  const W = innerWidth, H = innerHeight;
  let u = (Math.min(TECLADO_LARGURA_MAX, W - 48) - 2 * PAD - 11 * GAP) / COLUNAS;
  u = Math.max(TECLA_MIN, Math.min(u, (H * TECLADO_ALTURA_FRACAO - 2 * PAD - 4 * GAP) / 5));
  const c = t.campo;
  if (!c) return (t.forma = { u, embaixo: true });
  const abaixo = H - MARGEM_TELA - c.bottom - FOLGA;
  const acima = c.top - FOLGA - (BARRA + MARGEM_TELA);
  const altura = alturaDoTeclado(u, comFaixa);
  let embaixo;
  if (altura <= abaixo) embaixo = true;
  else if (altura <= acima) embaixo = false;
  else {
    embaixo = abaixo >= acima;
    const espaco = embaixo ? abaixo : acima;
    while (u > TECLA_PISO && alturaDoTeclado(u, comFaixa) > espaco) u = Math.max(TECLA_PISO, u - 1);
  }
  return (t.forma = { u, embaixo });
}

function montarTeclado() {
  const t = tecladoMao;
  if (!t.aberto) return;
  const comFaixa = t.sugestoes.length > 0;
  const { u, embaixo } = formaDoTeclado(t, comFaixa);
  t.u = u;
  const faixaAltura = comFaixa ? Math.round(0.8 * u) : 0;
  const altura = alturaDoTeclado(u, comFaixa);
  const largura = COLUNAS * u + 11 * GAP + 2 * PAD;
  const left = Math.round((innerWidth - largura) / 2);
  const top = embaixo ? Math.round(innerHeight - altura - MARGEM_TELA) : Math.round(BARRA + MARGEM_TELA);
  t.caixa = retangulo(left, top, largura, altura);
  t.faixa = comFaixa ? retangulo(left + PAD, top + PAD, largura - 2 * PAD, faixaAltura) : null;
  t.teclas = [];
  LINHAS_TECLADO[t.pagina].forEach((linha, i) => {
    const total = linha.reduce((s, k) => s + (k[2] || 1), 0);
    let x = left + PAD + (COLUNAS - total) * (u + GAP) / 2;
    const y = top + PAD + (comFaixa ? faixaAltura + GAP : 0) + i * (u + GAP);
    linha.forEach(([rot, tipo = 'c', w = 1], j) => {
      const px = w * u + (w - 1) * GAP;
      t.teclas.push({ id: `${t.pagina}-${i}-${j}`, linha: i, rot, tipo, ...retangulo(x, y, px, u) });
      x += px + GAP;
    });
  });
  posicionarPilulas();
  pintarTeclado();
}

function posicionarPilulas() {
  const t = tecladoMao;
  t.pilulas = [];
  const f = t.faixa;
  if (!f) return;
  const h = f.height;
  const fonte = Math.round(0.3 * t.u);
  const lado = Math.round(0.62 * h);
  let x = f.left;
  for (const item of t.sugestoes) {
    const rotulo = rotuloPilula(item.rotulo);
    const recente = item.tipo === 'recente';
    const largura = Math.ceil(16 + 7 + larguraTexto(rotulo, fonte) + 30 + (recente ? lado + 4 : 0));
    if (x + largura > f.right) continue;
    const p = { item, rotulo, ...retangulo(x, f.top, largura, h) };
    p.corpo = recente ? retangulo(x, f.top, largura - lado - 6, h) : retangulo(x, f.top, largura, h);
    p.remover = recente ? retangulo(x + largura - lado - 6, f.top + (h - lado) / 2, lado, lado) : null;
    t.pilulas.push(p);
    x += largura + PILULA_ESPACO;
  }
}

function estiloTeclado(t, cor, tinta, escuro) {
  const u = t.u;
  const rot = Math.round(0.36 * u);
  const fundoK = escuro ? '#26262C' : '#FFFFFF';
  const textoK = escuro ? '#ECECF1' : '#1A1A2E';
  const fundoEsp = escuro ? '#202026' : '#FBFBFD';
  return `<style>
.vtCorpo{position:fixed;z-index:9990;box-sizing:border-box;border-radius:30px;background:${escuro ? '#18181C' : '#F3F3F6'};border:1px solid ${escuro ? '#2A2A31' : '#E2E2EA'};box-shadow:0 0 0 4px ${cor}22,0 18px 48px rgba(0,0,0,.28);animation:vtEntra .24s ease-out;pointer-events:none;font-family:${PILULA_FONTE}}
.vtCorpo.vtSemAnim{animation:none}
.vtCorpo.vtSaindo{opacity:0;transform:translateY(16px);transition:opacity .2s,transform .2s}
@keyframes vtEntra{from{opacity:0;transform:translateY(16px) scale(.98)}to{opacity:1;transform:none}}
.vtK{position:absolute;box-sizing:border-box;display:flex;align-items:center;justify-content:center;border-radius:${Math.round(u * 0.28)}px;font-size:${rot}px;font-weight:600;background:${fundoK};color:${textoK};box-shadow:0 1px 0 rgba(0,0,0,.18);transition:transform .08s,background .08s}
.vt-apagar,.vt-shift,.vt-pagina,.vt-fechar,.vt-a{color:${cor};background:${fundoEsp};font-size:${Math.round(rot * 0.85)}px}
.vt-enter{background:${cor};color:${tinta}}
.vtEsp{display:block;width:34%;height:3px;border-radius:2px;background:${cor};opacity:.55}
.vtK.vtLigada{background:${cor};color:${tinta}}
.vtK.vtApertada{transform:scale(.9);background:${cor};color:${tinta}}
.vtFaixa{position:absolute;overflow:hidden}
.vtP{position:absolute;box-sizing:border-box;display:flex;align-items:center;gap:7px;padding-left:16px;border-radius:999px;background:${fundoK};color:${textoK};font-size:${Math.round(0.3 * u)}px;font-weight:500;white-space:nowrap}
.vtP svg{color:${cor};flex:none}
.vtPx{position:absolute;display:flex;align-items:center;justify-content:center;border-radius:50%;background:${cor}1F;color:${cor}}
</style>`;
}

function rotuloDaTecla(t, k) {
  if (ICONES_TECLA[k.tipo]) return ICONES_TECLA[k.tipo];
  if (k.tipo === 'espaco') return '<span class="vtEsp"></span>';
  if (k.tipo === 'c' && t.shift) return escapar(k.rot.toUpperCase());
  return escapar(k.rot);
}

function classesDaTecla(t, k) {
  const ligada = (k.tipo === 'shift' && t.shift) || (k.tipo === 'a' && t.acento === k.rot);
  return 'vtK vt-' + k.tipo + (ligada ? ' vtLigada' : '') + (t.apertada === k.id ? ' vtApertada' : '');
}

function faixaDoTeclado(t) {
  const f = t.faixa;
  if (!f) return '';
  return t.pilulas.map((p) => {
    const icone = p.item.tipo === 'recente' ? ICONES_PILULA.recente : p.item.tipo === 'site' ? ICONES_PILULA.site : ICONES_PILULA.livro;
    const x = p.remover
      ? `<span class="vtPx" style="left:${p.remover.left - p.left}px;top:${p.remover.top - p.top}px;width:${p.remover.width}px;height:${p.remover.height}px">${ICONES_PILULA.remover}</span>`
      : '';
    return `<div class="vtP" style="left:${p.left - f.left}px;top:0;width:${p.width}px;height:${p.height}px">${icone}<span>${escapar(p.rotulo)}</span>${x}</div>`;
  }).join('');
}

function pintarTeclado() {
  const t = tecladoMao;
  let payload = { aberto: false };
  let html = '';
  if (t.aberto && t.caixa) {
    const cor = corDoTeclado();
    const escuro = temaEscuro();
    const c = t.caixa;
    const estados = t.teclas.map((k) => ({ c: classesDaTecla(t, k), h: rotuloDaTecla(t, k) }));
    const faixa = faixaDoTeclado(t);
    const teclas = t.teclas.map((k, i) =>
      `<div class="${estados[i].c}" style="left:${k.left - c.left}px;top:${k.top - c.top}px;width:${k.width}px;height:${k.height}px">${estados[i].h}</div>`).join('');
    const f = t.faixa;
    const faixaHtml = f ? `<div class="vtFaixa" style="left:${f.left - c.left}px;top:${f.top - c.top}px;width:${f.width}px;height:${f.height}px">${faixa}</div>` : '';
    html = estiloTeclado(t, cor, tintaSobre(cor), escuro) +
      `<div class="vtCorpo" style="left:${c.left}px;top:${c.top}px;width:${c.width}px;height:${c.height}px">${faixaHtml}${teclas}</div>`;
    const chave = [Math.round(c.left), Math.round(c.top), Math.round(c.width), Math.round(c.height), t.pagina, t.acento || '', escuro ? 1 : 0].join('|');
    payload = { aberto: true, chave, html, estados, faixa };
  }
  if (html === t.ultimoHtml) return;
  t.ultimoHtml = html;
  let raiz = document.getElementById('tecladoMao');
  if (!raiz) {
    raiz = document.createElement('div');
    raiz.id = 'tecladoMao';
    document.body.appendChild(raiz);
  }
  if (janelaCursor) {
    aplicarTeclado(raiz, { aberto: false });
    janelaCursor.emitir('qel-teclado', payload).catch(nada);
  } else {
    aplicarTeclado(raiz, payload);
  }
}

function abrirTeclado(campo, origem) {
  const t = tecladoMao;
  if (!emModoMao()) return;
  t.origem = origem;
  t.campo = campo || null;
  const focado = document.activeElement;
  t.multilinha = origem === 'site' ? !!(campo && campo.multilinha) : !!(focado && (focado.tagName === 'TEXTAREA' || focado.isContentEditable));
  if (!t.aberto) {
    t.pagina = 'letras';
    t.shift = false;
    t.acento = null;
    t.forma = null;
  }
  t.aberto = true;
  t.abertoEm = performance.now();
  vigiarTeclado();
  somTeclas.preparar(somEscolhido());
  t.sugestoes = [];
  if (origem === 'qel' && focado && (focado.id === 'busca' || focado.id === 'buscaDeNovo')) {
    definirCampoSugestao(focado);
    tecladoAbrindo = true;
    try { ganchos.renderSugestoes(focado); } finally { tecladoAbrindo = false; }
  }
  montarTeclado();
}

function fecharTeclado() {
  const t = tecladoMao;
  if (!t.aberto) return;
  Object.assign(t, { aberto: false, forma: null, teclas: [], caixa: null, acento: null, sugestoes: [], pilulas: [], faixa: null, apertada: null });
  vigiarTeclado();
  pintarTeclado();
}

// The keyboard goes when hand control goes, however that happened: watched only while it is open.
export let vigiaTecladoT = null;
function vigiarTeclado() {
  if (tecladoMao.aberto && vigiaTecladoT === null) {
    vigiaTecladoT = setInterval(() => { if (tecladoMao.aberto && !emModoMao()) tecladoMao.fechar(); }, VIGIA_TECLADO_MS);
  } else if (!tecladoMao.aberto && vigiaTecladoT !== null) {
    clearInterval(vigiaTecladoT);
    vigiaTecladoT = null;
  }
}

function sugerirNoTeclado(itens) {
  const t = tecladoMao;
  if (!t.aberto) return;
  const antes = t.sugestoes.length > 0;
  t.sugestoes = (Array.isArray(itens) ? itens : []).slice(0, PILULAS_MAX);
  if (tecladoAbrindo) return;
  if (antes !== t.sugestoes.length > 0) montarTeclado();
  else { posicionarPilulas(); pintarTeclado(); }
}

function dentroDoTeclado(x, y) {
  const c = tecladoMao.caixa;
  return !!(tecladoMao.aberto && c && x >= c.left && x <= c.right && y >= c.top && y <= c.bottom);
}

function alvosDoTeclado() {
  const t = tecladoMao;
  if (!t.aberto) return [];
  const lista = t.teclas.map((k) => retangulo(k.left, k.top, k.width, k.height));
  for (const p of t.pilulas) {
    lista.push(retangulo(p.corpo.left, p.corpo.top, p.corpo.width, p.corpo.height));
    if (p.remover) lista.push(retangulo(p.remover.left, p.remover.top, p.remover.width, p.remover.height));
  }
  return lista;
}

const distanciaAte = (r, x, y) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));

function apertarEmTeclado(x, y) {
  const t = tecladoMao;
  for (const p of t.pilulas) if (p.remover && contem(p.remover, x, y)) return apertarPilula(p, true);
  for (const p of t.pilulas) if (contem(p.corpo, x, y)) return apertarPilula(p, false);
  let melhor = null;
  let d = Infinity;
  for (const k of t.teclas) {
    const dk = distanciaAte(k, x, y);
    if (dk < d) { d = dk; melhor = k; }
  }
  if (melhor && d <= DISTANCIA_TECLA * t.u) apertarTecla(melhor);
}

export function teclar(args) { invocar('gesto_teclar', args).catch(nada); }

function apertarPilula(p, remover) {
  somTeclas.tocar(somEscolhido(), undefined, 2);
  const item = p.item;
  if (remover) {
    apagarRecente(item.valor);
    ganchos.renderSugestoes(campoSugestao);
    return;
  }
  const campo = campoSugestao;
  fecharTeclado();
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
  if (item.tipo === 'site' && item.url) ganchos.abrirSite(item.url);
  else {
    if (campo) campo.value = item.valor;
    ganchos.buscar(item.valor);
  }
}

function apertarTecla(k) {
  const t = tecladoMao;
  somTeclas.tocar(somEscolhido(), SOM_DA_TECLA[k.tipo], k.linha);
  t.apertada = k.id;
  clearTimeout(tecladoApertadaT);
  tecladoApertadaT = setTimeout(() => {
    if (t.apertada === k.id) { t.apertada = null; pintarTeclado(); }
  }, TECLA_APERTADA_MS);
  switch (k.tipo) {
    case 'apagar':
      t.acento = null;
      teclar({ tecla: 'apagar' });
      break;
    case 'enter':
      t.acento = null;
      teclar({ tecla: 'enter' });
      if (!t.multilinha) {
        const origem = t.origem;
        fecharTeclado();
        if (origem === 'qel') {
          setTimeout(() => { const el = document.activeElement; if (ehCampoDeTexto(el)) el.blur(); }, BLUR_ENTER_MS);
        }
        return;
      }
      break;
    case 'espaco':
      teclar({ texto: t.acento || ' ' });
      t.acento = null;
      break;
    case 'shift':
      t.shift = !t.shift;
      break;
    case 'pagina':
      t.pagina = t.pagina === 'letras' ? 'simbolos' : 'letras';
      t.acento = null;
      montarTeclado();
      return;
    case 'fechar':
      fecharTeclado();
      return;
    case 'a':
      t.acento = t.acento === k.rot ? null : k.rot;
      break;
    default: {
      const ch = t.shift ? k.rot.toUpperCase() : k.rot;
      let texto = ch;
      if (t.acento) {
        const junto = (ch + ACENTOS[t.acento]).normalize('NFC');
        texto = [...junto].length === 1 ? junto : t.acento + ch;
      }
      t.acento = null;
      t.shift = false;
      teclar({ texto });
    }
  }
  pintarTeclado();
}

// For the other parts, which cannot assign an imported binding.
export function definirVigiaTecladoT(valor) { vigiaTecladoT = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  Object.assign(tecladoMao, {
    abrir: abrirTeclado,
    fechar: fecharTeclado,
    montar: montarTeclado,
    sugerir: sugerirNoTeclado,
    pintar: pintarTeclado,
    dentro: dentroDoTeclado,
    alvos: alvosDoTeclado,
    apertarEm: apertarEmTeclado,
    apertar: apertarTecla,
    apertarPilula,
  });
  // Opening by focus: a field the hand's click focused (on the element it touched, or inside or around it).
  document.addEventListener('focusin', (ev) => {
    const el = ev.target;
    if (performance.now() - cliqueMaoEm > FOCO_DEPOIS_CLIQUE_MS || !ehCampoDeTexto(el) || focoDaApp) return;
    const tocado = ultimoToque && ultimoToque.alvo;
    if (!tocado || !(el === tocado || el.contains(tocado) || tocado.contains(el))) return;
    const r = el.getBoundingClientRect();
    tecladoMao.abrir(retangulo(r.left, r.top, r.width, r.height), 'qel');
  });
  document.addEventListener('focusout', () => {
    setTimeout(() => {
      if (tecladoMao.aberto && tecladoMao.origem === 'qel' && !ehCampoDeTexto(document.activeElement)) tecladoMao.fechar();
    }, FOCO_SAIU_MS);
  });
  addEventListener('resize', () => { if (tecladoMao.aberto) tecladoMao.montar(); });
  Object.assign(ganchos, {
    tecladoMaoAberto: () => tecladoMao.aberto,
    tecladoMao: () => tecladoMao,
  });
  // The gesture engine, with this page's callbacks; the hand options turn it on and off.
  try {
    if (typeof criarGesto === 'function') definirGesto(criarGesto(callbacksDoGesto));
  } catch (e) {
    console.warn('[gesto] o motor não foi criado:', e);
  }
}
