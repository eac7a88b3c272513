// Real office files that other people made, for the office tab's tests: where they are, which of them are damaged
// or locked, and their packages read part by part so a test can compare what a save kept.
//
// `make test` reads the sample committed in tests/office-reais/arquivos; `make test-longo` reads the whole set when
// QEL_CORPUS_OFFICE names its folder or when ../shared/corpus-office/arquivos exists beside the clone. Tests never
// write into either folder: `copiaTemporaria` gives a copy to save over.
import { readdir, readFile, mkdtemp, copyFile, chmod } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';

const RAIZ = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const AMOSTRA = path.join(RAIZ, 'tests', 'office-reais', 'arquivos');
// The whole set beside the clone, or beside the folder that holds the clone (a work tree in a folder of its own).
const CONJUNTO_INTEIRO = [path.resolve(RAIZ, '..', 'shared', 'corpus-office', 'arquivos'),
  path.resolve(RAIZ, '..', '..', 'shared', 'corpus-office', 'arquivos')].find((p) => existsSync(p));

export const longo = !!process.env.QEL_TESTES_LONGOS;

// The folder the tests read: a named one, the whole set in the long run when it is beside the clone, else the sample.
export function pastaDoCorpus() {
  if (process.env.QEL_CORPUS_OFFICE) return process.env.QEL_CORPUS_OFFICE;
  if (longo && CONJUNTO_INTEIRO) return CONJUNTO_INTEIRO;
  return AMOSTRA;
}

// Files that are damaged, hostile or locked, and how: 'truncado' (a zip cut short: no directory at its end),
// 'senha' (a password-protected package), 'bomba' (an XML entity bomb in a part), 'parte-corrompida' (a readable zip
// whose root relationships part is not XML), 'tamanhos-zerados' (a zip whose local headers give zero sizes, its
// directory the real ones: readable through the directory).
export const ESTRAGADOS = {
  'poi--poc-xmlbomb.xlsx': 'bomba',
  'poi--truncated62886.docx': 'truncado',
  'poi--xlsx-corrupted.xlsx': 'parte-corrompida',
  'poi--zero-length.docx': 'tamanhos-zerados',
  'poi--Divino_Revelado.pptx': 'truncado',
  'poi--bug53475-password-is-pass.docx': 'senha',
  'oxsdk--encrypted_pptx.pptx': 'senha',
};

// The corpus's files of one extension ('docx', 'xlsx', 'pptx'), sorted by name: {nome, caminho, estragado}, where
// `estragado` is the ESTRAGADOS kind or null.
export async function arquivosDoCorpus(extensao) {
  const pasta = pastaDoCorpus();
  const nomes = (await readdir(pasta)).filter((n) => n.toLowerCase().endsWith('.' + extensao)).sort();
  return nomes.map((nome) => ({ nome, caminho: path.join(pasta, nome), estragado: ESTRAGADOS[nome] ?? null }));
}

// Files of the whole set that tests always read, in `make test` too (they are not in the committed sample): each is
// looked for in the folder the tests read, then in the sample, then in the whole set beside the clone.
export const SEMPRE_LIDOS = ['tika--017097.docx', 'poi--drawing.docx', 'oxsdk--complex2010.docx',
  'poi--ComplexNumberedLists.docx', 'poi--stress011.docx'];

// One named file of the corpus, {nome, caminho, estragado}, wherever it is (see SEMPRE_LIDOS). A file that is in
// none of the folders fails the test that asks for it: a missing file is never a skipped test.
export function arquivoDoCorpus(nome) {
  const caminho = [pastaDoCorpus(), AMOSTRA, CONJUNTO_INTEIRO].filter(Boolean).map((p) => path.join(p, nome)).find((c) => existsSync(c));
  if (!caminho) {
    throw new Error(`${nome} não está no corpus (nem em ${pastaDoCorpus()}, nem na amostra, nem no conjunto inteiro ao lado do clone)`);
  }
  return { nome, caminho, estragado: ESTRAGADOS[nome] ?? null };
}

export const lerArquivo = (caminho) => readFile(caminho).then((b) => new Uint8Array(b.buffer, b.byteOffset, b.length));

// A writable copy of a corpus file in a fresh temporary folder (mode 0644, as a user's own file would be).
export async function copiaTemporaria(caminho) {
  const pasta = await mkdtemp(path.join(tmpdir(), 'qel-office-real-'));
  const destino = path.join(pasta, path.basename(caminho));
  await copyFile(caminho, destino);
  await chmod(destino, 0o644);
  return destino;
}

// A package's parts, name → bytes, in the package's own order. Fails on bytes that are not a zip.
export async function lerPartes(bytes) {
  const zip = await JSZip.loadAsync(bytes);
  const partes = new Map();
  for (const nome of Object.keys(zip.files)) {
    const f = zip.files[nome];
    if (!f.dir) partes.set(nome, await f.async('uint8array'));
  }
  return partes;
}

// A copy of a package's bytes with part `nome` damaged as a bad copy or a bad disk damages one: its size in the
// zip's directory one byte more than its data holds, so the zip reads and that part does not.
export function comParteDanificada(bytes, nome) {
  const b = Buffer.from(bytes);
  const fimDoDiretorio = b.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  let pos = b.readUInt32LE(fimDoDiretorio + 16);
  for (let n = b.readUInt16LE(fimDoDiretorio + 10); n > 0; n--) {
    const tamanhoDoNome = b.readUInt16LE(pos + 28);
    if (b.toString('utf8', pos + 46, pos + 46 + tamanhoDoNome) === nome) {
      b.writeUInt32LE(b.readUInt32LE(pos + 24) + 1, pos + 24);
      return new Uint8Array(b);
    }
    pos += 46 + tamanhoDoNome + b.readUInt16LE(pos + 30) + b.readUInt16LE(pos + 32);
  }
  throw new Error(`${nome} não está no pacote`);
}

export const textoDaParte = (partes, nome) => (partes.has(nome) ? new TextDecoder().decode(partes.get(nome)) : null);

// Words of a text as a multiset (word → count), split on white space; what a save must keep of a body's text.
export function palavras(texto) {
  const conta = new Map();
  for (const p of String(texto).split(/\s+/u)) if (p) conta.set(p, (conta.get(p) || 0) + 1);
  return conta;
}

// What two word multisets disagree on: [{palavra, antes, depois}], empty when they are equal.
export function diferencaDePalavras(antes, depois) {
  const r = [];
  for (const p of new Set([...antes.keys(), ...depois.keys()])) {
    const a = antes.get(p) || 0;
    const d = depois.get(p) || 0;
    if (a !== d) r.push({ palavra: p, antes: a, depois: d });
  }
  return r;
}
