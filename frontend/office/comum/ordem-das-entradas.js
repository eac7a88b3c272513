// The keys and the clicks reach the page in the order the person made them.
//
// The web engine hands the page key events and mouse events through two queues of its own, each sending its next
// event only once the page has taken the last one. While the page is busy (a sheet of 100,000 rows at each key, a
// long document being laid out, a loaded machine) one queue falls behind the other, and the page got them out of
// order: keys typed before a click came after it (2468 typed into a cell, then a click on the next cell: the cell
// kept 24, and 68 went into the next one; a number, Enter and a click on the ribbon: the last digit and the Enter
// came after the click, the cell kept 424), and keys typed right after a click came between its press and its
// release (and went where the caret was before the click). Each key and mouse event carries the time the person
// made it (`timeStamp`, the display server's time of the key or the button), whichever queue brought it; the page
// puts them back in that order, for every editor and its bars:
//
// - A press that comes while keys made before it may still be on their way (a key came less than JANELA_MS before the
//   press was made, or a key is still down, or the press itself came ATRASO_DA_PRESSAO_MS or more after it was made:
//   the page was behind, and every key typed meanwhile may still be in its queue) is held: nothing of the page sees it,
//   nor what the mouse does after it (moves, the release, the click), and the focus stays where the keys go. Once those
//   keys are in (a key made after the press comes: the queue of keys brings them in order; or no key has come for a
//   silence, with the page free to take one), the press and what followed it are given to the page again, copies with
//   the same times, to what is then under the pointer, with the mouse events, the click and the focus the engine would
//   have given. A press made after it comes no sooner after it than the person made it, up to a second (the page's own
//   work after a click, a cell committed, comes before the next click, as it did for the person: the name box takes no
//   click while a cell is being typed into).
// - A key made after a press that comes before the press's release (a click, not a drag) finishes that click first:
//   the release and the click are given where the button went down, and the real ones are dropped when they come.

// A key that came this long before a press was made may have keys behind it: the queue of keys sends the next one
// once the page has taken the last, a trip to the app and back that a loaded machine can stretch to some hundreds
// of milliseconds.
export const JANELA_MS = 500;
// A press that reaches the page this long after it was made found the page behind: the keys made before it may all
// still be in their queue, the first of them too (a number typed into a cell after a pause, then a click on the next
// cell: no key had come for a long while, and the press was given before the whole number, which went into the
// next cell). A press that comes sooner found the page at most a moment behind, and a key made before it came
// first (the engine sent it first), unless the queue of keys was waiting for the page to take the key before it,
// which then came less than JANELA_MS before; a click on a page not behind is given at once.
export const ATRASO_DA_PRESSAO_MS = 100;
// Held keys come one such trip after another while the page is free: this long without one, none is on its way.
export const SILENCIO_MS = 120;
// On a loaded machine a trip outlasts that (the app's process waits its turn for a processor between two keys): the
// trips are measured, as the time between two key events of which the second was made before the first came (it
// waited in the queue), and the silence waited for is a trip and a half of the longest of the last few seconds', up
// to this much.
const SILENCIO_MAX_MS = 1000;
const VIAGEM_LEMBRADA_MS = 5000;
// A timer that fires this much later than asked found the page busy: a key may have come meanwhile and not yet been
// taken, so the page is given another short moment.
const ATRASO_MS = 40;
const OUTRA_OLHADA_MS = 20;
// A held press is given no sooner after the held press given before it than the person made it after that one, up to
// this much: the page's own work after a click (a cell committed) comes before the next click; a click made longer
// after the last found that work done.
const DISTANCIA_MAX_MS = 1000;
// A key held down longer than this with no other key (its release went to another window) is not waited for.
const TECLA_PRESA_MS = 1500;
// A press whose pointer moved this far is a drag (a selection being drawn), not a click.
const ARRASTO_PX = 3;
// Two clicks this close in time and place are a double click (the engine's measures).
const CLIQUE_DUPLO_MS = 500;
const CLIQUE_DUPLO_PX = 4;

const MODIFICADORES = new Set([
  'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock', 'CapsLock', 'NumLock',
  'ScrollLock', 'Symbol', 'SymbolLock',
]);
const DO_TECLADO = ['keydown', 'keypress', 'keyup', 'beforeinput', 'input', 'compositionstart', 'compositionupdate', 'compositionend'];
// Only these carry the time the key was made; an input event is stamped when the page makes it.
const TECLAS = new Set(['keydown', 'keypress', 'keyup']);
// What the engine makes of the pointer events (the mouse's own events, clicks): while a press is held they are
// dropped, and made again from the pointer events when it is given.
const FEITOS_DO_PONTEIRO = new Set(['mousedown', 'mousemove', 'mouseup', 'click', 'dblclick', 'auxclick']);
const DO_MOUSE = ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'contextmenu', ...FEITOS_DO_PONTEIRO];
const DO_PONTEIRO = { pointerdown: 'mousedown', pointermove: 'mousemove', pointerup: 'mouseup' };
const FOCAVEL = 'a[href], area[href], button, input, select, textarea, iframe, summary, [tabindex], [contenteditable]:not([contenteditable="false"])';

// The page's clock, the one its events are stamped by. The wait for the keys counts in the engine's own time (its
// task scheduler where it has one): it is a measure of how the engine hands its events over, and must end whatever
// clock the page's timers are given (a test's paused clock would hold a press for ever).
const agora = () => performance.now();
const esperarDeVerdade = typeof globalThis.scheduler?.postTask === 'function'
  ? (fazer, ms) => {
    const corte = new AbortController();
    globalThis.scheduler.postTask(fazer, { delay: ms, signal: corte.signal }).catch(() => {});
    return () => corte.abort();
  }
  : (fazer, ms) => {
    const t = setTimeout(fazer, ms);
    return () => clearTimeout(t);
  };

let ultimaTecla = -Infinity;   // when the page last took a key event (or the input of a key down)
const abaixo = new Map();      // code -> page time, of the keys down whose release has not come
let retencao = null;           // the press held and what followed it: {feita, eventos, cancelar, pedido, espera,
                               // naoAntes, porTeclas}
let clique = null;             // {evento, alvo, moveu, cancelada}: a press given to the page whose release has not come
let descartar = false;         // a click was finished here: its real release and click are dropped
let ultimoClique = null;       // {t, x, y, n}: the last click given here, to count a double click
let ultimaDada = null;         // {feita, quando}: the last held press given, when it was made and when it was given
// The page's clock minus the events' (their times come from the display server): the least of (arrival - timeStamp)
// over the input events seen, the one that came soonest after it was made.
let diferencaDeRelogio = Infinity;
let chegadaDaUltimaTecla = -Infinity;  // page time the last key event (down or up) came
const viagens = [];                    // {quando, ms}: the key queue's trips measured lately

function anotarChegada(e) {
  diferencaDeRelogio = Math.min(diferencaDeRelogio, agora() - e.timeStamp);
}

function anotarViagem(e) {
  const chegou = agora();
  if (e.timeStamp + diferencaDeRelogio < chegadaDaUltimaTecla) viagens.push({ quando: chegou, ms: chegou - chegadaDaUltimaTecla });
  chegadaDaUltimaTecla = chegou;
  while (viagens.length && chegou - viagens[0].quando > VIAGEM_LEMBRADA_MS) viagens.shift();
}

function silencio() {
  const t = agora();
  let maior = 0;
  for (const v of viagens) if (t - v.quando <= VIAGEM_LEMBRADA_MS) maior = Math.max(maior, v.ms);
  return Math.min(SILENCIO_MAX_MS, Math.max(SILENCIO_MS, 1.5 * maior));
}

// Whether press `e` came late: from when it was made to when the page takes it, beyond the least time seen.
const veioAtrasada = (e) => agora() - e.timeStamp - diferencaDeRelogio >= ATRASO_DA_PRESSAO_MS;

const ehMouse = (e) => !e.pointerType || e.pointerType === 'mouse' || e.pointerType === 'pen';
const movido = (a, b) => Math.hypot(b.clientX - a.clientX, b.clientY - a.clientY) >= ARRASTO_PX;

function anotarTecla(e) {
  if (!e.isTrusted || (!TECLAS.has(e.type) && !abaixo.size)) return;
  ultimaTecla = agora();
  if (!TECLAS.has(e.type) || MODIFICADORES.has(e.key)) return;
  if (e.type === 'keydown') abaixo.set(e.code || e.key, ultimaTecla);
  else if (e.type === 'keyup') abaixo.delete(e.code || e.key);
}

function teclaAbaixo() {
  const t = agora();
  for (const [codigo, desde] of abaixo) if (t - Math.max(desde, ultimaTecla) > TECLA_PRESA_MS) abaixo.delete(codigo);
  return abaixo.size > 0;
}

// A copy of a pointer event, with the time the person made it; `mudar` changes some of its fields (its type among
// them), `comoMouse` makes it a mouse event (what the engine gives after each pointer event of a mouse, and clicks).
function copia(e, mudar = {}, comoMouse = false) {
  const ponteiro = !comoMouse && typeof PointerEvent === 'function' && e instanceof PointerEvent;
  const iniciar = {
    bubbles: true, cancelable: true, composed: true, view: window, detail: e.detail,
    screenX: e.screenX, screenY: e.screenY, clientX: e.clientX, clientY: e.clientY, button: e.button, buttons: e.buttons,
    ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey, relatedTarget: e.relatedTarget,
    movementX: e.movementX, movementY: e.movementY,
  };
  if (ponteiro) {
    Object.assign(iniciar, {
      pointerId: e.pointerId, width: e.width, height: e.height, pressure: e.pressure, tangentialPressure: e.tangentialPressure,
      tiltX: e.tiltX, tiltY: e.tiltY, twist: e.twist, pointerType: e.pointerType, isPrimary: e.isPrimary,
    });
  }
  Object.assign(iniciar, mudar);
  const c = new (ponteiro ? PointerEvent : MouseEvent)(mudar.type || e.type, iniciar);
  Object.defineProperty(c, 'timeStamp', { value: e.timeStamp });
  return c;
}

function sobOPonteiro(e, antes) {
  return document.elementFromPoint(e.clientX, e.clientY) || (antes && antes.isConnected ? antes : document.body);
}

// The element a click goes to: the nearest one holding both where the button went down and where it came up.
function comum(a, b) {
  for (let el = a; el; el = el.parentElement) if (el.contains(b)) return el;
  return b;
}

// The press moves the focus as the engine would: to the nearest element that takes it, or away from where it was.
function focarComoAPressao(alvo) {
  const focavel = alvo instanceof Element ? alvo.closest(FOCAVEL) : null;
  if (focavel && !focavel.disabled) focavel.focus({ preventScroll: true });
  else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
}

// The click that ends a press released on `alvo` (its release `e`), the double click after a second one close by.
function darClique(e, alvo) {
  if (e.button !== 0) {
    alvo.dispatchEvent(copia(e, { type: 'auxclick', buttons: 0, detail: 1 }, true));
    return;
  }
  const u = ultimoClique;
  const n = u && e.timeStamp - u.t <= CLIQUE_DUPLO_MS && Math.hypot(e.clientX - u.x, e.clientY - u.y) <= CLIQUE_DUPLO_PX ? u.n + 1 : 1;
  ultimoClique = { t: e.timeStamp, x: e.clientX, y: e.clientY, n };
  alvo.dispatchEvent(copia(e, { type: 'click', buttons: 0, detail: n }, true));
  if (n === 2) alvo.dispatchEvent(copia(e, { type: 'dblclick', buttons: 0, detail: 2 }, true));
}

// Gives the held press to the page, with what followed it up to the next press, each to what is now where it happened,
// with the mouse events and clicks the engine makes of them (it made none of the held ones: they were cancelled). A
// next press stays held, for the keys made before it: it goes in a turn of its own (what the page does after a click,
// in its own time, comes before the next one).
function darRetidos() {
  const { eventos, cancelar } = retencao;
  cancelar?.();
  const proxima = eventos.findIndex((e, i) => i > 0 && e.type === 'pointerdown');
  const porTeclas = retencao.porTeclas;
  retencao = null;
  // A press held only to keep its distance from the one before passes no delay on to the next.
  if (porTeclas) ultimaDada = { feita: eventos[0].timeStamp, quando: agora() };
  if (proxima > 0) {
    reter(eventos[proxima], true);
    retencao.eventos.push(...eventos.slice(proxima + 1));
  }
  let pressao = null; // {alvo, cancelada} of the press under way
  for (const e of proxima > 0 ? eventos.slice(0, proxima) : eventos) {
    let alvo;
    if (e.type === 'pointerdown') alvo = sobOPonteiro(e, e.target);
    else if (pressao && e.pointerId !== undefined && pressao.alvo.hasPointerCapture?.(e.pointerId)) alvo = pressao.alvo;
    else alvo = sobOPonteiro(e, e.target);
    const seguiu = alvo.dispatchEvent(copia(e));
    if (e.type === 'pointerdown') pressao = { alvo, cancelada: !seguiu };
    // A press the page cancels gets no mouse events of its own until its release (the engine's rule), only its click.
    const doMouse = DO_PONTEIRO[e.type];
    const mouseSeguiu = doMouse && !pressao?.cancelada ? alvo.dispatchEvent(copia(e, { type: doMouse }, true)) : false;
    if (e.type === 'pointerdown') {
      clique = e.button === 0 ? { evento: e, alvo, moveu: false, cancelada: pressao.cancelada } : null;
      if (mouseSeguiu) focarComoAPressao(alvo);
    } else if (e.type === 'pointermove') {
      if (clique && movido(clique.evento, e)) clique.moveu = true;
    } else if (e.type === 'pointerup') {
      if (pressao) darClique(e, comum(pressao.alvo, alvo));
      pressao = null;
      clique = null;
    } else if (e.type === 'pointercancel') {
      pressao = null;
      clique = null;
    }
  }
}

// Once no key has come for the silence (every key taken waits for it anew) and none is down, with the page free all
// that time, the held press goes; never sooner after the press given before it than the person made it after that
// one (what the page does after a click, in its own time, comes before the next).
function olhar() {
  if (!retencao) return;
  const t = agora();
  const atrasado = t - retencao.pedido > retencao.espera + ATRASO_MS;
  if (teclaAbaixo()) esperar(silencio());
  else if (atrasado) esperar(OUTRA_OLHADA_MS);
  else if (t < retencao.naoAntes) esperar(retencao.naoAntes - t);
  else darRetidos();
}

// When press `e` may be given at the soonest: as long after the held press given before it as the person made it
// after that one, up to DISTANCIA_MAX_MS (without a bound, a press given late passed its delay on to every press
// after it: once a loaded moment had held a press for seconds, every later click waited as long on a free page).
const naoAntesDe = (e) => (ultimaDada && e.timeStamp >= ultimaDada.feita
  ? ultimaDada.quando + Math.min(e.timeStamp - ultimaDada.feita, DISTANCIA_MAX_MS) : 0);

// Starts holding press `e`: for the keys made before it that may be on their way (`porTeclas`), or only to keep its
// distance from the held press given before it.
function reter(e, porTeclas) {
  retencao = { feita: e.timeStamp, eventos: [e], cancelar: null, pedido: 0, espera: 0, naoAntes: naoAntesDe(e), porTeclas };
  esperar(silencio());
}

function esperar(ms) {
  retencao.cancelar?.();
  retencao.pedido = agora();
  retencao.espera = ms;
  retencao.cancelar = esperarDeVerdade(olhar, ms);
}

function engolir(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

// The click under way is finished where the button went down, before a key made after it.
function terminarClique() {
  const { evento: e, alvo, cancelada } = clique;
  clique = null;
  alvo.dispatchEvent(copia(e, { type: 'pointerup', buttons: 0 }));
  if (!(cancelada ?? e.defaultPrevented)) alvo.dispatchEvent(copia(e, { type: 'mouseup', buttons: 0 }, true));
  darClique(e, alvo);
  descartar = true;
}

function aoTeclar(e) {
  if (e.isTrusted && TECLAS.has(e.type)) {
    anotarChegada(e);
    if (e.type !== 'keypress') anotarViagem(e);
    // Everything made before this key is in: the held presses made before it go first.
    while (retencao && e.timeStamp >= retencao.feita) darRetidos();
    if (clique && !clique.moveu && e.timeStamp >= clique.evento.timeStamp) terminarClique();
  } else if (e.isTrusted && e.type === 'beforeinput' && !retencao && clique && !clique.moveu) {
    // Text that comes with no key event of its own (an input method's) is made after the press it meets.
    terminarClique();
  }
  anotarTecla(e);
  if (retencao && e.isTrusted) esperar(silencio());
}

function aoMouse(e) {
  if (!e.isTrusted || !ehMouse(e)) return;
  anotarChegada(e);
  if (e.type === 'pointerdown') {
    descartar = false;
    const porTeclas = teclaAbaixo() || e.timeStamp - ultimaTecla < JANELA_MS || veioAtrasada(e);
    if (!retencao && !porTeclas && agora() >= naoAntesDe(e)) {
      clique = e.button === 0 ? { evento: e, alvo: e.target, moveu: false, cancelada: null } : null;
      return;
    }
    engolir(e);
    if (retencao) retencao.eventos.push(e);
    else reter(e, porTeclas);
    return;
  }
  if (retencao) {
    engolir(e);
    if (!FEITOS_DO_PONTEIRO.has(e.type)) retencao.eventos.push(e);
    return;
  }
  if (descartar && e.type !== 'pointermove' && e.type !== 'mousemove' && e.type !== 'contextmenu') {
    // The real release of a click finished before a key: it has been given already.
    engolir(e);
    return;
  }
  if (e.type === 'click' && e.button === 0) ultimoClique = { t: e.timeStamp, x: e.clientX, y: e.clientY, n: e.detail || 1 };
  if (!clique) return;
  if (e.type === 'pointermove' && movido(clique.evento, e)) clique.moveu = true;
  else if (e.type === 'pointerup' || e.type === 'pointercancel') clique = null;
}

// The first listeners of the page (this module loads before any other of the office page's), on the window and in
// the capture phase: before the page's shortcuts and the editors see a key or a press.
for (const tipo of DO_TECLADO) {
  window.addEventListener(tipo, aoTeclar, true);
  // Once the page has handled it: the next key of the queue comes a trip after this.
  window.addEventListener(tipo, (e) => {
    if (!e.isTrusted || (!TECLAS.has(e.type) && !abaixo.size)) return;
    ultimaTecla = agora();
    if (retencao) esperar(silencio());
  });
}
for (const tipo of DO_MOUSE) window.addEventListener(tipo, aoMouse, true);
window.addEventListener('blur', () => abaixo.clear());
