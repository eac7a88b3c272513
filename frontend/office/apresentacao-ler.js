// Reads a PowerPoint package (.pptx) into the slide editor's data: slide size, the slides in the presentation's
// order, and of each slide its background, shapes with a solid fill, texts and embedded pictures. Everything else
// (themes, placeholders inherited from layouts, tables, groups) is left out. The zip library is passed in, so the
// reader runs wherever the bundle or a test puts it.
import {
  LARGURA, COR_TEXTO, COR_FUNDO, elementoForma, elementoTexto, elementoImagem, novoSlide, apresentacaoDe,
  novaApresentacao,
} from './apresentacao-dados.js';

const NS_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const TAMANHO_PADRAO = { cx: 12192000, cy: 6858000 };
const EMU_POR_PONTO_DE_LINHA = 12700;
const FORMAS = new Set(['rect', 'roundRect', 'ellipse']);
const MIME_IMAGEM = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml',
  webp: 'image/webp',
};

// Children and descendants by local name: the package's prefixes (p:, a:, r:) are not fixed by the format.
const filhos = (el, nome) => (el ? [...el.children].filter((c) => c.localName === nome) : []);
const filho = (el, nome) => filhos(el, nome)[0] ?? null;
const caminho = (el, ...nomes) => nomes.reduce((atual, nome) => filho(atual, nome), el);
const descendente = (el, nome) => (el ? [...el.getElementsByTagName('*')].find((d) => d.localName === nome) ?? null : null);
const numero = (el, atributo) => {
  const v = el?.getAttribute(atributo);
  if (v === null || v === undefined || v.trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

function atributoRel(el, nome) {
  return el?.getAttributeNS(NS_REL, nome) ?? el?.getAttribute('r:' + nome) ?? null;
}

function lerXml(texto, parte) {
  const doc = new DOMParser().parseFromString(texto, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length > 0) throw new Error(`${parte}: XML inválido`);
  return doc.documentElement;
}

async function xmlDaParte(zip, parte) {
  const arquivo = zip.file(parte);
  return arquivo ? lerXml(await arquivo.async('string'), parte) : null;
}

// The folder of a part ("ppt/slides/slide1.xml" -> "ppt/slides").
const pastaDe = (parte) => parte.slice(0, Math.max(0, parte.lastIndexOf('/')));

// A relationship target resolved against the part's folder; "/" starts from the package root.
export function resolverAlvo(parte, alvo) {
  const segmentos = alvo.startsWith('/') ? [] : pastaDe(parte).split('/').filter(Boolean);
  for (const s of alvo.split('/')) {
    if (s === '' || s === '.') continue;
    if (s === '..') segmentos.pop(); else segmentos.push(s);
  }
  return segmentos.join('/');
}

// The relationships of a part, by id, with resolved targets; external targets are not in the package and are left out.
async function relacoesDe(zip, parte) {
  const pasta = pastaDe(parte);
  const nome = parte.slice(pasta.length ? pasta.length + 1 : 0);
  const raiz = await xmlDaParte(zip, (pasta ? pasta + '/' : '') + '_rels/' + nome + '.rels');
  const mapa = new Map();
  for (const rel of filhos(raiz, 'Relationship')) {
    const id = rel.getAttribute('Id');
    const alvo = rel.getAttribute('Target');
    if (!id || !alvo || rel.getAttribute('TargetMode') === 'External') continue;
    mapa.set(id, resolverAlvo(parte, alvo));
  }
  return mapa;
}

// "#RRGGBB" of a solid sRGB fill under `el` (a:solidFill/a:srgbClr), or null.
function corSolida(el) {
  const val = caminho(el, 'solidFill', 'srgbClr')?.getAttribute('val');
  return val && /^[0-9a-fA-F]{6}$/.test(val) ? '#' + val.toUpperCase() : null;
}

function textoDoCorpo(txBody) {
  return filhos(txBody, 'p').map((p) => {
    let linha = '';
    for (const d of p.getElementsByTagName('*')) {
      if (d.localName === 't') linha += d.textContent;
      else if (d.localName === 'br') linha += '\n';
    }
    return linha;
  }).join('\n');
}

function elementosDoFilho(no, k, escala, rels, imagens) {
  const spPr = filho(no, 'spPr');
  const xfrm = filho(spPr, 'xfrm');
  const off = filho(xfrm, 'off');
  const ext = filho(xfrm, 'ext');
  const px = (v) => Math.round((v ?? 0) * escala);
  const posicao = xfrm
    ? { left: px(numero(off, 'x')), top: px(numero(off, 'y')), width: px(numero(ext, 'cx')), height: px(numero(ext, 'cy')),
      angle: (numero(xfrm, 'rot') ?? 0) / 60000 }
    : { left: 60, top: 40 + 120 * k, width: 840, height: 100, angle: 0 };
  const saida = [];
  if (no.localName === 'sp') {
    const fundo = corSolida(spPr);
    const geometria = filho(spPr, 'prstGeom')?.getAttribute('prst');
    if (fundo && FORMAS.has(geometria)) {
      const menor = Math.min(posicao.width, posicao.height);
      const raio = geometria === 'ellipse' ? menor / 2 : geometria === 'roundRect' ? menor * 0.12 : 0;
      const ln = filho(spPr, 'ln');
      const corLinha = corSolida(ln);
      const contorno = corLinha
        ? { cor: corLinha, peso: Math.max(1, Math.round((numero(ln, 'w') ?? EMU_POR_PONTO_DE_LINHA) / EMU_POR_PONTO_DE_LINHA)) }
        : undefined;
      saida.push(elementoForma({ tipoForma: geometria, fundo, raio, contorno, ...posicao }));
    }
    const txBody = filho(no, 'txBody');
    const texto = textoDoCorpo(txBody);
    if (texto.trim() !== '') {
      const tipoPh = caminho(no, 'nvSpPr', 'nvPr', 'ph')?.getAttribute('type');
      const titulo = tipoPh === 'title' || tipoPh === 'ctrTitle';
      const props = descendente(txBody, 'rPr') ?? descendente(txBody, 'defRPr');
      const sz = numero(props, 'sz');
      saida.push(elementoTexto({
        texto, ...posicao, fs: sz !== null ? sz / 100 : titulo ? 40 : 20,
        negrito: props?.getAttribute('b') === '1' || titulo, italico: props?.getAttribute('i') === '1',
        cor: corSolida(props) ?? COR_TEXTO,
      }));
    }
  } else if (no.localName === 'pic') {
    const alvo = rels.get(atributoRel(caminho(no, 'blipFill', 'blip'), 'embed'));
    const endereco = alvo && imagens.get(alvo);
    if (endereco) saida.push(elementoImagem({ endereco, ...posicao }));
  }
  return saida;
}

// The pictures a slide refers to, as data addresses typed by extension (PNG when unknown).
async function imagensDe(zip, slide, rels) {
  const imagens = new Map();
  for (const blip of slide.getElementsByTagName('*')) {
    if (blip.localName !== 'blip') continue;
    const alvo = rels.get(atributoRel(blip, 'embed'));
    const arquivo = alvo && zip.file(alvo);
    if (!arquivo || imagens.has(alvo)) continue;
    const ext = alvo.slice(alvo.lastIndexOf('.') + 1).toLowerCase();
    imagens.set(alvo, `data:${MIME_IMAGEM[ext] ?? 'image/png'};base64,` + await arquivo.async('base64'));
  }
  return imagens;
}

// bytes: the file's content (Uint8Array or ArrayBuffer). Throws when it is not a zip or has no presentation part.
export async function lerPptx(bytes, { JSZip, agora = Date.now() } = {}) {
  const zip = await JSZip.loadAsync(bytes);
  const PARTE = 'ppt/presentation.xml';
  const apresentacao = await xmlDaParte(zip, PARTE);
  if (!apresentacao) throw new Error('o arquivo não tem ppt/presentation.xml');
  const sldSz = filho(apresentacao, 'sldSz');
  const cx = numero(sldSz, 'cx') || TAMANHO_PADRAO.cx;
  const cy = numero(sldSz, 'cy') || TAMANHO_PADRAO.cy;
  const escala = LARGURA / cx;
  const relsApresentacao = await relacoesDe(zip, PARTE);
  const slides = [];
  for (const sldId of filhos(filho(apresentacao, 'sldIdLst'), 'sldId')) {
    const parte = relsApresentacao.get(atributoRel(sldId, 'id'));
    const slide = parte ? await xmlDaParte(zip, parte) : null;
    if (!slide) continue;
    const rels = await relacoesDe(zip, parte);
    const imagens = await imagensDe(zip, slide, rels);
    const cSld = filho(slide, 'cSld');
    const elementos = [];
    [...(caminho(cSld, 'spTree')?.children ?? [])].forEach((no, k) => {
      elementos.push(...elementosDoFilho(no, k, escala, rels, imagens));
    });
    const s = novoSlide(elementos, corSolida(caminho(cSld, 'bg', 'bgPr')) ?? COR_FUNDO);
    // Elements read from a file stack from 2 up, above the slide itself.
    for (const el of elementos) el.zIndex += 1;
    slides.push(s);
  }
  if (slides.length === 0) return novaApresentacao(agora);
  return apresentacaoDe(slides, { altura: Math.round(LARGURA * cy / cx), agora });
}
