// The office bridge client: requests posted to the host as "qel-office:" + JSON, answered through
// window.__qelOffice. Several requests may be pending; answers are matched by `id`, and every request has a
// time-out. A file's bytes do not travel in those messages: `ler` and `gravar` answer the address of a transfer on
// our own scheme, which the page fetches (the file's raw bytes) or posts the new content to, in pieces, and a save
// is done only when the host answers the last piece with {ok: true}: the file is then on disk, byte for byte what
// the page sent (its SHA-256 goes with the request).
//
// A save's step may take the host long (a large file written out to slow storage): while the page waits for an
// answer it asks the host for the save's headway (…?progresso), and waits on as long as that grows. A step that
// sees none for the host's time-out is given up: the page cancels the save (…?cancelar) and says what the host
// answers, the file replaced after all or not at all, so it never reports "not saved" for a save that then happens.

const PREFIXO = 'qel-office:';
const pendentes = new Map();
let ultimoId = 0;

// The largest file the bridge carries, either way (the host holds the same bound).
export const TAMANHO_MAXIMO = 256 * 1024 * 1024;
// The longest message a page may post to the host, in UTF-8 bytes: a longer one never arrives.
export const MENSAGEM_MAXIMA = 256 * 1024;
// The most one piece of a save carries, unless the host asks for less.
const PEDACO_MAXIMO = 8 * 1024 * 1024;

// How long the page waits, in ms: for the answer to a request; for an AI request (the host tries up to three
// models, one after another, each with a limit of its own), counted again from each piece of a draft; for each
// step of a transfer (the answer to a piece, or the next bytes of a read) without seeing headway, unless the host
// says otherwise for a save; and, at most, between two looks at a save's headway.
export const PRAZOS = { pedido: 30000, ia: 240000, transferencia: 60000, progresso: 5000 };

const SEM_RESPOSTA = 'a Qel não respondeu a tempo';

// A step whose outcome the host alone knows: no answer in time, or a transfer the engine broke off.
class SemDesfecho extends Error {}

function canal() {
  const w = window.chrome && window.chrome.webview;
  return w && typeof w.postMessage === 'function' ? w : null;
}

export function temPonte() {
  return canal() !== null;
}

// "12 MB": a size in whole megabytes, rounded up.
export function megabytes(bytes) {
  return `${Math.ceil(bytes / (1024 * 1024))} MB`;
}

// Settles with the answer's `dados`, or fails with its `erro`; `progresso` hears every `pedaco` before that.
// With no answer within its time-out it fails with "a Qel não respondeu a tempo" (a late answer is ignored).
export function pedirQel(op, campos = {}, progresso) {
  const w = canal();
  if (!w) return Promise.reject(new Error('isto só funciona dentro da Qel'));
  const id = ++ultimoId;
  const prazo = String(op).startsWith('ia_') ? PRAZOS.ia : PRAZOS.pedido;
  return new Promise((resolve, reject) => {
    const pendente = { resolve, reject, progresso, relogio: null };
    pendente.armar = () => {
      clearTimeout(pendente.relogio);
      pendente.relogio = setTimeout(() => {
        pendentes.delete(id);
        reject(new Error(SEM_RESPOSTA));
      }, prazo);
    };
    pendentes.set(id, pendente);
    pendente.armar();
    // id and op come first and cannot be overridden by a field of the same name.
    const pedido = Object.assign({ id, op }, campos, { id, op });
    try {
      const texto = PREFIXO + JSON.stringify(pedido);
      const bytes = new TextEncoder().encode(texto).length;
      if (bytes > MENSAGEM_MAXIMA) {
        throw new Error(`o pedido ficou com ${Math.ceil(bytes / 1024)} KB, e a ponte da Qel leva até ${MENSAGEM_MAXIMA / 1024} KB`);
      }
      w.postMessage(texto);
    } catch (e) {
      clearTimeout(pendente.relogio);
      pendentes.delete(id);
      reject(e instanceof Error ? e : new Error(String(e)));
    }
  });
}

window.__qelOffice = (resposta) => {
  if (!resposta || typeof resposta !== 'object') return;
  const pendente = pendentes.get(resposta.id);
  if (!pendente) return;
  if (resposta.pedaco !== undefined) {
    pendente.armar();
    try {
      pendente.progresso?.(resposta.pedaco);
    } catch (e) {
      console.error('progresso do pedido falhou:', e);
    }
    return;
  }
  clearTimeout(pendente.relogio);
  pendentes.delete(resposta.id);
  const erro = resposta.erro == null ? '' : String(resposta.erro);
  if (erro) {
    pendente.reject(new Error(erro));
  } else {
    pendente.resolve(resposta.dados);
  }
};

// Looks at a save's headway every `intervalo` ms, one look after the other, until `parar()`: a count larger than
// the last one seen (in `visto`, kept across the save's steps) calls `vivo()`. A look that fails or does not come
// back sees nothing, so a host that stopped answering does not keep the step alive.
function vigiar(endereco, { intervalo, visto }, vivo) {
  const corte = new AbortController();
  let relogio = null;
  const pausa = () => new Promise((ok) => {
    const fim = () => {
      clearTimeout(relogio);
      corte.signal.removeEventListener('abort', fim);
      ok();
    };
    relogio = setTimeout(fim, intervalo);
    corte.signal.addEventListener('abort', fim);
  });
  (async () => {
    for (;;) {
      await pausa();
      if (corte.signal.aborted) return;
      try {
        const res = await fetch(`${endereco}?progresso`, { signal: corte.signal, cache: 'no-store' });
        const n = res.ok ? (await res.json())?.progresso : undefined;
        if (corte.signal.aborted) return;
        if (Number.isSafeInteger(n) && n > visto.n) {
          if (visto.n >= 0) vivo();
          visto.n = n;
        }
      } catch {
        // nothing seen this time
      }
    }
  })();
  return () => corte.abort();
}

// Runs `passo(signal)` (a fetch and the reading of its answer) with a time-out of `prazo` ms: `passo` gets `vivo()`
// to call whenever it makes progress, which counts the time-out again, and so does headway seen at `acompanhar`
// ({endereco, intervalo, visto}: a save's address, see vigiar).
async function comPrazo(passo, { prazo = PRAZOS.transferencia, acompanhar = null } = {}) {
  const corte = new AbortController();
  let relogio = null;
  const vivo = () => {
    clearTimeout(relogio);
    relogio = setTimeout(() => corte.abort(), prazo);
  };
  vivo();
  const parar = acompanhar ? vigiar(acompanhar.endereco, acompanhar, () => { if (!corte.signal.aborted) vivo(); }) : null;
  try {
    return await passo(corte.signal, vivo);
  } catch (e) {
    if (corte.signal.aborted) throw new SemDesfecho(SEM_RESPOSTA);
    // The engine's own text for a failed load ("Load failed", "Failed to fetch") says nothing to the person.
    if (e instanceof TypeError) throw new SemDesfecho('a transferência do arquivo falhou');
    throw e;
  } finally {
    clearTimeout(relogio);
    parar?.();
  }
}

async function erroDaResposta(resposta) {
  let corpo = null;
  try {
    corpo = await resposta.json();
  } catch {
    // not JSON: the status says it
  }
  return corpo && typeof corpo.erro === 'string' && corpo.erro ? corpo.erro : `a Qel recusou o pedido (${resposta.status})`;
}

function enderecoValido(e) {
  return typeof e === 'string' && e.startsWith('/');
}

// A registered file, whole: {nome, bytes}. The bytes go straight into one buffer of the size the host announced.
// `pedido`: another read of the bridge that answers as "ler" does (a recovery copy: {op: 'recuperacao_ler', campos}).
export async function lerDaPonte(caminho, pedido = { op: 'ler', campos: { caminho } }) {
  const r = await pedirQel(pedido.op, pedido.campos);
  const tamanho = r && r.tamanho;
  if (!r || !enderecoValido(r.endereco) || !Number.isSafeInteger(tamanho) || tamanho < 0) {
    throw new Error('a Qel respondeu de um jeito inesperado');
  }
  if (tamanho > TAMANHO_MAXIMO) {
    throw new Error(`o arquivo tem ${megabytes(tamanho)}, e o escritório da Qel abre arquivos de até ${megabytes(TAMANHO_MAXIMO)}`);
  }
  const bytes = new Uint8Array(tamanho);
  await comPrazo(async (signal, vivo) => {
    const resposta = await fetch(r.endereco, { signal, cache: 'no-store' });
    if (!resposta.ok) throw new Error(await erroDaResposta(resposta));
    const leitor = resposta.body.getReader();
    let feito = 0;
    for (;;) {
      const { done, value } = await leitor.read();
      if (done) break;
      vivo();
      if (feito + value.length > tamanho) throw new Error('o arquivo mudou enquanto era lido');
      bytes.set(value, feito);
      feito += value.length;
    }
    if (feito !== tamanho) throw new Error('o arquivo mudou enquanto era lido');
  });
  return { nome: r.nome, bytes, caminho: typeof r.caminho === 'string' ? r.caminho : null };
}

// The SHA-256 of the bytes in lower-case hex: the host checks what it received against it before it replaces the file.
export async function resumoDosBytes(bytes) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// "60 s": a time-out in whole seconds, for the person to read.
const segundos = (ms) => `${Math.max(1, Math.round(ms / 1000))} s`;

// A save's step that got no answer: the page gives the save up, and the host says how it ended, since only the
// host knows whether its rename came before the cancel. Gives the host's {ok: true, original} when the file was
// replaced after all; otherwise fails with a sentence that says the file is as it was, or, when even the cancel
// gets no answer, that nobody can tell.
async function desistirDaGravacao(endereco, prazo) {
  let corpo = null;
  try {
    corpo = await comPrazo(async (signal) => {
      const res = await fetch(`${endereco}?cancelar`, { method: 'POST', signal, cache: 'no-store' });
      return res.ok ? res.json() : null;
    }, { prazo: PRAZOS.pedido });
  } catch (e) {
    console.error('o pedido para cancelar o salvamento falhou:', e);
  }
  if (corpo && corpo.ok === true) return corpo;
  if (corpo && corpo.cancelado === true) {
    throw new Error(`a Qel ficou ${segundos(prazo)} sem avançar no salvamento e o cancelou; o arquivo no disco ficou como estava`);
  }
  throw new Error('a Qel não respondeu a tempo, e não dá para saber se o arquivo no disco é o novo ou o de antes; salve de novo');
}

// Replaces a registered file with `bytes`. `guardarOriginal`: the host keeps the file as it was beside it first;
// `sha256`: the bytes' resumoDosBytes, when the caller has it already. Settles once the file is on disk with
// {original}: the kept copy's name, or null. Past the bound it fails before anything is sent.
export async function gravarNaPonte(caminho, bytes, { guardarOriginal = false, sha256 = null, op = 'gravar', campos = {} } = {}) {
  if (bytes.length > TAMANHO_MAXIMO) {
    throw new Error(`o arquivo ficou com ${megabytes(bytes.length)}, e a Qel salva no arquivo original até `
      + `${megabytes(TAMANHO_MAXIMO)}; use “Salvar como” para guardá-lo em outro lugar`);
  }
  const r = await pedirQel(op, { ...campos, caminho, tamanho: bytes.length, sha256: sha256 ?? await resumoDosBytes(bytes), guardarOriginal: !!guardarOriginal });
  if (!r || !enderecoValido(r.endereco)) throw new Error('a Qel respondeu de um jeito inesperado');
  const pedaco = Math.max(1, Math.min(PEDACO_MAXIMO, Number.isSafeInteger(r.pedaco) ? r.pedaco : PEDACO_MAXIMO));
  const prazo = Number.isSafeInteger(r.prazo) && r.prazo > 0 ? r.prazo : PRAZOS.transferencia;
  const acompanhar = { endereco: r.endereco, intervalo: Math.max(1, Math.min(PRAZOS.progresso, Math.floor(prazo / 4))), visto: { n: -1 } };
  let de = 0;
  // At least one piece, so an empty file is saved too.
  for (;;) {
    const parte = bytes.subarray(de, Math.min(bytes.length, de + pedaco));
    let resposta;
    try {
      resposta = await comPrazo(async (signal) => {
        const res = await fetch(`${r.endereco}?de=${de}`, {
          method: 'POST', body: parte, signal, cache: 'no-store', headers: { 'Content-Type': 'application/octet-stream' },
        });
        if (!res.ok) throw new Error(await erroDaResposta(res));
        return res.json();
      }, { prazo, acompanhar });
    } catch (e) {
      // A refusal from the host is its last word: nothing was replaced. Without one, the host says how it ended.
      if (!(e instanceof SemDesfecho)) throw e;
      resposta = await desistirDaGravacao(r.endereco, prazo);
    }
    de += parte.length;
    if (resposta && resposta.ok === true) {
      if (de !== bytes.length) throw new Error('a Qel deu o arquivo por salvo antes do fim');
      return { original: typeof resposta.original === 'string' ? resposta.original : null };
    }
    if (!resposta || resposta.recebidos !== de || de >= bytes.length) throw new Error('a Qel não confirmou o salvamento');
  }
}
