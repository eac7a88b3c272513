// Office packages as users bring them: real files open, damaged and locked ones give a sentence a person
// understands (never the zip library's English), and a package written back keeps every untouched part byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { abrirPacote, regravarPacote, ErroDePacote, SEM_TIPOS, textoDaParte } from '../office/comum/pacote.js';
import { arquivosDoCorpus, lerArquivo, lerPartes, comParteDanificada } from './office-corpus.mjs';

const TIPO = { docx: 'doc', xlsx: 'planilha', pptx: 'apresentacao' };
const AVISO = {
  senha: /^O arquivo está protegido por senha\./,
  truncado: /^O arquivo está danificado/,
};

const todos = async () => (await Promise.all(Object.keys(TIPO).map(async (ext) =>
  (await arquivosDoCorpus(ext)).map((a) => ({ ...a, tipo: TIPO[ext] }))))).flat();

test('cada arquivo do corpus sem pacote legível, ou com senha, dá o seu aviso em português', async () => {
  for (const a of (await todos()).filter((x) => AVISO[x.estragado])) {
    const bytes = await lerArquivo(a.caminho);
    await assert.rejects(abrirPacote(JSZip, bytes, a.tipo), (e) => {
      assert.ok(e instanceof ErroDePacote, a.nome);
      assert.match(e.message, AVISO[a.estragado], a.nome);
      assert.doesNotMatch(e.message, /zip|central directory|Corrupted/i, a.nome);
      return true;
    });
  }
});

test('uma parte danificada, em qualquer dos três tipos, dá o aviso em português ao abrir, não o texto da biblioteca', async () => {
  for (const ext of Object.keys(TIPO)) {
    const [a] = (await arquivosDoCorpus(ext)).filter((x) => !x.estragado);
    const bytes = await lerArquivo(a.caminho);
    // The main part, which every reader reads, and the last part of the package, which none reads to open it (a
    // save reads it).
    const nomes = [...(await lerPartes(bytes)).keys()];
    const principal = { docx: 'word/document.xml', xlsx: 'xl/workbook.xml', pptx: 'ppt/presentation.xml' }[ext];
    for (const parte of [principal, nomes.at(-1)]) {
      await assert.rejects(abrirPacote(JSZip, comParteDanificada(bytes, parte), TIPO[ext]), (e) => {
        assert.ok(e instanceof ErroDePacote, `${a.nome}: ${parte}`);
        assert.equal(e.message, 'O arquivo está danificado: o pacote está incompleto ou corrompido e não dá para ler.', `${a.nome}: ${parte}`);
        return true;
      });
    }
  }
});

test('um arquivo vazio, um de outro tipo e um formato antigo sem senha têm avisos próprios', async () => {
  await assert.rejects(abrirPacote(JSZip, new Uint8Array(0), 'doc'), { message: 'O arquivo está vazio.' });
  await assert.rejects(abrirPacote(JSZip, new TextEncoder().encode('<html></html>'), 'apresentacao'),
    { message: /^O arquivo não é uma? apresentação do PowerPoint/ });
  const cfb = new Uint8Array(1024);
  cfb.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  await assert.rejects(abrirPacote(JSZip, cfb, 'planilha'), { message: /formato antigo do Office/ });
});

// Regression: a deck without the list was opened as a whole one, and a save wrote it back still without the list.
test('um pacote sem a lista de tipos das partes é recusado com a mesma frase nos três tipos', async () => {
  for (const ext of Object.keys(TIPO)) {
    const [a] = (await arquivosDoCorpus(ext)).filter((x) => !x.estragado);
    const zip = await JSZip.loadAsync(await lerArquivo(a.caminho));
    zip.remove('[Content_Types].xml');
    const sem = await zip.generateAsync({ type: 'uint8array' });
    await assert.rejects(abrirPacote(JSZip, sem, TIPO[ext]), (e) => {
      assert.ok(e instanceof ErroDePacote, a.nome);
      assert.equal(e.message, SEM_TIPOS, a.nome);
      return true;
    });
  }
});

test('regravar sem trocas, ou com trocas iguais às partes, dá os próprios bytes do arquivo', async () => {
  for (const a of (await todos()).filter((x) => !AVISO[x.estragado])) {
    const bytes = await lerArquivo(a.caminho);
    const zip = await abrirPacote(JSZip, bytes, a.tipo);
    const [primeira] = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
    for (const trocas of [{}, { [primeira]: await zip.files[primeira].async('uint8array') }]) {
      assert.ok(Buffer.from(await regravarPacote(JSZip, zip, trocas)).equals(Buffer.from(bytes)), `${a.nome}: ${Object.keys(trocas)}`);
    }
  }
});

test('uma parte grande igual à do arquivo conta como a mesma, também com um caractere fora do plano básico na divisa das fatias', async () => {
  const texto = `<a>${'x'.repeat((1 << 20) - 4)}\u{1F600}${'y'.repeat(1000)}</a>`;
  // Written as its UTF-8 bytes, and dated long ago, so a package written anew is told from the file's own bytes.
  const zip = new JSZip();
  const antigo = { date: new Date(2020, 0, 1) };
  zip.file('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>', antigo);
  zip.file('word/document.xml', new TextEncoder().encode(texto), antigo);
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  const aberto = await abrirPacote(JSZip, bytes, 'doc');
  const casos = [
    [texto, true], [texto.replace('\u{1F600}', '\u{1F601}'), false], [texto + ' ', false], [texto.slice(0, -1), false],
    [new TextEncoder().encode(texto), true],
  ];
  for (const [conteudo, igual] of casos) {
    const novo = await regravarPacote(JSZip, aberto, { 'word/document.xml': conteudo });
    assert.equal(Buffer.from(novo).equals(Buffer.from(bytes)), igual, `${typeof conteudo} de ${conteudo.length}`);
    // Regression: a text written anew had a character outside the basic plane at the zip library's 1 MiB step
    // turned into two replacement characters.
    const escrito = new TextDecoder().decode((await lerPartes(novo)).get('word/document.xml'));
    assert.equal(escrito, typeof conteudo === 'string' ? conteudo : texto, `${typeof conteudo} de ${conteudo.length}`);
  }
});

test('regravar de novo com as mesmas trocas dá os mesmos bytes; uma parte que começava com a marca de ordem de bytes a mantém', async () => {
  const comMarca = new JSZip();
  comMarca.file('[Content_Types].xml', '\ufeff<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>');
  comMarca.file('word/document.xml', '\ufeff<?xml version="1.0"?><w:document/>');
  const zip = await abrirPacote(JSZip, await comMarca.generateAsync({ type: 'uint8array' }), 'doc');
  // Read as the editors read the parts they write again.
  assert.equal(await textoDaParte(zip.file('word/document.xml')), '<?xml version="1.0"?><w:document/>');
  const trocas = { 'word/document.xml': '<?xml version="1.0"?><w:document><w:body/></w:document>', 'word/nova.xml': '<nova/>' };
  // The second save a minute later by the clock (the zip's dates have a two-second step).
  const DataReal = Date;
  let adiante = 0;
  globalThis.Date = class extends DataReal {
    constructor(...a) { super(...(a.length ? a : [DataReal.now() + adiante])); }
    static now() { return DataReal.now() + adiante; }
  };
  let um;
  let dois;
  try {
    um = await regravarPacote(JSZip, zip, trocas);
    adiante = 60_000;
    dois = await regravarPacote(JSZip, zip, trocas);
  } finally {
    globalThis.Date = DataReal;
  }
  assert.ok(Buffer.from(um).equals(Buffer.from(dois)));
  const partes = await lerPartes(um);
  assert.deepEqual([...partes.get('word/document.xml').subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.equal(new TextDecoder().decode(partes.get('word/document.xml')), trocas['word/document.xml']);
  assert.equal(new TextDecoder().decode(partes.get('word/nova.xml')), '<nova/>');
});

test('regravar com uma parte mudada mantém cada outra parte de cada arquivo legível, byte a byte e na mesma ordem', async () => {
  for (const a of (await todos()).filter((x) => !AVISO[x.estragado])) {
    const bytes = await lerArquivo(a.caminho);
    const antes = await lerPartes(bytes);
    const zip = await abrirPacote(JSZip, bytes, a.tipo);
    // Written anew from the parts (a change to one), every other part passes byte for byte.
    const [primeira] = Object.keys(zip.files).filter((n) => !zip.files[n].dir);
    const novo = await regravarPacote(JSZip, zip, { [primeira]: new Uint8Array([...await zip.files[primeira].async('uint8array'), 0x20]) });
    const depois = await lerPartes(novo);
    assert.deepEqual([...depois.keys()], [...antes.keys()], a.nome);
    // Folder entries are no parts: the package keeps the ones it had and gains none.
    const entradas = Object.keys((await JSZip.loadAsync(novo)).files);
    assert.deepEqual(entradas.filter((n) => n.endsWith('/')), Object.keys(zip.files).filter((n) => n.endsWith('/')), a.nome);
    for (const [nome, conteudo] of antes) if (nome !== primeira) assert.ok(Buffer.from(depois.get(nome)).equals(Buffer.from(conteudo)), `${a.nome}: ${nome}`);
  }
});

test('regravar troca, acrescenta e tira só as partes pedidas', async () => {
  const [a] = await arquivosDoCorpus('docx');
  const zip = await abrirPacote(JSZip, await lerArquivo(a.caminho), 'doc');
  const antes = await lerPartes(await lerArquivo(a.caminho));
  const depois = await lerPartes(await regravarPacote(JSZip, zip, {
    'word/document.xml': '<novo/>', 'docProps/app.xml': null, 'word/nova.xml': new Uint8Array([1, 2]),
  }));
  assert.equal(new TextDecoder().decode(depois.get('word/document.xml')), '<novo/>');
  assert.equal(depois.has('docProps/app.xml'), false);
  assert.deepEqual([...depois.get('word/nova.xml')], [1, 2]);
  for (const nome of antes.keys()) {
    if (nome === 'word/document.xml' || nome === 'docProps/app.xml') continue;
    assert.ok(Buffer.from(depois.get(nome)).equals(Buffer.from(antes.get(nome))), nome);
  }
});
