// WordprocessingML as the document editor reads it, shared by the reader (documento/docx-ler.js) and the writer
// that saves into the opened package (documento/docx-regravar.js): element helpers, styles, numbering,
// relationships, run formatting, and the walk over one paragraph's content into pieces. A piece keeps the element
// it came from, so the writer can put back, as they were, the parts of a paragraph the editor does not show.
export const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const V = 'urn:schemas-microsoft-com:vml';
const MC = 'http://schemas.openxmlformats.org/markup-compatibility/2006';

// A style's parents are followed at most this far: a loop of basedOn links must end.
const MAX_PASSOS_ESTILO = 8;
// Drawing sizes are in EMU: 12,700 per pt. A drawing without its extent is drawn this large.
const EMU_POR_PT = 12700;
const IMAGEM_PADRAO = { w: 200, h: 150 };

const REALCE = {
  yellow: '#FFFF00', green: '#00FF00', cyan: '#00FFFF', magenta: '#FF00FF', blue: '#0000FF', red: '#FF0000',
  darkBlue: '#000080', darkCyan: '#008080', darkGreen: '#008000', darkMagenta: '#800080', darkRed: '#800000',
  darkYellow: '#808000', darkGray: '#808080', lightGray: '#C0C0C0', black: '#000000',
};

export const TIPO_IMAGEM = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml',
  webp: 'image/webp',
};

const HEX6 = /^[0-9a-f]{6}$/i;

// The strict form of the format names its namespaces otherwise; read (and written back) as the transitional ones.
const ESTRITO = [
  ['http://purl.oclc.org/ooxml/wordprocessingml/main', W],
  ['http://purl.oclc.org/ooxml/officeDocument/relationships', R],
  ['http://purl.oclc.org/ooxml/drawingml/main', A],
  ['http://purl.oclc.org/ooxml/drawingml/picture', 'http://schemas.openxmlformats.org/drawingml/2006/picture'],
  ['http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing', 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing'],
];

// {xml in the transitional namespaces, estrito: whether it was in the strict ones}.
export function paraTransicional(xml) {
  if (!xml.includes('http://purl.oclc.org/ooxml/')) return { xml, estrito: false };
  let r = xml;
  for (const [estrito, transicional] of ESTRITO) r = r.replaceAll(`"${estrito}"`, `"${transicional}"`);
  return { xml: r, estrito: true };
}

export function paraEstrito(xml) {
  let r = xml;
  for (const [estrito, transicional] of ESTRITO) r = r.replaceAll(`"${transicional}"`, `"${estrito}"`);
  return r;
}

// --- elements by local name in the main namespace ---

export function filhos(el, nome) {
  const r = [];
  for (const c of el?.children || []) if (c.localName === nome && c.namespaceURI === W) r.push(c);
  return r;
}

export const filho = (el, nome) => filhos(el, nome)[0] || null;

export function atributo(el, nome, ns = W) {
  if (!el) return null;
  const v = el.getAttributeNS(ns, nome);
  return v === null || v === '' ? el.getAttribute(`w:${nome}`) : v;
}

export const valor = (el) => atributo(el, 'val');

// A toggle property (bold, italic, ...) counts unless its value says off.
export function ligado(el) {
  if (!el) return null;
  const v = valor(el);
  return !(v === '0' || v === 'false' || v === 'off' || v === 'none');
}

export function lerXml(texto) {
  const doc = new DOMParser().parseFromString(texto, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) throw new Error('XML inválido');
  return doc;
}

// A large part is parsed in pieces, so no single parse holds the page for long (12 MB of body are seconds of work
// in one go). The text is cut, about every `tamanho` characters, at the end of a tag; each piece is parsed after
// copies of the start tags of the elements open where it begins (so every prefix keeps its namespace) and closed
// where it ends, and its content is moved into the elements of the document the pieces before it made. The result
// is the document one parse would give. `pausa()` is awaited between pieces. A part with a document type
// declaration is parsed whole.
const PEDACO_DE_XML = 60000;
const FIM_DA_ETIQUETA = /(?:[^>"']|"[^"]*"|'[^']*')*>/y;
const PULOS = [['<!--', '-->'], ['<![CDATA[', ']]>'], ['<?', '?>']];

export async function lerXmlEmPartes(texto, { pausa = async () => {}, tamanho = PEDACO_DE_XML } = {}) {
  if (texto.length <= tamanho * 2 || texto.includes('<!DOCTYPE')) return lerXml(texto);
  const abertas = []; // the open elements: {etiqueta (its start tag), nome}
  let doc = null;
  let reais = []; // the elements of `doc` that the open ones are, outermost first
  let de = 0; // where the piece being read begins
  let noInicio = []; // the open elements where it began
  let minimo = 0; // the fewest elements open since it began
  let pos = 0;
  let passos = 0;

  const ler = (ate) => {
    const antes = noInicio.map((a) => a.etiqueta).join('');
    const depois = abertas.map((a) => `</${a.nome}>`).reverse().join('');
    const pedaco = lerXml(antes + texto.slice(de, ate) + depois);
    if (!doc) {
      doc = pedaco;
    } else {
      // The copies of the elements open where the piece began: the innermost gets all its new content, and the
      // parent of each one the piece closed what follows its copy of that one.
      const copias = [pedaco.documentElement];
      for (let k = 1; k < noInicio.length; k++) copias.push(copias[k - 1].firstElementChild);
      for (let k = noInicio.length - 1; k >= Math.max(0, minimo - 1); k--) {
        const nos = [...copias[k].childNodes];
        const daqui = k === noInicio.length - 1 ? nos : nos.slice(nos.indexOf(copias[k + 1]) + 1);
        reais[k].append(...daqui);
      }
    }
    // The elements open now: those still open since the piece began, then the ones it opened (the last ones in).
    reais = reais.slice(0, minimo);
    let el = minimo === 0 ? doc.documentElement : reais[minimo - 1].lastElementChild;
    while (reais.length < abertas.length) {
      reais.push(el);
      el = el?.lastElementChild;
    }
    de = ate;
    noInicio = [...abertas];
    minimo = abertas.length;
  };

  for (;;) {
    const lt = texto.indexOf('<', pos);
    if (lt < 0) break;
    const pulo = PULOS.find(([a]) => texto.startsWith(a, lt));
    if (pulo) {
      const fim = texto.indexOf(pulo[1], lt);
      if (fim < 0) return lerXml(texto);
      pos = fim + pulo[1].length;
      continue;
    }
    if (texto.startsWith('<!', lt)) return lerXml(texto);
    FIM_DA_ETIQUETA.lastIndex = lt;
    if (!FIM_DA_ETIQUETA.exec(texto)) return lerXml(texto);
    const fim = FIM_DA_ETIQUETA.lastIndex;
    pos = fim;
    if (texto[lt + 1] === '/') {
      if (!abertas.length) return lerXml(texto);
      abertas.pop();
      minimo = Math.min(minimo, abertas.length);
    } else if (texto[fim - 2] !== '/') {
      const nome = /^<([^\s/>]+)/.exec(texto.slice(lt, Math.min(fim, lt + 300)))?.[1];
      if (!nome) return lerXml(texto);
      abertas.push({ etiqueta: texto.slice(lt, fim), nome });
    }
    if (abertas.length && fim - de >= tamanho) {
      ler(fim);
      await pausa();
    }
    if (++passos % 4096 === 0) await pausa();
  }
  if (abertas.length) return lerXml(texto);
  if (!doc) return lerXml(texto);
  ler(texto.length);
  return doc;
}

export function extensao(caminho) {
  const m = /\.([a-z0-9]+)$/i.exec(caminho);
  return m ? m[1].toLowerCase() : '';
}

// The package path of a relationship target of word/document.xml.
export function caminhoDoAlvo(alvo) {
  return alvo.startsWith('/') ? alvo.slice(1) : `word/${alvo.replace(/^\.\//, '')}`;
}

// --- styles, numbering, relationships ---

export function lerEstilos(doc) {
  const estilos = new Map();
  for (const s of doc ? filhos(doc.documentElement, 'style') : []) {
    const id = atributo(s, 'styleId');
    if (!id) continue;
    const nome = String(valor(filho(s, 'name')) || '').toLowerCase();
    const m = /^heading (\d)$/.exec(nome);
    estilos.set(id, {
      nome,
      tipo: atributo(s, 'type') || 'paragraph',
      nivel: m ? Number(m[1]) : nome === 'title' ? 1 : 0,
      rPr: filho(s, 'rPr'),
      pPr: filho(s, 'pPr'),
      base: valor(filho(s, 'basedOn')),
    });
  }
  return estilos;
}

// The styles part's paragraph properties that a paragraph without a style of its own takes: those of the default
// paragraph style (and its parents), then the document's defaults. `doc`: the styles part, or null.
export function propriedadesPadrao(doc, estilos) {
  const raiz = doc?.documentElement;
  const padrao = raiz ? filhos(raiz, 'style').find((s) => atributo(s, 'type') === 'paragraph' && ['1', 'true', 'on'].includes(atributo(s, 'default'))) : null;
  const daCadeia = padrao ? cadeia(estilos, atributo(padrao, 'styleId')).map((e) => e.pPr).filter(Boolean) : [];
  const documento = filho(filho(filho(raiz, 'docDefaults'), 'pPrDefault'), 'pPr');
  return documento ? [...daCadeia, documento] : daCadeia;
}

// The chain of a style and its parents, the style itself first.
export function cadeia(estilos, id) {
  const r = [];
  for (let passo = 0; id && passo < MAX_PASSOS_ESTILO; passo++) {
    const s = estilos.get(id);
    if (!s) break;
    r.push(s);
    id = s.base;
  }
  return r;
}

// The numbering part: `nivel(numId, ilvl)` gives a list level as the file numbers it, {formato (its number format,
// "bullet" when it has none), inicio (the number its count starts at, 1 when the file gives none), texto (its level
// text, or null), legal}, or null for a
// numbering the part does not define. A numbering instance may override its abstract numbering's levels: a start
// of its own (startOverride) or a level of its own (lvl).
export function lerNumeracao(doc) {
  const inteiro = (el) => {
    const v = valor(el);
    return v !== null && /^-?\d+$/.test(v.trim()) ? Number(v) : null;
  };
  const doNivel = (lvl) => ({
    formato: valor(filho(lvl, 'numFmt')) || null,
    inicio: inteiro(filho(lvl, 'start')),
    texto: filho(lvl, 'lvlText') ? valor(filho(lvl, 'lvlText')) ?? '' : null,
    legal: ligado(filho(lvl, 'isLgl')),
  });
  const abstratas = new Map();
  const numeros = new Map(); // numId → {abstrata, trocas: level → {formato, inicio}}
  for (const a of doc ? filhos(doc.documentElement, 'abstractNum') : []) {
    const niveis = new Map();
    for (const lvl of filhos(a, 'lvl')) niveis.set(Number(atributo(lvl, 'ilvl') || 0), doNivel(lvl));
    abstratas.set(atributo(a, 'abstractNumId'), niveis);
  }
  for (const n of doc ? filhos(doc.documentElement, 'num') : []) {
    const trocas = new Map();
    for (const o of filhos(n, 'lvlOverride')) {
      const proprio = filho(o, 'lvl') ? doNivel(filho(o, 'lvl')) : { formato: null, inicio: null };
      const comeco = inteiro(filho(o, 'startOverride'));
      if (comeco !== null) proprio.inicio = comeco;
      trocas.set(Number(atributo(o, 'ilvl') || 0), proprio);
    }
    numeros.set(atributo(n, 'numId'), { abstrata: valor(filho(n, 'abstractNumId')), trocas });
  }
  const nivel = (numId, ilvl) => {
    const num = numeros.get(numId);
    if (!num) return null;
    const daAbstrata = abstratas.get(num.abstrata)?.get(ilvl);
    const troca = num.trocas.get(ilvl);
    return {
      formato: troca?.formato ?? daAbstrata?.formato ?? 'bullet',
      inicio: troca?.inicio ?? daAbstrata?.inicio ?? 1,
      // What the level shows (its %1…%9 stand for the numbers of levels 1 to 9), and whether every number in it is
      // shown in decimal (a legal numbering's "1.1" under a level of letters).
      texto: troca?.texto ?? daAbstrata?.texto ?? null,
      legal: Boolean(troca?.legal ?? daAbstrata?.legal),
    };
  };
  return { nivel };
}

// id → {alvo, tipo (the relationship type's last word), externo}.
export function lerRelacoes(doc) {
  const r = new Map();
  for (const el of doc ? doc.documentElement.children : []) {
    if (el.localName !== 'Relationship') continue;
    r.set(el.getAttribute('Id'), {
      alvo: el.getAttribute('Target') || '',
      tipo: String(el.getAttribute('Type') || '').split('/').pop(),
      externo: el.getAttribute('TargetMode') === 'External',
    });
  }
  return r;
}

// --- run formatting ---

// Applies one run-property element to the accumulated run format; later elements override earlier ones.
export function juntarRPr(f, rPr) {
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

// --- one paragraph's content ---

// Pieces of a paragraph, in order:
//   {k: 'texto', texto, f, rPr, link}   text of one run (f: its format, rPr: its properties element or null)
//   {k: 'tab', f, rPr, link}, {k: 'linha'}, {k: 'pagina'}   a tab, a line break, a page break
//   {k: 'imagem', fonte, w, h, no, rPr, link}   a picture the editor draws (no: its w:drawing or w:pict)
//   {k: 'opaco', nos, rPr}   what the editor does not show, kept to be written back where it stood: elements
//                            between runs (bookmarks, comment anchors, deleted text, math), or run content
//                            (footnote references, field codes, charts, text boxes, pictures it cannot draw), then
//                            `rPr` is the run's properties
// `caixas`: the elements of text boxes the paragraph anchors.
// The editor's text of a paragraph (textoDosPedacos) gives every piece its place.
export function percorrerParagrafo(p, contexto) {
  const { estilos } = contexto;
  const pedacos = [];
  const caixas = [];
  const idEstilo = valor(filho(filho(p, 'pPr'), 'pStyle'));
  const base = {};
  for (const s of cadeia(estilos, idEstilo).reverse()) juntarRPr(base, s.rPr);

  const opaco = (no, rPr = null, run = null) => {
    const ultimo = pedacos[pedacos.length - 1];
    if (ultimo?.k === 'opaco' && ultimo.run === run && run) ultimo.nos.push(no);
    else pedacos.push({ k: 'opaco', nos: [no], rPr, run });
  };

  const corrida = (r, link) => {
    const rPr = filho(r, 'rPr');
    const f = { ...base };
    const idCaractere = valor(filho(rPr, 'rStyle'));
    for (const s of cadeia(estilos, idCaractere).reverse()) juntarRPr(f, s.rPr);
    juntarRPr(f, rPr);
    for (const c of r.children) {
      if (c === rPr) continue;
      const nome = c.namespaceURI === W ? c.localName : null;
      if (nome === 't') {
        if (c.textContent) pedacos.push({ k: 'texto', texto: c.textContent, f, rPr, link, run: r });
      } else if (nome === 'noBreakHyphen') pedacos.push({ k: 'texto', texto: '\u2011', f, rPr, link, run: r });
      else if (nome === 'softHyphen') pedacos.push({ k: 'texto', texto: '\u00ad', f, rPr, link, run: r });
      else if (nome === 'tab') pedacos.push({ k: 'tab', f, rPr, link, run: r });
      else if (nome === 'br' || nome === 'cr') pedacos.push({ k: atributo(c, 'type') === 'page' ? 'pagina' : 'linha' });
      else if (nome === 'lastRenderedPageBreak') continue; // a hint of where the last layout broke the page
      else {
        const imagem = imagemDe(c, contexto);
        if (imagem) pedacos.push({ k: 'imagem', ...imagem, no: c, rPr, link });
        else {
          const caixa = caixaDe(c);
          if (caixa) caixas.push(caixa);
          opaco(c, rPr, r);
        }
      }
    }
  };

  const andar = (el, link) => {
    for (const c of el.children) {
      const nome = c.namespaceURI === W ? c.localName : null;
      if (nome === 'pPr') continue;
      if (nome === 'r') corrida(c, link);
      else if (nome === 'hyperlink') andar(c, linkDe(c, contexto) ?? link);
      else if (nome === 'ins' || nome === 'moveTo' || nome === 'smartTag' || nome === 'fldSimple' || nome === 'customXml') andar(c, link);
      else if (nome === 'sdt') {
        const conteudo = filho(c, 'sdtContent');
        if (conteudo) andar(conteudo, link);
      } else if (nome === 'proofErr') continue; // a spelling mark of the program that saved the file
      else opaco(c);
    }
  };
  andar(p, null);
  return { pedacos, caixas };
}

function linkDe(h, { relacoes }) {
  const id = h.getAttributeNS(R, 'id') || h.getAttribute('r:id');
  const rel = id ? relacoes.get(id) : null;
  if (rel?.alvo) return rel.alvo;
  const ancora = atributo(h, 'anchor');
  return ancora ? `#${ancora}` : null;
}

// A picture the editor can draw inside a run element (a drawing or a VML picture), or null.
function imagemDe(c, { imagens }) {
  if (c.namespaceURI !== W || (c.localName !== 'drawing' && c.localName !== 'pict')) return null;
  if (c.localName === 'drawing') {
    // Only a plain picture: a chart, a diagram, a shape or a group is not one.
    const dados = c.getElementsByTagNameNS(A, 'graphicData')[0];
    const uri = dados?.getAttribute('uri');
    if (!dados || (uri && !/\/picture$/.test(uri))) return null;
    const blip = c.getElementsByTagNameNS(A, 'blip')[0];
    const id = blip ? blip.getAttributeNS(R, 'embed') || blip.getAttribute('r:embed') : null;
    const fonte = id ? imagens(id) : null;
    if (!fonte) return null;
    const ext = [...c.getElementsByTagName('*')].find((e) => e.localName === 'extent');
    const cx = Number(ext?.getAttribute('cx'));
    const cy = Number(ext?.getAttribute('cy'));
    return { fonte, w: cx > 0 ? cx / EMU_POR_PT : IMAGEM_PADRAO.w, h: cy > 0 ? cy / EMU_POR_PT : IMAGEM_PADRAO.h };
  }
  // An old-style picture: one shape holding image data and no text.
  if (c.getElementsByTagNameNS(V, 'textbox').length) return null;
  const formas = [...c.children].filter((e) => e.namespaceURI === V);
  const dados = formas.length === 1 ? formas[0].getElementsByTagNameNS(V, 'imagedata')[0] : null;
  const id = dados ? dados.getAttributeNS(R, 'id') || dados.getAttribute('r:id') : null;
  const fonte = id ? imagens(id) : null;
  if (!fonte) return null;
  const estilo = formas[0].getAttribute('style') || '';
  const medida = (nome) => {
    const m = new RegExp(`(?:^|;)\\s*${nome}\\s*:\\s*([0-9.]+)(pt|in|px)?`, 'i').exec(estilo);
    if (!m) return 0;
    const n = Number(m[1]);
    return m[2] === 'in' ? n * 72 : m[2] === 'px' ? n * 0.75 : n;
  };
  return { fonte, w: medida('width') || IMAGEM_PADRAO.w, h: medida('height') || IMAGEM_PADRAO.h };
}

// The element of a text box inside a run element, or null.
function caixaDe(c) {
  return c.getElementsByTagNameNS(W, 'txbxContent').length ? c : null;
}

// The content elements (w:txbxContent) of a text box that hold the same text: a box saved with a fallback holds
// it twice (in the drawing and in the old-style shape), the drawing's copy first; a box inside a box is found in
// its own paragraph, not here.
export function copiasDaCaixa(el) {
  const primeiro = (no) => no.getElementsByTagNameNS(W, 'txbxContent')[0] || null;
  if (el.namespaceURI !== MC) return [primeiro(el)].filter(Boolean);
  const escolha = [...el.children].find((c) => c.localName === 'Choice' && primeiro(c));
  const reserva = [...el.children].find((c) => c.localName === 'Fallback' && primeiro(c));
  return [escolha, reserva].filter(Boolean).map(primeiro);
}

// The paragraphs of a text box, once (from its first copy).
export function conteudoDaCaixa(el) {
  const [conteudo] = copiasDaCaixa(el);
  return conteudo ? filhos(conteudo, 'p') : [];
}

// The editor texts a paragraph gives: its own, then its text boxes' paragraphs (each followed by those of the boxes
// it anchors), and how many of them each of its boxes gives (`porCaixa`).
export function textosDoParagrafo(p, contexto) {
  const { pedacos, caixas } = percorrerParagrafo(p, contexto);
  const textos = [textoDosPedacos(pedacos)];
  const porCaixa = caixas.map((caixa) => {
    const antes = textos.length;
    for (const q of conteudoDaCaixa(caixa)) textos.push(...textosDoParagrafo(q, contexto).textos);
    return textos.length - antes;
  });
  return { textos, porCaixa };
}

// Whether every copy of a text box gives the editor the same paragraphs (so an edit can be written into each).
export function copiasIguais(caixa, contexto) {
  const textos = (conteudo) => JSON.stringify(filhos(conteudo, 'p').map((q) => textosDoParagrafo(q, contexto).textos));
  const [primeira, ...outras] = copiasDaCaixa(caixa).map(textos);
  return outras.every((t) => t === primeira);
}

// The editor's text of a piece list: text as it stands, a tab, a line break, a page break and a picture as the
// one character the editor holds for each.
export function textoDosPedacos(pedacos) {
  let t = '';
  for (const p of pedacos) {
    if (p.k === 'texto') t += p.texto;
    else if (p.k === 'tab') t += '\t';
    else if (p.k === 'linha') t += '\u000b';
    else if (p.k === 'pagina') t += '\f';
    else if (p.k === 'imagem') t += '\b';
  }
  return t;
}
