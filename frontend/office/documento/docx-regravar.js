// Saving a Word file that was opened: the opened package written again with only word/document.xml changed (and
// the relationships, content types, numbering and styles when a new picture, link, list or heading needs them), so
// headers and footers, notes, comments, charts, pictures, settings and every other part pass through untouched.
//
// The body is written from the editor's blocks against the blocks as they were when the file opened:
// - a block the person did not change is written as the XML it came from, as it was (with everything the editor
//   never showed: bookmarks, comment anchors, footnote references, fields, charts, text boxes, tracked changes);
// - a changed paragraph is written anew from the editor, but with the properties of the paragraph it replaced and,
//   at their places in its text, the pieces of it the editor does not show (see documento/docx-xml.js);
// - a changed table keeps its table, row and cell properties when its shape did not change, and each cell is
//   written by the same rules;
// - what the editor added on its own when the file opened (an empty paragraph before a table that opens the
//   document) and did not change is left out;
// - a deleted paragraph's bookmarks and comment ranges go to the next paragraph, so no range is left half open,
//   and the section break it carried to the paragraph before it, so two sections do not become one;
// - the paragraphs of a text box (shown after the paragraph that anchors it) are written into the box, into each
//   of its copies, by the same rules as the body: the box's content is a container like a cell. A new paragraph
//   between two of a box's goes into the box (into the box of the paragraph after it), and so do the paragraphs
//   that took the place of some of its own (one split in two); a new one after its last paragraph stays out of it,
//   so the file reads back in the order the editor showed; a deleted paragraph whose boxes still have paragraphs
//   is written empty, holding them. A box whose copies differ, or whose edge an edit joined or split paragraphs
//   across (its first or last paragraph changed together with the text next to it, into more or fewer
//   paragraphs: which side the text belongs to is not known), is kept as it was, and the changed text of its
//   paragraphs is written after the paragraph that anchors it.
//
// The reader's leaves (documento/docx-ler.js) map the body: one per body element, {tipo: 'p', caminho, envoltorios,
// textos, porCaixa} (textos: the editor texts of the paragraph and of the text boxes it anchors, shown after it;
// porCaixa: how many of them each box gives, see textosDoParagrafo), {tipo:
// 'tbl', caminho, envoltorios, linhas: [{caminho, celulas: [{caminho, folhas, vao}]}]} or {tipo: 'outro', caminho,
// envoltorios} for what gives no block (written where it stood). A cell spanning `vao` grid columns is that many
// cells in the editor: its own, then empty ones. `caminho` is the element's path of child indices
// from w:body; `envoltorios` are the content controls around it, outermost first.
import { textoDoBloco, ESTILO_NOMEADO, listaNumerada } from './blocos.js';
import {
  W, R, filho, filhos, atributo, lerXml, lerEstilos, lerRelacoes, percorrerParagrafo, textoDosPedacos, TIPO_IMAGEM,
  caminhoDoAlvo, extensao, paraTransicional, paraEstrito, copiasDaCaixa, copiasIguais, textosDoParagrafo,
} from './docx-xml.js';
import { parear } from './pares.js';
import { DIRECAO_RTL } from './formato.js';
import { trechosDosFilhos } from './docx-trechos.js';
import { nomeDaParte, textoDaParte } from '../comum/pacote.js';
import { corHex } from '../comum/nucleo.js';

const NS = {
  w: W,
  r: R,
  wp: 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
  a: 'http://schemas.openxmlformats.org/drawingml/2006/main',
  pic: 'http://schemas.openxmlformats.org/drawingml/2006/picture',
};
const RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const TIPOS = 'http://schemas.openxmlformats.org/package/2006/content-types';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const CT_NUMERACAO = 'application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml';
const CT_ESTILOS = 'application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml';

// Pictures are sized in EMU: 12,700 per pt.
const EMU_POR_PT = 12700;
// A new table spans the text width of an A4 page with 1-inch margins, in twips.
const LARGURA_TABELA = 9026;

// Child order of paragraph and run properties: Word refuses a file whose properties are out of order.
const ORDEM_PPR = ['pStyle', 'keepNext', 'keepLines', 'pageBreakBefore', 'framePr', 'widowControl', 'numPr',
  'suppressLineNumbers', 'pBdr', 'shd', 'tabs', 'suppressAutoHyphens', 'kinsoku', 'wordWrap', 'overflowPunct',
  'topLinePunct', 'autoSpaceDE', 'autoSpaceDN', 'bidi', 'adjustRightInd', 'snapToGrid', 'spacing', 'ind',
  'contextualSpacing', 'mirrorIndents', 'suppressOverlap', 'jc', 'textDirection', 'textAlignment',
  'textboxTightWrap', 'outlineLvl', 'divId', 'cnfStyle', 'rPr', 'sectPr', 'pPrChange'];

const JC_DO_ALINHAMENTO = { 1: 'left', 2: 'center', 3: 'right', 4: 'both', 5: 'both', 6: 'distribute' };
const NOME_DO_TITULO = {
  [ESTILO_NOMEADO.TITULO]: ['title', 'Title', 1], [ESTILO_NOMEADO.SUBTITULO]: ['subtitle', 'Subtitle', 2],
  [ESTILO_NOMEADO.H1]: ['heading 1', 'Heading1', 1], [ESTILO_NOMEADO.H2]: ['heading 2', 'Heading2', 2],
  [ESTILO_NOMEADO.H3]: ['heading 3', 'Heading3', 3], [ESTILO_NOMEADO.H4]: ['heading 4', 'Heading4', 4],
  [ESTILO_NOMEADO.H5]: ['heading 5', 'Heading5', 5],
};
const TAMANHO_DO_TITULO = { 1: 32, 2: 26, 3: 24, 4: 22, 5: 22 };

// Elements of a deleted paragraph that open or close a range another paragraph may close or open.
const MARCOS = new Set(['bookmarkStart', 'bookmarkEnd', 'commentRangeStart', 'commentRangeEnd', 'permStart', 'permEnd',
  'moveFromRangeStart', 'moveFromRangeEnd', 'moveToRangeStart', 'moveToRangeEnd']);

const assinatura = (b) => JSON.stringify(b);

// A row's key: its cells' keys, without the empty cells at its end (the editor fills a short row up to the widest).
const chaveDaLinha = (celulas) => {
  const r = [...celulas];
  while (r.length && r[r.length - 1] === 'p:') r.pop();
  return r.join('\u001f');
};

// The key by which a block pairs with the leaf it came from when they cannot be paired by position: its editor text,
// a table its cells' texts.
function chaveDoBloco(b) {
  if (b.tipo === 'tabela') return 't:' + b.linhas.map((l) => chaveDaLinha(l.map((c) => c.map(chaveDoBloco).join('\u001d')))).join('\u001e');
  return 'p:' + textoDoBloco(b);
}

// What a container's leaves give the editor, in order: {chave, folha (index), parte (0 the paragraph itself, then
// its text boxes' paragraphs), tipo ('p' or 'tabela'), linhas (a table's rows)}.
function esperados(folhas) {
  const r = [];
  folhas.forEach((f, k) => {
    if (f.tipo === 'p') {
      f.textos.forEach((t, parte) => r.push({ chave: 'p:' + (t === '\u200b' ? '' : t), folha: k, parte, tipo: 'p' }));
    } else if (f.tipo === 'tbl') {
      const celula = (c) => [esperados(c.folhas).map((e) => e.chave).join('\u001d'), ...Array(Math.max(0, c.vao - 1)).fill('p:')];
      const chave = 't:' + f.linhas.map((l) => chaveDaLinha(l.celulas.flatMap(celula))).join('\u001e');
      r.push({ chave, folha: k, parte: 0, tipo: 'tabela', linhas: f.linhas.length });
    }
  });
  return r;
}

// The editor makes an empty paragraph of its own before a table that opens a piece of its import (see documento/editor.js):
// the one kind of block it adds.
const doEditor = (b) => b.tipo === 'p' && textoDoBloco(b) === '';
const daMesmaForma = (b, e) => b.tipo === e.tipo && (b.tipo !== 'tabela' || b.linhas.length === e.linhas);

// blocos[de, ate) against esp[j0, j1) by position: each block is the next leaf's when it is of its kind (a table of as
// many rows), or the editor's own empty paragraph before a table. Gives the pairs (null for the editor's own
// paragraphs) or null when the two do not line up so.
function porPosicao(esp, blocos, de, ate, j0, j1) {
  const r = [];
  let j = j0;
  for (let i = de; i < ate; i++) {
    if (j < j1 && daMesmaForma(blocos[i], esp[j])) r.push({ ...esp[j++], exato: true });
    else if (doEditor(blocos[i]) && j < j1 && esp[j].tipo === 'tabela') r.push(null);
    else return null;
  }
  return j === j1 ? r : null;
}

// For each opened block, its leaf {folha, parte, exato} or null (a block the editor made on its own). The editor
// gives one block per paragraph leaf (and one per paragraph of the text boxes it anchors, shown after it) and one per
// table, in order, so blocks pair with leaves by position, whatever the editor's text of each (a table with tables,
// pictures or control characters inside reads otherwise than the file holds it): such a block is its leaf as it is
// (exato), and one the person leaves alone is written as its leaf's very text. The editor's text checks the
// positions: where a text is the only one of its kind among the leaves and among the blocks, the two must stand at
// the same place. When they do not (the editor read the body otherwise than its leaves say), blocks pair by their
// text, and between two that did, by position again where that lines up; a block left over there takes, in order,
// a leftover leaf of its kind (written with that leaf's properties and never dropped, but not as it was).
export function parearOrigem(folhas, blocos) {
  const esp = esperados(folhas);
  const chave = (x) => (x.chave !== undefined ? x.chave : chaveDoBloco(x));
  const parTexto = parear(blocos, esp, chave);
  const todos = porPosicao(esp, blocos, 0, blocos.length, 0, esp.length);
  if (todos && concorda(todos, parTexto, blocos, esp, chave)) return todos;
  const r = parTexto.map((j) => (j >= 0 ? { ...esp[j], exato: true } : null));
  let i = 0;
  let j0 = 0;
  while (i < blocos.length) {
    if (parTexto[i] >= 0) { j0 = parTexto[i] + 1; i++; continue; }
    let fim = i;
    while (fim < blocos.length && parTexto[fim] < 0) fim++;
    const j1 = fim < blocos.length ? parTexto[fim] : esp.length;
    const alinhados = porPosicao(esp, blocos, i, fim, j0, j1);
    if (alinhados) alinhados.forEach((o, k) => { r[i + k] = o; });
    else {
      const livres = esp.slice(j0, j1).filter((e) => e.parte === 0);
      const dele = (tipo) => livres.filter((e) => e.tipo === tipo);
      const filas = { p: dele('p'), tabela: dele('tabela') };
      for (let k = i; k < fim; k++) {
        const e = filas[blocos[k].tipo === 'tabela' ? 'tabela' : 'p'].shift();
        if (e) r[k] = { ...e, exato: false };
      }
    }
    i = fim;
  }
  return r;
}

// Whether the pairing by position agrees with the blocks whose text pairs them with a leaf unambiguously.
function concorda(porPos, parTexto, blocos, esp, chave) {
  const contar = (lista) => {
    const n = new Map();
    for (const x of lista) n.set(chave(x), (n.get(chave(x)) || 0) + 1);
    return n;
  };
  const nBlocos = contar(blocos);
  const nEsp = contar(esp);
  return parTexto.every((j, i) => {
    if (j < 0) return true;
    const k = chave(blocos[i]);
    if (nBlocos.get(k) !== 1 || nEsp.get(k) !== 1) return true;
    return porPos[i] !== null && porPos[i].folha === esp[j].folha && porPos[i].parte === esp[j].parte;
  });
}

// --- the package around the body ---

class Pacote {
  constructor(zip, textos) {
    this.zip = zip;
    this.trocas = {};
    this.rels = lerXml(textos.rels || `<Relationships xmlns="${RELS}"/>`);
    this.relsMudou = false;
    this.tipos = lerXml(textos.tipos);
    this.nomeDosTipos = textos.nomeDosTipos;
    this.tiposMudou = false;
    this.estilosXml = textos.estilos ? lerXml(textos.estilos) : null;
    this.estilos = lerEstilos(this.estilosXml);
    this.estilosMudou = false;
    this.numeracao = textos.numeracao ? lerXml(textos.numeracao) : null;
    this.numeracaoMudou = false;
    this.relacoes = lerRelacoes(this.rels);
    this.proximoRel = 1;
    this.listasNovas = new Map();
    this.imagensNovas = new Map(); // data address → relationship id
  }

  novoRel(tipo, alvo, externo = false) {
    while (this.relacoes.has(`rIdQel${this.proximoRel}`)) this.proximoRel++;
    const id = `rIdQel${this.proximoRel++}`;
    const el = this.rels.createElementNS(RELS, 'Relationship');
    el.setAttribute('Id', id);
    el.setAttribute('Type', `${this.baseDosTipos()}/${tipo}`);
    el.setAttribute('Target', alvo);
    if (externo) el.setAttribute('TargetMode', 'External');
    this.rels.documentElement.appendChild(el);
    this.relacoes.set(id, { alvo, tipo, externo });
    this.relsMudou = true;
    return id;
  }

  // Relationship types in the form the file already uses (the strict form has its own).
  baseDosTipos() {
    const algum = [...this.rels.documentElement.children].map((e) => e.getAttribute('Type') || '').find(Boolean);
    return algum && algum.startsWith('http://purl.oclc.org/') ? algum.slice(0, algum.lastIndexOf('/')) : REL;
  }

  relDoLink(url) {
    for (const [id, rel] of this.relacoes) if (rel.tipo === 'hyperlink' && rel.alvo === url) return id;
    return this.novoRel('hyperlink', url, true);
  }

  tipoPadrao(ext, tipo) {
    const raiz = this.tipos.documentElement;
    const ja = [...raiz.children].some((e) => e.localName === 'Default' && String(e.getAttribute('Extension')).toLowerCase() === ext);
    if (ja) return;
    const el = this.tipos.createElementNS(TIPOS, 'Default');
    el.setAttribute('Extension', ext);
    el.setAttribute('ContentType', tipo);
    raiz.insertBefore(el, raiz.firstChild);
    this.tiposMudou = true;
  }

  tipoDaParte(nome, tipo) {
    const raiz = this.tipos.documentElement;
    if ([...raiz.children].some((e) => e.localName === 'Override' && e.getAttribute('PartName') === `/${nome}`)) return;
    const el = this.tipos.createElementNS(TIPOS, 'Override');
    el.setAttribute('PartName', `/${nome}`);
    el.setAttribute('ContentType', tipo);
    raiz.appendChild(el);
    this.tiposMudou = true;
  }

  // A new picture part for a data address (once per address), its relationship id.
  relDaImagem(fonte) {
    if (this.imagensNovas.has(fonte)) return this.imagensNovas.get(fonte);
    const m = /^data:image\/([a-z0-9.+-]+);base64,(.*)$/is.exec(fonte);
    if (!m) return null;
    const ext = { jpeg: 'jpg', 'svg+xml': 'svg' }[m[1].toLowerCase()] || m[1].toLowerCase();
    if (!TIPO_IMAGEM[ext]) return null;
    let n = 1;
    while (this.zip.file(`word/media/qel-imagem${n}.${ext}`) || this.trocas[`word/media/qel-imagem${n}.${ext}`]) n++;
    const nome = `word/media/qel-imagem${n}.${ext}`;
    const bin = atob(m[2].replace(/\s+/g, ''));
    this.trocas[nome] = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    this.tipoPadrao(ext, TIPO_IMAGEM[ext]);
    const id = this.novoRel('image', `media/qel-imagem${n}.${ext}`);
    this.imagensNovas.set(fonte, id);
    return id;
  }

  // The style id of a heading level, adding the style to the styles part when the file has none.
  estiloDoTitulo(tipo) {
    const [nome, idPadrao, nivel] = NOME_DO_TITULO[tipo];
    for (const [id, s] of this.estilos) if (s.nome === nome && s.tipo === 'paragraph') return id;
    if (!this.estilosXml) {
      this.estilosXml = lerXml(`<w:styles xmlns:w="${W}"/>`);
      this.novoRel('styles', 'styles.xml');
      this.tipoDaParte('word/styles.xml', CT_ESTILOS);
    }
    let id = idPadrao;
    while (this.estilos.has(id)) id += 'Qel';
    const el = fragmento(this.estilosXml, `<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="${nome}"/>`
      + `<w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before="240" w:after="60"/>`
      + `<w:outlineLvl w:val="${Math.max(0, nivel - 1)}"/></w:pPr><w:rPr><w:b/><w:sz w:val="${TAMANHO_DO_TITULO[nivel]}"/></w:rPr></w:style>`)[0];
    this.estilosXml.documentElement.appendChild(el);
    this.estilos.set(id, { nome, tipo: 'paragraph', nivel, base: null });
    this.estilosMudou = true;
    return id;
  }

  // The numbering id of a list the editor made (one per list id), adding it to the numbering part.
  numeroDaLista(lista) {
    const chave = `${lista.listId}|${listaNumerada(lista)}`;
    if (this.listasNovas.has(chave)) return this.listasNovas.get(chave);
    if (!this.numeracao) {
      this.numeracao = lerXml(`<w:numbering xmlns:w="${W}"/>`);
      this.novoRel('numbering', 'numbering.xml');
      this.tipoDaParte('word/numbering.xml', CT_NUMERACAO);
    }
    const raiz = this.numeracao.documentElement;
    const maior = (nome, attr) => Math.max(0, ...filhos(raiz, nome).map((e) => Number(atributo(e, attr)) || 0));
    const abstrato = maior('abstractNum', 'abstractNumId') + 1;
    const numero = maior('num', 'numId') + 1;
    const numerada = listaNumerada(lista);
    const niveis = Array.from({ length: 9 }, (_, n) => `<w:lvl w:ilvl="${n}"><w:start w:val="1"/>`
      + `<w:numFmt w:val="${numerada ? 'decimal' : 'bullet'}"/><w:lvlText w:val="${numerada ? `%${n + 1}.` : '\u2022'}"/>`
      + `<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${720 * (n + 1)}" w:hanging="360"/></w:pPr></w:lvl>`).join('');
    const [a] = fragmento(this.numeracao, `<w:abstractNum w:abstractNumId="${abstrato}"><w:multiLevelType w:val="hybridMultilevel"/>${niveis}</w:abstractNum>`);
    const [num] = fragmento(this.numeracao, `<w:num w:numId="${numero}"><w:abstractNumId w:val="${abstrato}"/></w:num>`);
    // Every abstract numbering comes before the first numbering instance.
    const primeiroNum = filho(raiz, 'num');
    raiz.insertBefore(a, primeiroNum || null);
    raiz.appendChild(num);
    this.numeracaoMudou = true;
    this.listasNovas.set(chave, String(numero));
    return String(numero);
  }

  terminar() {
    const s = new XMLSerializer();
    if (this.relsMudou) this.trocas['word/_rels/document.xml.rels'] = s.serializeToString(this.rels);
    if (this.tiposMudou) this.trocas[this.nomeDosTipos] = s.serializeToString(this.tipos);
    if (this.estilosMudou) this.trocas['word/styles.xml'] = s.serializeToString(this.estilosXml);
    if (this.numeracaoMudou) this.trocas['word/numbering.xml'] = s.serializeToString(this.numeracao);
    return this.trocas;
  }
}

// Elements parsed from XML text in the namespaces of a Word part, ready to go into `doc`.
function fragmento(doc, xml) {
  const decl = Object.entries(NS).map(([p, u]) => `xmlns:${p}="${u}"`).join(' ');
  const raiz = lerXml(`<qel ${decl}>${xml}</qel>`).documentElement;
  return [...raiz.children].map((c) => doc.importNode(c, true));
}

const escaparXml = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

// --- the body ---

function noDoCaminho(corpo, caminho) {
  let no = corpo;
  for (const k of caminho) no = no?.children[k];
  return no || null;
}

// Inserts `el` into properties element `pai` where the child order wants it, replacing a child of its name.
function porNaOrdem(pai, el, ordem) {
  const nome = el.localName;
  for (const c of [...pai.children]) if (c.localName === nome && c.namespaceURI === W) pai.removeChild(c);
  const i = ordem.indexOf(nome);
  const depois = [...pai.children].find((c) => ordem.indexOf(c.localName) > i);
  pai.insertBefore(el, depois || null);
}

function tirar(pai, nome) {
  for (const c of [...(pai?.children || [])]) if (c.localName === nome && c.namespaceURI === W) pai.removeChild(c);
}

class Escritor {
  constructor(doc, pacote, contexto) {
    this.doc = doc;
    this.pacote = pacote;
    this.contexto = contexto;
    this.pendentes = []; // range marks of deleted paragraphs, for the next paragraph written
    this.proximoDesenho = 1 + Math.max(0, ...[...doc.getElementsByTagNameNS(NS.wp, 'docPr')].map((e) => Number(e.getAttribute('id')) || 0));
  }

  el(xml) { return fragmento(this.doc, xml); }

  // The body elements of a container: `blocos` now, `blocos0` as opened, `folhas` the container's leaves and
  // `base` the element they are children of (in the freshly read part).
  container(blocos, blocos0, folhas, base) {
    const origem = parearOrigem(folhas, blocos0);
    const par = parear(blocos, blocos0, assinatura);
    const usados0 = new Set(par.filter((j) => j >= 0));
    const dica = dicas(par, blocos, blocos0, usados0);
    const m = blocos.map((_, j) => (par[j] >= 0 ? par[j] : dica.get(j) ?? -1));
    const iguais = (k) => percorrerParagrafo(noDoCaminho(base, folhas[k].caminho), this.contexto).caixas
      .every((c) => copiasIguais(c, this.contexto));
    const grupos = gruposDeCaixas(folhas, origem, par, m, blocos0, usados0, iguais);
    const daCaixa = new Map(); // block now → the group of the boxes it is in
    for (const g of grupos.values()) for (const j of g.membros) daCaixa.set(j, g);
    // A deleted paragraph whose boxes still have paragraphs is written empty, holding them (with its marks).
    const ancorasVazias = [...grupos.values()].filter((g) => g.ancora < 0).map((g) => g.a);
    const mantidos0 = new Set([...usados0, ...dica.values(), ...ancorasVazias]);
    const no = (caminho) => noDoCaminho(base, caminho).cloneNode(true);
    // The anchor of a group written, its boxes' paragraphs are written into it.
    const comCaixas = (p, folha, j) => {
      const g = grupos.get(folha);
      if (g?.mudou && g.ancora === j) this.caixas(p, g, blocos, blocos0);
      return p;
    };
    const saida = [];
    let proxima = 0; // next leaf not yet written or passed
    const ate = (k) => {
      for (; proxima < k; proxima++) {
        const f = folhas[proxima];
        if (f.tipo === 'outro') saida.push({ no: no(f.caminho), env: f.envoltorios });
      }
    };
    // What a deleted paragraph held that must not vanish half-way goes to the next paragraph written.
    let proximo0 = 0;
    const apagadosAte = (i) => {
      for (; proximo0 < i; proximo0++) {
        const o = origem[proximo0];
        if (mantidos0.has(proximo0) || !o || o.parte > 0 || folhas[o.folha].tipo !== 'p') continue;
        const el = noDoCaminho(base, folhas[o.folha].caminho);
        for (const c of el.getElementsByTagNameNS(W, '*')) {
          if (MARCOS.has(c.localName)) this.pendentes.push(c.cloneNode(true));
        }
        const secao = filho(filho(el, 'pPr'), 'sectPr');
        if (secao) this.guardarSecao(secao, saida, folhas[o.folha].envoltorios);
      }
      proximo0 = Math.max(proximo0, i);
    };
    blocos.forEach((b, j) => {
      const g = daCaixa.get(j);
      if (g) {
        if (g.ancora >= 0 || j !== g.membros[0]) return; // written with its anchor
        apagadosAte(g.a);
        const o = origem[g.a];
        if (o.folha < proxima) return;
        const f = folhas[o.folha];
        ate(o.folha);
        proxima = o.folha + 1;
        const b0 = blocos0[g.a];
        const vazio = { tipo: 'p', estilo: b0.estilo, lista: b0.lista, pedacos: [] };
        const p = this.paragrafo(vazio, { no: noDoCaminho(base, f.caminho), bloco0: b0, folha: f });
        this.caixas(p, g, blocos, blocos0);
        saida.push({ no: p, env: f.envoltorios });
        return;
      }
      const i0 = par[j];
      if (i0 >= 0 && origem[i0]?.exato) {
        apagadosAte(i0);
        const o = origem[i0];
        if (o.parte > 0) return; // a text box's paragraph: its box goes with its paragraph
        if (o.folha < proxima) return;
        const f = folhas[o.folha];
        ate(o.folha);
        proxima = o.folha + 1;
        saida.push({ no: comCaixas(this.comPendentes(no(f.caminho)), o.folha, j), env: f.envoltorios });
        return;
      }
      // The editor's own empty paragraph, unchanged, is not written.
      if (i0 >= 0 && !origem[i0] && b.tipo === 'p' && textoDoBloco(b) === '') return;
      const k0 = i0 >= 0 ? i0 : dica.get(j);
      if (k0 !== undefined) apagadosAte(k0);
      const o = k0 !== undefined ? origem[k0] : null;
      let f = o && o.parte === 0 ? folhas[o.folha] : null;
      if (f && o.folha < proxima) f = null;
      if (f) {
        ate(o.folha);
        proxima = o.folha + 1;
      }
      const modelo = f ? { no: noDoCaminho(base, f.caminho), bloco0: blocos0[k0], folha: f } : null;
      const novo = b.tipo === 'tabela' ? this.tabela(b, modelo) : this.paragrafo(b, modelo);
      saida.push({ no: f ? comCaixas(novo, o.folha, j) : novo, env: f ? f.envoltorios : undefined });
    });
    apagadosAte(blocos0.length);
    ate(folhas.length);
    return agrupar(saida, base);
  }

  // Writes the paragraphs of group `g`'s changed boxes into the boxes of `p` (its anchor as written: its boxes are
  // copies of the opened ones, in the same order), into every copy of each: a box's content is a container of its
  // own, whose range marks stay in it. What a box holds besides paragraphs (tables, content controls) stays.
  caixas(p, g, blocos, blocos0) {
    percorrerParagrafo(p, this.contexto).caixas.forEach((caixa, n) => {
      if (!g.mudadas[n]) return;
      const agora = g.blocos[n].map((j) => blocos[j]);
      const antes = blocos0.slice(...g.blocos0[n]);
      for (const conteudo of copiasDaCaixa(caixa)) {
        const folhas = [...conteudo.children].map((c, k) => (c.namespaceURI === W && c.localName === 'p'
          ? { tipo: 'p', caminho: [k], envoltorios: [], ...textosDoParagrafo(c, this.contexto) }
          : { tipo: 'outro', caminho: [k], envoltorios: [] }));
        const pendentes = this.pendentes;
        this.pendentes = [];
        const novos = this.container(agora, antes, folhas, conteudo);
        // A box's content is never empty.
        if (!novos.some((c) => ['p', 'tbl', 'sdt'].includes(c.localName))) novos.push(this.el('<w:p/>')[0]);
        while (conteudo.firstChild) conteudo.removeChild(conteudo.firstChild);
        for (const c of novos) conteudo.appendChild(c);
        if (this.pendentes.length) {
          const ultimo = filhos(conteudo, 'p').pop() || conteudo.appendChild(this.el('<w:p/>')[0]);
          for (const marca of this.pendentes) ultimo.appendChild(marca);
        }
        this.pendentes = pendentes;
      }
    });
  }

  // The section break of a deleted paragraph (the section properties of the section it closed) goes to the
  // paragraph written before it, so the two sections stay apart. When that is a table or there is none, an empty
  // paragraph keeps the break where it was (moving it above the table would take the table into the next
  // section). A paragraph before it that closes a section of its own leaves the deleted one's section empty: gone.
  guardarSecao(secao, saida, envoltorios) {
    const anterior = [...saida].reverse().find((s) => s.no && ['p', 'tbl', 'sdt'].includes(s.no.localName));
    if (anterior?.no.localName === 'p') {
      const p = anterior.no;
      let pPr = filho(p, 'pPr');
      if (filho(pPr, 'sectPr')) return;
      if (!pPr) {
        pPr = this.el('<w:pPr/>')[0];
        p.insertBefore(pPr, p.firstChild);
      }
      porNaOrdem(pPr, secao.cloneNode(true), ORDEM_PPR);
      return;
    }
    const p = this.el('<w:p><w:pPr/></w:p>')[0];
    p.firstChild.appendChild(secao.cloneNode(true));
    saida.push({ no: p, env: envoltorios });
  }

  // A paragraph element with the range marks of deleted paragraphs put in at its start.
  comPendentes(p) {
    if (!this.pendentes.length || p.localName !== 'p') return p;
    const depoisDoPPr = filho(p, 'pPr')?.nextSibling ?? p.firstChild;
    for (const m of this.pendentes) p.insertBefore(m, depoisDoPPr);
    this.pendentes = [];
    return p;
  }

  propriedades(b, modelo) {
    const original = modelo ? filho(modelo.no, 'pPr') : null;
    const mesmo = modelo && modelo.bloco0.tipo === 'p'
      && assinatura(modelo.bloco0.estilo) === assinatura(b.estilo) && assinatura(modelo.bloco0.lista) === assinatura(b.lista);
    if (mesmo) return original ? original.cloneNode(true) : null;
    const pPr = original ? original.cloneNode(true) : this.el('<w:pPr/>')[0];
    const e = b.estilo || {};
    const e0 = modelo?.bloco0?.estilo || {};
    if (!modelo || e.namedStyleType !== e0.namedStyleType) {
      if (NOME_DO_TITULO[e.namedStyleType]) porNaOrdem(pPr, this.el(`<w:pStyle w:val="${escaparXml(this.pacote.estiloDoTitulo(e.namedStyleType))}"/>`)[0], ORDEM_PPR);
      else if (modelo) tirar(pPr, 'pStyle');
    }
    if (assinatura(b.lista) !== assinatura(modelo?.bloco0?.lista ?? null)) {
      if (b.lista) {
        const w = /^qel-w(\d+)$/.exec(String(b.lista.listId || ''));
        const numId = w ? w[1] : this.pacote.numeroDaLista(b.lista);
        const nivel = Math.max(0, Math.min(8, Number(b.lista.nestingLevel) || 0));
        porNaOrdem(pPr, this.el(`<w:numPr><w:ilvl w:val="${nivel}"/><w:numId w:val="${numId}"/></w:numPr>`)[0], ORDEM_PPR);
      } else {
        tirar(pPr, 'numPr');
        // A paragraph whose style brings a list leaves it with numbering id 0.
        if (modelo) porNaOrdem(pPr, this.el('<w:numPr><w:numId w:val="0"/></w:numPr>')[0], ORDEM_PPR);
      }
    }
    const rtl = e.direction === DIRECAO_RTL;
    if (!modelo ? rtl : rtl !== (e0.direction === DIRECAO_RTL)) {
      porNaOrdem(pPr, this.el(rtl ? '<w:bidi/>' : '<w:bidi w:val="0"/>')[0], ORDEM_PPR);
    }
    if (!modelo || e.horizontalAlign !== e0.horizontalAlign || rtl !== (e0.direction === DIRECAO_RTL)) {
      // A right-to-left paragraph's left and right are its start and end (the reader mirrors them the same way).
      let jc = JC_DO_ALINHAMENTO[e.horizontalAlign];
      if (rtl) jc = { left: 'right', right: 'left' }[jc] ?? jc;
      if (jc) porNaOrdem(pPr, this.el(`<w:jc w:val="${jc}"/>`)[0], ORDEM_PPR);
      else tirar(pPr, 'jc');
    }
    const espaco = (v) => (Number.isFinite(Number(v)) ? Math.round(Number(v) * 20) : null);
    const linha = e.lineSpacing > 0 && e.lineSpacing < 10 ? Math.round(240 * e.lineSpacing) : null;
    if (!modelo || e.lineSpacing !== e0.lineSpacing || e.spaceAbove?.v !== e0.spaceAbove?.v || e.spaceBelow?.v !== e0.spaceBelow?.v) {
      const sp = filho(pPr, 'spacing')?.cloneNode(true) || this.el('<w:spacing/>')[0];
      const por = (nome, v) => { if (v === null) sp.removeAttributeNS(W, nome); else sp.setAttributeNS(W, 'w:' + nome, String(v)); };
      por('before', espaco(e.spaceAbove?.v));
      por('after', espaco(e.spaceBelow?.v));
      if (linha !== null) { por('line', linha); por('lineRule', 'auto'); } else if (!modelo) { por('line', null); }
      if (sp.attributes.length) porNaOrdem(pPr, sp, ORDEM_PPR);
      else tirar(pPr, 'spacing');
    }
    return pPr.children.length ? pPr : null;
  }

  paragrafo(b, modelo) {
    const p = this.el('<w:p/>')[0];
    const modeloP = modelo && modelo.no?.localName === 'p' && modelo.bloco0.tipo === 'p' ? modelo : null;
    if (modeloP) for (const a of [...modeloP.no.attributes]) p.setAttributeNode(a.cloneNode(true));
    const pPr = this.propriedades(b, modeloP);
    if (pPr) p.appendChild(pPr);
    const original = modeloP ? this.doOriginal(modeloP) : { opacos: [], formatos: new Map(), imagens: new Map(), porPosicao: [] };
    const { opacos, formatos, imagens } = original;
    const s1 = textoDoBloco(b);
    // Where each position of the new text was in the opened one (-1: typed or changed): the unchanged text before the
    // change keeps its place, the unchanged text after it moves with the change.
    let deOnde = () => -1;
    let vizinhos = []; // the opened positions beside the changed middle: the run before it, then the one after it
    if (modeloP) {
      const s0 = textoDoBloco(modeloP.bloco0);
      let ini = 0;
      while (ini < s0.length && ini < s1.length && s0[ini] === s1[ini]) ini++;
      let fim = 0;
      while (fim < s0.length - ini && fim < s1.length - ini && s0[s0.length - 1 - fim] === s1[s1.length - 1 - fim]) fim++;
      // Where each hidden piece goes: a piece in the changed middle goes to the change's end.
      for (const o of opacos) {
        if (o.em <= ini) o.novo = o.em;
        else if (o.em >= s0.length - fim) o.novo = o.em + s1.length - s0.length;
        else o.novo = s1.length - fim;
      }
      deOnde = (p) => (p < ini ? p : p >= s1.length - fim ? p - s1.length + s0.length : -1);
      vizinhos = [ini - 1, s0.length - fim].filter((q) => q >= 0 && q < s0.length);
    }
    // The run the text at new position p with the editor's style `estilo` is written as: the very run of the opened
    // paragraph it is (when its format did not change), or the run it was typed into (the one beside it with its
    // format: before it, else after it), or null (a run made from the editor's style).
    const comOFormato = (q, estilo) => {
      const pd = original.porPosicao[q];
      if (!pd || (pd.k !== 'texto' && pd.k !== 'tab')) return null;
      const antes = original.estilos0[q] || {};
      return assinatura(this.semCorDoEditorAqui(estilo || {}, antes)) === assinatura(antes) ? pd : null;
    };
    const corridaDeOrigem = (p, estilo) => {
      const q = deOnde(p);
      if (q >= 0) return comOFormato(q, estilo);
      for (const v of vizinhos) {
        const pd = comOFormato(v, estilo);
        if (pd) return pd;
      }
      return null;
    };
    let pos = 0;
    let ultimoEstilo = {};
    let k = 0; // next hidden piece
    let link = null;
    let alvo = p;
    const abrirLink = (url) => {
      if (url === link) return;
      link = url;
      alvo = p;
      if (url === null) return;
      const h = this.el('<w:hyperlink/>')[0];
      if (url.startsWith('#')) h.setAttributeNS(W, 'w:anchor', url.slice(1));
      else h.setAttributeNS(R, 'r:id', this.pacote.relDoLink(url));
      h.setAttributeNS(W, 'w:history', '1');
      p.appendChild(h);
      alvo = h;
    };
    const opacosAte = (ate) => {
      while (k < opacos.length && opacos[k].novo <= ate) {
        abrirLink(null);
        p.appendChild(opacos[k].no);
        k++;
      }
    };
    for (const pd of b.pedacos || []) {
      if (typeof pd.texto === 'string') {
        let resto = pd.texto === '\u200b' && s1 === '' ? '' : pd.texto;
        while (resto) {
          opacosAte(pos);
          let corte = k < opacos.length ? Math.max(1, Math.min(resto.length, opacos[k].novo - pos)) : resto.length;
          // A run of its own for each run of the opened paragraph the text comes from.
          const deOrigem = corridaDeOrigem(pos, pd.estilo);
          let n = 1;
          while (n < corte && corridaDeOrigem(pos + n, pd.estilo)?.run === deOrigem?.run) n++;
          corte = n;
          abrirLink(pd.link ?? null);
          const conteudo = `<w:t xml:space="preserve">${escaparXml(resto.slice(0, corte))}</w:t>`;
          alvo.appendChild(deOrigem ? this.corridaOriginal(deOrigem, conteudo) : this.corrida(pd.estilo, formatos, conteudo));
          ultimoEstilo = pd.estilo;
          pos += corte;
          resto = resto.slice(corte);
        }
        continue;
      }
      opacosAte(pos);
      abrirLink(pd.link ?? null);
      const tabDeOrigem = pd.tab ? corridaDeOrigem(pos, ultimoEstilo) : null;
      if (tabDeOrigem?.k === 'tab') alvo.appendChild(this.corridaOriginal(tabDeOrigem, '<w:tab/>'));
      else if (pd.tab) alvo.appendChild(this.corrida(ultimoEstilo, formatos, '<w:tab/>'));
      else if (pd.quebraLinha) alvo.appendChild(this.corrida(ultimoEstilo, formatos, '<w:br/>'));
      else if (pd.quebraPagina) alvo.appendChild(this.corrida(ultimoEstilo, formatos, '<w:br w:type="page"/>'));
      else if (pd.imagem) {
        const r = this.imagem(pd.imagem, imagens);
        if (r) alvo.appendChild(r);
      }
      pos += 1;
    }
    opacosAte(Infinity);
    return this.comPendentes(p);
  }

  // From the paragraph a changed one replaces: its hidden pieces with their places in its text, the run properties
  // of each text style it showed, and its pictures.
  doOriginal(modelo) {
    const { pedacos } = percorrerParagrafo(modelo.no, this.contexto);
    const opacos = [];
    const imagens = new Map();
    let em = 0;
    const porPosicao = [];
    for (const pd of pedacos) {
      if (pd.k === 'opaco') {
        const todos = pd.run && pd.nos.length === [...pd.run.children].filter((c) => c.localName !== 'rPr').length;
        let no;
        if (!pd.run) no = pd.nos[0].cloneNode(true);
        else if (todos) no = pd.run.cloneNode(true);
        else {
          no = this.el('<w:r/>')[0];
          if (pd.rPr) no.appendChild(pd.rPr.cloneNode(true));
          for (const n of pd.nos) no.appendChild(n.cloneNode(true));
        }
        opacos.push({ em, no });
        continue;
      }
      const n = textoDosPedacos([pd]).length;
      if (pd.k === 'imagem') {
        const chave = `${pd.fonte}|${Math.round(pd.w)}|${Math.round(pd.h)}`;
        if (!imagens.has(chave)) imagens.set(chave, { no: pd.no, rPr: pd.rPr });
      }
      for (let q = 0; q < n; q++) porPosicao.push(pd);
      em += n;
    }
    // A text style of the opened block → the run properties of the run it came from; and the editor's style at each
    // position of the opened block.
    const formatos = new Map();
    const estilos0 = [];
    let pos = 0;
    for (const pd of modelo.bloco0.pedacos || []) {
      const n = typeof pd.texto === 'string' ? pd.texto.length : 1;
      if (typeof pd.texto === 'string' && porPosicao[pos]) {
        const chave = assinatura(pd.estilo || {});
        if (!formatos.has(chave)) formatos.set(chave, porPosicao[pos].rPr);
      }
      for (let q = 0; q < n; q++) estilos0.push(typeof pd.texto === 'string' ? pd.estilo || {} : null);
      pos += n;
    }
    // Positions stand for the file's runs only when the editor read the paragraph's text as the file holds it.
    const alinhados = textoDosPedacos(pedacos.filter((pd) => pd.k !== 'opaco')) === textoDoBloco(modelo.bloco0);
    return { opacos, formatos, imagens, porPosicao: alinhados ? porPosicao : [], estilos0 };
  }

  // A run of the opened paragraph written again with `conteudo`: its own properties and attributes, as they were.
  corridaOriginal(pd, conteudo) {
    const r = this.el(`<w:r>${conteudo}</w:r>`)[0];
    for (const a of [...(pd.run?.attributes || [])]) r.setAttributeNode(a.cloneNode(true));
    if (pd.rPr) r.insertBefore(pd.rPr.cloneNode(true), r.firstChild);
    return r;
  }

  // The editor's style of text typed into a run, without the colour the editor gives typed text of its own accord
  // when that run has none (see semCorDoEditor).
  semCorDoEditorAqui(estilo, daCorrida) {
    const cor = this.contexto.corDoEditor;
    if (!cor || daCorrida.cl !== undefined || corHex(typeof estilo.cl === 'object' && estilo.cl ? estilo.cl.rgb : estilo.cl) !== cor) return estilo;
    const { cl, ...resto } = estilo;
    return resto;
  }

  corrida(estiloDoEditor, formatos, conteudo) {
    const r = this.el(`<w:r>${conteudo}</w:r>`)[0];
    const estilo = this.semCorDoEditor(estiloDoEditor, formatos);
    const chave = assinatura(estilo || {});
    let rPr;
    if (formatos.has(chave)) rPr = formatos.get(chave)?.cloneNode(true) || null;
    else rPr = this.rPrDoEstilo(estilo || {});
    if (rPr) r.insertBefore(rPr, r.firstChild);
    return r;
  }

  // The editor gives typed text the colour it draws text in when the run the text goes into has none of its own: no
  // colour the person chose. Such text is written as the run it went into (the one whose style it has but for that
  // colour), or without a colour. A style of the opened paragraph is kept as it is, colour and all.
  semCorDoEditor(estilo, formatos) {
    const e = estilo || {};
    const cor = this.contexto.corDoEditor;
    if (!cor || formatos.has(assinatura(e)) || corHex(typeof e.cl === 'object' && e.cl ? e.cl.rgb : e.cl) !== cor) return e;
    const { cl, ...resto } = e;
    return resto;
  }

  rPrDoEstilo(ts) {
    const partes = [];
    if (ts.ff) {
      const f = escaparXml(String(ts.ff));
      partes.push(`<w:rFonts w:ascii="${f}" w:hAnsi="${f}" w:cs="${f}"/>`);
    }
    if (ts.bl === 1) partes.push('<w:b/>');
    else if (ts.bl === 0) partes.push('<w:b w:val="0"/>');
    if (ts.it === 1) partes.push('<w:i/>');
    else if (ts.it === 0) partes.push('<w:i w:val="0"/>');
    if (ts.st?.s) partes.push('<w:strike/>');
    const cor = (c) => (corHex(typeof c === 'object' && c ? c.rgb : c) || '').replace('#', '');
    if (cor(ts.cl)) partes.push(`<w:color w:val="${cor(ts.cl)}"/>`);
    if (Number(ts.fs) > 0) partes.push(`<w:sz w:val="${Math.round(Number(ts.fs) * 2)}"/>`);
    if (ts.ul?.s) partes.push('<w:u w:val="single"/>');
    if (cor(ts.bg)) partes.push(`<w:shd w:val="clear" w:color="auto" w:fill="${cor(ts.bg)}"/>`);
    if (ts.va === 3) partes.push('<w:vertAlign w:val="superscript"/>');
    else if (ts.va === 2) partes.push('<w:vertAlign w:val="subscript"/>');
    return partes.length ? this.el(`<w:rPr>${partes.join('')}</w:rPr>`)[0] : null;
  }

  imagem(img, imagens) {
    const chave = `${img.fonte}|${Math.round(img.w)}|${Math.round(img.h)}`;
    const original = imagens.get(chave);
    if (original) {
      imagens.delete(chave);
      const r = this.el('<w:r/>')[0];
      if (original.rPr) r.appendChild(original.rPr.cloneNode(true));
      r.appendChild(original.no.cloneNode(true));
      return r;
    }
    const id = this.contexto.relDaFonte.get(img.fonte) || this.pacote.relDaImagem(img.fonte);
    if (!id) return null;
    const n = this.proximoDesenho++;
    const cx = Math.max(1, Math.round(Number(img.w) * EMU_POR_PT));
    const cy = Math.max(1, Math.round(Number(img.h) * EMU_POR_PT));
    return this.el(`<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="${cx}" cy="${cy}"/>`
      + `<wp:docPr id="${n}" name="Imagem ${n}"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">`
      + `<pic:pic><pic:nvPicPr><pic:cNvPr id="${n}" name="Imagem ${n}"/><pic:cNvPicPr/></pic:nvPicPr>`
      + `<pic:blipFill><a:blip r:embed="${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>`
      + `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>`
      + '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')[0];
  }

  tabela(b, modelo) {
    const modeloT = modelo && modelo.no?.localName === 'tbl' && modelo.bloco0.tipo === 'tabela' ? modelo : null;
    const t0 = modeloT?.bloco0;
    const largura0 = (l) => l.celulas.reduce((n, c) => n + Math.max(1, c.vao), 0);
    const mesmaForma = t0 && t0.linhas.length === b.linhas.length && t0.linhas.every((l, r) => l.length === b.linhas[r].length)
      && modeloT.folha.linhas.length === b.linhas.length
      && modeloT.folha.linhas.every((l, r) => largura0(l) <= b.linhas[r].length);
    if (mesmaForma) {
      // The table as it was, every cell's content written anew (by the same rules as the body).
      const copia = modeloT.no.cloneNode(true);
      const raiz = modeloT.folha.caminho.length;
      b.linhas.forEach((linha, r) => {
        // A cell over several grid columns is written from the editor's first cell of them.
        let c = 0;
        for (const fc of modeloT.folha.linhas[r].celulas) {
          const tc = noDoCaminho(copia, fc.caminho.slice(raiz));
          for (const n of [...tc.children]) if (n.localName !== 'tcPr') tc.removeChild(n);
          for (const n of this.container(linha[c], t0.linhas[r][c], fc.folhas, this.corpo)) tc.appendChild(n);
          fecharCelula(tc, this);
          c += Math.max(1, fc.vao);
        }
      });
      return copia;
    }
    const tbl = this.el('<w:tbl/>')[0];
    const colunas = Math.max(1, ...b.linhas.map((l) => l.length));
    const largura = Math.floor(LARGURA_TABELA / colunas);
    const tblPr = modeloT ? filho(modeloT.no, 'tblPr') : null;
    if (tblPr) tbl.appendChild(tblPr.cloneNode(true));
    else {
      const borda = (n) => `<w:${n} w:val="single" w:sz="4" w:space="0" w:color="auto"/>`;
      tbl.appendChild(this.el(`<w:tblPr><w:tblW w:w="5000" w:type="pct"/><w:tblBorders>${['top', 'left', 'bottom', 'right', 'insideH', 'insideV'].map(borda).join('')}</w:tblBorders></w:tblPr>`)[0]);
    }
    tbl.appendChild(this.el(`<w:tblGrid>${`<w:gridCol w:w="${largura}"/>`.repeat(colunas)}</w:tblGrid>`)[0]);
    for (const linha of b.linhas) {
      const tr = this.el('<w:tr/>')[0];
      for (let c = 0; c < colunas; c++) {
        const tc = this.el(`<w:tc><w:tcPr><w:tcW w:w="${largura}" w:type="dxa"/></w:tcPr></w:tc>`)[0];
        for (const n of this.container(linha[c] || [], [], [], this.corpo)) tc.appendChild(n);
        fecharCelula(tc, this);
        tr.appendChild(tc);
      }
      tbl.appendChild(tr);
    }
    return tbl;
  }
}

// A cell ends with a paragraph (Word requires one).
function fecharCelula(tc, escritor) {
  if (tc.lastElementChild?.localName !== 'p') tc.appendChild(escritor.el('<w:p/>')[0]);
}

// The runs of changed blocks between two blocks left as they were: {de, ate} (the blocks now [de, ate)) and
// `livres`, the opened blocks between the same two that no block now is, in order.
function lacunas(par, n0, usados0) {
  const r = [];
  let j = 0;
  let i0 = 0;
  while (j < par.length) {
    if (par[j] >= 0) { i0 = par[j] + 1; j++; continue; }
    let ate = j;
    while (ate < par.length && par[ate] < 0) ate++;
    const i1 = ate < par.length ? par[ate] : n0;
    const livres = [];
    for (let q = i0; q < i1; q++) if (!usados0.has(q)) livres.push(q);
    r.push({ de: j, ate, livres });
    j = ate;
  }
  return r;
}

// For a changed block, the opened block it most likely replaced: between two blocks left as they were, the changed
// ones of each side pair in order while their kinds agree.
function dicas(par, blocos, blocos0, usados0) {
  const r = new Map();
  for (const { de, ate, livres } of lacunas(par, blocos0.length, usados0)) {
    for (let q = de, l = 0; q < ate && l < livres.length; q++, l++) {
      if ((blocos[q].tipo === 'tabela') === (blocos0[livres[l]].tipo === 'tabela')) r.set(q, livres[l]);
    }
  }
  return r;
}

// The text boxes of a container's leaves whose paragraphs are written into them, with the blocks now that stand
// for those paragraphs: leaf index → {a (the anchor's opened block), ancora (its block now, or -1), membros (the
// blocks now in its boxes, in order), blocos and blocos0 (per box, its blocks now and the range of its opened
// ones), mudadas (per box, whether its paragraphs changed), mudou}. `m[j]` is the opened block of block j (-1 for
// a new one); `iguais(folha)` whether the copies of the leaf's boxes agree. A leaf whose boxes are kept as they
// were is left out (see the header).
function gruposDeCaixas(folhas, origem, par, m, blocos0, usados0, iguais) {
  // The leaves whose box paragraphs the editor read one for one: the anchor at opened block a, box n's
  // paragraphs from inicios[n].
  const leituras = new Map();
  origem.forEach((o, a) => {
    const f = o && o.parte === 0 ? folhas[o.folha] : null;
    if (f?.tipo !== 'p' || f.textos.length < 2) return;
    for (let t = 1; t < f.textos.length; t++) {
      const e = origem[a + t];
      if (!e?.exato || e.folha !== o.folha || e.parte !== t) return;
    }
    const inicios = [];
    let k = a + 1;
    for (const n of f.porCaixa) { inicios.push(k); k += n; }
    leituras.set(o.folha, { a, n: f.textos.length, inicios });
  });
  const caixaDe = (l, k) => l.inicios.filter((i) => i <= k).length - 1;
  // The side an opened block is on: the container's own, or one box of a leaf.
  const lado = (k) => {
    const o = origem[k];
    if (!o) return null;
    if (o.parte === 0) return 'aqui';
    const l = leituras.get(o.folha);
    return `${o.folha}:${l ? caixaDe(l, k) : '?'}`;
  };
  // More or fewer blocks now than opened ones in a run that crosses a box's edge: the box is kept. A run whose
  // opened blocks all are in one box is that box's (a paragraph of it split in two, one of its last replaced).
  const guardadas = new Set();
  const daCaixa = new Map(); // leaf → [{de, ate, caixa}]
  for (const { de, ate, livres } of lacunas(par, blocos0.length, usados0)) {
    const lados = new Set(livres.map(lado).filter(Boolean));
    const [unico] = lados;
    if (lados.size === 1 && unico !== 'aqui') {
      const [folha, caixa] = unico.split(':').map(Number);
      daCaixa.set(folha, [...(daCaixa.get(folha) || []), { de, ate, caixa }]);
    }
    if (livres.length === ate - de) continue;
    if (lados.size > 1) for (const l of lados) if (l !== 'aqui') guardadas.add(Number(l.split(':')[0]));
  }
  const agora = new Map(); // opened block → its block now
  m.forEach((k, j) => { if (k >= 0) agora.set(k, j); });
  const grupos = new Map();
  for (const [folha, l] of leituras) {
    if (guardadas.has(folha) || !iguais(folha)) continue;
    const ancora = agora.get(l.a) ?? -1;
    const mapeados = [];
    for (let k = l.a + 1; k < l.a + l.n; k++) if (agora.has(k)) mapeados.push(agora.get(k));
    const proprias = daCaixa.get(folha) || [];
    const deles = [...mapeados, ...proprias.flatMap((r) => [r.de, r.ate - 1])];
    if (ancora < 0 && !deles.length) continue; // the paragraph went with its boxes
    const inicio = ancora >= 0 ? ancora + 1 : Math.min(...deles);
    const fim = deles.length ? Math.max(...deles) + 1 : inicio;
    const membros = [];
    for (let j = inicio; j < fim; j++) membros.push(j);
    // A new block goes into the box of its run, else into the box of the block after it.
    const blocos = l.inicios.map(() => []);
    let caixa = 0;
    for (let q = membros.length - 1; q >= 0; q--) {
      const j = membros[q];
      const propria = proprias.find((r) => r.de <= j && j < r.ate);
      if (propria) caixa = propria.caixa;
      else if (m[j] >= 0) caixa = caixaDe(l, m[j]);
      blocos[caixa].unshift(j);
    }
    const blocos0 = l.inicios.map((i, n) => [i, l.inicios[n + 1] ?? l.a + l.n]);
    const mudadas = blocos.map((js, n) => js.length !== blocos0[n][1] - blocos0[n][0] || js.some((j) => par[j] < 0));
    grupos.set(folha, { a: l.a, ancora, membros, blocos, blocos0, mudadas, mudou: ancora < 0 || mudadas.some(Boolean) });
  }
  return grupos;
}

// The written elements, in order, inside the content controls they stood in: neighbours in the same control share
// one copy of it, and a new block between two of them goes in too.
function agrupar(saida, base) {
  for (let q = 0; q < saida.length; q++) {
    if (saida[q].env !== undefined) continue;
    const antes = saida.slice(0, q).reverse().find((s) => s.env !== undefined)?.env || [];
    const depois = saida.slice(q + 1).find((s) => s.env !== undefined)?.env || [];
    const comum = [];
    for (let n = 0; n < antes.length && n < depois.length && antes[n] === depois[n]; n++) comum.push(antes[n]);
    saida[q].env = comum;
  }
  const montar = (itens, nivel) => {
    const r = [];
    let q = 0;
    while (q < itens.length) {
      const env = itens[q].env[nivel];
      if (!env) { r.push(itens[q].no); q++; continue; }
      let fim = q;
      while (fim < itens.length && itens[fim].env[nivel] === env) fim++;
      const original = noDoCaminho(base, env.caminho);
      const conteudoOriginal = noDoCaminho(base, env.conteudo);
      const copia = original.cloneNode(false);
      let conteudo = copia;
      if (conteudoOriginal !== original) {
        for (const c of original.children) {
          if (c === conteudoOriginal) { conteudo = c.cloneNode(false); copia.appendChild(conteudo); } else copia.appendChild(c.cloneNode(true));
        }
      } else {
        for (const c of original.children) if (c.localName === 'customXmlPr') copia.appendChild(c.cloneNode(true));
      }
      for (const n of montar(itens.slice(q, fim), nivel + 1)) conteudo.appendChild(n);
      r.push(copia);
      q = fim;
    }
    return r;
  };
  return montar(saida.filter((s) => s.no), 0);
}

// The body part's text with `novos` as the body's elements. The head and the tail of the part are the text it was read
// from; so are the body's elements written as they were read (a copy of an element of the opened body: it serialises
// as its original does), each as the very characters it was read from, with what stood between two of them that
// follow each other as they did. The others are as the serialiser writes them in the part (with the namespaces the
// root declares in scope). `cru`: the part's text as read (in the strict form when `estrito`); `doc` the part as
// parsed, whose body `corpo` still holds the opened elements (replaced by `novos` here).
function textoDoCorpo(cru, doc, corpo, novos, estrito) {
  const serializar = () => {
    const t = new XMLSerializer().serializeToString(doc);
    return estrito ? paraEstrito(t) : t;
  };
  const CAMINHO = ['document', 'body'];
  const antes = serializar();
  while (corpo.firstChild) corpo.removeChild(corpo.firstChild);
  for (const n of novos) corpo.appendChild(n);
  const depois = serializar();
  const lidos = trechosDosFilhos(cru, CAMINHO);
  const daqui = trechosDosFilhos(antes, CAMINHO);
  const escritos = trechosDosFilhos(depois, CAMINHO);
  const mesmos = lidos && daqui && escritos && lidos.filhos.length === daqui.filhos.length
    && lidos.filhos.every((t, k) => t.nome === daqui.filhos[k].nome) && escritos.filhos.length === novos.length;
  if (!mesmos) {
    // The whole part as the serialiser writes it, with the declaration it had.
    const declaracao = /^<\?xml[^>]*\?>/.exec(cru);
    return declaracao && !depois.startsWith('<?xml') ? `${declaracao[0]}\r\n${depois}` : depois;
  }
  const trecho = (texto, t) => texto.slice(t.de, t.ate);
  // The opened elements by their serialisation, each list in the body's order.
  const porTexto = new Map();
  daqui.filhos.forEach((t, k) => {
    const chave = trecho(antes, t);
    if (!porTexto.has(chave)) porTexto.set(chave, []);
    porTexto.get(chave).push(k);
  });
  const usados = new Set();
  const entre = (k) => cru.slice(lidos.filhos[k].ate, k + 1 < lidos.filhos.length ? lidos.filhos[k + 1].de : lidos.fim);
  let texto = cru.slice(0, lidos.filhos.length ? lidos.filhos[0].de : lidos.fim);
  let ultimo = -1; // the opened element written last (-1 none yet, -2 one written anew since)
  let depoisDoUltimo = ''; // what followed it in the part, written before whatever comes next
  escritos.filhos.forEach((t) => {
    const serial = trecho(depois, t);
    texto += depoisDoUltimo;
    depoisDoUltimo = '';
    // Of the opened elements it serialises as, the first after the one written last, else the first not used.
    const lista = (porTexto.get(serial) || []).filter((x) => !usados.has(x));
    const k = lista.find((x) => x > ultimo) ?? lista[0] ?? -1;
    if (k < 0) {
      texto += serial;
      ultimo = -2;
      return;
    }
    usados.add(k);
    texto += trecho(cru, lidos.filhos[k]);
    depoisDoUltimo = entre(k);
    ultimo = k;
  });
  if (ultimo === lidos.filhos.length - 1) texto += depoisDoUltimo;
  return texto + cru.slice(lidos.fim);
}

// The new package's parts: word/document.xml from `blocos` (the editor's blocks now) against `blocos0` (as opened)
// and the reader's `origem`, and what new pictures, links, lists and headings add to the package. Gives the
// `trocas` for regravarPacote: only parts whose text changed (none, when the blocks are the ones that opened).
// `corDoEditor`: the colour the editor gives typed text of its own accord (see Escritor.semCorDoEditor).
export async function trocasDoDocumento(zip, origem, blocos0, blocos, { corDoEditor = null } = {}) {
  if (blocos.length === blocos0.length && blocos.every((b, k) => assinatura(b) === assinatura(blocos0[k]))) return {};
  let estrito = false;
  const ler = async (nome) => {
    if (!zip.file(nome)) return null;
    const lido = paraTransicional(await textoDaParte(zip.file(nome)));
    estrito ||= lido.estrito;
    return lido.xml;
  };
  const cru = await textoDaParte(zip.file('word/document.xml'));
  const xml = await ler('word/document.xml');
  const doc = lerXml(xml);
  const pacote = new Pacote(zip, {
    rels: await ler('word/_rels/document.xml.rels'),
    tipos: await ler(nomeDaParte(zip, '[Content_Types].xml') ?? '[Content_Types].xml'),
    nomeDosTipos: nomeDaParte(zip, '[Content_Types].xml') ?? '[Content_Types].xml',
    estilos: await ler('word/styles.xml'),
    numeracao: await ler('word/numbering.xml'),
  });
  // Pictures already in the package, by data address, so a picture moved or copied keeps its part.
  const relDaFonte = new Map();
  const imagens = new Map();
  for (const [id, rel] of pacote.relacoes) {
    if (rel.tipo !== 'image' || rel.externo) continue;
    const caminho = caminhoDoAlvo(rel.alvo);
    const tipo = TIPO_IMAGEM[extensao(caminho)];
    if (!tipo || !zip.file(caminho)) continue;
    const fonte = `data:${tipo};base64,${await zip.file(caminho).async('base64')}`;
    imagens.set(id, fonte);
    if (!relDaFonte.has(fonte)) relDaFonte.set(fonte, id);
  }
  const contexto = { estilos: pacote.estilos, relacoes: pacote.relacoes, imagens: (id) => imagens.get(id) || null, relDaFonte, corDoEditor };
  const corpo = filho(doc.documentElement, 'body');
  const escritor = new Escritor(doc, pacote, contexto);
  escritor.corpo = corpo;
  const novos = escritor.container(blocos, blocos0, origem.folhas, corpo);
  if (escritor.pendentes.length) {
    const ultimo = [...novos].reverse().find((n) => n.localName === 'p');
    if (ultimo) for (const m of escritor.pendentes) ultimo.appendChild(m);
  }
  if (!novos.some((n) => n.localName === 'p' || n.localName === 'tbl' || n.localName === 'sdt')) novos.push(escritor.el('<w:p/>')[0]);
  const secao = [...corpo.children].filter((c) => c.localName === 'sectPr' && c.namespaceURI === W).pop();
  if (secao) novos.push(secao.cloneNode(true));
  const texto = textoDoCorpo(cru, doc, corpo, novos, estrito);
  const trocas = pacote.terminar();
  if (texto !== cru) trocas['word/document.xml'] = texto;
  if (estrito) {
    for (const nome of ['word/styles.xml', 'word/numbering.xml']) {
      if (typeof trocas[nome] === 'string') trocas[nome] = paraEstrito(trocas[nome]);
    }
  }
  return trocas;
}
