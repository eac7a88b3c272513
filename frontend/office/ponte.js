// The office bridge client: requests posted to the host as "qel-office:" + JSON, answered through
// window.__qelOffice. Several requests may be pending; answers are matched by `id`, and every request has a
// time-out. A file's bytes do not travel in those messages: `ler` and `gravar` answer the address of a transfer on
// our own scheme, which the page fetches (the file's raw bytes) or posts the new content to, in pieces, and a save
// is done only when the host answers the last piece with {ok: true}: the file is then on disk, byte for byte what
// the page sent (its SHA-256 goes with the request).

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
// models, one after another, each with a limit of its own), counted again from each piece of a draft; and for
// each step of a transfer (the answer to a piece, or the next bytes of a read).
export const PRAZOS = { pedido: 30000, ia: 240000, transferencia: 60000 };

const SEM_RESPOSTA = 'a Qel não respondeu a tempo';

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

// Runs `passo(signal)` (a fetch and the reading of its answer) with a time-out: `passo` gets `vivo()` to call
// whenever it makes progress, which counts the time-out again.
async function comPrazo(passo) {
  const corte = new AbortController();
  let relogio = null;
  const vivo = () => {
    clearTimeout(relogio);
    relogio = setTimeout(() => corte.abort(), PRAZOS.transferencia);
  };
  vivo();
  try {
    return await passo(corte.signal, vivo);
  } catch (e) {
    if (corte.signal.aborted) throw new Error(SEM_RESPOSTA);
    // The engine's own text for a failed load ("Load failed", "Failed to fetch") says nothing to the person.
    if (e instanceof TypeError) throw new Error('a transferência do arquivo falhou');
    throw e;
  } finally {
    clearTimeout(relogio);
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
export async function lerDaPonte(caminho) {
  const r = await pedirQel('ler', { caminho });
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
  return { nome: r.nome, bytes };
}

// The SHA-256 of the bytes in lower-case hex: the host checks what it received against it before it replaces the file.
async function resumo(bytes) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Replaces a registered file with `bytes`. `guardarOriginal`: the host keeps the file as it was beside it first.
// Settles once the file is on disk with {original}: the kept copy's name, or null. Past the bound it fails before
// anything is sent.
export async function gravarNaPonte(caminho, bytes, { guardarOriginal = false } = {}) {
  if (bytes.length > TAMANHO_MAXIMO) {
    throw new Error(`o arquivo ficou com ${megabytes(bytes.length)}, e a Qel salva no arquivo original até `
      + `${megabytes(TAMANHO_MAXIMO)}; use “Salvar como” para guardá-lo em outro lugar`);
  }
  const r = await pedirQel('gravar', { caminho, tamanho: bytes.length, sha256: await resumo(bytes), guardarOriginal: !!guardarOriginal });
  if (!r || !enderecoValido(r.endereco)) throw new Error('a Qel respondeu de um jeito inesperado');
  const pedaco = Math.max(1, Math.min(PEDACO_MAXIMO, Number.isSafeInteger(r.pedaco) ? r.pedaco : PEDACO_MAXIMO));
  let de = 0;
  // At least one piece, so an empty file is saved too.
  for (;;) {
    const parte = bytes.subarray(de, Math.min(bytes.length, de + pedaco));
    const resposta = await comPrazo(async (signal) => {
      const res = await fetch(`${r.endereco}?de=${de}`, {
        method: 'POST', body: parte, signal, cache: 'no-store', headers: { 'Content-Type': 'application/octet-stream' },
      });
      if (!res.ok) throw new Error(await erroDaResposta(res));
      return res.json();
    });
    de += parte.length;
    if (resposta && resposta.ok === true) {
      if (de !== bytes.length) throw new Error('a Qel deu o arquivo por salvo antes do fim');
      return { original: typeof resposta.original === 'string' ? resposta.original : null };
    }
    if (!resposta || resposta.recebidos !== de || de >= bytes.length) throw new Error('a Qel não confirmou o salvamento');
  }
}
