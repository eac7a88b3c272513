// Hand control in the shell page (Chromium, mocked host, fake clock): the hand button and its options, the
// grammar hint, the calibration over recorded samples per step, and the engine drawing its ring and frame from a
// recorded sequence replayed by a fake detector.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';
import { lerSequencia } from './gesto/motor.mjs';

let servidor;
let navegador;
before(async () => { servidor = await servirFrontend(); navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const RESPOSTAS = { teste_marca: null, tema_definir: null, marcar_pronta: null, memoria_reservar: { reservado: true }, modo_lite: null, registrar_travadas: null };
const amostrasDe = (nome) => JSON.parse(readFileSync(new URL(`./gesto/sequencias/calibracao-${nome}.json`, import.meta.url), 'utf8'));

async function abrir({ guardado = {} } = {}) {
  const semente = `(() => { localStorage.setItem('qel3dAvisadoBotao', '1'); for (const [k, v] of Object.entries(${JSON.stringify(guardado)})) localStorage.setItem(k, v); })();`;
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa(RESPOSTAS), semente] });
  await pararRelogio(pagina, new Date('2026-12-15T12:00:01Z'));
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.clock.runFor(10);
  return pagina;
}

// Replaces the page's engine with a stand-in that records what it is asked: `ligar` answers `ligarDa`, and
// `medidas` answers, for the calibration step on screen, the next recorded sample of that step (null while
// window.__semMaoAte is in the future).
async function motorFalso(pagina, { ligarDa = true, amostras = null } = {}) {
  await pagina.evaluate(([ligarDa, amostras]) => {
    const titulos = { 'Mão aberta, relaxada': 'aberta', 'Polegar no indicador': 'indicador', 'Polegar no dedo do meio': 'meio', 'As 5 pontas juntas': 'junta', 'Mão fechada': 'fechada' };
    const usados = {};
    window.__motor = { pedidos: [], ligado: false, modo: 'mao', lidas: {} };
    const m = window.__motor;
    const falso = {
      ligar: async () => { m.pedidos.push('ligar'); m.ligado = ligarDa; return ligarDa; },
      desligar: () => { m.pedidos.push('desligar'); m.ligado = false; },
      alternarModo: async (modo) => { m.pedidos.push('modo ' + modo); m.modo = modo; return modo; },
      estaLigado: () => m.ligado,
      modoAtual: () => m.modo,
      estado: () => [],
      medidas: () => {
        if (!amostras || performance.now() < (window.__semMaoAte || 0)) return null;
        const passo = titulos[document.getElementById('calPasso').textContent];
        if (!passo) return null;
        const i = usados[passo] = (usados[passo] ?? -1) + 1;
        m.lidas[passo] = (m.lidas[passo] || 0) + 1;
        return amostras[passo][i % amostras[passo].length];
      },
    };
    if (typeof gesto !== 'undefined') gesto = falso;
    else motorMaoProprio = falso;
  }, [ligarDa, amostras]);
}

const aviso = (pagina) => pagina.evaluate(() => document.getElementById('aviso').textContent);
const classeBotao = (pagina) => pagina.evaluate(() => document.getElementById('botaoMao').classList.contains('maoLigada'));

test('botão da mão: a primeira vez abre as opções, depois alterna direto no último modo', async () => {
  const pagina = await abrir();
  await motorFalso(pagina);
  await pagina.click('#botaoMao');
  assert.equal(await pagina.evaluate(() => document.getElementById('modalMao').classList.contains('aberto')), true);
  const opcoes = await pagina.evaluate(() => [...document.querySelectorAll('#listaModoMao .opcao')].map((b) => [b.dataset.modo || b.id, b.querySelector('b').textContent, b.querySelector('i').dataset.ic]));
  assert.deepEqual(opcoes, [['mao', 'Mãos', 'hand-left-outline'], ['rosto', 'Rosto', 'happy-outline'], ['opCalibrar', 'Calibrar a mão', 'options-outline']]);
  await pagina.click('#listaModoMao [data-modo="rosto"]');
  await pagina.clock.runFor(10);
  assert.equal(await pagina.evaluate(() => document.getElementById('modalMao').classList.contains('aberto')), false);
  assert.equal(await classeBotao(pagina), true);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_mao_oferecida_v1')), '1');
  await pagina.click('#botaoMao');
  assert.equal(await classeBotao(pagina), false);
  await pagina.click('#botaoMao');
  await pagina.clock.runFor(10);
  assert.equal(await classeBotao(pagina), true);
  assert.deepEqual(await pagina.evaluate(() => window.__motor.pedidos), ['modo rosto', 'ligar', 'desligar', 'ligar']);
  assert.equal(await pagina.evaluate(() => window.__motor.modo), 'rosto', 'o segundo liga no último modo');
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('dica dos gestos: nas três primeiras vezes no modo mão, nunca no modo rosto', async () => {
  const pagina = await abrir({ guardado: { qel_mao_oferecida_v1: '1' } });
  await motorFalso(pagina);
  const dica = 'Mão aberta mexe · polegar no indicador clica · no dedo do meio abre o menu · fechar a mão pega e arrasta';
  const vistas = [];
  for (let i = 0; i < 4; i++) {
    await pagina.evaluate(() => ligarMao('mao'));
    await pagina.clock.runFor(1700);
    const cedo = await aviso(pagina);
    await pagina.clock.runFor(200);
    vistas.push(await aviso(pagina) === dica && cedo !== dica);
    await pagina.evaluate(() => desligarMao());
    await pagina.evaluate(() => { document.getElementById('aviso').textContent = ''; });
  }
  assert.deepEqual(vistas, [true, true, true, false]);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_gestos_v2_vezes')), '3');
  await pagina.evaluate(() => localStorage.setItem('qel_gestos_v2_vezes', '0'));
  await pagina.evaluate(() => ligarMao('rosto'));
  await pagina.clock.runFor(2000);
  assert.notEqual(await aviso(pagina), dica);
  await pagina.fechar();
});

// regression: with no compositing manager hand control over a site drew no cursor, and only the console said why.
test('sem compositor: a mão liga sem janela do cursor e diz uma vez por quê, depois da dica dos gestos', async () => {
  const SEM_COMPOSITOR = 'Sem compositor de janelas, o cursor não aparece nos sites; a mão ainda clica e rola neles';
  const dica = 'Mão aberta mexe · polegar no indicador clica · no dedo do meio abre o menu · fechar a mão pega e arrasta';
  for (const semComposicao of [false, true]) {
    const pagina = await abrir({ guardado: { qel_mao_oferecida_v1: '1' } });
    await motorFalso(pagina);
    await pagina.evaluate((s) => {
      window.__rotulos.semComposicao = s;
      window.__avisos = [];
      const original = window.aviso;
      window.aviso = (t, ms) => { window.__avisos.push(t); original(t, ms); };
    }, semComposicao);
    await pagina.evaluate(() => ligarMao('mao'));
    await pagina.clock.runFor(1900);
    assert.equal(await aviso(pagina), dica, 'the tip first');
    await pagina.clock.runFor(7600);
    const visto = await pagina.evaluate(() => ({ texto: document.getElementById('aviso').textContent, aparece: document.getElementById('aviso').classList.contains('aparece') }));
    assert.deepEqual(await pagina.evaluate(() => Object.keys(window.__rotulos.janelas).includes('cursor')), !semComposicao);
    if (semComposicao) assert.deepEqual(visto, { texto: SEM_COMPOSITOR, aparece: true }, 'once the tip has gone');
    // Off and on again: said once a run.
    await pagina.evaluate(() => desligarMao());
    await pagina.evaluate(() => ligarMao('mao'));
    await pagina.clock.runFor(20000);
    assert.equal(await pagina.evaluate((t) => window.__avisos.filter((a) => a === t).length, SEM_COMPOSITOR), semComposicao ? 1 : 0);
    assert.deepEqual(pagina.erros, []);
    await pagina.fechar();
  }
});

test('se o motor não liga, o botão fica sem maoLigada', async () => {
  const pagina = await abrir({ guardado: { qel_mao_oferecida_v1: '1' } });
  await motorFalso(pagina, { ligarDa: false });
  await pagina.click('#botaoMao');
  await pagina.clock.runFor(10);
  assert.equal(await classeBotao(pagina), false);
  await pagina.fechar();
});

// Hand-made samples whose quantiles are easy to follow: 5 values a list.
const cinco = (campo, valores) => valores.map((v) => ({ [campo]: v }));
const juntar = (...listas) => listas[0].map((_, i) => Object.assign({}, ...listas.map((l) => l[i])));
const BASE = {
  aberta: juntar(cinco('rI', [0.9, 1.0, 1.1, 1.2, 1.3]), cinco('rM', [1.0, 1.1, 1.2, 1.3, 1.4]), cinco('fech', [0.1, 0.1, 0.2, 0.2, 0.3]),
    cinco('espMedia', [1, 1, 1, 1, 1]), cinco('espMaior', [1.2, 1.2, 1.2, 1.2, 1.2])),
  indicador: juntar(cinco('rI', [0.18, 0.16, 0.14, 0.12, 0.1]), cinco('rM', [0.8, 0.9, 1.0, 1.1, 1.2])),
  meio: juntar(cinco('rI', [0.7, 0.8, 0.9, 1.0, 1.1]), cinco('rM', [0.15, 0.17, 0.19, 0.21, 0.23])),
  junta: juntar(cinco('espMaior', [0.2, 0.22, 0.24, 0.26, 0.28]), cinco('espMedia', [0.3, 0.3, 0.3, 0.3, 0.3])),
  fechada: cinco('fech', [0.9, 0.92, 0.94, 0.96, 0.98]),
};

test('aplicarCalibracao: os limites como as regras os calculam', async () => {
  const pagina = await abrir();
  const casos = [
    { caso: 'dedos bem separados', amostras: BASE,
      esperado: { pincaEntra: 0.555, pincaSai: 0.675, pincaVencedor: 2, menuPeloMeio: true, florJunta: 0.33, florAbre: 0.35, fechadaEntra: 0.87, fechadaSai: 0.52, sep: 0.8 / 0.21 } },
    { caso: 'indicador e meio misturados', amostras: { ...BASE, meio: juntar(cinco('rI', [0.25, 0.26, 0.27, 0.28, 0.29]), cinco('rM', [0.2, 0.21, 0.22, 0.23, 0.24])) },
      esperado: { pincaEntra: 0.565, pincaSai: 0.685, pincaVencedor: 1.25, menuPeloMeio: false, florJunta: 0.33, florAbre: 0.35, fechadaEntra: 0.87, fechadaSai: 0.52, sep: 0.26 / 0.23 } },
    { caso: 'mão aberta meio fechada: a saída fica 0,15 abaixo da entrada', amostras: { ...BASE, aberta: BASE.aberta.map((a) => ({ ...a, fech: 0.7 })), fechada: cinco('fech', [0.6, 0.6, 0.6, 0.6, 0.6]) },
      esperado: { fechadaEntra: 0.55, fechadaSai: 0.4 } },
    { caso: 'saída nunca abaixo de 0,25', amostras: { ...BASE, aberta: BASE.aberta.map((a) => ({ ...a, fech: 0 })), fechada: cinco('fech', [0.5, 0.5, 0.5, 0.5, 0.5]) },
      esperado: { fechadaEntra: 0.55, fechadaSai: 0.25 } },
  ];
  for (const c of casos) {
    const r = await pagina.evaluate((a) => aplicarCalibracao(a), c.amostras);
    for (const [k, v] of Object.entries(c.esperado)) {
      if (typeof v === 'boolean') assert.equal(r[k], v, `${c.caso}: ${k}`);
      else assert.ok(Math.abs(r[k] - v) < 1e-9, `${c.caso}: ${k} = ${r[k]}, esperado ${v}`);
    }
    assert.ok(r.fechadaSai <= r.fechadaEntra - 0.15 + 1e-9 && r.fechadaSai >= 0.25, c.caso);
  }
  // The limits took effect and were stored whole; the freeze log got the summary, numbers to 2 decimals.
  const depois = await pagina.evaluate(() => ({ limites: { ...LIMITES }, guardado: JSON.parse(localStorage.getItem('qel_mao_limites_v2')), item: travadas.filter((t) => t.tipo === 'calibracao').at(-1) }));
  assert.deepEqual(depois.guardado, depois.limites);
  assert.deepEqual(Object.keys(depois.guardado).sort(), ['fechadaEntra', 'fechadaSai', 'florAbre', 'florJunta', 'menuPeloMeio', 'pincaEntra', 'pincaSai', 'pincaVencedor']);
  const resumo = JSON.parse(depois.item.vista);
  assert.equal(depois.item.ms, 0);
  assert.deepEqual(Object.keys(resumo).sort(), ['fechadaEntra', 'fechadaSai', 'florAbre', 'florJunta', 'menuPeloMeio', 'pincaEntra', 'pincaSai', 'pincaVencedor', 'sepIndicador', 'sepMeio', 'solto', 'toque']);
  assert.equal(resumo.sepIndicador, 5.63);
  await pagina.fechar();
});

test('aplicarCalibracao: poucas amostras falham com o texto e não mudam os limites', async () => {
  const pagina = await abrir();
  const antes = await pagina.evaluate(() => ({ ...LIMITES }));
  const casos = [
    { caso: 'quatro amostras no indicador', amostras: { ...BASE, indicador: BASE.indicador.slice(0, 4) } },
    { caso: 'valores não finitos não contam', amostras: { ...BASE, fechada: [...BASE.fechada.slice(0, 4), { fech: NaN }] } },
    { caso: 'passo sem amostras', amostras: { ...BASE, junta: [] } },
  ];
  for (const c of casos) {
    const erro = await pagina.evaluate((a) => { try { aplicarCalibracao(a); return null; } catch (e) { return e.message; } }, c.amostras);
    assert.equal(erro, 'a câmera perdeu a mão — tente de novo com mais luz', c.caso);
  }
  assert.deepEqual(await pagina.evaluate(() => ({ ...LIMITES })), antes);
  assert.equal(await pagina.evaluate(() => localStorage.getItem('qel_mao_limites_v2')), null);
  await pagina.fechar();
});

// Runs a calibration with the fake engine's recorded samples; answers what the modal and the page show.
async function calibrar(pagina, { fecharEm = null } = {}) {
  await pagina.evaluate(() => abrirCalibrar());
  const inicio = await pagina.evaluate(() => ({ passo: calPasso.textContent, pontos: calPontos.children.length, botao: calComecar.textContent }));
  await pagina.click('#calComecar');
  if (fecharEm !== null) {
    await pagina.clock.runFor(fecharEm);
    await pagina.evaluate(() => fecharModais());
  }
  await pagina.clock.runFor(30000);
  return {
    inicio,
    fim: await pagina.evaluate(() => ({
      passo: calPasso.textContent, dica: calDica.textContent, resultado: calResultado.hidden ? null : calResultado.innerHTML,
      botao: calComecar.hidden ? null : calComecar.textContent, pontos: [...calPontos.children].map((p) => p.className),
      calibrando, limites: localStorage.getItem('qel_mao_limites_v2'), lidas: window.__motor.lidas, progresso: calProgresso.style.width,
    })),
  };
}

test('calibrarMao: cinco passos com as amostras gravadas, e o resultado de cada mão', async () => {
  const casos = [
    { nome: 'separa', menu: true, texto: /^Polegar no indicador clica e polegar no dedo do meio abre o menu/ },
    { nome: 'mistura', menu: false, texto: /^A câmera <b>mistura o indicador com o dedo do meio<\/b> na sua mão \(separação 0,9x\)\. Pra não clicar errado/ },
  ];
  for (const c of casos) {
    const pagina = await abrir();
    await motorFalso(pagina, { amostras: amostrasDe(c.nome) });
    const { inicio, fim } = await calibrar(pagina);
    assert.deepEqual(inicio, { passo: 'Pronto pra começar?', pontos: 5, botao: 'Começar' });
    assert.equal(fim.passo, 'Pronto!');
    assert.equal(fim.dica, 'Já está valendo.');
    assert.equal(fim.progresso, '100%');
    assert.match(fim.resultado, c.texto);
    assert.equal(fim.botao, 'Calibrar de novo');
    assert.deepEqual(fim.pontos, ['feito', 'feito', 'feito', 'feito', 'feito']);
    assert.equal(fim.calibrando, false);
    assert.equal(JSON.parse(fim.limites).menuPeloMeio, c.menu);
    // 3200 ms at 80 ms a sample: 40 readings a step
    for (const passo of ['aberta', 'indicador', 'meio', 'junta', 'fechada']) assert.equal(fim.lidas[passo], 40, `${c.nome}: ${passo}`);
    await pagina.fechar();
  }
});

test('calibrarMao: o tempo sem mão não conta, e fechar o modal cancela sem mudar nada', async () => {
  const pagina = await abrir();
  await motorFalso(pagina, { amostras: amostrasDe('separa') });
  // No hand for the first 2 s: the first step waits for it, showing the hint to show the hand.
  await pagina.evaluate(() => { window.__semMaoAte = performance.now() + 2000; });
  await pagina.evaluate(() => abrirCalibrar());
  await pagina.click('#calComecar');
  await pagina.clock.runFor(1000);
  assert.equal(await pagina.evaluate(() => calDica.textContent), 'Mostre a mão pra câmera');
  assert.equal(await pagina.evaluate(() => calibrando), true);
  await pagina.clock.runFor(1000 + 3100);
  assert.equal(await pagina.evaluate(() => calPasso.textContent), 'Mão aberta, relaxada', 'o passo não acabou com a mão fora');
  await pagina.clock.runFor(300);
  assert.equal(await pagina.evaluate(() => calPasso.textContent), 'Polegar no indicador');
  assert.deepEqual(await pagina.evaluate(() => [...calPontos.children].map((p) => p.className)), ['feito', 'agora', '', '', '']);
  await pagina.evaluate(() => fecharModais());
  await pagina.clock.runFor(30000);
  const fim = await pagina.evaluate(() => ({ calibrando, limites: localStorage.getItem('qel_mao_limites_v2'), aviso: document.getElementById('aviso').textContent }));
  assert.deepEqual(fim, { calibrando: false, limites: null, aviso: fim.aviso });
  assert.ok(!fim.aviso.startsWith('Não deu pra calibrar'), 'o cancelamento é silencioso');
  await pagina.fechar();
});

test('o motor na página: anel, moldura e clique no alvo, numa sequência gravada com relógio falso', async () => {
  const pagina = await abrir();
  const quadros = lerSequencia('toque-rapido');
  const r = await pagina.evaluate(async (quadros) => {
    const alvo = document.createElement('button');
    alvo.textContent = 'alvo';
    Object.assign(alvo.style, { position: 'fixed', left: '600px', top: '380px', width: '100px', height: '50px', zIndex: 9000 });
    document.body.appendChild(alvo);
    const cliques = [];
    let responder = null;
    const detector = () => ({
      enviar: (m) => { if (m.tipo === 'camera') responder({ tipo: 'camera' }); if (m.tipo === 'iniciar') responder({ tipo: 'pronto', modo: m.modo, placa: 'CPU' }); },
      aoResponder: (fn) => { responder = fn; }, aoFalhar: () => {}, encerrar: () => {},
    });
    const rect = () => { const b = alvo.getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height }; };
    const g = criarGesto({ aoClicar: (x, y, d) => cliques.push([x, y, d]), alvos: () => [rect()] }, { criarDetector: detector });
    await g.ligar();
    window.__g = g;
    window.__cliques = cliques;
    window.__responder = responder;
    return true;
  }, quadros);
  assert.equal(r, true);
  // Frames arrive 33 ms apart on the page's clock, with display frames in between.
  const t0 = await pagina.evaluate(() => performance.now());
  for (const q of quadros.slice(0, 6)) {
    await pagina.evaluate((q) => window.__responder({ tipo: 'resultado', t: q.t, ms: 30, maos: q.maos, rostos: null }), { ...q, t: t0 + q.t - quadros[0].t });
    await pagina.clock.runFor(33);
  }
  await pagina.clock.runFor(400);
  const meio = await pagina.evaluate(() => ({ estado: window.__g.estado()[0], anel: document.getElementById('cursor').className, moldura: getComputedStyle(document.getElementById('molduraGesto')).display }));
  assert.match(meio.anel, /ligado/);
  assert.match(meio.anel, /emBotao/);
  assert.equal(meio.moldura, 'block');
  assert.deepEqual(meio.estado.moldura, { x: 594, y: 374, w: 112, h: 62, a: 1 });
  for (const q of quadros.slice(6)) {
    await pagina.evaluate((q) => window.__responder({ tipo: 'resultado', t: q.t, ms: 30, maos: q.maos, rostos: null }), { ...q, t: t0 + q.t - quadros[0].t });
    await pagina.clock.runFor(33);
  }
  assert.deepEqual(await pagina.evaluate(() => window.__cliques), [[650, 405, false]]);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('porta do detector: cria a webview escondida, espera o carregado, e fecha ao encerrar', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(async () => {
    // A detector left over from an earlier life of the page: it is closed before the new one is made.
    window.__rotulos.webviews['gesto-detector'] = { x: 0, y: 0, largura: 1, altura: 1, elevacoes: 0, pagina: 'gesto-detector.html' };
    const respostas = [];
    const falhas = [];
    const p = criarDetectorWebview();
    p.aoResponder((m) => respostas.push(m));
    p.aoFalhar((m) => falhas.push(m));
    p.enviar({ tipo: 'camera' });
    p.enviar({ tipo: 'iniciar', modo: 'mao', maos: 1 });
    for (let i = 0; i < 20; i++) await Promise.resolve();
    const antes = window.__emitidos.filter((e) => e.evento === 'gesto-pedido').length;
    window.__entregar('gesto-resposta', { tipo: 'carregado' });
    window.__entregar('gesto-resposta', { tipo: 'camera' });
    for (let i = 0; i < 20; i++) await Promise.resolve();
    const pedidos = window.__emitidos.filter((e) => e.evento === 'gesto-pedido').map((e) => e.payload);
    const criada = { ...window.__rotulos.webviews['gesto-detector'] };
    p.encerrar();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    window.__entregar('gesto-resposta', { tipo: 'resultado' });
    // The page is closed only once it says it let go of the camera.
    const fechadasAntes = window.__operacoes.filter((o) => o.op === 'webview_fechar').length;
    const ultimoPedido = window.__emitidos.filter((e) => e.evento === 'gesto-pedido').pop().payload;
    window.__entregar('gesto-resposta', { tipo: 'encerrado' });
    for (let i = 0; i < 20; i++) await Promise.resolve();
    const ops = window.__operacoes.map((o) => o.op + ' ' + (o.args.pagina || o.args.rotulo));
    return { antes, pedidos, ops, criada, respostas, falhas, fechadasAntes, ultimoPedido, existe: 'gesto-detector' in window.__rotulos.webviews };
  });
  assert.equal(r.antes, 0, 'nada sai antes do carregado');
  assert.deepEqual(r.pedidos, [{ tipo: 'camera', de: 'mao' }, { tipo: 'iniciar', modo: 'mao', maos: 1, de: 'mao' }]);
  assert.deepEqual(r.ops, ['webview_existe gesto-detector', 'webview_fechar gesto-detector', 'webview_criar gesto-detector.html', 'webview_fechar gesto-detector']);
  assert.deepEqual(r.criada, { x: 0, y: 0, largura: 1, altura: 1, elevacoes: 0, pagina: 'gesto-detector.html' });
  assert.deepEqual(r.respostas, [{ tipo: 'camera' }], 'o carregado não passa, e nada passa depois de encerrar');
  assert.deepEqual(r.falhas, []);
  assert.deepEqual(r.ultimoPedido, { tipo: 'encerrar' });
  assert.equal(r.fechadasAntes, 1, 'a página foi fechada antes de soltar a câmera');
  assert.equal(r.existe, false);
  await pagina.fechar();
});

test('porta do detector: uma página que não responde ao encerrar é fechada depois de 1,5 s', async () => {
  const pagina = await abrir();
  const passos = () => pagina.evaluate(async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); });
  await pagina.evaluate(() => {
    window.__p = criarDetectorWebview();
    window.__p.enviar({ tipo: 'camera' });
  });
  await passos();
  await pagina.evaluate(() => { window.__entregar('gesto-resposta', { tipo: 'carregado' }); window.__p.encerrar(); });
  await passos();
  const fechadas = () => pagina.evaluate(() => window.__operacoes.filter((o) => o.op === 'webview_fechar').length);
  const antes = await fechadas();
  await pagina.clock.runFor(1400);
  await passos();
  assert.equal(await fechadas(), antes, 'fechou antes do prazo');
  await pagina.clock.runFor(200);
  await passos();
  assert.equal(await fechadas(), antes + 1);
  assert.equal(await pagina.evaluate(() => 'gesto-detector' in window.__rotulos.webviews), false);
  assert.deepEqual(pagina.erros, []);
  await pagina.fechar();
});

test('detector partilhado: uma webview para a mão e a cabeça, cada resposta a quem ela nomeia, e fecha quando os dois saem', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(async () => {
    const passos = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };
    const conectados = [];
    centralDetector().aoConectar((q) => conectados.push(q));
    const recebido = { mao: [], cabeca: [] };
    const mao = portaDoDetector('mao');
    mao.aoResponder((m) => recebido.mao.push(m));
    const cabeca = portaDoDetector('cabeca');
    cabeca.aoResponder((m) => recebido.cabeca.push(m));
    mao.enviar({ tipo: 'camera' });
    cabeca.enviar({ tipo: 'camera', perfil: 'cabeca' });
    await passos();
    window.__entregar('gesto-resposta', { tipo: 'carregado' });
    await passos();
    window.__entregar('gesto-resposta', { tipo: 'camera', para: 'mao' });
    window.__entregar('gesto-resposta', { tipo: 'resultado', t: 1, rostos: null, para: ['mao', 'cabeca'] });
    window.__entregar('gesto-resposta', { tipo: 'resultado', t: 2, maos: null, para: 'mao' });
    window.__entregar('gesto-resposta', { tipo: 'resultado', t: 3, rostos: null, para: 'cabeca' });
    window.__entregar('gesto-resposta', { tipo: 'erro', mensagem: 'sem ninguém' });
    const criadas = window.__operacoes.filter((o) => o.op === 'webview_criar').length;
    cabeca.encerrar();
    await passos();
    window.__entregar('gesto-resposta', { tipo: 'resultado', t: 4, rostos: null, para: 'cabeca' });
    const comAMao = 'gesto-detector' in window.__rotulos.webviews;
    mao.encerrar();
    await passos();
    window.__entregar('gesto-resposta', { tipo: 'encerrado' });
    await passos();
    const semNinguem = 'gesto-detector' in window.__rotulos.webviews;
    // A user after that gets a page of its own, made once the old one is gone.
    const antes = window.__operacoes.length;
    const outra = portaDoDetector('cabeca');
    await passos();
    const reaberta = window.__operacoes.slice(antes).map((o) => o.op + ' ' + (o.args.pagina || o.args.rotulo));
    outra.encerrar();
    await passos();
    const pedidos = window.__emitidos.filter((e) => e.evento === 'gesto-pedido').map((e) => e.payload);
    return { conectados, recebido, criadas, comAMao, semNinguem, reaberta, pedidos, fim: 'gesto-detector' in window.__rotulos.webviews };
  });
  assert.deepEqual(r.conectados, ['mao', 'cabeca', 'cabeca']);
  assert.equal(r.criadas, 1, 'uma só página para os dois');
  assert.deepEqual(r.pedidos, [{ tipo: 'camera', de: 'mao' }, { tipo: 'camera', perfil: 'cabeca', de: 'cabeca' }, { tipo: 'sair', de: 'cabeca' },
    { tipo: 'encerrar' }]);
  assert.deepEqual(r.recebido.mao, [{ tipo: 'camera' }, { tipo: 'resultado', t: 1, rostos: null }, { tipo: 'resultado', t: 2, maos: null },
    { tipo: 'erro', mensagem: 'sem ninguém' }]);
  assert.deepEqual(r.recebido.cabeca, [{ tipo: 'resultado', t: 1, rostos: null }, { tipo: 'resultado', t: 3, rostos: null },
    { tipo: 'erro', mensagem: 'sem ninguém' }], 'nada chega depois de encerrar');
  assert.equal(r.comAMao, true, 'a saída da cabeça fechou a página que a mão usa');
  assert.equal(r.semNinguem, false, 'a página (e a câmera) ficou aberta sem ninguém');
  assert.deepEqual(r.reaberta, ['webview_existe gesto-detector', 'webview_criar gesto-detector.html']);
  assert.equal(r.fim, false);
  await pagina.fechar();
});
