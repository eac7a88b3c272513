// Page translation on this computer: the bergamot-translator engine (WebAssembly in a worker, served from the asset
// table under bergamot/) with the translation models of the remote-settings registry. The model files' host sends
// no cross-origin permission, so every file comes through the back end's `traducao_modelo`, which downloads it once
// and answers its bytes.
//
//   const t = criarTradutor({ aoBaixar });   // aoBaixar(true/false): some model file is downloading / none is
//   await t.linguasPara('pt')                // Set of source languages that reach 'pt', directly or through 'en'
//   await t.traduzir('en', 'pt', texto, prioridade, marca)   // plain text
//   t.cancelar(marca)                        // drops that mark's queued requests
//   t.nomeDaLingua('en', 'pt')               // "inglês"
//
// The registry helpers are exported on their own so they can be tested without the engine.

export const TEMPO_SOLTA_MS = 90000;
export const OPCOES_MOTOR = Object.freeze({ workers: 1, batchSize: 16, downloadTimeout: 180000, pivotLanguage: 'en' });
export const CACHE_NOME = 'qel-traducao-v1';
export const CAMINHO_REGISTRO = '/v1/buckets/main/collections/translations-models/records';
export const ERRO_SEM_TAMANHO = 'modelo sem tamanho/SHA na lista da Mozilla';
const ERRO_SEM_REGISTRO = 'sem a lista de modelos de tradução: a rede falhou e não há cópia guardada';
const FILTRO_DESKTOP = "env.appinfo.OS != 'Android'";

// Versions as lists of integers split at "." and at letters ("1.0a2" → [1, 0, 2]); a missing part counts as 0.
function partesDaVersao(v) {
  return String(v ?? '').split(/[.A-Za-z]+/).map((p) => {
    const n = parseInt(p, 10);
    return Number.isFinite(n) ? n : 0;
  });
}
export function compararVersoes(a, b) {
  const pa = partesDaVersao(a);
  const pb = partesDaVersao(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

const paraDesktop = (r) => !r.filter_expression || String(r.filter_expression).includes(FILTRO_DESKTOP);
const completo = (f) => !!(f.model && f.lex && (f.vocab || (f.srcvocab && f.trgvocab)));

// The registry's records → the pairs the engine can load ({from, to, files: {model, lex, vocab…: {name, size,
// expectedSha256Hash}}}) and every file's size by name. Only desktop records with an attachment count; per pair,
// only the newest version, one file per kind; pairs lacking a model, a shortlist or their vocabularies are left out.
export function paresDoRegistro(dados, baseModelos) {
  const base = String(baseModelos || '').replace(/\/+$/, '') + '/';
  const registros = Array.isArray(dados && dados.data) ? dados.data : [];
  const porPar = new Map();
  for (const r of registros) {
    if (!r || typeof r !== 'object' || !r.attachment || typeof r.attachment !== 'object' || !paraDesktop(r)) continue;
    if (typeof r.fromLang !== 'string' || typeof r.toLang !== 'string' || typeof r.fileType !== 'string') continue;
    const chave = r.fromLang + '|' + r.toLang;
    if (!porPar.has(chave)) porPar.set(chave, []);
    porPar.get(chave).push(r);
  }
  const pares = [];
  const tamanhos = new Map();
  for (const lista of porPar.values()) {
    const versao = lista.reduce((maior, r) => (compararVersoes(r.version, maior) > 0 ? r.version : maior), lista[0].version);
    const files = {};
    for (const r of lista) {
      if (compararVersoes(r.version, versao) !== 0 || files[r.fileType]) continue;
      const a = r.attachment;
      const name = base + String(a.location || '').replace(/^\/+/, '');
      files[r.fileType] = { name, size: a.size, expectedSha256Hash: a.hash };
      if (typeof a.size === 'number') tamanhos.set(name, a.size);
    }
    if (completo(files)) pares.push({ from: lista[0].fromLang, to: lista[0].toLang, files });
  }
  return { pares, tamanhos };
}

// Every language of the pairs, but the target, that has a pair into the target or a pair into "en" plus a pair
// from "en" into the target.
export function linguasDosPares(pares, alvo, pivo = OPCOES_MOTOR.pivotLanguage) {
  const tem = new Set(pares.map((p) => p.from + '|' + p.to));
  const linguas = new Set(pares.flatMap((p) => [p.from, p.to]));
  const saida = new Set();
  for (const l of linguas) {
    if (l === alvo) continue;
    if (tem.has(l + '|' + alvo) || (tem.has(l + '|' + pivo) && tem.has(pivo + '|' + alvo))) saida.add(l);
  }
  return saida;
}

// The registry, fetched without credentials; a good answer is kept in the cache storage, and when the network or
// the server fails the kept copy serves. An answer that is not JSON is not kept.
export async function lerRegistro(url, { buscar = globalThis.fetch, caixas = globalThis.caches } = {}) {
  let cache = null;
  try { cache = caixas ? await caixas.open(CACHE_NOME) : null; } catch { cache = null; }
  let falha = null;
  try {
    const resposta = await buscar(url, { credentials: 'omit' });
    if (!resposta.ok) throw new Error('a lista de modelos respondeu ' + resposta.status);
    const texto = await resposta.text();
    const dados = JSON.parse(texto);
    if (cache) {
      try { await cache.put(url, new Response(texto, { headers: { 'content-type': 'application/json' } })); } catch { /* kept next time */ }
    }
    return dados;
  } catch (e) {
    falha = e;
  }
  let guardada = null;
  try { guardada = cache ? await cache.match(url) : null; } catch { guardada = null; }
  if (!guardada) throw new Error(ERRO_SEM_REGISTRO + ' (' + (falha && falha.message ? falha.message : String(falha)) + ')');
  return JSON.parse(await guardada.text());
}

// The engine wants an ArrayBuffer; the bridge answers one, but a list of numbers is accepted too.
export function paraArrayBuffer(valor) {
  if (valor instanceof ArrayBuffer) return valor;
  if (ArrayBuffer.isView(valor)) return valor.buffer.slice(valor.byteOffset, valor.byteOffset + valor.byteLength);
  if (Array.isArray(valor)) return Uint8Array.from(valor).buffer;
  throw new Error('o modelo não veio como bytes');
}

// The language's name in the display language, first letter lower-cased ("inglês"); the code when none is known.
export function nomeDaLingua(codigo, exibicao) {
  try {
    const nome = new Intl.DisplayNames([exibicao], { type: 'language', fallback: 'none' }).of(codigo);
    if (typeof nome === 'string' && nome && nome !== codigo) return nome.charAt(0).toLocaleLowerCase(exibicao) + nome.slice(1);
  } catch { /* an invalid code or display language */ }
  return String(codigo);
}

function padroes() {
  const host = globalThis.qelHost;
  const t = (host && host.capacidades && host.capacidades.traducao) || {};
  return {
    invocar: (nome, args) => globalThis.qelHost.invocar(nome, args),
    registro: typeof t.registro === 'string' ? t.registro : '',
    modelos: typeof t.modelos === 'string' ? t.modelos : '',
  };
}

// opcoes: aoBaixar; and, for tests and other hosts, invocar (the command bridge), registro and modelos (the
// addresses), carregarMotor (→ the engine module), buscar and caixas (fetch and cache storage), relogio
// ({ definir(fn, ms), limpar(id) }: the release timer).
export function criarTradutor(opcoes = {}) {
  const p = { ...padroes(), ...opcoes };
  const aoBaixar = typeof p.aoBaixar === 'function' ? p.aoBaixar : () => {};
  const carregarMotor = p.carregarMotor || (() => import('./bergamot/translator.js'));
  const relogio = p.relogio || { definir: (fn, ms) => setTimeout(fn, ms), limpar: (id) => clearTimeout(id) };
  let motor = null;          // { tradutor, registro: Promise<{pares, tamanhos}> }
  let pendentes = 0;
  let soltarT = null;
  let baixando = 0;

  const soltarDepois = () => {
    relogio.limpar(soltarT);
    soltarT = relogio.definir(() => {
      soltarT = null;
      if (!motor) return;
      if (pendentes > 0) { soltarDepois(); return; }
      const velho = motor;
      motor = null;
      velho.then((m) => m.tradutor.delete()).catch(() => {});
    }, TEMPO_SOLTA_MS);
  };

  const baixar = async (nome, sha, tamanhos) => {
    const tamanho = tamanhos.get(nome);
    if (typeof tamanho !== 'number' || !sha) throw new Error(ERRO_SEM_TAMANHO);
    baixando += 1;
    aoBaixar(true);
    try {
      return paraArrayBuffer(await p.invocar('traducao_modelo', { url: nome, sha256: sha, tamanho }));
    } finally {
      baixando -= 1;
      aoBaixar(baixando > 0);
    }
  };

  // The engine, made on first use; a registry that cannot be read drops it, so the next call reads again.
  const obterMotor = () => {
    if (motor) return motor;
    const este = (async () => {
      const { BatchTranslator, TranslatorBacking } = await carregarMotor();
      const contexto = { registro: null };
      class Apoio extends TranslatorBacking {
        // The name the engine calls.
        loadModelRegistery() {
          contexto.registro = lerRegistro(p.registro, { buscar: p.buscar, caixas: p.caixas })
            .then((dados) => paresDoRegistro(dados, p.modelos));
          return contexto.registro.then((r) => r.pares);
        }
        fetch(nome, sha) {
          return contexto.registro.then((r) => baixar(nome, sha, r.tamanhos));
        }
      }
      let tradutor = null;
      // The backing's options go to the worker as they are: they must stay plain data (no functions).
      const apoio = new Apoio({ ...OPCOES_MOTOR });
      // A worker that cannot start leaves the engine's queue waiting for ever: fail what waits and start afresh.
      apoio.onerror = () => {
        if (motor === este) motor = null;
        if (tradutor) tradutor.delete().catch(() => {});
      };
      apoio.registry.catch(() => { if (motor === este) motor = null; });
      tradutor = new BatchTranslator({ ...OPCOES_MOTOR, onerror: apoio.onerror }, apoio);
      return { tradutor, apoio };
    })();
    este.catch(() => { if (motor === este) motor = null; });
    motor = este;
    return este;
  };

  return {
    async linguasPara(alvo) {
      try {
        const m = await obterMotor();
        const pares = await m.apoio.registry;
        return linguasDosPares(pares, alvo);
      } finally {
        soltarDepois();
      }
    },
    async traduzir(de, para, texto, prioridade, marca) {
      pendentes += 1;
      try {
        const m = await obterMotor();
        const r = await m.tradutor.translate({ from: de, to: para, text: String(texto), html: false, priority: prioridade, marca });
        return r.target.text;
      } finally {
        pendentes -= 1;
        soltarDepois();
      }
    },
    cancelar(marca) {
      if (motor) motor.then((m) => m.tradutor.remove((r) => r.marca === marca)).catch(() => {});
    },
    nomeDaLingua,
  };
}
