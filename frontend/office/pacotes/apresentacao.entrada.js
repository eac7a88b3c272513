// The presentation editor's libraries, bundled into office/pacotes/apresentacao.js (+ apresentacao.css) at build
// time. The slide editor exists only in the 0.15 line of the office suite, whose core differs from the one the
// other editors use, so its whole stack comes from the `univer-slides-*` aliases of that line; the bundler folds
// every copy of one version into one, so the slide plugins and this file share a single core and injector.
// The .pptx reader's zip library and the .pptx writer travel in the same bundle.
import { Univer, UniverInstanceType, ICommandService, CommandType, Tools } from 'univer-slides-core';
import { defaultTheme } from 'univer-slides-themes';
import { UniverRenderEnginePlugin, IRenderManagerService } from 'univer-slides-engine-render';
import { UniverUIPlugin } from 'univer-slides-ui';
import { UniverDocsPlugin } from 'univer-slides-docs';
import { UniverDocsUIPlugin } from 'univer-slides-docs-ui';
import { UniverDrawingPlugin } from 'univer-slides-drawing';
import { UniverSlidesPlugin } from '@univerjs/slides';
import {
  UniverSlidesUIPlugin, ISlideEditorBridgeService, UpdateSlideElementOperation, SetSlidePageThumbOperation, CanvasView,
} from '@univerjs/slides-ui';
// The 0.15 line has no Brazilian Portuguese texts; the newer line's are plain data with the same keys.
import DesignPtBR from '@univerjs/design/locale/pt-BR';
import UIPtBR from '@univerjs/ui/locale/pt-BR';
import DocsUIPtBR from '@univerjs/docs-ui/locale/pt-BR';
import 'univer-slides-design/lib/index.css';
import 'univer-slides-ui/lib/index.css';
import 'univer-slides-docs-ui/lib/index.css';
import '@univerjs/slides-ui/lib/index.css';
import JSZip from 'jszip';
import PptxGenJS from 'pptxgenjs';
import { instalarDesenhoSobDemanda } from '../comum/desenho-sob-demanda.js';

// The editor draws when something changed, instead of asking for every frame while a file is open.
instalarDesenhoSobDemanda();

// The text field over a slide's text box (office/apresentacao/texto.js) and the slide's fit to the canvas
// (office/apresentacao/encaixe.js) speak to the editor through these.
export {
  JSZip, PptxGenJS, CommandType, ICommandService, ISlideEditorBridgeService, UpdateSlideElementOperation,
  SetSlidePageThumbOperation, IRenderManagerService,
};

// The slide editor's own texts, which no Portuguese locale of it carries.
const SlidesUIPtBR = {
  slide: {
    append: 'Novo slide',
    text: { insert: { title: 'Inserir texto' } },
    shape: { insert: { title: 'Inserir forma', rectangle: 'Inserir retângulo', ellipse: 'Inserir elipse' } },
    image: { insert: { title: 'Inserir imagem', float: 'Inserir imagem solta' } },
    popup: { edit: 'Editar', delete: 'Apagar' },
    sidebar: { text: 'Editar texto', shape: 'Editar forma', image: 'Editar imagem' },
    panel: { fill: { title: 'Cor de preenchimento' } },
  },
};

const LOCALIDADE = 'ptBR';

// The slide's render draws the pictures of the slide list again 300 ms after every change of its canvas's size, on
// a timer it never clears. One still pending when the editor goes (a file opened right after the window or the
// canvas changed size) ran on a render whose presentation was gone, and threw. The render's redraw is turned off
// before the editor goes, so such a timer finds nothing to do.
function calarMiniaturas(injetor, unidade) {
  let controlador = null;
  try {
    controlador = injetor.get(CanvasView)._getSlideRenderControllerFromRenderUnit(unidade);
  } catch {
    // The editor never drew: no timer was armed.
  }
  if (controlador) controlador.createThumbs = () => {};
}

// The slide list asks for its pictures after each of its renders, and its first render can come before the slide's
// own render exists (a loaded machine, or a file shown right after another): the view then read a render that was
// not there, and threw. A render draws the list's pictures itself once it is made, so such an early request has
// nothing to do.
const criarMiniaturas = CanvasView.prototype.createThumbs;
CanvasView.prototype.createThumbs = function createThumbs(unidade) {
  if (!this._renderManagerService.getRenderById(unidade)) return;
  criarMiniaturas.call(this, unidade);
};

// A slide editor drawn inside `container` showing `dados` (the editor's slide data). `aoMudar` is called with
// every command the editor runs. Gives { univer, apresentacao, injetor, dispose }.
export function criarEditorApresentacao(container, dados, { escuro = false, aoMudar } = {}) {
  const univer = new Univer({
    theme: defaultTheme,
    darkMode: escuro,
    locale: LOCALIDADE,
    locales: { [LOCALIDADE]: Tools.deepMerge({}, DesignPtBR, UIPtBR, DocsUIPtBR, SlidesUIPtBR) },
  });
  univer.registerPlugin(UniverRenderEnginePlugin);
  univer.registerPlugin(UniverUIPlugin, { container, header: true, footer: false });
  univer.registerPlugin(UniverDocsPlugin);
  univer.registerPlugin(UniverDocsUIPlugin);
  univer.registerPlugin(UniverDrawingPlugin);
  univer.registerPlugin(UniverSlidesPlugin);
  univer.registerPlugin(UniverSlidesUIPlugin);
  const apresentacao = univer.createUnit(UniverInstanceType.UNIVER_SLIDE, dados);
  const injetor = univer.__getInjector();
  const escuta = aoMudar ? injetor.get(ICommandService).onCommandExecuted((c) => aoMudar(c)) : null;
  return {
    univer,
    apresentacao,
    injetor,
    dispose() {
      escuta?.dispose();
      calarMiniaturas(injetor, apresentacao.getUnitId());
      univer.dispose();
    },
  };
}
