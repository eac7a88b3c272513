// The document editor's own Word reader: a .docx package (a zip of WordprocessingML parts) to HTML the editor can
// import, plus what that import loses and the editor puts back afterwards: one fact record per paragraph
// (alignment, line spacing, spacing, heading level, list, page break before) and every table's grid widths.
// The zip library is passed in (it comes with the editor's bundle).
import { escaparHtml } from './nucleo.js';
import { Listas } from './documento-html.js';

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// A style's parents are followed at most this far: a loop of basedOn links must end.
const MAX_PASSOS_ESTILO = 8;
// Lists nest at most this deep.
const NIVEL_MAXIMO = 8;
// Drawing sizes are in EMU: 12,700 per pt. A drawing without its extent is drawn this large.
const EMU_POR_PT = 12700;
const IMAGEM_PADRAO = { w: 200, h: 150 };

const JC = { left: 1, start: 1, center: 2, right: 3, end: 3, both: 4, distribute: 6 };

const REALCE = {
  yellow: '#FFFF00', green: '#00FF00', cyan: '#00FFFF', magenta: '#FF00FF', blue: '#0000FF', red: '#FF0000',
  darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080', darkRed: '#800000',
  darkYellow: '#808000', darkGray: '#808080', lightGray: '#C0C0C0', black: '#000000',
};

const TIPO_IMAGEM = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml',
  webp: 'image/webp',
};

const HEX6 = /^[0-9a-f]{6}$/i;

// --- XML helpers: WordprocessingML elements by local name in the main namespace ---

function filhos(el, nome) {
  const r = [];
  for (const c of el?.children || []) if (c.localName === nome && c.namespaceURI === W) r.push(c);
  return r;
}

const filho = (el, nome) => filhos(el, nome)[0] || null;

function atributo(el, nome, ns = W) {
  if (!el) return null;
  const v = el.getAttributeNS(ns, nome);
  return v === null || v === '' ? el.getAttribute(`w:${nome}`) : v;
}

const valor = (el) => atributo(el, 'val');

// A toggle property (bold, italic, ...) counts unless its value says off.
function ligado(el) {
  if (!el) return null;
  const v = valor(el);
  return !(v === '0' || v === 'false' || v === 'none');
}

function lerXml(texto) {
  const doc = new DOMParser().parseFromString(texto, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw new Error('XML inválido');
  return doc;
}

async function parte(zip, nome) {
  const arquivo = zip.file(nome);
  return arquivo ? lerXml(await arquivo.async('string')) : null;
}

// --- styles, numbering, relationships ---

function lerEstilos(doc) {
  const estilos = new Map();
  for (const s of doc ? filhos(doc.documentElement, 'style') : []) {
    const id = atributo(s, 'styleId');
    if (!id) continue;
    const nome = String(valor(filho(s, 'name')) || '').toLowerCase();
    const m = /^heading (\d)$/.exec(nome);
    estilos.set(id, {
      nivel: m ? Number(m[1]) : nome === 'title' ? 1 : 0,
      rPr: filho(s, 'rPr'),
      pPr: filho(s, 'pPr'),
      base: valor(filho(s, 'basedOn')),
    });
  }
  return estilos;
}

// The chain of a style and its parents, the style itself first.
function cadeia(estilos, id) {
  const r = [];
  for (let passo = 0; id && passo < MAX_PASSOS_ESTILO; passo++) {
    const s = estilos.get(id);
    if (!s) break;
    r.push(s);
    id = s.base;
  }
  return r;
}

function lerNumeracao(doc) {
  const abstratas = new Map();
  const numeros = new Map();
  if (!doc) return { abstratas, numeros };
  for (const a of filhos(doc.documentElement, 'abstractNum')) {
    const niveis = new Map();
    for (const lvl of filhos(a, 'lvl')) niveis.set(Number(atributo(lvl, 'ilvl') || 0), valor(filho(lvl, 'numFmt')) || 'bullet');
    abstratas.set(atributo(a, 'abstractNumId'), niveis);
  }
  for (const n of filhos(doc.documentElement, 'num')) numeros.set(atributo(n, 'numId'), valor(filho(n, 'abstractNumId')));
  return { abstratas, numeros };
}

function lerRelacoes(doc) {
  const r = new Map();
  for (const el of doc ? doc.documentElement.children : []) {
    if (el.localName === 'Relationship') r.set(el.getAttribute('Id'), el.getAttribute('Target') || '');
  }
  return r;
}

// --- runs ---

// Applies one run-property element to the accumulated run format; later elements override earlier ones.
function juntarRPr(f, rPr) {
  if (!rPr) return;
  const b = ligado(filho(rPr, 'b'));
  if (b !== null) f.negrito = b;
  const i = ligado(filho(rPr, 'i'));
  if (i !== null) f.italico = i;
  const u = filho(rPr, 'u');
  if (u) f.sublinhado = (valor(u) || 'single') !== 'none';
  const st = ligado(filho(rPr, 'strike'));
  const dst = ligado(filho(rPr, 'dstrike'));
  if (st !== null || dst !== null) f.riscado = Boolean(st || dst);
  const cor = valor(filho(rPr, 'color'));
  if (cor && HEX6.test(cor)) f.cor = `#${cor.toUpperCase()}`;
  const sz = Number(valor(filho(rPr, 'sz')));
  if (sz > 0) f.tamanho = sz / 2;
  const fontes = filho(rPr, 'rFonts');
  const fonte = atributo(fontes, 'ascii') || atributo(fontes, 'hAnsi');
  if (fonte) f.fonte = fonte;
  const realce = REALCE[valor(filho(rPr, 'highlight'))];
  const fundo = atributo(filho(rPr, 'shd'), 'fill');
  if (realce) f.fundo = realce;
  else if (fundo && HEX6.test(fundo)) f.fundo = `#${fundo.toUpperCase()}`;
  const va = valor(filho(rPr, 'vertAlign'));
  if (va === 'superscript' || va === 'subscript' || va === 'baseline') f.posicao = va;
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

function ext(caminho) {
  const m = /\.([a-z0-9]+)$/i.exec(caminho);
  return m ? m[1].toLowerCase() : '';
}

// --- the reader ---

export async function lerDocx(bytes, JSZip) {
  const zip = await JSZip.loadAsync(bytes);
  if (!zip.file('word/document.xml')) throw new Error('não parece um documento do Word');
  const documento = await parte(zip, 'word/document.xml');
  const estilos = lerEstilos(await parte(zip, 'word/styles.xml'));
  const { abstratas, numeros } = lerNumeracao(await parte(zip, 'word/numbering.xml'));
  const relacoes = lerRelacoes(await parte(zip, 'word/_rels/document.xml.rels'));

  // One read per relationship id, as a data address (or null when the picture cannot be shown).
  const imagens = new Map();
  const imagem = async (id) => {
    if (imagens.has(id)) return imagens.get(id);
    const alvo = relacoes.get(id);
    let fonte = null;
    if (alvo) {
      const caminho = alvo.startsWith('/') ? alvo.slice(1) : `word/${alvo.replace(/^\.\//, '')}`;
      const tipo = TIPO_IMAGEM[ext(caminho)];
      const arquivo = tipo ? zip.file(caminho) : null;
      if (arquivo) fonte = `data:${tipo};base64,${await arquivo.async('base64')}`;
    }
    imagens.set(id, fonte);
    return fonte;
  };

  const prop = (idEstilo, pegar) => {
    for (const s of cadeia(estilos, idEstilo)) {
      const v = pegar(s);
      if (v !== null && v !== undefined) return v;
    }
    return null;
  };

  const fatos = [];
  const grades = [];

  async function htmlDaCorrida(r, formatoBase) {
    const f = { ...formatoBase };
    juntarRPr(f, filho(r, 'rPr'));
    let html = '';
    for (const c of r.children) {
      if (c.namespaceURI === W) {
        if (c.localName === 't') html += escaparHtml(c.textContent);
        else if (c.localName === 'tab') html += '\t';
        else if (c.localName === 'br' && atributo(c, 'type') !== 'page') html += '<br>';
        else if (c.localName === 'drawing') html += await htmlDoDesenho(c);
      }
    }
    if (!html) return '';
    if (f.posicao === 'superscript') html = `<sup>${html}</sup>`;
    else if (f.posicao === 'subscript') html = `<sub>${html}</sub>`;
    const css = cssDoFormato(f);
    return css ? `<span style="${escaparHtml(css)}">${html}</span>` : html;
  }

  async function htmlDoDesenho(d) {
    const blip = d.getElementsByTagNameNS('http://schemas.openxmlformats.org/drawingml/2006/main', 'blip')[0];
    const id = blip ? blip.getAttributeNS(R, 'embed') || blip.getAttribute('r:embed') : null;
    const fonte = id ? await imagem(id) : null;
    if (!fonte) return '';
    const extensao = [...d.getElementsByTagName('*')].find((e) => e.localName === 'extent');
    const cx = Number(extensao?.getAttribute('cx'));
    const cy = Number(extensao?.getAttribute('cy'));
    const w = cx > 0 ? cx / EMU_POR_PT : IMAGEM_PADRAO.w;
    const h = cy > 0 ? cy / EMU_POR_PT : IMAGEM_PADRAO.h;
    const pt = (v) => Math.round(v * 100) / 100;
    // The editor's units are pt on its page, but its HTML import reads CSS pt as 4/3 of a unit and CSS px as one.
    return `<img src="${escaparHtml(fonte)}" style="width:${pt(w)}px;height:${pt(h)}px">`;
  }

  // Runs directly in a container and inside hyperlinks, insertions, smart tags, content controls and simple fields.
  async function htmlDoConteudo(el, formatoBase) {
    let html = '';
    for (const c of el.children) {
      if (c.namespaceURI !== W) continue;
      if (c.localName === 'r') html += await htmlDaCorrida(c, formatoBase);
      else if (['hyperlink', 'ins', 'smartTag', 'fldSimple', 'sdtContent'].includes(c.localName)) html += await htmlDoConteudo(c, formatoBase);
      else if (c.localName === 'sdt') {
        const conteudo = filho(c, 'sdtContent');
        if (conteudo) html += await htmlDoConteudo(conteudo, formatoBase);
      }
    }
    return html;
  }

  function fatosDoParagrafo(p) {
    const pPr = filho(p, 'pPr');
    const idEstilo = valor(filho(pPr, 'pStyle'));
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
      const formato = abstratas.get(numeros.get(numId))?.get(nivel) || 'bullet';
      lista = { nivel, numerada: formato !== 'bullet' && formato !== 'none' };
    }
    const quebra = doParagrafoOuEstilo((pp) => ligado(filho(pp, 'pageBreakBefore')));
    return {
      fato: {
        alinha: JC[jc] || 0,
        linha: linha !== null && (!regra || regra === 'auto') && Number(linha) > 0 ? Number(linha) / 240 : 0,
        antes: antes !== null && Number.isFinite(Number(antes)) ? Number(antes) / 20 : null,
        depois: depois !== null && Number.isFinite(Number(depois)) ? Number(depois) / 20 : null,
        titulo: prop(idEstilo, (s) => s.nivel || null) || 0,
        lista,
        quebraAntes: Boolean(quebra),
      },
      idEstilo,
    };
  }

  // A block container (the body, a cell, a content control): paragraphs, tables and nested content controls.
  async function htmlDosBlocosXml(el) {
    const partes = [];
    const listas = new Listas(partes);
    const andar = async (pai) => {
      for (const c of pai.children) {
        if (c.namespaceURI !== W) continue;
        if (c.localName === 'p') {
          const { fato, idEstilo } = fatosDoParagrafo(c);
          fatos.push(fato);
          const base = {};
          for (const s of cadeia(estilos, idEstilo).reverse()) juntarRPr(base, s.rPr);
          const conteudo = (await htmlDoConteudo(c, base)) || '\u200b';
          if (fato.lista) {
            listas.item(fato.lista.numerada ? 'ol' : 'ul', fato.lista.nivel, '', conteudo);
            continue;
          }
          listas.fechar();
          const tag = fato.titulo ? `h${Math.min(fato.titulo, 6)}` : 'p';
          partes.push(`<${tag}>${conteudo}</${tag}>`);
        } else if (c.localName === 'tbl') {
          listas.fechar();
          partes.push(await htmlDaTabela(c));
        } else if (c.localName === 'sdt') {
          const conteudo = filho(c, 'sdtContent');
          if (conteudo) await andar(conteudo);
        }
      }
    };
    await andar(el);
    listas.fechar();
    return partes.join('');
  }

  async function htmlDaTabela(tbl) {
    grades.push(filhos(filho(tbl, 'tblGrid'), 'gridCol').map((g) => Number(atributo(g, 'w')) || 0));
    const linhas = [];
    for (const tr of filhos(tbl, 'tr')) {
      const celulas = [];
      for (const tc of filhos(tr, 'tc')) {
        const vao = Number(valor(filho(filho(tc, 'tcPr'), 'gridSpan'))) || 1;
        celulas.push(`<td${vao > 1 ? ` colspan="${vao}"` : ''}>${await htmlDosBlocosXml(tc)}</td>`);
      }
      linhas.push(`<tr>${celulas.join('')}</tr>`);
    }
    return `<table>${linhas.join('')}</table>`;
  }

  const corpo = filho(documento.documentElement, 'body');
  const html = corpo ? await htmlDosBlocosXml(corpo) : '';
  return { html, paragrafos: fatos, tabelas: grades };
}
