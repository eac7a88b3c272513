// A small XML reader for the parts of an .xlsx package: tags and text with their places in the source, so that a
// save can copy back, byte for byte, every element the editor does not model.
//
// Package parts never carry a document type declaration; one that does is refused outright, since its entities are
// how a hostile file makes a few kilobytes expand into gigabytes (an entity bomb). Only the five predefined entities
// and character references are understood: any other reference is an error, never a silent expansion.

export class ErroXml extends Error {
  constructor(mensagem, bomba = false) {
    super(mensagem);
    this.name = 'ErroXml';
    this.bomba = bomba;
  }
}

export const ABRE = 1;
export const FECHA = 2;
export const TEXTO = 3;

const ENTIDADES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
const REFERENCIA = /&(#x[0-9a-fA-F]+|#[0-9]+|[A-Za-z_][\w.-]*);?/g;

// Text with its references replaced; an unknown entity (or a bare "&" that starts none) is an error.
export function decodificar(texto) {
  if (texto.indexOf('&') < 0) return texto;
  return texto.replace(REFERENCIA, (tudo, ref) => {
    if (!tudo.endsWith(';')) throw new ErroXml('referência sem ponto e vírgula');
    if (ref[0] === '#') {
      const n = ref[1] === 'x' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      if (!(n >= 0 && n <= 0x10ffff)) throw new ErroXml('caractere inválido');
      return String.fromCodePoint(n);
    }
    const c = ENTIDADES[ref];
    if (c === undefined) throw new ErroXml(`entidade desconhecida &${ref};`, true);
    return c;
  });
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
// Text for an attribute value or an element's content (control characters XML 1.0 cannot hold are dropped).
export function escapar(texto) {
  // eslint-disable-next-line no-control-regex
  return String(texto).replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, '').replace(/[&<>"]/g, (c) => ESCAPES[c]);
}

const ATRIBUTO = /\s*([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/y;
const FIM_DA_TAG = /\s*(\/?)>/y;

// The local part of a qualified name: "x:row" -> "row".
export const local = (nome) => {
  const i = nome.indexOf(':');
  return i < 0 ? nome : nome.slice(i + 1);
};

// Reads one part's text as a stream of tokens. After proximo() gives ABRE, `nome` is the tag's qualified name,
// `atributos` its decoded attributes (qualified names as keys), `vazio` whether it closed itself; FECHA gives `nome`;
// TEXTO gives `texto` (decoded; CDATA as it stands). `inicio` and `fim` are the token's place in the source, `fim`
// one past its last character. proximo() gives 0 at the end.
export class LeitorXml {
  constructor(fonte) {
    this.fonte = fonte;
    this.i = 0;
    this.nome = '';
    this.atributos = null;
    this.vazio = false;
    this.texto = '';
    this.inicio = 0;
    this.fim = 0;
  }

  proximo() {
    const f = this.fonte;
    for (;;) {
      const i = this.i;
      if (i >= f.length) return 0;
      if (f.charCodeAt(i) !== 60 /* < */) {
        let j = f.indexOf('<', i);
        if (j < 0) j = f.length;
        this.inicio = i;
        this.fim = this.i = j;
        this.texto = decodificar(f.slice(i, j));
        return TEXTO;
      }
      const c = f.charCodeAt(i + 1);
      if (c === 33 /* ! */) {
        if (f.startsWith('<!--', i)) {
          const j = f.indexOf('-->', i + 4);
          if (j < 0) throw new ErroXml('comentário sem fim');
          this.i = j + 3;
          continue;
        }
        if (f.startsWith('<![CDATA[', i)) {
          const j = f.indexOf(']]>', i + 9);
          if (j < 0) throw new ErroXml('CDATA sem fim');
          this.inicio = i;
          this.fim = this.i = j + 3;
          this.texto = f.slice(i + 9, j);
          return TEXTO;
        }
        if (/^<!DOCTYPE/i.test(f.slice(i, i + 9))) {
          throw new ErroXml('declaração de tipo de documento', /<!ENTITY/i.test(f.slice(i, i + 100000)));
        }
        throw new ErroXml('marcação desconhecida');
      }
      if (c === 63 /* ? */) {
        const j = f.indexOf('?>', i + 2);
        if (j < 0) throw new ErroXml('instrução sem fim');
        this.i = j + 2;
        continue;
      }
      this.inicio = i;
      if (c === 47 /* / */) {
        const j = f.indexOf('>', i + 2);
        if (j < 0) throw new ErroXml('tag sem fim');
        this.nome = f.slice(i + 2, j).trim();
        this.fim = this.i = j + 1;
        return FECHA;
      }
      let j = i + 1;
      while (j < f.length) {
        const d = f.charCodeAt(j);
        if (d === 62 || d === 47 || d === 32 || d === 9 || d === 10 || d === 13) break;
        j++;
      }
      if (j === i + 1) throw new ErroXml('tag sem nome');
      this.nome = f.slice(i + 1, j);
      const atributos = {};
      let k = j;
      for (;;) {
        FIM_DA_TAG.lastIndex = k;
        const fim = FIM_DA_TAG.exec(f);
        if (fim) {
          this.vazio = fim[1] === '/';
          k = FIM_DA_TAG.lastIndex;
          break;
        }
        ATRIBUTO.lastIndex = k;
        const a = ATRIBUTO.exec(f);
        if (!a) throw new ErroXml(`tag <${this.nome}> malformada`);
        atributos[a[1]] = decodificar(a[2] ?? a[3]);
        k = ATRIBUTO.lastIndex;
      }
      this.atributos = atributos;
      this.fim = this.i = k;
      return ABRE;
    }
  }

  // After an ABRE that did not close itself: skips to the end of that element and gives the position one past its
  // closing tag. The element's text is gathered into `this.texto` (the text of all its descendants, joined).
  pular() {
    let profundidade = 1;
    let texto = '';
    for (;;) {
      const t = this.proximo();
      if (t === 0) throw new ErroXml('elemento sem fim');
      if (t === TEXTO) texto += this.texto;
      else if (t === ABRE) { if (!this.vazio) profundidade++; } else if (--profundidade === 0) break;
    }
    this.texto = texto;
    return this.fim;
  }
}

// What `ler(leitor)` gives for each `nome` element of `fonte` (no text: none), nulls left out; `pausa()` is awaited
// every 2048 of them, so a part that holds tens of thousands leaves the page drawing and answering input.
export async function lerElementos(fonte, nome, ler, pausa) {
  const lista = [];
  if (!fonte) return lista;
  const r = new LeitorXml(fonte);
  let t;
  while ((t = r.proximo())) {
    if (t !== ABRE || local(r.nome) !== nome) continue;
    const item = ler(r);
    if (item === null || item === undefined) continue;
    lista.push(item);
    if (lista.length % 2048 === 0) await pausa();
  }
  return lista;
}

// The top-level children of a part's root element: {raiz: {nome, atributos, inicio, fim (of the root's start
// tag), fechamento (where its end tag begins)}, filhos: [{nome (local), inicio, fim}]}; `ler(nome, leitor)` may
// consume a child itself (called right after its start tag; it must leave the reader past the child's end).
export function filhosDaRaiz(fonte, ler = null) {
  const r = new LeitorXml(fonte);
  let t;
  while ((t = r.proximo()) && t !== ABRE);
  if (!t) throw new ErroXml('parte sem elemento');
  const raiz = { nome: r.nome, atributos: r.atributos, inicio: r.inicio, fim: r.fim, fechamento: fonte.length };
  const filhos = [];
  if (r.vazio) return { raiz, filhos };
  for (;;) {
    t = r.proximo();
    if (t === 0) throw new ErroXml('raiz sem fim');
    if (t === FECHA) { raiz.fechamento = r.inicio; break; }
    if (t !== ABRE) continue;
    const filho = { nome: local(r.nome), atributos: r.atributos, inicio: r.inicio, fim: r.fim };
    if (!r.vazio) {
      if (ler && ler(filho.nome, r, filho) === true) filho.fim = r.fim;
      else filho.fim = r.pular();
    }
    filhos.push(filho);
  }
  return { raiz, filhos };
}

// Attributes as a start tag's text: ` a="1" b="x"`; undefined and null values are left out.
export function textoDeAtributos(atributos) {
  let s = '';
  for (const [k, v] of Object.entries(atributos)) if (v !== undefined && v !== null) s += ` ${k}="${escapar(v)}"`;
  return s;
}
