// Keys and clicks given to a page out of the order they were made, as WebKit hands them over when the page is busy:
// it sends key events and mouse events through queues of their own, each waiting for the page to take its last
// event, so a click can reach the page before the keys typed just before it, or a key before the release of the
// click just before it. Chromium keeps one order, the order events are sent in; sent through its protocol, each
// event carries the time it says (its `timeStamp` in the page), so a test sends them in the order WebKit delivers
// them, each stamped with the time the person made it.
//
// entradasFora(pagina) gives {agora, tecla, teclas, pressionar, soltar, mover, clicar, feito}: `agora()` the page's
// time (ms); every action takes `quando`, the page time it was made at (its own timeStamp in the page). The actions
// are sent at once, one after the other, without waiting for the page between them (as the engine's queues hand
// over what waited in them); `feito()` waits until the browser has taken them all.

// Named keys as the browser's protocol wants them: key code and the text they type.
const NOMEADAS = {
  Enter: { vk: 13, texto: '\r' },
  Tab: { vk: 9 },
  Escape: { vk: 27 },
  Backspace: { vk: 8 },
  ArrowDown: { vk: 40 },
  ArrowUp: { vk: 38 },
  ArrowLeft: { vk: 37 },
  ArrowRight: { vk: 39 },
  Home: { vk: 36 },
  End: { vk: 35 },
};

function descricao(tecla) {
  if (NOMEADAS[tecla]) return { key: tecla, code: tecla, windowsVirtualKeyCode: NOMEADAS[tecla].vk, texto: NOMEADAS[tecla].texto };
  if ([...tecla].length !== 1) throw new Error(`tecla desconhecida: ${tecla}`);
  const maiuscula = tecla.toUpperCase();
  const code = /[0-9]/.test(tecla) ? `Digit${tecla}` : /[a-z]/i.test(tecla) ? `Key${maiuscula}` : tecla === ' ' ? 'Space' : '';
  const vk = /[0-9a-z ]/i.test(tecla) ? maiuscula.charCodeAt(0) : 0;
  return { key: tecla, code, windowsVirtualKeyCode: vk, texto: tecla };
}

export async function entradasFora(pagina) {
  const cdp = await pagina.context().newCDPSession(pagina);
  // Times before the page's origin read as its origin: a test makes its events up to a second in the past.
  await pagina.waitForFunction(() => performance.now() > 1000);
  // The protocol takes times since the epoch; the page's events come relative to its own time origin, and the two
  // clocks differ by a little: one move, stamped and read back, gives the difference.
  const origem = await pagina.evaluate(() => performance.timeOrigin);
  await pagina.evaluate(() => {
    window.__horaDoMovimento = new Promise((ok) => addEventListener('pointermove', (e) => ok(e.timeStamp), { once: true, capture: true }));
  });
  const enviado = Date.now();
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: 1, y: 1, timestamp: enviado / 1000 });
  const lido = await pagina.evaluate(() => window.__horaDoMovimento);
  const diferenca = enviado - (origem + lido);
  const hora = (quando) => (origem + diferenca + quando) / 1000;

  const agora = () => pagina.evaluate(() => performance.now());
  let enviados = [];
  const enviar = (metodo, params) => { enviados.push(cdp.send(metodo, params)); };
  let ondeEsta = { x: 1, y: 1 };
  const mouse = (type, x, y, quando, extra = {}) => {
    ondeEsta = { x, y };
    api.ultima = Math.max(api.ultima, quando);
    enviar('Input.dispatchMouseEvent', { type, x, y, timestamp: hora(quando), ...extra });
  };
  const api = {
    agora,
    // The latest time an action was made at.
    ultima: -Infinity,
    // Down and up of one key, made `quando` and `quando + 8`.
    tecla(tecla, quando, { modificadores = 0 } = {}) {
      const d = descricao(tecla);
      const comum = { key: d.key, code: d.code, windowsVirtualKeyCode: d.windowsVirtualKeyCode, modifiers: modificadores };
      api.ultima = Math.max(api.ultima, quando + 8);
      enviar('Input.dispatchKeyEvent', { type: d.texto ? 'keyDown' : 'rawKeyDown', ...comum, ...(d.texto ? { text: d.texto } : {}), timestamp: hora(quando) });
      enviar('Input.dispatchKeyEvent', { type: 'keyUp', ...comum, timestamp: hora(quando + 8) });
    },
    // Each key of `texto` (or of a list of key names), `intervalo` ms apart from `quando`; gives the time of the last.
    teclas(texto, quando, intervalo = 40) {
      const lista = Array.isArray(texto) ? texto : [...texto];
      for (const [i, t] of lista.entries()) api.tecla(t, quando + i * intervalo);
      return quando + (lista.length - 1) * intervalo;
    },
    pressionar: (x, y, quando, cliques = 1) => mouse('mousePressed', x, y, quando, { button: 'left', buttons: 1, clickCount: cliques }),
    soltar: (x, y, quando, cliques = 1) => mouse('mouseReleased', x, y, quando, { button: 'left', buttons: 0, clickCount: cliques }),
    mover: (x, y, quando, { botao = false } = {}) => mouse('mouseMoved', x, y, quando, botao ? { button: 'left', buttons: 1 } : {}),
    // A click made at `quando` (its release 10 ms later), with the pointer moved there first.
    clicar(x, y, quando, cliques = 1) {
      if (ondeEsta.x !== x || ondeEsta.y !== y) api.mover(x, y, quando - 5);
      api.pressionar(x, y, quando, cliques);
      api.soltar(x, y, quando + 10, cliques);
    },
    async feito() {
      const lista = enviados;
      enviados = [];
      await Promise.all(lista);
    },
  };
  return api;
}
