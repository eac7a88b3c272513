// Table edits on a Word table with merges across columns and down rows (Chromium, the real editor): each edit is
// made through the editor's own commands, as the toolbar and the context menu run them, on the table as the editor
// usually holds it (with its covered cells) and as a long table is given to it (without them, see compactarMesclas);
// the saved body must be the same both ways, every row must fill the table's grid, and every text must be in its
// cell. Column edits, which the editor makes by cell index and not by grid column, are refused in such a table.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import { lerPartes, textoDaParte } from './office-corpus.mjs';
import { problemasDoPacote } from './office-documento-docx.mjs';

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
// n grid columns, "^" for the start of a merge down and "|" for its continuation.
function tabelas(xml) {
  return [...xml.matchAll(/<w:tbl>[\s\S]*?<\/w:tbl>/g)].map(([tbl]) => ({
    grade: /<w:tblGrid>([\s\S]*?)<\/w:tblGrid>/.exec(tbl)[1],
    colunas: (tbl.match(/<w:gridCol\b/g) || []).length,
    linhas: [...tbl.matchAll(/<w:tr[ >][\s\S]*?<\/w:tr>/g)].map(([tr]) => [...tr.matchAll(/<w:tc>[\s\S]*?<\/w:tc>/g)].map(([c]) => {
      const vao = Number(/<w:gridSpan w:val="(\d+)"/.exec(c)?.[1] || 1);
      const abaixo = /<w:vMerge w:val="restart"\/>/.test(c) ? '^' : /<w:vMerge\/>/.test(c) ? '|' : '';
      return [...c.matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => m[1]).join('') + (vao > 1 ? `*${vao}` : '') + abaixo;
    })),
  }));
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
    for (const t of ts) {
      // Every row fills the grid, and the grid holds its columns and nothing else.
      assert.match(t.grade, /^(<w:gridCol w:w="\d+"\/>)+$/, quem);
      for (const l of t.linhas) assert.equal(l.reduce((n, c) => n + Number(/\*(\d+)/.exec(c)?.[1] || 1), 0), t.colunas, `${quem}: ${l}`);
    }
    if (caso.recusa) {
      assert.match(compacta.aviso, RECUSA, quem);
      assert.match(normal.aviso, RECUSA, quem);
    } else assert.doesNotMatch(compacta.aviso, RECUSA, quem);
  }
});
