// Writes a block list (see documento/blocos.js) as a Word file with the docx library, which is passed in (it comes
// with the editor's bundle): an A4 page with 1-inch margins, headings, alignment, spacing, bulleted and numbered
// lists, styled runs, links, tabs, page breaks, pictures and tables.
import { corHex } from '../comum/nucleo.js';
import { ESTILO_NOMEADO, ALINHAMENTO, listaNumerada } from './blocos.js';

// Page sizes in twips (1/1440 inch): A4 is 210 × 297 mm.
const A4 = { largura: 11906, altura: 16838 };
const MARGEM = 1440;
const NUMERADA = 'qel-numerada';
const NIVEIS = 9;
const NIVEL_MAXIMO = 8;
// The library takes picture sizes in pixels at 96 per inch (9,525 EMU each) and keeps fractions; ours are whole pt
// (72 per inch), so a picture is written exactly as large as the editor shows it.
const PX_POR_PT = 96 / 72;

function bytesDoDataUrl(fonte) {
  const m = /^data:image\/(png|jpe?g|gif|bmp);base64,(.*)$/is.exec(String(fonte || ''));
  if (!m) return null;
  const bin = atob(m[2].replace(/\s+/g, ''));
  const bytes = new Uint8Array(bin.length);
  for (let k = 0; k < bin.length; k++) bytes[k] = bin.charCodeAt(k);
  return { tipo: m[1].toLowerCase() === 'jpeg' ? 'jpg' : m[1].toLowerCase(), bytes };
}

// Addresses a link of a new file may point to: the web and e-mail.
const LINK_DE_FORA = /^(https?:|mailto:)/i;

const hex = (c) => (corHex(typeof c === 'object' && c ? c.rgb : c) || '').replace('#', '');

// The writer of Word files over the docx library: gravarDocx(blocos, {cor}) gives the bytes of a block list; `cor`
// is the editor's own text colour (see corDoEditor in documento/editor.js), not written.
export function criarGravador(docx) {
  const { HeadingLevel, AlignmentType } = docx;
  const g = {
    lib: docx,
    corDoEditor: null,
    titulo: {
      [ESTILO_NOMEADO.TITULO]: HeadingLevel.TITLE,
      [ESTILO_NOMEADO.SUBTITULO]: HeadingLevel.HEADING_2,
      [ESTILO_NOMEADO.H1]: HeadingLevel.HEADING_1,
      [ESTILO_NOMEADO.H2]: HeadingLevel.HEADING_2,
      [ESTILO_NOMEADO.H3]: HeadingLevel.HEADING_3,
      [ESTILO_NOMEADO.H4]: HeadingLevel.HEADING_4,
      [ESTILO_NOMEADO.H5]: HeadingLevel.HEADING_5,
    },
    alinha: {
      [ALINHAMENTO.ESQUERDA]: AlignmentType.LEFT,
      [ALINHAMENTO.CENTRO]: AlignmentType.CENTER,
      [ALINHAMENTO.DIREITA]: AlignmentType.RIGHT,
      [ALINHAMENTO.JUSTIFICADO]: AlignmentType.JUSTIFIED,
      [ALINHAMENTO.AMBOS]: AlignmentType.JUSTIFIED,
      [ALINHAMENTO.DISTRIBUIDO]: AlignmentType.DISTRIBUTE,
    },
  };
  return async function gravarDocx(blocos, { cor = null } = {}) {
    g.corDoEditor = cor;
    return documentoDocx(g, blocos);
  };
}

// `g` below: the writer ({lib: the docx library, corDoEditor, titulo and alinha: the editor's heading styles and
// alignments -> the library's}).
function corrida(g, p) {
  const { TextRun, ShadingType } = g.lib;
  const ts = p.estilo || {};
  const op = { text: p.texto };
  if (ts.bl) op.bold = true;
  if (ts.it) op.italics = true;
  if (ts.st?.s) op.strike = true;
  if (ts.ul?.s) op.underline = {};
  if (Number(ts.fs) > 0) op.size = Math.round(Number(ts.fs) * 2);
  if (ts.ff) op.font = String(ts.ff);
  if (hex(ts.cl) && `#${hex(ts.cl)}` !== g.corDoEditor) op.color = hex(ts.cl);
  if (hex(ts.bg)) op.shading = { type: ShadingType.CLEAR, fill: hex(ts.bg), color: 'auto' };
  if (ts.va === 3) op.superScript = true;
  if (ts.va === 2) op.subScript = true;
  return new TextRun(op);
}

// A piece's link as the file holds one: a place in the document ("#name", a bookmark's name), or an address of the
// web or of e-mail; any other address is left as plain text.
function link(p) {
  const alvo = typeof p.link === 'string' ? p.link : '';
  if (/^#[^\s#]+$/.test(alvo)) return { anchor: alvo.slice(1) };
  if (LINK_DE_FORA.test(alvo)) return { link: alvo };
  return null;
}

// Consecutive pieces under the same link go into one hyperlink.
function filhosDoParagrafo(g, pedacos) {
  const { ExternalHyperlink, InternalHyperlink } = g.lib;
  const r = [];
  let grupo = null; // {chave, alvo, filhos} of the hyperlink being filled
  const fechar = () => {
    if (!grupo) return;
    const { alvo, filhos } = grupo;
    r.push(alvo.anchor ? new InternalHyperlink({ anchor: alvo.anchor, children: filhos }) : new ExternalHyperlink({ link: alvo.link, children: filhos }));
    grupo = null;
  };
  for (const p of pedacos || []) {
    const filho = filhoDoPedaco(g, p);
    if (!filho) continue;
    const alvo = link(p);
    const chave = alvo ? JSON.stringify(alvo) : null;
    if (grupo && grupo.chave !== chave) fechar();
    if (chave === null) r.push(filho);
    else if (grupo) grupo.filhos.push(filho);
    else grupo = { chave, alvo, filhos: [filho] };
  }
  fechar();
  return r;
}

function filhoDoPedaco(g, p) {
  const { PageBreak, TextRun, Tab, ImageRun } = g.lib;
  if (p.quebraPagina) return new PageBreak();
  if (p.tab) return new TextRun({ children: [new Tab()] });
  if (p.imagem) {
    const img = bytesDoDataUrl(p.imagem.fonte);
    if (!img) return null;
    return new ImageRun({
      type: img.tipo,
      data: img.bytes,
      transformation: {
        width: Math.max(1, Math.round(Number(p.imagem.w))) * PX_POR_PT,
        height: Math.max(1, Math.round(Number(p.imagem.h))) * PX_POR_PT,
      },
    });
  }
  if (typeof p.texto === 'string' && p.texto) return corrida(g, p);
  return null;
}

function paragrafo(g, b) {
  const { Paragraph } = g.lib;
  const e = b.estilo || {};
  const op = { children: filhosDoParagrafo(g, b.pedacos) };
  if (g.titulo[e.namedStyleType]) op.heading = g.titulo[e.namedStyleType];
  if (g.alinha[e.horizontalAlign]) op.alignment = g.alinha[e.horizontalAlign];
  const espaco = {};
  if (e.lineSpacing > 0 && e.lineSpacing < 10) espaco.line = Math.round(240 * e.lineSpacing);
  if (Number.isFinite(e.spaceAbove?.v)) espaco.before = Math.round(20 * e.spaceAbove.v);
  if (Number.isFinite(e.spaceBelow?.v)) espaco.after = Math.round(20 * e.spaceBelow.v);
  if (Object.keys(espaco).length) op.spacing = espaco;
  if (b.lista) {
    const level = Math.min(Math.max(Number(b.lista.nestingLevel) || 0, 0), NIVEL_MAXIMO);
    if (listaNumerada(b.lista)) op.numbering = { reference: NUMERADA, level };
    else op.bullet = { level };
  }
  return new Paragraph(op);
}

function tabela(g, t) {
  const { Paragraph, Table, TableRow, TableCell, WidthType } = g.lib;
  const colunas = Math.max(1, ...t.linhas.map((l) => l.length));
  const rows = t.linhas.map((linha) => new TableRow({
    children: Array.from({ length: colunas }, (_, k) => {
      const conteudo = linha[k] ? filhosDosBlocos(g, linha[k]) : [];
      return new TableCell({ children: conteudo.length ? conteudo : [new Paragraph({})] });
    }),
  }));
  return new Table({ width: { size: 100, type: WidthType.PERCENTAGE }, rows });
}

// A table is followed by an empty paragraph where Word needs one: at the end of the document or of a cell, and
// between two tables (which would otherwise merge). Before a paragraph it needs none, and adding one there
// would grow the document by an empty line at every save and reopen.
function filhosDosBlocos(g, blocos) {
  const { Paragraph } = g.lib;
  const r = [];
  const presentes = blocos.filter((b) => b.tipo !== 'tabela' || b.linhas.length);
  presentes.forEach((b, k) => {
    if (b.tipo !== 'tabela') {
      r.push(paragrafo(g, b));
      return;
    }
    r.push(tabela(g, b));
    if (k === presentes.length - 1 || presentes[k + 1].tipo === 'tabela') r.push(new Paragraph({}));
  });
  return r;
}

// The .docx bytes of a block list.
async function documentoDocx(g, blocos) {
  const { Document, Packer, LevelFormat, AlignmentType } = g.lib;
  const documento = new Document({
    creator: 'Qel Office',
    numbering: {
      config: [{
        reference: NUMERADA,
        levels: Array.from({ length: NIVEIS }, (_, n) => ({
          level: n,
          format: LevelFormat.DECIMAL,
          text: `%${n + 1}.`,
          alignment: AlignmentType.START,
          style: { paragraph: { indent: { left: 720 * (n + 1), hanging: 360 } } },
        })),
      }],
    },
    sections: [{
      properties: {
        page: {
          size: { width: A4.largura, height: A4.altura },
          margin: { top: MARGEM, right: MARGEM, bottom: MARGEM, left: MARGEM },
        },
      },
      children: filhosDosBlocos(g, blocos),
    }],
  });
  return new Uint8Array(await (await Packer.toBlob(documento)).arrayBuffer());
}
