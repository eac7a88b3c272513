// The pages' door to the back end, over the bridge the shell injects (window.__qel):
//   qelHost.invocar(nome, args) → Promise of the answer (rejects with the error text)
//   qelHost.ouvir(evento, fn)   → Promise of a function that stops listening; fn receives the payload
//   qelHost.emitir(evento, payload[, janela]) → Promise; to every internal page, or to one window
//   qelHost.aoEvento(fn)         → function that stops it; fn(evento) runs before the listeners of every event
//                                  this page is told of (a page that wants to know it is being used)
//   qelHost.disponivel          → false when the page runs outside the shell (opened as a plain file)
//   qelHost.capacidades         → frozen flags of what this platform has (e.g. barraTarefasFixavel); {} outside
//   qelHost.janela              → the page's own window (below); outside the shell a fallback that does nothing
//
// Window operations act on the window that holds the calling page; sizes and positions are physical pixels:
//   minimizar(), alternarMaximizar(), fechar() (the back end decides: hide in background mode, or quit),
//   maximizada() → flag, posicaoInterna() → {x, y}, tamanhoInterno() → {largura, altura}, fatorEscala() → number,
//   arrastar() (starts moving the window with the pointer; call on a primary-button press),
//   pedirAtencao() (flashes the taskbar entry while the window has no focus),
//   aoRedimensionar(fn), aoMover(fn), aoFocar(fn) → Promise of a function that stops listening; fn gets the payload
//   ({largura, altura}, {x, y}, {focada}).
//
// Other windows and webviews, by label (plataforma/operacoes_ponte.hpp); logical pixels; every call a Promise:
//   anexarWebview(rotulo) → handle of a webview made elsewhere (a site tab aba_criar made); rejects when none
//   criarWebview(rotulo, {pagina, x, y, largura, altura}) → handle of a new internal child webview of this window
//   webview handle: posicionar(x, y, {largura, altura, elevar}), fechar(), pedirFechar(), focar() (the keyboard
//     focus: what the user types goes to that webview's page, a site tab or the page's own webview, "main" for the
//     shell page)
//   posicionarWebviews([{rotulo, x, y, largura, altura, elevar}, ...]) → several in one message (gone ones skipped)
//   criarJanela(rotulo, {pagina, x, y, largura, altura, transparente, decorada, sempreNoTopo, naBarraDeTarefas,
//     focada, redimensionavel, sombra, soTransparente}) → handle once the window exists; rejects with the
//     creation's error (soTransparente: rejects a transparent window the screen cannot show see-through)
//   janelaDe(rotulo) → handle of a window by label: existe(), mover(x, y), redimensionar(largura, altura),
//     mostrar(flag), ignorarCursor(flag), destruir(), emitir(evento, payload) (to that window's pages only),
//     desenharCursores([{x, y, cor, pinca, emBotao, parado, miolo, moldura}, ...], tema) (the rings the window
//     paints over its page from now on, at most 8)
// `pagina` is one of our pages by path ("previa.html", "moldura.html?id=..."), never an address.
// Page tests replace window.__qel with tests/qel-host-mock.mjs.
(function (global) {
  'use strict';
  const ponte = () => global.__qel;
  const semPonte = () => Promise.reject('a ponte do Qel não está disponível nesta página');
  const antesDeCadaEvento = new Set();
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
      return Promise.resolve(p.listen(evento, (e) => {
        for (const antes of antesDeCadaEvento) {
          try { antes(evento); } catch (_) { /* the event's own listener still runs */ }
        }
        fn(e.payload);
      }));
    },
    aoEvento(fn) {
      antesDeCadaEvento.add(fn);
      return () => antesDeCadaEvento.delete(fn);
    },
    emitir(evento, payload, janela) {
      const p = ponte();
      if (!p) return semPonte();
      return p.emit(evento, payload === undefined ? null : payload, janela);
    },
  };
  const vazio = Object.freeze({});
  Object.defineProperty(qelHost, 'capacidades', {
    enumerable: true,
    get() { const p = ponte(); return (p && p.capacidades) || vazio; },
  });

  const operar = (op, args) => ponte().janela(op, args === undefined ? {} : args);
  const semNada = () => Promise.resolve(undefined);
  const semParar = () => Promise.resolve(() => {});
  const escutar = (evento) => (fn) => qelHost.ouvir(evento, fn);
  const janelaPonte = Object.freeze({
    minimizar: () => operar('minimizar'),
    alternarMaximizar: () => operar('alternar_maximizar'),
    fechar: () => operar('fechar'),
    maximizada: () => operar('maximizada'),
    pedirAtencao: () => operar('pedir_atencao'),
    posicaoInterna: () => operar('posicao_interna'),
    tamanhoInterno: () => operar('tamanho_interno'),
    fatorEscala: () => operar('fator_escala'),
    arrastar: () => operar('arrastar'),
    aoRedimensionar: escutar('janela-redimensionada'),
    aoMover: escutar('janela-movida'),
    aoFocar: escutar('janela-foco'),
  });
  const janelaFora = Object.freeze({
    minimizar: semNada,
    alternarMaximizar: semNada,
    fechar: semNada,
    maximizada: () => Promise.resolve(false),
    pedirAtencao: semNada,
    posicaoInterna: () => Promise.resolve({ x: 0, y: 0 }),
    tamanhoInterno: () => Promise.resolve({ largura: global.innerWidth || 0, altura: global.innerHeight || 0 }),
    fatorEscala: () => Promise.resolve(1),
    arrastar: semNada,
    aoRedimensionar: semParar,
    aoMover: semParar,
    aoFocar: semParar,
  });
  Object.defineProperty(qelHost, 'janela', {
    enumerable: true,
    get() { const p = ponte(); return p && typeof p.janela === 'function' ? janelaPonte : janelaFora; },
  });

  const operarPorRotulo = (op, args) => { const p = ponte(); return p && typeof p.operar === 'function' ? p.operar(op, args) : semPonte(); };
  const webviewDe = (rotulo) => Object.freeze({
    rotulo,
    posicionar: (x, y, extra = {}) => operarPorRotulo('webview_posicionar', { rotulo, x, y, ...extra }),
    fechar: () => operarPorRotulo('webview_fechar', { rotulo }),
    // A person's close: true when it closed now, false when the host asks its page first (see app/abas/abas.js).
    pedirFechar: () => operarPorRotulo('webview_pedir_fechar', { rotulo }),
    focar: () => operarPorRotulo('webview_focar', { rotulo }),
  });
  const janelaPorRotulo = (rotulo) => Object.freeze({
    rotulo,
    existe: () => operarPorRotulo('janela_existe', { rotulo }),
    mover: (x, y) => operarPorRotulo('janela_mover', { rotulo, x, y }),
    redimensionar: (largura, altura) => operarPorRotulo('janela_redimensionar', { rotulo, largura, altura }),
    mostrar: (mostrar = true) => operarPorRotulo('janela_mostrar', { rotulo, mostrar: !!mostrar }),
    ignorarCursor: (ignorar = true) => operarPorRotulo('janela_ignorar_cursor', { rotulo, ignorar: !!ignorar }),
    desenharCursores: (cursores, tema) => operarPorRotulo('janela_desenhar_cursores', { rotulo, cursores, tema }),
    destruir: () => operarPorRotulo('janela_destruir', { rotulo }),
    emitir: (evento, payload) => qelHost.emitir(evento, payload, rotulo),
  });
  Object.defineProperties(qelHost, {
    anexarWebview: {
      enumerable: true,
      value: (rotulo) => operarPorRotulo('webview_existe', { rotulo }).then((existe) => {
        if (!existe) throw 'webview não encontrada: ' + rotulo;
        return webviewDe(rotulo);
      }),
    },
    criarWebview: {
      enumerable: true,
      value: (rotulo, opcoes) => operarPorRotulo('webview_criar', { ...opcoes, rotulo }).then(() => webviewDe(rotulo)),
    },
    criarJanela: {
      enumerable: true,
      value: (rotulo, opcoes) => operarPorRotulo('janela_criar', { ...opcoes, rotulo }).then(() => janelaPorRotulo(rotulo)),
    },
    posicionarWebviews: { enumerable: true, value: (itens) => operarPorRotulo('webviews_posicionar', { itens }) },
    webviewDe: { enumerable: true, value: webviewDe },
    janelaDe: { enumerable: true, value: janelaPorRotulo },
  });
  Object.freeze(qelHost);
  global.qelHost = qelHost;
})(typeof window !== 'undefined' ? window : globalThis);
