// Floating windows and split screen in the shell page (Chromium, mocked host, fake clock and animation frames):
// the layout as fractions of the stage, frame bars and stacking, drags with their snaps and limits, the split
// list, and the hands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirPalco, abrirAte, webviews, chamadasDe, esquecerChamadas, FORA } from './palco.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// The stage of a 1280 × 800 page: right of the 76 px rail, below the 44 px bar.
const P = { x: 76, y: 44, w: 1204, h: 756 };
const perto = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const layout = (pagina) => pagina.evaluate(() => janelas.map((j) => ({ id: j.id, fx: j.fx, fy: j.fy, fw: j.fw, fh: j.fh, antes: j.antes || null })));
const assentar = async (pagina) => { for (let i = 0; i < 3; i++) await pagina.clock.runFor(1); };
// The browser delivers `resize` on its own rendering schedule, not the page's clock: wait for it in real time.
async function ate(pagina, fn, arg, ms = 5000) {
  for (const fim = Date.now() + ms; Date.now() < fim; await new Promise((ok) => setTimeout(ok, 20))) {
    await pagina.clock.runFor(1);
    if (await pagina.evaluate(fn, arg)) return;
  }
  assert.fail('a condição não veio: ' + fn.toString());
}
const moldura = (pagina, tipo, id, fase, dx = 0, dy = 0) => pagina.evaluate((e) => window.__entregar('moldura-evento', e), { id, tipo, fase, dx, dy });

async function tresAbas(opcoes) {
  const pagina = await abrirPalco(navegador, servidor, opcoes);
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  const b = await abrirAte(pagina, 'https://b.exemplo/');
  const c = await abrirAte(pagina, 'https://c.exemplo/');
  return { pagina, a, b, c };
}

test('dividir: dois sites lado a lado sob as molduras, molduras criadas e empilhadas logo acima de cada aba', async () => {
  const { pagina, a, b, c } = await tresAbas();
  await esquecerChamadas(pagina);
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  assert.deepEqual(await layout(pagina), [
    { id: b, fx: 0.5, fy: 0, fw: 0.5, fh: 1, antes: null }, { id: a, fx: 0, fy: 0, fw: 0.5, fh: 1, antes: null },
  ]);
  const w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y, w[a].largura, w[a].altura], [P.x, P.y + 32, P.w / 2, P.h - 32]);
  assert.deepEqual([w[b].x, w[b].y, w[b].largura, w[b].altura], [P.x + P.w / 2, P.y + 32, P.w / 2, P.h - 32]);
  for (const [r, x] of [[a, P.x], [b, P.x + P.w / 2]]) {
    const m = w['moldura-' + r];
    assert.deepEqual(m && [m.pagina, m.x, m.y, m.largura, m.altura], ['moldura.html?id=' + encodeURIComponent(r), x, P.y, P.w / 2, 32], r);
  }
  assert.equal(await pagina.evaluate(() => abaAtivaId), a);
  // The last order sent: each frame bar just above its tab, the active (left) window at the front.
  const pilhas = await chamadasDe(pagina, 'webviews_empilhar');
  assert.deepEqual(pilhas.at(-1).rotulos, [b, 'moldura-' + b, a, 'moldura-' + a]);
  // The same order is not sent again; a frame bar that says it is ready forces it.
  await pagina.evaluate(() => { posicionarAtiva(); posicionarAtiva(); });
  assert.equal((await chamadasDe(pagina, 'webviews_empilhar')).length, pilhas.length);
  await moldura(pagina, 'pronta', a);
  assert.equal((await chamadasDe(pagina, 'webviews_empilhar')).length, pilhas.length + 1);
  const info = await pagina.evaluate(() => window.__emitidos.filter((e) => e.evento === 'moldura-info').map((e) => ({ ...e.payload, janela: e.janela })));
  assert.deepEqual(info.slice(-2).map((i) => [i.id, i.nome, i.ativa, i.tema, i.janela]).sort(), [[a, 'a.exemplo', true, 'claro', 'main'], [b, 'b.exemplo', false, 'claro', 'main']].sort());
  assert.match(info.at(-1).icone, /^https:\/\//);
  // The strip marks the other window as on screen.
  assert.deepEqual(await pagina.evaluate(() => $$('#abas .aba').map((x) => [x.dataset.rotulo, x.classList.contains('ativa'), x.classList.contains('lado')])),
    [[a, true, false], [b, false, true], [c, false, false]]);
  // The site menu offers to join and to swap sides.
  assert.deepEqual(await pagina.evaluate(() => [$('#menuDividir b').textContent, $('#menuTrocarLados').hidden]), ['Juntar telas', false]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('redimensionar a janela principal mantém cada janela no mesmo lugar do palco', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  await pagina.setViewportSize({ width: 1000, height: 600 });
  await ate(pagina, (x) => window.__rotulos.webviews[x].largura !== 602, a);
  const w = await webviews(pagina);
  const palco = { x: 76, y: 44, w: 924, h: 556 };
  assert.deepEqual([w[a].x, w[a].y, w[a].largura, w[a].altura], [palco.x, palco.y + 32, palco.w / 2, palco.h - 32]);
  assert.deepEqual([w[b].x, w[b].largura], [palco.x + palco.w / 2, palco.w / 2]);
  assert.deepEqual([w['moldura-' + b].x, w['moldura-' + b].largura], [palco.x + palco.w / 2, palco.w / 2]);
  await pagina.fechar();
});

test('arrastar a moldura: janelas_mover no máximo uma vez por quadro, com o último deslocamento, a aba antes da moldura, sem redimensionar', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await pagina.evaluate((x) => { Object.assign(naJanela(x), { fx: 0, fy: 0, fw: 0.5, fh: 0.5 }); posicionarAtiva(); }, a);
  await assentar(pagina);
  await esquecerChamadas(pagina);
  await moldura(pagina, 'mover', a, 'inicio');
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('arrastandoTela')), true);
  await esquecerChamadas(pagina);
  for (const d of [5, 10, 30]) await moldura(pagina, 'mover', a, 'move', d, d / 2);
  assert.deepEqual(await chamadasDe(pagina, 'janelas_mover'), [], 'nada antes do quadro');
  await pagina.clock.runFor(17);
  let movidas = await chamadasDe(pagina, 'janelas_mover');
  assert.deepEqual(movidas, [{ itens: [{ rotulo: a, x: P.x + 30, y: P.y + 32 + 15 }, { rotulo: 'moldura-' + a, x: P.x + 30, y: P.y + 15 }] }]);
  await pagina.clock.runFor(50);
  assert.equal((await chamadasDe(pagina, 'janelas_mover')).length, 1, 'sem movimento novo, nenhum quadro');
  await moldura(pagina, 'mover', a, 'move', 40, 20);
  await moldura(pagina, 'mover', a, 'move', 60, 20);
  await pagina.clock.runFor(17);
  movidas = await chamadasDe(pagina, 'janelas_mover');
  assert.deepEqual(movidas.map((m) => m.itens[0].x), [P.x + 30, P.x + 60]);
  const redimensionou = await pagina.evaluate(() => window.__operacoes.some((o) => o.args && o.args.largura !== undefined));
  assert.equal(redimensionou, false, 'mover não redimensiona');
  // The release lays out where it was let go (no snap) and the drag state goes.
  await moldura(pagina, 'mover', a, 'fim', 60, 20);
  await pagina.clock.runFor(30);
  const l = await layout(pagina);
  assert.ok(perto(l[1].fx, 60 / P.w) && perto(l[1].fy, 20 / P.h) && l[1].id === a, JSON.stringify(l));
  assert.equal(await pagina.evaluate(() => [document.body.classList.contains('arrastandoTela'), arraste]).then((v) => v.join()), 'false,');
  await pagina.fechar();
});

test('soltar além das bordas: 41 px à esquerda ou à direita encaixa na metade, 40 não; 31 px acima maximiza, 30 não', async () => {
  const casos = [
    { caso: 'esquerda 41', dx: -41, dy: 100, espera: { fx: 0, fy: 0, fw: 0.5, fh: 1 }, antes: true },
    { caso: 'esquerda 40', dx: -40, dy: 100, espera: null },
    { caso: 'direita 41', dx: 41 + P.w / 2, dy: 100, espera: { fx: 0.5, fy: 0, fw: 0.5, fh: 1 }, antes: true },
    { caso: 'direita 40', dx: 40 + P.w / 2, dy: 100, espera: null },
    { caso: 'topo 31', dx: 100, dy: -31, espera: { fx: 0, fy: 0, fw: 1, fh: 1 }, antes: true },
    { caso: 'topo 30', dx: 100, dy: -30, espera: null },
  ];
  for (const c of casos) {
    const { pagina, a, b } = await tresAbas();
    await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
    // Start from a quarter-size window at the stage's left edge.
    await pagina.evaluate((x) => { Object.assign(naJanela(x), { fx: 0, fy: 0, fw: 0.5, fh: 0.5 }); posicionarAtiva(); }, a);
    await moldura(pagina, 'mover', a, 'inicio');
    await moldura(pagina, 'mover', a, 'move', c.dx, c.dy);
    await pagina.clock.runFor(17);
    await moldura(pagina, 'mover', a, 'fim', c.dx, c.dy);
    await pagina.clock.runFor(30);
    const j = (await layout(pagina)).find((x) => x.id === a);
    if (c.espera) {
      assert.deepEqual({ fx: j.fx, fy: j.fy, fw: j.fw, fh: j.fh }, c.espera, c.caso);
      assert.ok(j.antes, c.caso + ': guardou o retângulo');
    } else {
      assert.ok(j.fw === 0.5 && j.fh === 0.5, c.caso + ' ' + JSON.stringify(j));
      assert.equal(j.antes, null, c.caso);
    }
    if (c.caso === 'esquerda 41') assert.deepEqual(j.antes, { fx: 0, fy: 0, fw: 0.5, fh: 0.5 }, 'o encaixe guarda o retângulo do começo');
    await pagina.fechar();
  }
});

test('maximizar pelo topo e depois "maximizar" volta ao retângulo onde a janela foi solta', async () => {
  const { pagina, a, b, c } = await tresAbas();
  // Back: a at full size; b and c floating.
  await pagina.evaluate(([x, y, z]) => {
    janelas = [{ id: x, fx: 0, fy: 0, fw: 1, fh: 1 }, { id: y, fx: 0.1, fy: 0.2, fw: 0.4, fh: 0.5 }, { id: z, fx: 0.5, fy: 0.3, fw: 0.4, fh: 0.5 }];
    mostrarAba(z);
  }, [a, b, c]);
  await moldura(pagina, 'mover', c, 'inicio');
  const dy = -(0.3 * P.h) - 31;
  await moldura(pagina, 'mover', c, 'move', -50, dy);
  await pagina.clock.runFor(17);
  await moldura(pagina, 'mover', c, 'fim', -50, dy);
  await pagina.clock.runFor(30);
  let l = await layout(pagina);
  // The full-size tab a left the layout (out of sight), c is at the back at full size, b floats over it.
  assert.deepEqual(l.map((j) => [j.id, j.fw, j.fh]), [[c, 1, 1], [b, 0.4, 0.5]]);
  const soltou = l[0].antes;
  assert.ok(perto(soltou.fx, 0.5 - 50 / P.w) && soltou.fy === 0 && soltou.fw === 0.4 && soltou.fh === 0.5, JSON.stringify(soltou));
  let w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y], [FORA, FORA]);
  assert.deepEqual([w[c].x, w[c].y, w[c].largura, w[c].altura], [P.x, P.y, P.w, P.h]);
  assert.equal('moldura-' + c in w, false, 'a tela cheia não tem moldura');
  await pagina.evaluate((x) => maximizar(x), c);
  l = await layout(pagina);
  assert.deepEqual(l[0], { id: c, ...soltou, antes: null });
  await pagina.clock.runFor(5);
  w = await webviews(pagina);
  assert.ok('moldura-' + c in w, 'flutuando de novo, com moldura');
  await pagina.fechar();
});

test('maximizar uma janela com outra aba em tela cheia tira aquela do layout e põe a maximizada no fundo', async () => {
  const { pagina, a, b, c } = await tresAbas();
  await pagina.evaluate(([x, y, z]) => {
    janelas = [{ id: x, fx: 0, fy: 0, fw: 1, fh: 1 }, { id: y, fx: 0.1, fy: 0.1, fw: 0.4, fh: 0.4 }, { id: z, fx: 0.5, fy: 0.5, fw: 0.4, fh: 0.4 }];
    mostrarAba(z);
  }, [a, b, c]);
  await pagina.evaluate((y) => maximizar(y), b);
  assert.deepEqual((await layout(pagina)).map((j) => [j.id, j.fw]), [[b, 1], [c, 0.4]]);
  assert.equal(await pagina.evaluate(() => abaAtivaId), b);
  const w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y], [FORA, FORA]);
  // The full-size one is never brought to the front by a focus.
  await pagina.evaluate((z) => focarJanela(z), c);
  await pagina.evaluate((y) => focarJanela(y), b);
  assert.deepEqual((await layout(pagina)).map((j) => j.id), [b, c]);
  await pagina.fechar();
});

test('a janela nunca fica menor que 360 × 240 px (ou o palco todo, se menor) e nunca sai do palco', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  const arrastar = async (tipo, dx, dy) => {
    await moldura(pagina, tipo, a, 'inicio');
    await moldura(pagina, tipo, a, 'move', dx, dy);
    await pagina.clock.runFor(17);
    await moldura(pagina, tipo, a, 'fim', dx, dy);
    await pagina.clock.runFor(30);
    return (await layout(pagina)).find((j) => j.id === a);
  };
  let j = await arrastar('tamanho', -5000, -5000);
  assert.ok(perto(j.fw * P.w, 360) && perto(j.fh * P.h, 240) && j.fx === 0 && j.fy === 0, JSON.stringify(j));
  j = await arrastar('tamanho', 9000, 9000);
  assert.ok(j.fw === 1 && j.fh === 1, 'o tamanho para nas bordas do palco: ' + JSON.stringify(j));
  await pagina.evaluate((x) => { Object.assign(naJanela(x), { fx: 0.2, fy: 0.2, fw: 0.4, fh: 0.4 }); }, a);
  // Its right edge 30 px past the stage's (short of the 40 px snap), its bottom far below: it stops at the corner.
  j = await arrastar('mover', 0.4 * P.w + 30, 3000);
  assert.ok(perto(j.fx, 0.6) && perto(j.fy, 0.6) && j.antes === null, 'movida até o canto, dentro: ' + JSON.stringify(j));
  const w = await webviews(pagina);
  assert.ok(w[a].x + w[a].largura <= P.x + P.w + 1e-6 && w[a].y + w[a].altura <= P.y + P.h + 1e-6, JSON.stringify(w[a]));

  // A stage smaller than the minimum: the window is the whole stage.
  await pagina.setViewportSize({ width: 400, height: 260 });
  await pagina.clock.runFor(5);
  j = await arrastar('tamanho', -5000, -5000);
  assert.deepEqual([j.fx, j.fy, j.fw, j.fh], [0, 0, 1, 1]);
  await pagina.fechar();
});

test('mudar o tamanho aplica no máximo uma vez a cada 100 ms; os quadros do meio só mudam o modelo', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  await moldura(pagina, 'tamanho', a, 'inicio');
  await esquecerChamadas(pagina);
  const aplicados = () => pagina.evaluate((x) => window.__operacoes.filter((o) => o.op === 'webview_posicionar' && o.args.rotulo === x && o.args.largura !== undefined).map((o) => o.args.largura), a);
  for (let i = 1; i <= 12; i++) {
    await moldura(pagina, 'tamanho', a, 'move', -i * 10, 0);
    await pagina.clock.runFor(17);
  }
  const vistos = await aplicados();
  // 12 frames over about 200 ms: the first applies at once, then one per 100 ms.
  assert.ok(vistos.length >= 2 && vistos.length <= 3, JSON.stringify(vistos));
  assert.equal(vistos[0], P.w / 2 - 10);
  const modelo = (await layout(pagina)).find((j) => j.id === a);
  assert.ok(perto(modelo.fw * P.w, P.w / 2 - 120), 'o modelo segue cada quadro');
  await moldura(pagina, 'tamanho', a, 'fim', -120, 0);
  await pagina.clock.runFor(30);
  assert.equal((await webviews(pagina))[a].largura, P.w / 2 - 120, 'o fim aplica o último');
  assert.deepEqual(await chamadasDe(pagina, 'janelas_mover'), [], 'mudar o tamanho não usa o movimento rápido');
  await pagina.fechar();
});

test('fechar uma das duas janelas divididas deixa a outra em tela cheia e sai do modo flutuante', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  await moldura(pagina, 'fechar', a);
  await pagina.clock.runFor(200);
  assert.deepEqual(await pagina.evaluate(() => [janelas.length, janelasAtivas(), abaAtivaId, Object.keys(molduras)]), [0, false, b, []]);
  const w = await webviews(pagina);
  assert.equal(a in w, false, 'a aba fechada some');
  assert.deepEqual([w[b].x, w[b].y, w[b].largura, w[b].altura], [P.x, P.y, P.w, P.h]);
  assert.deepEqual(Object.keys(w).filter((k) => k.startsWith('moldura-')), [], 'as molduras fecharam');
  assert.deepEqual(await pagina.evaluate(() => [$('#menuDividir b').textContent, $('#menuTrocarLados').hidden]), ['Dividir tela', true]);
  await pagina.fechar();
});

test('soltar a aba da tela toda: 0,7 × 0,72 em volta do ponto, a parceira atrás; mostrar outra aba a põe no fundo', async () => {
  const { pagina, a, b, c } = await tresAbas();
  await pagina.evaluate((x) => mostrarAba(x), b);  // order of use: a, c, b
  await pagina.evaluate(([y]) => comecarArraste('mover', y, 676, 344), [b]);
  let l = await layout(pagina);
  assert.deepEqual(l.map((j) => j.id), [c, b], 'a parceira é a usada por último');
  assert.deepEqual([l[0].fw, l[0].fh], [1, 1]);
  assert.ok(perto(l[1].fx, (676 - P.x) / P.w - 0.35) && perto(l[1].fy, (344 - P.y) / P.h - 0.12) && l[1].fw === 0.7 && l[1].fh === 0.72, JSON.stringify(l[1]));
  await pagina.evaluate(() => soltarArraste());
  // Showing a tab that is not on screen: it takes the full-size place at the back.
  await pagina.evaluate((x) => mostrarAba(x), a);
  l = await layout(pagina);
  assert.deepEqual(l.map((j) => [j.id, j.fw]), [[a, 1], [b, 0.7]]);
  const w = await webviews(pagina);
  assert.deepEqual([w[c].x, w[c].y], [FORA, FORA]);
  await pagina.fechar();
});

test('um modal esconde as abas e as molduras do layout; fechar devolve o layout', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  await pagina.evaluate(() => abrirModal('#modalSites'));
  let w = await webviews(pagina);
  for (const r of [a, b, 'moldura-' + a, 'moldura-' + b]) assert.deepEqual([w[r].x, w[r].y], [FORA, FORA], r);
  await pagina.evaluate(() => fecharModais());
  await assentar(pagina);
  w = await webviews(pagina);
  assert.deepEqual([w[a].x, w['moldura-' + a].x, w[b].x, w['moldura-' + b].x], [P.x, P.x, P.x + P.w / 2, P.x + P.w / 2]);
  await pagina.fechar();
});

test('"Dividir tela": sem outra aba avisa; com uma divide; com várias lista a usada por último primeiro; em janelas junta', async () => {
  const pagina = await abrirPalco(navegador, servidor);
  await pagina.evaluate(() => abrirDividir());
  assert.equal(await pagina.evaluate(() => $('#aviso').textContent), 'Abra outro site primeiro — aí dá pra deixar os dois lado a lado.');
  const a = await abrirAte(pagina, 'https://a.exemplo/');
  await pagina.evaluate(() => abrirDividir());
  assert.deepEqual(await layout(pagina), [], 'uma aba só: nada a dividir');
  const b = await abrirAte(pagina, 'https://b.exemplo/<b>x</b>');
  await pagina.evaluate(() => abrirDividir());
  assert.deepEqual((await layout(pagina)).map((j) => j.id), [a, b]);
  await pagina.evaluate(() => abrirDividir());
  assert.deepEqual(await layout(pagina), [], 'com janelas: junta');
  assert.equal(await pagina.evaluate(() => abaAtivaId), b);
  const c = await abrirAte(pagina, 'https://c.exemplo/');
  await pagina.evaluate((x) => mostrarAba(x), a);
  await pagina.evaluate((x) => mostrarAba(x), c);  // use: b, a, c
  await pagina.evaluate(() => abrirDividir());
  const lista = await pagina.evaluate(() => [algumModalAberto(), $$('#listaDividir .opcao').map((o) => [$('b', o).textContent, $('small', o).textContent]), $$('#listaDividir b b').length]);
  assert.deepEqual(lista, [true, [['a.exemplo', 'https://a.exemplo/'], ['b.exemplo', 'https://b.exemplo/<b>x</b>']], 0]);
  await pagina.evaluate(() => $$('#listaDividir .opcao')[1].click());
  assert.deepEqual((await layout(pagina)).map((j) => j.id), [b, c]);
  assert.equal(await pagina.evaluate(() => algumModalAberto()), false);
  // Swapping sides swaps the two windows' left edges.
  await pagina.evaluate(() => { fecharModais(); trocarLados(); });
  assert.deepEqual((await layout(pagina)).map((j) => [j.id, j.fx]), [[b, 0], [c, 0.5]]);
  await pagina.fechar();
});

test('a mão: o que ela pega na faixa do topo, rolar em passos de pelo menos 24, e nunca a tela cheia', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => {
    janelas = [{ id: x, fx: 0, fy: 0, fw: 1, fh: 1 }, { id: y, fx: 0.25, fy: 0.25, fw: 0.5, fh: 0.5 }];
    mostrarAba(y);
  }, [a, b]);
  const topo = P.y + 0.25 * P.h;
  const meioX = P.x + 0.5 * P.w;
  const casos = [
    { caso: 'faixa do topo, 0 px', x: meioX, y: topo, pega: { tipo: 'janela', id: b } },
    { caso: 'faixa do topo, 40 px', x: meioX, y: topo + 40, pega: { tipo: 'janela', id: b } },
    { caso: 'abaixo da faixa, 41 px', x: meioX, y: topo + 41, pega: { tipo: 'pagina', id: b } },
    { caso: 'a tela cheia atrás', x: P.x + 10, y: P.y + 10, pega: { tipo: 'pagina', id: null } },
    { caso: 'no trilho', x: 20, y: 400, pega: { tipo: 'pagina', id: null } },
  ];
  for (const c of casos) assert.deepEqual(await pagina.evaluate(([x, y]) => oQueAMaoPega(x, y), [c.x, c.y]), c.pega, c.caso);
  assert.deepEqual(await pagina.evaluate(([x, y]) => janelaEmbaixo(x, y).id, [meioX, topo + 5]), b);
  assert.deepEqual(await pagina.evaluate(([x, y]) => janelaEmbaixo(x, y).id, [P.x + 5, P.y + 5]), a);
  await pagina.evaluate(() => abrirModal('#modalSites'));
  assert.deepEqual(await pagina.evaluate(([x, y]) => oQueAMaoPega(x, y), [meioX, topo]), { tipo: 'pagina', id: null }, 'com modal');
  await pagina.evaluate(() => fecharModais());

  // The page under the hand scrolls with the wheel where the hand closed; moving up scrolls down. The screen point
  // is the mocked window's inner position (40, 30) plus the page point, as the cursor part reads it.
  await pagina.evaluate(() => lerJanelaGeo());
  await esquecerChamadas(pagina);
  const y0 = topo + 200;
  await pagina.evaluate(([x, y]) => seguraDoGesto({ fase: 'inicio', x, y, slot: 0 }), [meioX, y0]);
  const passos = [-5, -10, -14, -20, -40];  // hand y offsets from the start
  for (const d of passos) await pagina.evaluate(([x, y]) => seguraDoGesto({ fase: 'move', x, y, slot: 0 }), [meioX + 3, y0 + d]);
  const rolagens = await chamadasDe(pagina, 'gesto_rolar_tela');
  // 14 px × 1.8 = 25.2 reaches a step; then 26 px more gives 46.8.
  assert.deepEqual(rolagens, [{ x: Math.round(40 + meioX), y: Math.round(30 + y0), delta: -25 }, { x: Math.round(40 + meioX), y: Math.round(30 + y0), delta: -47 }]);
  await pagina.evaluate(([x, y]) => seguraDoGesto({ fase: 'fim', x, y, slot: 0 }), [meioX, y0]);
  assert.deepEqual(await pagina.evaluate(() => pincas), {});
  assert.deepEqual(await chamadasDe(pagina, 'janelas_mover'), [], 'rolar não move janela');
  await pagina.fechar();
});

test('a mão fechada na faixa move a janela; duas mãos na mesma janela a escalam em volta do centro, distância inicial ao menos 40', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => {
    janelas = [{ id: x, fx: 0, fy: 0, fw: 1, fh: 1 }, { id: y, fx: 0.25, fy: 0.25, fw: 0.5, fh: 0.5 }];
    mostrarAba(y);
  }, [a, b]);
  const topo = P.y + 0.25 * P.h;
  const meioX = P.x + 0.5 * P.w;
  const gesto = (fase, x, y, slot) => pagina.evaluate((e) => seguraDoGesto(e), { fase, x, y, slot });
  await gesto('inicio', meioX, topo + 10, 0);
  assert.deepEqual(await pagina.evaluate(() => arraste && [arraste.tipo, arraste.id]), ['mover', b]);
  await gesto('move', meioX + 100, topo + 60, 0);
  await pagina.clock.runFor(17);
  let l = (await layout(pagina)).find((j) => j.id === b);
  assert.ok(perto(l.fx, 0.25 + 100 / P.w) && perto(l.fy, 0.25 + 50 / P.h), JSON.stringify(l));
  await gesto('fim', meioX + 100, topo + 60, 0);
  assert.equal(await pagina.evaluate(() => arraste), null);

  // Two hands 10 px apart on the same window: the starting distance counts as 40.
  await pagina.evaluate((y) => { Object.assign(naJanela(y), { fx: 0.25, fy: 0.25, fw: 0.5, fh: 0.5 }); posicionarAtiva(); }, b);
  await gesto('inicio', meioX, topo + 200, 1);  // its page
  await gesto('inicio', meioX + 10, topo + 200, 2);
  assert.deepEqual(await pagina.evaluate(() => [arraste.tipo, arraste.d0, pincas[1].tipo, pincas[2].tipo]), ['escala', 40, 'escala', 'escala']);
  await gesto('move', meioX + 60, topo + 200, 2);  // distance 60: scale 1.5
  await pagina.clock.runFor(17);
  l = (await layout(pagina)).find((j) => j.id === b);
  assert.ok(perto(l.fw, 0.75) && perto(l.fh, 0.75) && perto(l.fx + l.fw / 2, 0.5) && perto(l.fy + l.fh / 2, 0.5), JSON.stringify(l));
  await gesto('move', meioX + 1, topo + 200, 2);  // distance 1: as small as allowed, still centred
  await pagina.clock.runFor(17);
  l = (await layout(pagina)).find((j) => j.id === b);
  assert.ok(perto(l.fw * P.w, 360) && perto(l.fh * P.h, 240) && perto(l.fx + l.fw / 2, 0.5), JSON.stringify(l));
  await gesto('fim', meioX + 1, topo + 200, 2);
  assert.deepEqual(await pagina.evaluate(() => [arraste, pincas]), [null, {}], 'soltar uma mão solta as duas');
  await pagina.fechar();
});

test('a mão aberta sobre uma janela flutuante a maximiza com o aviso "Tela cheia"; sobre a tela cheia ou no modo comum nada', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(() => florescerTela({ fase: 'inicio', x: 600, y: 400, slot: 0 }));
  assert.deepEqual(await layout(pagina), [], 'modo comum');
  await pagina.evaluate(([x, y]) => {
    janelas = [{ id: x, fx: 0, fy: 0, fw: 1, fh: 1 }, { id: y, fx: 0.5, fy: 0.5, fw: 0.5, fh: 0.5 }];
    mostrarAba(y);
  }, [a, b]);
  await pagina.evaluate(() => florescerTela({ fase: 'inicio', x: 100, y: 100, slot: 0 }));
  assert.deepEqual((await layout(pagina)).map((j) => j.id), [a, b], 'sobre a tela cheia');
  await pagina.evaluate(() => florescerTela({ fase: 'inicio', x: 1200, y: 700, slot: 0 }));
  assert.deepEqual(await pagina.evaluate(() => [janelas.length, $('#aviso').textContent, abaAtivaId]), [0, 'Tela cheia', b]);
  await pagina.fechar();
});

test('o fim do arraste espera a resposta do último movimento rápido antes de pôr tudo no lugar', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await pagina.evaluate((x) => { Object.assign(naJanela(x), { fx: 0.1, fy: 0.1, fw: 0.4, fh: 0.4 }); posicionarAtiva(); }, a);
  await assentar(pagina);
  await pagina.evaluate(() => { window.__manipuladores.janelas_mover = () => new Promise((ok) => { window.__responderMover = ok; }); });
  await moldura(pagina, 'mover', a, 'inicio');
  await moldura(pagina, 'mover', a, 'move', -500, 0);  // past the left edge
  await pagina.clock.runFor(17);
  await moldura(pagina, 'mover', a, 'fim', -500, 0);
  await esquecerChamadas(pagina);
  await pagina.clock.runFor(30);
  const posicionou = () => pagina.evaluate((x) => window.__operacoes.filter((o) => o.op === 'webview_posicionar' && o.args.rotulo === x).length, a);
  assert.equal(await posicionou(), 0, 'nada antes da resposta');
  await pagina.evaluate(() => window.__responderMover(null));
  await assentar(pagina);
  assert.ok(await posicionou() >= 1);
  assert.deepEqual((await layout(pagina)).find((j) => j.id === a), { id: a, fx: 0, fy: 0, fw: 0.5, fh: 1, antes: { fx: 0.1, fy: 0.1, fw: 0.4, fh: 0.4 } });
  await pagina.fechar();
});

test('eventos da moldura: foco traz para a frente, maximizar alterna; de uma aba fora do layout são ignorados', async () => {
  const { pagina, a, b, c } = await tresAbas();
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await moldura(pagina, 'foco', b);
  assert.deepEqual([await pagina.evaluate(() => abaAtivaId), (await layout(pagina)).map((j) => j.id)], [b, [a, b]]);
  await moldura(pagina, 'maximizar', b);
  assert.deepEqual((await layout(pagina)).map((j) => [j.id, j.fw]), [[b, 1], [a, 0.5]]);
  await moldura(pagina, 'maximizar', b);
  assert.deepEqual((await layout(pagina)).find((j) => j.id === b), { id: b, fx: 0.5, fy: 0, fw: 0.5, fh: 1, antes: null });
  const antes = await layout(pagina);
  for (const tipo of ['foco', 'maximizar', 'fechar']) await moldura(pagina, tipo, c);
  await moldura(pagina, 'mover', c, 'inicio');
  await pagina.clock.runFor(200);
  assert.deepEqual(await layout(pagina), antes);
  assert.deepEqual([await pagina.evaluate(() => [abas.length, arraste])], [[3, null]]);
  await pagina.fechar();
});

test('moldura: uma criação que falha é esquecida e tentada de novo no próximo arranjo; tirada enquanto nasce, fecha ao nascer', async () => {
  const { pagina, a, b } = await tresAbas();
  await pagina.evaluate(() => { window.__rotulos.falhas.webview_criar = 'sem janela'; });
  await pagina.evaluate(([x, y]) => dividirTela(x, y), [a, b]);
  await assentar(pagina);
  assert.deepEqual(await pagina.evaluate(() => Object.keys(molduras)), []);
  let w = await webviews(pagina);
  assert.deepEqual([w[a].x, w[a].y], [P.x, P.y + 32], 'a aba fica no lugar mesmo sem moldura');
  await pagina.evaluate(() => { delete window.__rotulos.falhas.webview_criar; posicionarAtiva(); });
  await assentar(pagina);
  w = await webviews(pagina);
  assert.ok('moldura-' + a in w && 'moldura-' + b in w, 'o arranjo seguinte cria as duas');

  // Joined while a frame bar is still being made: it is closed as soon as it exists.
  await pagina.evaluate(() => juntarTelas());
  await esquecerChamadas(pagina);
  await pagina.evaluate(([x, y]) => { dividirTela(x, y); juntarTelas(); }, [a, b]);
  await assentar(pagina);
  const ops = await pagina.evaluate(() => window.__operacoes.filter((o) => /^webview_(criar|fechar)$/.test(o.op)).map((o) => [o.op, o.args.rotulo]));
  assert.deepEqual(ops.filter(([op]) => op === 'webview_criar').map(([, r]) => r).sort(), ['moldura-' + a, 'moldura-' + b].sort());
  assert.deepEqual(ops.filter(([op]) => op === 'webview_fechar').map(([, r]) => r).sort(), ['moldura-' + a, 'moldura-' + b].sort());
  await assentar(pagina);
  w = await webviews(pagina);
  assert.deepEqual(Object.keys(w).filter((k) => k.startsWith('moldura-')), []);
  assert.deepEqual(await pagina.evaluate(() => Object.keys(molduras)), []);
  await pagina.fechar();
});
