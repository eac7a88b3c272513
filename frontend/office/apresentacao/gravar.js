// Writes the slide editor's data as a new PowerPoint file through the pptx writer library (passed in, like the zip
// library of the reader): for a presentation made here; one opened from a file is written back over its own package
// (apresentacao/regravar.js). The slide is laid out 13.333 in wide, the 16:9 width, and as high as the data's
// proportion asks, so one pixel of the data is 13.333 / width inches.
import { ELEMENTO, slidesEmOrdem, textoDoElemento, corHex } from './dados.js';

export const ERRO_VAZIA = 'apresentação vazia';
const POLEGADAS_LARGURA = 13.333;
const MINIMO_POLEGADAS = 0.1;

// The library wants colours as six hexadecimal digits without the hash sign.
export const hexDaCor = (cor) => corHex(cor) ?? undefined;

const FORMA_DA_BIBLIOTECA = { rect: 'rect', roundRect: 'roundRect', ellipse: 'ellipse' };

function opcoesDeTexto(rt) {
  const opcoes = {
    fontSize: rt?.fs || 18, bold: rt?.bl === 1, italic: rt?.it === 1, valign: 'top', margin: 0,
  };
  if (rt?.ul?.s === 1) opcoes.underline = { style: 'sng' };
  if (rt?.st?.s === 1) opcoes.strike = 'sngStrike';
  if (rt?.ff) opcoes.fontFace = rt.ff;
  const cor = hexDaCor(rt?.cl?.rgb);
  if (cor) opcoes.color = cor;
  return opcoes;
}

function colocarElemento(pptx, slide, el, polegada) {
  const caixa = {
    x: (el.left ?? 0) * polegada, y: (el.top ?? 0) * polegada,
    w: Math.max(MINIMO_POLEGADAS, (el.width ?? 0) * polegada), h: Math.max(MINIMO_POLEGADAS, (el.height ?? 0) * polegada),
    rotate: el.angle ?? 0,
  };
  if (el.type === ELEMENTO.TEXTO) {
    slide.addText(textoDoElemento(el), { ...caixa, ...opcoesDeTexto(el.richText) });
  } else if (el.type === ELEMENTO.IMAGEM) {
    const endereco = el.image?.imageProperties?.contentUrl;
    if (!endereco) return;
    slide.addImage({ ...caixa, ...(endereco.startsWith('data:') ? { data: endereco } : { path: endereco }) });
  } else if (el.type === ELEMENTO.FORMA) {
    const props = el.shape?.shapeProperties ?? {};
    const fundo = hexDaCor(props.shapeBackgroundFill?.rgb);
    const contorno = props.outline;
    const forma = {
      ...caixa,
      shape: pptx.ShapeType[FORMA_DA_BIBLIOTECA[el.shape?.shapeType] ?? 'rect'],
      fill: fundo ? { color: fundo } : { type: 'none' },
      line: contorno ? { color: hexDaCor(contorno.outlineFill?.rgb) ?? '000000', width: contorno.weight || 1 } : { type: 'none' },
    };
    const texto = el.shape?.text ?? '';
    if (texto !== '') slide.addText(texto, { ...forma, align: 'center', valign: 'middle' });
    else slide.addShape(forma.shape, forma);
  }
}

// The .pptx content as bytes. Throws ERRO_VAZIA without a presentation.
export async function gravarPptx(dados, { PptxGenJS } = {}) {
  if (!dados || slidesEmOrdem(dados).length === 0) throw new Error(ERRO_VAZIA);
  const largura = dados.pageSize?.width || 960;
  const altura = dados.pageSize?.height || 540;
  const polegada = POLEGADAS_LARGURA / largura;
  const pptx = new PptxGenJS();
  pptx.defineLayout({ name: 'QEL', width: POLEGADAS_LARGURA, height: POLEGADAS_LARGURA * altura / largura });
  pptx.layout = 'QEL';
  pptx.title = dados.title ?? '';
  for (const s of slidesEmOrdem(dados)) {
    const slide = pptx.addSlide();
    const fundo = hexDaCor(s.pageBackgroundFill?.rgb);
    if (fundo) slide.background = { color: fundo };
    const elementos = Object.values(s.pageElements ?? {}).sort((a, b) => (a.zIndex ?? 0) - (b.zIndex ?? 0));
    for (const el of elementos) colocarElemento(pptx, slide, el, polegada);
  }
  return pptx.write({ outputType: 'uint8array' });
}
