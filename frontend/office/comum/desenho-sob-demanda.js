// The editors' render engine asks the browser for a frame at every refresh of the screen for as long as a file is
// open, and at each one draws whatever was marked dirty since. An editor nobody touches draws nothing, but the frames
// it asks for still cost: about a third of a processor core in the browser, on a laptop its battery. Here the
// engine's loop rests once a few frames in a row found nothing new to draw, and starts again at the first sign of
// work: a layer marked dirty (every change to what is drawn marks the layers it touches, and the scene draws only
// dirty layers), or someone waiting for the engine's next frame (a wheel's scroll, a caret, a layout step).
//
// The engine's code calls the hooks installed here (frontend/office/pacotes/emendas.mjs): `__qelDesenhoParar(engine)`
// after each frame, which says whether the loop rests now; `__qelDesenhoAcordar(engine)` when a layer of the engine's
// becomes dirty; and `__qelDesenhoPedido(subject, engine)`, which gives the observable of the engine's frames and wakes
// its loop on each new subscriber. Without them the loop runs at every frame, as before.

// Frames in a row with nothing new before the loop rests: the frame that draws a change can itself mark more (a layer
// drawn asks for the one above it), which shows up at the next frame.
const QUADROS_ATE_PARAR = 3;

// Signs of work: an engine's own (a layer of its scenes marked dirty, a new subscriber to its frames) and those
// whose engine is not known (a layer not in a scene yet), which count for every engine. An engine compares them with
// what it saw at its last frame.
let geral = 0;
// The resting engines, held weakly: an editor closed while its engine rests is not kept alive by being here.
const parados = new Set();
const refDe = new WeakMap();

const estadoDe = (motor) => motor.__qelDesenho ?? (motor.__qelDesenho = { sinais: 0, visto: -1, quietos: 0 });

function retomar(motor) {
  const ref = refDe.get(motor);
  if (!ref) return;
  refDe.delete(motor);
  parados.delete(ref);
  // A disposed engine has no render function left, and stays stopped.
  if (motor._renderFrameTasks?.length) motor.startRenderLoop();
}

// A sign of work for `motor` (the engine a layer draws into), or for every engine when it is not known.
function acordar(motor) {
  if (motor) {
    estadoDe(motor).sinais++;
    retomar(motor);
    return;
  }
  geral++;
  for (const ref of [...parados]) {
    const m = ref.deref();
    if (m) retomar(m);
    else parados.delete(ref);
  }
}

function algumaCenaSuja(motor) {
  const cenas = motor.getScenes?.() ?? {};
  for (const chave in cenas) if (cenas[chave]?.isDirty?.()) return true;
  return false;
}

// After a frame of `motor`: whether its loop rests now (it is then woken by the next sign of work).
function parar(motor) {
  const estado = estadoDe(motor);
  const sinais = geral + estado.sinais;
  // A scene can stay dirty across frames without a new mark (a draw put off while a scroll bar is dragged).
  if (estado.visto !== sinais || algumaCenaSuja(motor)) {
    estado.visto = sinais;
    estado.quietos = 0;
    return false;
  }
  if (++estado.quietos < QUADROS_ATE_PARAR) return false;
  estado.quietos = 0;
  const ref = new WeakRef(motor);
  refDe.set(motor, ref);
  parados.add(ref);
  return true;
}

// The observable of `motor`'s frames (from its subject): a new subscriber waits for a frame, so it wakes the loop.
function pedido(sujeito, motor) {
  const observavel = sujeito.asObservable();
  const inscrever = observavel.subscribe.bind(observavel);
  observavel.subscribe = (...args) => {
    const inscricao = inscrever(...args);
    acordar(motor);
    return inscricao;
  };
  return observavel;
}

export function instalarDesenhoSobDemanda(alvo = globalThis) {
  alvo.__qelDesenhoParar = parar;
  alvo.__qelDesenhoAcordar = acordar;
  alvo.__qelDesenhoPedido = pedido;
}
