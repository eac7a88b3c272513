// ---- hand control: the gesture engine's port to the detector ----
// The detector runs outside the page's thread and is reached through a port: { enviar(msg), aoResponder(fn),
// aoFalhar(fn), encerrar() } (mao/gesto.js lists the messages). At most one request waits for its answer: a new one
// rejects the old. Every answer that is not the one awaited (the frames' results above all) goes to `aoOutra`.

const TEXTO_ERRO = 'erro no reconhecimento';

export function criarPortaDoDetector(criarDetector, aoOutra) {
  let porta = null;
  let pendente = null;

  function falhar(mensagem) {
    if (!pendente) return;
    const p = pendente;
    pendente = null;
    p.reject(new Error(mensagem || TEXTO_ERRO));
  }
  function aoResponder(m) {
    if (!m || typeof m !== 'object') return;
    if (pendente && m.tipo === 'erro') {
      const p = pendente;
      pendente = null;
      const erro = new Error(m.mensagem || TEXTO_ERRO);
      // The exception's name is what the user's text is chosen by (nucleo/falhas-midia.js).
      if (typeof m.nome === 'string' && m.nome) erro.name = m.nome;
      p.reject(erro);
      return;
    }
    if (pendente && m.tipo === pendente.espera) { const p = pendente; pendente = null; p.resolve(m); return; }
    aoOutra(m);
  }

  return {
    // Sends msg and resolves with the first answer of type `espera` (rejects on an `erro` answer).
    pedir(msg, espera) {
      return new Promise((resolve, reject) => {
        if (pendente) pendente.reject(new Error('pedido substituído'));
        pendente = { espera, resolve, reject };
        try { porta.enviar(msg); } catch (e) { pendente = null; reject(e); }
      });
    },
    garantir() {
      if (porta) return porta;
      porta = criarDetector();
      porta.aoResponder(aoResponder);
      porta.aoFalhar(falhar);
      return porta;
    },
    encerrar() {
      if (!porta) return;
      const p = porta;
      porta = null;
      try { p.encerrar(); } catch (e) { /* already gone */ }
      falhar('reconhecimento encerrado');
    },
    // Throws when there is no port: the caller's own failure path handles it.
    enviar(msg) { porta.enviar(msg); },
    aberta: () => porta !== null,
  };
}
