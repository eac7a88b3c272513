// The document editor's layout, as our glue sees it: what the editor has laid out of the open document (its
// skeleton: pages, lines and the text drawn on each), and a mend to the editor's view of the text while typing.

// The editor's view of the text takes a fast way when a person types inside a paragraph: it puts the new text into
// the paragraph's node at the typed place counted from the node's start. The paragraph right after a table holds
// that table in its node too, so its start is the table's and the text lands away from where it went in the
// document (typed at the end it is drawn on a line of its own, typed inside it in the wrong word), until the page
// is laid out again from scratch. For such a paragraph the view is rebuilt from the document instead, which the
// editor does by itself whenever its fast way declines. `DocumentViewModel`: the editor's class.
export function corrigirDigitacaoAposTabela(DocumentViewModel) {
  const proto = DocumentViewModel?.prototype;
  if (!proto || proto.__qelAposTabela) return;
  const inserir = proto._insertPlainText;
  const apagar = proto._deletePlainText;
  if (typeof inserir !== 'function' || typeof apagar !== 'function' || typeof proto._findParagraphNode !== 'function') {
    console.error('editor de documentos: a vista do texto mudou; a digitação logo depois de uma tabela fica como o editor a faz');
    return;
  }
  const guardaTabela = (vista, de, ate) => (vista._findParagraphNode(de, ate)?.children?.length ?? 0) > 0;
  proto._insertPlainText = function (offset, text) {
    if (guardaTabela(this, offset, offset)) return false;
    return inserir.call(this, offset, text);
  };
  proto._deletePlainText = function (offset, deleteCount) {
    if (guardaTabela(this, offset, offset + deleteCount)) return false;
    return apagar.call(this, offset, deleteCount);
  };
  proto.__qelAposTabela = true;
}

// The editor's skeleton of document `idDaUnidade` (its layout), or null before the editor made one.
export function esqueletoDe(servico, IRenderManagerService, idDaUnidade) {
  const render = servico(IRenderManagerService).getRenderUnitById(idDaUnidade);
  return render?.mainComponent?.getSkeleton?.() ?? null;
}

// The text drawn on each line the editor laid out, page by page: a page's own lines, then those of its tables' cells.
// What a person sees, whatever the document data says.
export function linhasDoEsqueleto(esqueleto) {
  const linhas = [];
  const daPagina = (pagina) => {
    for (const secao of pagina?.sections || []) {
      for (const coluna of secao.columns || []) {
        for (const linha of coluna.lines || []) {
          linhas.push((linha.divides || []).flatMap((d) => d.glyphGroup || []).map((g) => g.content ?? '').join(''));
        }
      }
    }
    for (const tabela of pagina?.skeTables?.values() || []) {
      for (const fila of tabela.rows || []) for (const celula of fila.cells || []) daPagina(celula);
    }
  };
  for (const pagina of esqueleto?.getSkeletonData?.()?.pages || []) daPagina(pagina);
  return linhas;
}
