// The XML of a PowerPoint package as the reader and the writer walk it: elements by local name (the package's
// prefixes p:, a:, r: are not fixed by the format), parts parsed with the page's DOMParser, and the relationships
// of a part with their targets resolved inside the package.

import { textoDaParte } from '../comum/pacote.js';

export const NS_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
export const NS_RELS_PACOTE = 'http://schemas.openxmlformats.org/package/2006/relationships';
export const NS_TIPOS = 'http://schemas.openxmlformats.org/package/2006/content-types';
export const NS_P = 'http://schemas.openxmlformats.org/presentationml/2006/main';
export const NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
export const DECLARACAO = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

export const filhos = (el, nome) => (el ? [...el.children].filter((c) => c.localName === nome) : []);
export const filho = (el, nome) => filhos(el, nome)[0] ?? null;
export const caminho = (el, ...nomes) => nomes.reduce((atual, nome) => filho(atual, nome), el);
export const descendentes = (el, nome) => (el ? [...el.getElementsByTagName('*')].filter((d) => d.localName === nome) : []);
export const descendente = (el, nome) => (el ? [...el.getElementsByTagName('*')].find((d) => d.localName === nome) ?? null : null);

// "#RRGGBB" of a solid sRGB fill under `el` (a:solidFill/a:srgbClr), or null.
export function corSolida(el) {
  const val = caminho(el, 'solidFill', 'srgbClr')?.getAttribute('val');
  return val && /^[0-9a-fA-F]{6}$/.test(val) ? '#' + val.toUpperCase() : null;
}

// The text of a text body (a shape's or a table cell's): its paragraphs joined by line feeds, a line break as one.
export function textoDoCorpo(txBody) {
  return filhos(txBody, 'p').map((p) => {
    let linha = '';
    for (const d of p.getElementsByTagName('*')) {
      if (d.localName === 't') linha += d.textContent;
      else if (d.localName === 'br') linha += '\n';
    }
    return linha;
  }).join('\n');
}

export function numero(el, atributo) {
  const v = el?.getAttribute(atributo);
  if (v === null || v === undefined || v.trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function atributoRel(el, nome) {
  return el?.getAttributeNS(NS_REL, nome) || el?.getAttribute('r:' + nome) || null;
}

// A part's text as an XML document's root. A part that is no XML fails with its name in a Portuguese sentence; an
// entity declaration (the way an entity bomb grows) is refused before parsing: the format never needs one.
export function lerXml(texto, parte) {
  // A byte-order mark before the declaration (some writers put one) is no text of the part; WebKit's parser refuses
  // the part with it.
  if (texto.charCodeAt(0) === 0xfeff) texto = texto.slice(1);
  if (/<!ENTITY/i.test(texto)) throw new Error(`a parte ${parte} declara entidades XML, o que um arquivo do PowerPoint não faz`);
  const doc = new DOMParser().parseFromString(texto, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error(`a parte ${parte} não é XML válido`);
  return doc.documentElement;
}

export async function xmlDaParte(zip, parte) {
  const arquivo = zip.file(parte);
  return arquivo ? lerXml(await textoDaParte(arquivo), parte) : null;
}

// The folder of a part ("ppt/slides/slide1.xml" -> "ppt/slides").
export const pastaDe = (parte) => parte.slice(0, Math.max(0, parte.lastIndexOf('/')));

// The part that holds the relationships of `parte` ("ppt/slides/slide1.xml" -> "ppt/slides/_rels/slide1.xml.rels").
export function parteDasRelacoes(parte) {
  const pasta = pastaDe(parte);
  const nome = parte.slice(pasta.length ? pasta.length + 1 : 0);
  return (pasta ? pasta + '/' : '') + '_rels/' + nome + '.rels';
}

// A relationship target resolved against the part's folder; "/" starts from the package root.
export function resolverAlvo(parte, alvo) {
  const segmentos = alvo.startsWith('/') ? [] : pastaDe(parte).split('/').filter(Boolean);
  for (const s of alvo.split('/')) {
    if (s === '' || s === '.') continue;
    if (s === '..') segmentos.pop(); else segmentos.push(s);
  }
  return segmentos.join('/');
}

// The target to write in the relationships of `parte` for the part `alvo` (both package paths), relative to the
// part's folder ("ppt/slides/slide1.xml", "ppt/media/a.png" -> "../media/a.png").
export function alvoRelativo(parte, alvo) {
  const de = pastaDe(parte).split('/').filter(Boolean);
  const para = alvo.split('/');
  let comum = 0;
  while (comum < de.length && comum < para.length - 1 && de[comum] === para[comum]) comum++;
  return [...de.slice(comum).map(() => '..'), ...para.slice(comum)].join('/');
}

// The relationships of a part: [{id, tipo (the type's last segment), alvo (resolved, or the target as written when
// external), externo}], in the part's order.
export async function relacoesDe(zip, parte) {
  const raiz = await xmlDaParte(zip, parteDasRelacoes(parte));
  return filhos(raiz, 'Relationship').map((rel) => {
    const externo = rel.getAttribute('TargetMode') === 'External';
    const alvo = rel.getAttribute('Target') ?? '';
    return {
      id: rel.getAttribute('Id'), tipo: (rel.getAttribute('Type') ?? '').replace(/.*\//, ''),
      alvo: externo ? alvo : resolverAlvo(parte, alvo), externo,
    };
  }).filter((r) => r.id && r.alvo);
}

// The package-internal targets of a part's relationships, by id.
export async function alvosDe(zip, parte) {
  const mapa = new Map();
  for (const r of await relacoesDe(zip, parte)) if (!r.externo) mapa.set(r.id, r.alvo);
  return mapa;
}

export const escaparXml = (texto) => String(texto).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c])
  // Characters XML 1.0 cannot hold (what a paste may carry) are left out rather than written into a broken part.
  .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '');
