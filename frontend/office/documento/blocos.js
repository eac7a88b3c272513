// The document editor's intermediate model: a block list made from the editor's document data, and the compact
// state of it that the AI edit bar sends to the model.
//
// A block is a paragraph {tipo: 'p', pedacos, estilo, lista} or a table {tipo: 'tabela', linhas: [[blocos]]}.
// A piece is a text run {texto, estilo, link (its address, when it is a hyperlink)}, a page break
// {quebraPagina: true}, a line break {quebraLinha: true}, a tab {tab: true} or an image {imagem: {fonte, w, h}}.
// `estilo` of a paragraph is the editor's paragraph style, `lista` its list record (list type and nesting level) or
// null; `estilo` of a run is the editor's text style. Everything here is a copy: changing a block never changes the
// document data it came from.

// The editor's marks inside the text stream.
export const MARCA = {
  PARAGRAFO: '\r',
  SECAO: '\n',
  TABELA_INICIO: '\u001a',
  LINHA_INICIO: '\u001b',
  CELULA_INICIO: '\u001c',
  CELULA_FIM: '\u001d',
  LINHA_FIM: '\u000e',
  TABELA_FIM: '\u000f',
  QUEBRA_PAGINA: '\f',
  TAB: '\t',
  BLOCO: '\b',
  QUEBRA_LINHA: '\u000b',
};

// The editor's named paragraph styles (its NamedStyleType numbers).
export const ESTILO_NOMEADO = { NORMAL: 1, TITULO: 2, SUBTITULO: 3, H1: 4, H2: 5, H3: 6, H4: 7, H5: 8 };

// The editor's horizontal alignments (its HorizontalAlign numbers).
export const ALINHAMENTO = { ESQUERDA: 1, CENTRO: 2, DIREITA: 3, JUSTIFICADO: 4, AMBOS: 5, DISTRIBUIDO: 6 };

// An image of unknown size is drawn this large (pt).
const IMAGEM_PADRAO = { w: 300, h: 200 };

// A table's entry in the AI state is cut to this many characters.
const LIMITE_TEXTO_TABELA = 400;

const SEM_ESTILO = Object.freeze({});

const copia = (v) => (v === undefined || v === null ? v : JSON.parse(JSON.stringify(v)));

function ehControle(c) {
  const n = c.charCodeAt(0);
  return n < 0x20 || n === 0x7f;
}

// The drawing of a custom block as an image piece, or null when it has no picture to show.
function imagemDoBloco(dados, blocoId) {
  const desenho = dados.drawings?.[blocoId];
  const fonte = desenho?.source;
  if (typeof fonte !== 'string' || !fonte) return null;
  const tamanho = desenho.docTransform?.size || desenho.transform || {};
  const w = Number(tamanho.width) > 0 ? Number(tamanho.width) : IMAGEM_PADRAO.w;
  const h = Number(tamanho.height) > 0 ? Number(tamanho.height) : IMAGEM_PADRAO.h;
  return { imagem: { fonte, w, h } };
}

function mesmoEstilo(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// The text style object each run was copied from, so the common case (the next character of the same run) is
// merged without comparing styles.
const origemDoEstilo = new WeakMap();

// Appends text in a style (and under a link, or null) to a piece list, merging it into the last run when the
// styles and links are equal.
function porTexto(pedacos, texto, estilo, link) {
  const ultimo = pedacos[pedacos.length - 1];
  if (ultimo && typeof ultimo.texto === 'string' && (ultimo.link ?? null) === link
      && (origemDoEstilo.get(ultimo) === estilo || mesmoEstilo(ultimo.estilo, estilo))) {
    ultimo.texto += texto;
    origemDoEstilo.set(ultimo, estilo);
    return;
  }
  const novo = { texto, estilo: copia(estilo) };
  if (link !== null) novo.link = link;
  origemDoEstilo.set(novo, estilo);
  pedacos.push(novo);
}

// The editor's hyperlink ranges (its custom range type 0), each over its first to its last character.
const LINK = 0;

// A cell of a merge across columns stands for as many grid columns as it spans. The editor may hold the columns it
// covers as empty cells of their own after it, or not at all (a long table from a file, see compactarMesclas in
// documento/formato.js); the block list always has them, as empty cells, so a table's rows keep its grid's width
// however the editor holds them. Gives how many to add after the cell just closed in `t` (an open table).
function celulasCobertas(t) {
  const celulas = t.fonte?.tableRows?.[t.r]?.tableCells;
  const vao = Number(celulas?.[t.c]?.columnSpan) || 1;
  if (!celulas || vao <= 1) return 0;
  let presentes = 0;
  while (presentes < vao - 1 && ehCoberta(celulas[t.c + 1 + presentes])) presentes++;
  return vao - 1 - presentes;
}

const ehCoberta = (c) => !!c && c.columnSpan === 0 && c.rowSpan === 0;
const celulaVazia = () => ({ tipo: 'p', pedacos: [], estilo: {}, lista: null });

// Walks the text stream with its paragraph records and text runs. Table marks open and close a table, its rows and
// its cells (a cell collects blocks of its own); marks out of place are skipped rather than trusted.
export function blocosDoDocumento(dados) {
  const passos = passosDosBlocos(dados);
  let r = passos.next();
  while (!r.done) r = passos.next();
  return r.value;
}

// The same for a long document, with `pausa()` awaited every so many characters (the page answers input meanwhile).
// The document data must not change until it resolves.
export async function blocosDoDocumentoEmTurnos(dados, pausa) {
  const passos = passosDosBlocos(dados);
  let r = passos.next();
  while (!r.done) {
    await pausa();
    r = passos.next();
  }
  return r.value;
}

const CARACTERES_POR_PASSO = 8192;

function* passosDosBlocos(dados) {
  const corpo = dados?.body || {};
  const fluxo = typeof corpo.dataStream === 'string' ? corpo.dataStream : '';
  const paragrafos = new Map((corpo.paragraphs || []).map((p) => [p.startIndex, p]));
  const blocosCustom = new Map((corpo.customBlocks || []).map((b) => [b.startIndex, b]));
  const tabelas = new Map((corpo.tables || []).map((t) => [t.startIndex, dados.tableSource?.[t.tableId]]));
  const trechos = [...(corpo.textRuns || [])].sort((a, b) => a.st - b.st);
  const links = (corpo.customRanges || [])
    .filter((r) => r.rangeType === LINK && typeof r.properties?.url === 'string' && r.properties.url)
    .sort((a, b) => a.startIndex - b.startIndex);

  const raiz = { blocos: [], pedacos: [] };
  // Open containers: {tipo: 'celula', blocos, pedacos} or {tipo: 'tabela', tabela, linha, fonte (the editor's
  // table record), r and c (the row and cell reached)}.
  const pilha = [raiz];
  const atual = () => {
    for (let k = pilha.length - 1; k >= 0; k--) if (pilha[k].pedacos) return pilha[k];
    return raiz;
  };
  const topo = () => pilha[pilha.length - 1];
  const fecharParagrafo = (ctx, registro) => {
    ctx.blocos.push({
      tipo: 'p',
      pedacos: ctx.pedacos,
      estilo: copia(registro?.paragraphStyle) || {},
      lista: copia(registro?.bullet) || null,
    });
    ctx.pedacos = [];
  };

  let t = 0; // first text run that may still cover the position
  let l = 0; // first link that may still cover the position
  for (let i = 0; i < fluxo.length; i++) {
    if (i % CARACTERES_POR_PASSO === CARACTERES_POR_PASSO - 1) yield;
    const c = fluxo[i];
    switch (c) {
      case MARCA.PARAGRAFO:
        fecharParagrafo(atual(), paragrafos.get(i));
        continue;
      case MARCA.TABELA_INICIO:
        pilha.push({ tipo: 'tabela', tabela: { tipo: 'tabela', linhas: [] }, linha: null, fonte: tabelas.get(i), r: -1, c: -1 });
        continue;
      case MARCA.LINHA_INICIO:
        if (topo().tipo === 'tabela') {
          topo().linha = [];
          topo().tabela.linhas.push(topo().linha);
          topo().r++;
          topo().c = -1;
        }
        continue;
      case MARCA.CELULA_INICIO:
        if (topo().tipo === 'tabela' && topo().linha) pilha.push({ tipo: 'celula', blocos: [], pedacos: [] });
        continue;
      case MARCA.CELULA_FIM:
        if (topo().tipo === 'celula') {
          const celula = pilha.pop();
          if (celula.pedacos.length) fecharParagrafo(celula, null);
          topo().linha.push(celula.blocos);
          topo().c++;
          for (let k = celulasCobertas(topo()); k > 0; k--) topo().linha.push([celulaVazia()]);
        }
        continue;
      case MARCA.LINHA_FIM:
        if (topo().tipo === 'tabela') topo().linha = null;
        continue;
      case MARCA.TABELA_FIM:
        if (topo().tipo === 'tabela') {
          const { tabela } = pilha.pop();
          atual().blocos.push(tabela);
        }
        continue;
      case MARCA.QUEBRA_PAGINA:
        atual().pedacos.push({ quebraPagina: true });
        continue;
      case MARCA.TAB:
        atual().pedacos.push({ tab: true });
        continue;
      case MARCA.QUEBRA_LINHA:
        atual().pedacos.push({ quebraLinha: true });
        continue;
      case MARCA.BLOCO: {
        const bloco = blocosCustom.get(i);
        const imagem = bloco ? imagemDoBloco(dados, bloco.blockId) : null;
        if (imagem) atual().pedacos.push(imagem);
        continue;
      }
      default:
        if (ehControle(c)) continue; // section breaks and the other marks carry no content of their own
    }
    while (t < trechos.length && trechos[t].ed <= i) t++;
    const trecho = trechos[t] && trechos[t].st <= i ? trechos[t] : null;
    while (l < links.length && links[l].endIndex < i) l++;
    const link = links[l] && links[l].startIndex <= i ? links[l].properties.url : null;
    porTexto(atual().pedacos, c, trecho?.ts || SEM_ESTILO, link);
  }
  // Tables left open by a broken stream still hold their cells: close them in order.
  while (pilha.length > 1) {
    const aberto = pilha.pop();
    if (aberto.tipo === 'celula') {
      if (aberto.pedacos.length) fecharParagrafo(aberto, null);
      topo().linha?.push(aberto.blocos);
    } else {
      atual().blocos.push(aberto.tabela);
    }
  }
  if (raiz.pedacos.length) fecharParagrafo(raiz, null);
  return raiz.blocos;
}

// The editor's text of a paragraph block: its text, and for a tab, a line break, a page break and a picture the
// one character the editor holds for each (the same text documento/docx-xml.js gives a Word paragraph).
export function textoDoBloco(bloco) {
  let t = '';
  for (const p of bloco.pedacos || []) {
    if (typeof p.texto === 'string') t += p.texto;
    else if (p.tab) t += MARCA.TAB;
    else if (p.quebraLinha) t += MARCA.QUEBRA_LINHA;
    else if (p.quebraPagina) t += MARCA.QUEBRA_PAGINA;
    else if (p.imagem) t += MARCA.BLOCO;
  }
  return t === '\u200b' ? '' : t;
}

// The plain text of a paragraph: its text runs joined.
export function textoDoParagrafo(bloco) {
  return (bloco.pedacos || []).map((p) => (typeof p.texto === 'string' ? p.texto : '')).join('');
}

export function listaNumerada(lista) {
  return /ORDER|NUMBER|DECIMAL/.test(String(lista?.listType || '').toUpperCase());
}

// The style name of a block as the AI state and actions spell it.
export function estiloParaIa(bloco) {
  if (bloco.tipo === 'tabela') return 'tabela';
  if (bloco.lista) return listaNumerada(bloco.lista) ? 'lista_numerada' : 'lista';
  switch (bloco.estilo?.namedStyleType) {
    case ESTILO_NOMEADO.TITULO:
    case ESTILO_NOMEADO.H1:
      return 'titulo1';
    case ESTILO_NOMEADO.SUBTITULO:
    case ESTILO_NOMEADO.H2:
      return 'titulo2';
    case ESTILO_NOMEADO.H3:
    case ESTILO_NOMEADO.H4:
    case ESTILO_NOMEADO.H5:
      return 'titulo3';
    default:
      return 'normal';
  }
}

function textoDaCelula(blocos) {
  return blocos
    .map((b) => (b.tipo === 'tabela' ? textoDaTabela(b) : textoDoParagrafo(b)))
    .join(' ');
}

function textoDaTabela(tabela) {
  return tabela.linhas.map((linha) => linha.map(textoDaCelula).join(' | ')).join(' / ');
}

// Cuts to n characters (code points, so no surrogate pair is split).
function cortar(texto, n) {
  const cps = Array.from(texto);
  return cps.length > n ? cps.slice(0, n).join('') : texto;
}

// The AI state goes to the model inside one bridge request, and the host passes on at most 120,000 bytes of it (a
// longer one arrives cut, as JSON no longer): the page keeps it under this many bytes of JSON.
export const LIMITE_DO_ESTADO = 110000;
// Long texts are cut first, but to no fewer characters than this; past that a long document goes in part.
const TEXTO_MINIMO = 80;
const CORTE = '…';

const bytesDe = (v) => new TextEncoder().encode(JSON.stringify(v)).length;

// The AI state: one entry per top-level block, numbered from 0 ("i", by which the actions name blocks). A state
// larger than `limite` bytes of JSON is made to fit, the numbers staying those of the whole document: first the
// long texts are cut (each ends in "…"); when even texts of TEXTO_MINIMO characters do not fit, only the blocks of
// the document's start and of its end go, and `nota` says which went and what was cut.
export function estadoDosBlocos(blocos, { limite = LIMITE_DO_ESTADO } = {}) {
  const entradas = blocos.map((b, i) => ({
    i,
    estilo: estiloParaIa(b),
    texto: b.tipo === 'tabela' ? cortar(textoDaTabela(b), LIMITE_TEXTO_TABELA) : textoDoParagrafo(b),
  }));
  const tamanho = (lista) => bytesDe({ paragrafos: lista });
  if (tamanho(entradas) <= limite) return { paragrafos: entradas };

  // What the note may take, and the bytes of each entry with its text cut to n characters (commas included).
  const reserva = 600;
  const cortada = (e, n) => (Array.from(e.texto).length > n ? { ...e, texto: cortar(e.texto, n) + CORTE } : e);
  const cabem = (n) => entradas.reduce((soma, e) => soma + bytesDe(cortada(e, n)) + 1, 0) + 20 <= limite - reserva;
  const maior = Math.max(...entradas.map((e) => Array.from(e.texto).length));
  if (cabem(TEXTO_MINIMO)) {
    // The longest cut that fits: at least TEXTO_MINIMO, below the longest text.
    let de = TEXTO_MINIMO;
    let ate = maior;
    while (de < ate) {
      const meio = Math.ceil((de + ate) / 2);
      if (cabem(meio)) de = meio;
      else ate = meio - 1;
    }
    return {
      paragrafos: entradas.map((e) => cortada(e, de)),
      nota: `Por ser longo, cada texto vai cortado em ${de} caracteres ("${CORTE}" marca o corte).`,
    };
  }

  // In part: two thirds of the room for the start, the rest for the end.
  const curtas = entradas.map((e) => cortada(e, TEXTO_MINIMO));
  const pesos = curtas.map((e) => bytesDe(e) + 1);
  const sala = limite - reserva - 20;
  let inicio = 0;
  for (let usado = 0; inicio < curtas.length && usado + pesos[inicio] <= (sala * 2) / 3; inicio++) usado += pesos[inicio];
  let fim = curtas.length;
  const usadoNoInicio = pesos.slice(0, inicio).reduce((a, b) => a + b, 0);
  for (let usado = usadoNoInicio; fim > inicio && usado + pesos[fim - 1] <= sala; fim--) usado += pesos[fim - 1];
  const n = curtas.length;
  return {
    paragrafos: [...curtas.slice(0, inicio), ...curtas.slice(fim)],
    nota: `O documento tem ${n} blocos e é longo demais para ir inteiro: vão os blocos de 0 a ${inicio - 1} e de ${fim} a ${n - 1}, `
      + `cada texto cortado em ${TEXTO_MINIMO} caracteres ("${CORTE}" marca o corte). Os números ("i") são os do documento `
      + 'inteiro; mude só os blocos que vieram e não use "reescrever_tudo".',
  };
}
