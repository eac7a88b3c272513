// The document editor's own Word reader: a .docx package (a zip of WordprocessingML parts) to HTML the editor can
// import, plus what that import loses and the editor puts back afterwards: one fact record per paragraph
// (alignment, line spacing, spacing, heading level, list, page break before, and its text, by which it is paired
// with the editor's paragraph) and every table's grid widths. It also gives the map of the body (`origem`, see
// documento/docx-regravar.js) by which a save writes back, untouched, every paragraph and table the person did not
// change, and the list of what a save cannot keep (`perdas`).
// The zip library is passed in (it comes with the editor's bundle).
import { escaparHtml } from '../comum/nucleo.js';
import { Marcas } from './marcas.js';
import { textoDaParte, parteDanificada } from '../comum/pacote.js';
import {
  W, filhos, filho, atributo, valor, ligado, lerXmlEmPartes, lerEstilos, cadeia, lerNumeracao, lerRelacoes, propriedadesPadrao,
  caminhoDoAlvo, percorrerParagrafo, textoDosPedacos, TIPO_IMAGEM, extensao, conteudoDaCaixa, copiasIguais, paraTransicional,
} from './docx-xml.js';

// Lists nest at most this deep.
const NIVEL_MAXIMO = 8;
// Word puts a default tab stop every half inch unless the file's settings say otherwise.
const TAB_PADRAO_PT = 36;

const JC = {
  left: 1, start: 1, center: 2, right: 3, end: 3, both: 4, distribute: 6,
  // Justified with the stretch put in Arabic letters' joins, or in Thai letters: justified as the editor does it.
  lowKashida: 4, mediumKashida: 4, highKashida: 4, thaiDistribute: 6,
};

// The editor's tab stop alignments and leaders of Word's tab kinds. A decimal tab lines numbers up at their point,
// which the editor cannot: it ends them there, as a right tab does; a bar tab is a line, no stop.
const TAB_ALINHAMENTO = { left: 1, start: 1, num: 1, center: 2, right: 3, end: 3, decimal: 3 };
const TAB_GUIA = { none: 1, dot: 2, hyphen: 3, underscore: 4, heavy: 5, middleDot: 6 };

// The tab stops of a paragraph from its properties in force, the outermost first (defaults, style chain from its
// root, the paragraph's own): each one's w:tabs adds stops and clears those at a position. Positions in pt from the
// margin; null when there are none.
function tabsDe(propriedades) {
  const porPosicao = new Map();
  for (const pp of propriedades) {
    for (const t of filhos(filho(pp, 'tabs'), 'tab')) {
      const pos = Number(atributo(t, 'pos'));
      const tipo = valor(t);
      if (!Number.isFinite(pos)) continue;
      if (tipo === 'clear') { porPosicao.delete(pos); continue; }
      if (!TAB_ALINHAMENTO[tipo]) continue;
      const parada = { offset: pos / 20, alignment: TAB_ALINHAMENTO[tipo] };
      const guia = TAB_GUIA[atributo(t, 'leader')];
      if (guia && guia !== TAB_GUIA.none) parada.leader = guia;
      porPosicao.set(pos, parada);
    }
  }
  return porPosicao.size ? [...porPosicao.values()].sort((a, b) => a.offset - b.offset) : null;
}

async function parte(zip, nome, pausa) {
  const arquivo = zip.file(nome);
  return arquivo ? lerParte(nome, paraTransicional(await textoDaParte(arquivo)).xml, pausa) : null;
}

// The part's XML; a part that is no XML fails with a sentence that names it.
async function lerParte(nome, xml, pausa) {
  try {
    return await lerXmlEmPartes(xml, { pausa });
  } catch (e) {
    console.error(`a parte ${nome} não é XML:`, e);
    throw parteDanificada(nome);
  }
}

function cssDoFormato(f) {
  const css = [];
  if (f.negrito !== undefined) css.push(`font-weight:${f.negrito ? 'bold' : 'normal'}`);
  if (f.italico !== undefined) css.push(`font-style:${f.italico ? 'italic' : 'normal'}`);
  const linhas = [f.sublinhado ? 'underline' : '', f.riscado ? 'line-through' : ''].filter(Boolean);
  if (linhas.length) css.push(`text-decoration:${linhas.join(' ')}`);
  if (f.cor) css.push(`color:${f.cor}`);
  if (f.tamanho) css.push(`font-size:${f.tamanho}pt`);
  if (f.fonte) css.push(`font-family:'${f.fonte.replace(/[^\p{L}\p{N} _-]/gu, '')}'`);
  if (f.fundo) css.push(`background-color:${f.fundo}`);
  return css.join(';');
}

// What a save cannot keep, by what the body holds (names for the person, see documento/editor.js).
export const PERDAS = {
  // A box's paragraphs are written into the box; an edit that joins or splits paragraphs across its edge (its
  // first or last paragraph and the text next to it) cannot tell which side the text belongs to.
  caixas: 'o que você mudar numa caixa de texto ao juntar ou separar parágrafos na borda dela (a caixa fica como era, e o texto mudado fica fora dela)',
  caixasDiferentes: 'o que você mudar nas caixas de texto cujas duas cópias do texto diferem (elas ficam como eram, e o texto mudado fica fora delas)',
  revisoes: 'as marcas de alterações controladas dos parágrafos que você mudar',
  campos: 'os campos simples dos parágrafos que você mudar',
  controles: 'os controles de conteúdo dentro dos parágrafos que você mudar',
  // A file only the fallback converter could read is saved as a new package.
  semLeitor: 'tudo o que não for texto, tabela ou imagem (cabeçalhos, rodapés, notas, comentários)',
};

const ELEMENTOS_REVISAO = new Set(['ins', 'moveTo', 'rPrChange', 'pPrChange', 'sectPrChange', 'tblPrChange', 'trPrChange', 'tcPrChange', 'numberingChange']);

function perdasDoCorpo(documento, caixas) {
  const tem = (nome) => documento.getElementsByTagNameNS(W, nome).length > 0;
  const r = [];
  if (caixas.tem) r.push(PERDAS.caixas);
  if (caixas.diferentes) r.push(PERDAS.caixasDiferentes);
  if ([...ELEMENTOS_REVISAO].some(tem)) r.push(PERDAS.revisoes);
  if (tem('fldSimple')) r.push(PERDAS.campos);
  // A content control around paragraphs or a table is kept; one inside a paragraph is lost when it is rewritten.
  if ([...documento.getElementsByTagNameNS(W, 'sdt')].some((s) => s.parentNode?.localName === 'p' || filho(filho(s, 'sdtContent'), 'r'))) r.push(PERDAS.controles);
  return r;
}

// A top-level part of the HTML: a text, or a table as its rows ({linhas, celulas: the grid cells of each row}, so a
// long table can go through the editor's import in pieces).
export const htmlDaParte = (p) => (typeof p === 'string' ? p : `<table>${p.linhas.join('')}</table>`);

// The rows of a table or the cells of a row, with their paths, also where a content control wraps them.
function dentroDeControles(el, caminho, nome) {
  const r = [];
  [...el.children].forEach((c, k) => {
    if (c.namespaceURI !== W) return;
    if (c.localName === nome) r.push({ el: c, caminho: [...caminho, k] });
    else if (c.localName === 'customXml') r.push(...dentroDeControles(c, [...caminho, k], nome));
    else if (c.localName === 'sdt') {
      const conteudo = filho(c, 'sdtContent');
      if (conteudo) r.push(...dentroDeControles(conteudo, [...caminho, k, [...c.children].indexOf(conteudo)], nome));
    }
  });
  return r;
}

// --- the reader ---

// The pictures the body's relationships reach, one read per relationship id, as data addresses (a picture that
// cannot be shown has none).
async function imagensDoPacote(zip, relacoes) {
  const imagens = new Map();
  for (const [id, rel] of relacoes) {
    const caminho = caminhoDoAlvo(rel.alvo);
    const tipo = TIPO_IMAGEM[extensao(caminho)];
    const arquivo = tipo && rel.externo !== true ? zip.file(caminho) : null;
    if (arquivo) imagens.set(id, `data:${tipo};base64,${await arquivo.async('base64')}`);
  }
  return imagens;
}

// A paragraph's pieces as the editor's HTML (the marks stand for what HTML cannot hold).
function htmlDosPedacos(pedacos, marcas) {
  let html = '';
  let link = null;
  const fecharLink = () => { if (link !== null) html += '</a>'; link = null; };
  for (const p of pedacos) {
    let parte = '';
    if (p.k === 'texto') parte = escaparHtml(marcas.proteger(p.texto));
    else if (p.k === 'tab') parte = marcas.tab();
    else if (p.k === 'linha') parte = marcas.quebraLinha();
    else if (p.k === 'pagina') parte = marcas.quebraPagina();
    else if (p.k === 'imagem') {
      const pt = (v) => Math.round(v * 100) / 100;
      // The editor's units are pt on its page, but its HTML import reads CSS pt as 4/3 of a unit and CSS px as one.
      parte = `<img src="${escaparHtml(p.fonte)}" style="width:${pt(p.w)}px;height:${pt(p.h)}px">`;
    }
    if (!parte) continue;
    if (p.k === 'texto' || p.k === 'tab') {
      let dentro = parte;
      if (p.f.posicao === 'superscript') dentro = `<sup>${dentro}</sup>`;
      else if (p.f.posicao === 'subscript') dentro = `<sub>${dentro}</sub>`;
      const css = cssDoFormato(p.f);
      parte = css ? `<span style="${escaparHtml(css)}">${dentro}</span>` : dentro;
    }
    const alvo = p.link || null;
    if (alvo !== link) {
      fecharLink();
      if (alvo !== null) html += `<a href="${escaparHtml(alvo)}">`;
      link = alvo;
    }
    html += parte;
  }
  fecharLink();
  return html;
}

// The levels of each numbering counted since they last started: a level starts its count at its first item, and
// again after an item of a level above it. comeca(numId, nivel) tells whether this item starts one.
function contagemDasListas() {
  const contando = new Map(); // numId → Set of levels
  return (numId, nivel) => {
    if (!contando.has(numId)) contando.set(numId, new Set());
    const niveis = contando.get(numId);
    const novo = !niveis.has(nivel);
    for (const n of [...niveis]) if (n > nivel) niveis.delete(n);
    niveis.add(nivel);
    return novo;
  };
}

// The first value `pegar` finds along a style's chain, or null.
function propDoEstilo(estilos, idEstilo, pegar) {
  for (const s of cadeia(estilos, idEstilo)) {
    const v = pegar(s);
    if (v !== null && v !== undefined) return v;
  }
  return null;
}

// A paragraph's facts for the editor (alignment, spacing, heading level, list, page break, tabs, direction), from
// its own properties and those of its style chain and the document's defaults. `d`: {estilos, herdadas (a style id
// -> the properties it inherits), numeracao, comeca (contagemDasListas), niveisDasListas (numId -> the levels, filled
// as lists are met)}.
function fatoDoParagrafo(d, p, texto) {
  const { herdadas, numeracao, comeca, niveisDasListas } = d;
  const prop = (idEstilo, pegar) => propDoEstilo(d.estilos, idEstilo, pegar);
  const pPr = filho(p, 'pPr');
  const idEstilo = valor(filho(pPr, 'pStyle'));
  // The paragraph's own properties, then those it takes from its style (or the default one) and the defaults.
  const emOrdem = [...(pPr ? [pPr] : []), ...herdadas(idEstilo)];
  const primeiro = (pegar) => {
    for (const pp of emOrdem) {
      const v = pegar(pp);
      if (v !== null && v !== undefined) return v;
    }
    return null;
  };
  const rtl = Boolean(primeiro((pp) => ligado(filho(pp, 'bidi'))));
  const doParagrafoOuEstilo = (pegar) => {
    const proprio = pPr ? pegar(pPr) : null;
    return proprio !== null && proprio !== undefined ? proprio : prop(idEstilo, (s) => (s.pPr ? pegar(s.pPr) : null));
  };
  const jc = doParagrafoOuEstilo((pp) => valor(filho(pp, 'jc')));
  const espaco = (nome) => doParagrafoOuEstilo((pp) => atributo(filho(pp, 'spacing'), nome));
  const linha = espaco('line');
  const regra = espaco('lineRule');
  const antes = espaco('before');
  const depois = espaco('after');
  const numPr = doParagrafoOuEstilo((pp) => filho(pp, 'numPr'));
  let lista = null;
  const numId = valor(filho(numPr, 'numId'));
  if (numId && numId !== '0') {
    const nivel = Math.min(Number(valor(filho(numPr, 'ilvl')) || 0), NIVEL_MAXIMO);
    const doArquivo = numeracao.nivel(numId, nivel) || { formato: 'bullet', inicio: 1 };
    lista = { nivel, numerada: doArquivo.formato !== 'bullet' && doArquivo.formato !== 'none', id: numId };
    if (!niveisDasListas.has(numId)) {
      niveisDasListas.set(numId, Array.from({ length: NIVEL_MAXIMO + 1 }, (_, n) => numeracao.nivel(numId, n)));
    }
    // Where the count starts at another number than the editor's own first one.
    if (comeca(numId, nivel) && lista.numerada && doArquivo.inicio !== 1) lista.comeco = doArquivo.inicio;
  }
  const quebra = doParagrafoOuEstilo((pp) => ligado(filho(pp, 'pageBreakBefore')));
  // A right-to-left paragraph's left and right are its start and end: its start is on the right.
  let alinha = JC[jc] || 0;
  if (rtl) alinha = alinha === JC.left || alinha === 0 ? JC.right : alinha === JC.right ? JC.left : alinha;
  const fato = {
    alinha,
    linha: linha !== null && (!regra || regra === 'auto') && Number(linha) > 0 ? Number(linha) / 240 : 0,
    antes: antes !== null && Number.isFinite(Number(antes)) ? Number(antes) / 20 : null,
    depois: depois !== null && Number.isFinite(Number(depois)) ? Number(depois) / 20 : null,
    titulo: prop(idEstilo, (s) => s.nivel || null) || 0,
    lista,
    quebraAntes: Boolean(quebra),
    texto,
  };
  if (rtl) fato.rtl = true;
  const tabs = tabsDe([...emOrdem].reverse());
  if (tabs) fato.tabs = tabs;
  return { fato, idEstilo };
}

// `entrada`: the package (a JSZip already read) or its bytes. A long body is read a piece at a time: `pausa()` is
// awaited between pieces (so the page draws and answers input) and `progresso(f)` hears the share read (0 to 1).
export async function lerDocx(entrada, JSZip, { pausa = async () => {}, progresso = () => {} } = {}) {
  const zip = entrada instanceof JSZip ? entrada : await JSZip.loadAsync(entrada);
  if (!zip.file('word/document.xml')) throw new Error('não parece um documento do Word');
  const { xml: xmlDocumento } = paraTransicional(await textoDaParte(zip.file('word/document.xml')));
  const documento = await lerParte('word/document.xml', xmlDocumento, pausa);
  progresso(0.3);
  const docEstilos = await parte(zip, 'word/styles.xml', pausa);
  const estilos = lerEstilos(docEstilos);
  // What a paragraph without a style of its own takes from the styles part; one with a style, the document's
  // defaults after its style's chain.
  const padroes = propriedadesPadrao(docEstilos, estilos);
  const padraoDoDocumento = filho(filho(filho(docEstilos?.documentElement, 'docDefaults'), 'pPrDefault'), 'pPr');
  const herdadas = (idEstilo) => (idEstilo
    ? [...cadeia(estilos, idEstilo).map((e) => e.pPr).filter(Boolean), ...(padraoDoDocumento ? [padraoDoDocumento] : [])]
    : padroes);
  const configuracoes = await parte(zip, 'word/settings.xml', pausa);
  const tabPadrao = Number(valor(filho(configuracoes?.documentElement, 'defaultTabStop')));
  const numeracao = lerNumeracao(await parte(zip, 'word/numbering.xml', pausa));
  const relacoes = lerRelacoes(await parte(zip, 'word/_rels/document.xml.rels', pausa));
  const marcas = new Marcas(xmlDocumento);
  progresso(0.4);

  const imagens = await imagensDoPacote(zip, relacoes);
  const contexto = { estilos, relacoes, imagens: (id) => imagens.get(id) || null };

  // What a paragraph's facts are read with (see fatoDoParagrafo).
  const leitor = { estilos, herdadas, numeracao, comeca: contagemDasListas(), niveisDasListas: new Map() };
  const fatos = [];
  const grades = [];
  const medidas = []; // each table's own width (w:tblW), in the order of grades
  const caixasLidas = { tem: false, diferentes: false };

  // One paragraph: its HTML (and that of the text boxes it anchors, as paragraphs after it), its fact records,
  // and the texts of the editor paragraphs it gives (see textosDoParagrafo).
  function paragrafo(p, partes) {
    const { pedacos, caixas: caixasDoParagrafo } = percorrerParagrafo(p, contexto);
    const texto = textoDosPedacos(pedacos);
    const { fato } = fatoDoParagrafo(leitor, p, texto);
    fatos.push(fato);
    const tag = fato.titulo ? `h${Math.min(fato.titulo, 6)}` : 'p';
    partes.push(`<${tag}>${htmlDosPedacos(pedacos, marcas) || marcas.vazio()}</${tag}>`);
    const textos = [texto];
    // A text box's paragraphs are shown after the paragraph that anchors it (the box itself stays in the file).
    const porCaixa = caixasDoParagrafo.map((caixa) => {
      caixasLidas.tem = true;
      if (!copiasIguais(caixa, contexto)) caixasLidas.diferentes = true;
      const antes = textos.length;
      for (const q of conteudoDaCaixa(caixa)) textos.push(...paragrafo(q, partes).textos);
      return textos.length - antes;
    });
    return { textos, porCaixa };
  }

  // A block container (the body, a cell, a content control): paragraphs, tables and nested content controls.
  // Gives the HTML and the container's leaves (see documento/docx-regravar.js), each with its path from the body.
  // `passo(k, n)`, when given, hears each child of the container's own element read (k of n) after a pause.
  async function container(el, caminhoDoEl, passo = null) {
    const partes = [];
    const folhas = [];
    const andar = async (pai, caminho, envoltorios) => {
      let k = -1;
      const n = pai.children.length;
      for (const c of pai.children) {
        k++;
        if (passo && pai === el) { await pausa(); passo(k, n); }
        const aqui = [...caminho, k];
        if (c.namespaceURI !== W) {
          folhas.push({ tipo: 'outro', caminho: aqui, envoltorios });
          continue;
        }
        if (c.localName === 'p') {
          folhas.push({ tipo: 'p', caminho: aqui, envoltorios, ...paragrafo(c, partes) });
        } else if (c.localName === 'tbl') {
          const { html, linhas } = await tabela(c, aqui);
          partes.push(html);
          folhas.push({ tipo: 'tbl', caminho: aqui, envoltorios, linhas });
        } else if (c.localName === 'sdt' || c.localName === 'customXml') {
          const conteudo = c.localName === 'sdt' ? filho(c, 'sdtContent') : c;
          if (!conteudo) {
            folhas.push({ tipo: 'outro', caminho: aqui, envoltorios });
            continue;
          }
          const caminhoConteudo = conteudo === c ? aqui : [...aqui, [...c.children].indexOf(conteudo)];
          await andar(conteudo, caminhoConteudo, [...envoltorios, { caminho: aqui, conteudo: caminhoConteudo }]);
        } else if (c.localName !== 'sectPr' && c.localName !== 'tcPr' && c.localName !== 'trPr') {
          folhas.push({ tipo: 'outro', caminho: aqui, envoltorios });
        }
      }
    };
    await andar(el, caminhoDoEl, []);
    return { html: partes.map(htmlDaParte).join(''), partes, folhas };
  }

  async function tabela(tbl, caminho) {
    grades.push(filhos(filho(tbl, 'tblGrid'), 'gridCol').map((g) => Number(atributo(g, 'w')) || 0));
    const tblW = filho(filho(tbl, 'tblPr'), 'tblW');
    medidas.push({ tipo: atributo(tblW, 'type') || 'auto', w: atributo(tblW, 'w') || '0' });
    const linhasHtml = [];
    const celulasPorLinha = [];
    const linhas = [];
    for (const { el: tr, caminho: caminhoTr } of dentroDeControles(tbl, caminho, 'tr')) {
      await pausa();
      const celulasHtml = [];
      const celulas = [];
      for (const { el: tc, caminho: caminhoTc } of dentroDeControles(tr, caminhoTr, 'tc')) {
        const vao = Number(valor(filho(filho(tc, 'tcPr'), 'gridSpan'))) || 1;
        const { html, folhas } = await container(tc, caminhoTc);
        celulasHtml.push(`<td${vao > 1 ? ` colspan="${vao}"` : ''}>${html}</td>`);
        celulas.push({ caminho: caminhoTc, folhas, vao });
      }
      linhasHtml.push(`<tr>${celulasHtml.join('')}</tr>`);
      celulasPorLinha.push(celulas.reduce((soma, c) => soma + c.vao, 0));
      linhas.push({ caminho: caminhoTr, celulas });
    }
    return { html: { linhas: linhasHtml, celulas: celulasPorLinha }, linhas };
  }

  const corpo = filho(documento.documentElement, 'body');
  const { html, partes, folhas } = corpo
    ? await container(corpo, [], (k, n) => progresso(0.4 + (0.6 * k) / n))
    : { html: '', partes: [], folhas: [] };
  progresso(1);
  return {
    html,
    partes,
    paragrafos: fatos,
    tabelas: grades,
    larguras: medidas,
    marcas,
    origem: { folhas },
    perdas: perdasDoCorpo(documento, caixasLidas),
    // The levels of every list, by numbering id: how the editor is to draw its numbers and bullets.
    listas: Object.fromEntries(leitor.niveisDasListas),
    // The distance between the default tab stops, in pt (Word's own when the file gives none).
    tabPadrao: tabPadrao > 0 ? tabPadrao / 20 : TAB_PADRAO_PT,
  };
}
