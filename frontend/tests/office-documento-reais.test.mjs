// Real Word files that other people made (tests/office-reais and the named files of SEMPRE_LIDOS in `make test`, the
// whole corpus under QEL_TESTES_LONGOS), opened with the real editor in Chromium and saved twice. Saved without an
// edit, the package comes back with every part byte for byte, the body too. Saved after a word is typed into one
// paragraph, only the body part changes, and in it only the body element that holds that paragraph: every other
// element is the very text it was. Damaged and locked files give their notice and nothing is written. One page serves
// every file; each test says, for whoever reads the run, what each save changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, INSERIR } from './office-documento-pagina.mjs';
import {
  arquivosDoCorpus, arquivoDoCorpus, SEMPRE_LIDOS, lerArquivo, lerPartes, textoDaParte, palavras, diferencaDePalavras, longo,
} from './office-corpus.mjs';
import { problemasDoPacote, textoDoCorpo, diferencaDosElementos, elementosDoCorpo } from './office-documento-docx.mjs';

// Opening a body this large takes the editor's import tens of seconds (in pieces, the page answering meanwhile: see
// office-documento-longo): in `make test` such a file is read (its words and whitespace are checked by
// office-documento-regravar's own tests) but not round-tripped.
const CORPO_GRANDE = 2_000_000;

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// A word typed at the start of the first paragraph that has a letter (one outside tables first), or of the first
// paragraph of a table, or of the first paragraph, when none has: the document data changed as the editor changes it
// when a person types there.
const DIGITADA = 'Qelnovo';
const DIGITAR = `(dados) => {
  const corpo = dados.body;
  const fluxo = corpo.dataStream;
  const inicios = []; // {pos, fora (outside tables), letra}
  let profundidade = 0;
  let inicio = 0;
  for (let i = 0; i < fluxo.length; i++) {
    const c = fluxo[i];
    if (c === '\\u001a') profundidade++;
    else if (c === '\\u000f') profundidade--;
    if ('\\u001a\\u001b\\u001c\\u001d\\u000e\\u000f'.includes(c)) inicio = i + 1;
    else if (c === '\\r') {
      inicios.push({ pos: inicio, fora: profundidade === 0, letra: /\\p{L}/u.test(fluxo.slice(inicio, i)) });
      inicio = i + 1;
    }
  }
  // The editor's own empty paragraph stands before a table, outside it: a cell's paragraph is the file's.
  const alvo = inicios.find((p) => p.fora && p.letra) || inicios.find((p) => p.letra) || inicios.find((p) => !p.fora) || inicios[0];
  ${INSERIR}
  return inserir(dados, alvo.pos, '${DIGITADA} ');
}`;

// Opens `bytes` in the page's editor, types DIGITADA when `digitar`, and saves: {perdas, salvo (bytes)} or {erro,
// aviso}.
async function abrirESalvar(bytes, digitar = false) {
  const r = await pagina.evaluate(async ([b64, editar]) => {
    const dados = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const doc = await import('/office/documento/editor.js');
    const textoAntes = window.__qelTeste.texto();
    let aberto;
    try {
      aberto = await doc.abrirArquivo(dados, 'real.docx');
    } catch (e) {
      return { erro: e.message, nome: e.name, aviso: document.getElementById('aviso')?.textContent, mudou: window.__qelTeste.texto() !== textoAntes };
    }
    // eslint-disable-next-line no-new-func
    if (editar) doc.trocarDocumento(new Function(`return (${editar})`)()(doc.dadosAtuais()));
    const salvo = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < salvo.length; i += 0x8000) bin += String.fromCharCode(...salvo.subarray(i, i + 0x8000));
    return { perdas: aberto.perdas, salvo: btoa(bin) };
  }, [Buffer.from(bytes).toString('base64'), digitar ? DIGITAR : null]);
  if (r.salvo) r.salvo = new Uint8Array(Buffer.from(r.salvo, 'base64'));
  return r;
}

// The parts of two packages that differ (added, left out or changed), by name.
function partesMudadas(antes, depois) {
  const nomes = [...new Set([...antes.keys(), ...depois.keys()])];
  return nomes.filter((n) => !antes.has(n) || !depois.has(n) || !Buffer.from(antes.get(n)).equals(Buffer.from(depois.get(n))));
}

const NOTICIAS = {
  senha: /^O arquivo está protegido por senha\./,
  truncado: /^O arquivo está danificado:/,
};

// The corpus's Word files and the named ones that are always read.
const nomes = [...new Set([...(await arquivosDoCorpus('docx')).map((a) => a.nome),
  ...SEMPRE_LIDOS.filter((n) => n.endsWith('.docx'))])].sort();

test('há arquivos do Word no corpus', () => {
  assert.ok(nomes.length > 0);
});

for (const nome of nomes) {
  test(`${nome}: salvo sem mudança volta byte a byte; com uma palavra digitada, só muda o elemento dela`, async (t) => {
    const arquivo = arquivoDoCorpus(nome);
    const bytes = await lerArquivo(arquivo.caminho);
    if (NOTICIAS[arquivo.estragado]) {
      const r = await abrirESalvar(bytes);
      assert.equal(r.nome, 'ErroDePacote', r.erro);
      assert.match(r.aviso, NOTICIAS[arquivo.estragado]);
      assert.equal(r.aviso, r.erro); // the package's notice as it stands
      assert.equal(r.mudou, false);
      return;
    }
    const antes = await lerPartes(bytes);
    const corpoAntes = textoDaParte(antes, 'word/document.xml');
    if (!longo && corpoAntes.length > CORPO_GRANDE) {
      t.skip(`corpo de ${corpoAntes.length} bytes: só em QEL_TESTES_LONGOS`);
      return;
    }
    // Without an edit: every part as it was, in its order, nothing added or left out.
    const simples = await abrirESalvar(bytes);
    assert.ok(simples.salvo, simples.erro);
    for (const perda of simples.perdas) assert.equal(typeof perda, 'string');
    const depoisSimples = await lerPartes(simples.salvo);
    assert.deepEqual([...depoisSimples.keys()], [...antes.keys()]);
    assert.deepEqual(partesMudadas(antes, depoisSimples), []);

    // With a word typed: the body alone, and in it the one element that holds the paragraph.
    const editado = await abrirESalvar(bytes, true);
    assert.ok(editado.salvo, editado.erro);
    const depois = await lerPartes(editado.salvo);
    assert.deepEqual(partesMudadas(antes, depois), ['word/document.xml']);
    assert.deepEqual(problemasDoPacote(depois), problemasDoPacote(antes));
    const corpo = textoDaParte(depois, 'word/document.xml');
    const d = diferencaDosElementos(corpoAntes, corpo);
    assert.equal(d.entorno, true, 'o texto em volta dos elementos do corpo mudou');
    assert.deepEqual([d.novos, d.apagados], [[], []]);
    assert.equal(d.mudados.length, 1, `elementos mudados: ${d.mudados}`);
    assert.deepEqual(diferencaDePalavras(palavras(textoDoCorpo(corpoAntes)), palavras(textoDoCorpo(corpo))),
      [{ palavra: DIGITADA, antes: 0, depois: 1 }]);
    const elementos = elementosDoCorpo(corpo).elementos;
    const nomeDe = (xml) => /^<(?:[\w]+:)?(\w+)/.exec(xml)?.[1];
    t.diagnostic(`sem mudança: nenhuma parte mudou; digitado: word/document.xml, só o elemento ${d.mudados[0]} `
      + `(${nomeDe(elementos[d.mudados[0]])}) dos ${elementos.length} do corpo`);
  });
}
