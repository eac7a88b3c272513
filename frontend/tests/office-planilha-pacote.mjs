// What another office program checks first in an .xlsx package: every relationship's target is in the package,
// every part has a content type, every type named for a part names one that is there, and every relationship
// id a sheet or the workbook uses is one of its relationships. Gives the problems found ([] for a sound package).
import JSZip from 'jszip';

const PARTES_DE_RELACOES = /(^|\/)_rels\/[^/]*\.rels$/;

function atributos(tag) {
  const a = {};
  for (const m of tag.matchAll(/([\w:.-]+)="([^"]*)"/g)) a[m[1]] = m[2];
  return a;
}

function resolver(origem, alvo) {
  const partes = alvo.startsWith('/') ? [] : origem.split('/').slice(0, -1);
  for (const p of decodeURIComponent(alvo).split('/')) {
    if (!p || p === '.') continue;
    if (p === '..') partes.pop();
    else partes.push(p);
  }
  return partes.join('/');
}

export async function problemasDoPacote(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  const nomes = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
  const existe = new Set(nomes.map((n) => n.toLowerCase()));
  const problemas = [];
  const tipos = await zip.file('[Content_Types].xml').async('string');
  const padroes = new Set([...tipos.matchAll(/<Default\b[^>]*>/g)].map((m) => atributos(m[0]).Extension?.toLowerCase()));
  const sobre = [...tipos.matchAll(/<Override\b[^>]*>/g)].map((m) => atributos(m[0]).PartName?.replace(/^\//, '').toLowerCase());
  for (const p of sobre) if (!existe.has(p)) problemas.push(`tipo de uma parte que não existe: ${p}`);
  for (const n of nomes) {
    if (n === '[Content_Types].xml') continue;
    const ext = n.split('.').pop().toLowerCase();
    if (!padroes.has(ext) && !sobre.includes(n.toLowerCase())) problemas.push(`parte sem tipo: ${n}`);
  }
  for (const rels of nomes.filter((n) => PARTES_DE_RELACOES.test(n))) {
    const origem = rels.replace(/_rels\/([^/]*)\.rels$/, '$1').replace(/^\.$/, '');
    const texto = await zip.file(rels).async('string');
    const ids = new Set();
    for (const m of texto.matchAll(/<Relationship\b[^>]*>/g)) {
      const a = atributos(m[0]);
      ids.add(a.Id);
      if (a.TargetMode === 'External') continue;
      const alvo = resolver(origem === '' ? '' : origem, a.Target);
      if (!existe.has(alvo.toLowerCase())) problemas.push(`${rels}: ${a.Id} aponta para ${alvo}, que não existe`);
    }
    const parte = nomes.find((n) => n.toLowerCase() === origem.toLowerCase());
    if (parte && /\.xml$/.test(parte)) {
      const xml = await zip.file(parte).async('string');
      for (const m of xml.matchAll(/\br:(?:id|embed|link)="([^"]+)"/g)) {
        if (!ids.has(m[1])) problemas.push(`${parte} usa ${m[1]}, que não está nas suas relações`);
      }
    }
  }
  // The parts that name relationships but have no relationships part of their own.
  for (const n of nomes.filter((x) => /\.xml$/.test(x) && !PARTES_DE_RELACOES.test(x))) {
    const rels = n.replace(/([^/]*)$/, '_rels/$1.rels');
    if (existe.has(rels.toLowerCase())) continue;
    const xml = await zip.file(n).async('string');
    const m = /\br:(?:id|embed)="([^"]+)"/.exec(xml);
    if (m) problemas.push(`${n} usa ${m[1]} sem ter relações`);
  }
  return problemas;
}

// The parts of two packages that differ (by bytes): [name + '(+)' for added, '(-)' for removed].
export async function partesDiferentes(antes, depois) {
  const a = await JSZip.loadAsync(antes);
  const b = await JSZip.loadAsync(depois);
  const nomes = new Set([...Object.keys(a.files), ...Object.keys(b.files)].filter((n) => !(a.files[n]?.dir || b.files[n]?.dir)));
  const dif = [];
  for (const n of [...nomes].sort()) {
    const x = a.files[n] ? await a.files[n].async('uint8array') : null;
    const y = b.files[n] ? await b.files[n].async('uint8array') : null;
    if (!x) dif.push(n + '(+)');
    else if (!y) dif.push(n + '(-)');
    else if (Buffer.compare(Buffer.from(x), Buffer.from(y)) !== 0) dif.push(n);
  }
  return dif;
}
