// The AI edit actions of a document, applied to a block list (see documento/blocos.js). Every `i` names a block of
// the list as it was sent to the model: positions do not shift while the actions are applied, so deletions are
// marks and insertions are queued beside the block they follow.
import { ESTILO_NOMEADO, ALINHAMENTO } from './blocos.js';
import { corHex } from '../comum/nucleo.js';

const ALINHAMENTO_DA_PALAVRA = {
  esquerda: ALINHAMENTO.ESQUERDA,
  centro: ALINHAMENTO.CENTRO,
  direita: ALINHAMENTO.DIREITA,
  justificado: ALINHAMENTO.JUSTIFICADO,
};

const TITULO_DO_ESTILO = { titulo1: ESTILO_NOMEADO.H1, titulo2: ESTILO_NOMEADO.H2, titulo3: ESTILO_NOMEADO.H3 };

export const LISTA_MARCADORES = 'BULLET_LIST';
export const LISTA_NUMERADA = 'ORDER_LIST';

const texto = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

function novaLista(tipo) {
  return { listType: tipo, listId: tipo === LISTA_NUMERADA ? 'qel-numerada' : 'qel-marcadores', nestingLevel: 0 };
}

function semNomeDeEstilo(estilo) {
  const e = { ...(estilo || {}) };
  delete e.namedStyleType;
  delete e.headingId;
  return e;
}

// A paragraph made by the model: one unstyled run, and the named style or list its `estilo` asks for.
export function paragrafoNovo(p) {
  const bloco = { tipo: 'p', pedacos: [{ texto: texto(p?.texto), estilo: {} }], estilo: {}, lista: null };
  const estilo = p?.estilo;
  if (TITULO_DO_ESTILO[estilo]) bloco.estilo.namedStyleType = TITULO_DO_ESTILO[estilo];
  else if (estilo === 'lista') bloco.lista = novaLista(LISTA_MARCADORES);
  else if (estilo === 'lista_numerada') bloco.lista = novaLista(LISTA_NUMERADA);
  return bloco;
}

function novosParagrafos(v) {
  return (Array.isArray(v) ? v : []).map(paragrafoNovo);
}

// A block number as the model wrote it: an integer, or a text holding one.
function numeroDoBloco(v) {
  if (typeof v === 'number' && Number.isInteger(v)) return v;
  if (typeof v === 'string' && /^-?\d+$/.test(v.trim())) return Number(v.trim());
  return null;
}

function substituir(bloco, acao) {
  const modelo = bloco.pedacos.find((p) => typeof p.texto === 'string' && p.texto);
  bloco.pedacos = [{ texto: texto(acao.texto), estilo: structuredClone(modelo?.estilo || {}) }];
}

function mudarEstilo(bloco, acao) {
  const estilo = acao.estilo;
  if (estilo === 'normal') {
    bloco.estilo = semNomeDeEstilo(bloco.estilo);
    bloco.lista = null;
  } else if (TITULO_DO_ESTILO[estilo]) {
    bloco.estilo = { ...semNomeDeEstilo(bloco.estilo), namedStyleType: TITULO_DO_ESTILO[estilo] };
    bloco.lista = null;
  } else if (estilo === 'lista' || estilo === 'lista_numerada') {
    bloco.lista = novaLista(estilo === 'lista' ? LISTA_MARCADORES : LISTA_NUMERADA);
  }
  const alinha = ALINHAMENTO_DA_PALAVRA[acao.alinhamento];
  if (alinha) bloco.estilo = { ...(bloco.estilo || {}), horizontalAlign: alinha };
  const cor = typeof acao.cor === 'string' && acao.cor ? corHex(acao.cor) : '';
  for (const p of bloco.pedacos) {
    if (typeof p.texto !== 'string') continue;
    p.estilo = { ...(p.estilo || {}) };
    if (acao.negrito !== undefined && acao.negrito !== null) p.estilo.bl = acao.negrito ? 1 : 0;
    if (acao.italico !== undefined && acao.italico !== null) p.estilo.it = acao.italico ? 1 : 0;
    if (cor) p.estilo.cl = { rgb: cor };
  }
}

// Gives the new block list. The list given is not changed.
export function aplicarAcoesAosBlocos(blocos, acoes) {
  const lista = structuredClone(blocos);
  const apagado = lista.map(() => false);
  const depois = new Map(); // block number (-1: before the first) -> queued paragraphs
  const enfileirar = (i, paragrafos) => depois.set(i, [...(depois.get(i) || []), ...paragrafos]);

  for (const acao of Array.isArray(acoes) ? acoes : []) {
    if (!acao || typeof acao !== 'object') continue;
    if (acao.tipo === 'reescrever_tudo') return novosParagrafos(acao.paragrafos);
    const i = numeroDoBloco(acao.i);
    if (acao.tipo === 'inserir_depois') {
      if (i === -1 || (i !== null && i >= 0 && i < lista.length)) enfileirar(i, novosParagrafos(acao.paragrafos));
      continue;
    }
    const bloco = i !== null && i >= 0 && i < lista.length ? lista[i] : null;
    if (!bloco) continue;
    if (acao.tipo === 'apagar') apagado[i] = true;
    else if (bloco.tipo !== 'p') continue;
    else if (acao.tipo === 'substituir') substituir(bloco, acao);
    else if (acao.tipo === 'estilo') mudarEstilo(bloco, acao);
  }

  const resultado = [...(depois.get(-1) || [])];
  lista.forEach((bloco, i) => {
    if (!apagado[i]) resultado.push(bloco);
    resultado.push(...(depois.get(i) || []));
  });
  return resultado;
}
