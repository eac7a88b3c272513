// Where a part's body elements stand in its text (documento/docx-trechos.js), the ground a save stands on when it
// writes untouched elements as the characters they were read from: each element's range, the body's content range,
// and null for what the walk cannot vouch for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { trechosDosFilhos } from '../office/documento/docx-trechos.js';

const CAMINHO = ['document', 'body'];
const doc = (corpo, prefixo = 'w') => `<?xml version="1.0"?>\r\n<${prefixo}:document xmlns:${prefixo}="urn:w"><${prefixo}:body>${corpo}</${prefixo}:body></${prefixo}:document>`;

// The texts of the body's elements, or null.
function elementos(texto) {
  const r = trechosDosFilhos(texto, CAMINHO);
  return r && r.filhos.map((f) => `${f.nome}=${texto.slice(f.de, f.ate)}`);
}

test('cada elemento do corpo, com o texto exato que tinha', () => {
  const casos = [
    { nome: 'parágrafos e tabela', texto: doc('<w:p><w:r><w:t>a</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr/>'),
      esperado: ['p=<w:p><w:r><w:t>a</w:t></w:r></w:p>', 'tbl=<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>', 'sectPr=<w:sectPr/>'] },
    // A comment, a CDATA section and a processing instruction may hold what looks like tags.
    { nome: 'comentário, CDATA e instrução', texto: doc('<!-- <w:p> --><w:p><![CDATA[</w:p>]]></w:p><?pi </w:body>?><w:p/>'),
      esperado: ['p=<w:p><![CDATA[</w:p>]]></w:p>', 'p=<w:p/>'] },
    { nome: 'atributo com ">" e aspas simples', texto: doc(`<w:p w:a='x>y' w:b="'"><w:r/></w:p>`),
      esperado: [`p=<w:p w:a='x>y' w:b="'"><w:r/></w:p>`] },
    // An element of the same name inside one counts as its content.
    { nome: 'o mesmo nome dentro', texto: doc('<w:sdt><w:sdtContent><w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt></w:sdtContent></w:sdt>'),
      esperado: ['sdt=<w:sdt><w:sdtContent><w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt></w:sdtContent></w:sdt>'] },
    { nome: 'outro prefixo, brancos entre eles', texto: doc('\r\n  <x:p>a</x:p>\r\n  <x:p>b</x:p>\r\n', 'x'), esperado: ['p=<x:p>a</x:p>', 'p=<x:p>b</x:p>'] },
    { nome: 'corpo vazio', texto: '<w:document><w:body/></w:document>', esperado: [] },
    { nome: 'declaração de tipo', texto: `<!DOCTYPE w:document [<!ENTITY e "<w:p>">]>${doc('<w:p/>').replace(/^<\?xml[^>]*\?>/, '')}`, esperado: ['p=<w:p/>'] },
    // What the walk cannot vouch for gives null: the save then writes the whole part.
    { nome: 'sem corpo', texto: '<w:document><w:outro/></w:document>', esperado: null },
    { nome: 'etiquetas trocadas', texto: doc('<w:p><w:r></w:p></w:r>'), esperado: null },
    { nome: 'cortado', texto: doc('<w:p><w:r>').slice(0, -20), esperado: null },
    { nome: 'comentário sem fim', texto: '<w:document><w:body><!-- a', esperado: null },
  ];
  for (const c of casos) assert.deepEqual(elementos(c.texto), c.esperado, c.nome);
});

test('o conteúdo do corpo vai do fim da etiqueta de abertura ao começo da de fechamento', () => {
  const texto = doc('\r\n<w:p/>\r\n');
  const r = trechosDosFilhos(texto, CAMINHO);
  assert.equal(texto.slice(r.inicio, r.fim), '\r\n<w:p/>\r\n');
  // The first body only (a file may carry a second one, which no reader takes).
  const dois = '<w:document><w:body><w:p>1</w:p></w:body><w:body><w:p>2</w:p></w:body></w:document>';
  assert.deepEqual(elementos(dois), ['p=<w:p>1</w:p>']);
});
