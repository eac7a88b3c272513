// Where each child element of a part's body stands in the part's own text, so a save can write the elements the
// person did not touch as the very characters they were read from (a parse and a serialisation give the same XML, but
// not the same bytes: quotes, character references, empty-element forms, namespace declarations). Plain text work, no
// parser: it runs in the page and in the tests alike.
//
// The text is walked tag by tag (comments, CDATA sections, processing instructions and the document type declaration
// are passed over whole; an attribute value may hold ">"). The element at `caminho` (local names from the root, e.g.
// ['document', 'body']) is found, and each of its child elements gives {nome (its local name), de, ate}: the range
// [de, ate) of the text from its start tag's "<" to the ">" that ends it. `inicio` and `fim` are the range of the
// element's content (after its start tag, before its end tag). Gives null when the text is not well formed as this
// walk sees it, or has no such element, so the caller falls back to writing the whole part.
const ETIQUETA = /<(\/?)([^\s/>]+)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/y;
const PULOS = [['<!--', '-->'], ['<![CDATA[', ']]>'], ['<?', '?>']];

const local = (nome) => nome.slice(nome.indexOf(':') + 1);

export function trechosDosFilhos(texto, caminho) {
  const abertas = []; // local names of the open elements
  let alvo = -1; // depth of the element found (its children are at alvo + 1), or -1 before it
  let inicio = -1;
  const filhos = [];
  let atual = null; // the child element being read
  let pos = 0;
  for (;;) {
    const lt = texto.indexOf('<', pos);
    if (lt < 0) return null;
    const pulo = PULOS.find(([a]) => texto.startsWith(a, lt));
    if (pulo) {
      const fim = texto.indexOf(pulo[1], lt + pulo[0].length);
      if (fim < 0) return null;
      pos = fim + pulo[1].length;
      continue;
    }
    if (texto.startsWith('<!', lt)) {
      // A document type declaration: its internal subset, if any, ends with "]>".
      const colchete = texto.indexOf('[', lt);
      const maior = texto.indexOf('>', lt);
      if (maior < 0) return null;
      const fim = colchete >= 0 && colchete < maior ? texto.indexOf(']>', colchete) : maior - 1;
      if (fim < 0) return null;
      pos = fim + 2;
      continue;
    }
    ETIQUETA.lastIndex = lt;
    const m = ETIQUETA.exec(texto);
    if (!m) return null;
    const [, fecha, nome, , vazia] = m;
    const fim = ETIQUETA.lastIndex;
    pos = fim;
    if (fecha) {
      if (!abertas.length || abertas[abertas.length - 1] !== local(nome)) return null;
      abertas.pop();
      if (alvo >= 0 && abertas.length === alvo + 1 && atual) {
        atual.ate = fim;
        filhos.push(atual);
        atual = null;
      } else if (alvo >= 0 && abertas.length === alvo) {
        return { inicio, fim: lt, filhos };
      }
      continue;
    }
    const profundidade = abertas.length;
    if (alvo >= 0 && profundidade === alvo + 1) {
      atual = { nome: local(nome), de: lt, ate: fim };
      if (vazia) {
        filhos.push(atual);
        atual = null;
      }
    }
    if (alvo < 0 && profundidade < caminho.length && local(nome) === caminho[profundidade]
        && abertas.every((a, k) => a === caminho[k])) {
      if (profundidade === caminho.length - 1) {
        if (vazia) return { inicio: fim, fim, filhos };
        alvo = profundidade;
        inicio = fim;
      }
    }
    if (!vazia) abertas.push(local(nome));
  }
}
