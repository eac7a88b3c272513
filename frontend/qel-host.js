// The pages' door to the back end, over the bridge the shell injects (window.__qel):
//   qelHost.invocar(nome, args) → Promise of the answer (rejects with the error text)
//   qelHost.ouvir(evento, fn)   → Promise of a function that stops listening; fn receives the payload
//   qelHost.emitir(evento, payload[, janela]) → Promise; to every internal page, or to one window
//   qelHost.disponivel          → false when the page runs outside the shell (opened as a plain file)
// Page tests replace window.__qel with tests/qel-host-mock.mjs.
(function (global) {
  'use strict';
  const ponte = () => global.__qel;
  const semPonte = () => Promise.reject('a ponte do Qel não está disponível nesta página');
  const qelHost = {
    get disponivel() { return !!ponte(); },
    invocar(nome, args) {
      const p = ponte();
      if (!p) return semPonte();
      return p.invoke(nome, args === undefined ? {} : args);
    },
    ouvir(evento, fn) {
      const p = ponte();
      if (!p) return semPonte();
      return Promise.resolve(p.listen(evento, (e) => fn(e.payload)));
    },
    emitir(evento, payload, janela) {
      const p = ponte();
      if (!p) return semPonte();
      return p.emit(evento, payload === undefined ? null : payload, janela);
    },
  };
  Object.freeze(qelHost);
  global.qelHost = qelHost;
})(typeof window !== 'undefined' ? window : globalThis);
