// Hand control over sites (Chromium, mocked host, fake clock driving timers and animation frames, a stand-in
// gesture engine): the cursor window and its mirror, the overlay page, site targets, clicks and scrolls as real
// input, the hand at the bottom edge, the pause while another program is in front, colours and key sounds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { abrirShellComMao, chamadas, limparChamadas } from './mao-pagina.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// A stand-in audio context that records what is played (the recordings come as fetches of our server).
const AUDIO = `(() => {
  window.__tocados = [];
  class Buffer { constructor(nome) { this.nome = nome; } }
  window.AudioContext = class {
    constructor() { this.state = 'suspended'; this.destination = {}; window.__contextos = (window.__contextos || 0) + 1; }
    resume() { this.state = 'running'; return Promise.resolve(); }
    decodeAudioData(b) { return Promise.resolve(new Buffer(new TextDecoder().decode(b))); }
    createGain() { return { gain: { value: 1 }, connect() {} }; }
    createBufferSource() {
      const f = { buffer: null, playbackRate: { value: 1 }, connect(g) { f.ganho = g; },
        start() { window.__tocados.push({ nome: f.buffer.nome, volume: f.ganho.gain.value, taxa: f.playbackRate.value }); } };
      return f;
    }
  };
})();`;

async function abrir({ semComposicao = false, audio = false, escala = 1, ...resto } = {}) {
  const extra = `(() => {
    window.__rotulos.semComposicao = ${semComposicao};
    const janela = window.__qel.janela;
    window.__qel.janela = (op, args) => (op === 'fator_escala' ? Promise.resolve(${escala}) : janela(op, args));
  })();`;
  return abrirShellComMao(navegador, servidor, { ...resto, antes: [extra, ...(audio ? [AUDIO] : [])] });
}
const emitidos = (pagina, evento) => pagina.evaluate((e) => window.__emitidos.filter((x) => x.evento === e), evento);

// Opens the cursor window: the mock makes it at once; its page says it listens.
async function abrirCursor(pagina) {
  await pagina.evaluate(() => { window.__abrindo = abrirJanelaCursor(); });
  await pagina.clock.runFor(5);
  await pagina.evaluate(() => window.__entregar('cursor-pronto', null));
  await pagina.clock.runFor(5);
  return pagina.evaluate(async () => !!(await window.__abrindo));
}

// Opens a site tab and shows it on the stage; answers its label.
async function abrirSiteMostrado(pagina, url = 'https://a.exemplo/') {
  await pagina.evaluate((u) => { window.__abertura = abrirSite(u); }, url);
  const rotulo = await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'aba_criar' && !c.args.engatilhada).at(-1).args.rotulo);
  await pagina.evaluate((r) => window.__entregar('aba-pronta', { rotulo: r, fase: 'pronta' }), rotulo);
  await pagina.evaluate(() => window.__abertura);
  await pagina.clock.runFor(10);
  return rotulo;
}

test('a janela do cursor nasce sobre o retângulo interno da janela principal e o segue', async () => {
  const pagina = await abrir({ escala: 2 });
  assert.equal(await abrirCursor(pagina), true);
  const j = await pagina.evaluate(() => window.__rotulos.janelas.cursor);
  // The mock's main window: inner position (40, 30) and size 1280 × 800 physical pixels, scale 2 here.
  assert.deepEqual({ x: j.x, y: j.y, largura: j.largura, altura: j.altura }, { x: 20, y: 15, largura: 640, altura: 400 });
  assert.deepEqual({ ...j, x: undefined, y: undefined, largura: undefined, altura: undefined, rotulo: undefined }, {
    x: undefined, y: undefined, largura: undefined, altura: undefined, rotulo: undefined,
    pagina: 'cursor.html', transparente: true, decorada: false, sempreNoTopo: true, naBarraDeTarefas: false, focada: false,
    redimensionavel: false, sombra: false, soTransparente: true, ignoraCursor: true, visivel: true,
  });
  assert.equal(await pagina.evaluate(() => document.body.classList.contains('cursorFora')), true);
  assert.deepEqual(await pagina.evaluate(() => pontoNaTela(100.4, 50)), { x: 241, y: 130 }, 'physical pixels: inner position + point × scale');
  // The main window moves: the cursor window follows.
  await pagina.evaluate(() => window.__entregar('janela-movida', { x: 300, y: 200 }));
  await pagina.clock.runFor(5);
  const ops = (await pagina.evaluate(() => window.__operacoes)).map((o) => o.op);
  assert.ok(ops.includes('janela_mover') && ops.includes('janela_redimensionar'), ops.join());
  await pagina.evaluate(() => fecharJanelaCursor());
  assert.equal(await pagina.evaluate(() => [!!window.__rotulos.janelas.cursor, document.body.classList.contains('cursorFora')].join()), 'false,false');
  await pagina.fechar();
});

test('sem compositor a janela não abre e os anéis e o teclado ficam na página', async () => {
  const pagina = await abrir({ semComposicao: true });
  const avisos = [];
  pagina.on('console', (m) => { if (m.type() === 'warning') avisos.push(m.text()); });
  assert.equal(await abrirCursor(pagina), false);
  assert.equal(await pagina.evaluate(() => [janelaCursor === null, !!window.__rotulos.janelas.cursor, document.body.classList.contains('cursorFora')].join()), 'true,false,false');
  assert.ok(avisos.some((t) => t.startsWith('[gesto] janela do cursor não abriu:') && t.includes('compositor')), avisos.join('\n'));
  await pagina.evaluate(() => tecladoMao.abrir({ left: 300, top: 100, width: 600, height: 40, right: 900, bottom: 140 }, 'site'));
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('#tecladoMao .vtK').length), 49);
  assert.deepEqual(await emitidos(pagina, 'qel-teclado'), []);
  await pagina.fechar();
});

test('a janela do cursor espera a palavra da página até 2,5 s; uma criação recusada deixa tudo na página', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__abrindo = abrirJanelaCursor(); });
  await pagina.clock.runFor(2400);
  assert.equal(await pagina.evaluate(() => janelaCursor), null, 'still waiting for the page to listen');
  await pagina.clock.runFor(200);
  assert.equal(await pagina.evaluate(async () => !!(await window.__abrindo) && document.body.classList.contains('cursorFora')), true,
    'a window made in time is used without the word');
  // The word, late: everything is sent again.
  await pagina.evaluate(() => { tecladoMao.abrir(null, 'site'); window.__emitidos.length = 0; window.__entregar('cursor-pronto', null); });
  assert.equal((await emitidos(pagina, 'qel-teclado')).length, 1);
  await pagina.fechar();

  const outra = await abrir();
  await outra.evaluate(() => { window.__rotulos.falhas.janela_criar = 'o sistema recusou a janela'; });
  assert.equal(await abrirCursor(outra), false);
  assert.equal(await outra.evaluate(() => [janelaCursor, document.body.classList.contains('cursorFora')].join()), ',false');
  await outra.fechar();
});

// The window draws the rings itself (janela_desenhar_cursores), from the engine's state, once a frame at most and
// only when that state changed: at rest nothing goes out.
test('o espelho manda os anéis à janela do cursor uma vez por quadro só quando o estado muda', async () => {
  const pagina = await abrir();
  await abrirCursor(pagina);
  await limparChamadas(pagina);
  const desenhos = () => pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'janela_desenhar_cursores').map((o) => o.args));
  const cursor = { x: 200.4, y: 300.6, cor: '#B2FF59', parado: false, miolo: 7.6, pinca: false, emBotao: true, moldura: { x: 10, y: 20, w: 30, h: 40, a: 1 } };
  await pagina.evaluate((c) => { window.__cursores = [c]; ligarEspelho(); }, cursor);
  await pagina.clock.runFor(100);
  let d = await desenhos();
  assert.equal(d.length, 1, 'six frames, one state');
  assert.deepEqual(d[0], { rotulo: 'cursor', tema: 'claro', cursores: [{ ...cursor, x: 200, y: 301, miolo: 8 }] });
  assert.deepEqual(await pagina.evaluate(() => window.__rotulos.janelas.cursor.cursores), d[0].cursores, 'the window took them');
  assert.deepEqual(await emitidos(pagina, 'qel-cursor'), [], 'the window\'s page draws no ring');
  await pagina.evaluate(() => { window.__cursores = [{ ...window.__cursores[0], x: 250 }]; });
  await pagina.clock.runFor(50);
  d = await desenhos();
  assert.equal(d.length, 2);
  assert.equal(d[1].cursores[0].x, 250);
  // More tracks than the window draws: the first eight.
  await pagina.evaluate(() => { window.__cursores = Array.from({ length: 10 }, (_, i) => ({ ...window.__cursores[0], x: i })); });
  await pagina.clock.runFor(20);
  d = await desenhos();
  assert.deepEqual(d.at(-1).cursores.map((c) => c.x), [0, 1, 2, 3, 4, 5, 6, 7]);
  // The engine off: the rings go.
  await pagina.evaluate(() => { window.__motor.ligado = false; });
  await pagina.clock.runFor(20);
  d = await desenhos();
  assert.deepEqual(d.at(-1).cursores, []);
  const antes = d.length;
  // Mirroring off: the loop stops.
  await pagina.evaluate(() => { desligarEspelho(); window.__motor.ligado = true; window.__cursores = [{ ...cursor, x: 10 }]; });
  await pagina.clock.runFor(100);
  assert.equal((await desenhos()).length, antes);
  await pagina.fechar();
});

test('com a janela do cursor o teclado vai para ela; a página cursor.html desenha o mesmo teclado', async () => {
  const pagina = await abrir();
  await abrirCursor(pagina);
  await limparChamadas(pagina);
  await pagina.evaluate(() => tecladoMao.abrir({ left: 300, top: 100, width: 600, height: 40, right: 900, bottom: 140 }, 'site'));
  const [aberto] = await emitidos(pagina, 'qel-teclado');
  assert.equal(aberto.janela, 'cursor');
  assert.equal(aberto.payload.aberto, true);
  assert.equal(aberto.payload.estados.length, 49);
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('#tecladoMao .vtK').length), 0, 'nothing in the shell page');
  // Painting with no change sends nothing.
  await pagina.evaluate(() => tecladoMao.pintar());
  assert.equal((await emitidos(pagina, 'qel-teclado')).length, 1);
  const q = await pagina.evaluate(() => { const k = tecladoMao.teclas.find((t) => t.rot === 'q'); return [k.left + 5, k.top + 5]; });
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), q);
  const apertado = (await emitidos(pagina, 'qel-teclado')).at(-1).payload;
  assert.equal(apertado.chave, aberto.payload.chave);

  // The overlay page, fed with those payloads.
  const overlay = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({})] });
  await pararRelogio(overlay, new Date('2026-12-15T12:00:01Z'));
  await overlay.goto(`${servidor.url}/cursor.html`);
  await overlay.clock.runFor(10);
  assert.deepEqual(overlay.erros, []);
  assert.equal(await overlay.title(), 'Qel cursor');
  assert.deepEqual((await overlay.evaluate(() => window.__emitidos)).map((x) => x.evento), ['cursor-pronto']);
  await overlay.evaluate((p) => window.__entregar('qel-teclado', p), aberto.payload);
  await overlay.evaluate(() => {
    window.__mutacoes = [];
    new MutationObserver((l) => { for (const m of l) window.__mutacoes.push(m.type + ' ' + m.target.className); })
      .observe(document.getElementById('teclado'), { subtree: true, attributes: true, childList: true });
  });
  await overlay.evaluate((p) => window.__entregar('qel-teclado', p), apertado);
  const m = await overlay.evaluate(() => window.__mutacoes);
  assert.equal(m.length, 1, m.join('\n'));
  assert.match(m[0], /^attributes vtK vt-c vtApertada$/);
  assert.equal(await overlay.evaluate(() => document.querySelectorAll('#teclado .vtK').length), 49);
  await overlay.evaluate(() => window.__entregar('qel-teclado', null));
  assert.equal(await overlay.evaluate(() => document.querySelector('#teclado .vtCorpo').classList.contains('vtSaindo')), true);
  await overlay.clock.runFor(230);
  assert.equal(await overlay.evaluate(() => document.getElementById('teclado').children.length), 0);
  await overlay.fechar();
  await pagina.fechar();
});

test('alvos do site: pedidos a cada 300 ms com SENHA_MAO, aceitos só da aba ativa com esse valor', async () => {
  const pagina = await abrir();
  const rotulo = await abrirSiteMostrado(pagina);
  await limparChamadas(pagina);
  await pagina.evaluate(() => { callbacksDoGesto.alvos(); callbacksDoGesto.alvos(); });
  await pagina.clock.runFor(310);
  await pagina.evaluate(() => callbacksDoGesto.alvos());
  const pedidos = await chamadas(pagina, 'aba_alvos');
  assert.equal(pedidos.length, 2, 'at most one request per 300 ms');
  const senha = await pagina.evaluate(() => SENHA_MAO);
  assert.match(senha, /^mao[0-9a-z]+$/);
  assert.deepEqual(pedidos[0], { rotulo, senha });
  const lista = [
    { t: 'Busca', x: 0, y: 0, l: 10, tp: 20, w: 200, h: 30, e: 1 },
    { t: 'Texto', x: 0, y: 0, l: 10, tp: 80, w: 300, h: 100, e: 2 },
    { t: 'Vazio', x: 0, y: 0, l: 10, tp: 200, w: 0, h: 30, e: 0 },
    { t: 'Botão', x: 0, y: 0, l: 400, tp: 20, w: 80, h: 30, e: 0 },
  ];
  const entregar = (r, dados) => pagina.evaluate(([a, b]) => window.__entregar('aba-alvos', { rotulo: a, dados: b }), [r, dados]);
  await entregar('site-1-ffff', `${senha}:${JSON.stringify(lista)}`);
  await entregar(rotulo, `mao-outra:${JSON.stringify(lista)}`);
  await entregar(rotulo, `${senha}:{quebrado`);
  assert.equal(await pagina.evaluate(() => alvosSite.length), 0, 'another tab, another value and a malformed list are dropped');
  await entregar(rotulo, `${senha}:${JSON.stringify(lista)}`);
  const alvos = await pagina.evaluate(() => alvosSite);
  // Moved by the tab's place on the stage (76, 44).
  assert.deepEqual(alvos, [
    { left: 86, top: 64, width: 200, height: 30, right: 286, bottom: 94, escreve: true, multilinha: false },
    { left: 86, top: 124, width: 300, height: 100, right: 386, bottom: 224, escreve: true, multilinha: true },
    { left: 476, top: 64, width: 80, height: 30, right: 556, bottom: 94, escreve: false, multilinha: false },
  ]);
  const daPagina = await pagina.evaluate(() => callbacksDoGesto.alvos());
  assert.ok(daPagina.some((r) => r.left === 476 && r.top === 64), 'the engine gets the site targets');
  assert.ok(daPagina.every((r) => r.width > 2 && r.height > 2));
  // A hand click on the site's multi-line field opens the keyboard for it 60 ms later, and the click goes out.
  await limparChamadas(pagina);
  await pagina.evaluate(() => callbacksDoGesto.aoClicar(150, 150, false));
  assert.equal(await pagina.evaluate(() => tecladoMao.aberto), false);
  await pagina.clock.runFor(70);
  assert.deepEqual(await pagina.evaluate(() => [tecladoMao.aberto, tecladoMao.origem, tecladoMao.multilinha]), [true, 'site', true]);
  assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), [{ x: 190, y: 180, direito: false }]);
  const log = await pagina.evaluate(() => travadas.findLast((l) => l.tipo.startsWith('mao-clique')));
  assert.equal(log?.tipo, 'mao-clique 150,150 em site > nada');
  await pagina.fechar();
});

test('cliques e rolagens viram entrada real no ponto da tela; sem back end caem na página', async () => {
  const pagina = await abrir({ respostas: { gesto_rolar_tela: null } });
  await pagina.evaluate(() => callbacksDoGesto.aoRolar(10, 300, 200));
  await pagina.evaluate(() => callbacksDoGesto.aoRolar(0.2, 300, 200));
  assert.deepEqual(await chamadas(pagina, 'gesto_rolar_tela'), [{ x: 340, y: 230, delta: -12 }], 'delta 0 sends nothing');
  // A right click goes out as such; a failed command clicks the button in the page.
  const b = await pagina.evaluate(() => { const r = document.querySelector('#botaoIr').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, true), b);
  assert.equal((await chamadas(pagina, 'gesto_clicar_tela')).at(-1).direito, true);
  await pagina.evaluate(() => {
    window.__manipuladores.gesto_clicar_tela = () => { throw 'sem back end'; };
    window.__clicou = 0;
    document.querySelector('#botaoIr').addEventListener('click', () => window.__clicou++);
  });
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), b);
  await pagina.clock.runFor(5);
  assert.equal(await pagina.evaluate(() => window.__clicou), 1);
  const log = await pagina.evaluate(() => travadas.findLast((l) => l.tipo.startsWith('mao-clique'))?.tipo);
  assert.match(log, /^mao-clique \d+,\d+ em (i|button)[^ ]* > button#botaoIr/);
  // Calibrating: the hand clicks nothing.
  await pagina.evaluate(() => { calibrando = true; window.__chamadas.length = 0; });
  await pagina.evaluate(([x, y]) => callbacksDoGesto.aoClicar(x, y, false), b);
  assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), []);
  await pagina.fechar();
});

test('a mão na borda de baixo leva o cursor real e, ao subir, devolve o cursor aonde estava', async () => {
  const pagina = await abrir();
  const quadro = (y, slot = 0) => pagina.evaluate(([a, s]) => callbacksDoGesto.aoQuadro(a === null ? [] : [{ slot: s, destino: { x: 600, y: a } }]), [y, slot]);
  await quadro(790);  // 10 px above the bottom: not there yet
  assert.deepEqual(await chamadas(pagina, 'gesto_cursor_ir'), []);
  await quadro(798);
  await pagina.clock.runFor(5);
  assert.deepEqual(await chamadas(pagina, 'gesto_cursor_ir'), [{ x: 640, y: 828 }]);
  assert.deepEqual(await pagina.evaluate(() => barraPelaMao.antes), { x: 500, y: 400 }, 'the position before is kept');
  await quadro(900);  // below the window: held at its last row, at most one move per 30 ms
  await pagina.clock.runFor(40);
  await quadro(900);
  await pagina.clock.runFor(5);
  assert.deepEqual((await chamadas(pagina, 'gesto_cursor_ir')).map((a) => a.y), [828, 829]);
  // While there, a click is a real click there, with no way back.
  await pagina.evaluate(() => callbacksDoGesto.aoClicar(600, 900, false));
  assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), [{ x: 640, y: 829, direito: false, voltar: false }]);
  await quadro(760);  // 40 px above the bottom: still within the panel's 56 px
  await pagina.clock.runFor(40);
  await quadro(700);  // left upwards
  await pagina.clock.runFor(5);
  assert.deepEqual((await chamadas(pagina, 'gesto_cursor_ir')).at(-1), { x: 500, y: 400 });
  assert.equal(await pagina.evaluate(() => barraPelaMao.ativa), false);
  // With the keyboard open the bottom edge is the keyboard's.
  await pagina.evaluate(() => { window.__chamadas.length = 0; tecladoMao.abrir(null, 'site'); });
  await quadro(799);
  assert.deepEqual(await chamadas(pagina, 'gesto_cursor_ir'), []);
  await pagina.fechar();
});

test('com outro programa na frente nada acontece e os anéis somem; ao voltar, voltam', async () => {
  const pagina = await abrir();
  await abrirCursor(pagina);
  await pagina.evaluate(() => callbacksDoGesto.aoQuadro([{ slot: 0, destino: { x: 600, y: 799 } }]));
  await pagina.clock.runFor(5);
  await pagina.evaluate(() => tecladoMao.abrir({ left: 300, top: 100, width: 600, height: 40, right: 900, bottom: 140 }, 'site'));
  await limparChamadas(pagina);
  await pagina.evaluate(() => window.__entregar('qel-na-frente', false));
  await pagina.clock.runFor(5);
  assert.equal(await pagina.evaluate(() => [qelNaFrente, tecladoMao.aberto, barraPelaMao.ativa, window.__rotulos.janelas.cursor.visivel].join()), 'false,false,false,false');
  assert.deepEqual(await chamadas(pagina, 'gesto_cursor_ir'), [{ x: 500, y: 400 }], 'leaving the panel puts the cursor back');
  await limparChamadas(pagina);
  await pagina.evaluate(() => {
    callbacksDoGesto.aoClicar(300, 300, false);
    callbacksDoGesto.aoRolar(40, 300, 300);
    callbacksDoGesto.aoQuadro([{ slot: 0, destino: { x: 600, y: 799 } }]);
    callbacksDoGesto.aoVoltar();
  });
  await pagina.clock.runFor(100);
  assert.deepEqual(await pagina.evaluate(() => window.__chamadas.map((c) => c.nome)), []);
  await pagina.evaluate(() => window.__entregar('qel-na-frente', true));
  await pagina.clock.runFor(5);
  assert.equal(await pagina.evaluate(() => [qelNaFrente, window.__rotulos.janelas.cursor.visivel].join()), 'true,true');
  await pagina.fechar();
});

test('a linha sob a mão ganha maoPorCima e a perde quando a mão sai', async () => {
  const pagina = await abrir({ guardado: { qel_buscas_recentes: JSON.stringify(['gatos']) } });
  await abrirCursor(pagina);
  const r = await pagina.evaluate(() => {
    const o = document.createElement('div'); o.className = 'opcao'; o.textContent = 'x';
    Object.assign(o.style, { position: 'fixed', left: '300px', top: '300px', width: '200px', height: '40px' });
    document.body.appendChild(o);
    window.__cursores = [{ x: 320, y: 310, cor: '#B2FF59', miolo: 0 }];
    ligarEspelho();
    return true;
  });
  assert.ok(r);
  await pagina.clock.runFor(20);
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('.maoPorCima').length), 1);
  await pagina.evaluate(() => { window.__cursores = [{ x: 700, y: 700, cor: '#B2FF59', miolo: 0 }]; });
  await pagina.clock.runFor(20);
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('.maoPorCima').length), 0);
  await pagina.fechar();
});

test('cores: tintaSobre, a cor do tema por padrão e a escolhida recolorindo a Qel', async () => {
  const pagina = await abrir();
  const tintas = await pagina.evaluate(() => ['#FFFFFF', '#000000', '#B2FF59', '#2E8B30', '#FFC21A', '#2F7BFF', '#A0A0A0', '#9F9F9F'].map(tintaSobre));
  // 0.299 r + 0.587 g + 0.114 b above 160 takes dark ink: #A0A0A0 is exactly 160 (white ink), #B2FF59 is 213.
  assert.deepEqual(tintas, ['#111114', '#FFFFFF', '#111114', '#FFFFFF', '#111114', '#FFFFFF', '#FFFFFF', '#FFFFFF']);
  assert.equal(await pagina.evaluate(() => corDoTeclado()), '#2E8B30');
  await pagina.evaluate(() => definirTema('escuro'));
  assert.equal(await pagina.evaluate(() => corDoTeclado()), '#B2FF59');
  for (const invalida of ['#12345', 'azul', '#GGGGGG']) {
    await pagina.evaluate((v) => { localStorage.setItem('qel_teclado_cor_v1', v); aplicarCorDestaque(); }, invalida);
    assert.equal(await pagina.evaluate(() => [corDoTeclado(), document.documentElement.style.getPropertyValue('--verde')].join()), '#B2FF59,', invalida);
  }
  await pagina.evaluate(() => abrirCores());
  const opcoes = await pagina.evaluate(() => [...document.querySelectorAll('#listaCores .opcao')].map((o) => o.textContent));
  assert.deepEqual(opcoes, ['Verde Qel', 'Rosa', 'Azul', 'Roxo', 'Amarelo', 'Laranja', 'Vermelho', 'Outra corEscolha qualquer cor']);
  assert.equal(await pagina.evaluate(() => document.querySelector('#modalCores').classList.contains('aberto')), true);
  await pagina.evaluate(() => { window.__depois = 0; abrirCores(() => window.__depois++); document.querySelectorAll('#listaCores .opcao')[1].click(); });
  const r = await pagina.evaluate(() => ({
    guardada: localStorage.getItem('qel_teclado_cor_v1'), verde: document.documentElement.style.getPropertyValue('--verde'),
    leve: document.documentElement.style.getPropertyValue('--verde-leve'), tinta: document.documentElement.style.getPropertyValue('--verde-tinta'),
    marcada: [...document.querySelectorAll('#listaCores .opcao')].findIndex((o) => o.querySelector('.opCheck')), depois: window.__depois,
  }));
  assert.deepEqual(r, { guardada: '#FF4F9A', verde: '#FF4F9A', leve: '#FF4F9A1F', tinta: '#FFFFFF', marcada: 1, depois: 1 });
  // Another colour through the colour input; "Verde Qel" removes the key.
  await pagina.evaluate(() => { const i = document.querySelector('#listaCores input[type=color]'); i.value = '#123456'; i.dispatchEvent(new Event('change')); });
  assert.equal(await pagina.evaluate(() => [localStorage.getItem('qel_teclado_cor_v1'), [...document.querySelectorAll('#listaCores .opcao')].findIndex((o) => o.querySelector('.opCheck'))].join()), '#123456,7');
  await pagina.evaluate(() => document.querySelectorAll('#listaCores .opcao')[0].click());
  assert.equal(await pagina.evaluate(() => [localStorage.getItem('qel_teclado_cor_v1'), document.documentElement.style.getPropertyValue('--verde')].join()), ',');
  await pagina.fechar();
});

// The key-sound recordings arrive by real requests (a missing one costs a second request for the fallback), so the
// fake clock is moved on in real time too, until what played satisfies `pronto` or 10 s have passed; at least
// 200 ms of page time always run, so a case that expects silence sees every timer that could play.
const lerTocados = (pagina) => pagina.evaluate(() => window.__tocados.map((t) => [t.nome, Math.round(t.volume * 1000) / 1000]));
async function rodarAte(pagina, pronto) {
  const prazo = Date.now() + 10000;
  for (let i = 0; ; i++) {
    await pagina.clock.runFor(10);
    const visto = await lerTocados(pagina);
    if (i >= 19 && (pronto(visto) || Date.now() > prazo)) return visto;
    if (i >= 19) await new Promise((r) => setTimeout(r, 20));
  }
}

test('sons: aperto e soltura por linha, a reserva genérica, o volume e o silêncio', async () => {
  const pagina = await abrir({ audio: true });
  // The build's stand-in recordings are real files; the fake context "decodes" them to their path.
  await pagina.route('**/sons/teclado/**', (rota) => {
    const caminho = new URL(rota.request().url()).pathname;
    if (caminho.includes('/press/ENTER') || caminho.includes('release/ENTER')) return rota.fulfill({ status: 404, body: '' });
    return rota.fulfill({ status: 200, body: caminho.replace(/^\/sons\/teclado\//, '') });
  });
  const tocou = async (args, esperado, mensagem) => {
    await pagina.evaluate(() => { window.__tocados.length = 0; });
    await pagina.evaluate((a) => somTeclas.tocar(...a), args);
    assert.deepEqual(await rodarAte(pagina, (visto) => isDeepStrictEqual(visto, esperado)), esperado, mensagem);
  };
  await tocou(['cream', undefined, 3], [['cream/press/GENERIC_R3.mp3', 0.8], ['cream/release/GENERIC.mp3', 0.56]]);
  await tocou(['topre', 'SPACE', 4, 0.5], [['topre/press/SPACE.mp3', 0.5], ['topre/release/SPACE.mp3', 0.35]]);
  // A missing recording falls back to the row's generic one.
  await tocou(['mxblue', 'ENTER', 2], [['mxblue/press/GENERIC_R2.mp3', 0.8], ['mxblue/release/GENERIC.mp3', 0.56]]);
  await tocou(['nenhum', undefined, 2], []);
  await pagina.evaluate(() => localStorage.setItem('qel_som_volume_v1', '40'));
  await tocou(['cream', undefined, 1], [['cream/press/GENERIC_R1.mp3', 0.4], ['cream/release/GENERIC.mp3', 0.28]]);
  for (const v of ['0', 'muito']) {
    await pagina.evaluate((x) => localStorage.setItem('qel_som_volume_v1', x), v);
    await tocou(['cream', undefined, 1], [], `volume ${v}`);
  }
  await pagina.evaluate(() => localStorage.setItem('qel_som_volume_v1', '250'));
  await tocou(['cream', undefined, 1], [['cream/press/GENERIC_R1.mp3', 1], ['cream/release/GENERIC.mp3', 0.7]], 'limited to 100');
  const taxas = await pagina.evaluate(() => window.__tocados.map((t) => t.taxa));
  assert.ok(taxas.every((t) => t >= 0.97 && t <= 1.03));
  assert.equal(await pagina.evaluate(() => window.__contextos), 1, 'one audio context');
  // Click sounds: a press on a button, and a click inside a site; off with the setting.
  await pagina.evaluate(() => { localStorage.setItem('qel_som_volume_v1', '80'); localStorage.setItem('qel_teclado_som_v1', 'nenhum'); window.__tocados.length = 0; });
  await pagina.locator('#botaoIr').dispatchEvent('pointerdown', { button: 0 });
  await pagina.evaluate(() => window.__entregar('aba-clique', { rotulo: 'site-1-aaaa', fase: '' }));
  const cliques = await rodarAte(pagina, (visto) => visto.filter(([n]) => n.includes('press')).length >= 2);
  assert.deepEqual(cliques.filter(([n]) => n.includes('press')), [['cream/press/GENERIC_R2.mp3', 0.55], ['cream/press/GENERIC_R2.mp3', 0.55]]);
  await pagina.evaluate(() => { localStorage.setItem('qel_som_clique_v1', '0'); window.__tocados.length = 0; });
  await pagina.evaluate(() => window.__entregar('aba-clique', { rotulo: 'site-1-aaaa', fase: '' }));
  for (let i = 0; i < 20; i++) await pagina.clock.runFor(10);
  assert.deepEqual(await pagina.evaluate(() => window.__tocados), []);
  await pagina.fechar();
});

test('abrirSons lista os switches, guarda a escolha e toca uma amostra; o volume segue o controle', async () => {
  const pagina = await abrir({ audio: true });
  await pagina.route('**/sons/teclado/**', (rota) => rota.fulfill({ status: 200, body: new URL(rota.request().url()).pathname }));
  await pagina.evaluate(() => { window.__depois = 0; abrirSons(() => window.__depois++); });
  const lista = await pagina.evaluate(() => [...document.querySelectorAll('#listaSons .opcao')].map((o) => [o.dataset.som, o.querySelector('b').textContent, !!o.querySelector('.opCheck')]));
  assert.equal(lista.length, 14);
  assert.deepEqual(lista[0], ['cream', 'NovelKeys Cream', true]);
  assert.deepEqual(lista.at(-1), ['nenhum', 'Sem som', false]);
  assert.equal(await pagina.evaluate(() => [document.querySelector('#volumeSom').value, document.querySelector('#volumeSomValor').textContent, document.querySelector('#modalSons').classList.contains('aberto')].join()), '80,80%,true');
  await pagina.evaluate(() => document.querySelector('#listaSons [data-som="mxblue"]').click());
  await rodarAte(pagina, (visto) => visto.some(([n]) => n.endsWith('mxblue/press/GENERIC_R2.mp3')));
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_teclado_som_v1')), 'mxblue');
  assert.ok((await pagina.evaluate(() => window.__tocados.map((t) => t.nome))).includes('/sons/teclado/mxblue/press/GENERIC_R2.mp3'));
  assert.equal(await pagina.evaluate(() => [window.__depois, !!document.querySelector('#listaSons [data-som="mxblue"] .opCheck')].join()), '1,true');
  await pagina.evaluate(() => { const v = document.querySelector('#volumeSom'); v.value = '35'; v.dispatchEvent(new Event('input')); });
  assert.equal(await pagina.evaluate(() => [localStorage.getItem('qel_som_volume_v1'), document.querySelector('#volumeSomValor').textContent, document.querySelector('#volumeSom').style.getPropertyValue('--cheio')].join()), '35,35%,35%');
  await pagina.fechar();
});

test('as gravações que a compilação sintetiza existem e decodificam, distintas por linha e por switch', async () => {
  const pagina = await abrirPagina(navegador, servidor);
  await pagina.goto(`${servidor.url}/cursor.html`);
  const r = await pagina.evaluate(async (nomes) => {
    const c = new OfflineAudioContext(1, 44100, 44100);
    const ler = async (caminho) => {
      const resp = await fetch(caminho);
      if (!resp.ok) return { caminho, status: resp.status };
      const bytes = await resp.arrayBuffer();
      const b = await c.decodeAudioData(bytes.slice(0));
      return { caminho, duracao: b.duration, soma: new Uint8Array(bytes).reduce((a, x) => (a * 31 + x) >>> 0, 7) };
    };
    const lidos = [];
    for (const id of ['cream', 'mxblue']) for (const n of nomes) lidos.push(await ler(`sons/teclado/${id}/${n}.mp3`));
    lidos.push(await ler('sons/teclado/nenhum/press/GENERIC_R0.mp3'));
    return lidos;
  }, ['press/GENERIC_R0', 'press/GENERIC_R1', 'press/GENERIC_R2', 'press/GENERIC_R3', 'press/GENERIC_R4', 'press/SPACE',
    'press/ENTER', 'press/BACKSPACE', 'release/GENERIC', 'release/SPACE', 'release/ENTER', 'release/BACKSPACE']);
  const sem = r.pop();
  assert.equal(sem.status, 404, '"nenhum" has no recordings');
  for (const g of r) assert.ok(g.duracao > 0.02 && g.duracao < 0.2, JSON.stringify(g));
  assert.equal(new Set(r.map((g) => g.soma)).size, r.length, 'every recording differs from every other');
  await pagina.fechar();
});

test('o espelho ligado duas vezes corre um laço só', async () => {
  const pagina = await abrir();
  await abrirCursor(pagina);
  await limparChamadas(pagina);
  await pagina.evaluate(() => {
    window.__estados = 0;
    const estado = gesto.estado;
    gesto.estado = () => { window.__estados++; return estado(); };
    window.__cursores = [{ x: 1, y: 2, cor: '#B2FF59', miolo: 0 }];
    ligarEspelho();
    requestAnimationFrame(espelharCursor);
  });
  await pagina.clock.runFor(17 * 10);
  const n = await pagina.evaluate(() => window.__estados);
  assert.ok(n >= 9 && n <= 11, `one state read per display frame, not two (${n} in 10 frames)`);
  await pagina.fechar();
});
