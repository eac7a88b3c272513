// The presentation editor's data: new presentations, recipe slides, element texts, the AI's state and the AI's
// actions. Pure functions, run in node directly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  novaApresentacao, estadoDe, textoDoElemento, slideDeConteudo, dadosDeReceita, aplicarAcoes, idAleatorio,
  slidesEmOrdem, elementoTexto, elementoForma, elementoImagem, novoSlide, apresentacaoDe, ELEMENTO, ERRO_SEM_SLIDES,
  documentoDoTexto, dadosParaOEditor, dadosDoEditor, fatorDeFonte, corHex,
} from '../office/apresentacao/dados.js';
import { enquadrar } from '../office/apresentacao/encaixe.js';

const AGORA = 1760000000000;
const elementos = (slide) => Object.values(slide.pageElements).sort((a, b) => a.zIndex - b.zIndex);
const textos = (slide) => elementos(slide).filter((e) => e.type === ELEMENTO.TEXTO).map((e) => e.richText.text);
const caixa = (e) => [e.left, e.top, e.width, e.height];

test('ids: a prefix and 8 base-36 characters, different each time', () => {
  const ids = new Set();
  for (let i = 0; i < 50; i++) {
    const id = idAleatorio('el');
    assert.match(id, /^el[0-9a-z]{8}$/);
    ids.add(id);
  }
  assert.equal(ids.size, 50);
});

test('a new presentation: one slide with the title and the subtitle', () => {
  const d = novaApresentacao(AGORA);
  assert.equal(d.id, 'slides' + AGORA);
  assert.equal(d.title, 'Apresentação');
  assert.deepEqual(d.pageSize, { width: 960, height: 540 });
  assert.equal(d.body.pageOrder.length, 1);
  const slide = d.body.pages[d.body.pageOrder[0]];
  assert.match(slide.id, /^pg[0-9a-z]{8}$/);
  assert.equal(slide.title, slide.id);
  assert.equal(slide.pageType, 0);
  assert.deepEqual(slide.pageBackgroundFill, { rgb: '#FFFFFF' });
  const [titulo, sub] = elementos(slide);
  assert.deepEqual(caixa(titulo), [80, 190, 800, 90]);
  assert.deepEqual(titulo.richText, { text: 'Título da apresentação', fs: 44, cl: { rgb: '#1A1A2E' }, bl: 1 });
  assert.deepEqual(caixa(sub), [80, 290, 800, 50]);
  assert.deepEqual(sub.richText, { text: 'Subtítulo', fs: 22, cl: { rgb: '#6B6B78' } });
  for (const e of [titulo, sub]) {
    assert.match(e.id, /^el[0-9a-z]{8}$/);
    assert.equal(e.angle, 0);
    assert.equal(e.title, '');
    assert.equal(e.description, '');
  }
});

test('the state of a new presentation: one slide, two texts, the title first', () => {
  const estado = estadoDe(novaApresentacao(AGORA));
  assert.equal(estado.slides.length, 1);
  assert.equal(estado.slides[0].n, 1);
  assert.deepEqual(estado.slides[0].elementos.map(({ tipo, texto }) => ({ tipo, texto })),
    [{ tipo: 'texto', texto: 'Título da apresentação' }, { tipo: 'texto', texto: 'Subtítulo' }]);
});

test('the state lists elements top to bottom, with their kinds, and text only for texts', () => {
  const baixo = elementoTexto({ texto: 'embaixo', left: 0, top: 400, width: 10, height: 10 });
  const forma = elementoForma({ fundo: '#FF0000', left: 0, top: 100, width: 10, height: 10, texto: 'na forma' });
  const imagem = elementoImagem({ endereco: 'data:image/png;base64,AA==', left: 0, top: 200, width: 10, height: 10 });
  const outro = { ...elementoTexto({ texto: 'x', left: 0, top: 300, width: 1, height: 1 }), type: 3 };
  const alto = elementoTexto({ texto: 'em cima', left: 0, top: 5, width: 10, height: 10 });
  const d = apresentacaoDe([novoSlide([baixo, forma, imagem, outro, alto]), novoSlide([])], { agora: AGORA });
  const estado = estadoDe(d);
  assert.deepEqual(estado.slides[0].elementos, [
    { id: alto.id, tipo: 'texto', texto: 'em cima' },
    { id: forma.id, tipo: 'forma' },
    { id: imagem.id, tipo: 'imagem' },
    { id: outro.id, tipo: 'outro' },
    { id: baixo.id, tipo: 'texto', texto: 'embaixo' },
  ]);
  assert.deepEqual(estado.slides[1], { n: 2, elementos: [] });
});

test('the text of an element: plain text first, else the rich stream as lines', () => {
  const casos = [
    ['plain text', { text: 'Olá', rich: { body: { dataStream: 'outro\r\n' } } }, 'Olá'],
    ['rich stream, two paragraphs', { rich: { body: { dataStream: 'Primeira\rSegunda\r\n' } } }, 'Primeira\nSegunda'],
    ['empty plain text falls to the stream', { text: '', rich: { body: { dataStream: 'Só\r\n' } } }, 'Só'],
    ['control characters dropped, tabs kept', { rich: { body: { dataStream: 'a\u0001b\tc\u001fd\r\n' } } }, 'ab\tcd'],
    ['several final marks', { rich: { body: { dataStream: 'fim\r\r\n' } } }, 'fim'],
    ['nothing', {}, ''],
  ];
  for (const [nome, richText, esperado] of casos) {
    assert.equal(textoDoElemento({ type: ELEMENTO.TEXTO, richText }), esperado, nome);
  }
});

test('a plain text as the editor\'s document: a paragraph mark at each line\'s end, one run of its style, the same text back', () => {
  const ts = { fs: 22, cl: { rgb: '#6B6B78' } };
  const casos = [
    ['one line', 'Olá', 'Olá\r\n', [3]],
    ['two lines', 'Primeira\nSegunda', 'Primeira\rSegunda\r\n', [8, 16]],
    ['windows breaks', 'a\r\nb', 'a\rb\r\n', [1, 3]],
    ['empty', '', '\r\n', [0]],
  ];
  for (const [nome, texto, fluxo, inicios] of casos) {
    const doc = documentoDoTexto(texto, ts);
    assert.equal(doc.body.dataStream, fluxo, nome);
    assert.deepEqual(doc.body.paragraphs.map((p) => p.startIndex), inicios, nome);
    assert.deepEqual(doc.body.textRuns, [{ ts, st: 0, ed: fluxo.length - 2 }], nome);
    assert.equal(textoDoElemento({ type: ELEMENTO.TEXTO, richText: { rich: doc } }), texto.replace(/\r\n/g, '\n'), nome);
  }
});

test('the editor is given boxes of several lines as paragraphs, style kept beside; one-line boxes as they are', () => {
  const dados = novaApresentacao(AGORA);
  const slide = dados.body.pages[dados.body.pageOrder[0]];
  const [titulo, sub] = elementos(slide);
  sub.richText.text = 'Linha um\nLinha dois';
  const antes = structuredClone(dados);
  const dado = dadosParaOEditor(dados);
  assert.deepEqual(dados, antes, 'the data itself is untouched');
  const [t2, s2] = elementos(dado.body.pages[slide.id]);
  assert.deepEqual(t2.richText, titulo.richText);
  assert.equal(s2.richText.text, undefined);
  assert.equal(s2.richText.fs, 22);
  assert.equal(s2.richText.rich.body.dataStream, 'Linha um\rLinha dois\r\n');
  assert.deepEqual(s2.richText.rich.body.textRuns[0].ts, { fs: 22, cl: { rgb: '#6B6B78' } });
  assert.equal(textoDoElemento(s2), 'Linha um\nLinha dois');
});

test('recipe cover: dark slide, green bar, white title and the first topic as subtitle', () => {
  const capa = slideDeConteudo({ titulo: 'Sistema Solar', topicos: ['Planetas e luas', 'outro'] }, 0, 'Receita');
  const [fundo, barra, titulo, sub, ...resto] = elementos(capa);
  assert.equal(resto.length, 0);
  assert.deepEqual(caixa(fundo), [0, 0, 960, 540]);
  assert.equal(fundo.shape.shapeProperties.shapeBackgroundFill.rgb, '#1A1A2E');
  assert.deepEqual(caixa(barra), [56, 245, 8, 210]);
  assert.equal(barra.shape.shapeProperties.shapeBackgroundFill.rgb, '#2E8B30');
  assert.deepEqual(caixa(titulo), [80, 170, 800, 110]);
  assert.deepEqual(titulo.richText, { text: 'Sistema Solar', fs: 44, cl: { rgb: '#FFFFFF' }, bl: 1 });
  assert.deepEqual(caixa(sub), [80, 312, 800, 70]);
  assert.deepEqual(sub.richText, { text: 'Planetas e luas', fs: 22, cl: { rgb: '#C8C8D8' } });
});

test('recipe cover title falls back to the recipe title, then to empty; no topics, no subtitle', () => {
  assert.deepEqual(textos(slideDeConteudo({ topicos: [] }, 0, 'Da receita')), ['Da receita']);
  assert.deepEqual(textos(slideDeConteudo({}, 0, undefined)), ['']);
});

test('recipe slides: the title, at most 6 non-empty topics, smaller when more than 5', () => {
  const casos = [
    { nome: '7 topics: 6 shown small', topicos: ['a', 'b', 'c', 'd', 'e', 'f', 'g'], mostrados: 6, passo: 54, fs: 18 },
    { nome: '5 topics: all, large', topicos: ['a', 'b', 'c', 'd', 'e'], mostrados: 5, passo: 64, fs: 21 },
    { nome: 'blank topics skipped', topicos: ['a', '', '  ', 'b', 'c', 'd', 'e'], mostrados: 5, passo: 64, fs: 21 },
    { nome: 'no topics', topicos: undefined, mostrados: 0 },
  ];
  for (const c of casos) {
    const s = slideDeConteudo({ titulo: 'Planetas', topicos: c.topicos }, 2, 'R');
    const [barra, titulo, ...topicos] = elementos(s);
    assert.deepEqual(caixa(barra), [40, 112, 7, 46], c.nome);
    assert.equal(barra.shape.shapeProperties.shapeBackgroundFill.rgb, '#2E8B30');
    assert.deepEqual(caixa(titulo), [60, 36, 840, 70]);
    assert.deepEqual(titulo.richText, { text: 'Planetas', fs: 32, cl: { rgb: '#1A1A2E' }, bl: 1 });
    assert.equal(topicos.length, c.mostrados, c.nome);
    const validos = (c.topicos ?? []).filter((t) => t.trim());
    topicos.forEach((t, i) => {
      assert.deepEqual(caixa(t), [70, 140 + c.passo * i, 820, c.passo - 6], c.nome);
      assert.equal(t.richText.fs, c.fs);
      assert.equal(t.richText.text, '•  ' + validos[i]);
    });
  }
});

test('a recipe gives one slide per entry; none gives nothing', () => {
  const d = dadosDeReceita({ titulo: 'Aula', slides: [{ titulo: 'Capa', topicos: ['sub'] }, { titulo: 'Um', topicos: ['x'] }] }, AGORA);
  assert.equal(d.id, 'slides' + AGORA);
  assert.equal(d.title, 'Aula');
  assert.deepEqual(d.pageSize, { width: 960, height: 540 });
  assert.deepEqual(slidesEmOrdem(d).map(textos), [['Capa', 'sub'], ['Um', '•  x']]);
  assert.equal(dadosDeReceita({ titulo: 'x', slides: [] }), null);
  assert.equal(dadosDeReceita({}), null);
  assert.equal(dadosDeReceita({ slides: [{ titulo: 'só' }] }).title, 'Apresentação');
});

// Three slides with known texts: 'A', 'B', 'C' as their titles (the first being a cover).
function tresSlides() {
  return dadosDeReceita({ titulo: 'T', slides: [{ titulo: 'A' }, { titulo: 'B' }, { titulo: 'C' }] }, AGORA);
}
const titulos = (d) => slidesEmOrdem(d).map((s) => textos(s)[0]);
const idTexto = (d, n, i = 0) => elementos(slidesEmOrdem(d)[n - 1]).filter((e) => e.type === ELEMENTO.TEXTO)[i].id;

test('actions: slides are inserted and removed by their numbers as sent', () => {
  const casos = [
    { nome: 'new slide first and old first removed',
      acoes: [{ tipo: 'novo_slide', depois: 0, titulo: 'N' }, { tipo: 'apagar_slide', slide: 1 }], titulos: ['N', 'B', 'C'] },
    { nome: 'after the second slide as sent, even with the first removed',
      acoes: [{ tipo: 'apagar_slide', slide: 1 }, { tipo: 'novo_slide', depois: 2, titulo: 'N' }], titulos: ['B', 'N', 'C'] },
    { nome: 'two at one position end reversed',
      acoes: [{ tipo: 'novo_slide', depois: 1, titulo: 'X' }, { tipo: 'novo_slide', depois: 1, titulo: 'Y' }], titulos: ['A', 'Y', 'X', 'B', 'C'] },
    { nome: 'positions taken from the highest down',
      acoes: [{ tipo: 'novo_slide', depois: 1, titulo: 'X' }, { tipo: 'novo_slide', depois: 3, titulo: 'Y' }], titulos: ['A', 'X', 'B', 'C', 'Y'] },
    { nome: 'past the end goes last', acoes: [{ tipo: 'novo_slide', depois: 99, titulo: 'N' }], titulos: ['A', 'B', 'C', 'N'] },
    { nome: 'missing or non-numeric position goes first',
      acoes: [{ tipo: 'novo_slide', titulo: 'N' }, { tipo: 'novo_slide', depois: 'depois', titulo: 'M' }], titulos: ['M', 'N', 'A', 'B', 'C'] },
    { nome: 'missing slides and unknown kinds ignored',
      acoes: [{ tipo: 'apagar_slide', slide: 9 }, { tipo: 'apagar_slide', slide: 0 }, { tipo: 'girar', slide: 1 }, null, 7],
      titulos: ['A', 'B', 'C'] },
  ];
  for (const c of casos) {
    const { dados } = aplicarAcoes(tresSlides(), c.acoes, AGORA + 1);
    assert.deepEqual(titulos(dados), c.titulos, c.nome);
    assert.deepEqual(Object.keys(dados.body.pages).sort(), [...dados.body.pageOrder].sort(), c.nome);
  }
});

test('a new slide from an action is laid out like a recipe slide', () => {
  const { dados } = aplicarAcoes(tresSlides(), [{ tipo: 'novo_slide', depois: 3, titulo: 'Novo', topicos: ['um', 'dois'] }], AGORA);
  assert.deepEqual(textos(slidesEmOrdem(dados)[3]), ['Novo', '•  um', '•  dois']);
});

test('actions: texts, text styles and backgrounds change only what they name', () => {
  const d = novaApresentacao(AGORA);
  const [tituloId, subId] = [idTexto(d, 1, 0), idTexto(d, 1, 1)];
  d.body.pages[d.body.pageOrder[0]].pageElements[tituloId].richText.rich = { body: { dataStream: 'velho\r\n' } };
  const { dados } = aplicarAcoes(d, [
    { tipo: 'texto', slide: 1, id: tituloId, texto: 'Novo título' },
    { tipo: 'texto', slide: 1, id: subId },
    { tipo: 'estilo_texto', slide: 1, id: subId, tamanho: 30, negrito: true, italico: true, cor: '#FF0000' },
    { tipo: 'fundo', slide: 1, cor: '#000080' },
  ], AGORA + 5);
  const slide = slidesEmOrdem(dados)[0];
  const titulo = slide.pageElements[tituloId].richText;
  assert.deepEqual(titulo, { text: 'Novo título', fs: 44, cl: { rgb: '#1A1A2E' }, bl: 1 });
  assert.deepEqual(slide.pageElements[subId].richText, { text: '', fs: 30, cl: { rgb: '#FF0000' }, bl: 1, it: 1 });
  assert.deepEqual(slide.pageBackgroundFill, { rgb: '#000080' });
  assert.equal(dados.id, 'slides' + (AGORA + 5));
  const { dados: depois } = aplicarAcoes(dados, [
    { tipo: 'estilo_texto', slide: 1, id: subId, negrito: false }, { tipo: 'fundo', slide: 1, cor: '' },
  ], AGORA);
  const s2 = slidesEmOrdem(depois)[0];
  assert.deepEqual(s2.pageElements[subId].richText, { text: '', fs: 30, cl: { rgb: '#FF0000' }, bl: 0, it: 1 });
  assert.deepEqual(s2.pageBackgroundFill, { rgb: '#FFFFFF' });
});

test('a text action for an element that is not on the named slide changes nothing', () => {
  const d = tresSlides();
  const deOutro = idTexto(d, 2);
  const { dados } = aplicarAcoes(d, [
    { tipo: 'texto', slide: 1, id: deOutro, texto: 'errado' },
    { tipo: 'estilo_texto', slide: 3, id: deOutro, tamanho: 99 },
    { tipo: 'texto', slide: 1, id: 'elinexiste', texto: 'x' },
  ], AGORA);
  assert.deepEqual({ ...dados, id: d.id }, d);
});

test('"refazer" replaces the presentation and drops the other actions', () => {
  const d = tresSlides();
  const { dados, refeito } = aplicarAcoes(d, [
    { tipo: 'apagar_slide', slide: 2 },
    { tipo: 'refazer', slides: [{ titulo: 'Capa nova', topicos: ['sub'] }, { titulo: 'Dois', topicos: ['a'] }] },
    { tipo: 'novo_slide', depois: 0, titulo: 'ignorado' },
  ], AGORA + 9);
  assert.equal(refeito, true);
  assert.equal(dados.title, 'T');
  assert.equal(dados.id, 'slides' + (AGORA + 9));
  assert.deepEqual(slidesEmOrdem(dados).map(textos), [['Capa nova', 'sub'], ['Dois', '•  a']]);
});

test('actions that would leave no slide fail and change nothing', () => {
  const d = tresSlides();
  const antes = structuredClone(d);
  const casos = [
    [{ tipo: 'apagar_slide', slide: 1 }, { tipo: 'apagar_slide', slide: 2 }, { tipo: 'apagar_slide', slide: 3 }],
    [{ tipo: 'texto', slide: 1, id: idTexto(d, 1), texto: 'x' }, { tipo: 'refazer', slides: [] }],
  ];
  for (const acoes of casos) {
    assert.throws(() => aplicarAcoes(d, acoes, AGORA), { message: ERRO_SEM_SLIDES });
    assert.deepEqual(d, antes);
  }
  const { dados } = aplicarAcoes(d, [{ tipo: 'apagar_slide', slide: 1 }, { tipo: 'apagar_slide', slide: 2 },
    { tipo: 'apagar_slide', slide: 3 }, { tipo: 'novo_slide', depois: 0, titulo: 'resta' }], AGORA);
  assert.deepEqual(titulos(dados), ['resta']);
  assert.deepEqual(d, antes, 'the input is never changed');
});

test('fitting a slide: the scale that shows it whole, the scene as large as the canvas, the slide in its middle', () => {
  const casos = [
    // canvas, slide, scale
    [{ largura: 1024, altura: 712 }, { largura: 960, altura: 540 }, (1024 - 48) / 960],  // wide canvas, 16:9: width bound
    [{ largura: 1024, altura: 712 }, { largura: 960, altura: 720 }, (712 - 48) / 720],   // 4:3: height bound
    [{ largura: 2000, altura: 1400 }, { largura: 960, altura: 540 }, (2000 - 48) / 960], // larger than 1:1
    [{ largura: 30, altura: 30 }, { largura: 960, altura: 540 }, 0.05],                  // boundary: never below 0.05
  ];
  for (const [tela, slide, escala] of casos) {
    const q = enquadrar(tela, slide);
    assert.ok(Math.abs(q.escala - escala) < 1e-9, `${JSON.stringify(tela)}: ${q.escala}`);
    assert.ok(Math.abs(q.cena.largura * q.escala - tela.largura) < 1e-6);
    assert.ok(Math.abs(q.cena.altura * q.escala - tela.altura) < 1e-6);
    assert.ok(Math.abs(q.slide.left * 2 + slide.largura - q.cena.largura) < 1e-6);
    assert.ok(Math.abs(q.slide.top * 2 + slide.altura - q.cena.altura) < 1e-6);
  }
});

test('text sizes go to the editor in the slide\'s proportion and come back as the file\'s points', () => {
  // A point is drawn as 4/3 of the slide's 960 pixels only on a slide 10 inches wide.
  assert.equal(fatorDeFonte(9144000), 1);
  assert.equal(fatorDeFonte(12192000), 0.75);
  assert.equal(fatorDeFonte(), 0.75, 'a new presentation is 13.333 inches wide');
  const d = apresentacaoDe([novoSlide([
    elementoTexto({ texto: 'uma linha', left: 0, top: 0, width: 10, height: 10, fs: 44 }),
    elementoTexto({ texto: 'duas\nlinhas', left: 0, top: 0, width: 10, height: 10, fs: 18 }),
  ])], { agora: AGORA });
  const noEditor = dadosParaOEditor(d, 0.75);
  const [um, dois] = elementos(slidesEmOrdem(noEditor)[0]);
  assert.equal(um.richText.fs, 33);
  assert.equal(dois.richText.fs, 13.5);
  assert.equal(dois.richText.rich.body.textRuns[0].ts.fs, 13.5);
  const devolta = dadosDoEditor(noEditor, 0.75);
  assert.deepEqual(elementos(slidesEmOrdem(devolta)[0]).map((e) => e.richText.fs), [44, 18]);
  assert.equal(elementos(slidesEmOrdem(devolta)[0])[1].richText.rich.body.textRuns[0].ts.fs, 18);
  assert.equal(elementos(slidesEmOrdem(d)[0])[0].richText.fs, 44, 'the data given is untouched');
});

test('colours as the data holds them, from the glue and from the slide editor, as six hexadecimal digits', () => {
  const casos = [
    ['#1a1A2e', '1A1A2E'], ['FFAA00', 'FFAA00'], [' #00ff00 ', '00FF00'],
    ['rgb(0,0,255)', '0000FF'], ['rgb(51, 51, 51)', '333333'], ['RGBA(255, 128, 0, 0.5)', 'FF8000'], ['rgb(1 2 3)', '010203'],
    ['rgba(10, 20, 30, 0)', null], ['rgb(256, 0, 0)', null], ['#12345', null], ['azul', null], ['', null], [undefined, null],
  ];
  for (const [cor, esperado] of casos) assert.equal(corHex(cor), esperado, String(cor));
});
