// Our tokenizer.json reader (through ferramentas/qel-tokenizar) against the JavaScript tokenizer library, token
// for token, on the classifier's test tokenizer. The library does not cut long texts, so its side is cut the way
// the classifier asks (the content to 64 minus the special tokens, from the end).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { Tokenizer } from '@huggingface/tokenizers';

const ferramenta = process.env.QEL_TOKENIZAR;
const pasta = process.env.QEL_MODELO_CLASSIFICADOR;
const MAX = 64;

const textos = [
  'o que é uma maçã?',
  'Qual é a CAPITAL do Brasil',              // capitals outside the training text
  'AÇÃO, ÔNIBUS, CORAÇÃO',                    // upper-case accents
  'açúcar café feijão pão',                   // accents
  'e\u0301 composto',                         // a combining accent (NFKC composes it)
  'ﬁm da ﬁla',                                // a ligature the normalisation map unfolds
  '１２３ números largos e 2,5% e 1500',       // digits, wide digits
  'emoji 😀 no meio 🎉🎉 e no fim 🙂',          // unknown characters, a run of two
  '   espaços   repetidos\tcom tab\ne quebra  ',
  'sem\u00a0quebra\u2003em\u3000branco',        // other white space
  'controle\u0007\u001fno meio',
  '<mask> máscara e <s> literal',             // special tokens written in the text
  '',
  '   \t\n  ',                                 // blanks only
  'Ações da bolsa sobem 2,5% após anúncio do governo '.repeat(30),  // long: cut to 64
  'x'.repeat(300),
];

function nossos(lista) {
  const saida = execFileSync(ferramenta, [path.join(pasta, 'tokenizer.json'), String(MAX)], {
    input: JSON.stringify(lista),
  });
  return JSON.parse(saida.toString('utf8'));
}

test('o leitor concorda com a biblioteca de referência', () => {
  assert.ok(ferramenta && pasta, 'QEL_TOKENIZAR e QEL_MODELO_CLASSIFICADOR');
  const json = JSON.parse(readFileSync(path.join(pasta, 'tokenizer.json'), 'utf8'));
  const referencia = new Tokenizer(json, {});
  const nossa = nossos(textos);
  assert.equal(nossa.length, textos.length);
  textos.forEach((texto, i) => {
    const conteudo = referencia.encode(texto, { add_special_tokens: false }).ids.slice(0, MAX - 2);
    const esperado = [0, ...conteudo, 2];
    assert.deepEqual(nossa[i], esperado, `texto ${i}: ${JSON.stringify(texto.slice(0, 60))}`);
  });
});

test('um texto longo chega a exatamente 64 tokens', () => {
  const [ids] = nossos(['palavra '.repeat(500)]);
  assert.equal(ids.length, MAX);
  assert.equal(ids[0], 0);
  assert.equal(ids[MAX - 1], 2);
});
