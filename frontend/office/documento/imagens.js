// The pictures of the open document, drawn on its pages. The editor's layout leaves each inline picture its place
// (its page's skeleton lists it with its position and size) but draws nothing there: that is the job of a drawing
// plug-in the editor's bundle does not carry. After the editor has painted a page, every picture of that page (in
// its body and in its table cells) is drawn into the place the layout gave it, once its image has loaded.

// Decoded images by data address; a picture that fails to load is left out (its place stays empty).
const imagens = new Map();

function imagem(fonte, aoCarregar) {
  let r = imagens.get(fonte);
  if (!r) {
    const el = new Image();
    r = { el, pronta: false };
    el.onload = () => { r.pronta = true; aoCarregar(); };
    el.onerror = () => { imagens.delete(fonte); };
    el.src = fonte;
    imagens.set(fonte, r);
  }
  return r.pronta ? r.el : null;
}

// Every picture of a page and of the table cells in it, with the offset of its box from the page's corner.
function* desenhosDaPagina(pagina, x = 0, y = 0) {
  const ox = x + (pagina.marginLeft || 0);
  const oy = y + (pagina.marginTop || 0);
  for (const d of pagina.skeDrawings?.values() || []) yield { d, x: ox + d.aLeft, y: oy + d.aTop };
  for (const tabela of pagina.skeTables?.values() || []) {
    for (const linha of tabela.rows || []) {
      for (const celula of linha.cells || []) {
        yield* desenhosDaPagina(celula, ox + (tabela.left || 0) + (celula.left || 0), oy + (tabela.top || 0) + (linha.top || 0));
      }
    }
  }
}

// Draws the pictures of document `unidade` (its id) from then on; gives a function that stops it.
export function desenharImagens(servico, IRenderManagerService, idDaUnidade, desenhos) {
  let parar = () => {};
  let tentativas = 0;
  let vivo = true;
  const ligar = () => {
    if (!vivo) return;
    const render = servico(IRenderManagerService).getRenderUnitById(idDaUnidade);
    const doc = render?.mainComponent;
    if (!doc?.pageRender$) {
      // The editor makes its renderer a moment after the document.
      if (tentativas++ < 120) requestAnimationFrame(ligar);
      return;
    }
    const repintar = () => doc.makeDirty(true);
    const s = doc.pageRender$.subscribe(({ page, pageLeft, pageTop, ctx }) => {
      for (const { d, x, y } of desenhosDaPagina(page)) {
        const fonte = desenhos()?.[d.drawingId]?.source;
        if (typeof fonte !== 'string' || !fonte.startsWith('data:image/')) continue;
        const el = imagem(fonte, repintar);
        if (el) ctx.drawImage(el, pageLeft + x, pageTop + y, d.width, d.height);
      }
    });
    parar = () => s.unsubscribe();
    repintar();
  };
  ligar();
  return () => { vivo = false; parar(); };
}
