// The office bridge client: requests posted to the host as "qel-office:" + JSON, answered through
// window.__qelOffice. Several requests may be pending; answers are matched by `id`.

const PREFIXO = 'qel-office:';
const pendentes = new Map();
let ultimoId = 0;

function canal() {
  const w = window.chrome && window.chrome.webview;
  return w && typeof w.postMessage === 'function' ? w : null;
}

export function temPonte() {
  return canal() !== null;
}

// Settles with the answer's `dados`, or fails with its `erro`; `progresso` hears every `pedaco` before that.
export function pedirQel(op, campos = {}, progresso) {
  const w = canal();
  if (!w) return Promise.reject(new Error('isto só funciona dentro da Qel'));
  const id = ++ultimoId;
  return new Promise((resolve, reject) => {
    pendentes.set(id, { resolve, reject, progresso });
    // id and op come first and cannot be overridden by a field of the same name.
    const pedido = Object.assign({ id, op }, campos, { id, op });
    try {
      w.postMessage(PREFIXO + JSON.stringify(pedido));
    } catch (e) {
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
    try {
      pendente.progresso?.(resposta.pedaco);
    } catch (e) {
      console.error('progresso do pedido falhou:', e);
    }
    return;
  }
  pendentes.delete(resposta.id);
  const erro = resposta.erro == null ? '' : String(resposta.erro);
  if (erro) {
    pendente.reject(new Error(erro));
  } else {
    pendente.resolve(resposta.dados);
  }
};
