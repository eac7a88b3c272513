// The package side of an .xlsx file: its parts by name (part names compare without regard to case, as the
// packaging rules say, though the zip keeps them as written), relationships, content types, and the parts every
// relationship chain from the root reaches.
import { LeitorXml, ABRE, TEXTO, ErroXml, filhosDaRaiz, escapar, textoDeAtributos, local } from './xml.js';
import { textoDaParte } from '../comum/pacote.js';

export const RELACOES = 'http://schemas.openxmlformats.org/package/2006/relationships';
export const TIPOS_DE_CONTEUDO = 'http://schemas.openxmlformats.org/package/2006/content-types';
// Relationship types: the transitional and the strict flavours end alike, so a relationship is known by its last
// word ("…/worksheet").
export const TIPO_BASE = {
  transicional: 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/',
  estrito: 'http://purl.oclc.org/ooxml/officeDocument/relationships/',
};
export const CONTEUDO = {
  planilha: 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml',
  desenho: 'application/vnd.openxmlformats-officedocument.drawing+xml',
  relacoes: 'application/vnd.openxmlformats-package.relationships+xml',
  png: 'image/png',
};

export const ultimaPalavra = (tipo) => String(tipo).replace(/\/+$/, '').split('/').pop();

// "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels"; the package root's is "_rels/.rels".
export function parteDasRelacoes(parte) {
  const i = parte.lastIndexOf('/');
  return i < 0 ? `_rels/${parte}.rels` : `${parte.slice(0, i)}/_rels/${parte.slice(i + 1)}.rels`;
}

// A relationship's target as a part name (no leading slash), relative to the folder of `origem` ('' for the root).
export function resolverAlvo(origem, alvo) {
  const semAncora = String(alvo).split('#')[0];
  let partes;
  if (semAncora.startsWith('/')) partes = [];
  else {
    partes = origem.split('/');
    partes.pop();
  }
  for (const p of decodeURIComponent(semAncora).split('/')) {
    if (p === '' || p === '.') continue;
    if (p === '..') partes.pop();
    else partes.push(p);
  }
  return partes.join('/');
}

// The target to write in `origem`'s relationships for the part `destino`: relative to origem's folder.
export function alvoRelativo(origem, destino) {
  const a = origem.split('/');
  a.pop();
  const b = destino.split('/');
  let i = 0;
  while (i < a.length && i < b.length - 1 && a[i] === b[i]) i++;
  return [...a.slice(i).map(() => '..'), ...b.slice(i)].join('/');
}

// Reads a relationships part: [{id, tipo, alvo, externo, parte (resolved, for internal ones), atributos}].
// Throws ErroXml when it is not XML.
export function lerRelacoes(texto, origem) {
  const lista = [];
  const r = new LeitorXml(texto);
  let t;
  let raiz = false;
  while ((t = r.proximo())) {
    if (!raiz) {
      // Only white space may come before the root element, and the root must be the list.
      if (t === TEXTO && !r.texto.trim()) continue;
      if (t !== ABRE || local(r.nome) !== 'Relationships') throw new ErroXml('relações sem a lista de relações');
      raiz = true;
      continue;
    }
    if (t !== ABRE || local(r.nome) !== 'Relationship') continue;
    const a = r.atributos;
    const externo = a.TargetMode === 'External';
    lista.push({ id: a.Id, tipo: a.Type || '', alvo: a.Target || '', externo, parte: externo ? null : resolverAlvo(origem, a.Target || ''), atributos: a });
  }
  if (!raiz) throw new ErroXml('relações vazias');
  return lista;
}

export function textoDasRelacoes(lista) {
  const linhas = lista.map((x) => `<Relationship${textoDeAtributos(x.atributos)}/>`);
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="${RELACOES}">${linhas.join('')}</Relationships>`;
}

// An unused relationship id in a list: rId1, rId2, … past the largest number in use.
export function novoId(lista) {
  let n = 0;
  for (const x of lista) {
    const m = /^rId(\d+)$/.exec(x.id || '');
    if (m) n = Math.max(n, Number(m[1]));
  }
  return 'rId' + (n + 1);
}

// The package's parts: the zip's file names (no folders) with a lookup that ignores case.
export class Partes {
  constructor(zip) {
    this.zip = zip;
    this.nomes = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
    this.porMinuscula = new Map(this.nomes.map((n) => [n.toLowerCase(), n]));
  }

  nome(parte) {
    return this.porMinuscula.get(String(parte).replace(/^\/+/, '').toLowerCase()) ?? null;
  }

  tem(parte) {
    return this.nome(parte) !== null;
  }

  // The part's text (UTF-8, as XML reads it: see textoDaParte). The browser decodes it: far faster than the zip
  // library's own decoder on a part of megabytes, which would hold the page for a noticeable while.
  async texto(parte) {
    const n = this.nome(parte);
    if (n === null) return null;
    return textoDaParte(this.zip.files[n]);
  }

  // The relationships of a part, [] when it has none; a relationships part that is not XML throws.
  async relacoes(parte) {
    const nome = parteDasRelacoes(parte);
    const texto = await this.texto(nome);
    try {
      return texto === null ? [] : lerRelacoes(texto, parte);
    } catch (e) {
      // A fault names the part it is in (for the person's sentence).
      if (e instanceof ErroXml && !e.parte) e.parte = this.nome(nome) ?? nome;
      throw e;
    }
  }
}

// [Content_Types].xml read: {defaults: Map extension -> type, overrides: Map part name (lower case, no slash) ->
// type, fonte, filhos} (filhos: its children with their places, to write it back with changes).
export function lerTiposDeConteudo(texto) {
  const defaults = new Map();
  const overrides = new Map();
  const { raiz, filhos } = filhosDaRaiz(texto);
  for (const f of filhos) {
    if (f.nome === 'Default' && f.atributos.Extension) defaults.set(f.atributos.Extension.toLowerCase(), f.atributos.ContentType);
    if (f.nome === 'Override' && f.atributos.PartName) overrides.set(f.atributos.PartName.replace(/^\/+/, '').toLowerCase(), f.atributos.ContentType);
  }
  return { defaults, overrides, fonte: texto, raiz, filhos };
}

// [Content_Types].xml with overrides removed (`tirar`: part names) and added (`por`: [part, type]) and defaults
// added for extensions not yet known (`extensoes`: [extension, type]); the rest of the text as it stood.
export function tiposDeConteudoMudados(tipos, { tirar = [], por = [], extensoes = [] }) {
  const fora = new Set(tirar.map((p) => p.toLowerCase()));
  let saida = tipos.fonte.slice(0, tipos.raiz.fim);
  let pos = tipos.raiz.fim;
  for (const f of tipos.filhos) {
    saida += tipos.fonte.slice(pos, f.inicio);
    const parte = f.nome === 'Override' ? String(f.atributos.PartName || '').replace(/^\/+/, '').toLowerCase() : null;
    if (!(parte && fora.has(parte))) saida += tipos.fonte.slice(f.inicio, f.fim);
    pos = f.fim;
  }
  saida += tipos.fonte.slice(pos, tipos.raiz.fechamento);
  for (const [ext, tipo] of extensoes) {
    if (!tipos.defaults.has(ext.toLowerCase())) saida += `<Default Extension="${escapar(ext)}" ContentType="${escapar(tipo)}"/>`;
  }
  for (const [parte, tipo] of por) saida += `<Override PartName="/${escapar(parte)}" ContentType="${escapar(tipo)}"/>`;
  return saida + tipos.fonte.slice(tipos.raiz.fechamento);
}

// Every part reachable from the package root through internal relationships, given a function that gives a
// part's relationships (lower-case part names).
export async function partesAlcancaveis(relacoesDe) {
  const vistas = new Set();
  const fila = [''];
  while (fila.length) {
    const origem = fila.pop();
    for (const r of await relacoesDe(origem)) {
      if (r.externo || !r.parte) continue;
      const chave = r.parte.toLowerCase();
      if (vistas.has(chave)) continue;
      vistas.add(chave);
      fila.push(r.parte);
    }
  }
  return vistas;
}
