// The gesture engine under node: recorded landmark sequences (tests/gesto/poses.mjs) replayed through the
// detector's protocol by a fake detector, with the page's clock moved to each frame's time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { carregarMotor, detectorFalso, hostFalso, lerSequencia } from './gesto/motor.mjs';
import { mao, LARGURA, ALTURA } from './gesto/poses.mjs';

// An engine switched on over a fake detector; every callback is recorded in `ev`.
async function ligado({ alvos = () => [], armazenado, modo = 'mao', falha, aparelhos } = {}) {
  const motor = carregarMotor({ armazenado, aparelhos });
  const det = detectorFalso({ falha });
  const ev = { cliques: [], avisos: [], segura: [], flores: [], voltar: 0, avancar: 0, quadros: [], rets: [] };
  const gesto = motor.criarGesto({
    aoClicar: (x, y, dir) => ev.cliques.push({ x, y, dir, t: motor.relogio.agora }),
    aoAviso: (texto, ms) => ev.avisos.push(ms === undefined ? texto : [texto, ms]),
    aoSegurar: (s) => ev.segura.push(s.fase),
    aoFlorescer: (f) => ev.flores.push({ ...f, t: motor.relogio.agora }),
    aoVoltar: () => { ev.voltar += 1; },
    aoAvancar: () => { ev.avancar += 1; },
    aoQuadro: (trilhas) => { ev.quadros.push(trilhas.length); ev.rets.push(trilhas[0]?.ret?.left ?? null); },
    alvos,
  }, { criarDetector: det.criar });
  if (modo !== 'mao') await gesto.alternarModo(modo);
  const ok = await gesto.ligar();
  return { motor, det, ev, gesto, ok, tocar: (nome, opcoes) => det.reproduzir(motor, lerSequencia(nome), opcoes) };
}

test('ligar: câmera, reconhecimento e os textos de estado; desligar encerra o detector', async () => {
  const { gesto, det, ev, ok, motor } = await ligado();
  assert.equal(ok, true);
  assert.equal(gesto.estaLigado(), true);
  assert.equal(gesto.placa, 'CPU');
  assert.deepEqual(det.enviados.slice(0, 2), [{ tipo: 'camera' }, { tipo: 'iniciar', modo: 'mao', maos: 1 }]);
  assert.deepEqual(ev.avisos, ['Ligando a câmera...', 'Preparando o reconhecimento de mão...', 'Aponte a mão para a câmera']);
  motor.desenhar();
  assert.ok(motor.anel.classes.has('ligado'), 'sem trilha o anel fica à vista como sinal de ligado');
  gesto.desligar();
  assert.equal(gesto.estaLigado(), false);
  assert.equal(det.encerrado, true);
  assert.ok(!motor.anel.classes.has('ligado'));
});

// regression: the user read the engine's own English ("Não consegui ligar a câmera: Invalid constraint").
test('falha ao ligar: a razão em português por 5 s, nunca o inglês do motor; tudo desligado, resultado falso', async () => {
  const casos = [
    { caso: 'sem câmera', falha: { camera: { nome: 'NotFoundError', mensagem: 'Failed to access capture device' } },
      aviso: 'Não achei nenhuma câmera neste computador' },
    { caso: 'sem câmera, como o WebKit diz', falha: { camera: { nome: 'OverconstrainedError', mensagem: 'Invalid constraint' } }, aparelhos: ['audiooutput'],
      aviso: 'Não achei nenhuma câmera neste computador' },
    { caso: 'câmera que não dá a imagem', falha: { camera: { nome: 'OverconstrainedError', mensagem: 'Invalid constraint' } }, aparelhos: ['videoinput'],
      aviso: 'A câmera deste computador não dá a imagem que a Qel precisa' },
    { caso: 'recusada', falha: { camera: { nome: 'NotAllowedError', mensagem: 'The request is not allowed by the user agent' } },
      aviso: 'O sistema não deixou a Qel usar a câmera' },
    { caso: 'ocupada', falha: { camera: { nome: 'NotReadableError', mensagem: 'Could not start video source' } },
      aviso: 'A câmera está sendo usada por outro programa: feche-o e tente de novo' },
    // regression: a camera that opened and sent nothing left the person with no word at all.
    { caso: 'abriu e não mandou imagem', falha: { camera: { nome: 'SemImagemError', mensagem: 'a câmera não mandou imagem' } },
      aviso: 'A câmera ligou mas não mandou imagem: veja se ela está bem conectada e se nenhum outro programa a está usando, e tente de novo' },
    { caso: 'outra falha', falha: { camera: 'Unknown error' }, aviso: 'Não consegui ligar a câmera' },
    { caso: 'o modelo da mão', falha: { mao: 'Failed to load model' }, aviso: 'Não consegui preparar o reconhecimento de mão' },
  ];
  for (const c of casos) {
    const { gesto, ev, ok, det } = await ligado({ falha: c.falha, aparelhos: c.aparelhos });
    assert.equal(ok, false, c.caso);
    assert.equal(gesto.estaLigado(), false, c.caso);
    assert.deepEqual(ev.avisos.at(-1), [c.aviso, 5000], c.caso);
    assert.equal(det.encerrado, true, c.caso);
  }
});

test('toques do polegar: quando clicam e quando não', async () => {
  const casos = [
    { seq: 'toque-rapido', cliques: [false], caso: 'um quadro depois de vir de longe clica' },
    { seq: 'polegar-parado-1', cliques: [], caso: 'polegar parado perto: um quadro não basta' },
    { seq: 'polegar-parado-2', cliques: [false], caso: 'polegar parado perto: dois quadros clicam' },
    { seq: 'toque-longo', cliques: [], caso: 'segurado mais de 650 ms não clica' },
    { seq: 'toque-punho', cliques: [], caso: 'fechado em punho antes de soltar não clica' },
    { seq: 'toque-meio', cliques: [true], caso: 'polegar no dedo do meio: clique direito' },
    { seq: 'dois-dedos', cliques: [], caso: 'os dois dedos perto do polegar: nada' },
    { seq: 'tres-toques', cliques: [false, false], caso: 'o segundo a menos de 900 ms cai, o terceiro vale' },
  ];
  for (const c of casos) {
    const { ev, tocar } = await ligado();
    tocar(c.seq);
    assert.deepEqual(ev.cliques.map((k) => k.dir), c.cliques, c.caso);
  }
});

test('o clique vai ao centro do alvo escolhido, ou ao cursor sem alvo', async () => {
  const alvo = { left: 600, top: 380, right: 700, bottom: 430, width: 100, height: 50 };
  const comAlvo = await ligado({ alvos: () => [alvo] });
  comAlvo.tocar('toque-rapido');
  assert.deepEqual(comAlvo.ev.cliques.map(({ x, y }) => [x, y]), [[650, 405]]);
  const semAlvo = await ligado();
  semAlvo.tocar('toque-rapido');
  const [k] = semAlvo.ev.cliques;
  assert.ok(Math.abs(k.x - LARGURA / 2) < 1 && Math.abs(k.y - ALTURA / 2) < 1, `clique em ${k.x},${k.y}`);
});

test('sem menu pelo dedo do meio, o toque no meio não clica', async () => {
  const { ev, tocar, motor } = await ligado({ armazenado: { qel_mao_limites_v2: JSON.stringify({ menuPeloMeio: false }) } });
  assert.equal(motor.LIMITES.menuPeloMeio, false);
  tocar('toque-meio');
  assert.deepEqual(ev.cliques, []);
});

test('mão fechada por 2 quadros pega, meio aberta nada muda, aberta até 0,5 solta', async () => {
  const a = await ligado();
  a.tocar('agarra');
  assert.deepEqual([...new Set(a.ev.segura)], ['inicio', 'move', 'fim']);
  assert.equal(a.ev.segura[0], 'inicio');
  assert.equal(a.ev.segura.filter((f) => f === 'inicio').length, 1);
  assert.equal(a.ev.segura.at(-1), 'fim');
  assert.deepEqual(a.ev.cliques, []);
  const b = await ligado();
  b.tocar('fechada-um-quadro');
  assert.deepEqual(b.ev.segura, [], 'um quadro fechado não pega');
});

test('flor: pontas juntas e abertas a tempo floresce uma vez; juntas por 1,2 s não', async () => {
  const a = await ligado();
  a.tocar('flor');
  assert.equal(a.ev.flores.length, 1, 'a segunda, 0,6 s depois, não conta');
  assert.equal(a.ev.flores[0].slot, 0);
  assert.deepEqual(a.ev.cliques, []);
  const b = await ligado();
  b.tocar('flor-lenta');
  assert.deepEqual(b.ev.flores, []);
});

test('mão fora da câmera por menos de 350 ms mantém a trilha; por mais, ela cai', async () => {
  const { ev, tocar } = await ligado();
  tocar('mao-some');
  // 4 seen, 9 gone (300 ms: kept), 4 seen, 14 gone (dropped after 350 ms), 4 seen
  const esperado = [...Array(4).fill(1), ...Array(9).fill(1), ...Array(4).fill(1), ...Array(10).fill(1), ...Array(4).fill(0), ...Array(4).fill(1)];
  assert.deepEqual(ev.quadros, esperado);
});

test('uma detecção longe demais não é a mesma mão até a trilha velha cair', async () => {
  const { ev, motor, det, gesto } = await ligado();
  const perto = mao({ x: 200, y: 200 });
  const longe = mao({ x: 1100, y: 700 });
  let t = 1000;
  const manda = (lm) => { motor.relogio.agora = t; det.responder({ tipo: 'resultado', t, ms: 30, maos: [lm] }); motor.desenhar(); t += 33; };
  for (let i = 0; i < 4; i++) manda(perto);
  for (let i = 0; i < 5; i++) manda(longe);
  assert.ok(gesto.estado()[0].x < 400, 'o cursor ficou com a mão velha');
  for (let i = 0; i < 12; i++) manda(longe);
  assert.ok(ev.quadros.includes(0) || gesto.estado()[0].x > 900, 'a mão nova virou a trilha depois de 350 ms');
  assert.ok(gesto.estado()[0].x > 900);
});

test('cursor bolha: alcance de 140 px e rival que precisa de 24 px por 3 quadros', async () => {
  // The still hand points at the middle of the window (640, 400).
  const ret = (left, top, w = 40, h = 40) => ({ left, top, right: left + w, bottom: top + h, width: w, height: h });
  const casos = [
    { caso: 'a 150 px de tudo: nada', alvos: () => [ret(640 + 150, 380)], esperado: null },
    { caso: 'a 130 px: esse alvo', alvos: () => [ret(640 + 130, 380)], esperado: 770 },
    { caso: 'grande demais é ignorado', alvos: () => [ret(0, 380, 1200, 40)], esperado: null },
    { caso: 'aninhados: o menor dentro', alvos: () => [ret(600, 360, 100, 100), ret(620, 380, 40, 40)], esperado: 620 },
  ];
  for (const c of casos) {
    const { gesto, tocar, motor } = await ligado({ alvos: c.alvos });
    tocar('parada', { depois: () => motor.desenhar() });
    for (let i = 0; i < 30; i++) { motor.relogio.agora += 16; motor.desenhar(); }
    const m = gesto.estado()[0].moldura;
    assert.equal(m === null ? null : m.x + 6, c.esperado, c.caso);
  }
  // Border between two targets: the held one stays until a rival is 24 px nearer for 3 frames in a row.
  const A = ret(640 + 40, 380);        // 40 px away
  const B = ret(640 - 56, 380);        // 16 px away: exactly 24 px nearer
  const C = ret(640 - 60, 380);        // 20 px away: a different rival breaks B's run
  const D = ret(640 - 57, 380);        // 17 px away: 23 px nearer, never enough
  const roteiro = [[A], [A], [A], [A], [A], [A], [A, D], [A, D], [A, D], [A, D], [A, B], [A, B], [A, C], [A, B], [A, B], [A, B]];
  let quadro = 0;
  const b = await ligado({ alvos: () => roteiro[Math.min(quadro++, roteiro.length - 1)] });
  b.tocar('parada');
  const nomes = new Map([[A.left, 'A'], [B.left, 'B'], [C.left, 'C'], [D.left, 'D']]);
  assert.deepEqual(b.ev.rets.map((l) => nomes.get(l) ?? l), [...'AAAAAAAAAAAAAAAB']);
});

test('modo cabeça: a sobrancelha clica uma vez por subida', async () => {
  const { ev, tocar, gesto } = await ligado({ modo: 'rosto' });
  assert.equal(gesto.modoAtual(), 'rosto');
  tocar('sobrancelha');
  assert.equal(ev.cliques.length, 2);
  assert.ok(ev.cliques[1].t - ev.cliques[0].t >= 900);
  assert.ok(ev.cliques.every((k) => k.dir === false));
});

// regression: a tilt held for 3 s went back every 0.9 s, through the whole history.
test('modo cabeça: uma inclinação é um passo; a próxima conta só depois de a cabeça voltar para perto do prumo', async () => {
  const casos = [
    { sequencia: 'inclinacao', passos: [1, 1], por: 'segurada 2 s para um lado, de pé 1 s, para o outro' },
    { sequencia: 'inclinacao-parada', passos: [1, 0], por: 'a cabeça deitada 3 s num ombro' },
    { sequencia: 'inclinacao-meio-volta', passos: [1, 0], por: 'voltou só até 10°, ainda inclinada' },
    { sequencia: 'inclinacao-duas', passos: [2, 0], por: 'duas inclinações com a cabeça de pé entre elas' },
    { sequencia: 'inclinacao-rapida', passos: [0, 1], por: 'duas em menos de 900 ms' },
  ];
  for (const c of casos) {
    const { ev, tocar } = await ligado({ modo: 'rosto' });
    tocar(c.sequencia);
    assert.deepEqual([ev.voltar, ev.avancar], c.passos, `${c.sequencia}: ${c.por}`);
  }
});

test('com o app fora da frente nada é lido e o detector é avisado', async () => {
  const host = hostFalso();
  const motor = carregarMotor({ host });
  const det = detectorFalso();
  const quadros = [];
  const gesto = motor.criarGesto({ aoQuadro: (t) => quadros.push(t.length) }, { criarDetector: det.criar });
  assert.equal(await gesto.ligar(), true);
  await Promise.resolve();
  host.entregar('qel-na-frente', false);
  assert.deepEqual(det.enviados.at(-1), { tipo: 'frente', frente: false });
  det.reproduzir(motor, lerSequencia('parada'));
  assert.deepEqual(quadros, []);
  host.entregar('qel-na-frente', true);
  assert.deepEqual(det.enviados.at(-1), { tipo: 'frente', frente: true });
  det.reproduzir(motor, lerSequencia('parada'));
  assert.equal(quadros.length, 16);
});

test('registro de travadas: uma linha por trilha a cada 1,5 s, com as medidas', async () => {
  const { motor, tocar } = await ligado();
  tocar('tres-toques');  // about 1.9 s of frames
  const itens = JSON.parse(JSON.stringify(motor.travadas()));
  assert.equal(itens.length, 2);
  for (const it of itens) {
    assert.equal(it.tipo, 'mao');
    assert.equal(it.ms, 0);
    assert.match(it.vista, /^fechada=\d\.\d\d pinca=\d+\.\d\d meio=\d+\.\d\d flor=\d+\.\d\d maior=\d+\.\d\d modo=(livre|pinca|segura|flor)$/);
  }
  assert.match(itens[0].vista, /^fechada=0\.10 /);
});

test('tempo de detecção: a média de 60 respostas vai para __qelGestoMs', async () => {
  const { motor, det } = await ligado();
  const lm = mao();
  for (let i = 0; i < 59; i++) det.responder({ tipo: 'resultado', t: 1000 + i * 33, ms: i < 30 ? 20 : 40, maos: [lm] });
  assert.equal(motor.contexto.__qelGestoMs, undefined);
  det.responder({ tipo: 'resultado', t: 3000, ms: 40, maos: [lm] });
  assert.equal(motor.contexto.__qelGestoMs, 30);
});

test('alternarModo: troca, valor inválido, e falha que volta para a mão', async () => {
  const a = await ligado();
  assert.equal(await a.gesto.alternarModo('olho'), 'mao');
  assert.equal(await a.gesto.alternarModo('rosto'), 'rosto');
  assert.deepEqual(a.det.enviados.at(-1), { tipo: 'iniciar', modo: 'rosto', maos: 1 });
  assert.deepEqual(a.ev.avisos.slice(-2), ['Preparando o reconhecimento de rosto...', 'Vire o rosto para a câmera']);
  const b = await ligado({ falha: { rosto: 'sem modelo de rosto' } });
  assert.equal(await b.gesto.alternarModo('rosto'), 'mao');
  assert.deepEqual(b.ev.avisos.at(-1), ['Não consegui preparar o reconhecimento de rosto', 5000]);
  assert.deepEqual(b.det.enviados.at(-1), { tipo: 'iniciar', modo: 'mao', maos: 1 });
  assert.equal(b.gesto.estaLigado(), true);
});

test('estado: posição do anel, miolo, e a moldura arredondada enquanto visível', async () => {
  const alvo = { left: 600.4, top: 380.2, right: 700.4, bottom: 430.2, width: 100, height: 50 };
  const { gesto, tocar, motor } = await ligado({ alvos: () => [alvo] });
  assert.equal(gesto.estado().length, 0);
  tocar('parada', { depois: () => motor.desenhar() });
  for (let i = 0; i < 40; i++) { motor.relogio.agora += 16; motor.desenhar(); }
  const [e] = JSON.parse(JSON.stringify(gesto.estado()));
  assert.equal(e.cor, '#B2FF59');
  assert.equal(e.parado, false);
  assert.equal(e.pinca, false);
  assert.equal(e.emBotao, true);
  assert.equal(e.miolo, 0);
  assert.deepEqual(e.moldura, { x: 594, y: 374, w: 112, h: 62, a: 1 });
  assert.ok(motor.anel.classes.has('emBotao'));
  assert.equal(motor.molduras[0].id, 'molduraGesto');
  assert.equal(motor.molduras[0].style.borderRadius, '16px');
});

test('medidas da mão batem com as poses geradas', async () => {
  const { medirMao } = carregarMotor();
  const casos = [
    { caso: 'aberta', pose: { fech: 0 }, campo: 'fechamento', valor: 0 },
    { caso: 'meio fechada', pose: { fech: 0.6 }, campo: 'fechamento', valor: 0.6 },
    { caso: 'punho', pose: { fech: 1 }, campo: 'fechamento', valor: 1 },
    { caso: 'polegar no indicador', pose: { polegar: { dedo: 'indicador', r: 0.15 } }, campo: 'razaoPinca', valor: 0.15 },
    { caso: 'polegar no meio', pose: { polegar: { dedo: 'meio', r: 0.25 } }, campo: 'razaoMeio', valor: 0.25 },
    { caso: 'pontas juntas', pose: { flor: 0.3 }, campo: 'espMaior', valor: 0.3 },
  ];
  for (const c of casos) {
    const m = medirMao(mao(c.pose));
    assert.ok(Math.abs(m[c.campo] - c.valor) < 0.01, `${c.caso}: ${c.campo} = ${m[c.campo]}`);
  }
  // The size of the hand in the image does not change the ratios.
  const perto = medirMao(mao({ escala: 0.7, polegar: { dedo: 'indicador', r: 0.3 } }));
  const longe = medirMao(mao({ escala: 0.3, polegar: { dedo: 'indicador', r: 0.3 } }));
  assert.ok(Math.abs(perto.razaoPinca - longe.razaoPinca) < 0.01);
});

test('limites guardados: valores legíveis entram, o resto fica no padrão', () => {
  const { lerLimites } = carregarMotor();
  const casos = [
    { caso: 'nada guardado', guardado: null, esperado: {} },
    { caso: 'ilegível', guardado: '{quebrado', esperado: {} },
    { caso: 'lista', guardado: '[1,2]', esperado: {} },
    { caso: 'uma chave', guardado: '{"pincaEntra":0.3}', esperado: { pincaEntra: 0.3 } },
    { caso: 'tipo errado e chave estranha', guardado: '{"pincaEntra":"x","menuPeloMeio":0,"outra":1,"florAbre":0.25}', esperado: { florAbre: 0.25 } },
  ];
  const padrao = { fechadaEntra: 0.82, fechadaSai: 0.5, pincaEntra: 0.45, pincaSai: 0.6, pincaVencedor: 2, florJunta: 0.45, florAbre: 0.2, menuPeloMeio: true };
  for (const c of casos) assert.deepEqual(JSON.parse(JSON.stringify(lerLimites(c.guardado))), { ...padrao, ...c.esperado }, c.caso);
});

test('filtro One Euro: o primeiro valor passa, parado fica parado, e um salto é seguido aos poucos', () => {
  const { filtroEuro } = carregarMotor();
  const f = filtroEuro();
  assert.equal(f.filtrar(100, 0), 100);
  assert.equal(f.filtrar(100, 33), 100);
  const primeiro = f.filtrar(200, 66);
  assert.ok(primeiro > 100 && primeiro < 200, `salto filtrado para ${primeiro}`);
  let v = primeiro;
  for (let t = 99; t < 2000; t += 33) v = f.filtrar(200, t);
  assert.ok(Math.abs(v - 200) < 1);
});
