// The command bridge of internal pages, injected at document start in the top frame of our own webviews only.
// window.__qel.invoke(nome, args) → Promise (resolves with the JSON answer, or an ArrayBuffer for binary answers;
// rejects with the error text); listen(evento, fn) → function that stops listening; emit(evento, payload[, janela]);
// janela(op) → Promise of the answer of a window operation on the page's own window (plataforma/janela_ponte.hpp);
// operar(op, args) → Promise of the answer of an operation on a window or webview by label (operacoes_ponte.hpp);
// capacidades: the frozen feature flags of this page (the back end splices its JSON object in below).
// Every message starts with the webview's own token, on a line of its own: the engine gives the message channel to
// every frame of the page, a site's frame inside it too (the feed's video player), and only this script, in the top
// frame, knows the token; a message without it counts as a site's.
(() => {
  'use strict';
  if (window.__qel) return;
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel;
  if (!canal) return;
  const ficha = __FICHA__;
  const ouvintes = new Map();
  const capacidades = Object.freeze(__CAPACIDADES__);
  // One text each way (plataforma/ponte.hpp): fields split by line breaks, so a name never holds one.
  const nomeDe = (n) => {
    const s = String(n);
    if (s.includes('\n')) throw 'nome inválido';
    return s;
  };
  const enviar = (partes, corpo) => {
    let texto;
    try { texto = partes.map(nomeDe).join('\n'); } catch (e) { return Promise.reject(e); }
    return canal.postMessage(ficha + '\n' + (corpo === undefined ? texto : texto + '\n' + corpo));
  };
  // "j<JSON>" is the answer, "e<text>" the error, "b<base64>" bytes, handed on as an ArrayBuffer.
  const paraBuffer = (b64) => {
    const bin = atob(b64);
    const u = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);
    return u.buffer;
  };
  const abrir = (r) => {
    if (typeof r === 'string' && r[0] === 'j') return JSON.parse(r.slice(1));
    if (typeof r === 'string' && r[0] === 'b') return paraBuffer(r.slice(1));
    throw typeof r === 'string' && r[0] === 'e' ? r.slice(1) : 'sem resposta';
  };
  const qel = {
    capacidades,
    invoke(nome, args) {
      return enviar(['invocar', nome], JSON.stringify(args === undefined ? {} : args)).then(abrir);
    },
    listen(evento, fn) {
      const nome = String(evento);
      if (!ouvintes.has(nome)) {
        ouvintes.set(nome, new Set());
        // The back end runs an event's script only in the pages that listen for it.
        enviar(['ouvir', nome]).catch(() => {});
      }
      ouvintes.get(nome).add(fn);
      return () => { const s = ouvintes.get(nome); if (s) s.delete(fn); };
    },
    janela(op) {
      return enviar(['janela', op]).then(abrir);
    },
    operar(op, args) {
      return enviar(['operar', op], JSON.stringify(args === undefined ? {} : args)).then(abrir);
    },
    emit(evento, payload, janela) {
      const corpo = JSON.stringify(payload === undefined ? null : payload);
      const partes = janela === undefined ? ['emitir', evento] : ['emitir_para', janela, evento];
      return enviar(partes, corpo).then(() => undefined);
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
