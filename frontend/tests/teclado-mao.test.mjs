// The hand keyboard in the shell page (Chromium, mocked host, fake clock driving timers and animation frames, a
// stand-in gesture engine): its geometry from the window size, the 26 px floor and the side chosen once, accents,
// presses in gaps, Enter, the suggestion strip, the diffed repaint, and outside labels kept as text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { servirFrontend, abrirNavegador } from './servidor.mjs';
import { abrirShellComMao, chamadas, limparChamadas } from './mao-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const abrir = (opcoes) => abrirShellComMao(navegador, servidor, opcoes);

// Opens the keyboard for a field rectangle (a site field unless said otherwise).
const abrirTecladoEm = (pagina, campo, origem = 'site') => pagina.evaluate(([c, o]) => {
  tecladoMao.abrir({ ...c, right: c.left + c.width, bottom: c.top + c.height }, o);
}, [campo, origem]);
const forma = (pagina) => pagina.evaluate(() => ({
  aberto: tecladoMao.aberto, u: tecladoMao.u, forma: tecladoMao.forma, caixa: tecladoMao.caixa && { ...tecladoMao.caixa },
  faixa: tecladoMao.faixa && { ...tecladoMao.faixa },
}));
// The centre of the first key with this label (or kind).
const centro = (pagina, rot) => pagina.evaluate((r) => {
  const k = tecladoMao.teclas.find((t) => (t.tipo === 'c' || t.tipo === 'a' ? t.rot === r : t.tipo === r));
  return k && { x: k.left + k.width / 2, y: k.top + k.height / 2 };
}, rot);
async function tocar(pagina, ...rots) {
  for (const r of rots) {
    const c = await centro(pagina, r);
    assert.ok(c, `tecla ${r}`);
    await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), [c.x, c.y]);
  }
}
const textosTeclados = async (pagina) => (await chamadas(pagina, 'gesto_teclar')).map((a) => a.texto ?? `[${a.tecla}]`);

test('a página carrega sem erro com o teclado, as cores e os sons', async () => {
  const pagina = await abrir();
  assert.deepEqual(pagina.erros, []);
  assert.equal(await pagina.evaluate(() => [typeof tecladoMao.abrir, typeof aplicarTeclado, typeof abrirCores].join()), 'function,function,function');
  await pagina.fechar();
});

test('a geometria sai do tamanho da janela: tamanho da tecla, lado, piso de 26 px', async () => {
  const casos = [
    // 1280 × 800: u = min((1000 − 36 − 99) ÷ 11.5, (320 − 72) ÷ 5) = 49.6; it fits below a field at the top.
    { nome: 'cabe embaixo', largura: 1280, altura: 800, campo: { left: 300, top: 100, width: 600, height: 40 }, u: 49.6, embaixo: true, left: 287, top: 462 },
    // A field near the bottom: 38 px below, 624 above.
    { nome: 'cabe em cima', largura: 1280, altura: 800, campo: { left: 300, top: 700, width: 600, height: 30 }, u: 49.6, embaixo: false, left: 287, top: 62 },
    // 360 px high: u starts at 34 and fits neither side (148 below, 74 above): the keys shrink to 26, never less.
    { nome: 'piso de 26', largura: 1280, altura: 360, campo: { left: 300, top: 150, width: 600, height: 30 }, u: 26, embaixo: true },
    // Narrow: u = (700 − 48 − 135) ÷ 11.5 = 44.96 against (288 − 72) ÷ 5 = 43.2: the height bounds it.
    { nome: 'janela estreita', largura: 700, altura: 720, campo: { left: 100, top: 80, width: 400, height: 30 }, u: 43.2, embaixo: true },
  ];
  for (const c of casos) {
    const pagina = await abrir({ largura: c.largura, altura: c.altura });
    await abrirTecladoEm(pagina, c.campo);
    const f = await forma(pagina);
    assert.ok(f.aberto, c.nome);
    assert.ok(Math.abs(f.u - c.u) < 1e-9, `${c.nome}: u ${f.u}`);
    assert.equal(f.forma.embaixo, c.embaixo, c.nome);
    const largura = 11.5 * c.u + 11 * 9 + 36;
    assert.ok(Math.abs(f.caixa.width - largura) < 1e-9, c.nome);
    assert.equal(f.caixa.left, Math.round((c.largura - largura) / 2), c.nome);
    if (c.left !== undefined) assert.equal(f.caixa.left, c.left, c.nome);
    if (c.top !== undefined) assert.equal(f.caixa.top, c.top, c.nome);
    const teclas = await pagina.evaluate(() => tecladoMao.teclas.map((k) => ({ id: k.id, linha: k.linha, left: k.left, width: k.width, top: k.top })));
    assert.equal(teclas.length, 11 + 11 + 11 + 11 + 5, c.nome);
    // Row 5 is 10.5 units wide: it starts half a unit in; the space bar spans 5.5 units and 4.5 gaps.
    const linha5 = teclas.filter((k) => k.linha === 4);
    assert.ok(Math.abs(linha5[0].left - (f.caixa.left + 18 + (c.u + 9) / 2)) < 1e-9, c.nome);
    assert.ok(Math.abs(linha5[2].width - (5.5 * c.u + 4.5 * 9)) < 1e-9, c.nome);
    assert.ok(Math.abs(teclas[11].top - teclas[0].top - (c.u + 9)) < 1e-9, c.nome);
    await pagina.fechar();
  }
});

test('o lado e o tamanho ficam enquanto aberto; a faixa refaz o teclado só quando vem ou vai', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 300, width: 600, height: 40 });
  const sem = await forma(pagina);
  await pagina.evaluate(() => tecladoMao.sugerir([{ tipo: 'recente', valor: 'gatos', rotulo: 'gatos' }]));
  const com = await forma(pagina);
  assert.deepEqual(com.forma, sem.forma, 'the side and the key size stay');
  assert.equal(com.caixa.height - sem.caixa.height, Math.round(0.8 * sem.u) + 9, 'the strip adds its height and a gap');
  assert.equal(com.caixa.top, Math.round(800 - com.caixa.height - 18));
  const chaveAntes = await pagina.evaluate(() => tecladoMao.ultimoHtml.length && tecladoMao.teclas[0].top);
  await pagina.evaluate(() => tecladoMao.sugerir([{ tipo: 'wiki', valor: 'Gato', rotulo: 'Gato' }, { tipo: 'site', valor: 'gatos.com', rotulo: 'gatos.com', url: 'https://gatos.com' }]));
  const outra = await forma(pagina);
  assert.deepEqual(outra.caixa, com.caixa, 'more suggestions re-place the pills only');
  assert.equal(await pagina.evaluate(() => tecladoMao.teclas[0].top), chaveAntes);
  assert.equal(await pagina.evaluate(() => tecladoMao.pilulas.length), 2);
  await pagina.evaluate(() => tecladoMao.sugerir([]));
  assert.deepEqual((await forma(pagina)).caixa, sem.caixa, 'the strip went: back to the first layout');
  await pagina.fechar();
});

test('acentos: um caractere só quando existe, senão o acento e o caractere; o espaço dá o acento puro', async () => {
  const casos = [
    { toques: ['´', 'a'], texto: ['á'] },
    { toques: ['~', 'o'], texto: ['õ'] },
    { toques: ['^', 'e'], texto: ['ê'] },
    { toques: ['´', '1'], texto: ['´1'] },      // no composed digit
    { toques: ['´', 'espaco'], texto: ['´'] },
    { toques: ['´', '´', 'a'], texto: ['a'] },  // the same accent twice takes it back
    { toques: ['shift', '´', 'e', 'e'], texto: ['É', 'e'] },  // shift lasts one character
    { toques: ['~', 'apagar', 'a'], texto: ['[apagar]', 'a'] },  // erasing drops the pending accent
  ];
  const pagina = await abrir();
  for (const c of casos) {
    await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
    await limparChamadas(pagina);
    await tocar(pagina, ...c.toques);
    assert.deepEqual(await textosTeclados(pagina), c.texto, c.toques.join(' '));
    await pagina.evaluate(() => tecladoMao.fechar());
  }
  await pagina.fechar();
});

test('na página de símbolos o til e o acento grave são caracteres', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  await tocar(pagina, 'pagina');
  assert.equal(await pagina.evaluate(() => tecladoMao.pagina), 'simbolos');
  await limparChamadas(pagina);
  await tocar(pagina, '~', '`', 'pagina');
  assert.deepEqual(await textosTeclados(pagina), ['~', '`']);
  assert.equal(await pagina.evaluate(() => tecladoMao.pagina), 'letras');
  await pagina.fechar();
});

test('um toque num vão até 0,6 tecla aperta a mais perto e nunca chega à página nem ao site', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  const r = await pagina.evaluate(() => {
    const q = tecladoMao.teclas.find((k) => k.rot === 'q');
    const w = tecladoMao.teclas.find((k) => k.rot === 'w');
    const z = tecladoMao.teclas.find((k) => k.tipo === 'pagina');
    return { vao: { x: (q.right + w.left) / 2 - 1, y: q.top + 5 }, longe: { x: tecladoMao.caixa.left + 2, y: z.top + z.height / 2 }, u: tecladoMao.u };
  });
  await limparChamadas(pagina);
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), [r.vao.x, r.vao.y]);
  assert.deepEqual(await textosTeclados(pagina), ['q'], 'the gap goes to the nearer key');
  // Left of the bottom row's first key: 2 px from the keyboard's edge, farther than 0.6 u from any key.
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), [r.longe.x, r.longe.y]);
  assert.deepEqual(await textosTeclados(pagina), ['q'], 'too far: nothing pressed');
  assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), [], 'no press inside the keyboard becomes a real click');
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true);
  await pagina.fechar();
});

test('Enter num campo de várias linhas quebra a linha e fica; num de uma linha fecha', async () => {
  const pagina = await abrir();
  for (const [multilinha, aberto] of [[true, true], [false, false]]) {
    await pagina.evaluate((m) => tecladoMao.abrir({ left: 300, top: 100, width: 600, height: 40, right: 900, bottom: 140, multilinha: m }, 'site'), multilinha);
    await limparChamadas(pagina);
    await tocar(pagina, 'enter');
    assert.deepEqual(await textosTeclados(pagina), ['[enter]'], `multilinha ${multilinha}`);
    assert.equal(await pagina.evaluate(() => tecladoMao.aberto), aberto, `multilinha ${multilinha}`);
    await pagina.evaluate(() => tecladoMao.fechar());
  }
  // A shell textarea counts as multi-line; a text input does not, and Enter also takes its focus away.
  await pagina.evaluate(() => {
    const a = document.createElement('textarea'); a.id = 'area'; document.body.appendChild(a); a.focus();
  });
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 }, 'qel');
  await tocar(pagina, 'enter');
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true);
  await pagina.evaluate(() => { tecladoMao.fechar(); document.querySelector('#busca').focus(); });
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 }, 'qel');
  await tocar(pagina, 'enter');
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.clock.runFor(200);
  assert.notEqual(await pagina.evaluate(() => document.activeElement.id), 'busca', 'the field lets go of the focus');
  await pagina.fechar();
});

test('apertar uma tecla repinta só aquela tecla (contado com um observador de mutações)', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  await pagina.evaluate(() => {
    window.__mutacoes = [];
    new MutationObserver((lista) => { for (const m of lista) window.__mutacoes.push({ tipo: m.type, alvo: m.target.className || m.target.nodeName }); })
      .observe(document.getElementById('tecladoMao'), { subtree: true, attributes: true, childList: true, characterData: true });
  });
  await tocar(pagina, 'q');
  await pagina.clock.runFor(200);
  const m = await pagina.evaluate(() => window.__mutacoes);
  assert.deepEqual(m.map((x) => x.tipo), ['attributes', 'attributes'], JSON.stringify(m));
  assert.match(m[0].alvo, /vtApertada/, 'pressed');
  assert.doesNotMatch(m[1].alvo, /vtApertada/, 'and let go 140 ms later');
  // Shift changes the labels of the letter keys, but still rebuilds nothing.
  await pagina.evaluate(() => { window.__mutacoes.length = 0; });
  await tocar(pagina, 'shift');
  const s = await pagina.evaluate(() => window.__mutacoes);
  assert.ok(s.length > 0 && !s.some((x) => x.tipo === 'childList' && x.alvo === 'tecladoMao'), 'no full replacement');
  assert.equal(await pagina.evaluate(() => document.querySelector('#tecladoMao .vt-c:nth-of-type(12)')?.textContent), 'Q');
  // Another page is another layout: the whole markup is replaced, without a second entrance.
  await pagina.evaluate(() => { window.__mutacoes.length = 0; });
  await tocar(pagina, 'pagina');
  const p = await pagina.evaluate(() => window.__mutacoes);
  assert.ok(p.some((x) => x.tipo === 'childList'));
  assert.equal(await pagina.evaluate(() => document.querySelector('#tecladoMao .vtCorpo').classList.contains('vtSemAnim')), true);
  await pagina.fechar();
});

test('aplicarTeclado fechado some com vtSaindo e esvazia 220 ms depois', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  await pagina.evaluate(() => tecladoMao.fechar());
  assert.equal(await pagina.evaluate(() => document.querySelector('#tecladoMao .vtCorpo').classList.contains('vtSaindo')), true);
  await pagina.clock.runFor(230);
  assert.equal(await pagina.evaluate(() => document.getElementById('tecladoMao').children.length), 0);
  await pagina.fechar();
});

test('um título de sugestão com marcação aparece como texto', async () => {
  const pagina = await abrir();
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  await pagina.evaluate(() => tecladoMao.sugerir([{ tipo: 'wiki', valor: 'x', rotulo: '<img src=x onerror="window.__pegou=1">Gato' }]));
  await pagina.clock.runFor(50);
  const r = await pagina.evaluate(() => ({
    imgs: document.querySelectorAll('#tecladoMao .vtFaixa img').length,
    texto: document.querySelector('#tecladoMao .vtP span').textContent,
    pegou: window.__pegou,
  }));
  assert.deepEqual(r, { imgs: 0, texto: '<img src=x onerror="window.__pegou=1">Gato'.slice(0, 33) + '…', pegou: undefined });
  await pagina.fechar();
});

test('pílulas: largura, corte em 34 caracteres, as que não cabem são puladas, remover e escolher', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['gatos', 'cães']) } });
  await pagina.evaluate(() => { document.querySelector('#busca').focus(); });
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 }, 'qel');
  const r = await pagina.evaluate(() => ({
    itens: tecladoMao.sugestoes.map((s) => s.valor), pilulas: tecladoMao.pilulas.map((p) => ({ ...p, item: undefined })), u: tecladoMao.u,
    campo: campoSugestao && campoSugestao.id,
  }));
  assert.deepEqual(r.itens, ['gatos', 'cães'], 'the search box draws its recent searches into the strip');
  assert.equal(r.campo, 'busca');
  const lado = Math.round(0.62 * Math.round(0.8 * r.u));
  const medida = await pagina.evaluate((px) => { const c = document.createElement('canvas').getContext('2d'); c.font = `500 ${px}px Inter, 'Segoe UI', system-ui, sans-serif`; return c.measureText('gatos').width; }, Math.round(0.3 * r.u));
  assert.equal(r.pilulas[0].width, Math.ceil(16 + 7 + medida + 30 + lado + 4));
  assert.equal(r.pilulas[1].left, r.pilulas[0].right + 10);
  assert.equal(r.pilulas[0].corpo.width, r.pilulas[0].width - lado - 6);
  // A long label is cut; one that does not fit is skipped and a later, shorter one still goes in.
  const longo = 'x'.repeat(300);
  await pagina.evaluate((l) => tecladoMao.sugerir([{ tipo: 'wiki', valor: l, rotulo: l }, { tipo: 'wiki', valor: 'b', rotulo: 'b' }]), longo);
  const p2 = await pagina.evaluate(() => tecladoMao.pilulas.map((p) => p.rotulo));
  assert.deepEqual(p2, ['x'.repeat(33) + '…', 'b']);
  await pagina.evaluate((l) => tecladoMao.sugerir([{ tipo: 'wiki', valor: 'a', rotulo: 'a' }, ...Array(3).fill({ tipo: 'wiki', valor: l.slice(0, 34), rotulo: l.slice(0, 34) }), { tipo: 'wiki', valor: 'b', rotulo: 'b' }]), longo);
  const p3 = await pagina.evaluate(() => ({ rotulos: tecladoMao.pilulas.map((p) => p.rotulo), fora: tecladoMao.pilulas.some((p) => p.right > tecladoMao.faixa.right) }));
  assert.equal(p3.fora, false);
  assert.equal(p3.rotulos[0], 'a');
  assert.equal(p3.rotulos.at(-1), 'b', 'the short last one fits after the long ones that did not');
  assert.ok(p3.rotulos.length < 5);
  // The remove button deletes that recent search and the strip is drawn again, open.
  await pagina.evaluate(() => ganchos.renderSugestoes(campoSugestao));
  const x = await pagina.evaluate(() => { const p = tecladoMao.pilulas[0]; return { x: p.remover.left + p.remover.width / 2, y: p.remover.top + p.remover.height / 2 }; });
  await pagina.evaluate(([a, b]) => callbacksDoGesto.aoClicar(a, b, false), [x.x, x.y]);
  assert.deepEqual(await pagina.evaluate(() => [JSON.parse(localStorage.getItem('qel_buscas_recentes')), tecladoMao.aberto, tecladoMao.sugestoes.map((s) => s.valor)]),
    [['cães'], true, ['cães']]);
  // A pill's body searches its value and closes the keyboard.
  const corpo = await pagina.evaluate(() => { const p = tecladoMao.pilulas[0]; return { x: p.corpo.left + 8, y: p.corpo.top + 8 }; });
  await pagina.evaluate(([a, b]) => callbacksDoGesto.aoClicar(a, b, false), [corpo.x, corpo.y]);
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  assert.deepEqual((await chamadas(pagina, 'historico_busca')).map((a) => a.termo), ['cães']);
  await pagina.fechar();
});

test('um clique da mão num campo da Qel já focado abre o teclado; o foco dentro de 900 ms também', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => { const b = document.querySelector('#busca'); b.focus(); const q = b.getBoundingClientRect(); return { x: q.left + 20, y: q.top + q.height / 2 }; });
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), [r.x, r.y]);
  await pagina.clock.runFor(80);
  assert.deepEqual(await pagina.evaluate(() => [tecladoMao.aberto, tecladoMao.origem]), [true, 'qel']);
  assert.equal((await chamadas(pagina, 'gesto_clicar_tela')).length, 1, 'the click itself still goes out');
  // A click elsewhere closes it.
  await pagina.evaluate(() => callbacksDoGesto.aoClicar(150, 300, false));
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  // Focus that follows a hand click on the field opens it; focus by the application itself does not.
  await pagina.evaluate(() => { document.querySelector('#busca').blur(); cliqueMaoEm = performance.now(); ultimoToque = { alvo: document.querySelector('#busca'), t: 0 }; });
  await pagina.evaluate(() => { focoDaApp = true; document.querySelector('#busca').focus(); focoDaApp = false; });
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.evaluate(() => { document.querySelector('#busca').blur(); document.querySelector('#busca').focus(); });
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true);
  // Leaving the field closes it 250 ms later.
  await pagina.evaluate(() => document.querySelector('#busca').blur());
  await pagina.clock.runFor(300);
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  // Too late after the click: no keyboard.
  await pagina.clock.runFor(1000);
  await pagina.evaluate(() => document.querySelector('#busca').focus());
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.fechar();
});

test('o teclado só abre com o motor ligado no modo mão e fecha quando ele desliga', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__motor.modo = 'rosto'; });
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.evaluate(() => { window.__motor.modo = 'mao'; });
  await abrirTecladoEm(pagina, { left: 300, top: 100, width: 600, height: 40 });
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), true);
  await pagina.evaluate(() => { window.__motor.ligado = false; });
  await pagina.clock.runFor(750);
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.fechar();
});
