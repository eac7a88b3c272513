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

// Each line the editor laid out, page by page: a page's own lines, then those of its tables' cells.
function cadaLinha(esqueleto, fazer) {
  const daPagina = (pagina) => {
    for (const secao of pagina?.sections || []) {
      for (const coluna of secao.columns || []) for (const linha of coluna.lines || []) fazer(linha);
    }
    for (const tabela of pagina?.skeTables?.values() || []) {
      for (const fila of tabela.rows || []) for (const celula of fila.cells || []) daPagina(celula);
    }
  };
  for (const pagina of esqueleto?.getSkeletonData?.()?.pages || []) daPagina(pagina);
}

// The text drawn on each line the editor laid out (what a person sees, whatever the document data says).
export function linhasDoEsqueleto(esqueleto) {
  const linhas = [];
  cadaLinha(esqueleto, (linha) => {
    linhas.push((linha.divides || []).flatMap((d) => d.glyphGroup || []).map((g) => g.content ?? '').join(''));
  });
  return linhas;
}

// Where each line's glyphs are drawn, in the lines' order above: {texto (the glyphs' text in the order of the
// document), largura (the line's width), glifos: [{c (a glyph's text), x (its left edge from the line's start), w
// (its width)}], in the order of the document}.
export function glifosDoEsqueleto(esqueleto) {
  const linhas = [];
  cadaLinha(esqueleto, (linha) => {
    const divisoes = linha.divides || [];
    const glifos = divisoes.flatMap((d) => (d.glyphGroup || []).map((g) => ({
      c: g.content ?? '', x: (d.left || 0) + (d.paddingLeft || 0) + (g.left || 0), w: g.width || 0,
    })));
    const largura = Math.max(0, ...divisoes.map((d) => (d.left || 0) + (d.width || 0)));
    linhas.push({ texto: glifos.map((g) => g.c).join(''), largura, glifos });
  });
  return linhas;
}

// A pause for long work: every FATIA_MS of work it waits for the page's next turn, so the page draws and answers
// input between slices.
const FATIA_MS = 30;
export function pausaDaPagina() {
  let desde = performance.now();
  return async () => {
    if (performance.now() - desde < FATIA_MS) return;
    await new Promise((ok) => setTimeout(ok, 0));
    desde = performance.now();
  };
}

// How often the progress of the editor's layout is looked at.
const OLHAR_LEIAUTE_MS = 200;

// How long the veil waits for the editor to make a skeleton of the document it was given, before it goes anyway.
const ESPERA_DO_ESQUELETO_MS = 30000;

// The opening's progress, over the editor area `alvo`: the share of the file read and imported, then the pages being
// laid out. Once the editor has drawn the first pages the document is shown, and a small band in the corner says how
// far the layout of the rest has got, until it is done. `esqueleto()` gives the editor's skeleton of the document,
// `aberto()` whether it is still the one open (another file opened since ends the progress of this one).
export function mostrarProgresso(alvo) {
  const caixa = document.createElement('div');
  caixa.className = 'qel-documento-abrindo';
  caixa.setAttribute('role', 'status');
  caixa.style.cssText = 'position:absolute;inset:0;z-index:30;display:flex;align-items:center;justify-content:center;'
    + 'background:color-mix(in srgb, var(--fundo, #fff) 82%, transparent);color:var(--texto, #1b1d21);'
    + 'font:14px system-ui,sans-serif';
  const texto = document.createElement('div');
  texto.textContent = 'Abrindo o documento…';
  caixa.append(texto);
  if (alvo && getComputedStyle(alvo).position === 'static') alvo.style.position = 'relative';
  (alvo || document.body).append(caixa);
  let relogio = null;
  const fechar = () => {
    clearInterval(relogio);
    caixa.remove();
  };
  return {
    parte: (f) => { texto.textContent = `Abrindo o documento… ${Math.floor(Math.max(0, Math.min(1, f)) * 100)}%`; },
    // Follows the layout: the veil goes once the first page is drawn; gives a promise settled then.
    paginas: (esqueleto, aberto = () => true) => new Promise((pronto) => {
      texto.textContent = 'Montando as páginas…';
      let mostrado = false;
      const desde = performance.now();
      const olhar = () => {
        const atual = aberto();
        const sk = atual ? esqueleto() : null;
        const paginas = sk?.getSkeletonData?.()?.pages || [];
        // The editor makes the skeleton a moment after it is given the document (on a busy machine, after this first
        // look): until then the layout has not begun, it is not done.
        const feito = !atual || (sk ? !!sk.hasCompleteLayout?.() : performance.now() - desde > ESPERA_DO_ESQUELETO_MS);
        if (!mostrado && (feito || paginas.some((p) => !p.isLayoutPlaceholder))) {
          mostrado = true;
          // From here on the document is there to read and edit: the band only tells.
          caixa.style.cssText = 'position:absolute;right:16px;bottom:12px;z-index:30;pointer-events:none;padding:6px 12px;'
            + 'border-radius:8px;background:var(--superficie, #fff);color:var(--texto, #1b1d21);'
            + 'border:1px solid var(--borda, #dcdfe4);box-shadow:0 1px 4px #0003;font:13px system-ui,sans-serif';
          pronto();
        }
        if (feito) { fechar(); return; }
        const p = sk?.getLayoutProgress?.();
        const f = p && p.totalBlockCount > 0 ? p.processedBlockCount / p.totalBlockCount : null;
        texto.textContent = f === null ? 'Montando as páginas…' : `Montando as páginas… ${Math.min(99, Math.floor(f * 100))}%`;
      };
      relogio = setInterval(olhar, OLHAR_LEIAUTE_MS);
      olhar();
    }),
    fechar,
  };
}
