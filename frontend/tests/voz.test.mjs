// The voice of the shell page: switching on and off, utterance detection, the audio encoding, the filtering of
// transcriptions, the screen targets, the spoken commands and the bubble. Chromium's fake microphone plays a
// phrase spoken by espeak-ng, made 16 kHz by sox and followed by one second of silence (generated here, in a
// fresh folder); the back end is the mocked bridge, and time is Playwright's clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { servirFrontend, abrirNavegador, abrirPagina, pararRelogio } from './servidor.mjs';
import { fonteDaPonteFalsa } from './qel-host-mock.mjs';

let pasta;
let servidor;
let navegador;
before(async () => {
  pasta = mkdtempSync(join(tmpdir(), 'qel-voz-'));
  const fala = join(pasta, 'fala.wav');
  const wav = join(pasta, 'voz.wav');
  execFileSync('espeak-ng', ['-v', 'pt-br', '-w', fala, 'abre uma aba nova']);
  execFileSync('sox', [fala, '-r', '16000', '-c', '1', '-b', '16', wav, 'pad', '0', '1']);
  servidor = await servirFrontend();
  navegador = await abrirNavegador({
    extras: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${wav}%noloop`,
      '--autoplay-policy=no-user-gesture-required'],
  });
});
after(async () => {
  await navegador?.close();
  await servidor?.fechar();
  if (pasta) rmSync(pasta, { recursive: true, force: true });
});

const RESPOSTAS = {
  tema_definir: null, marcar_pronta: null, qel_escondida: true, voz_registrar: null, voz_desligar: null, voz_preparar: null,
  gesto_clicar_tela: null, gesto_rolar_tela: null, aba_voltar: null, aba_avancar: null, sob_demanda_soltar: null,
};
const T0 = new Date('2026-06-15T12:00:00Z');
// voz_preparar's refusal in a build whose speech library cannot load the speech model (src/voz/comandos.hpp).
const SEM_DITADO = 'O ditado não está disponível nesta versão.';
const POUCA_MEMORIA = 'Pouca memória livre (512 MB) — a voz precisa de uns 700 MB. Feche alguns programas e tente de novo.';

// A page with the mocked bridge and a paused clock (relogio 'correndo': a clock that runs on its own). The hooks
// that the voice calls record themselves in window.__ganchos.
async function abrir({ respostas = {}, antes = [], relogio = 'parado' } = {}) {
  const pagina = await abrirPagina(navegador, servidor, { antes: [fonteDaPonteFalsa({ ...RESPOSTAS, ...respostas }), ...antes] });
  if (relogio === 'parado') await pararRelogio(pagina, new Date(T0.getTime() + 1000));
  else await pagina.clock.install({ time: T0 });
  await pagina.goto(`${servidor.url}/index.html`);
  await pagina.evaluate(() => {
    window.__ganchos = [];
    for (const nome of ['novaAba', 'fecharAba', 'buscar', 'abrirSite']) ganchos[nome] = (...a) => window.__ganchos.push([nome, ...a]);
  });
  return pagina;
}
const chamadas = (pagina, nome) => pagina.evaluate((n) => window.__chamadas.filter((c) => c.nome === n).map((c) => c.args), nome);
const logs = async (pagina) => (await chamadas(pagina, 'voz_registrar')).map((a) => a.msg);
const balao = (pagina) => pagina.evaluate(() => {
  const el = document.getElementById('balaoVoz');
  return { aberto: el.classList.contains('aberto'), classe: el.className, texto: el.textContent };
});

// Blocks of constant amplitude (rms = amp) go to ouvirPedaco one by one, the clock moving by each block's length.
async function alimentar(pagina, trechos) {
  for (const { n, amp, len = 1024 } of trechos) {
    for (let i = 0; i < n; i++) {
      const a = typeof amp === 'function' ? amp(i) : amp;
      await pagina.evaluate(([v, l]) => ouvirPedaco(new Float32Array(l).fill(v)), [a, len]);
      await pagina.clock.runFor(len / 16);
    }
  }
}
const amostras = (b64) => {
  const buf = Buffer.from(b64, 'base64');
  return Array.from({ length: buf.length / 2 }, (_, i) => buf.readInt16LE(i * 2));
};

// ---- audio encoding ----

test('paraBase64: ×32767, arredondado, limitado, little-endian', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate(() => paraBase64(new Float32Array([0, 1, -1, 0.5, -0.5, 2, -2, 0.00001])));
  // 0, 32767, -32767, 16384 (16383.5 rounds up), -16383 (-16383.5 rounds up), 32767 and -32768 (clamped), 0
  assert.equal(r, 'AAD/fwGAAEABwP9/AIAAAA==');
  // More than one 32,768-byte slice: every sample comes back in place.
  const longo = await pagina.evaluate(() => {
    const a = new Float32Array(40000);
    for (let i = 0; i < a.length; i++) a[i] = ((i * 37) % 2001 - 1000) / 1000;
    return paraBase64(a);
  });
  const volta = amostras(longo);
  assert.equal(volta.length, 40000);
  for (const i of [0, 1, 16383, 16384, 16385, 32767, 39999]) assert.equal(volta[i], Math.round((((i * 37) % 2001) - 1000) / 1000 * 32767), `amostra ${i}`);
  await pagina.fechar();
});

// ---- utterance detection ----

test('dois blocos altos e 700 ms de silêncio: descartado com 0 ms de som', async () => {
  const pagina = await abrir();
  await alimentar(pagina, [{ n: 10, amp: 0 }, { n: 2, amp: 0.2 }]);
  assert.equal((await balao(pagina)).texto, 'Ouvindo…');
  assert.equal(await pagina.evaluate(() => document.getElementById('botaoMic').classList.contains('escutando')), true);
  await alimentar(pagina, [{ n: 12, amp: 0 }]);
  assert.deepEqual(await logs(pagina), ['ruído descartado (0 ms de som)']);
  assert.deepEqual(await chamadas(pagina, 'voz_transcrever'), []);
  const b = await balao(pagina);
  assert.deepEqual([b.texto, b.classe], ['Pronta pra ouvir', 'aberto pronta']);
  assert.equal(await pagina.evaluate(() => document.getElementById('botaoMic').classList.contains('escutando')), false);
  await pagina.fechar();
});

test('990 ms no total é descartado mesmo com 250 ms de som; 1.000 ms vai', async () => {
  // 10 ms blocks: two to start, 25 loud (250 ms), and the 72 quiet ones after which the silence passes 700 ms.
  const casos = [
    { nome: 'sem bloco antes: 99 blocos, 990 ms', antes: 0, vai: false },
    { nome: 'um bloco antes: 100 blocos, 1.000 ms', antes: 1, vai: true },
  ];
  for (const c of casos) {
    const pagina = await abrir({ respostas: { voz_transcrever: { texto: '', ms: 0, lingua: 'auto', confianca: 0, sem_fala: 1 } } });
    await alimentar(pagina, [{ n: c.antes, amp: 0, len: 160 }, { n: 27, amp: 0.2, len: 160 }, { n: 72, amp: 0, len: 160 }]);
    const enviados = await chamadas(pagina, 'voz_transcrever');
    if (c.vai) {
      assert.equal(enviados.length, 1, c.nome);
      assert.equal(amostras(enviados[0].audio).length, 16000, c.nome);
      assert.deepEqual(await logs(pagina), [], c.nome);
    } else {
      assert.deepEqual(enviados, [], c.nome);
      assert.deepEqual(await logs(pagina), ['ruído descartado (250 ms de som)'], c.nome);
    }
    await pagina.fechar();
  }
});

test('300 ms de antes entram na fala, o corte é em 9,5 s e o ruído só aprende fora da fala', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => { window.__manipuladores.voz_transcrever = () => new Promise(() => {}); });
  // Ten quiet blocks, each of its own faint level, then speech that never stops.
  await alimentar(pagina, [{ n: 10, amp: (i) => 0.0001 * (i + 1) }, { n: 2, amp: 0.2 }]);
  const ruidoNoInicio = await pagina.evaluate(() => voz.ruido);
  await alimentar(pagina, [{ n: 148, amp: 0.2 }]);
  assert.deepEqual(await chamadas(pagina, 'voz_transcrever'), [], 'ainda não passou de 9.500 ms');
  assert.equal(await pagina.evaluate(() => voz.ruido), ruidoNoInicio, 'falando, o ruído não aprende');
  await alimentar(pagina, [{ n: 1, amp: 0.2 }]);
  const enviados = await chamadas(pagina, 'voz_transcrever');
  assert.equal(enviados.length, 1);
  const s = amostras(enviados[0].audio);
  // Kept from before: the last three quiet blocks (levels 8, 9 and 10) and the two that started the utterance.
  assert.equal(s.length, (5 + 149) * 1024);
  assert.deepEqual([s[0], s[1024], s[2048], s[3072]], [26, 29, 33, 6553]);
  assert.equal((await balao(pagina)).texto, 'Processando…');
  // While the transcription runs, blocks are ignored altogether.
  const antes = await pagina.evaluate(() => [voz.ruido, voz.antes.length, voz.acima]);
  await alimentar(pagina, [{ n: 3, amp: 0.3 }]);
  assert.deepEqual(await pagina.evaluate(() => [voz.ruido, voz.antes.length, voz.acima, voz.falando]), [...antes, false]);
  await pagina.fechar();
});

// ---- transcription and filtering ----

test('o que a transcrição rejeita e o que passa', async () => {
  const casos = [
    { nome: 'vazio', r: { texto: '', confianca: 0, sem_fala: 1 }, passa: false },
    { nome: 'sem texto', r: {}, passa: false },
    { nome: 'etiqueta entre colchetes', r: { texto: ' [música] ', confianca: 0, sem_fala: 0 }, passa: false },
    { nome: 'etiqueta entre parênteses', r: { texto: '(risos)', confianca: 0, sem_fala: 0 }, passa: false },
    { nome: 'duas palavras a -0,35', r: { texto: 'abre feed', confianca: -0.35, sem_fala: 0 }, passa: false },
    { nome: 'qualquer coisa a -1,1', r: { texto: 'abre o feed de vídeos', confianca: -1.1, sem_fala: 0 }, passa: false },
    { nome: 'sem_fala 1', r: { texto: 'abre o feed', confianca: 0, sem_fala: 1 }, passa: false },
    { nome: 'três palavras a -0,35', r: { texto: 'abre o feed', confianca: -0.35, sem_fala: 0 }, passa: true },
    { nome: 'duas palavras a -0,3', r: { texto: 'abre feed', confianca: -0.3, sem_fala: 0 }, passa: true },
    { nome: 'colchete só no começo', r: { texto: '[abre o feed', confianca: 0, sem_fala: 0 }, passa: true },
  ];
  const pagina = await abrir({ respostas: { voz_entender: { acao: 'nova_aba', texto: '', indice: null, nota: 1, parecidos: [], frase: '' } } });
  for (const c of casos) {
    const r = await pagina.evaluate(async (resposta) => {
      window.__chamadas.length = 0;
      window.__manipuladores.voz_transcrever = () => resposta;
      await terminouDeFalar(new Float32Array(16000));
      return { entender: window.__chamadas.filter((x) => x.nome === 'voz_entender').map((x) => x.args.frase), texto: $('#balaoVoz').textContent, ocupada: voz.ocupada };
    }, c.r);
    if (c.passa) assert.deepEqual(r.entender, [c.r.texto.trim()], c.nome);
    else assert.deepEqual([r.entender, r.texto], [[], 'Não entendi — pode repetir?'], c.nome);
    assert.equal(r.ocupada, false, c.nome);
  }
  await pagina.fechar();
});

test('a língua vai do navegador, e "pt" quando ele não diz nenhuma', async () => {
  const casos = [
    { nome: 'en-US', lingua: 'en-US', espera: 'en' },
    { nome: 'PT-br', lingua: 'PT-br', espera: 'pt' },
    { nome: 'vazia', lingua: '', espera: 'pt' },
    { nome: 'ausente', lingua: null, espera: 'pt' },
    // regression: WebKitGTK under the C locale reports "c", which the recogniser would take for a language
    { nome: 'locale C', lingua: 'c', espera: 'pt' },
  ];
  for (const c of casos) {
    const pagina = await abrir({
      respostas: { voz_transcrever: { texto: '', confianca: 0, sem_fala: 1 } },
      antes: [`Object.defineProperty(Navigator.prototype, 'language', { get: () => ${JSON.stringify(c.lingua)} ?? undefined });`],
    });
    await pagina.evaluate(() => terminouDeFalar(new Float32Array(1600)));
    assert.equal((await chamadas(pagina, 'voz_transcrever'))[0].lingua, c.espera, c.nome);
    await pagina.fechar();
  }
});

test('ditado escreve na caixa, desliga a voz e pesquisa; uma falha mostra a mensagem e deixa a voz ligada', async () => {
  const pagina = await abrir({ respostas: { voz_transcrever: { texto: ' previsão do tempo ', confianca: -0.1, sem_fala: 0 } } });
  const r = await pagina.evaluate(async () => {
    voz.ligada = true;
    voz.modo = 'ditado';
    await terminouDeFalar(new Float32Array(16000));
    return { campo: $('#busca').value, ligada: voz.ligada, ganchos: window.__ganchos, desligar: window.__chamadas.filter((c) => c.nome === 'voz_desligar').length };
  });
  assert.deepEqual(r, { campo: 'previsão do tempo', ligada: false, ganchos: [['buscar', 'previsão do tempo']], desligar: 1 });

  const f = await pagina.evaluate(async () => {
    window.__manipuladores.voz_transcrever = () => { throw 'a voz falhou ao transcrever'; };
    voz.ligada = true;
    voz.modo = 'ditado';
    await terminouDeFalar(new Float32Array(16000));
    return { ligada: voz.ligada, ocupada: voz.ocupada, pensando: $('#botaoMic').classList.contains('pensando'), ouvindo: $('#microfone').classList.contains('ouvindo') };
  });
  assert.deepEqual(f, { ligada: true, ocupada: false, pensando: false, ouvindo: true });
  assert.deepEqual([(await balao(pagina)).texto, (await logs(pagina)).at(-1)],
    ['Não entendi o áudio: a voz falhou ao transcrever', 'erro ao transcrever/executar: a voz falhou ao transcrever']);
  await pagina.fechar();
});

// ---- switching on and off ----

test('o microfone falso: Ctrl+Shift+Espaço liga, a fala vira comando e a aba nova abre; de novo desliga', async () => {
  const pagina = await abrir({
    relogio: 'correndo',
    antes: [`(() => {
      const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      window.__restricoes = [];
      navigator.mediaDevices.getUserMedia = (r) => { window.__restricoes.push(r); return original(r); };
    })();`],
  });
  await pagina.evaluate(() => {
    window.__manipuladores.voz_transcrever = () => ({ texto: 'abre uma aba nova', ms: 40, lingua: 'auto', confianca: -0.12, sem_fala: 0 });
    window.__manipuladores.voz_entender = (a) => ({ acao: 'nova_aba', texto: '', indice: null, nota: 0.93, parecidos: [], frase: a.frase });
    window.__textos = [];
    const mostrar = balaoVoz;
    balaoVoz = (texto, ...resto) => { window.__textos.push(texto); return mostrar(texto, ...resto); };
  });
  await pagina.keyboard.press('Control+Shift+Space');
  await pagina.waitForFunction(() => window.__ganchos.some((g) => g[0] === 'novaAba'), null, { timeout: 30000 });
  const estado = await pagina.evaluate(() => ({
    restricoes: window.__restricoes, taxa: voz.ctx.sampleRate, bloco: voz.proc.bufferSize, ligado: $('#botaoMic').classList.contains('ligado'), modo: voz.modo,
  }));
  assert.deepEqual(estado, {
    restricoes: [{ audio: { channelCount: 1, echoCancellation: true, noiseSuppression: false, autoGainControl: true } }],
    taxa: 16000, bloco: 1024, ligado: true, modo: 'comando',
  });
  assert.equal((await chamadas(pagina, 'voz_preparar')).length, 1);
  const [enviado] = await chamadas(pagina, 'voz_transcrever');
  const s = amostras(enviado.audio);
  assert.ok(s.length >= 16000 && s.length <= 9.5 * 16000 + 6 * 1024, `duração ${s.length / 16} ms`);
  assert.ok(Math.max(...s.map(Math.abs)) > 3000, 'a fala chegou');
  const [entender] = await chamadas(pagina, 'voz_entender');
  assert.equal(entender.frase, 'abre uma aba nova');
  assert.ok(entender.rotulos.includes('Início') && entender.rotulos.includes('Falar'), entender.rotulos.join(' | '));
  assert.deepEqual(await pagina.evaluate(() => window.__textos),
    ['Preparando a voz…', 'Pode falar — ex.: “Qel, abre o feed”', 'Ouvindo…', 'Processando…', '“abre uma aba nova” → aba nova']);

  await pagina.keyboard.press('Control+Shift+Space');
  const fim = await pagina.evaluate(() => ({ ligada: voz.ligada, aviso: $('#aviso').textContent, classes: $('#botaoMic').className, stream: voz.stream }));
  assert.deepEqual(fim, { ligada: false, aviso: 'Microfone desligado — memória da voz liberada', classes: 'trilhoItem', stream: null });
  assert.equal((await chamadas(pagina, 'voz_desligar')).length, 1);
  assert.equal((await balao(pagina)).aberto, false);
  await pagina.fechar();
});

test('as teclas e o atalho da aba alternam; Alt junto não', async () => {
  const pagina = await abrir({ respostas: { voz_preparar: null } });
  await pagina.evaluate(() => {
    window.__impedidas = [];
    document.addEventListener('keydown', (ev) => { if (ev.code === 'Space') window.__impedidas.push(ev.defaultPrevented); });
    // Switching on is counted by its preparations; the microphone itself is the other test's.
    ligarVoz = async () => { window.__chamadas.push({ nome: 'ligou' }); voz.ligada = true; };
  });
  await pagina.keyboard.press('Control+Shift+Alt+Space');
  assert.equal(await pagina.evaluate(() => voz.ligada), false);
  await pagina.keyboard.press('Control+Shift+Space');
  assert.equal(await pagina.evaluate(() => voz.ligada), true);
  assert.deepEqual(await pagina.evaluate(() => window.__impedidas), [false, true]);
  await pagina.evaluate(() => window.__entregar('atalho-da-aba', { atalho: 'microfone' }));
  assert.equal(await pagina.evaluate(() => voz.ligada), false);
  await pagina.evaluate(() => window.__entregar('atalho-da-aba', { atalho: 'aba-nova' }));
  assert.equal(await pagina.evaluate(() => voz.ligada), false);
  await pagina.evaluate(() => window.__entregar('atalho-da-aba', { atalho: 'microfone' }));
  assert.equal(await pagina.evaluate(() => voz.ligada), true);
  await pagina.fechar();
});

test('o microfone da barra com a voz em comando passa a ditado sem preparar de novo; de novo desliga', async () => {
  const pagina = await abrir({ relogio: 'correndo' });
  await pagina.click('#botaoMais');
  await pagina.click('#botaoMic');
  await pagina.waitForFunction(() => voz.ligada);
  assert.equal(await pagina.evaluate(() => voz.modo), 'comando');
  await pagina.click('#microfone');
  // Both microphones listen; the fake microphone's sound may already have made them 'falando' too.
  const r = await pagina.evaluate(() => ({ modo: voz.modo, ligada: voz.ligada, marcas: $$('.microfoneBusca').map((m) => m.classList.contains('ouvindo')) }));
  assert.deepEqual(r, { modo: 'ditado', ligada: true, marcas: [true, true] });
  assert.equal((await chamadas(pagina, 'voz_preparar')).length, 1);
  await pagina.click('#microfone');
  assert.deepEqual(await pagina.evaluate(() => [voz.ligada, $$('.microfoneBusca.ouvindo').length]), [false, 0]);
  await pagina.fechar();
});

// regression: the microphone's failure showed the engine's English beside a green dot, as if the voice were on.
test('falhas ao ligar: preparar e microfone, em português e com o sinal de erro, nunca o verde de ligada', async () => {
  const microfone = (nome, mensagem, balao, aparelhos) => ({ nome: 'microfone ' + nome, preparar: () => null, microfone: { nome, mensagem, aparelhos },
    balao, log: `erro no microfone: ${nome}: ${mensagem}`, desligar: 1 });
  const casos = [
    { nome: 'preparar', preparar: () => { throw 'a voz ainda está sendo preparada'; }, microfone: null,
      balao: 'Não consegui preparar a voz: a voz ainda está sendo preparada', log: 'erro ao preparar: a voz ainda está sendo preparada', desligar: 0 },
    microfone('NotAllowedError', 'Permission denied', 'O sistema não deixou a Qel usar o microfone'),
    microfone('NotFoundError', 'Requested device not found', 'Não achei nenhum microfone neste computador'),
    microfone('NotReadableError', 'Could not start audio source', 'O microfone está sendo usado por outro programa: feche-o e tente de novo'),
    microfone('OverconstrainedError', 'Invalid constraint', 'Não achei nenhum microfone neste computador', ['videoinput']),
    microfone('OverconstrainedError', 'Invalid constraint', 'O microfone deste computador não dá o som que a Qel precisa', ['audioinput']),
    microfone('TypeError', 'undefined is not a function', 'Não consegui ligar o microfone'),
    // A build that cannot dictate says so, in the user's terms.
    { nome: 'sem ditado', preparar: `() => { throw ${JSON.stringify(SEM_DITADO)}; }`, microfone: null,
      balao: 'Não consegui preparar a voz: ' + SEM_DITADO, log: 'erro ao preparar: ' + SEM_DITADO, desligar: 0 },
    // The back end's longest answer wraps within the bubble.
    { nome: 'pouca memória', preparar: `() => { throw ${JSON.stringify(POUCA_MEMORIA)}; }`, microfone: null,
      balao: 'Não consegui preparar a voz: ' + POUCA_MEMORIA, log: 'erro ao preparar: ' + POUCA_MEMORIA, desligar: 0 },
  ];
  for (const c of casos) {
    const m = c.microfone;
    const pagina = await abrir({
      antes: m ? [`navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException(${JSON.stringify(m.mensagem)}, ${JSON.stringify(m.nome)}));`,
        `navigator.mediaDevices.enumerateDevices = async () => ${JSON.stringify((m.aparelhos || []).map((kind) => ({ kind })))};`] : [],
    });
    await pagina.evaluate((fonte) => { window.__manipuladores.voz_preparar = eval(fonte); }, String(c.preparar));
    await pagina.evaluate(async () => { marcarMicrofones('pensando'); await ligarVoz('ditado'); });
    const r = await pagina.evaluate(() => ({ ligada: voz.ligada, mic: $('#botaoMic').className, marcas: $$('.microfoneBusca.pensando').length }));
    assert.deepEqual(r, { ligada: false, mic: 'trilhoItem', marcas: 0 }, c.nome);
    const b = await balao(pagina);
    assert.deepEqual([b.texto, b.classe], [c.balao, 'aberto erro'], c.nome);
    const sinal = await pagina.evaluate(() => {
      const st = getComputedStyle($('#balaoVoz .sinalVoz'));
      const verde = getComputedStyle(document.documentElement).getPropertyValue('--verde').trim();
      const cor = (v) => { const d = document.createElement('i'); d.style.color = v; document.body.append(d); const c = getComputedStyle(d).color; d.remove(); return c; };
      return { fundoVerde: st.backgroundColor === cor(verde), borda: st.borderTopColor === cor(verde) };
    });
    assert.deepEqual(sinal, { fundoVerde: false, borda: false }, c.nome + ': o sinal do balão não é o verde da voz ligada');
    // Shown whole, on as many lines as it needs, within the bubble's width.
    const caixa = await pagina.evaluate(() => {
      const t = $('#balaoVoz .textoVoz');
      return { cortado: t.scrollHeight > t.clientHeight + 1 || t.scrollWidth > t.clientWidth + 1,
        linhas: (() => { const r = document.createRange(); r.selectNodeContents(t); return new Set([...r.getClientRects()].map((q) => Math.round(q.top))).size; })(),
        largura: $('#balaoVoz').getBoundingClientRect().width };
    });
    assert.equal(caixa.cortado, false, c.nome + ': cortado');
    assert.ok(caixa.largura <= 420, c.nome + ': largura ' + caixa.largura);
    if (c.nome === 'pouca memória') assert.ok(caixa.linhas > 1, 'em mais de uma linha: ' + caixa.linhas);
    assert.deepEqual(await logs(pagina), [c.log], c.nome);
    assert.equal((await chamadas(pagina, 'voz_desligar')).length, c.desligar, c.nome);
    await pagina.clock.runFor(6000);
    assert.equal((await balao(pagina)).aberto, false, c.nome + ': fecha depois de 6 s');
    await pagina.fechar();
  }
});

test('qel-escondida e o modo lite desligam a voz', async () => {
  for (const como of ['qel-escondida', 'lite']) {
    const pagina = await abrir({ respostas: { modo_lite: null, aba_dormir: null, teste_marca: null } });
    await pagina.evaluate(() => { voz.ligada = true; $('#botaoMic').classList.add('ligado'); });
    await pagina.evaluate((c) => { if (c === 'lite') definirLite(true); else window.__entregar('qel-escondida', null); }, como);
    assert.deepEqual(await pagina.evaluate(() => [voz.ligada, $('#botaoMic').classList.contains('ligado')]), [false, false], como);
    assert.equal((await chamadas(pagina, 'voz_desligar')).length, 1, como);
    await pagina.fechar();
  }
});

// ---- screen targets ----

const FIXTURA = `
  <div id="fixtura" style="position:fixed;left:300px;top:200px;width:600px">
    <button aria-label="zz rótulo" title="zz dica">zz texto</button>
    <button title="zz   só   dica">x</button>
    <a href="#" style="display:inline-block;width:80px">  zz   visível
      texto </a>
    <input value="zz valor" style="width:80px">
    <input placeholder="zz marcador" style="width:80px">
    <span role="button" style="display:inline-block;width:60px">zz papel</span>
    <div class="chip" style="width:60px">zz chip</div>
    <button style="display:none">zz escondido</button>
    <button style="visibility:hidden">zz invisível</button>
    <button style="width:2px;padding:0;overflow:hidden">zz fino</button>
    <button style="position:fixed;top:-100px;left:0">zz acima</button>
    <button style="position:fixed;top:900px;left:0">zz abaixo</button>
    <button style="position:fixed;left:10px;top:600px;width:50px">zz igual</button>
    <button style="position:fixed;left:10px;top:600px;width:50px">zz igual</button>
    <button style="position:fixed;left:10px;top:640px;width:50px">zz igual</button>
    <button style="width:90px">zz ${'longo '.repeat(30)}</button>
    <button style="width:60px"></button>
  </div>`;

test('alvosDaQel: o que entra, com qual texto e em qual ponto', async () => {
  const pagina = await abrir();
  const r = await pagina.evaluate((html) => {
    document.body.insertAdjacentHTML('beforeend', html);
    const menu = $('#menuAtalhos');
    menu.style.cssText = 'display:block;left:500px;top:100px';
    menu.innerHTML = '<button style="width:60px">zz do menu</button>';
    const fechado = alvosDaQel().filter((a) => a.t.startsWith('zz')).map((a) => a.t);
    menu.classList.add('aberto');
    const aberto = alvosDaQel().filter((a) => a.t.startsWith('zz')).map((a) => a.t);
    const igual = alvosDaQel().filter((a) => a.t === 'zz igual');
    const el = $('#fixtura button');
    const box = el.getBoundingClientRect();
    const primeiro = alvosDaQel().find((a) => a.t === 'zz rótulo');
    return { fechado, aberto, igual: igual.map((a) => a.y), centro: [primeiro.x - box.left, primeiro.y - box.top, box.width / 2, box.height / 2] };
  }, FIXTURA);
  const longo = ('zz ' + 'longo '.repeat(30)).trim().slice(0, 80);
  assert.deepEqual(r.fechado, ['zz rótulo', 'zz só dica', 'zz visível texto', 'zz valor', 'zz marcador', 'zz papel', 'zz chip', 'zz igual', 'zz igual', longo]);
  assert.deepEqual(r.aberto, ['zz do menu', ...r.fechado]);
  assert.deepEqual([r.igual.length, r.igual[1] - r.igual[0]], [2, 40], 'o mesmo texto: uma vez por ponto');
  assert.deepEqual(r.centro.slice(0, 2), r.centro.slice(2));
  await pagina.fechar();
});

// A site tab on screen: the voice asks it for its targets with aba_alvos, and the answer comes back as aba-alvos.
async function abrirNoSite(resposta) {
  const pagina = await abrir();
  await pagina.evaluate((resp) => {
    // A tab with a page ahead: the forward button (which the voice presses) is enabled only then.
    abas.push({ id: 'site-1-aaaa', url: 'https://exemplo.com/', podeAvancar: true });
    abaAtivaId = 'site-1-aaaa';
    ganchos.abaAtiva = () => abaAtiva();
    mostrarVista('site');
    geometria['site-1-aaaa'] = { x: 76, y: 44, w: 1204, h: 756 };
    window.__manipuladores.aba_alvos = ({ rotulo, senha }) => {
      if (resp === 'falha') throw 'aba não encontrada';
      if (resp === 'mudo') return null;
      const dados = resp === 'quebrado' ? senha + ':[{' : senha + ':' + JSON.stringify(resp);
      Promise.resolve().then(() => {
        window.__entregar('aba-alvos', { rotulo: 'site-9-ffff', dados });
        window.__entregar('aba-alvos', { rotulo, dados: 'outra:' + JSON.stringify([{ t: 'de outro pedido', x: 1, y: 1 }]) });
        window.__entregar('aba-alvos', { rotulo, dados });
      });
      return null;
    };
  }, resposta);
  return pagina;
}

test('alvosDoSite: só a resposta do pedido, pontos levados para a página e só dentro da aba', async () => {
  const pagina = await abrirNoSite([
    { t: 'Entrar', x: 10, y: 20 },
    { t: '', x: 30, y: 30 },
    { x: 30, y: 30 },
    { t: 'Sobre a barra da Qel', x: 100, y: -30 },
    { t: 'Fora à direita', x: 1204, y: 100 },
    { t: 'Canto', x: 1203, y: 755 },
    { t: 'Sem ponto', y: 5 },
  ]);
  const r = await pagina.evaluate(async () => ({
    alvos: await alvosDoSite(),
    pedido: window.__chamadas.find((c) => c.nome === 'aba_alvos').args,
  }));
  assert.deepEqual(r.alvos, [{ t: 'Entrar', x: 86, y: 64 }, { t: 'Canto', x: 1279, y: 799 }]);
  assert.equal(r.pedido.rotulo, 'site-1-aaaa');
  assert.match(r.pedido.senha, /^[0-9a-z]+$/);
  // Position unknown: the rail and the stage top.
  const semPosicao = await pagina.evaluate(async () => { delete geometria['site-1-aaaa']; return alvosDoSite(); });
  assert.deepEqual(semPosicao, [{ t: 'Entrar', x: 86, y: 64 }, { t: 'Canto', x: 1279, y: 799 }]);
  await pagina.fechar();
});

test('alvosDoSite responde lista vazia quando o site cala, falha ou manda lixo, e fora da vista de site', async () => {
  for (const caso of ['falha', 'quebrado', 'mudo']) {
    const pagina = await abrirNoSite(caso);
    await pagina.evaluate(() => { window.__p = alvosDoSite().then((a) => { window.__r = a; }); });
    if (caso === 'mudo') {
      await pagina.clock.runFor(899);
      assert.equal(await pagina.evaluate(() => window.__r), undefined, 'ainda esperando aos 899 ms');
      await pagina.clock.runFor(1);
    }
    await pagina.evaluate(() => window.__p);
    assert.deepEqual(await pagina.evaluate(() => window.__r), [], caso);
    await pagina.fechar();
  }
  const pagina = await abrirNoSite([{ t: 'Entrar', x: 10, y: 20 }]);
  assert.deepEqual(await pagina.evaluate(async () => { vistaAtual = 'inicio'; return alvosDoSite(); }), []);
  assert.deepEqual(await chamadas(pagina, 'aba_alvos'), []);
  await pagina.fechar();
});

// ---- carrying out a phrase ----

test('um site que não responde em 900 ms deixa os alvos da Qel valendo, e o clique é de verdade', async () => {
  const pagina = await abrirNoSite('mudo');
  await pagina.evaluate(() => {
    window.__manipuladores.voz_entender = ({ rotulos }) => ({ acao: 'clicar', texto: '', indice: rotulos.indexOf('Avançar'), nota: 0.8, parecidos: [rotulos.indexOf('Voltar'), 999], frase: '' });
    window.__p = executarComandoDeVoz('clica em avançar');
  });
  await pagina.clock.runFor(900);
  await pagina.evaluate(() => window.__p);
  const r = await pagina.evaluate(() => {
    const b = $('#btAvancar').getBoundingClientRect();
    return { centro: { x: Math.round(40 + b.left + b.width / 2), y: Math.round(30 + b.top + b.height / 2) }, cliques: window.__chamadas.filter((c) => c.nome === 'gesto_clicar_tela').map((c) => c.args) };
  });
  assert.deepEqual(r.cliques, [r.centro]);
  assert.equal((await balao(pagina)).texto, '“clica em avançar” → Avançar (também parecido: Voltar)');
  await pagina.fechar();
});

test('a tabela de ações', async () => {
  // Each case: what voz_entender answers, where the page is, and what must follow.
  const casos = [
    { nome: 'clicar fora da lista', cmd: { acao: 'clicar', indice: 9999, parecidos: [0] }, balao: 'antes', ganchos: [], chamadas: {} },
    { nome: 'clicar sem índice', cmd: { acao: 'clicar', indice: null, parecidos: [] }, balao: 'antes', ganchos: [], chamadas: {} },
    { nome: 'digitar', cmd: { acao: 'digitar', texto: 'receita de bolo' }, balao: '“f” → pesquisando “receita de bolo”', ganchos: [['buscar', 'receita de bolo']], busca: 'receita de bolo' },
    { nome: 'digitar fora do início', noSite: true, cmd: { acao: 'digitar', texto: 'bolo' }, balao: '“f” → pesquisando “bolo”', ganchos: [['novaAba'], ['buscar', 'bolo']], busca: 'bolo' },
    { nome: 'voltar', noSite: true, cmd: { acao: 'voltar' }, balao: '“f” → voltar', ganchos: [], chamadas: { aba_voltar: [{ label: 'site-1-aaaa' }] } },
    { nome: 'avançar', noSite: true, cmd: { acao: 'avancar' }, balao: '“f” → avançar', ganchos: [], chamadas: { aba_avancar: [{ label: 'site-1-aaaa' }] } },
    { nome: 'rolar para baixo', cmd: { acao: 'rolar_baixo' }, balao: '“f” → rolando pra baixo', ganchos: [], chamadas: { gesto_rolar_tela: [{ x: 718, y: 430, delta: -480 }] } },
    { nome: 'rolar para cima', cmd: { acao: 'rolar_cima' }, balao: '“f” → rolando pra cima', ganchos: [], chamadas: { gesto_rolar_tela: [{ x: 718, y: 430, delta: 480 }] } },
    { nome: 'nova aba', cmd: { acao: 'nova_aba' }, balao: '“f” → aba nova', ganchos: [['novaAba']] },
    { nome: 'abrir site', cmd: { acao: 'abrir_site', texto: 'exemplo' }, endereco: 'https://www.exemplo.com.br/x', balao: '“f” → abrindo exemplo.com.br', ganchos: [['abrirSite', 'https://www.exemplo.com.br/x']], chamadas: { voz_abrir_site: [{ nome: 'exemplo' }] } },
    { nome: 'abrir site sem site: pesquisa o nome', cmd: { acao: 'abrir_site', texto: 'lojinha do zé' }, endereco: null, balao: '“f” → pesquisando “lojinha do zé”', ganchos: [['buscar', 'lojinha do zé']], busca: 'lojinha do zé' },
    { nome: 'abrir site sem nome nem site: pesquisa a frase', cmd: { acao: 'abrir_site', texto: '' }, endereco: null, balao: '“f” → pesquisando “f”', ganchos: [['buscar', 'f']] },
    { nome: 'fechar a aba', noSite: true, cmd: { acao: 'fechar_aba' }, balao: '“f” → fechando a aba', ganchos: [['fecharAba', 'site-1-aaaa']] },
    { nome: 'fechar sem aba', cmd: { acao: 'fechar_aba' }, balao: 'Não há aba de site aberta pra fechar.', ganchos: [] },
    { nome: 'parar', cmd: { acao: 'parar' }, balao: 'fechado', ganchos: [], chamadas: { voz_desligar: [{}] }, desligada: true },
    { nome: 'outra coisa', cmd: { acao: 'nenhuma' }, balao: '“f” → pesquisando “f”', ganchos: [['buscar', 'f']] },
  ];
  for (const c of casos) {
    const pagina = c.noSite ? await abrirNoSite([]) : await abrir();
    const r = await pagina.evaluate(async ({ cmd, site }) => {
      voz.ligada = true;
      window.__manipuladores.voz_entender = () => ({ texto: '', indice: null, nota: 0.5, parecidos: [], frase: 'f', ...cmd });
      window.__manipuladores.voz_abrir_site = () => { if (site === null) throw 'site não encontrado'; return site; };
      balaoVoz('antes', 'pronta');
      window.__chamadas.length = 0;
      await executarComandoDeVoz('f');
    }, { cmd: c.cmd, site: c.endereco });
    await pagina.clock.runFor(1);
    const b = await balao(pagina);
    assert.equal(b.aberto ? b.texto : 'fechado', c.balao, c.nome);
    assert.deepEqual(await pagina.evaluate(() => window.__ganchos), c.ganchos, c.nome);
    for (const [nome, esperadas] of Object.entries(c.chamadas || {})) assert.deepEqual(await chamadas(pagina, nome), esperadas, `${c.nome}: ${nome}`);
    if (!c.chamadas || !('gesto_clicar_tela' in c.chamadas)) assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), [], c.nome);
    if (c.busca) assert.equal(await pagina.evaluate(() => $('#busca').value), c.busca, c.nome);
    assert.equal(await pagina.evaluate(() => voz.ligada), !c.desligada, c.nome);
    await pagina.fechar();
  }
});

test('a frase de ativação sai da frente da pesquisa', async () => {
  const casos = [
    ['Qel, previsão do tempo', 'previsão do tempo'],
    ['  ei Q e L: notícias de hoje', 'notícias de hoje'],
    ['hey QEL - futebol', 'futebol'],
    ['OK qel!? cinema', 'cinema'],
    ['ok qel', 'ok qel'],
    ['Qelinho bonito', 'Qelinho bonito'],
    ['o Qel é bom', 'o Qel é bom'],
  ];
  const pagina = await abrir({ respostas: { voz_entender: { acao: 'buscar', texto: '', indice: null, nota: 0, parecidos: [], frase: '' } } });
  for (const [frase, busca] of casos) {
    const r = await pagina.evaluate(async (f) => { window.__ganchos.length = 0; await executarComandoDeVoz(f); return window.__ganchos; }, frase);
    assert.deepEqual(r, [['buscar', busca]], frase);
  }
  await pagina.fechar();
});

test('uma falha de voz_entender mostra a mensagem e vai para o registro', async () => {
  const pagina = await abrir();
  await pagina.evaluate(async () => {
    window.__manipuladores.voz_entender = () => { throw 'o entendimento ainda está sendo preparado'; };
    await executarComandoDeVoz('abre o feed');
  });
  const b = await balao(pagina);
  assert.deepEqual([b.texto, b.classe], ['o entendimento ainda está sendo preparado', 'aberto erro']);
  assert.deepEqual(await logs(pagina), ['erro ao entender: o entendimento ainda está sendo preparado']);
  assert.deepEqual(await pagina.evaluate(() => window.__ganchos), []);
  await pagina.fechar();
});

// ---- the bubble ----

test('textos de sites e do reconhecimento entram no balão como texto', async () => {
  const pagina = await abrirNoSite([{ t: '<img src=x onerror="window.__xss=1"><b>Entrar</b>', x: 10, y: 20 }]);
  await pagina.evaluate(async () => {
    window.__manipuladores.voz_entender = ({ rotulos }) => ({ acao: 'clicar', texto: '', indice: rotulos.length - 1, nota: 1, parecidos: [], frase: '' });
    await executarComandoDeVoz('<i>entrar</i>');
  });
  const r = await pagina.evaluate(() => ({ texto: $('#balaoVoz .textoVoz').textContent, elementos: $('#balaoVoz .textoVoz').children.length, xss: window.__xss }));
  assert.deepEqual(r, { texto: '“<i>entrar</i>” → <img src=x onerror="window.__xss=1"><b>Entrar</b>', elementos: 0, xss: undefined });
  assert.deepEqual(await chamadas(pagina, 'gesto_clicar_tela'), [{ x: 40 + 86, y: 30 + 64 }]);
  await pagina.fechar();
});

test('o balão: estados, fechar no tempo, "Pronta pra ouvir" com a voz ligada, e voz-estado', async () => {
  const pagina = await abrir();
  await pagina.evaluate(() => balaoVoz('Processando…'));
  assert.equal((await balao(pagina)).classe, 'aberto girando');
  await pagina.evaluate(() => balaoVoz('um', 'resultado', 2500));
  await pagina.clock.runFor(2499);
  assert.equal((await balao(pagina)).texto, 'um');
  await pagina.clock.runFor(1);
  assert.equal((await balao(pagina)).aberto, false);
  // A new text cancels the pending close.
  await pagina.evaluate(() => { balaoVoz('dois', 'resultado', 1000); balaoVoz('três', 'pronta'); });
  await pagina.clock.runFor(2000);
  assert.deepEqual(await balao(pagina), { aberto: true, classe: 'aberto pronta', texto: 'três' });
  await pagina.evaluate(() => { voz.ligada = true; balaoVoz('quatro', 'resultado', 1000); });
  await pagina.clock.runFor(1000);
  assert.deepEqual(await balao(pagina), { aberto: true, classe: 'aberto pronta', texto: 'Pronta pra ouvir' });
  await pagina.evaluate(() => window.__entregar('voz-estado', 'Carregando a voz…'));
  assert.deepEqual(await balao(pagina), { aberto: true, classe: 'aberto girando', texto: 'Carregando a voz…' });
  await pagina.evaluate(() => window.__entregar('voz-estado', ''));
  assert.equal((await balao(pagina)).texto, 'Preparando a voz…');
  await pagina.fechar();
});

test('marcação e estilos: botões, microfones, balão e movimento reduzido', async () => {
  const pagina = await abrir();
  const m = await pagina.evaluate(() => ({
    mic: [$('#botaoMic').className, $('#botaoMic').title, $('#botaoMic .rotulo').textContent],
    microfones: $$('.microfoneBusca').map((e) => [e.id, e.title]),
    balao: [$('#balaoVoz').getAttribute('role'), $('#balaoVoz').getAttribute('aria-live')],
  }));
  assert.deepEqual(m, {
    mic: ['trilhoItem', 'Falar com a Qel (Ctrl+Shift+Espaço)', 'Voz'],
    microfones: [['microfone', 'Falar'], ['microfoneTopo', 'Falar']],
    balao: ['status', 'polite'],
  });
  const estilo = await pagina.evaluate(() => {
    balaoVoz('x', 'girando');
    const el = $('#balaoVoz');
    const s = getComputedStyle(el);
    const sinal = getComputedStyle($('#balaoVoz .sinalVoz'));
    marcarMicrofones('pensando');
    const anel = getComputedStyle($('#microfone'), '::after').animationName;
    marcarMicrofones('falando');
    $('#microfone').style.setProperty('--nivel', '0.5');
    const falando = getComputedStyle($('#microfone .ic')).transform;
    return { left: s.left, bottom: s.bottom, z: s.zIndex, maxW: s.maxWidth, ellipsis: getComputedStyle($('#balaoVoz .textoVoz')).textOverflow, sinal: [sinal.width, sinal.animationName, sinal.animationDuration], anel, falando };
  });
  assert.deepEqual(estilo, {
    left: '92px', bottom: '22px', z: '8500', maxW: '420px', ellipsis: 'ellipsis', sinal: ['16px', 'vozGira', '0.8s'],
    anel: 'vozGira', falando: 'matrix(1.15, 0, 0, 1.15, 0, 0)',
  });
  await pagina.emulateMedia({ reducedMotion: 'reduce' });
  const reduzido = await pagina.evaluate(() => {
    marcarMicrofones('pensando');
    const anel = getComputedStyle($('#microfone'), '::after').animationName;
    marcarMicrofones('ouvindo');
    return [anel, getComputedStyle($('#microfone'), '::before').animationName];
  });
  assert.deepEqual(reduzido, ['none', 'none']);
  await pagina.fechar();
});
