// ---- the voice: the microphone, utterance detection, the bubble and spoken commands ----
// The page records 16 kHz audio, decides by itself when an utterance has ended, sends it for transcription,
// drops what looks like noise, and then either types the phrase into the search box (dictation) or has it
// understood against every clickable thing on screen and carries out the action (command).

import { geometria } from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import { $, $$, aviso, escapar, host, invocar } from '../nucleo/ajudantes.js';
import { vistaAtual, voltar } from '../interface/navegacao.js';
import { areaDoPalco } from '../abas/abas.js';
import { TRILHO } from '../interface/barra.js';
import { explicarFalhaMidia, nomeDaFalha } from '../nucleo/falhas-midia.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { lerJanelaGeo, pontoNaTela } from '../mao/cursor.js';

const VOZ_TAXA = 16000;
const VOZ_SILENCIO_MS = 700;
const VOZ_MAX_MS = 9500;
const VOZ_MIN_MS = 300;
const VOZ_ANTES_MS = 300;
const VOZ_INICIO_PEDACOS = 2;
const VOZ_FALA_MIN_MS = 250;
const VOZ_BLOCO = 1024;
const VOZ_RUIDO_INICIAL = 0.004;
const VOZ_LIMIAR_MIN = 0.012;
// The gate sits at three times the learned noise, and the level meter spans six thresholds above it.
const VOZ_LIMIAR_RUIDO = 3;
const VOZ_NIVEL_FAIXA = 6;
const VOZ_FATIA_BASE64 = 32768;
const VOZ_ALVOS_SITE_MS = 900;
const VOZ_ALVO_TEXTO_MAX = 80;
const VOZ_ROLAR = 480;
const VOZ_ERRO_PREPARAR_MS = 6000;
const VOZ_NAO_ENTENDI_MS = 2500;
const VOZ_ERRO_AUDIO_MS = 4000;
const VOZ_CLIQUE_MS = 3200;
const VOZ_ACAO_MS = 2500;
const VOZ_ROLAR_MS = 2000;
const VOZ_SEM_ABA_MS = 3000;
const VOZ_PESQUISA_MS = 3000;
// Everything on the shell page that a spoken "click" may mean.
const VOZ_SELETOR_ALVOS = 'button, a, input, [role="button"], .resultado, .video, .conversa, .grupo, .ajuste, .site, ' +
  '.opcao, .chip, .noticia, .lugar, .pessoaChip, .trilhoItem';
// "Qel, …", "ei Qel …", "ok q e l: …": the wake phrase in front of a command that became a search.
const VOZ_ATIVACAO = /^\s*(?:(?:ei|hey|ok)\s+)?q\s*e\s*l\b[\s,.!?:;-]*/i;

export const voz = {
  ligada: false,
  modo: 'comando',
  stream: null,
  ctx: null,
  proc: null,
  trechos: [],
  antes: [],
  falando: false,
  silencioDesde: 0,
  ruido: VOZ_RUIDO_INICIAL,
  ocupada: false,
  inicio: 0,
  acima: 0,
  falaMs: 0,
  fecharT: null,
};

export const textoDoErro = (e) => (e && e.message !== undefined ? String(e.message) : String(e));

// ---- the bubble and the marks ----

export function balaoVoz(texto, estado = 'girando', ms = 0) {
  const el = $('#balaoVoz');
  if (!el) return;
  clearTimeout(voz.fecharT);
  voz.fecharT = null;
  el.className = 'aberto ' + estado;
  el.innerHTML = `<span class="sinalVoz"></span><span class="textoVoz">${escapar(texto)}</span>`;
  if (ms) {
    voz.fecharT = setTimeout(() => {
      voz.fecharT = null;
      if (voz.ligada) balaoVoz('Pronta pra ouvir', 'pronta');
      else el.classList.remove('aberto');
    }, ms);
  }
}

function fecharBalaoVoz() {
  clearTimeout(voz.fecharT);
  voz.fecharT = null;
  $('#balaoVoz')?.classList.remove('aberto');
}

function registrarVoz(msg) {
  invocar('voz_registrar', { msg: String(msg) }).catch(nada);
}

export function marcarMicrofones(estado) {
  for (const m of $$('.microfoneBusca')) {
    m.classList.toggle('pensando', estado === 'pensando');
    m.classList.toggle('ouvindo', estado === 'ouvindo' || estado === 'falando');
    m.classList.toggle('falando', estado === 'falando');
    if (estado !== 'falando') m.style.removeProperty('--nivel');
  }
}

// ---- switching on and off ----

export async function ligarVoz(modo = 'comando') {
  if (voz.ligada) {
    voz.modo = modo;
    if (modo === 'ditado') marcarMicrofones('ouvindo');
    return;
  }
  const botao = $('#botaoMic');
  botao?.classList.add('pensando');
  balaoVoz('Preparando a voz…');
  try {
    await invocar('voz_preparar');
  } catch (e) {
    botao?.classList.remove('pensando');
    marcarMicrofones('');
    balaoVoz('Não consegui preparar a voz: ' + textoDoErro(e), 'erro', VOZ_ERRO_PREPARAR_MS);
    registrarVoz('erro ao preparar: ' + textoDoErro(e));
    return;
  }
  try {
    voz.stream = await navigator.mediaDevices.getUserMedia({
      audio: { channelCount: 1, echoCancellation: true, noiseSuppression: false, autoGainControl: true },
    });
    voz.ctx = new AudioContext({ sampleRate: VOZ_TAXA });
    const fonte = voz.ctx.createMediaStreamSource(voz.stream);
    voz.proc = voz.ctx.createScriptProcessor(VOZ_BLOCO, 1, 1);
    voz.proc.onaudioprocess = (ev) => {
      ouvirPedaco(ev.inputBuffer.getChannelData(0));
      ev.outputBuffer.getChannelData(0).fill(0);
    };
    fonte.connect(voz.proc);
    voz.proc.connect(voz.ctx.destination);
  } catch (e) {
    // Switched off first: switching off closes the bubble, and this one must stay to tell why, in Portuguese (the
    // engine's own words go to the voice log only).
    botao?.classList.remove('pensando');
    marcarMicrofones('');
    desligarVoz();
    balaoVoz(await explicarFalhaMidia(e, 'microfone'), 'erro', VOZ_ERRO_PREPARAR_MS);
    registrarVoz('erro no microfone: ' + (nomeDaFalha(e) ? nomeDaFalha(e) + ': ' : '') + textoDoErro(e));
    return;
  }
  voz.ligada = true;
  voz.modo = modo;
  botao?.classList.remove('pensando');
  botao?.classList.add('ligado');
  marcaPagina('voz: ligada (' + modo + ') em ' + vistaAtual);
  if (modo === 'ditado') {
    marcarMicrofones('ouvindo');
    balaoVoz('Pode falar…', 'pronta');
  } else {
    balaoVoz('Pode falar — ex.: “Qel, abre o feed”', 'pronta');
  }
}

export function desligarVoz() {
  voz.ligada = false;
  voz.falando = false;
  voz.trechos = [];
  // Audio from before this session must not open the next one's first utterance.
  voz.antes = [];
  voz.acima = 0;
  try { voz.proc?.disconnect(); } catch { /* already gone */ }
  try { voz.ctx?.close().catch(nada); } catch { /* already closed */ }
  try { for (const t of voz.stream?.getTracks() || []) t.stop(); } catch { /* already stopped */ }
  voz.stream = null;
  voz.ctx = null;
  voz.proc = null;
  $('#botaoMic')?.classList.remove('ligado', 'escutando', 'pensando');
  marcarMicrofones('');
  fecharBalaoVoz();
  invocar('voz_desligar').catch(nada);
  marcaPagina('voz: desligada');
}

function alternarVoz() {
  if (voz.ligada) {
    desligarVoz();
    aviso('Microfone desligado — memória da voz liberada');
  } else {
    ligarVoz('comando');
  }
}

// ---- utterances ----

export function juntar(blocos) {
  let n = 0;
  for (const b of blocos) n += b.length;
  const tudo = new Float32Array(n);
  let i = 0;
  for (const b of blocos) { tudo.set(b, i); i += b.length; }
  return tudo;
}

export function ouvirPedaco(bloco) {
  if (voz.ocupada || !bloco.length) return;
  let soma = 0;
  for (let i = 0; i < bloco.length; i++) soma += bloco[i] * bloco[i];
  const rms = Math.sqrt(soma / bloco.length);
  const limiar = Math.max(VOZ_LIMIAR_MIN, voz.ruido * VOZ_LIMIAR_RUIDO);
  const agora = Date.now();
  // The engine reuses its buffers: every block kept is a copy.
  const copia = Float32Array.from(bloco);
  if (!voz.falando) {
    voz.ruido = voz.ruido * 0.97 + rms * 0.03;
    voz.antes.push(copia);
    const guardar = Math.ceil((VOZ_ANTES_MS / 1000) * VOZ_TAXA / bloco.length);
    while (voz.antes.length > guardar) voz.antes.shift();
    voz.acima = rms > limiar ? voz.acima + 1 : 0;
    if (voz.acima >= VOZ_INICIO_PEDACOS) {
      voz.acima = 0;
      voz.falaMs = 0;
      voz.falando = true;
      voz.inicio = agora;
      voz.silencioDesde = 0;
      voz.trechos = voz.antes.slice();
      $('#botaoMic')?.classList.add('escutando');
      if (voz.modo === 'ditado') marcarMicrofones('falando');
      balaoVoz('Ouvindo…', 'ouvindo');
    }
    return;
  }
  voz.trechos.push(copia);
  if (voz.modo === 'ditado') {
    const nivel = Math.min(1, Math.max(0, (rms - limiar) / (limiar * VOZ_NIVEL_FAIXA))).toFixed(2);
    for (const m of $$('.microfoneBusca.falando')) m.style.setProperty('--nivel', nivel);
  }
  if (rms > limiar) {
    voz.silencioDesde = 0;
    voz.falaMs += (bloco.length / VOZ_TAXA) * 1000;
  } else if (voz.silencioDesde === 0) {
    voz.silencioDesde = agora;
  }
  const calou = voz.silencioDesde !== 0 && agora - voz.silencioDesde > VOZ_SILENCIO_MS;
  if (!calou && agora - voz.inicio <= VOZ_MAX_MS) return;
  const audio = juntar(voz.trechos);
  voz.falando = false;
  voz.trechos = [];
  voz.antes = [];
  $('#botaoMic')?.classList.remove('escutando');
  const duracaoMs = (audio.length / VOZ_TAXA) * 1000;
  const conta = duracaoMs >= VOZ_MIN_MS + VOZ_SILENCIO_MS && voz.falaMs >= VOZ_FALA_MIN_MS;
  if (voz.modo === 'ditado') marcarMicrofones(conta ? 'pensando' : 'ouvindo');
  if (conta) {
    terminouDeFalar(audio);
  } else {
    balaoVoz('Pronta pra ouvir', 'pronta');
    registrarVoz('ruído descartado (' + Math.round(voz.falaMs) + ' ms de som)');
  }
}

// Samples in -1..1 as 16-bit little-endian PCM in standard padded base64. The binary string is built in
// slices: one String.fromCharCode call over a whole utterance would pass too many arguments.
export function paraBase64(amostras) {
  const bytes = new Uint8Array(amostras.length * 2);
  const vista = new DataView(bytes.buffer);
  for (let i = 0; i < amostras.length; i++) {
    const v = Math.round(amostras[i] * 32767);
    vista.setInt16(i * 2, Math.max(-32768, Math.min(32767, v)), true);
  }
  let binario = '';
  for (let i = 0; i < bytes.length; i += VOZ_FATIA_BASE64) {
    binario += String.fromCharCode.apply(null, bytes.subarray(i, i + VOZ_FATIA_BASE64));
  }
  return btoa(binario);
}

// Two letters of the browser's language; under the C locale the engine reports "c", which is no language.
function linguaDoNavegador() {
  const l = String(navigator.language || '').slice(0, 2).toLowerCase();
  return /^[a-z]{2}$/.test(l) ? l : 'pt';
}

// What the recogniser makes of breath, clicks and silence: tags like "[música]", nothing, or low confidence.
function transcricaoRejeitada(frase, r) {
  if (!frase) return true;
  if (/^[[(]/.test(frase) && /[\])]$/.test(frase)) return true;
  const semFala = Number(r && r.sem_fala);
  const confianca = Number(r && r.confianca);
  if (semFala > 0.6) return true;
  if (confianca < -1.0) return true;
  return frase.split(/\s+/).length <= 2 && confianca < -0.3;
}

export async function terminouDeFalar(audio) {
  voz.ocupada = true;
  const botao = $('#botaoMic');
  botao?.classList.add('pensando');
  balaoVoz('Processando…');
  try {
    const r = await invocar('voz_transcrever', { audio: paraBase64(audio), lingua: linguaDoNavegador() });
    const frase = String((r && r.texto) ?? '').trim();
    if (transcricaoRejeitada(frase, r)) {
      balaoVoz('Não entendi — pode repetir?', 'resultado', VOZ_NAO_ENTENDI_MS);
    } else if (voz.modo === 'ditado') {
      const campo = $('#busca');
      if (campo) campo.value = frase;
      desligarVoz();
      ganchos.buscar(frase);
    } else {
      await executarComandoDeVoz(frase);
    }
  } catch (e) {
    balaoVoz('Não entendi o áudio: ' + textoDoErro(e), 'erro', VOZ_ERRO_AUDIO_MS);
    registrarVoz('erro ao transcrever/executar: ' + textoDoErro(e));
  } finally {
    voz.ocupada = false;
    if (voz.ligada && voz.modo === 'ditado') marcarMicrofones('ouvindo');
    botao?.classList.remove('pensando');
  }
}

// ---- screen targets ----

const textoDeAlvo = (t) => String(t ?? '').replace(/\s+/g, ' ').trim();

export function alvosDaQel() {
  const menu = $('#menuAtalhos');
  const menuFechado = !!menu && !menu.classList.contains('aberto');
  const vistos = new Set();
  const alvos = [];
  for (const el of $$(VOZ_SELETOR_ALVOS)) {
    if (!el.getClientRects().length || getComputedStyle(el).visibility === 'hidden') continue;
    if (menuFechado && menu.contains(el)) continue;
    const candidatos = [el.getAttribute('aria-label'), el.getAttribute('title'), el.innerText, el.value, el.getAttribute('placeholder')];
    const t = (candidatos.map(textoDeAlvo).find((c) => c) || '').slice(0, VOZ_ALVO_TEXTO_MAX);
    const r = el.getBoundingClientRect();
    if (!t || r.width <= 2 || r.bottom < 0 || r.top > innerHeight) continue;
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const chave = `${t}\u0000${x}\u0000${y}`;
    if (vistos.has(chave)) continue;
    vistos.add(chave);
    alvos.push({ t, x, y });
  }
  return alvos;
}

// The tab's rectangle on the page: where it was placed, or the stage when it was never placed.
function retanguloDaAba(rotulo) {
  const g = geometria[rotulo];
  const palco = areaDoPalco();
  if (!g) return palco;
  return { x: g.x, y: g.y, w: g.w ?? palco.w, h: g.h ?? palco.h };
}

// The site's targets come from the site's own page script, so a hostile page could report a "button" at any
// point, and a spoken click would then press the real mouse on the shell's bars or on another program: only
// points inside the tab's own rectangle are kept.
export async function alvosDoSite() {
  const aba = ganchos.abaAtiva();
  if (vistaAtual !== 'site' || !aba || !qelHost.disponivel) return [];
  const senha = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const ret = retanguloDaAba(aba.id);
  return new Promise((ok) => {
    let parar = null;
    let feito = false;
    const fim = (lista) => {
      if (feito) return;
      feito = true;
      clearTimeout(t);
      if (parar) parar();
      ok(lista);
    };
    const t = setTimeout(() => fim([]), VOZ_ALVOS_SITE_MS);
    const aoChegar = (p) => {
      if (!p || p.rotulo !== aba.id || typeof p.dados !== 'string' || !p.dados.startsWith(senha + ':')) return;
      let itens;
      try { itens = JSON.parse(p.dados.slice(senha.length + 1)); } catch { fim([]); return; }
      if (!Array.isArray(itens)) { fim([]); return; }
      const alvos = [];
      for (const i of itens) {
        if (!i || typeof i.t !== 'string' || !i.t) continue;
        const x = Number(i.x) + ret.x;
        const y = Number(i.y) + ret.y;
        if (!(x >= ret.x && x < ret.x + ret.w && y >= ret.y && y < ret.y + ret.h)) continue;
        alvos.push({ t: i.t, x, y });
      }
      fim(alvos);
    };
    qelHost.ouvir('aba-alvos', aoChegar).then((f) => {
      parar = f;
      if (feito) { f(); return; }
      invocar('aba_alvos', { rotulo: aba.id, senha }).catch(() => fim([]));
    }, () => fim([]));
  });
}

// The window's position is read again first: the hand cursor keeps it current only while it is on.
async function cliqueReal(x, y) {
  await lerJanelaGeo();
  const p = pontoNaTela(x, y);
  await invocar('gesto_clicar_tela', { x: p.x, y: p.y });
}

// ---- carrying out a phrase ----

function pesquisarPelaVoz(texto, dito) {
  balaoVoz(dito + ' → pesquisando “' + texto + '”', 'resultado', VOZ_PESQUISA_MS);
  if (vistaAtual !== 'inicio') ganchos.novaAba();
  const campo = $('#busca');
  if (campo) campo.value = texto;
  ganchos.buscar(texto);
}

export async function executarComandoDeVoz(frase) {
  const alvos = alvosDaQel().concat(await alvosDoSite());
  let cmd;
  try {
    cmd = await invocar('voz_entender', { frase, rotulos: alvos.map((a) => a.t) });
  } catch (e) {
    balaoVoz(textoDoErro(e), 'erro', VOZ_ERRO_AUDIO_MS);
    registrarVoz('erro ao entender: ' + textoDoErro(e));
    return;
  }
  const c = cmd || {};
  await executarAcaoDeVoz(c, frase, alvos);
  marcaPagina('voz: ' + c.acao + ' -> ' + vistaAtual);
}

async function executarAcaoDeVoz(c, frase, alvos) {
  const dito = '“' + frase + '”';
  const texto = typeof c.texto === 'string' ? c.texto : '';
  switch (c.acao) {
    case 'clicar': {
      const alvo = Number.isInteger(c.indice) ? alvos[c.indice] : undefined;
      if (!alvo) return;
      const outros = (Array.isArray(c.parecidos) ? c.parecidos : [])
        .filter((i) => Number.isInteger(i) && alvos[i]).map((i) => alvos[i].t);
      await cliqueReal(alvo.x, alvo.y);
      balaoVoz(dito + ' → ' + alvo.t + (outros.length ? ' (também parecido: ' + outros.join(', ') + ')' : ''), 'resultado', VOZ_CLIQUE_MS);
      return;
    }
    case 'digitar':
      pesquisarPelaVoz(texto, dito);
      return;
    case 'voltar':
      voltar();
      balaoVoz(dito + ' → voltar', 'resultado', VOZ_ACAO_MS);
      return;
    case 'avancar':
      $('#btAvancar')?.click();
      balaoVoz(dito + ' → avançar', 'resultado', VOZ_ACAO_MS);
      return;
    case 'rolar_baixo':
    case 'rolar_cima': {
      const baixo = c.acao === 'rolar_baixo';
      lerJanelaGeo()
        .then(() => {
          const p = pontoNaTela((TRILHO + innerWidth) / 2, innerHeight / 2);
          return invocar('gesto_rolar_tela', { x: p.x, y: p.y, delta: baixo ? -VOZ_ROLAR : VOZ_ROLAR });
        })
        .catch(nada);
      balaoVoz(dito + ' → ' + (baixo ? 'rolando pra baixo' : 'rolando pra cima'), 'resultado', VOZ_ROLAR_MS);
      return;
    }
    case 'nova_aba':
      ganchos.novaAba();
      balaoVoz(dito + ' → aba nova', 'resultado', VOZ_ACAO_MS);
      return;
    case 'abrir_site': {
      balaoVoz(dito + ' → procurando o site…', 'girando');
      let endereco;
      try {
        endereco = await invocar('voz_abrir_site', { nome: texto });
      } catch {
        pesquisarPelaVoz(texto || frase, dito);
        return;
      }
      balaoVoz(dito + ' → abrindo ' + host(endereco), 'resultado', VOZ_ACAO_MS);
      ganchos.abrirSite(endereco);
      return;
    }
    case 'fechar_aba': {
      const aba = ganchos.abaAtiva();
      if (vistaAtual === 'site' && aba) {
        ganchos.fecharAba(aba.id);
        balaoVoz(dito + ' → fechando a aba', 'resultado', VOZ_ACAO_MS);
      } else {
        balaoVoz('Não há aba de site aberta pra fechar.', 'resultado', VOZ_SEM_ABA_MS);
      }
      return;
    }
    case 'parar':
      desligarVoz();
      return;
    default: {
      const semAtivacao = frase.replace(VOZ_ATIVACAO, '');
      pesquisarPelaVoz(semAtivacao || frase, dito);
    }
  }
}

// For the other parts, which cannot assign an imported binding.
export function definirBalaoVoz(valor) { balaoVoz = valor; return valor; }
export function definirLigarVoz(valor) { ligarVoz = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // ---- bindings ----

  $('#botaoMic')?.addEventListener('click', alternarVoz);
  for (const m of $$('.microfoneBusca')) {
    m.addEventListener('click', () => {
      if (voz.ligada && voz.modo === 'ditado') {
        desligarVoz();
        return;
      }
      marcarMicrofones('pensando');
      ligarVoz('ditado');
    });
  }
  document.addEventListener('keydown', (ev) => {
    if ((ev.code === 'Space' || ev.key === ' ') && ev.ctrlKey && ev.shiftKey && !ev.altKey) {
      ev.preventDefault();
      alternarVoz();
    }
  });
  if (qelHost.disponivel) {
    qelHost.ouvir('atalho-da-aba', (p) => { if (p && p.atalho === 'microfone') alternarVoz(); });
    qelHost.ouvir('voz-estado', (p) => balaoVoz(typeof p === 'string' && p ? p : 'Preparando a voz…', 'girando'));
  }
  Object.assign(ganchos, { vozLigada: () => voz.ligada, desligarVoz });
}
export function definirOuvirPedaco(valor) { ouvirPedaco = valor; return valor; }
