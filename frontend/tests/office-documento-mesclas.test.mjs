// Table edits on a Word table with merges across columns and down rows (Chromium, the real editor): each edit is
// made through the editor's own commands, as the toolbar and the context menu run them, on the table as the editor
// usually holds it (with its covered cells) and as a long table is given to it (without them, see compactarMesclas);
// the saved body must be the same both ways, every row must fill the table's grid, and every text must be in its
// cell. Column edits, which the editor makes by cell index and not by grid column, are refused in such a table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import { lerPartes, textoDaParte, longo } from './office-corpus.mjs';
import { problemasDoPacote, textoDoCorpo } from './office-documento-docx.mjs';

let servidor;
let navegador;
let pagina;
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const tc = (texto, { vao = 1, vmerge = null } = {}) => `<w:tc><w:tcPr>${vao > 1 ? `<w:gridSpan w:val="${vao}"/>` : ''}`
  + `${vmerge === 'inicio' ? '<w:vMerge w:val="restart"/>' : vmerge ? '<w:vMerge/>' : ''}</w:tcPr>`
  + `<w:p>${texto ? `<w:r><w:t>${texto}</w:t></w:r>` : ''}</w:p></w:tc>`;
const grade = (n) => `<w:tblGrid>${'<w:gridCol w:w="2000"/>'.repeat(n)}</w:tblGrid>`;
// Merges across two, three and two columns (first, last and middle places of their rows) and one down two rows.
const MESCLADA = `<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>${grade(4)}`
  + `<w:tr>${tc('a0', { vao: 2 })}${tc('b0')}${tc('c0')}</w:tr>`
  + `<w:tr>${tc('d1')}${tc('e1', { vao: 3 })}</w:tr>`
  + `<w:tr>${tc('f2', { vmerge: 'inicio' })}${tc('g2')}${tc('h2', { vao: 2 })}</w:tr>`
  + `<w:tr>${tc('', { vmerge: 'continua' })}${tc('i3')}${tc('j3')}${tc('k3')}</w:tr>`
  + `<w:tr>${tc('l4')}${tc('m4')}${tc('n4')}${tc('o4')}</w:tr></w:tbl>`;
const SIMPLES = `<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>${grade(2)}`
  + `<w:tr>${tc('p0')}${tc('q0')}</w:tr><w:tr>${tc('r1')}${tc('s1')}</w:tr></w:tbl>`;
const p = (t) => `<w:p><w:r><w:t>${t}</w:t></w:r></w:p>`;

async function pacote(corpo) {
  const zip = new JSZip();
  zip.file('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
    + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>');
  zip.file('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    + '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document ${NS}><w:body>${corpo}<w:sectPr/></w:body></w:document>`);
  return zip.generateAsync({ type: 'uint8array' });
}

// Opens the file with the given bound for compactarMesclas (0: every table with a merge goes to the editor without
// its covered cells; Infinity: none), makes each edit ({comando, em: the text of the cell the caret is put in, or
// digitar: a text typed at the start of that cell}), saves, and gives the notice shown, how many of the editor's
// table records lack cells, and the saved package.
async function editarESalvar(bytes, custo, edicoes) {
  const r = await noEditor(pagina, async ({ doc }, [b64, custo, edicoes]) => {
    const espera = (ms) => new Promise((ok) => setTimeout(ok, ms));
    await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'teste.docx', { custoDasMesclas: custo });
    for (let k = 0; k < 200 && !doc.estadoDoLeiaute().completo; k++) await espera(25);
    const dados = doc.dadosAtuais();
    const compactas = Object.values(dados.tableSource || {}).filter((t) => t.tableRows.some((l) => l.tableCells.length < t.tableColumns.length)).length;
    const caixa = () => document.getElementById('aviso');
    if (caixa()) caixa().textContent = '';
    for (const e of edicoes) {
      const em = window.__qelTeste.texto().indexOf(e.em);
      if (em < 0) throw new Error(`sem ${e.em}`);
      if (e.digitar) {
        await window.__qelTeste.comando('doc.command.insert-text', em, em, {
          unitId: doc.dadosAtuais().id, body: { dataStream: e.digitar }, range: { startOffset: em, endOffset: em, collapsed: true }, segmentId: '',
        });
      } else {
        await window.__qelTeste.comando(e.comando, em).catch(() => false);
      }
      await espera(50);
    }
    const aviso = caixa()?.textContent || '';
    const salvo = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < salvo.length; i += 0x8000) bin += String.fromCharCode(...salvo.subarray(i, i + 0x8000));
    return { aviso, compactas, salvo: btoa(bin) };
  }, [Buffer.from(bytes).toString('base64'), custo, edicoes]);
  return { ...r, partes: await lerPartes(Buffer.from(r.salvo, 'base64')) };
}

// The tables of a saved body: the number of grid columns and, per row, each cell as its text, "*n" for a span of
// n grid columns, "^" for the start of a merge down and "|" for its continuation (`linhas`), and as its text and span
// alone (`celulas`).
function tabelas(xml) {
  return [...xml.matchAll(/<w:tbl>[\s\S]*?<\/w:tbl>/g)].map(([tbl]) => {
    const celulas = [...tbl.matchAll(/<w:tr[ >][\s\S]*?<\/w:tr>/g)].map(([tr]) => [...tr.matchAll(/<w:tc>[\s\S]*?<\/w:tc>/g)].map(([c]) => ({
      texto: [...c.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => m[1]).join(''),
      vao: Number(/<w:gridSpan w:val="(\d+)"/.exec(c)?.[1] || 1),
      abaixo: /<w:vMerge w:val="restart"\/>/.test(c) ? '^' : /<w:vMerge\/>/.test(c) ? '|' : '',
    })));
    return {
      grade: /<w:tblGrid>([\s\S]*?)<\/w:tblGrid>/.exec(tbl)[1],
      colunas: (tbl.match(/<w:gridCol\b/g) || []).length,
      celulas,
      linhas: celulas.map((l) => l.map((c) => c.texto + (c.vao > 1 ? `*${c.vao}` : '') + c.abaixo)),
    };
  });
}

// Every row fills the grid, and the grid holds its columns and nothing else.
function gradeInteira(t, quem) {
  assert.match(t.grade, /^(<w:gridCol w:w="\d+"\/>)+$/, quem);
  t.celulas.forEach((l, r) => assert.equal(l.reduce((n, c) => n + c.vao, 0), t.colunas, `${quem}: linha ${r}`));
}

const ORIGINAL = [['a0*2', 'b0', 'c0'], ['d1', 'e1*3'], ['f2^', 'g2', 'h2*2'], ['|', 'i3', 'j3', 'k3'], ['l4', 'm4', 'n4', 'o4']];
const RECUSA = /Esta tabela tem células mescladas na horizontal: não dá para inserir ou apagar colunas nela aqui/;

// A table whose shape changed is written with plain cells (its merges are not kept: each merged range's text stays
// in its first cell, the cells it covered empty), so every row still fills the grid.
const CASOS = [
  { nome: 'sem mudança', edicoes: [], mesclada: ORIGINAL },
  {
    nome: 'texto digitado à direita e abaixo das mesclas',
    edicoes: [{ digitar: 'X', em: 'b0' }, { digitar: 'Y', em: 'k3' }, { digitar: 'Z', em: 'h2' }],
    mesclada: [['a0*2', 'Xb0', 'c0'], ['d1', 'e1*3'], ['f2^', 'g2', 'Zh2*2'], ['|', 'i3', 'j3', 'Yk3'], ['l4', 'm4', 'n4', 'o4']],
  },
  {
    nome: 'linha inserida acima de uma linha com mescla',
    igual: false, // the editor's new row there has the cells of the row it copies: the cells it lacks are written empty
    edicoes: [{ comando: 'doc.command.table-insert-row-above', em: 'g2' }],
    mesclada: [['a0', '', 'b0', 'c0'], ['d1', 'e1', '', ''], ['', '', '', ''], ['f2', 'g2', 'h2', ''], ['', 'i3', 'j3', 'k3'], ['l4', 'm4', 'n4', 'o4']],
  },
  {
    nome: 'linha inserida abaixo de uma linha com mescla',
    igual: false, // the editor's new row there has the cells of the row it copies: the cells it lacks are written empty
    edicoes: [{ comando: 'doc.command.table-insert-row-bellow', em: 'e1' }],
    mesclada: [['a0', '', 'b0', 'c0'], ['d1', 'e1', '', ''], ['', '', '', ''], ['f2', 'g2', 'h2', ''], ['', 'i3', 'j3', 'k3'], ['l4', 'm4', 'n4', 'o4']],
  },
  {
    nome: 'linha com mescla apagada',
    edicoes: [{ comando: 'doc.table.delete-rows', em: 'e1' }],
    mesclada: [['a0', '', 'b0', 'c0'], ['f2', 'g2', 'h2', ''], ['', 'i3', 'j3', 'k3'], ['l4', 'm4', 'n4', 'o4']],
  },
  ...[['coluna inserida à esquerda', 'doc.command.table-insert-column-left', 'g2'],
    ['coluna inserida à direita', 'doc.command.table-insert-column-right', 'b0'],
    ['coluna apagada', 'doc.table.delete-columns', 'b0']].map(([nome, comando, em]) => ({
    nome: `${nome} (recusada)`, edicoes: [{ comando, em }], mesclada: ORIGINAL, recusa: true,
  })),
  {
    nome: 'coluna inserida numa tabela sem mesclas, ao lado',
    edicoes: [{ comando: 'doc.command.table-insert-column-right', em: 'p0' }],
    mesclada: ORIGINAL, simples: [['p0', '', 'q0'], ['r1', '', 's1']],
  },
  { nome: 'tabela apagada', edicoes: [{ comando: 'doc.table.delete-table', em: 'b0' }], mesclada: null },
];

test('editar uma tabela com mesclas dá o mesmo arquivo com e sem as células cobertas no editor, com a grade inteira', async () => {
  const bytes = await pacote(`${p('antes')}${MESCLADA}${p('entre')}${SIMPLES}${p('depois')}`);
  for (const caso of CASOS) {
    const [normal, compacta] = [await editarESalvar(bytes, Infinity, caso.edicoes), await editarESalvar(bytes, 0, caso.edicoes)];
    const quem = caso.nome;
    assert.equal(normal.compactas, 0, quem);
    assert.equal(compacta.compactas, 1, quem);
    const corpo = textoDaParte(compacta.partes, 'word/document.xml');
    const corpoNormal = textoDaParte(normal.partes, 'word/document.xml');
    if (caso.igual === false) {
      assert.deepEqual(tabelas(corpo), tabelas(corpoNormal), `${quem}: com e sem as células cobertas`);
    } else assert.equal(corpo, corpoNormal, `${quem}: com e sem as células cobertas`);
    assert.deepEqual(problemasDoPacote(compacta.partes), [], quem);
    for (const t of ['antes', 'entre', 'depois']) assert.ok(corpo.includes(`>${t}<`), `${quem}: ${t}`);
    const ts = tabelas(corpo);
    assert.equal(ts.length, caso.mesclada ? 2 : 1, quem);
    if (caso.mesclada) assert.deepEqual(ts[0].linhas, caso.mesclada, quem);
    assert.deepEqual(ts.at(-1).linhas, caso.simples || [['p0', 'q0'], ['r1', 's1']], quem);
    for (const t of ts) gradeInteira(t, quem);
    if (caso.recusa) {
      assert.match(compacta.aviso, RECUSA, quem);
      assert.match(normal.aviso, RECUSA, quem);
    } else assert.doesNotMatch(compacta.aviso, RECUSA, quem);
  }
});

// The corpus's long file (forms of hundreds of rows on a 63-column grid) is given to the editor without its covered
// cells by the bound as it stands; opening and laying it out takes over a minute, so this runs in the long run only.
const LONGO = fileURLToPath(new URL('../../tests/office-reais/arquivos/poi--bug65649.docx', import.meta.url));

test('no arquivo longo real, uma linha inserida e um texto digitado à direita de uma mescla deixam a tabela inteira', async (t) => {
  if (!longo) { t.skip('abrir e montar o arquivo leva mais de um minuto: só em QEL_TESTES_LONGOS'); return; }
  const bytes = await readFile(LONGO);
  const r = await noEditor(pagina, async ({ doc, blocos }, b64) => {
    const espera = (ms) => new Promise((ok) => setTimeout(ok, ms));
    await doc.abrirArquivo(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), 'longo.docx');
    const dados = doc.dadosAtuais();
    const fluxo = dados.body.dataStream;
    // The first table given without its covered cells, and in it the first cell with a text of its own that comes
    // right after a merge across columns.
    let alvo = null;
    for (const tab of dados.body.tables) {
      const fonte = dados.tableSource[tab.tableId];
      if (!fonte.tableRows.some((l) => l.tableCells.length < fonte.tableColumns.length)) continue;
      let r = -1;
      let k = -1;
      let profundidade = 0;
      for (let i = tab.startIndex; i <= tab.endIndex && !alvo; i++) {
        const c = fluxo[i];
        if (c === blocos.MARCA.TABELA_INICIO) profundidade++;
        else if (c === blocos.MARCA.TABELA_FIM) profundidade--;
        else if (profundidade !== 1) continue;
        else if (c === blocos.MARCA.LINHA_INICIO) { r++; k = -1; } else if (c === blocos.MARCA.CELULA_INICIO) {
          k++;
          const antes = fonte.tableRows[r].tableCells[k - 1];
          const fim = fluxo.indexOf(blocos.MARCA.CELULA_FIM, i);
          const texto = fluxo.slice(i + 1, fim).replace(/[\u0000-\u001f\u200b]/g, '');
          if (Number(antes?.columnSpan) > 1 && texto.length >= 3 && fluxo.indexOf(texto) === fluxo.lastIndexOf(texto)) alvo = { i: i + 1, texto };
        }
      }
      if (alvo) break;
    }
    if (!alvo) return { alvo };
    const caixa = () => document.getElementById('aviso');
    // The editor puts the caret only on a page it has laid out.
    while (!doc.estadoDoLeiaute().completo) await espera(200);
    await window.__qelTeste.comando('doc.command.table-insert-row-bellow', alvo.i);
    await espera(50);
    await window.__qelTeste.comando('doc.command.table-insert-column-left', alvo.i).catch(() => false);
    const aviso = caixa()?.textContent || '';
    const em = window.__qelTeste.texto().indexOf(alvo.texto);
    await window.__qelTeste.comando('doc.command.insert-text', em, em, {
      unitId: doc.dadosAtuais().id, body: { dataStream: 'Qelnovo' }, range: { startOffset: em, endOffset: em, collapsed: true }, segmentId: '',
    });
    await espera(50);
    const salvo = await window.__qelTeste.exportar();
    let bin = '';
    for (let i = 0; i < salvo.length; i += 0x8000) bin += String.fromCharCode(...salvo.subarray(i, i + 0x8000));
    return { alvo, aviso, salvo: btoa(bin) };
  }, bytes.toString('base64'));
  assert.ok(r.alvo, 'nenhuma célula depois de uma mescla numa tabela compactada');
  assert.match(r.aviso, RECUSA);
  const antes = textoDaParte(await lerPartes(bytes), 'word/document.xml');
  const depois = textoDaParte(await lerPartes(Buffer.from(r.salvo, 'base64')), 'word/document.xml');
  // The edited table: the outermost one that holds the typed text.
  const tabelaEm = (xml, pos) => {
    let nivel = 0;
    let inicio = -1;
    for (const m of xml.matchAll(/<w:tbl>|<\/w:tbl>/g)) {
      if (m[0] === '<w:tbl>') { if (nivel++ === 0) inicio = m.index; continue; }
      if (--nivel === 0 && inicio <= pos && pos < m.index) return [inicio, m.index + m[0].length];
    }
    return [-1, -1];
  };
  const [d0, d1] = tabelaEm(depois, depois.indexOf('Qelnovo'));
  const [a0, a1] = tabelaEm(antes, antes.indexOf(r.alvo.texto));
  assert.ok(d0 >= 0 && a0 >= 0);
  // What lies outside the table reads as it did.
  assert.equal(textoDoCorpo(depois.slice(0, d0)), textoDoCorpo(antes.slice(0, a0)));
  assert.equal(textoDoCorpo(depois.slice(d1)), textoDoCorpo(antes.slice(a1)));
  // The table: one row more, every row filling its grid, every text of its cells kept, in the same order.
  const [tabela] = tabelas(depois.slice(d0, d1));
  const [original] = tabelas(antes.slice(a0, a1));
  assert.equal(tabela.linhas.length, original.linhas.length + 1);
  gradeInteira(tabela, 'a tabela mudada');
  const textos = (t) => t.celulas.flat().map((c) => c.texto).filter(Boolean);
  assert.deepEqual(textos(tabela), textos(original).map((c) => (c === r.alvo.texto ? `Qelnovo${c}` : c)));
});
