// The slide fitted to the editor: the slide editor draws its slide at one pixel per pixel in the middle of a fixed
// 1500 x 1000 scene, so a window narrower than that cut the slide's right part off, and a slide taller or wider
// than the space left by the slide list and the bars never fitted at all. Here the scene is made exactly as large
// as the canvas at the scale that fits the whole slide with a margin, and the slide is put in its middle; this is
// done again whenever the canvas changes size (the window, the page's bars).
//
// The canvas is sized here as well: the editor's own watch of its container waits for an idle moment through a
// call the web engine users run (WebKitGTK) does not have, so without this the canvas kept its first size there.

// Space kept between the slide and the canvas's edges, in CSS pixels.
export const MARGEM_PX = 24;
// Never drawn smaller than this (a slide in a canvas a few pixels wide).
const ESCALA_MINIMA = 0.05;

// How a slide of `slide` {largura, altura} fits in a canvas of `tela` {largura, altura}: the scale, the scene's
// size in slide pixels (the canvas at that scale) and where the slide's top-left corner goes in the scene.
export function enquadrar(tela, slide, margem = MARGEM_PX) {
  const livreX = Math.max(1, tela.largura - 2 * margem);
  const livreY = Math.max(1, tela.altura - 2 * margem);
  const escala = Math.max(ESCALA_MINIMA, Math.min(livreX / slide.largura, livreY / slide.altura));
  const cena = { largura: tela.largura / escala, altura: tela.altura / escala };
  return {
    escala, cena,
    slide: { left: (cena.largura - slide.largura) / 2, top: (cena.altura - slide.altura) / 2 },
  };
}

// The editor's view name for its main scene's scrolling viewport.
const VISTA_PRINCIPAL = '__mainView__';

// Keeps the slide of `editor` (criarEditorApresentacao's result) fitted. Gives { encaixar, encaixado, dispose }:
// encaixar() fits it now (nothing when the editor has not drawn yet); encaixado() says whether it is fitted to the
// canvas's present size.
export function ligarEncaixe(editor, pacote) {
  const renders = editor.injetor.get(pacote.IRenderManagerService);
  const unidade = editor.apresentacao.getUnitId();
  let desligado = false;
  let quadro = 0;
  let escutaDoMotor = null;
  let observador = null;

  // The render's scene, slide and engine, and how the slide fits the engine's present size; null before the
  // editor has drawn.
  function medida() {
    const render = renders.getRenderById(unidade);
    const slide = render?.mainComponent;
    const { scene: cena, engine: motor } = render ?? {};
    if (!slide || !cena || !motor || !motor.width || !motor.height) return null;
    const q = enquadrar({ largura: motor.width, altura: motor.height }, { largura: slide.width, altura: slide.height });
    return { cena, slide, motor, q };
  }

  function encaixar() {
    const m = medida();
    if (!m) return false;
    const { cena, slide, q } = m;
    cena.transformByState({ width: q.cena.largura, height: q.cena.altura, scaleX: q.escala, scaleY: q.escala });
    slide.translate(q.slide.left, q.slide.top);
    cena.getViewport(VISTA_PRINCIPAL)?.scrollToViewportPos({ viewportScrollX: 0, viewportScrollY: 0 });
    return true;
  }

  // Whether the slide is drawn as encaixar() would draw it now, in a canvas as large as its container.
  function encaixado() {
    const m = medida();
    if (!m) return false;
    const { cena, motor, q } = m;
    const recipiente = motor.getCanvasElement().parentElement;
    if (recipiente && (Math.abs(recipiente.clientWidth - motor.width) > 1 || Math.abs(recipiente.clientHeight - motor.height) > 1)) return false;
    return Math.abs(cena.scaleX - q.escala) < 1e-6 && Math.abs(cena.scaleY - q.escala) < 1e-6;
  }

  // After the editor's own handling of a change (it centres its scene once, on the first size it gets).
  function depois() {
    if (desligado || quadro) return;
    quadro = requestAnimationFrame(() => {
      quadro = 0;
      if (!desligado) encaixar();
    });
  }

  // The render appears once the editor has drawn its first frame.
  function ligar() {
    if (desligado) return;
    const render = renders.getRenderById(unidade);
    if (!render?.mainComponent || !render.engine) {
      quadro = requestAnimationFrame(() => { quadro = 0; ligar(); });
      return;
    }
    const motor = render.engine;
    escutaDoMotor = motor.onTransformChange$.subscribeEvent(depois);
    const recipiente = motor.getCanvasElement().parentElement;
    if (recipiente && typeof ResizeObserver === 'function') {
      observador = new ResizeObserver(() => {
        motor.resize();
        depois();
      });
      observador.observe(recipiente);
    }
    motor.resize();
    encaixar();
  }
  ligar();

  return {
    encaixar,
    encaixado,
    dispose() {
      desligado = true;
      if (quadro) cancelAnimationFrame(quadro);
      escutaDoMotor?.unsubscribe();
      observador?.disconnect();
    },
  };
}
