// The command bridge of internal pages, injected at document start in the top frame of our own webviews only.
// window.__qel.invoke(nome, args) → Promise (resolves with the JSON answer, or an ArrayBuffer for binary answers;
// rejects with the error text); listen(evento, fn) → function that stops listening; emit(evento, payload[, janela]);
// janela(op) → Promise of the answer of a window operation on the page's own window (plataforma/janela_ponte.hpp);
// capacidades: the frozen feature flags of this page (the back end splices its JSON object in below).
(() => {
  'use strict';
  if (window.__qel) return;
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel;
  if (!canal) return;
  const ouvintes = new Map();
  const capacidades = Object.freeze(__CAPACIDADES__);
  const paraBuffer = (b64) => {
    const bin = atob(b64);
    const u = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
    return u.buffer;
  };
  const qel = {
    capacidades,
    invoke(nome, args) {
      const corpo = JSON.stringify(args === undefined ? {} : args);
      return canal.postMessage({ tipo: 'invocar', nome: String(nome), corpo }).then((r) => {
        if (r && r.ok) return r.b64 !== undefined ? paraBuffer(r.b64) : JSON.parse(r.json);
        throw r ? r.erro : 'sem resposta';
      });
    },
    listen(evento, fn) {
      const nome = String(evento);
      if (!ouvintes.has(nome)) ouvintes.set(nome, new Set());
      ouvintes.get(nome).add(fn);
      return () => { const s = ouvintes.get(nome); if (s) s.delete(fn); };
    },
    janela(op) {
      return canal.postMessage({ tipo: 'janela', op: String(op) }).then((r) => {
        if (r && r.ok) return JSON.parse(r.json);
        throw r ? r.erro : 'sem resposta';
      });
    },
    emit(evento, payload, janela) {
      const m = { tipo: 'emitir', nome: String(evento), corpo: JSON.stringify(payload === undefined ? null : payload) };
      if (janela !== undefined) m.janela = String(janela);
      return canal.postMessage(m).then(() => undefined);
    },
  };
  Object.defineProperty(qel, '__entregar', {
    value(nome, payload) {
      const s = ouvintes.get(nome);
      if (!s) return;
      for (const fn of Array.from(s)) {
        try { fn({ event: nome, payload }); } catch (e) { console.error(e); }
      }
    },
  });
  Object.freeze(qel);
  Object.defineProperty(window, '__qel', { value: qel, writable: false, configurable: false, enumerable: false });
})();
