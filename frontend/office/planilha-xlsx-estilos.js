// Cell styles between ExcelJS's form (font, fill, alignment, numFmt, border) and the editor's style records
// (bl, it, ul, st, fs, ff, cl, bg, ht, vt, tb, n, bd). Colours are ARGB in the file and "#RRGGBB" in the editor.

export const BORDAS_DO_EXCEL = {
  thin: 1, hair: 2, dotted: 3, dashed: 4, dashDot: 5, dashDotDot: 6, double: 7, medium: 8,
  mediumDashed: 9, mediumDashDot: 10, mediumDashDotDot: 11, slantDashDot: 12, thick: 13,
};
const BORDAS_DO_EDITOR = Object.fromEntries(Object.entries(BORDAS_DO_EXCEL).map(([k, v]) => [v, k]));

const HORIZONTAL_DO_EXCEL = { left: 1, center: 2, right: 3, justify: 4, distributed: 6, fill: 1, centerContinuous: 2 };
const HORIZONTAL_DO_EDITOR = { 1: 'left', 2: 'center', 3: 'right', 4: 'justify', 5: 'justify', 6: 'distributed' };
const VERTICAL_DO_EXCEL = { top: 1, middle: 2, bottom: 3 };
const VERTICAL_DO_EDITOR = { 1: 'top', 2: 'middle', 3: 'bottom' };
const QUEBRAR_TEXTO = 3;
const LADOS = [['top', 't'], ['bottom', 'b'], ['left', 'l'], ['right', 'r']];

// "FF1E8E4A" -> "#1E8E4A"; a colour without ARGB (a theme colour) gives null.
export function corDoArgb(cor) {
  const argb = typeof cor?.argb === 'string' ? cor.argb : '';
  if (/^[0-9a-f]{8}$/i.test(argb)) return '#' + argb.slice(2).toUpperCase();
  if (/^[0-9a-f]{6}$/i.test(argb)) return '#' + argb.toUpperCase();
  return null;
}

// The editor's style record for an ExcelJS cell style, or null when nothing of it is kept.
export function estiloDoExcel(estilo) {
  const s = {};
  const f = estilo?.font;
  if (f) {
    if (f.bold) s.bl = 1;
    if (f.italic) s.it = 1;
    if (f.underline && f.underline !== 'none') s.ul = { s: 1 };
    if (f.strike) s.st = { s: 1 };
    if (typeof f.size === 'number') s.fs = f.size;
    if (typeof f.name === 'string' && f.name) s.ff = f.name;
    const cl = corDoArgb(f.color);
    if (cl) s.cl = { rgb: cl };
  }
  const fill = estilo?.fill;
  if (fill?.type === 'pattern' && fill.pattern && fill.pattern !== 'none') {
    const bg = corDoArgb(fill.fgColor);
    if (bg) s.bg = { rgb: bg };
  }
  const a = estilo?.alignment;
  if (a) {
    if (HORIZONTAL_DO_EXCEL[a.horizontal]) s.ht = HORIZONTAL_DO_EXCEL[a.horizontal];
    if (VERTICAL_DO_EXCEL[a.vertical]) s.vt = VERTICAL_DO_EXCEL[a.vertical];
    if (a.wrapText) s.tb = QUEBRAR_TEXTO;
  }
  if (typeof estilo?.numFmt === 'string' && estilo.numFmt && estilo.numFmt !== 'General') {
    s.n = { pattern: estilo.numFmt === 'mm-dd-yy' ? 'dd/mm/yyyy' : estilo.numFmt };
  }
  const bordas = {};
  for (const [lado, curto] of LADOS) {
    const b = estilo?.border?.[lado];
    const tipo = BORDAS_DO_EXCEL[b?.style];
    if (tipo) bordas[curto] = { s: tipo, cl: { rgb: corDoArgb(b.color) || '#000000' } };
  }
  if (Object.keys(bordas).length) s.bd = bordas;
  return Object.keys(s).length ? s : null;
}

// corHex: the page's colour normaliser ("#RRGGBB" from the forms the editor may hold, else nothing).
function argb(cor, corHex) {
  const hex = corHex(cor?.rgb ?? cor);
  return hex ? { argb: 'FF' + hex.slice(1).toUpperCase() } : null;
}

// The ExcelJS style for an editor style record: {font, fill, alignment, numFmt, border}, only the parts it sets.
export function estiloParaExcel(s, corHex) {
  const saida = {};
  if (!s) return saida;
  const font = {};
  if (s.bl) font.bold = true;
  if (s.it) font.italic = true;
  if (s.ul?.s) font.underline = true;
  if (s.st?.s) font.strike = true;
  if (typeof s.fs === 'number') font.size = s.fs;
  if (typeof s.ff === 'string' && s.ff) font.name = s.ff;
  const cl = s.cl ? argb(s.cl, corHex) : null;
  if (cl) font.color = cl;
  if (Object.keys(font).length) saida.font = font;
  const bg = s.bg ? argb(s.bg, corHex) : null;
  if (bg) saida.fill = { type: 'pattern', pattern: 'solid', fgColor: bg };
  const alignment = {};
  if (HORIZONTAL_DO_EDITOR[s.ht]) alignment.horizontal = HORIZONTAL_DO_EDITOR[s.ht];
  if (VERTICAL_DO_EDITOR[s.vt]) alignment.vertical = VERTICAL_DO_EDITOR[s.vt];
  if (s.tb === QUEBRAR_TEXTO) alignment.wrapText = true;
  if (Object.keys(alignment).length) saida.alignment = alignment;
  if (typeof s.n?.pattern === 'string' && s.n.pattern) saida.numFmt = s.n.pattern;
  const border = {};
  for (const [lado, curto] of LADOS) {
    const b = s.bd?.[curto];
    const estilo = BORDAS_DO_EDITOR[b?.s];
    if (estilo) border[lado] = { style: estilo, color: argb(b.cl, corHex) || { argb: 'FF000000' } };
  }
  if (Object.keys(border).length) saida.border = border;
  return saida;
}
