// ---- the search results page ----

import { modoLite } from '../nucleo/estado.js';
import { escapar, esqueletos, host, invocar, ligarAbrir, vazioHtml } from '../nucleo/ajudantes.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';
import { iniciarTrilha, urlWeb } from '../trilha/trilha.js';

// Draws the results page of a query in the search view: the local index's pages in the main column and, for a
// knowledge query, the trail's card at the top of the side column. Nothing in the shell page starts it: the search
// box sends every query to an outside engine or AI site.

// The number of the latest run; an earlier run that is still waiting for an answer draws nothing more.
export let vezBusca = 0;

// The classification's trail subject when the query asks for one: knowledge among its kinds, a main kind that is
// neither an open question nor an instant answer, and lite mode off. Null otherwise.
function assuntoDaTrilha(classificacao, termo) {
  if (modoLite || !classificacao || typeof classificacao !== 'object') return null;
  const tipos = Array.isArray(classificacao.tipos) ? classificacao.tipos : [];
  if (!tipos.includes('conhecimento') || tipos[0] === 'aberta' || tipos[0] === 'instantanea') return null;
  const assunto = typeof classificacao.assunto === 'string' ? classificacao.assunto.trim() : '';
  return assunto || termo;
}

function linhaResultado(r) {
  const url = urlWeb(r && r.url);
  if (!url) return '';
  const titulo = (r && typeof r.titulo === 'string' && r.titulo) || url;
  const dominio = (r && typeof r.dominio === 'string' && r.dominio) || host(url);
  const resumo = r && typeof r.resumo === 'string' ? r.resumo : '';
  return `<button type="button" class="resultadoBusca" data-abrir="${escapar(url)}"><small>${escapar(dominio)}</small>`
    + `<b>${escapar(titulo)}</b>${resumo ? `<span>${escapar(resumo)}</span>` : ''}</button>`;
}

async function pintarResultadosLocais(termo, valendo) {
  let lista = [];
  try {
    const r = await invocar('indexador_buscar', { termo });
    lista = Array.isArray(r) ? r : [];
  } catch {
    lista = [];
  }
  const coluna = document.getElementById('colunaResultados');
  if (!valendo() || !coluna) return;
  const linhas = lista.map(linhaResultado).filter(Boolean);
  coluna.innerHTML = linhas.length ? linhas.join('') : vazioHtml('Nada no índice local para esta busca.', 'As páginas que a Qel visita entram no índice aos poucos.');
  ligarAbrir(coluna);
}

// Runs a search for `termo`; answers once the classification is known and the trail (if any) was asked for.
export async function executarBusca(termo) {
  const texto = String(termo ?? '').trim();
  if (!texto) return;
  const vez = ++vezBusca;
  const valendo = () => vez === vezBusca;
  if (vistaAtual !== 'busca') empilhar('busca', null);
  const campo = document.getElementById('buscaDeNovo');
  if (campo) campo.value = texto;
  const raiz = document.getElementById('resultados');
  raiz.innerHTML = `<div class="paginaResultados"><div class="colunaResultados" id="colunaResultados">${esqueletos(4)}</div>`
    + '<aside class="ladoResultados" id="ladoResultados"></aside></div>';
  const locais = pintarResultadosLocais(texto, valendo);
  let classificacao = null;
  try {
    classificacao = await invocar('busca_classificar', { termo: texto });
  } catch {
    classificacao = null;
  }
  if (!valendo()) return;
  const assunto = assuntoDaTrilha(classificacao, texto);
  if (assunto !== null) {
    const caixa = document.createElement('div');
    caixa.id = 'bxTrilha';
    caixa.hidden = true;
    document.getElementById('ladoResultados').prepend(caixa);
    iniciarTrilha(assunto, valendo);
  }
  await locais;
}

// For the other parts, which cannot assign an imported binding.
export function definirVezBusca(valor) { vezBusca = valor; return valor; }
