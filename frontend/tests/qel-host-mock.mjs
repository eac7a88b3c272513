// A stand-in for the shell's bridge (window.__qel) in page tests: commands answer from a table of handlers,
// events can be pushed into the page, window operations are recorded, and every call is kept.
//   const ponte = criarPonteFalsa({ teste_marca: () => null });
//   ponte.chamadas   → [{ nome, args }]
//   ponte.janelaOps  → [{ op, args }]
//   ponte.entregar('qel-mostrada', null)
// In Playwright, pass fonteDaPonteFalsa(respostas, opcoes) to page.addInitScript: it installs the same mock in
// the page (calls in window.__chamadas, window operations in window.__janela, window.__entregar pushes events).
// opcoes.capacidades: the platform flags the page sees.

// The window the mock pretends to be: physical pixels, scale 1.
const JANELA_INICIAL = { x: 40, y: 30, largura: 1280, altura: 800, escala: 1, maximizada: false };

function operarJanela(estado, op) {
  switch (op) {
    case 'minimizar': case 'fechar': case 'arrastar': return null;
    case 'alternar_maximizar': estado.maximizada = !estado.maximizada; return null;
    case 'maximizada': return estado.maximizada;
    case 'posicao_interna': return { x: estado.x, y: estado.y };
    case 'tamanho_interno': return { largura: estado.largura, altura: estado.altura };
    case 'fator_escala': return estado.escala;
    default: throw `operação de janela desconhecida: ${op}`;
  }
}

export function criarPonteFalsa(manipuladores = {}, opcoes = {}) {
  const ouvintes = new Map();
  const chamadas = [];
  const emitidos = [];
  const janelaOps = [];
  const estado = { ...JANELA_INICIAL };
  return {
    chamadas,
    emitidos,
    janelaOps,
    capacidades: Object.freeze({ ...(opcoes.capacidades || {}) }),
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
    janela(op, args) {
      janelaOps.push({ op, args });
      try { return Promise.resolve(operarJanela(estado, op)); } catch (e) { return Promise.reject(String(e)); }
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

// The same mock as a script text for the browser: answers are fixed JSON values per command.
export function fonteDaPonteFalsa(respostas, opcoes = {}) {
  return `(() => {
    const respostas = ${JSON.stringify(respostas)};
    const estado = ${JSON.stringify(JANELA_INICIAL)};
    const operarJanela = ${operarJanela.toString()};
    const ouvintes = new Map();
    window.__chamadas = [];
    window.__janela = [];
    window.__entregar = (evento, payload) => { for (const fn of ouvintes.get(evento) || []) fn({ event: evento, payload }); };
    window.__qel = {
      capacidades: Object.freeze(${JSON.stringify(opcoes.capacidades || {})}),
      invoke(nome, args) {
        window.__chamadas.push({ nome, args });
        return nome in respostas ? Promise.resolve(respostas[nome]) : Promise.reject('comando \`' + nome + '\` não encontrado');
      },
      janela(op, args) {
        window.__janela.push({ op, args });
        try { return Promise.resolve(operarJanela(estado, op)); } catch (e) { return Promise.reject(String(e)); }
      },
      listen(evento, fn) { if (!ouvintes.has(evento)) ouvintes.set(evento, new Set()); ouvintes.get(evento).add(fn); return () => ouvintes.get(evento).delete(fn); },
      emit() { return Promise.resolve(); },
    };
  })();`;
}
