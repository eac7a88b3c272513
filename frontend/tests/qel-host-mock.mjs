// A stand-in for the shell's bridge (window.__qel) in page tests: commands answer from a table of handlers,
// events can be pushed into the page, and every call is recorded.
//   const ponte = criarPonteFalsa({ teste_marca: () => null });
//   ponte.chamadas   → [{ nome, args }]
//   ponte.entregar('qel-mostrada', null)
// In Playwright, pass fonteDaPonteFalsa(respostas) to page.addInitScript: it installs the same mock in the page.
export function criarPonteFalsa(manipuladores = {}) {
  const ouvintes = new Map();
  const chamadas = [];
  const emitidos = [];
  return {
    chamadas,
    emitidos,
    invoke(nome, args) {
      chamadas.push({ nome, args });
      const h = manipuladores[nome];
      if (!h) return Promise.reject(`comando \`${nome}\` não encontrado`);
      try {
        return Promise.resolve(h(args));
      } catch (e) {
        return Promise.reject(String(e));
      }
    },
    listen(evento, fn) {
      if (!ouvintes.has(evento)) ouvintes.set(evento, new Set());
      ouvintes.get(evento).add(fn);
      return () => ouvintes.get(evento).delete(fn);
    },
    emit(evento, payload, janela) {
      emitidos.push({ evento, payload, janela });
      return Promise.resolve();
    },
    entregar(evento, payload) {
      for (const fn of ouvintes.get(evento) || []) fn({ event: evento, payload });
    },
  };
}

// The same mock as a script text for the browser: answers are fixed JSON values per command; calls are kept in
// window.__chamadas and window.__entregar(evento, payload) pushes an event.
export function fonteDaPonteFalsa(respostas) {
  return `(() => {
    const respostas = ${JSON.stringify(respostas)};
    const ouvintes = new Map();
    window.__chamadas = [];
    window.__entregar = (evento, payload) => { for (const fn of ouvintes.get(evento) || []) fn({ event: evento, payload }); };
    window.__qel = {
      invoke(nome, args) {
        window.__chamadas.push({ nome, args });
        return nome in respostas ? Promise.resolve(respostas[nome]) : Promise.reject('comando \`' + nome + '\` não encontrado');
      },
      listen(evento, fn) { if (!ouvintes.has(evento)) ouvintes.set(evento, new Set()); ouvintes.get(evento).add(fn); return () => ouvintes.get(evento).delete(fn); },
      emit() { return Promise.resolve(); },
    };
  })();`;
}
