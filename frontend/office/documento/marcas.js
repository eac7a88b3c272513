// What the editor's HTML import would fold or drop, carried through it as stand-in characters and put back in
// the document data afterwards. The import collapses runs of white space, drops a span that holds only white
// space (so "Siobhan" + " " + "is" in three runs became "Siobhanis"), turns tabs and non-breaking spaces into
// plain spaces and has no HTML for a line break or a page break inside a paragraph. Every white-space character,
// and each of those breaks, goes through as a private-use character the document does not hold itself; once the
// import is done each one is swapped back, one character for one, so no index of the document data moves.
// An empty paragraph, which the import would drop, holds a stand-in that is taken out afterwards: the editor holds
// an empty paragraph as its paragraph mark alone, so nothing of ours is left for a person to type beside (and a save
// to write into the file).
import { MARCA } from './blocos.js';
import { tirarCaracteres } from './formato.js';

// Private-use characters from here on: the import keeps them as they are (it uses U+E000 itself, as a space).
const PRIMEIRA = 0xe100;
const ULTIMA = 0xf8ff;

const BRANCO = /\s/u;

export class Marcas {
  // `texto`: every text the HTML may carry (e.g. the XML of the document), so no stand-in collides with it.
  constructor(texto = '') {
    this.presentes = new Set();
    // A search rather than a walk over every character: the text may be a body of megabytes.
    for (const [c] of String(texto).matchAll(/[\ue100-\uf8ff]/g)) this.presentes.add(c.charCodeAt(0));
    this.proxima = PRIMEIRA;
    this.deOriginal = new Map(); // real character → stand-in
    this.paraOriginal = new Map(); // stand-in → what the document data holds
  }

  marca(original, noFluxo = original) {
    let m = this.deOriginal.get(original);
    if (m) return m;
    while (this.presentes.has(this.proxima)) this.proxima++;
    if (this.proxima > ULTIMA) throw new Error('caracteres de marcação esgotados');
    m = String.fromCharCode(this.proxima++);
    this.deOriginal.set(original, m);
    this.paraOriginal.set(m, noFluxo);
    return m;
  }

  // A text with every white-space character replaced by its stand-in. Line ends and other control characters
  // would be structure in the document data: they come back as spaces.
  proteger(texto) {
    let r = '';
    for (const c of String(texto)) {
      if (!BRANCO.test(c)) r += c;
      else if (c === '\t') r += this.tab();
      else if (c.charCodeAt(0) < 0x20) r += this.marca(' ');
      else r += this.marca(c);
    }
    return r;
  }

  tab() { return this.marca(MARCA.TAB); }

  quebraLinha() { return this.marca(MARCA.QUEBRA_LINHA); }

  quebraPagina() { return this.marca(MARCA.QUEBRA_PAGINA); }

  // What an empty paragraph holds in the HTML.
  vazio() { return this.marca('', ''); }

  // Puts the real characters back into document data made from HTML with these stand-ins (in place), and takes the
  // empty paragraphs' ones out.
  restaurar(dados) {
    const corpo = dados?.body;
    if (!corpo?.dataStream || !this.paraOriginal.size) return dados;
    const partes = [];
    const fora = new Uint8Array(corpo.dataStream.length);
    let algum = false;
    let i = 0;
    for (const c of corpo.dataStream) {
      const original = this.paraOriginal.get(c);
      if (original === '') {
        fora[i] = 1;
        algum = true;
        partes.push(c);
      } else partes.push(original ?? c);
      i += c.length;
    }
    corpo.dataStream = partes.join('');
    if (algum) tirarCaracteres(corpo, fora);
    return dados;
  }
}
