// Typing into a slide's text box. On a double-click the slide editor hides the box and means to open its own text
// editor over it, but in the line we bundle nothing ever registers that editor: the box went blank, the keys went
// nowhere, and ending the edit wrote the box back bold. Here a plain text field of the page takes the box's place
// instead, over the same spot and in the same type; what is typed goes into the drawing and into the slide's data
// when the field is left (a click elsewhere, Escape, or saving), and the editor's own end of an edit no longer
// touches the text.
import { documentoDoTexto } from './dados.js';

// The slide editor's text sizes are points; the page draws 96 pixels per inch.
const PIXELS_POR_PONTO = 96 / 72;
const ALTURA_DA_LINHA = 1.2;

// Where the box is on the page, in CSS pixels of the viewport, from the editor's own account of it: the box in the
// slide's coordinates, the slide's offset in the canvas (its scroll taken off), and the canvas on the page.
export function retanguloNaTela(estadoEdicao, canvas, escala = 1) {
  const { position: p, slideCardOffset: o } = estadoEdicao;
  const r = canvas.getBoundingClientRect();
  // The canvas may be drawn at another size than its layout box (its backing store follows the device pixels).
  const css = Number.parseFloat(canvas.style.width) || r.width;
  const k = (r.width / css) * escala;
  return {
    left: r.left + (o.left + p.startX) * k,
    top: r.top + (o.top + p.startY) * k,
    width: Math.max(40, (p.endX - p.startX) * k),
    height: Math.max(16, (p.endY - p.startY) * k),
    escala: k,
  };
}

// Installs the field on `editor` (criarEditorApresentacao's result). `lerElemento(oKey)` gives the element's data
// (its richText), `aoEscrever` is called after a text was written. Gives { terminar, dispose }: terminar() writes
// what is in an open field now (before saving).
export function ligarEdicaoDeTexto(editor, pacote, { lerElemento, aoEscrever = () => {} } = {}) {
  const injetor = editor.injetor;
  const ponte = injetor.get(pacote.ISlideEditorBridgeService);
  const comandos = injetor.get(pacote.ICommandService);
  const idAtualizar = pacote.UpdateSlideElementOperation.id;
  let aberta = null;  // { campo, objeto, oKey, unitId, original }
  let escrevendo = false;

  // The editor's end of an edit rewrites the box's text style from what its own editor would have held (always
  // bold); its editor never runs, so nothing of that rewrite is kept. Our own writes pass through.
  const filtro = comandos.beforeCommandExecuted((info) => {
    if (escrevendo || info.id !== idAtualizar) return;
    const props = info.params && info.params.props;
    if (props && 'richText' in props) delete props.richText;
  });

  function escrever(estado) {
    const { campo, objeto, oKey, unitId, original } = estado;
    const texto = campo.value;
    objeto.show();
    if (texto === original) return;
    const anterior = objeto.documentData;
    objeto.setProps({ documentData: documentoDoTexto(texto, anterior?.body?.textRuns?.[0]?.ts) });
    objeto.refreshDocumentByDocData();
    objeto.resizeToContentSize();
    objeto.makeDirty(true);
    // From now on the box holds a plain text: a document it had (several lines) would outlive an emptied text.
    const elemento = lerElemento(oKey);
    if (elemento && elemento.richText) delete elemento.richText.rich;
    escrevendo = true;
    try {
      comandos.syncExecuteCommand(idAtualizar, { unitId, oKey, props: { richText: { text: texto } } });
    } finally {
      escrevendo = false;
    }
    // The slide's picture in the list beside it is drawn again from the slide.
    comandos.executeCommand(pacote.SetSlidePageThumbOperation.id, { unitId }).catch(() => {});
    aoEscrever(oKey, texto);
  }

  function terminar() {
    const estado = aberta;
    if (!estado) return;
    aberta = null;
    estado.campo.remove();
    escrever(estado);
  }

  function abrir() {
    terminar();
    const rect = ponte.getEditorRect();
    const estadoEdicao = ponte.getEditRectState();
    const objeto = rect && rect.richTextObj;
    if (!objeto || !estadoEdicao) return;
    const canvas = rect.engine.getCanvasElement();
    const elemento = lerElemento(objeto.oKey);
    const rt = (elemento && elemento.richText) || {};
    const original = typeof rt.text === 'string' ? rt.text : objeto.text.replace(/\r/g, '\n');
    const escala = (rect.scene && typeof rect.scene.getAncestorScale === 'function' && rect.scene.getAncestorScale().scaleX) || 1;
    const r = retanguloNaTela(estadoEdicao, canvas, escala);
    const campo = document.createElement('textarea');
    campo.className = 'texto-slide';
    campo.spellcheck = true;
    campo.value = original;
    campo.setAttribute('aria-label', 'Texto da caixa');
    const tamanho = (rt.fs || 18) * PIXELS_POR_PONTO * r.escala;
    Object.assign(campo.style, {
      left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, minHeight: `${r.height}px`,
      fontSize: `${tamanho}px`, lineHeight: String(ALTURA_DA_LINHA), fontWeight: rt.bl === 1 ? '700' : '400',
      fontStyle: rt.it === 1 ? 'italic' : 'normal', color: (rt.cl && rt.cl.rgb) || '#1A1A2E',
    });
    if (rt.ff) campo.style.fontFamily = rt.ff;
    const ajustar = () => {
      campo.style.height = 'auto';
      campo.style.height = `${Math.max(r.height, campo.scrollHeight)}px`;
    };
    campo.addEventListener('input', ajustar);
    // Keys stay in the field: Escape ends the edit; nothing else reaches the page's shortcuts but saving.
    campo.addEventListener('keydown', (ev) => {
      if (ev.key === 'Escape') {
        ev.preventDefault();
        terminar();
      }
      if (!((ev.ctrlKey || ev.metaKey) && /^[sop]$/i.test(ev.key))) ev.stopPropagation();
    });
    campo.addEventListener('blur', () => { if (aberta && aberta.campo === campo) terminar(); });
    aberta = { campo, objeto, oKey: objeto.oKey, unitId: rect.unitId, original };
    document.body.append(campo);
    ajustar();
    // The whole text is selected: a box's text is most often a placeholder replaced whole, and an arrow key or a
    // click puts the caret anywhere in it.
    campo.focus();
    campo.select();
  }

  const assinatura = ponte.visible$.subscribe((p) => { if (p && p.visible) abrir(); });
  return {
    terminar,
    dispose() {
      terminar();
      assinatura.unsubscribe();
      filtro.dispose();
    },
  };
}
