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
    case 'minimizar': case 'fechar': case 'arrastar': case 'pedir_atencao': return null;
    case 'alternar_maximizar': estado.maximizada = !estado.maximizada; return null;
    case 'maximizada': return estado.maximizada;
    case 'posicao_interna': return { x: estado.x, y: estado.y };
    case 'tamanho_interno': return { largura: estado.largura, altura: estado.altura };
    case 'fator_escala': return estado.escala;
    default: throw `operação de janela desconhecida: ${op}`;
  }
}

// Windows and webviews by label, as the back end keeps them (plataforma/operacoes_ponte.hpp): a site tab that
// aba_criar made is a webview; `falhas` makes an operation reject with its text.
// `semComposicao` stands for a screen without a compositing manager.
function novoEstadoRotulos() { return { webviews: {}, janelas: {}, falhas: {}, semComposicao: false, foco: null }; }
function operarPorRotulo(estado, op, args) {
  const r = args && args.rotulo;
  if (estado.falhas[op]) throw estado.falhas[op];
  switch (op) {
    case 'webview_existe': return r in estado.webviews;
    case 'webview_posicionar': {
      const w = estado.webviews[r];
      if (!w) throw 'webview não encontrada';
      w.x = args.x; w.y = args.y;
      if (args.largura !== undefined) { w.largura = args.largura; w.altura = args.altura; }
      if (args.elevar) w.elevacoes += 1;
      return null;
    }
    case 'webviews_posicionar':
      for (const item of args.itens) if (item.rotulo in estado.webviews) operarPorRotulo(estado, 'webview_posicionar', item);
      return null;
    case 'webview_fechar': if (!(r in estado.webviews)) throw 'webview não encontrada'; delete estado.webviews[r]; return null;
    // As the host: an office page is asked first (the test answers with the aba-fechada / aba-fechar-* events).
    case 'webview_pedir_fechar':
      if (!(r in estado.webviews)) throw 'webview não encontrada';
      if (String(estado.webviews[r].url || '').includes('/office/')) return false;
      delete estado.webviews[r];
      return true;
    // The shell page's own webview ("main") is there without being made.
    case 'webview_focar': if (r !== 'main' && !(r in estado.webviews)) throw 'webview não encontrada'; estado.foco = r; return null;
    case 'webview_criar':
      if (r in estado.webviews) throw 'rótulo em uso';
      estado.webviews[r] = { x: args.x, y: args.y, largura: args.largura, altura: args.altura, elevacoes: 0, pagina: args.pagina };
      return null;
    case 'janela_criar':
      if (r in estado.janelas) throw 'rótulo em uso';
      if (args.transparente && args.soTransparente && estado.semComposicao) throw 'a tela não tem compositor: a janela transparente sairia opaca';
      estado.janelas[r] = { ...args, ignoraCursor: false, visivel: true };
      return null;
    case 'janela_existe': return r in estado.janelas;
    case 'janela_mover': if (!estado.janelas[r]) throw 'janela não encontrada'; estado.janelas[r].x = args.x; estado.janelas[r].y = args.y; return null;
    case 'janela_ignorar_cursor': if (!estado.janelas[r]) throw 'janela não encontrada'; estado.janelas[r].ignoraCursor = args.ignorar; return null;
    case 'janela_redimensionar': if (!estado.janelas[r]) throw 'janela não encontrada'; estado.janelas[r].largura = args.largura; estado.janelas[r].altura = args.altura; return null;
    case 'janela_mostrar': if (!estado.janelas[r]) throw 'janela não encontrada'; estado.janelas[r].visivel = args.mostrar; return null;
    case 'janela_desenhar_cursores':
      if (!estado.janelas[r]) throw 'janela não encontrada';
      if (!Array.isArray(args.cursores) || args.cursores.length > 8) throw 'argumento `cursores` ausente ou inválido';
      estado.janelas[r].cursores = args.cursores;
      estado.janelas[r].tema = args.tema;
      return null;
    case 'janela_destruir': if (!estado.janelas[r]) throw 'janela não encontrada'; delete estado.janelas[r]; return null;
    default: throw 'operação desconhecida';
  }
}
// What aba_criar leaves behind in the back end: the tab's webview at the asked rectangle.
function abaCriada(estado, args) {
  if (args && args.rotulo) estado.webviews[args.rotulo] = { x: args.x, y: args.y, largura: args.largura, altura: args.altura, elevacoes: 0 };
}

export function criarPonteFalsa(manipuladores = {}, opcoes = {}) {
  const ouvintes = new Map();
  const chamadas = [];
  const emitidos = [];
  const janelaOps = [];
  const estado = { ...JANELA_INICIAL };
  const rotulos = novoEstadoRotulos();
  const operacoes = [];
  return {
    chamadas,
    emitidos,
    janelaOps,
    operacoes,
    rotulos,
    capacidades: Object.freeze({ ...(opcoes.capacidades || {}) }),
    invoke(nome, args) {
      chamadas.push({ nome, args });
      const h = manipuladores[nome];
      if (!h) return Promise.reject(`comando \`${nome}\` não encontrado`);
      try {
        if (nome === 'aba_criar') abaCriada(rotulos, args);
        return Promise.resolve(h(args));
      } catch (e) {
        return Promise.reject(String(e));
      }
    },
    janela(op, args) {
      janelaOps.push({ op, args });
      try { return Promise.resolve(operarJanela(estado, op)); } catch (e) { return Promise.reject(String(e)); }
    },
    operar(op, args) {
      operacoes.push({ op, args });
      try { return Promise.resolve(operarPorRotulo(rotulos, op, args)); } catch (e) { return Promise.reject(String(e)); }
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

// The same mock as a script text for the browser: answers are fixed JSON values per command. A test may also put
// a function in window.__manipuladores[nome] (it takes the args and answers a value or a promise), which wins.
// Window and webview operations go to window.__operacoes; their state is window.__rotulos.
export function fonteDaPonteFalsa(respostas, opcoes = {}) {
  return `(() => {
    const respostas = ${JSON.stringify(respostas)};
    const estado = ${JSON.stringify(JANELA_INICIAL)};
    const operarJanela = ${operarJanela.toString()};
    const operarPorRotulo = ${operarPorRotulo.toString()};
    const abaCriada = ${abaCriada.toString()};
    const ouvintes = new Map();
    window.__chamadas = [];
    window.__janela = [];
    window.__operacoes = [];
    window.__rotulos = (${novoEstadoRotulos.toString()})();
    window.__manipuladores = {};
    window.__emitidos = [];
    window.__entregar = (evento, payload) => { for (const fn of ouvintes.get(evento) || []) fn({ event: evento, payload }); };
    window.__qel = {
      capacidades: Object.freeze(${JSON.stringify(opcoes.capacidades || {})}),
      invoke(nome, args) {
        window.__chamadas.push({ nome, args });
        if (nome === 'aba_criar') abaCriada(window.__rotulos, args);
        const h = window.__manipuladores[nome];
        if (h) { try { return Promise.resolve(h(args)); } catch (e) { return Promise.reject(String(e)); } }
        return nome in respostas ? Promise.resolve(respostas[nome]) : Promise.reject('comando \`' + nome + '\` não encontrado');
      },
      operar(op, args) {
        window.__operacoes.push({ op, args });
        try { return Promise.resolve(operarPorRotulo(window.__rotulos, op, args)); } catch (e) { return Promise.reject(String(e)); }
      },
      janela(op, args) {
        window.__janela.push({ op, args });
        try { return Promise.resolve(operarJanela(estado, op)); } catch (e) { return Promise.reject(String(e)); }
      },
      listen(evento, fn) { if (!ouvintes.has(evento)) ouvintes.set(evento, new Set()); ouvintes.get(evento).add(fn); return () => ouvintes.get(evento).delete(fn); },
      emit(evento, payload, janela) { window.__emitidos.push({ evento, payload, janela }); return Promise.resolve(); },
    };
  })();`;
}
