// The office page takes keys and clicks in the order the person made them (office/comum/ordem-das-entradas.js), whatever
// order the engine hands them over in: on the office page with a stand-in editor, two fields, a button and a cover,
// keys and clicks are sent out of order as WebKit delivers them from a busy page (office-entradas.mjs), each with
// the time it was made.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirOffice, esperarEditor } from './office-pagina.mjs';
import { entradasFora } from './office-entradas.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The stand-in editor's area with two fields, a button and, over the button, a cover that Enter in the first field
// takes away; every event they see is noted in order: "tipo alvo [tecla]", and the times of the button's clicks.
async function abrir() {
  const p = await abrirOffice(navegador, servidor, { busca: '?tipo=planilha' });
  await esperarEditor(p);
  await p.evaluate(() => {
    const area = document.getElementById('editor');
    area.innerHTML = '<input id="campo1"> <input id="campo2"> <button id="botao" type="button" style="width:120px;height:40px">ok</button>'
      + '<div id="capa" style="position:fixed;background:#ccc"></div>';
    const b = document.getElementById('botao').getBoundingClientRect();
    Object.assign(document.getElementById('capa').style, { left: `${b.left}px`, top: `${b.top}px`, width: `${b.width}px`, height: `${b.height}px` });
    window.__vistos = [];
    window.__horas = [];
    for (const id of ['campo1', 'campo2', 'botao', 'capa']) {
      const el = document.getElementById(id);
      for (const tipo of ['keydown', 'pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'dblclick', 'focus']) {
        el.addEventListener(tipo, (e) => {
          window.__vistos.push(`${tipo} ${id}${e.key ? ' ' + e.key : ''}`);
          if (id === 'botao' && tipo !== 'focus' && tipo !== 'keydown') window.__horas.push([tipo, e.timeStamp]);
        });
      }
    }
    document.getElementById('campo1').addEventListener('keydown', (e) => { if (e.key === 'Enter') document.getElementById('capa').remove(); });
    document.getElementById('campo1').focus();
    window.__vistos = [];
  });
  const centro = await p.evaluate(() => {
    const r = document.getElementById('botao').getBoundingClientRect();
    const c = document.getElementById('campo2').getBoundingClientRect();
    return { botao: [r.x + r.width / 2, r.y + r.height / 2], campo2: [c.x + c.width / 2, c.y + c.height / 2] };
  });
  return { p, e: await entradasFora(p), ...centro };
}

const vistos = (p) => p.evaluate(() => window.__vistos);
const esperarVer = (p, texto) => p.waitForFunction((t) => window.__vistos.includes(t), texto, { timeout: 10000 });
const valor = (p, id) => p.evaluate((i) => document.getElementById(i).value, id);
const focado = (p) => p.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

test('teclas feitas antes de um clique que chegam depois dele vão para onde o foco estava, e o clique vem depois delas', async () => {
  const { p, e, botao: [x, y] } = await abrir();
  try {
    const t = (await e.agora()) - 400;
    e.teclas('ab', t);
    e.clicar(x, y, t + 200);
    // Made before the click, delivered after it: the engine's queue of keys fell behind.
    e.teclas('cd', t + 80);
    e.tecla('Enter', t + 160);
    await e.feito();
    await esperarVer(p, 'click botao');
    assert.equal(await valor(p, 'campo1'), 'abcd');
    const v = await vistos(p);
    const pressao = v.indexOf('pointerdown botao');
    assert.ok(pressao > v.indexOf('keydown campo1 Enter'), v.join(' | '));
    assert.deepEqual(v.slice(pressao), ['pointerdown botao', 'mousedown botao', 'focus botao', 'pointerup botao', 'mouseup botao', 'click botao']);
    assert.equal(v.filter((s) => s.endsWith('capa')).length, 0, 'a capa, que o Enter tirou, não viu o clique');
    assert.equal(await focado(p), 'botao');
    // The click keeps the times it was made at.
    const horas = Object.fromEntries(await p.evaluate(() => window.__horas));
    assert.ok(Math.abs(horas.pointerdown - (t + 200)) < 2 && Math.abs(horas.click - (t + 210)) < 2, JSON.stringify(horas));
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('num computador carregado, as teclas de antes de um clique que chegam uma viagem lenta depois da outra ainda vêm antes dele', async () => {
  const { p, e, campo2: [x, y] } = await abrir();
  const pausa = (ms) => new Promise((ok) => { setTimeout(ok, ms); });
  try {
    // "1357" typed at 40 ms a key, a click on the other field 50 ms after the last: the keys come one slow trip of
    // the queue after another (300 ms, then 150), the click's press between them.
    const t = (await e.agora()) - 600;
    e.tecla('1', t);
    await e.feito();
    await pausa(300);
    e.tecla('3', t + 40);
    e.clicar(x, y, t + 170);
    await e.feito();
    await pausa(150);
    e.tecla('5', t + 80);
    await e.feito();
    await pausa(150);
    e.tecla('7', t + 120);
    await e.feito();
    await esperarVer(p, 'click campo2');
    assert.equal(await valor(p, 'campo1'), '1357');
    assert.equal(await valor(p, 'campo2'), '');
    assert.equal(await focado(p), 'campo2');
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('uma tecla feita depois do clique retido solta o clique na hora e vai para onde ele pôs o foco', async () => {
  const { p, e, campo2: [x, y] } = await abrir();
  try {
    const t = (await e.agora()) - 400;
    e.tecla('a', t);
    e.clicar(x, y, t + 100);
    e.tecla('b', t + 40);
    e.teclas('xy', t + 150);
    await e.feito();
    await p.waitForFunction(() => document.getElementById('campo2').value === 'xy', null, { timeout: 10000 });
    assert.equal(await valor(p, 'campo1'), 'ab');
    const v = await vistos(p);
    assert.ok(v.indexOf('keydown campo1 b') < v.indexOf('pointerdown campo2'), v.join(' | '));
    assert.ok(v.indexOf('click campo2') < v.indexOf('keydown campo2 y'), v.join(' | '));
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('uma tecla feita depois da pressão que chega antes da soltura termina o clique antes dela; num arraste, não', async () => {
  const casos = [
    { nome: 'clique', arraste: 0, esperado: ['pointerdown botao', 'mousedown botao', 'focus botao', 'pointerup botao', 'mouseup botao', 'click botao', 'keydown botao x'] },
    { nome: 'arraste', arraste: 30, esperado: ['pointerdown botao', 'mousedown botao', 'focus botao', 'keydown botao x', 'pointerup botao', 'mouseup botao', 'click botao'] },
  ];
  for (const c of casos) {
    const { p, e, botao: [x, y] } = await abrir();
    try {
      await p.evaluate(() => document.getElementById('capa').remove());
      // No key for the page before: the press is given at once.
      const t = await e.agora();
      e.mover(x, y, t - 5);
      e.pressionar(x, y, t);
      await e.feito();
      assert.deepEqual((await vistos(p)).slice(0, 1), ['pointerdown botao'], c.nome);
      if (c.arraste) e.mover(x + c.arraste, y, t + 5, { botao: true });
      e.tecla('x', t + 30);
      e.soltar(x + c.arraste, y, t + 10);
      await e.feito();
      await esperarVer(p, 'click botao');
      await esperarVer(p, 'keydown botao x');
      assert.deepEqual((await vistos(p)).filter((s) => s.endsWith('botao') || s.endsWith('x')), c.esperado, c.nome);
      assert.deepEqual(p.erros, [], c.nome);
    } finally {
      await p.fechar();
    }
  }
});

test('um clique duplo feito enquanto as teclas de antes chegam fica inteiro, com as suas horas', async () => {
  const { p, e, botao: [x, y] } = await abrir();
  try {
    await p.evaluate(() => document.getElementById('capa').remove());
    const t = (await e.agora()) - 400;
    e.tecla('a', t);
    e.clicar(x, y, t + 100, 1);
    e.clicar(x, y, t + 200, 2);
    e.tecla('b', t + 40);
    await e.feito();
    await esperarVer(p, 'dblclick botao');
    assert.equal(await valor(p, 'campo1'), 'ab');
    const v = (await vistos(p)).filter((s) => s.endsWith('botao'));
    assert.deepEqual(v.filter((s) => !s.startsWith('focus')), [
      'pointerdown botao', 'mousedown botao', 'pointerup botao', 'mouseup botao', 'click botao',
      'pointerdown botao', 'mousedown botao', 'pointerup botao', 'mouseup botao', 'click botao', 'dblclick botao',
    ]);
    const horas = (await p.evaluate(() => window.__horas)).map(([tipo, h]) => [tipo, Math.round(h - t)]);
    assert.deepEqual(horas.filter(([tipo]) => tipo !== 'dblclick'), [
      ['pointerdown', 100], ['mousedown', 100], ['pointerup', 110], ['mouseup', 110], ['click', 110],
      ['pointerdown', 200], ['mousedown', 200], ['pointerup', 210], ['mouseup', 210], ['click', 210],
    ]);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});

test('um clique retido pelas teclas e dado tarde não atrasa um clique feito bem depois dele, com a página livre', async () => {
  const { p, e, botao: [x, y], campo2: [x2, y2] } = await abrir();
  try {
    await p.evaluate(() => document.getElementById('capa').remove());
    // "ab" typed and a click on the second field 60 ms after the "b", all of it reaching a page 0.6 s behind, the
    // click first: the click is held for the keys, and given once they are in, most of a second after it was made.
    const t = (await e.agora()) - 700;
    e.clicar(x2, y2, t + 100);
    e.teclas('ab', t);
    await e.feito();
    await esperarVer(p, 'click campo2');
    assert.equal(await valor(p, 'campo1'), 'ab');
    // Two seconds on, with no key since, a click on the button reaches the page as soon as it is made: nothing is
    // on its way before it, and the page gives it then and there.
    const dado = await p.evaluate(() => performance.now());
    await p.waitForFunction((d) => performance.now() > d + 2000, dado);
    e.clicar(x, y, await e.agora());
    await e.feito();
    assert.deepEqual((await vistos(p)).filter((s) => s.endsWith('botao') && !s.startsWith('focus')),
      ['pointerdown botao', 'mousedown botao', 'pointerup botao', 'mouseup botao', 'click botao']);
    assert.deepEqual(p.erros, []);
  } finally {
    await p.fechar();
  }
});
