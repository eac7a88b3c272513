// The live draft: while the model writes a recipe, a layer over the editor shows what it has written so far;
// when the recipe is complete the editor builds the file from it.
import { escaparHtml } from './estado.js';
import { lerJsonIncompleto } from './json-incompleto.js';
import { pedirQel } from './ponte.js';

const LIMITE_DO_PEDIDO = 90;
const ESPERA_ANTES_DE_ABRIR_MS = 450;
const SUMIR_MS = 320;
const VIDA_DO_ERRO_MS = 6000;
const PERTO_DO_FIM_PX = 120;

const lista = (v) => (Array.isArray(v) ? v : []);
const texto = (v) => (v == null || typeof v === 'object' ? '' : String(v));
const numero = new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 10 });

function celula(v, k, tag = 'td') {
  if (typeof v === 'number') return `<${tag} data-k="${k}" class="num">${escaparHtml(numero.format(v))}</${tag}>`;
  return `<${tag} data-k="${k}">${escaparHtml(texto(v))}</${tag}>`;
}

function previaApresentacao(r) {
  const cartoes = lista(r.slides).map((s, i) => {
    const topicos = lista(s && s.topicos);
    if (i === 0) {
      return `<div class="cartao capa" data-k="s${i}"><h2 data-k="s${i}t">${escaparHtml(texto(s && s.titulo))}</h2>` +
        (topicos.length ? `<p data-k="s${i}p">${escaparHtml(texto(topicos[0]))}</p>` : '') + '</div>';
    }
    return `<div class="cartao" data-k="s${i}"><h3 data-k="s${i}t">${escaparHtml(texto(s && s.titulo))}</h3><ul>` +
      topicos.map((t, j) => `<li data-k="s${i}.${j}">${escaparHtml(texto(t))}</li>`).join('') + '</ul></div>';
  });
  return `<div class="grade-slides">${cartoes.join('')}</div>`;
}

function previaPlanilha(r) {
  return lista(r.abas).map((a, i) => {
    const cab = lista(a && a.colunas).map((c, j) => celula(c, `a${i}c${j}`, 'th')).join('');
    const linhas = lista(a && a.linhas).map((l, j) =>
      `<tr data-k="a${i}l${j}">${lista(l).map((v, c) => celula(v, `a${i}l${j}.${c}`)).join('')}</tr>`).join('');
    return `<section class="aba" data-k="a${i}"><h3 data-k="a${i}n">${escaparHtml(texto(a && a.nome))}</h3>` +
      `<table><thead><tr>${cab}</tr></thead><tbody>${linhas}</tbody></table></section>`;
  }).join('');
}

function previaDocumento(r, final) {
  const secoes = lista(r.secoes).map((s, i) => {
    const paragrafos = lista(s && s.paragrafos).map((p, j) => `<p data-k="d${i}p${j}">${escaparHtml(texto(p))}</p>`).join('');
    const topicos = lista(s && s.topicos);
    return `<h2 data-k="d${i}">${escaparHtml(texto(s && s.titulo))}</h2>${paragrafos}` +
      (topicos.length ? `<ul>${topicos.map((t, j) => `<li data-k="d${i}t${j}">${escaparHtml(texto(t))}</li>`).join('')}</ul>` : '');
  }).join('');
  return `<div class="folha"><h1 data-k="t">${escaparHtml(texto(r.titulo))}</h1>${secoes}` +
    (final ? '' : '<span class="cursor-ia"></span>') + '</div>';
}

// The preview of `receita` (possibly incomplete) for the AI kind `tipo`; `final` drops the typing cursor.
export function htmlDaPrevia(tipo, receita, final = false) {
  const r = receita && typeof receita === 'object' ? receita : {};
  if (tipo === 'apresentacao') return previaApresentacao(r);
  if (tipo === 'planilha') return previaPlanilha(r);
  return previaDocumento(r, final);
}

const esperar = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The recipe of the final answer (an object, or the JSON text of one), or null: text that is no JSON, or JSON that
// is not an object, is no recipe, and the user is told so in plain words rather than by the parser.
function receitaDaResposta(dados) {
  let valor = dados;
  if (typeof dados === 'string') {
    try {
      valor = JSON.parse(dados);
    } catch {
      return null;
    }
  }
  return valor && typeof valor === 'object' && !Array.isArray(valor) ? valor : null;
}

function montarCamada(pedido) {
  const camada = document.createElement('div');
  camada.className = 'camada-ao-vivo';
  const faixa = document.createElement('div');
  faixa.className = 'faixa-ao-vivo';
  const giro = document.createElement('span');
  giro.className = 'giro';
  const frase = document.createElement('span');
  frase.className = 'frase';
  frase.textContent = `A IA está criando: “${String(pedido ?? '').slice(0, LIMITE_DO_PEDIDO)}”`;
  faixa.append(giro, frase);
  const conteudo = document.createElement('div');
  conteudo.className = 'previa-ao-vivo';
  camada.append(faixa, conteudo);
  (document.getElementById('area') || document.body).appendChild(camada);
  return { camada, faixa, giro, frase, conteudo };
}

// Drafts a file of the AI kind `tipo` live and gives the recipe once `construir` has built it.
export async function criarAoVivo({ tipo, pedido, contexto = null }, construir) {
  const c = montarCamada(pedido);
  const vistos = new Set();
  let ultimoHtml = null;
  let valor = null;
  let agendado = false;
  let terminado = false;

  const pintar = (receita, final) => {
    const html = htmlDaPrevia(tipo, receita, final);
    if (html === ultimoHtml) return;
    ultimoHtml = html;
    const el = c.camada;
    const pertoDoFim = el.scrollHeight - el.scrollTop - el.clientHeight <= PERTO_DO_FIM_PX;
    c.conteudo.innerHTML = html;
    for (const n of c.conteudo.querySelectorAll('[data-k]')) {
      if (vistos.has(n.dataset.k)) continue;
      vistos.add(n.dataset.k);
      n.classList.add('surge');
    }
    if (pertoDoFim) el.scrollTop = el.scrollHeight;
  };

  const progresso = (pedaco) => {
    const v = lerJsonIncompleto(pedaco);
    if (v !== null) valor = v;
    if (agendado) return;
    agendado = true;
    requestAnimationFrame(() => {
      agendado = false;
      if (!terminado) pintar(valor, false);
    });
  };

  try {
    const dados = await pedirQel('ia_criar', { tipo, pedido, contexto }, progresso);
    const receita = receitaDaResposta(dados);
    if (!receita) throw new Error('a IA não devolveu um arquivo');
    terminado = true;
    pintar(receita, true);
    c.frase.textContent = 'Pronto! Abrindo no editor…';
    c.giro.hidden = true;
    await esperar(ESPERA_ANTES_DE_ABRIR_MS);
    await construir(receita);
    c.camada.classList.add('sumindo');
    setTimeout(() => c.camada.remove(), SUMIR_MS);
    return receita;
  } catch (e) {
    terminado = true;
    c.giro.hidden = true;
    c.frase.textContent = 'Não deu certo: ' + (e && e.message ? e.message : String(e));
    c.faixa.classList.add('erro');
    setTimeout(() => c.camada.remove(), VIDA_DO_ERRO_MS);
    throw e;
  }
}
