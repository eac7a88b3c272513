// The printed form of a presentation: one landscape A4-wide page per slide, its elements placed in percent of the
// slide so the page keeps the slide's proportion whatever its pixel size. Colours go through corHex and texts
// through escaparHtml: both come from the file, and only a plain colour may reach a style attribute.
import { corHex, escaparHtml } from '../comum/nucleo.js';
import { ELEMENTO, slidesEmOrdem, textoDoElemento } from './dados.js';

const LARGURA_MM = 297;
const RAIO = { ellipse: '50%', roundRect: '8%' };

const pct = (v, total) => ((v ?? 0) / total * 100).toFixed(3) + '%';

function htmlDoElemento(el, largura, altura, pontosDeLargura) {
  const caixa = `position:absolute;left:${pct(el.left, largura)};top:${pct(el.top, altura)};`
    + `width:${pct(el.width, largura)};height:${pct(el.height, altura)};transform:rotate(${Number(el.angle) || 0}deg);`;
  if (el.type === ELEMENTO.TEXTO) {
    const rt = el.richText ?? {};
    const tamanho = ((Number(rt.fs) || 18) / pontosDeLargura * LARGURA_MM).toFixed(2);
    const estilo = `font-size:${tamanho}mm;font-weight:${rt.bl === 1 ? 'bold' : 'normal'};`
      + `font-style:${rt.it === 1 ? 'italic' : 'normal'};color:${corHex(rt.cl?.rgb) ?? '#111'};white-space:pre-wrap;line-height:1.2;`;
    return `<div style="${caixa}${estilo}">${escaparHtml(textoDoElemento(el))}</div>`;
  }
  if (el.type === ELEMENTO.IMAGEM) {
    const endereco = el.image?.imageProperties?.contentUrl;
    if (!endereco) return '';
    return `<img src="${escaparHtml(endereco)}" alt="" style="${caixa}object-fit:contain;">`;
  }
  if (el.type === ELEMENTO.FORMA) {
    const fundo = corHex(el.shape?.shapeProperties?.shapeBackgroundFill?.rgb) ?? 'transparent';
    const raio = RAIO[el.shape?.shapeType] ?? '0';
    return `<div style="${caixa}background:${fundo};border-radius:${raio};"></div>`;
  }
  return '';
}

// The print body of `dados`, or '' without slides. Text sizes are points of a slide `pontosDeLargura` wide (a new
// presentation's is 960, 13.333 inches; a file's its own), so a printed text takes the share of the page it takes of
// the slide.
export function htmlDeImpressao(dados, { pontosDeLargura = 960 } = {}) {
  const largura = dados?.pageSize?.width || 960;
  const altura = dados?.pageSize?.height || 540;
  const alturaMm = (LARGURA_MM * altura / largura).toFixed(2);
  return slidesEmOrdem(dados).map((s) => {
    const fundo = corHex(s.pageBackgroundFill?.rgb) ?? '#FFFFFF';
    const elementos = Object.values(s.pageElements ?? {}).sort((a, b) => (a.zIndex ?? 0) - (b.zIndex ?? 0));
    return `<div class="pagina" style="position:relative;overflow:hidden;width:${LARGURA_MM}mm;height:${alturaMm}mm;background:${fundo};">`
      + elementos.map((el) => htmlDoElemento(el, largura, altura, pontosDeLargura)).join('') + '</div>';
  }).join('');
}
