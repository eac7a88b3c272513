// The document editor of the office page, in Chromium: the block list read from the editor's data, the AI state,
// the state of a document too large to go whole, every AI action kind applied (and undone), building from a recipe,
// and printing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirDocumento, noEditor } from './office-documento-pagina.mjs';
import { PONTE } from './office-pagina.mjs';

let servidor;
let navegador;
let pagina; // one page for the cases that start from a document of their own
before(async () => {
  servidor = await servirFrontend();
  navegador = await abrirNavegador();
  pagina = await abrirDocumento(navegador, servidor);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const BASE = '<h1>Título</h1><p>Olá <b>mundo</b> <i>lindo</i></p>'
  + '<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td><p>d1</p><p>d2</p></td></tr></table>'
  + '<ul><li>um</li><li>dois</li></ul><ol><li>n1</li></ol><p>fim</p>';

const estadoDe = (html) => noEditor(pagina, ({ doc }, h) => {
  window.__qelTeste.html(h);
  return doc.estado();
}, html);

test('o estado numera os blocos de cima e lê cada tabela como células e linhas', async () => {
  const estado = await estadoDe(BASE);
  assert.deepEqual(estado.paragrafos, [
    { i: 0, estilo: 'titulo1', texto: 'Título' },
    { i: 1, estilo: 'normal', texto: 'Olá mundo lindo' },
    { i: 2, estilo: 'tabela', texto: 'a | b / c | d1 d2' },
    { i: 3, estilo: 'lista', texto: 'um' },
    { i: 4, estilo: 'lista', texto: 'dois' },
    { i: 5, estilo: 'lista_numerada', texto: 'n1' },
    { i: 6, estilo: 'normal', texto: 'fim' },
  ]);
});

test('os estilos nomeados do editor viram os nomes do estado', async () => {
  const casos = [
    { namedStyleType: 2, esperado: 'titulo1' }, // title
    { namedStyleType: 4, esperado: 'titulo1' },
    { namedStyleType: 3, esperado: 'titulo2' }, // subtitle
    { namedStyleType: 5, esperado: 'titulo2' },
    { namedStyleType: 6, esperado: 'titulo3' },
    { namedStyleType: 7, esperado: 'titulo3' },
    { namedStyleType: 8, esperado: 'titulo3' },
    { namedStyleType: 1, esperado: 'normal' },
    { namedStyleType: undefined, esperado: 'normal' },
    { namedStyleType: 4, lista: { listType: 'BULLET_LIST' }, esperado: 'lista' }, // a list wins over the heading
    { lista: { listType: 'ORDER_LIST' }, esperado: 'lista_numerada' },
    { lista: { listType: 'decimal' }, esperado: 'lista_numerada' },
    { lista: { listType: 'UPPER_ROMAN_NUMBER' }, esperado: 'lista_numerada' },
    { lista: { listType: 'CHECK_LIST' }, esperado: 'lista' },
  ];
  const obtidos = await noEditor(pagina, ({ blocos }, cs) => cs.map((c) => blocos.estiloParaIa({
    tipo: 'p', pedacos: [], estilo: { namedStyleType: c.namedStyleType }, lista: c.lista || null,
  })), casos);
  assert.deepEqual(obtidos, casos.map((c) => c.esperado));
});

test('o texto de uma tabela no estado para em 400 caracteres', async () => {
  const longo = 'x'.repeat(300);
  const estado = await estadoDe(`<table><tr><td>${longo}</td><td>${longo}</td></tr></table><p>depois</p>`);
  // The editor never starts a document with a table: an empty paragraph stands before it.
  assert.deepEqual(estado.paragrafos, [
    { i: 0, estilo: 'normal', texto: '' },
    { i: 1, estilo: 'tabela', texto: `${longo} | ${'x'.repeat(97)}` },
    { i: 2, estilo: 'normal', texto: 'depois' },
  ]);
});

test('o estado de um documento grande cabe no pedido: textos cortados, e um documento longo vai em parte com os números do inteiro', async () => {
  const casos = [
    { nome: 'pequeno', blocos: 3, letras: 20, todos: true, cortados: false },
    { nome: 'textos longos', blocos: 60, letras: 4000, todos: true, cortados: true },
    { nome: 'muitos blocos', blocos: 20000, letras: 120, todos: false, cortados: true },
  ];
  const r = await noEditor(pagina, ({ blocos: b }, cs) => cs.map((c) => {
    // Two-byte letters, so bytes and characters differ.
    const lista = Array.from({ length: c.blocos }, (_, k) => ({
      tipo: 'p', pedacos: [{ texto: `${k}:` + 'ação '.repeat(Math.ceil(c.letras / 5)).slice(0, c.letras), estilo: {} }], estilo: {}, lista: null,
    }));
    const estado = b.estadoDosBlocos(lista);
    return {
      bytes: new TextEncoder().encode(JSON.stringify(estado)).length, limite: b.LIMITE_DO_ESTADO, nota: estado.nota ?? null,
      n: estado.paragrafos.length, primeiro: estado.paragrafos[0].i, ultimo: estado.paragrafos.at(-1).i,
      // Every entry's number names the block its text came from.
      certos: estado.paragrafos.every((e) => e.texto.startsWith(`${e.i}:`) && (lista[e.i].pedacos[0].texto === e.texto
        || (e.texto.endsWith('…') && lista[e.i].pedacos[0].texto.startsWith(e.texto.slice(0, -1))))),
      cortados: estado.paragrafos.some((e) => e.texto.endsWith('…')),
      crescente: estado.paragrafos.every((e, k, l) => k === 0 || e.i > l[k - 1].i),
    };
  }), casos);
  casos.forEach((c, k) => {
    const e = r[k];
    assert.ok(e.bytes <= e.limite, `${c.nome}: ${e.bytes} bytes`);
    assert.equal(e.certos && e.crescente, true, c.nome);
    assert.equal(e.cortados, c.cortados, c.nome);
    assert.equal(e.primeiro, 0, c.nome);
    assert.equal(e.ultimo, c.blocos - 1, c.nome);
    assert.equal(e.n === c.blocos, c.todos, c.nome);
    if (!c.cortados) assert.equal(e.nota, null, c.nome);
    else if (c.todos) assert.match(e.nota, /^Por ser longo, cada texto vai cortado em \d+ caracteres/, c.nome);
    else assert.match(e.nota, new RegExp(`^O documento tem ${c.blocos} blocos .* não use "reescrever_tudo"\\.$`), c.nome);
  });
});

test('num documento longo a barra da IA manda um pedido que cabe na ponte; a IA muda um bloco do fim, mas não reescreve o que não viu', async () => {
  const p = await abrirDocumento(navegador, servidor, { antes: [PONTE] });
  try {
    // 3,000 paragraphs of some 150 characters: about half a megabyte of state in full.
    await noEditor(p, ({ doc }) => {
      const textos = Array.from({ length: 3000 }, (_, k) => `Parágrafo ${k} ` + 'texto de exemplo '.repeat(9));
      const dataStream = textos.map((t) => `${t}\r`).join('') + '\n';
      let pos = 0;
      const paragraphs = textos.map((t, k) => { pos += t.length + 1; return { startIndex: pos - 1, paragraphId: `p${k}` }; });
      doc.trocarDocumento({ body: { dataStream, paragraphs, sectionBreaks: [{ startIndex: dataStream.length - 1 }], textRuns: [] } });
    });
    const pedir = async (acoes) => {
      await p.evaluate((a) => { window.__ponteOffice.ia_editar = () => ({ dados: { resposta: '', acoes: a } }); }, acoes);
      if (await p.locator('.barra-ia').isHidden()) await p.click('.botao-ia');
      await p.fill('.barra-ia input', 'muda o fim');
      await p.press('.barra-ia input', 'Enter');
      await p.waitForFunction(() => document.querySelector('.barra-ia').hidden && document.querySelector('.resposta-ia'));
      return p.evaluate(() => document.querySelector('.resposta-ia p').textContent);
    };
    assert.equal(await pedir([{ tipo: 'substituir', i: 2999, texto: 'O fim mudou.' }]), 'Feito.');
    const [enviado] = await p.evaluate(() => window.__postados.filter((t) => t.includes('"op":"ia_editar"')));
    assert.ok(new TextEncoder().encode(enviado).length < 256 * 1024);
    const { estado } = JSON.parse(enviado.slice('qel-office:'.length));
    assert.ok(new TextEncoder().encode(JSON.stringify(estado)).length <= 110000);
    assert.match(estado.nota, /^O documento tem 3000 blocos/);
    assert.equal(estado.paragrafos.at(-1).i, 2999);
    const texto = await p.evaluate(() => window.__qelTeste.texto());
    assert.ok(texto.endsWith('\rO fim mudou.\r\n'));
    assert.ok(texto.startsWith('Parágrafo 0 texto'));

    // Rewriting the whole document from a part of it would lose the rest: refused, nothing changes.
    assert.equal(await pedir([{ tipo: 'reescrever_tudo', paragrafos: [{ estilo: 'normal', texto: 'só isto' }] }]),
      'Não deu certo: o documento é longo demais para a IA reescrever inteiro; peça a mudança por partes');
    assert.equal(await p.evaluate(() => window.__qelTeste.texto()), texto);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('a lista de blocos junta trechos de estilo igual e lê imagens, tabulações, quebras e tabelas abertas', async () => {
  const blocos = await noEditor(pagina, ({ blocos: b }) => {
    const dados = {
      body: {
        // "ab" in one style over two runs, "c" bold, a tab, an image, an unknown custom block, a page break; then
        // a table whose end marks are missing.
        dataStream: 'abc\t\b\b\f\r\u001a\u001b\u001cx\r\n',
        textRuns: [{ st: 0, ed: 1, ts: { it: 1 } }, { st: 1, ed: 2, ts: { it: 1 } }, { st: 2, ed: 3, ts: { bl: 1 } }],
        paragraphs: [{ startIndex: 7, paragraphStyle: { horizontalAlign: 2 } }, { startIndex: 12 }],
        customBlocks: [{ startIndex: 4, blockId: 'img1' }, { startIndex: 5, blockId: 'sem-desenho' }],
      },
      drawings: { img1: { source: 'data:image/png;base64,AAAA', docTransform: { size: { width: 40, height: 30 } } } },
    };
    return b.blocosDoDocumento(dados);
  });
  assert.deepEqual(blocos, [
    {
      tipo: 'p',
      pedacos: [
        { texto: 'ab', estilo: { it: 1 } }, { texto: 'c', estilo: { bl: 1 } }, { tab: true },
        { imagem: { fonte: 'data:image/png;base64,AAAA', w: 40, h: 30 } }, { quebraPagina: true },
      ],
      estilo: { horizontalAlign: 2 },
      lista: null,
    },
    { tipo: 'tabela', linhas: [[[{ tipo: 'p', pedacos: [{ texto: 'x', estilo: {} }], estilo: {}, lista: null }]]] },
  ]);
});

test('uma imagem sem tamanho conhecido fica com 300 × 200', async () => {
  const imagem = await noEditor(pagina, ({ blocos: b }) => b.blocosDoDocumento({
    body: { dataStream: '\b\r\n', customBlocks: [{ startIndex: 0, blockId: 'i' }], paragraphs: [{ startIndex: 1 }] },
    drawings: { i: { source: 'data:image/gif;base64,R0lG' } },
  })[0].pedacos[0]);
  assert.deepEqual(imagem, { imagem: { fonte: 'data:image/gif;base64,R0lG', w: 300, h: 200 } });
});

// Each case: actions on BASE and the state after them.
const E = (estilo, texto) => ({ estilo, texto });
const CASOS_DE_ACAO = [
  {
    nome: 'substituir troca o texto de um parágrafo',
    acoes: [{ tipo: 'substituir', i: 6, texto: 'final' }],
    esperado: [E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'final')],
  },
  {
    nome: 'substituir sem texto deixa o parágrafo vazio',
    acoes: [{ tipo: 'substituir', i: 6 }],
    esperado: [E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', '')],
  },
  {
    nome: 'substituir no número de uma tabela não muda nada',
    acoes: [{ tipo: 'substituir', i: 2, texto: 'x' }, { tipo: 'estilo', i: 2, estilo: 'titulo1' }],
    esperado: [E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'fim')],
  },
  {
    nome: 'apagar tira um parágrafo e uma tabela',
    acoes: [{ tipo: 'apagar', i: 2 }, { tipo: 'apagar', i: 4 }],
    esperado: [E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('lista', 'um'), E('lista_numerada', 'n1'), E('normal', 'fim')],
  },
  {
    nome: 'apagar o bloco 0 e inserir depois do 0 põe os novos onde ele estava',
    acoes: [{ tipo: 'apagar', i: 0 }, { tipo: 'inserir_depois', i: 0, paragrafos: [{ estilo: 'titulo2', texto: 'Novo' }, { estilo: 'normal', texto: 'texto' }] }],
    esperado: [E('titulo2', 'Novo'), E('normal', 'texto'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'fim')],
  },
  {
    nome: 'inserir depois de -1 põe no começo, e dois pedidos no mesmo lugar ficam na ordem',
    acoes: [{ tipo: 'inserir_depois', i: -1, paragrafos: [{ estilo: 'titulo3', texto: 'A' }] }, { tipo: 'inserir_depois', i: '-1', paragrafos: [{ estilo: 'lista_numerada', texto: 'B' }] }],
    esperado: [E('titulo3', 'A'), E('lista_numerada', 'B'), E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'fim')],
  },
  {
    nome: 'os números se referem à lista enviada, mesmo depois de apagar e inserir',
    acoes: [{ tipo: 'apagar', i: 0 }, { tipo: 'inserir_depois', i: 1, paragrafos: [{ estilo: 'lista', texto: 'meio' }] }, { tipo: 'substituir', i: 6, texto: 'seis' }],
    esperado: [E('normal', 'Olá mundo lindo'), E('lista', 'meio'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'seis')],
  },
  {
    nome: 'estilo muda o estilo nomeado e a lista',
    acoes: [{ tipo: 'estilo', i: 0, estilo: 'normal' }, { tipo: 'estilo', i: 1, estilo: 'titulo3' }, { tipo: 'estilo', i: 3, estilo: 'titulo2' }, { tipo: 'estilo', i: 6, estilo: 'lista_numerada' }],
    esperado: [E('normal', 'Título'), E('titulo3', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('titulo2', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('lista_numerada', 'fim')],
  },
  {
    nome: 'reescrever tudo troca o documento e ignora as ações seguintes',
    acoes: [{ tipo: 'substituir', i: 0, texto: 'perdido' }, { tipo: 'reescrever_tudo', paragrafos: [{ estilo: 'titulo1', texto: 'Outro' }, { estilo: 'qualquer', texto: 'corpo' }, { estilo: 'lista' }] }, { tipo: 'apagar', i: 0 }],
    esperado: [E('titulo1', 'Outro'), E('normal', 'corpo'), E('lista', '')],
  },
  {
    nome: 'ações desconhecidas, sem número ou com número fora da lista são ignoradas',
    acoes: [{ tipo: 'pular', i: 0 }, { tipo: 'apagar' }, { tipo: 'apagar', i: 99 }, { tipo: 'substituir', i: 1.5, texto: 'x' }, { tipo: 'inserir_depois', i: 7, paragrafos: [{ texto: 'x' }] }, null, 'texto'],
    esperado: [E('titulo1', 'Título'), E('normal', 'Olá mundo lindo'), E('tabela', 'a | b / c | d1 d2'), E('lista', 'um'), E('lista', 'dois'), E('lista_numerada', 'n1'), E('normal', 'fim')],
  },
];

for (const caso of CASOS_DE_ACAO) {
  test(`ação: ${caso.nome}`, async () => {
    const estado = await noEditor(pagina, async ({ doc }, [html, acoes]) => {
      window.__qelTeste.html(html);
      await doc.aplicar(acoes);
      return doc.estado();
    }, [BASE, caso.acoes]);
    assert.deepEqual(estado.paragrafos.map(({ estilo, texto }) => ({ estilo, texto })), caso.esperado);
  });
}

test('estilo liga e desliga negrito e itálico, pinta e alinha; substituir herda o estilo do 1º trecho com texto', async () => {
  const blocos = await noEditor(pagina, async ({ doc, blocos: b }) => {
    window.__qelTeste.html('<p>Olá <b>mundo</b></p><p><i>velho</i> fim</p><p>x</p>');
    await doc.aplicar([
      { tipo: 'estilo', i: 0, negrito: false, italico: true, cor: '#00aa11', alinhamento: 'centro' },
      { tipo: 'substituir', i: 1, texto: 'novo' },
      { tipo: 'estilo', i: 2, negrito: true, alinhamento: 'torto', cor: 'verde' },
    ]);
    return b.blocosDoDocumento(doc.dadosAtuais());
  });
  // The editor keeps a colour as rgb(r,g,b).
  const trechos = (k) => blocos[k].pedacos.map((p) => ({ texto: p.texto, bl: p.estilo.bl, it: p.estilo.it, cl: p.estilo.cl?.rgb }));
  assert.equal(blocos[0].estilo.horizontalAlign, 2);
  assert.deepEqual(trechos(0), [{ texto: 'Olá mundo', bl: undefined, it: 1, cl: 'rgb(0,170,17)' }]);
  assert.deepEqual(trechos(1), [{ texto: 'novo', bl: undefined, it: 1, cl: undefined }]);
  // An alignment word it does not know and a colour that is no colour change nothing.
  assert.equal(blocos[2].estilo.horizontalAlign, undefined);
  assert.deepEqual(trechos(2), [{ texto: 'x', bl: 1, it: undefined, cl: undefined }]);
});

test('o alinhamento e o espaçamento dos blocos sobrevivem ao documento remontado', async () => {
  const estilos = await noEditor(pagina, async ({ doc, blocos: b, formato }) => {
    window.__qelTeste.html('<p>um</p><table><tr><td>c1</td><td>c2</td></tr></table><p>dois</p>');
    const dados = doc.dadosAtuais();
    formato.aplicarFormatoDoWord(dados, [
      { alinha: 3, linha: 1.5, antes: 4, depois: 10 }, { alinha: 2, linha: 0, antes: null, depois: null },
      { alinha: 0, linha: 0, antes: null, depois: null }, { alinha: 4, linha: 2, antes: null, depois: 12 },
    ], []);
    doc.trocarDocumento(dados);
    await doc.aplicar([{ tipo: 'substituir', i: 2, texto: 'outro' }]);
    const lista = b.blocosDoDocumento(doc.dadosAtuais());
    const e = (x) => ({ a: x.estilo.horizontalAlign, l: x.estilo.lineSpacing, an: x.estilo.spaceAbove?.v, d: x.estilo.spaceBelow?.v });
    return [e(lista[0]), e(lista[1].linhas[0][0][0]), e(lista[2])];
  });
  assert.deepEqual(estilos, [
    { a: 3, l: 1.5, an: 4, d: 10 },
    { a: 2, l: undefined, an: undefined, d: undefined },
    { a: 4, l: 2, an: undefined, d: 12 },
  ]);
});

test('apagar tudo deixa uma página com um parágrafo vazio', async () => {
  const estado = await noEditor(pagina, async ({ doc }) => {
    window.__qelTeste.html('<p>a</p><p>b</p>');
    await doc.aplicar([{ tipo: 'apagar', i: 0 }, { tipo: 'apagar', i: 1 }]);
    return doc.estado();
  });
  assert.deepEqual(estado.paragrafos, [{ i: 0, estilo: 'normal', texto: '' }]);
});

test('desfazer volta ao documento de antes, com a formatação que o HTML não carrega', async () => {
  const p = await abrirDocumento(navegador, servidor);
  try {
    const r = await noEditor(p, async ({ doc, formato }) => {
      window.__qelTeste.html('<p>um</p><p>dois</p>');
      const dados = doc.dadosAtuais();
      formato.aplicarFormatoDoWord(dados, [{ alinha: 6, linha: 3, antes: 7, depois: 9 }, { alinha: 0, linha: 0, antes: null, depois: 2 }], []);
      dados.body.textRuns = [{ st: 0, ed: 2, ts: { fs: 31, ff: 'Georgia' } }];
      doc.trocarDocumento(dados);
      const antes = doc.dadosAtuais().body;
      await doc.aplicar([{ tipo: 'reescrever_tudo', paragrafos: [{ estilo: 'titulo1', texto: 'novo' }] }]);
      const editado = doc.estado();
      const statusEditado = document.getElementById('status').textContent;
      await doc.desfazer();
      const depois = doc.dadosAtuais().body;
      const statusDesfeito = document.getElementById('status').textContent;
      await doc.desfazer(); // one level only: a second undo does nothing
      return { antes, depois, editado, statusEditado, statusDesfeito, denovo: doc.dadosAtuais().body };
    });
    assert.deepEqual(r.editado.paragrafos, [{ i: 0, estilo: 'titulo1', texto: 'novo' }]);
    assert.equal(r.statusEditado, 'Alterações não salvas');
    assert.deepEqual(r.depois, r.antes);
    assert.deepEqual(r.denovo, r.antes);
    assert.equal(r.statusDesfeito, 'Alterações não salvas');
  } finally {
    await p.fechar();
  }
});

test('uma receita vira título, seções, parágrafos e tópicos, com o espaçamento dos documentos novos', async () => {
  const r = await noEditor(pagina, async ({ doc, blocos: b }) => {
    await doc.deReceita({
      tipo: 'documento',
      titulo: 'Relatório <final>',
      secoes: [
        { titulo: 'Começo', paragrafos: ['Primeiro parágrafo.', 42], topicos: ['um', 'dois'] },
        { titulo: 'Fim', paragrafos: ['Último.'] }, // no topics: no list
        'não é seção',
      ],
    });
    const lista = b.blocosDoDocumento(doc.dadosAtuais());
    return {
      estado: doc.estado(),
      espacos: lista.map((x) => ({ acima: x.estilo.spaceAbove?.v, abaixo: x.estilo.spaceBelow?.v, linha: x.estilo.lineSpacing })),
      status: document.getElementById('status').textContent,
    };
  });
  assert.deepEqual(r.estado.paragrafos.map(({ estilo, texto }) => [estilo, texto]), [
    ['titulo1', 'Relatório <final>'], ['titulo2', 'Começo'], ['normal', 'Primeiro parágrafo.'], ['normal', '42'],
    ['lista', 'um'], ['lista', 'dois'], ['titulo2', 'Fim'], ['normal', 'Último.'],
  ]);
  const titulo = { acima: 14, abaixo: undefined, linha: undefined };
  const normal = { acima: undefined, abaixo: 8, linha: 1.15 };
  assert.deepEqual(r.espacos, [titulo, titulo, normal, normal, normal, normal, titulo, normal]);
  // A new document is not a saved file yet; the shell marks it changed when the recipe came from the address.
  assert.equal(r.status, 'Tudo salvo');
});

test('a receita pelo endereço abre o documento com o título da receita como nome', async () => {
  const receita = { tipo: 'documento', titulo: 'Plano', secoes: [{ titulo: 'S', paragrafos: ['p'], topicos: [] }] };
  const p = await abrirDocumento(navegador, servidor, { sufixo: `#receita=${encodeURIComponent(JSON.stringify(receita))}` });
  try {
    await p.waitForFunction(() => window.__qelTeste && window.__qelTeste.texto().startsWith('Plano'), null, { timeout: 60000 });
    assert.equal(await p.inputValue('#nome'), 'Plano');
    assert.equal(await p.textContent('#status'), 'Alterações não salvas');
    assert.equal(new URL(p.url()).hash, '');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('imprimir manda o documento como HTML escapado, com títulos, listas, tabela e estilos dos trechos', async () => {
  const impressao = await noEditor(pagina, async ({ doc }) => {
    window.__qelTeste.html('<h1>Capa</h1><h3>Seção</h3><p>texto <b>forte</b> <span style="color:#ff0000">&lt;script&gt;</span></p>'
      + '<ul><li>a</li></ul><ol><li>b</li></ol><table><tr><td>c1</td><td>c2</td></tr></table><p>fim</p>');
    document.getElementById('nome').value = 'Meu texto';
    [...document.querySelectorAll('#acoes button')].find((b) => b.textContent === 'Imprimir / PDF').click();
    return window.__qelImpressao;
  });
  assert.equal(impressao.paisagem, false);
  const c = impressao.corpo;
  assert.match(c, /^<div style="font-size:11pt;line-height:1\.4">/);
  assert.match(c, /<h1 style="margin:0 0 6pt">Capa<\/h1><h3 style="margin:0 0 6pt">Seção<\/h3>/);
  assert.match(c, /<span style="font-weight:bold">forte<\/span>/);
  assert.match(c, /<span style="color:#FF0000">&lt;script&gt;<\/span>/);
  assert.match(c, /<ul><li>a<\/li><\/ul><ol><li>b<\/li><\/ol><table style="width:100%;margin:6pt 0"><tr><td><p style="margin:0 0 6pt">c1<\/p><\/td>/);
  assert.doesNotMatch(c, /<script>/);
});

test('o HTML dos blocos: quebra de página, tabulação, imagem, parágrafo vazio, alinhamento e valores de estilo checados', async () => {
  const html = await noEditor(pagina, ({ html: h }) => h.htmlDosBlocos([
    { tipo: 'p', estilo: { horizontalAlign: 3 }, lista: null, pedacos: [{ texto: 'a' }, { tab: true }, { texto: 'b', estilo: { va: 3, fs: 9, ul: { s: 1 }, st: { s: 1 } } }, { quebraPagina: true }] },
    { tipo: 'p', estilo: {}, lista: null, pedacos: [{ imagem: { fonte: 'data:image/png;base64,AAAA', w: 30.123, h: 20 } }, { imagem: { fonte: 'javascript:alert(1)', w: 1, h: 1 } }] },
    { tipo: 'p', estilo: { namedStyleType: 3 }, lista: null, pedacos: [] },
    { tipo: 'p', estilo: {}, lista: null, pedacos: [{ texto: 'f', estilo: { ff: 'Arial;color:red', cl: { rgb: 'url(x)' }, bg: { rgb: '#00ff00' } } }] },
  ]));
  assert.equal(html, '<p style="margin:0 0 6pt;text-align:right">a\u2003<span style="text-decoration:underline line-through;font-size:9pt"><sup>b</sup></span>'
    + '<span class="pagina" style="display:block;break-after:page;page-break-after:always"></span></p>'
    + '<p style="margin:0 0 6pt"><img src="data:image/png;base64,AAAA" style="width:30.12pt;height:20pt"></p>'
    + '<h2 style="margin:0 0 6pt">&nbsp;</h2>'
    + '<p style="margin:0 0 6pt"><span style="font-family:&#39;Arialcolorred&#39;;background-color:#00FF00">f</span></p>');
});

test('listas aninhadas guardam o nível ao remontar o documento', async () => {
  const niveis = await noEditor(pagina, async ({ doc, blocos: b }) => {
    window.__qelTeste.html('<p>antes</p><ol><li>n1</li><ol><li>n1a</li><ul><li>ponto</li></ul></ol><li>n2</li></ol>');
    await doc.aplicar([{ tipo: 'substituir', i: 0, texto: 'depois' }]);
    return b.blocosDoDocumento(doc.dadosAtuais()).map((x) => x.lista && [b.listaNumerada(x.lista), x.lista.nestingLevel]);
  });
  assert.deepEqual(niveis, [null, [true, 0], [true, 1], [false, 2], [true, 0]]);
});

test('com contagens de parágrafos diferentes o formato do Word não é aplicado, mas as tabelas ganham largura', async () => {
  const r = await noEditor(pagina, async ({ doc, formato }) => {
    window.__qelTeste.html('<p>um</p><table><tr><td>a</td><td>b</td><td>c</td></tr></table><p>dois</p>');
    const dados = doc.dadosAtuais();
    const avisos = [];
    const warn = console.warn;
    console.warn = (...a) => avisos.push(a);
    try {
      formato.aplicarFormatoDoWord(dados, [{ alinha: 2, linha: 2, antes: 1, depois: 1 }], [[100, 100, 200]]);
    } finally {
      console.warn = warn;
    }
    const t = Object.values(dados.tableSource)[0];
    return {
      avisos,
      estilos: dados.body.paragraphs.map((p) => p.paragraphStyle?.horizontalAlign ?? null),
      colunas: t.tableColumns.map((c) => c.size.width.v),
    };
  });
  assert.deepEqual(r.avisos, [['alinhamentos não aplicados: ', 5, 1]]);
  assert.ok(r.estilos.every((a) => a === null));
  assert.deepEqual(r.colunas, [112.75, 112.75, 225.5]);
});

test('uma tabela longa sem as células cobertas das mesclas dá a mesma lista de blocos, e o editor a desenha', async () => {
  const r = await noEditor(pagina, ({ doc, blocos, formato }) => {
    // Merges across two and three columns, in the first, middle and last places of their rows, and a nested table.
    const html = '<p>antes</p><table>'
      + '<tr><td colspan="2">ab</td><td>c</td><td>d</td></tr>'
      + '<tr><td>e</td><td colspan="3">fgh</td></tr>'
      + '<tr><td>i</td><td>j</td><td colspan="2"><table><tr><td>x</td><td>y</td></tr></table></td></tr>'
      + '<tr><td colspan="4">toda</td></tr>'
      + '</table><p>depois</p>';
    const dados = doc.documentoDeHtml(html);
    const inteiros = blocos.blocosDoDocumento(dados);
    const compacto = structuredClone(dados);
    const tirados = formato.compactarMesclas(compacto, { custo: 0 });
    const celulas = (d) => Object.values(d.tableSource).map((t) => t.tableRows.map((l) => l.tableCells.length));
    const antesTexto = dados.body.dataStream.replace(/[\r\n\u001a\u000f\u001b\u001c\u001d\u001e\u001f]/g, '');
    doc.trocarDocumento(compacto);
    return {
      tirados, iguais: JSON.stringify(blocos.blocosDoDocumento(compacto)) === JSON.stringify(inteiros),
      celulasAntes: celulas(dados), celulasDepois: celulas(compacto),
      texto: compacto.body.dataStream.replace(/[\r\n\u001a\u000f\u001b\u001c\u001d\u001e\u001f]/g, '') === antesTexto,
      baixo: formato.compactarMesclas(structuredClone(dados)),
    };
  });
  assert.ok(r.tirados > 0);
  assert.equal(r.iguais, true);
  assert.equal(r.texto, true);
  assert.deepEqual(r.celulasAntes.find((l) => l.length === 4), [4, 4, 4, 4]);
  assert.deepEqual(r.celulasDepois.find((l) => l.length === 4), [3, 2, 3, 1]);
  // A small table stays as the editor made it.
  assert.equal(r.baixo, 0);
  let linhas = [];
  for (let k = 0; k < 100 && !linhas.includes('toda'); k++) {
    await pagina.waitForTimeout(50);
    linhas = (await noEditor(pagina, ({ doc }) => doc.linhasNaTela())).map((l) => l.trim());
  }
  for (const t of ['antes', 'ab', 'fgh', 'x', 'y', 'toda', 'depois']) assert.ok(linhas.includes(t), `${t} em ${linhas.join(' | ')}`);
});

test('a busca dos parágrafos de uma seleção, estreitada, dá o mesmo que a do editor', async () => {
  const r = await noEditor(pagina, ({ pacote }) => {
    const range = pacote.BuildTextUtils.range;
    // Paragraphs of 1 to 6 characters, some after table marks (the editor's paragraph starts stop at them).
    const marcas = ['\u001a', '\u001b', '\u001c', '\u000f'];
    let texto = '';
    const paragrafos = [];
    for (let k = 0; k < 40; k++) {
      if (k % 7 === 3) texto += marcas[k % 4];
      texto += 'abcdef'.slice(0, 1 + (k % 6));
      paragrafos.push({ startIndex: texto.length, paragraphStyle: { k } });
      texto += '\r';
    }
    const fim = texto.length;
    const pontos = [-3, 0, 1, 2, 5, paragrafos[0].startIndex, paragrafos[0].startIndex + 1, paragrafos[17].startIndex,
      paragrafos[17].startIndex - 1, paragrafos[39].startIndex, fim, fim + 4, 57, 58, 100];
    const intervalos = [];
    for (const a of pontos) for (const b of pontos) if (a <= b) intervalos.push({ startOffset: a, endOffset: b });
    intervalos.push({ startOffset: 30, endOffset: 10 }); // reversed: the editor's own way
    const iguais = (x, y) => JSON.stringify(x) === JSON.stringify(y);
    const diferentes = [];
    for (const i of intervalos) {
      if (!iguais(range.getParagraphsInRange(i, paragrafos, texto), range.getParagraphsInRange.original(i, paragrafos, texto))) diferentes.push(i);
    }
    // Several ranges at once: the same list, and one object for a paragraph two ranges share.
    const varios = [intervalos[20], intervalos[3], { startOffset: 40, endOffset: 41 }, { startOffset: 40, endOffset: 60 }];
    const rapido = range.getParagraphsInRanges(varios, paragrafos, texto);
    const inteiro = range.getParagraphsInRanges.original(varios, paragrafos, texto);
    const partilhados = (lista) => lista.filter((p, k) => lista.indexOf(p) !== k).length;
    // Out of order: the editor's own lookup.
    const fora = [paragrafos[3], paragrafos[1], paragrafos[2]];
    return {
      casos: intervalos.length, diferentes,
      varios: iguais(rapido, inteiro), partilhados: [partilhados(rapido), partilhados(inteiro)],
      fora: iguais(range.getParagraphsInRange({ startOffset: 0, endOffset: 9 }, fora, texto), range.getParagraphsInRange.original({ startOffset: 0, endOffset: 9 }, fora, texto)),
    };
  });
  assert.ok(r.casos > 100);
  assert.deepEqual(r.diferentes, []);
  assert.equal(r.varios, true);
  assert.ok(r.partilhados[1] > 0);
  assert.deepEqual(r.partilhados, [r.partilhados[1], r.partilhados[1]]);
  assert.equal(r.fora, true);
});
