// The floating charts' pictures on their sheets, for other programs: one picture per chart in the sheet's drawing
// part (the sheet's own, when it has one, beside the pictures and charts already there). Our pictures carry the
// description "qel:grafico", so a later save replaces them and leaves everything else in the drawing as it was.
//
// Files saved by the earlier version of the editor hold its chart pictures without that description (another
// writer made them): a picture anchored at one cell, at the cell and with the size the file's chart list gives a
// chart of that sheet, is that chart's earlier picture and is replaced too.
import { escapar, filhosDaRaiz } from './xml.js';
import { lerRelacoes, textoDasRelacoes, novoId, parteDasRelacoes, alvoRelativo, ultimaPalavra, CONTEUDO } from './pacote.js';

export const MARCA = 'qel:grafico';
// A picture's anchor: the view's default column is 88 px wide and its default row 24 px high; 9,525 EMU a pixel.
const PX_POR_COLUNA = 88;
const PX_POR_LINHA = 24;
const EMU_POR_PX = 9525;

// The cell an earlier version anchored a chart's picture at, and the picture's size in EMU.
const lugarAntigo = (g) => ({
  col: Math.floor(Math.max(0, g.x || 0) / PX_POR_COLUNA), row: Math.floor(Math.max(0, g.y || 0) / PX_POR_LINHA),
  cx: Math.round(g.w) * EMU_POR_PX, cy: Math.round(g.h) * EMU_POR_PX,
});

// A drawing child that is a one-cell-anchored picture: its cell and size, else null.
function figuraDeUmaCelula(trecho) {
  if (!/^<(?:\w+:)?oneCellAnchor\b/.test(trecho) || !/<(?:\w+:)?pic\b/.test(trecho)) return null;
  const de = /<(?:\w+:)?from>\s*<(?:\w+:)?col>(\d+)<\/(?:\w+:)?col>[\s\S]*?<(?:\w+:)?row>(\d+)<\/(?:\w+:)?row>/.exec(trecho);
  const tamanho = /<\/(?:\w+:)?from>\s*<(?:\w+:)?ext\b[^>]*?\bcx="(\d+)"[^>]*?\bcy="(\d+)"/.exec(trecho);
  if (!de || !tamanho) return null;
  return { col: Number(de[1]), row: Number(de[2]), cx: Number(tamanho[1]), cy: Number(tamanho[2]) };
}

function ancora(g, numero, rid, ns) {
  const x = Math.max(0, Math.round(g.x || 0));
  const y = Math.max(0, Math.round(g.y || 0));
  const col = Math.floor(x / PX_POR_COLUNA);
  const row = Math.floor(y / PX_POR_LINHA);
  return `<xdr:oneCellAnchor><xdr:from><xdr:col>${col}</xdr:col><xdr:colOff>${(x - col * PX_POR_COLUNA) * EMU_POR_PX}</xdr:colOff>`
    + `<xdr:row>${row}</xdr:row><xdr:rowOff>${(y - row * PX_POR_LINHA) * EMU_POR_PX}</xdr:rowOff></xdr:from>`
    + `<xdr:ext cx="${Math.round(g.w) * EMU_POR_PX}" cy="${Math.round(g.h) * EMU_POR_PX}"/>`
    + `<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="${numero}" name="${escapar('Gráfico ' + (g.titulo || numero))}" descr="${MARCA}"/>`
    + '<xdr:cNvPicPr><a:picLocks noChangeAspect="1"/></xdr:cNvPicPr></xdr:nvPicPr>'
    + `<xdr:blipFill><a:blip xmlns:r="${ns.relacoes}" r:embed="${rid}"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>`
    + `<xdr:spPr><a:xfrm><a:off x="${x * EMU_POR_PX}" y="${y * EMU_POR_PX}"/><a:ext cx="${Math.round(g.w) * EMU_POR_PX}" cy="${Math.round(g.h) * EMU_POR_PX}"/></a:xfrm>`
    + '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>';
}

// The pictures of one sheet's charts. `pacote`: {texto(parte) (a part's text, or null), tem(parte), livre(pasta,
// prefixo, extensao) (a free part name)}; `aba`: {parte, relacoes (its relationships, [] for none)}; `figuras`:
// [{grafico, png (bytes)}]; `antigos`: the charts the opened file's list gave this sheet (their earlier pictures
// go). Gives {trocas (part -> content or null), relacoesDaAba (null when unchanged), drawing
// (the relationship id the sheet must reference, when it has no drawing yet), tipos {por, extensoes}}, or null
// when nothing changes.
export async function desenhoDaAba(pacote, aba, figuras, ns, antigos = []) {
  const relDoDesenho = aba.relacoes.find((r) => ultimaPalavra(r.tipo) === 'drawing' && !r.externo);
  const parteDoDesenho = relDoDesenho ? pacote.nome(relDoDesenho.parte) : null;
  const trocas = {};
  const tipos = { por: [], extensoes: [] };
  let texto = parteDoDesenho ? await pacote.texto(parteDoDesenho) : null;
  let relacoes = parteDoDesenho ? lerRelacoes(await pacote.texto(parteDasRelacoes(parteDoDesenho)) ?? emptyRels(), parteDoDesenho) : [];
  let removidas = 0;
  if (texto) {
    // Our earlier pictures come out, with the relationships to their images.
    const { raiz, filhos } = filhosDaRaiz(texto);
    let saida = texto.slice(0, raiz.fim);
    let pos = raiz.fim;
    const fora = new Set();
    const procurados = antigos.map(lugarAntigo);
    const eraDeUmGrafico = (trecho) => {
      const figura = figuraDeUmaCelula(trecho);
      const i = figura ? procurados.findIndex((p) => p.col === figura.col && p.row === figura.row && p.cx === figura.cx && p.cy === figura.cy) : -1;
      if (i < 0) return false;
      procurados.splice(i, 1);
      return true;
    };
    for (const f of filhos) {
      const trecho = texto.slice(f.inicio, f.fim);
      saida += texto.slice(pos, f.inicio);
      if (trecho.includes(`descr="${MARCA}"`) || eraDeUmGrafico(trecho)) {
        removidas++;
        for (const m of trecho.matchAll(/:embed="([^"]+)"/g)) fora.add(m[1]);
      } else saida += trecho;
      pos = f.fim;
    }
    texto = saida + texto.slice(pos);
    relacoes = relacoes.filter((r) => !fora.has(r.id));
  }
  if (!figuras.length && !removidas) return null;
  let drawing = null;
  let parte = parteDoDesenho;
  let relacoesDaAba = null;
  if (!parte) {
    if (!figuras.length) return null;
    parte = pacote.livre('xl/drawings/', 'drawing', 'xml');
    texto = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<xdr:wsDr xmlns:xdr="${ns.desenho}" xmlns:a="${ns.a}"></xdr:wsDr>`;
    drawing = novoId(aba.relacoes);
    relacoesDaAba = [...aba.relacoes, { id: drawing, atributos: { Id: drawing, Type: ns.tipo('drawing'), Target: alvoRelativo(aba.parte, parte) } }];
    tipos.por.push([parte, CONTEUDO.desenho]);
  }
  const prefixoXdr = /<(\w+):wsDr\b/.exec(texto)?.[1];
  let novas = '';
  let numero = 1000;
  for (const { grafico, png } of figuras) {
    const media = pacote.livre('xl/media/', 'qelGrafico', 'png');
    const rid = novoId(relacoes);
    relacoes.push({ id: rid, atributos: { Id: rid, Type: ns.tipo('image'), Target: alvoRelativo(parte, media) } });
    trocas[media] = png;
    let xml = ancora(grafico, ++numero, rid, ns);
    // A drawing whose own prefix for its namespace is another one: ours is declared on each picture.
    if (prefixoXdr !== 'xdr') xml = xml.replace('<xdr:oneCellAnchor>', `<xdr:oneCellAnchor xmlns:xdr="${ns.desenho}" xmlns:a="${ns.a}">`);
    else if (!/xmlns:a=/.test(texto.slice(0, texto.indexOf('>') + 1))) xml = xml.replace('<xdr:oneCellAnchor>', `<xdr:oneCellAnchor xmlns:a="${ns.a}">`);
    novas += xml;
  }
  if (figuras.length) tipos.extensoes.push(['png', CONTEUDO.png]);
  const fim = texto.lastIndexOf('</');
  trocas[parte] = texto.slice(0, fim) + novas + texto.slice(fim);
  trocas[parteDasRelacoes(parte)] = textoDasRelacoes(relacoes);
  return { trocas, relacoesDaAba, drawing, tipos };
}

function emptyRels() {
  return '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>';
}
