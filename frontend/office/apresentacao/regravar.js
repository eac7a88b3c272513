// Saving a presentation that was opened from a file: the opened package written back with only what the person
// changed (regravarPacote keeps every other part byte for byte). A slide nobody touched keeps its part whole; on a
// touched slide only the shape-tree children whose elements changed are rewritten, and in them only what changed
// (the box, the text, the text's style, the fill); deleted elements leave the tree (with the animations that played
// them), new ones are added on top. Slides added, removed and moved change the presentation's slide list, its
// relationships and the content types; a removed slide takes its notes and comments with it, and links to it from
// other slides go.
//
// Everything the editor does not model (groups, charts, diagrams, tables' XML, placeholders' inheritance, notes,
// layouts, masters, themes, media, the other parts) is never rewritten.
import { regravarPacote, textoDaParte } from '../comum/pacote.js';
import { LARGURA, ELEMENTO, slidesEmOrdem, textoDoElemento, partesDoElemento, corHex } from './dados.js';
import {
  NS_A, NS_P, NS_REL, NS_RELS_PACOTE, DECLARACAO, filhos, filho, caminho, descendentes, lerXml, parteDasRelacoes,
  resolverAlvo, alvoRelativo, escaparXml, numero,
} from './xml.js';
import { PARTE_APRESENTACAO } from './ler.js';

const TIPO_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/';
const TIPO_SLIDE = 'application/vnd.openxmlformats-officedocument.presentationml.slide+xml';
const MIME_POR_EXTENSAO = {
  png: 'image/png', jpeg: 'image/jpeg', jpg: 'image/jpeg', gif: 'image/gif', svg: 'image/svg+xml', bmp: 'image/bmp',
  webp: 'image/webp',
};
const EXTENSAO_POR_MIME = { 'image/png': 'png', 'image/jpeg': 'jpeg', 'image/gif': 'gif', 'image/svg+xml': 'svg', 'image/bmp': 'bmp', 'image/webp': 'webp' };
const SERIALIZAR = () => new XMLSerializer();

// The package's XML parts being changed: read once, written once at the end.
class Partes {
  constructor(zip) {
    this.zip = zip;
    this.lidas = new Map();
    this.mudadas = new Set();
    this.novas = new Map();
    this.removidas = new Set();
  }

  existe(nome) {
    return !this.removidas.has(nome) && (this.novas.has(nome) || this.lidas.has(nome) || !!this.zip.file(nome));
  }

  async xml(nome) {
    if (this.lidas.has(nome)) return this.lidas.get(nome);
    const arquivo = this.zip.file(nome);
    const raiz = arquivo ? lerXml(await textoDaParte(arquivo), nome) : null;
    this.lidas.set(nome, raiz);
    return raiz;
  }

  mudou(nome) { this.mudadas.add(nome); }

  // A relationships part, made empty when the part had none.
  async relacoes(parte) {
    const nome = parteDasRelacoes(parte);
    let raiz = await this.xml(nome);
    if (!raiz) {
      raiz = lerXml(`<Relationships xmlns="${NS_RELS_PACOTE}"/>`, nome);
      this.lidas.set(nome, raiz);
      this.novas.set(nome, true);
    }
    return raiz;
  }

  // Adds a relationship from `parte` to the part `alvo` (a package path) of `tipo` (the type's last segment). Gives
  // its id.
  async relacionar(parte, tipo, alvo) {
    const raiz = await this.relacoes(parte);
    const usados = new Set(filhos(raiz, 'Relationship').map((r) => r.getAttribute('Id')));
    let n = usados.size + 1;
    while (usados.has('rId' + n)) n++;
    const rel = raiz.ownerDocument.createElementNS(raiz.namespaceURI, 'Relationship');
    rel.setAttribute('Id', 'rId' + n);
    rel.setAttribute('Type', TIPO_REL + tipo);
    rel.setAttribute('Target', alvoRelativo(parte, alvo));
    raiz.append(rel);
    this.mudou(parteDasRelacoes(parte));
    return 'rId' + n;
  }

  remover(nome) {
    this.removidas.add(nome);
    this.lidas.delete(nome);
    this.novas.delete(nome);
  }

  criar(nome, conteudo) { this.novas.set(nome, conteudo); }

  trocas() {
    const trocas = {};
    for (const nome of this.mudadas) {
      const raiz = this.lidas.get(nome);
      if (raiz && !this.removidas.has(nome)) trocas[nome] = DECLARACAO + SERIALIZAR().serializeToString(raiz);
    }
    for (const [nome, conteudo] of this.novas) {
      if (conteudo === true) continue;
      trocas[nome] = conteudo;
    }
    for (const nome of this.novas.keys()) {
      const raiz = this.lidas.get(nome);
      if (raiz) trocas[nome] = DECLARACAO + SERIALIZAR().serializeToString(raiz);
    }
    for (const nome of this.removidas) trocas[nome] = null;
    return trocas;
  }
}

const emu = (px, escala) => Math.round((Number(px) || 0) * escala);

// An element of the DrawingML or PresentationML namespace, named with the prefix the document already uses.
function criar(doc, ns, nome) {
  const prefixo = doc.documentElement.lookupPrefix(ns);
  return doc.createElementNS(ns, prefixo ? `${prefixo}:${nome}` : nome);
}

// A fragment written with the prefixes p:, a: and r:, parsed and adopted into `doc` (prefix declarations the
// document already makes are not repeated).
function fragmento(doc, xml) {
  const nsP = doc.documentElement.namespaceURI || NS_P;
  const nsA = doc.documentElement.lookupNamespaceURI('a') || NS_A;
  const raiz = lerXml(`<x xmlns:p="${nsP}" xmlns:a="${nsA}" xmlns:r="${NS_REL}">${xml}</x>`, 'fragmento');
  const no = doc.importNode(raiz.firstElementChild, true);
  for (const a of [...no.attributes]) if (a.name.startsWith('xmlns:') && doc.documentElement.lookupNamespaceURI(a.localName) === a.value) no.removeAttribute(a.name);
  return no;
}

function colocarCaixa(no, el, escala) {
  const nsA = no.ownerDocument.documentElement.lookupNamespaceURI('a') || NS_A;
  let xfrm;
  if (no.localName === 'graphicFrame') {
    xfrm = filho(no, 'xfrm');
    if (!xfrm) {
      xfrm = criar(no.ownerDocument, no.namespaceURI, 'xfrm');
      no.insertBefore(xfrm, filho(no, 'graphic'));
    }
  } else {
    let dono = filho(no, 'spPr');
    if (!dono) {
      dono = criar(no.ownerDocument, no.namespaceURI, 'spPr');
      no.insertBefore(dono, filho(no, 'style') ?? filho(no, 'txBody') ?? null);
    }
    xfrm = filho(dono, 'xfrm');
    if (!xfrm) {
      xfrm = criar(no.ownerDocument, nsA, 'xfrm');
      dono.insertBefore(xfrm, dono.firstChild);
    }
  }
  const angulo = Math.round((Number(el.angle) || 0) * 60000);
  if (angulo) xfrm.setAttribute('rot', String(angulo)); else xfrm.removeAttribute('rot');
  let off = filho(xfrm, 'off');
  let ext = filho(xfrm, 'ext');
  if (!off) { off = criar(no.ownerDocument, nsA, 'off'); xfrm.insertBefore(off, xfrm.firstChild); }
  if (!ext) { ext = criar(no.ownerDocument, nsA, 'ext'); off.after(ext); }
  off.setAttribute('x', String(emu(el.left, escala)));
  off.setAttribute('y', String(emu(el.top, escala)));
  ext.setAttribute('cx', String(Math.max(0, emu(el.width, escala))));
  ext.setAttribute('cy', String(Math.max(0, emu(el.height, escala))));
}

const preenchimento = (cor) => (corHex(cor) ? `<a:solidFill><a:srgbClr val="${corHex(cor)}"/></a:solidFill>` : '<a:noFill/>');
const FILL = new Set(['noFill', 'solidFill', 'gradFill', 'blipFill', 'pattFill', 'grpFill']);

function colocarForma(no, el) {
  const spPr = filho(no, 'spPr');
  if (!spPr) return;
  const doc = no.ownerDocument;
  const props = el?.shape?.shapeProperties ?? {};
  for (const c of [...spPr.children]) if (FILL.has(c.localName)) c.remove();
  const novo = fragmento(doc, preenchimento(el ? props.shapeBackgroundFill?.rgb : null));
  const depois = filho(spPr, 'prstGeom') ?? filho(spPr, 'custGeom') ?? filho(spPr, 'xfrm');
  if (depois) depois.after(novo); else spPr.insertBefore(novo, spPr.firstChild);
  const geometria = filho(spPr, 'prstGeom');
  if (el && geometria && el.shape?.shapeType) geometria.setAttribute('prst', el.shape.shapeType);
  let ln = filho(spPr, 'ln');
  const contorno = el ? props.outline : null;
  if (contorno || ln) {
    if (!ln) { ln = fragmento(doc, '<a:ln/>'); novo.after(ln); }
    for (const c of [...ln.children]) if (FILL.has(c.localName)) c.remove();
    ln.insertBefore(fragmento(doc, preenchimento(contorno?.outlineFill?.rgb)), ln.firstChild);
    if (contorno) ln.setAttribute('w', String(Math.round((Number(contorno.weight) || 1) * 12700)));
  }
}

// The run properties of a text element, as attributes and children of a:rPr, for the parts of `estilo` that differ
// from `antes` (both partesDoElemento's `estilo`; `antes` null: all of them).
function ajustarEstilo(rPr, el, mudou) {
  const rt = el.richText ?? {};
  const doc = rPr.ownerDocument;
  if (mudou(0)) { if (rt.fs) rPr.setAttribute('sz', String(Math.round(rt.fs * 100))); else rPr.removeAttribute('sz'); }
  if (mudou(1)) rPr.setAttribute('b', rt.bl === 1 ? '1' : '0');
  if (mudou(2)) rPr.setAttribute('i', rt.it === 1 ? '1' : '0');
  if (mudou(3)) rPr.setAttribute('u', rt.ul?.s === 1 ? 'sng' : 'none');
  if (mudou(4)) rPr.setAttribute('strike', rt.st?.s === 1 ? 'sngStrike' : 'noStrike');
  if (mudou(6) && corHex(rt.cl?.rgb)) {
    for (const c of [...rPr.children]) if (FILL.has(c.localName)) c.remove();
    // The fill comes first among a run's children, after the line.
    const novo = fragmento(doc, preenchimento(rt.cl.rgb));
    const ln = filho(rPr, 'ln');
    if (ln) ln.after(novo); else rPr.insertBefore(novo, rPr.firstChild);
  }
  if (mudou(5) && rt.ff) {
    let latin = filho(rPr, 'latin');
    if (!latin) {
      latin = fragmento(doc, '<a:latin/>');
      const antes = filho(rPr, 'ea') ?? filho(rPr, 'cs') ?? filho(rPr, 'sym') ?? filho(rPr, 'hlinkClick') ?? filho(rPr, 'hlinkMouseOver') ?? filho(rPr, 'rtl') ?? filho(rPr, 'extLst');
      rPr.insertBefore(latin, antes);
    }
    latin.setAttribute('typeface', rt.ff);
  }
}

// The text body's paragraphs made from `texto`, one per line, each taking the paragraph and run properties of the
// paragraph that stood at its place (the last one for lines past the end).
function colocarTexto(no, texto) {
  const doc = no.ownerDocument;
  let txBody = filho(no, 'txBody');
  if (!txBody) {
    txBody = fragmento(doc, '<p:txBody><a:bodyPr/><a:lstStyle/></p:txBody>');
    no.append(txBody);
  }
  const antigos = filhos(txBody, 'p');
  const nsA = doc.documentElement.lookupNamespaceURI('a') || NS_A;
  const linhas = String(texto).split('\n');
  const novos = linhas.map((linha, i) => {
    const modelo = antigos[Math.min(i, antigos.length - 1)] ?? null;
    const p = criar(doc, nsA, 'p');
    const pPr = filho(modelo, 'pPr');
    if (pPr) p.append(pPr.cloneNode(true));
    const rPrModelo = caminho(modelo, 'r', 'rPr') ?? filho(modelo, 'endParaRPr');
    if (linha !== '') {
      const r = criar(doc, nsA, 'r');
      if (rPrModelo) {
        const rPr = criar(doc, nsA, 'rPr');
        for (const a of rPrModelo.attributes) rPr.setAttribute(a.name, a.value);
        for (const c of rPrModelo.children) rPr.append(c.cloneNode(true));
        r.append(rPr);
      }
      const t = criar(doc, nsA, 't');
      t.textContent = linha;
      r.append(t);
      p.append(r);
    }
    const fim = filho(modelo, 'endParaRPr');
    if (fim) p.append(fim.cloneNode(true));
    return p;
  });
  for (const p of antigos) p.remove();
  txBody.append(...novos);
}

function estiloMudou(antes, agora) {
  const a = antes ? JSON.parse(antes) : [];
  const b = JSON.parse(agora);
  return (i) => !antes || JSON.stringify(a[i]) !== JSON.stringify(b[i]);
}

function aplicarEstilo(no, el, antes) {
  const txBody = filho(no, 'txBody');
  const mudou = estiloMudou(antes, partesDoElemento(el).estilo);
  for (const rPr of [...descendentes(txBody, 'rPr'), ...descendentes(txBody, 'endParaRPr')]) ajustarEstilo(rPr, el, mudou);
}

// The id of a shape-tree child (its non-visual properties' cNvPr).
function idDoFilho(no) {
  const nv = [...no.children].find((c) => /^nv/.test(c.localName));
  return filho(nv, 'cNvPr')?.getAttribute('id') ?? null;
}

// Removes what plays the shapes of `ids` in the slide's animations: each effect that targets one of them, then
// every time node left with nothing to do, and their build entries.
function tirarAnimacoes(raizSlide, ids) {
  const timing = filho(raizSlide, 'timing');
  if (!timing || ids.size === 0) return;
  for (const alvo of descendentes(timing, 'spTgt')) {
    if (!ids.has(alvo.getAttribute('spid')) || !alvo.isConnected) continue;
    let efeito = alvo.parentElement;
    while (efeito && !(efeito.localName === 'par' && filho(efeito, 'cTn')?.hasAttribute('presetClass'))) efeito = efeito.parentElement;
    // A target outside any effect (a sound, a trigger): the slide's animations cannot be kept without the shape.
    if (!efeito) { timing.remove(); return; }
    efeito.remove();
  }
  let vazio = true;
  while (vazio) {
    vazio = false;
    for (const lista of descendentes(timing, 'childTnLst')) {
      if (lista.children.length === 0) {
        const no = lista.parentElement?.parentElement;
        if (no && (no.localName === 'par' || no.localName === 'seq')) { no.remove(); vazio = true; }
      }
    }
  }
  for (const b of descendentes(timing, 'bldP')) if (ids.has(b.getAttribute('spid'))) b.remove();
  const bldLst = filho(timing, 'bldLst');
  if (bldLst && bldLst.children.length === 0) bldLst.remove();
  if (!descendentes(timing, 'cTn').some((c) => c.getAttribute('nodeType') !== 'tmRoot')) timing.remove();
}

// An element the file never had, as a shape-tree child with id `id`; pictures get a media part and a relationship.
async function xmlDeElementoNovo(el, id, { escala, partes, parteSlide }) {
  const caixa = (tag) => {
    const rot = Math.round((Number(el.angle) || 0) * 60000);
    return `<${tag}${rot ? ` rot="${rot}"` : ''}><a:off x="${emu(el.left, escala)}" y="${emu(el.top, escala)}"/>`
      + `<a:ext cx="${Math.max(0, emu(el.width, escala))}" cy="${Math.max(0, emu(el.height, escala))}"/></${tag}>`;
  };
  const corpo = (texto, rt, centro) => {
    const rPr = `<a:rPr lang="pt-BR"${rt?.fs ? ` sz="${Math.round(rt.fs * 100)}"` : ''}${rt?.bl === 1 ? ' b="1"' : ''}${rt?.it === 1 ? ' i="1"' : ''}`
      + `${rt?.ul?.s === 1 ? ' u="sng"' : ''}${rt?.st?.s === 1 ? ' strike="sngStrike"' : ''}>`
      + `${corHex(rt?.cl?.rgb) ? preenchimento(rt.cl.rgb) : ''}${rt?.ff ? `<a:latin typeface="${escaparXml(rt.ff)}"/>` : ''}</a:rPr>`;
    const paragrafos = String(texto).split('\n').map((l) => `<a:p>${centro ? '<a:pPr algn="ctr"/>' : ''}`
      + (l ? `<a:r>${rPr}<a:t>${escaparXml(l)}</a:t></a:r>` : '') + `${rPr.replace('<a:rPr', '<a:endParaRPr').replace('</a:rPr>', '</a:endParaRPr>')}</a:p>`).join('');
    return `<p:txBody><a:bodyPr wrap="square" lIns="0" tIns="0" rIns="0" bIns="0" rtlCol="0" anchor="${centro ? 'ctr' : 't'}"><a:noAutofit/></a:bodyPr><a:lstStyle/>${paragrafos}</p:txBody>`;
  };
  if (el.type === ELEMENTO.TEXTO) {
    return `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="Texto ${id}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>`
      + `<p:spPr>${caixa('a:xfrm')}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>`
      + corpo(textoDoElemento(el), el.richText, false) + '</p:sp>';
  }
  if (el.type === ELEMENTO.FORMA) {
    const props = el.shape?.shapeProperties ?? {};
    const contorno = props.outline
      ? `<a:ln w="${Math.round((Number(props.outline.weight) || 1) * 12700)}">${preenchimento(props.outline.outlineFill?.rgb ?? '#000000')}</a:ln>`
      : '<a:ln><a:noFill/></a:ln>';
    const prst = ['rect', 'roundRect', 'ellipse'].includes(el.shape?.shapeType) ? el.shape.shapeType : 'rect';
    const texto = el.shape?.text ?? '';
    return `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="Forma ${id}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>`
      + `<p:spPr>${caixa('a:xfrm')}<a:prstGeom prst="${prst}"><a:avLst/></a:prstGeom>${preenchimento(props.shapeBackgroundFill?.rgb)}${contorno}</p:spPr>`
      + (texto ? corpo(texto, null, true) : '') + '</p:sp>';
  }
  if (el.type === ELEMENTO.IMAGEM) {
    const rId = await novaMidia(el.image?.imageProperties?.contentUrl, parteSlide, partes);
    if (!rId) return null;
    return `<p:pic><p:nvPicPr><p:cNvPr id="${id}" name="Imagem ${id}"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>`
      + `<p:blipFill><a:blip r:embed="${rId}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>`
      + `<p:spPr>${caixa('a:xfrm')}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`;
  }
  return null;
}

// A picture given as a data address, as a media part of its own related to `parteSlide`. Gives the relationship's
// id, or null for an address that is no data address.
async function novaMidia(endereco, parteSlide, partes) {
  const m = /^data:([^;,]+);base64,(.*)$/s.exec(endereco ?? '');
  if (!m) return null;
  const ext = EXTENSAO_POR_MIME[m[1].toLowerCase()] ?? 'png';
  let n = 1;
  while (partes.existe(`ppt/media/imagem-qel${n}.${ext}`)) n++;
  const nome = `ppt/media/imagem-qel${n}.${ext}`;
  partes.criar(nome, Uint8Array.from(atob(m[2]), (c) => c.charCodeAt(0)));
  await garantirTipoPadrao(partes, ext);
  return partes.relacionar(parteSlide, 'image', nome);
}

async function garantirTipoPadrao(partes, ext) {
  const tipos = await partes.xml('[Content_Types].xml');
  if (!tipos) return;
  if (filhos(tipos, 'Default').some((d) => (d.getAttribute('Extension') ?? '').toLowerCase() === ext)) return;
  const d = tipos.ownerDocument.createElementNS(tipos.namespaceURI, 'Default');
  d.setAttribute('Extension', ext);
  d.setAttribute('ContentType', MIME_POR_EXTENSAO[ext] ?? 'application/octet-stream');
  tipos.insertBefore(d, filho(tipos, 'Override'));
  partes.mudou('[Content_Types].xml');
}

async function tipoDaParte(partes, nome, tipo) {
  const tipos = await partes.xml('[Content_Types].xml');
  if (!tipos) return;
  for (const o of filhos(tipos, 'Override')) if (o.getAttribute('PartName') === '/' + nome) o.remove();
  if (tipo) {
    const o = tipos.ownerDocument.createElementNS(tipos.namespaceURI, 'Override');
    o.setAttribute('PartName', '/' + nome);
    o.setAttribute('ContentType', tipo);
    tipos.append(o);
  }
  partes.mudou('[Content_Types].xml');
}

function colocarFundo(raizSlide, cor) {
  const cSld = filho(raizSlide, 'cSld');
  filho(cSld, 'bg')?.remove();
  const bg = fragmento(raizSlide.ownerDocument, `<p:bg><p:bgPr>${preenchimento(cor)}<a:effectLst/></p:bgPr></p:bg>`);
  cSld.insertBefore(bg, cSld.firstChild);
}

function maiorIdDaArvore(arvore) {
  let maior = 1;
  for (const c of descendentes(arvore, 'cNvPr')) maior = Math.max(maior, numero(c, 'id') ?? 0);
  return maior;
}

async function acrescentarNovos(arvore, novos, contexto) {
  let id = maiorIdDaArvore(arvore);
  const doc = arvore.ownerDocument;
  const fim = filho(arvore, 'extLst');
  for (const el of novos.sort((a, b) => (a.zIndex ?? 0) - (b.zIndex ?? 0))) {
    const xml = await xmlDeElementoNovo(el, ++id, contexto);
    if (xml) arvore.insertBefore(fragmento(doc, xml), fim);
  }
}

// The slide's stacking as the editor holds it, from the bottom up: the shape-tree children that still show an
// element, [{k (the child's place in the tree), z, movido (its elements' z-indexes changed)}], and the elements the
// file never had, [{novo (the element), z}]. The editor draws by z-index, and elements of equal z-index in the order
// they had; a child that shows two elements (a shape and its text) goes by the one that moved.
function pilhaDoSlide(porFilho, novos) {
  const entradas = [];
  for (const [k, els] of porFilho) {
    const vivos = els.filter((e) => e.atual);
    if (vivos.length === 0) continue;
    const movido = vivos.find((e) => (e.atual.zIndex ?? 0) !== e.z);
    entradas.push({ k, z: (movido ?? vivos[0]).atual.zIndex ?? 0, movido: !!movido });
  }
  novos.forEach((el, i) => entradas.push({ novo: el, k: Infinity, i, z: el.zIndex ?? 0 }));
  // Of equal z-index, the tree's children first, in the tree's order, then the new ones in the editor's.
  return entradas.sort((a, b) => a.z - b.z || (a.novo ? 1 : 0) - (b.novo ? 1 : 0) || (a.novo ? a.i - b.i : a.k - b.k));
}

// Whether `pilha` (pilhaDoSlide) puts the tree's children in another order than the tree's.
const empilhamentoMudou = (pilha) => pilha.some((e, i) => !e.novo && i > 0 && e.k < pilha[i - 1].k);

// Which entries of `pilha` stay where they are in the tree: the most of them (those the person did not move
// counting first) whose order in the tree is already their order in the stacking.
function quemFica(pilha) {
  const peso = pilha.map((e) => (e.novo ? 0 : e.movido ? 1 : 2));
  const melhor = peso.slice();
  const antes = pilha.map(() => -1);
  for (let i = 0; i < pilha.length; i++) {
    if (!peso[i]) continue;
    for (let j = 0; j < i; j++) {
      if (peso[j] && pilha[j].k < pilha[i].k && melhor[j] + peso[i] > melhor[i]) { melhor[i] = melhor[j] + peso[i]; antes[i] = j; }
    }
  }
  const ficam = new Set();
  if (!peso.some(Boolean)) return ficam;
  for (let i = melhor.indexOf(Math.max(...melhor)); i >= 0; i = antes[i]) ficam.add(pilha[i]);
  return ficam;
}

// Puts the slide's children that moved, and the new elements, in their places in the tree (`criancas`: its children
// as read): each just above the one below it in `pilha`; one below all that stay goes under everything, one above
// them all over everything. Children the editor does not show keep their places. New elements get ids above the
// tree's, from the bottom up.
async function empilhar(arvore, criancas, pilha, contexto) {
  const ficam = quemFica(pilha);
  if (pilha.every((e) => ficam.has(e))) return;
  const doc = arvore.ownerDocument;
  let id = maiorIdDaArvore(arvore);
  for (const e of pilha) {
    if (e.novo) {
      const xml = await xmlDeElementoNovo(e.novo, ++id, contexto);
      e.no = xml ? fragmento(doc, xml) : null;
    } else {
      e.no = criancas[e.k] ?? null;
      if (!ficam.has(e)) e.no?.remove();
    }
  }
  const fim = filho(arvore, 'extLst');
  const fundo = () => [...arvore.children].find((c) => !['nvGrpSpPr', 'grpSpPr', 'extLst'].includes(c.localName)) ?? fim;
  const ultimaQueFica = pilha.findLastIndex((e) => ficam.has(e));
  let abaixo = null;
  pilha.forEach((e, i) => {
    if (!e.no) return;
    if (!ficam.has(e)) {
      if (i > ultimaQueFica) arvore.insertBefore(e.no, fim);
      else if (abaixo) abaixo.after(e.no);
      else arvore.insertBefore(e.no, fundo());
    }
    abaixo = e.no;
  });
}

// Rewrites the children of a read slide that the person changed. Gives false when nothing changed.
async function regravarSlide(pagina, o, origem, contexto) {
  const { partes } = contexto;
  const deste = Object.entries(origem.elementos).filter(([, e]) => e.slide === pagina.id);
  const atuais = pagina.pageElements ?? {};
  const porFilho = new Map();
  for (const [id, e] of deste) {
    if (!porFilho.has(e.filho)) porFilho.set(e.filho, []);
    porFilho.get(e.filho).push({ id, ...e, atual: atuais[id] ?? null });
  }
  const novos = Object.values(atuais).filter((el) => origem.elementos[el.id]?.slide !== pagina.id);
  const fundoMudou = (pagina.pageBackgroundFill?.rgb ?? '').toUpperCase() !== (o.fundo ?? '').toUpperCase();
  const mudados = [...porFilho.entries()].filter(([, els]) => els.some((e) => !e.atual
    || Object.entries(partesDoElemento(e.atual)).some(([k, v]) => v !== e.partes[k])));
  // A z-index changed in the editor may have changed the order in which the slide's shapes are stacked.
  const pilha = pilhaDoSlide(porFilho, novos);
  const reempilhar = empilhamentoMudou(pilha);
  if (mudados.length === 0 && novos.length === 0 && !fundoMudou && !reempilhar) return false;

  const raiz = await partes.xml(o.parte);
  const arvore = caminho(raiz, 'cSld', 'spTree');
  const criancas = [...arvore.children];
  const apagados = new Set();
  for (const [k, els] of mudados) {
    const no = criancas[k];
    if (!no) continue;
    const vivos = els.filter((e) => e.atual);
    if (vivos.length === 0) {
      const id = idDoFilho(no);
      if (id) apagados.add(id);
      no.remove();
      continue;
    }
    const mudou = (e, parte) => partesDoElemento(e.atual)[parte] !== e.partes[parte];
    const comCaixaNova = vivos.find((e) => e.papel === 'forma' && mudou(e, 'caixa')) ?? vivos.find((e) => mudou(e, 'caixa'));
    if (comCaixaNova) colocarCaixa(no, comCaixaNova.atual, contexto.escala);
    for (const e of els) {
      if (e.papel === 'imagem' && e.atual && mudou(e, 'imagem')) {
        const rId = await novaMidia(e.atual.image?.imageProperties?.contentUrl, o.parte, partes);
        const blip = caminho(no, 'blipFill', 'blip');
        if (rId && blip) blip.setAttributeNS(NS_REL, (blip.lookupPrefix(NS_REL) ?? 'r') + ':embed', rId);
      }
      if (e.papel === 'forma' && (!e.atual || mudou(e, 'forma'))) colocarForma(no, e.atual);
      if (e.papel === 'texto') {
        if (!e.atual) colocarTexto(no, '');
        else {
          if (mudou(e, 'texto')) colocarTexto(no, textoDoElemento(e.atual));
          if (mudou(e, 'estilo')) aplicarEstilo(no, e.atual, e.partes.estilo);
        }
      }
    }
  }
  tirarAnimacoes(raiz, apagados);
  if (fundoMudou) colocarFundo(raiz, pagina.pageBackgroundFill?.rgb);
  await empilhar(arvore, criancas, pilha, { ...contexto, parteSlide: o.parte });
  partes.mudou(o.parte);
  return true;
}

// A slide the file never had: a part of its own on the layout `layout`.
async function criarSlide(pagina, layout, contexto) {
  const { partes } = contexto;
  let n = 1;
  while (partes.existe(`ppt/slides/slide${n}.xml`)) n++;
  const parte = `ppt/slides/slide${n}.xml`;
  const cor = pagina.pageBackgroundFill?.rgb;
  const fundo = corHex(cor) && corHex(cor) !== 'FFFFFF' ? `<p:bg><p:bgPr>${preenchimento(cor)}<a:effectLst/></p:bgPr></p:bg>` : '';
  const xml = `${DECLARACAO}<p:sld xmlns:a="${NS_A}" xmlns:r="${NS_REL}" xmlns:p="${NS_P}"><p:cSld>${fundo}<p:spTree>`
    + '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
    + '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>'
    + '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>';
  const raiz = lerXml(xml, parte);
  partes.lidas.set(parte, raiz);
  partes.novas.set(parte, true);
  if (layout) await partes.relacionar(parte, 'slideLayout', layout);
  await acrescentarNovos(caminho(raiz, 'cSld', 'spTree'), Object.values(pagina.pageElements ?? {}), { ...contexto, parteSlide: parte });
  await tipoDaParte(partes, parte, TIPO_SLIDE);
  return parte;
}

// The layout a new slide takes: the one of the nearest read slide before it, else of any read slide, else the first
// layout of the presentation's first master.
async function layoutPara(i, ordem, origem, partes) {
  for (let j = i - 1; j >= 0; j--) if (origem.slides[ordem[j]]?.layout) return origem.slides[ordem[j]].layout;
  for (const o of Object.values(origem.slides)) if (o.layout) return o.layout;
  const apresentacao = await partes.xml(PARTE_APRESENTACAO);
  const rels = await partes.xml(parteDasRelacoes(PARTE_APRESENTACAO));
  const idMestre = caminho(apresentacao, 'sldMasterIdLst', 'sldMasterId')?.getAttributeNS(NS_REL, 'id');
  const relMestre = filhos(rels, 'Relationship').find((r) => r.getAttribute('Id') === idMestre);
  if (!relMestre) return null;
  const mestre = resolverAlvo(PARTE_APRESENTACAO, relMestre.getAttribute('Target'));
  const relsMestre = await partes.xml(parteDasRelacoes(mestre));
  const rel = filhos(relsMestre, 'Relationship').find((r) => /\/slideLayout$/.test(r.getAttribute('Type') ?? ''));
  return rel ? resolverAlvo(mestre, rel.getAttribute('Target')) : null;
}

// Removes a slide part with the parts only it uses (its notes, its comments) and every relationship to them.
async function removerSlide(parte, partes, removidas) {
  const rels = await partes.xml(parteDasRelacoes(parte));
  const junto = [parte];
  for (const r of filhos(rels, 'Relationship')) {
    if (r.getAttribute('TargetMode') === 'External') continue;
    if (/\/(notesSlide|comments)$/.test(r.getAttribute('Type') ?? '')) junto.push(resolverAlvo(parte, r.getAttribute('Target')));
  }
  for (const nome of junto) {
    removidas.add(nome);
    partes.remover(nome);
    partes.remover(parteDasRelacoes(nome));
    await tipoDaParte(partes, nome, null);
  }
}

// Drops, from every relationships part left, the relationships to removed parts, and from a slide the links that
// used them.
async function tirarRelacoesPara(removidas, partes, zip) {
  const nomes = new Set([...Object.keys(zip.files), ...partes.novas.keys()]);
  for (const nome of nomes) {
    if (!nome.endsWith('.rels') || partes.removidas.has(nome)) continue;
    const dono = nome.replace(/_rels\/([^/]+)\.rels$/, '$1');
    const raiz = await partes.xml(nome);
    if (!raiz) continue;
    const idsTirados = new Set();
    for (const r of filhos(raiz, 'Relationship')) {
      if (r.getAttribute('TargetMode') === 'External') continue;
      if (removidas.has(resolverAlvo(dono, r.getAttribute('Target') ?? ''))) { idsTirados.add(r.getAttribute('Id')); r.remove(); }
    }
    if (idsTirados.size === 0) continue;
    partes.mudou(nome);
    const raizDono = dono.endsWith('.xml') && partes.existe(dono) ? await partes.xml(dono) : null;
    if (!raizDono) continue;
    for (const el of [...raizDono.getElementsByTagName('*')]) {
      if (!['hlinkClick', 'hlinkMouseOver', 'hlinkHover'].includes(el.localName)) continue;
      if (idsTirados.has(el.getAttributeNS(NS_REL, 'id'))) el.remove();
    }
    partes.mudou(dono);
  }
}

// The presentation's slide list (and its sections) in `ordem`, with new slides and without removed ones.
async function regravarLista(ordem, parteDe, origem, partes, removidos) {
  const apresentacao = await partes.xml(PARTE_APRESENTACAO);
  const lista = filho(apresentacao, 'sldIdLst');
  const rels = await partes.relacoes(PARTE_APRESENTACAO);
  const porId = new Map(filhos(lista, 'sldId').map((s) => [s.getAttribute('id'), s]));
  let maior = Math.max(255, ...[...porId.keys()].map(Number).filter(Number.isFinite));
  const idsDoSlide = new Map();
  const novaLista = [];
  for (const pagina of ordem) {
    const o = origem.slides[pagina];
    if (o && porId.has(o.sldId)) {
      novaLista.push(porId.get(o.sldId));
      idsDoSlide.set(pagina, o.sldId);
      continue;
    }
    const rId = await partes.relacionar(PARTE_APRESENTACAO, 'slide', parteDe.get(pagina));
    const s = criar(apresentacao.ownerDocument, apresentacao.namespaceURI, 'sldId');
    s.setAttribute('id', String(++maior));
    s.setAttributeNS(NS_REL, (apresentacao.lookupPrefix(NS_REL) ?? 'r') + ':id', rId);
    novaLista.push(s);
    idsDoSlide.set(pagina, String(maior));
  }
  for (const s of filhos(lista, 'sldId')) s.remove();
  lista.append(...novaLista);
  // Relationships of removed slides go with them; so do custom shows' entries for them.
  const relsRemovidos = new Set();
  for (const r of filhos(rels, 'Relationship')) {
    if (removidos.has(resolverAlvo(PARTE_APRESENTACAO, r.getAttribute('Target') ?? ''))) { relsRemovidos.add(r.getAttribute('Id')); r.remove(); }
  }
  for (const s of descendentes(filho(apresentacao, 'custShowLst'), 'sld')) if (relsRemovidos.has(s.getAttributeNS(NS_REL, 'id'))) s.remove();
  regravarSecoes(apresentacao, ordem, idsDoSlide);
  partes.mudou(PARTE_APRESENTACAO);
  partes.mudou(parteDasRelacoes(PARTE_APRESENTACAO));
}

// Sections list slide ids in order: each slide stays in its section, a new one joins the section of the slide before
// it, and sections never go back (a slide moved before its section's start joins the section it lands in).
function regravarSecoes(apresentacao, ordem, idsDoSlide) {
  const secoes = descendentes(apresentacao, 'section').map((s) => ({ s, lista: filho(s, 'sldIdLst') })).filter((x) => x.lista);
  if (secoes.length === 0) return;
  const secaoDe = new Map();
  secoes.forEach(({ lista }, i) => { for (const id of filhos(lista, 'sldId')) secaoDe.set(id.getAttribute('id'), { i, el: id }); });
  let atual = 0;
  const novas = secoes.map(() => []);
  for (const pagina of ordem) {
    const id = idsDoSlide.get(pagina);
    const antiga = secaoDe.get(id);
    if (antiga && antiga.i > atual) atual = antiga.i;
    let el = antiga?.el;
    if (!el) {
      const nsSecao = secoes[0].lista.namespaceURI;
      el = apresentacao.ownerDocument.createElementNS(nsSecao, (secoes[0].lista.prefix ? secoes[0].lista.prefix + ':' : '') + 'sldId');
      el.setAttribute('id', id);
    }
    novas[atual].push(el);
  }
  secoes.forEach(({ lista }, i) => { lista.replaceChildren(...novas[i]); });
}

// The saved package's bytes for `dados` (the editor's data, sizes in points) over the package `origem` came from.
export async function regravarPptx(dados, origem, { JSZip }) {
  const partes = new Partes(origem.zip);
  const contexto = { partes, escala: origem.cx / LARGURA };
  const paginas = slidesEmOrdem(dados);
  const ordem = paginas.map((p) => p.id);
  const parteDe = new Map();
  for (const [i, pagina] of paginas.entries()) {
    const o = origem.slides[pagina.id];
    if (o) {
      parteDe.set(pagina.id, o.parte);
      await regravarSlide(pagina, o, origem, contexto);
    } else {
      parteDe.set(pagina.id, await criarSlide(pagina, await layoutPara(i, ordem, origem, partes), contexto));
    }
  }
  const removidos = new Set();
  for (const [id, o] of Object.entries(origem.slides)) if (!ordem.includes(id)) await removerSlide(o.parte, partes, removidos);
  const mesmaOrdem = ordem.length === origem.ordem.length && ordem.every((id, i) => id === origem.ordem[i]);
  if (!mesmaOrdem || removidos.size > 0) await regravarLista(ordem, parteDe, origem, partes, removidos);
  if (removidos.size > 0) await tirarRelacoesPara(removidos, partes, origem.zip);
  return regravarPacote(JSZip, origem.zip, partes.trocas());
}
