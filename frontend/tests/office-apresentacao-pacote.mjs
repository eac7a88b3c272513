// What a saved PowerPoint package must hold to open in another program, checked on its parts (name → bytes, as
// office-corpus.mjs's lerPartes gives them): relationships that lead to parts that exist, a content type for every
// part, no content type for a part that is gone, every relationship id a part uses declared beside it, and a slide
// list whose entries are slides. Plain text scanning: the rules are about attributes, and the tests run in Node.

const decodificar = (bytes) => new TextDecoder().decode(bytes);

const pastaDe = (parte) => parte.slice(0, Math.max(0, parte.lastIndexOf('/')));
function resolver(parte, alvo) {
  const segmentos = alvo.startsWith('/') ? [] : pastaDe(parte).split('/').filter(Boolean);
  for (const s of alvo.split('/')) {
    if (s === '' || s === '.') continue;
    if (s === '..') segmentos.pop(); else segmentos.push(s);
  }
  return segmentos.join('/');
}
const atributos = (tag) => Object.fromEntries([...tag.matchAll(/([\w:]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
const relsDe = (parte) => parte.replace(/([^/]+)$/, '_rels/$1.rels');
const donoDasRelacoes = (rels) => rels.replace(/_rels\/([^/]+)\.rels$/, '$1');

// The relationships of `parte`: [{Id, Type, Target, TargetMode, alvo (resolved)}].
export function relacoes(partes, parte) {
  const nome = parte === '' ? '_rels/.rels' : relsDe(parte);
  if (!partes.has(nome)) return [];
  return [...decodificar(partes.get(nome)).matchAll(/<Relationship\b[^>]*>/g)].map((m) => {
    const a = atributos(m[0]);
    return { ...a, alvo: a.TargetMode === 'External' ? null : resolver(parte, a.Target) };
  });
}

// The problems of a package, as sentences; empty when it is whole.
export function problemasDoPacote(partes) {
  const problemas = [];
  const tipos = partes.has('[Content_Types].xml') ? decodificar(partes.get('[Content_Types].xml')) : '';
  const padroes = new Set([...tipos.matchAll(/<Default\b[^>]*>/g)].map((m) => atributos(m[0]).Extension?.toLowerCase()));
  const sobrepostos = new Set([...tipos.matchAll(/<Override\b[^>]*>/g)].map((m) => atributos(m[0]).PartName));
  for (const nome of partes.keys()) {
    if (nome === '[Content_Types].xml') continue;
    const ext = nome.slice(nome.lastIndexOf('.') + 1).toLowerCase();
    if (!sobrepostos.has('/' + nome) && !padroes.has(ext)) problemas.push(`${nome} não tem tipo de conteúdo`);
  }
  for (const p of sobrepostos) if (!partes.has(p.slice(1))) problemas.push(`o tipo de conteúdo de ${p} fala de uma parte que não existe`);
  for (const nome of partes.keys()) {
    if (!nome.endsWith('.rels')) continue;
    const dono = nome === '_rels/.rels' ? '' : donoDasRelacoes(nome);
    if (dono && !partes.has(dono)) problemas.push(`${nome} é de uma parte que não existe`);
    for (const r of relacoes(partes, dono)) if (r.alvo !== null && !partes.has(r.alvo)) problemas.push(`${nome}: ${r.Id} leva a ${r.alvo}, que não existe`);
  }
  for (const [nome, bytes] of partes) {
    if (!nome.endsWith('.xml') || nome === '[Content_Types].xml') continue;
    const ids = new Set(relacoes(partes, nome).map((r) => r.Id));
    for (const m of decodificar(bytes).matchAll(/\br:(?:id|embed|link|pict|dm|lo|qs|cs)="([^"]*)"/g)) {
      if (m[1] && !ids.has(m[1])) problemas.push(`${nome} usa ${m[1]}, que não está nas suas relações`);
    }
  }
  if (partes.has('ppt/presentation.xml')) {
    const rels = new Map(relacoes(partes, 'ppt/presentation.xml').map((r) => [r.Id, r]));
    const vistos = new Set();
    for (const m of decodificar(partes.get('ppt/presentation.xml')).matchAll(/<p:sldId\b[^>]*>/g)) {
      const a = atributos(m[0]);
      const r = rels.get(a['r:id']);
      if (!r || !/\/slide$/.test(r.Type)) problemas.push(`o slide ${a.id} da lista não é uma relação de slide`);
      if (vistos.has(a.id) || Number(a.id) < 256) problemas.push(`o id de slide ${a.id} é repetido ou pequeno demais`);
      vistos.add(a.id);
    }
  }
  return problemas;
}

// The slides' parts in the presentation's order.
export function slidesEmOrdem(partes) {
  const rels = new Map(relacoes(partes, 'ppt/presentation.xml').map((r) => [r.Id, r.alvo]));
  return [...decodificar(partes.get('ppt/presentation.xml')).matchAll(/<p:sldId\b[^>]*>/g)]
    .map((m) => rels.get(atributos(m[0])['r:id'])).filter((p) => p && partes.has(p));
}

// A slide's text runs joined, as the words a save must keep.
export const textoDoSlide = (partes, parte) => [...decodificar(partes.get(parte)).matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((m) => m[1]).join(' ');
