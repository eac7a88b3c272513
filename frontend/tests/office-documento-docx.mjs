// What the document editor's tests read in a saved Word package: whether its relationships and content types agree
// (what another office program checks before it calls a file broken), the counts of what a body holds, and a
// body's text as a reader sees it. Plain text work on the parts, so a test can look at them in node.
import path from 'node:path';
import { trechosDosFilhos } from '../office/documento/docx-trechos.js';
import { parear } from '../office/documento/pares.js';

const atributos = (tag) => Object.fromEntries([...tag.matchAll(/([\w:]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
const desescapar = (t) => t.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'")
  .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n))).replace(/&#x([0-9a-f]+);/gi, (_, n) => String.fromCodePoint(parseInt(n, 16)))
  .replace(/&amp;/g, '&');

// The faults of a package (name → bytes) as sentences: a relationship whose target part is missing, a part with no
// content type. Part names compare without regard to case, as the package format says.
export function problemasDoPacote(partes) {
  const texto = (nome) => new TextDecoder().decode(partes.get(nome));
  const nomes = new Map([...partes.keys()].map((n) => [n.toLowerCase(), n]));
  const problemas = [];
  for (const nome of partes.keys()) {
    const m = /^(.*?)_rels\/([^/]*)\.rels$/.exec(nome);
    if (!m) continue;
    const pasta = m[1];
    for (const [tag] of texto(nome).matchAll(/<Relationship\b[^>]*>/g)) {
      const a = atributos(tag);
      if (a.TargetMode === 'External') continue;
      const alvo = decodeURIComponent(a.Target || '').replace(/#.*$/, '');
      const parte = alvo.startsWith('/') ? alvo.slice(1) : path.posix.normalize(pasta + alvo);
      if (!nomes.has(parte.toLowerCase())) problemas.push(`${nome}: ${a.Id} aponta para ${parte}, que não existe`);
    }
  }
  const tipos = texto('[Content_Types].xml');
  const padroes = new Set([...tipos.matchAll(/<Default\b[^>]*>/g)].map(([t]) => String(atributos(t).Extension).toLowerCase()));
  const sobre = new Set([...tipos.matchAll(/<Override\b[^>]*>/g)].map(([t]) => String(atributos(t).PartName).toLowerCase()));
  for (const nome of partes.keys()) {
    if (nome === '[Content_Types].xml') continue;
    const ext = (/\.([^./]+)$/.exec(nome)?.[1] || '').toLowerCase();
    if (!sobre.has(`/${nome}`.toLowerCase()) && !padroes.has(ext)) problemas.push(`${nome} não tem tipo de conteúdo`);
  }
  return problemas;
}

const CONTADOS = ['p', 'tbl', 'tr', 'tc', 'drawing', 'pict', 'hyperlink', 'footnoteReference', 'endnoteReference',
  'commentRangeStart', 'commentRangeEnd', 'commentReference', 'bookmarkStart', 'bookmarkEnd', 'fldChar', 'fldSimple',
  'txbxContent', 'sdt', 'ins', 'del', 'tab', 'br', 'sectPr', 'headerReference', 'footerReference'];

// How many of each element a body holds (the elements a save must keep), and its last section properties as text.
export function contagensDoCorpo(xml) {
  const r = {};
  for (const nome of CONTADOS) r[nome] = (xml.match(new RegExp(`<w:${nome}[ />]`, 'g')) || []).length;
  // As XML means it: line ends, blanks between tags and before "/>" do not count.
  const secao = (xml.match(/<w:sectPr\b[\s\S]*?<\/w:sectPr>/g) || []).at(-1);
  r.secao = secao ? secao.replace(/\r\n?/g, '\n').replace(/>\s+</g, '><').replace(/\s+\/>/g, '/>') : null;
  return r;
}

// A body's text as a reader sees it: the runs' text, a blank for a tab, a line break and a paragraph's end.
export function textoDoCorpo(xml) {
  let t = '';
  for (const m of xml.matchAll(/<w:t(?:\s[^>]*)?>([^<]*)<\/w:t>|<w:t\s*\/>|<w:(?:tab|br|cr)\b[^>]*\/>|<\/w:p>/g)) {
    t += m[1] !== undefined ? desescapar(m[1]) : m[0].startsWith('<w:t') && m[0].endsWith('/>') && !m[0].startsWith('<w:tab') ? '' : ' ';
  }
  return t;
}

// The body's elements of a document part, each as the text it stands in (its start tag to its end), in order; the
// text around them as `antes` (up to the body's content) and `depois` (from its end). Null when the part cannot be
// walked (see documento/docx-trechos.js).
export function elementosDoCorpo(xml) {
  const r = trechosDosFilhos(xml, ['document', 'body']);
  if (!r) return null;
  return { antes: xml.slice(0, r.inicio), elementos: r.filhos.map((f) => xml.slice(f.de, f.ate)), depois: xml.slice(r.fim) };
}

// How the body elements of two document parts differ: {mudados: [index in `depois`], novos, apagados} (an element
// counts as kept only when its text is the same, character for character). Elements pair as a text diff pairs lines.
export function diferencaDosElementos(xmlAntes, xmlDepois) {
  const a = elementosDoCorpo(xmlAntes);
  const d = elementosDoCorpo(xmlDepois);
  const par = parear(d.elementos, a.elementos);
  const usados = new Set(par.filter((j) => j >= 0));
  const semPar = par.map((j, i) => (j < 0 ? i : -1)).filter((i) => i >= 0);
  const apagados = a.elementos.map((_, j) => j).filter((j) => !usados.has(j));
  // An element that took the place of one that went (same position between kept ones) is a changed one.
  const mudados = semPar.slice(0, apagados.length);
  return {
    mudados,
    novos: semPar.slice(apagados.length),
    apagados: apagados.slice(semPar.length),
    entorno: a.antes === d.antes && a.depois === d.depois,
  };
}
