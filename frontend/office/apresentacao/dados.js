// The presentation editor's data, in the slide editor's own shape: making new presentations and the slides of an
// office recipe, reading an element's text, the compact state the AI sees, and applying the AI's actions. Pure
// functions over plain objects, so the editor glue and the tests share them.

export const LARGURA = 960;
export const ALTURA_NOVA = 540;

// The slide editor's enums, as numbers in its data.
export const TIPO_PAGINA_SLIDE = 0;
export const ELEMENTO = { FORMA: 0, IMAGEM: 1, TEXTO: 2 };

// A colour of the editor's data as six upper-case hexadecimal digits ("1A1A2E"), or null: the data holds "#RRGGBB"
// where the glue and the reader wrote it, and "rgb(r, g, b)" (or "rgba(…)") where the slide editor did (its new
// shapes and texts, its colour panels). A colour of alpha 0 is none.
export function corHex(cor) {
  const texto = String(cor ?? '').trim();
  const h = /^#?([0-9a-fA-F]{6})$/.exec(texto);
  if (h) return h[1].toUpperCase();
  const f = /^rgba?\(\s*(\d{1,3})\s*[,\s]\s*(\d{1,3})\s*[,\s]\s*(\d{1,3})\s*(?:[,/]\s*([\d.]+%?)\s*)?\)$/i.exec(texto);
  if (!f) return null;
  const [r, g, b] = f.slice(1, 4).map(Number);
  if ([r, g, b].some((v) => v > 255)) return null;
  if (f[4] !== undefined && Number.parseFloat(f[4]) === 0) return null;
  return [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
}

export const COR_TEXTO = '#1A1A2E';
export const COR_FUNDO = '#FFFFFF';
const COR_CAPA = '#1A1A2E';
const COR_BARRA = '#2E8B30';
const COR_SUBTITULO_CAPA = '#C8C8D8';
const COR_SUBTITULO = '#6B6B78';

export const ERRO_SEM_SLIDES = 'a apresentação ficaria sem slides';

const BASE36 = '0123456789abcdefghijklmnopqrstuvwxyz';

// "pg" or "el" followed by 8 random base-36 characters.
export function idAleatorio(prefixo) {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  let id = prefixo;
  for (const b of bytes) id += BASE36[b % 36];
  return id;
}

export function idApresentacao(agora = Date.now()) {
  return 'slides' + agora;
}

function caixa({ left, top, width, height, angle = 0, zIndex = 1 }) {
  return { id: idAleatorio('el'), zIndex, left, top, width, height, angle, title: '', description: '' };
}

// A text element as the glue makes it: size 24 and the dark text colour unless told otherwise.
export function elementoTexto({ texto, fs = 24, negrito = false, italico = false, cor = COR_TEXTO, ...posicao }) {
  const richText = { text: String(texto ?? ''), fs, cl: { rgb: cor } };
  if (negrito) richText.bl = 1;
  if (italico) richText.it = 1;
  return { ...caixa(posicao), type: ELEMENTO.TEXTO, richText };
}

// A shape element: `rect`, `roundRect` or `ellipse`, with its fill and, optionally, an outline and a corner radius.
export function elementoForma({ tipoForma = 'rect', fundo, raio = 0, contorno, texto = '', ...posicao }) {
  const shapeProperties = { shapeBackgroundFill: { rgb: fundo }, radius: raio };
  if (contorno) shapeProperties.outline = { outlineFill: { rgb: contorno.cor }, weight: contorno.peso };
  return { ...caixa(posicao), type: ELEMENTO.FORMA, shape: { shapeType: tipoForma, text: texto, shapeProperties } };
}

export function elementoImagem({ endereco, ...posicao }) {
  return { ...caixa(posicao), type: ELEMENTO.IMAGEM, image: { imageProperties: { contentUrl: endereco } } };
}

// A slide holding the given elements in the given order (their z-indexes follow it).
export function novoSlide(elementos = [], fundo = COR_FUNDO) {
  const id = idAleatorio('pg');
  const pageElements = {};
  elementos.forEach((el, i) => { el.zIndex = i + 1; pageElements[el.id] = el; });
  return { id, pageType: TIPO_PAGINA_SLIDE, zIndex: 1, title: id, description: '', pageBackgroundFill: { rgb: fundo }, pageElements };
}

export function apresentacaoDe(slides, { titulo = 'Apresentação', altura = ALTURA_NOVA, agora = Date.now() } = {}) {
  const pages = {};
  for (const s of slides) pages[s.id] = s;
  return {
    id: idApresentacao(agora), title: titulo, pageSize: { width: LARGURA, height: altura },
    body: { pages, pageOrder: slides.map((s) => s.id) },
  };
}

export function novaApresentacao(agora = Date.now()) {
  return apresentacaoDe([novoSlide([
    elementoTexto({ texto: 'Título da apresentação', left: 80, top: 190, width: 800, height: 90, fs: 44, negrito: true }),
    elementoTexto({ texto: 'Subtítulo', left: 80, top: 290, width: 800, height: 50, fs: 22, cor: COR_SUBTITULO }),
  ])], { agora });
}

// An element's text: its plain text when set; else the editor's rich text stream, whose paragraphs end with "\r" and
// whose body ends with a section mark "\n", read as lines. The stream's other control characters go, but tabs are
// the text's own (files hold them between words).
export function textoDoElemento(el) {
  const rt = el?.richText;
  if (!rt) return el?.shape?.text ?? '';
  if (typeof rt.text === 'string' && rt.text !== '') return rt.text;
  const fluxo = rt.rich?.body?.dataStream;
  if (typeof fluxo !== 'string') return '';
  return fluxo.replace(/[\r\n]+$/, '').replace(/\r/g, '\n').replace(/[\u0000-\u0008\u000B-\u001F]/g, '');
}

// The editor's document for a box's plain text: one paragraph per line, each ended by "\r", then the body's closing
// "\n", all in one run of style `ts` (the editor's text style: fs, bl, it, cl...).
export function documentoDoTexto(texto, ts) {
  const fluxo = String(texto ?? '').replace(/\r\n?/g, '\n').split('\n').join('\r');
  const paragraphs = [];
  for (let i = 0; i < fluxo.length; i++) if (fluxo[i] === '\r') paragraphs.push({ startIndex: i });
  paragraphs.push({ startIndex: fluxo.length });
  return {
    id: 'd',
    body: { dataStream: fluxo + '\r\n', textRuns: [{ ...(ts ? { ts } : {}), st: 0, ed: fluxo.length }], paragraphs },
    documentStyle: { pageSize: { width: Number.POSITIVE_INFINITY, height: Number.POSITIVE_INFINITY } },
  };
}

const CHAVES_DE_ESTILO = ['fs', 'ff', 'it', 'bl', 'ul', 'st', 'ol', 'bg', 'bd', 'cl'];

// What the editor is given to show: the editor draws a plain text as one line whatever breaks it holds, so a box
// whose text has several lines goes to it as its document of paragraphs instead (its style kept beside it, where
// saving reads it); text sizes go times `fator` (fatorDeFonte). Gives a copy; `dados` is untouched.
export function dadosParaOEditor(dados, fator = 1) {
  const copia = structuredClone(dados);
  for (const slide of slidesEmOrdem(copia)) {
    for (const el of Object.values(slide.pageElements ?? {})) {
      const rt = el?.type === ELEMENTO.TEXTO ? el.richText : null;
      if (!rt || typeof rt.text !== 'string' || !/[\r\n]/.test(rt.text)) continue;
      const ts = {};
      for (const k of CHAVES_DE_ESTILO) if (rt[k] !== undefined) ts[k] = rt[k];
      rt.rich = documentoDoTexto(rt.text, ts);
      delete rt.text;
    }
  }
  return escalarFontes(copia, fator);
}

// The editor's data back in the file's points (dadosParaOEditor's sizes undone). Gives a copy.
export const dadosDoEditor = (dados, fator = 1) => (dados ? escalarFontes(structuredClone(dados), 1 / fator) : dados);

function nomeDoTipo(el) {
  switch (el.type) {
    case ELEMENTO.TEXTO: return 'texto';
    case ELEMENTO.IMAGEM: return 'imagem';
    case ELEMENTO.FORMA: return 'forma';
    default: return 'outro';
  }
}

export function slidesEmOrdem(dados) {
  const pages = dados?.body?.pages ?? {};
  return (dados?.body?.pageOrder ?? []).map((id) => pages[id]).filter(Boolean);
}

// What the AI is shown: the slides numbered from 1, each with its elements from top to bottom.
export function estadoDe(dados) {
  return {
    slides: slidesEmOrdem(dados).map((slide, i) => ({
      n: i + 1,
      elementos: Object.values(slide.pageElements ?? {})
        .map((el, ordem) => ({ el, ordem }))
        .sort((a, b) => (a.el.top ?? 0) - (b.el.top ?? 0) || a.ordem - b.ordem)
        .map(({ el }) => {
          const tipo = nomeDoTipo(el);
          return tipo === 'texto' ? { id: el.id, tipo, texto: textoDoElemento(el) } : { id: el.id, tipo };
        }),
    })),
  };
}

const textoDe = (v) => (v === undefined || v === null ? '' : String(v));

// Slide number p of a recipe's `slides`: the first is a dark cover, the others a title and up to 6 topics.
export function slideDeConteudo(conteudo, p, tituloReceita) {
  const c = conteudo && typeof conteudo === 'object' ? conteudo : {};
  const topicos = Array.isArray(c.topicos) ? c.topicos.map(textoDe) : [];
  if (p === 0) {
    const titulo = textoDe(c.titulo) || textoDe(tituloReceita);
    const elementos = [
      elementoForma({ fundo: COR_CAPA, left: 0, top: 0, width: LARGURA, height: ALTURA_NOVA }),
      elementoForma({ fundo: COR_BARRA, left: 56, top: 245, width: 8, height: 210 }),
      elementoTexto({ texto: titulo, left: 80, top: 170, width: 800, height: 110, fs: 44, negrito: true, cor: '#FFFFFF' }),
    ];
    if (topicos.length > 0) {
      elementos.push(elementoTexto({ texto: topicos[0], left: 80, top: 312, width: 800, height: 70, fs: 22, cor: COR_SUBTITULO_CAPA }));
    }
    return novoSlide(elementos);
  }
  const validos = topicos.filter((t) => t.trim() !== '');
  const muitos = validos.length > 5;
  const passo = muitos ? 54 : 64;
  const fs = muitos ? 18 : 21;
  const elementos = [
    elementoForma({ fundo: COR_BARRA, left: 40, top: 112, width: 7, height: 46 }),
    elementoTexto({ texto: textoDe(c.titulo), left: 60, top: 36, width: 840, height: 70, fs: 32, negrito: true }),
  ];
  validos.slice(0, 6).forEach((t, i) => {
    elementos.push(elementoTexto({ texto: '•  ' + t, left: 70, top: 140 + passo * i, width: 820, height: passo - 6, fs }));
  });
  return novoSlide(elementos);
}

// The presentation of a recipe, or null when it has no slides.
export function dadosDeReceita(receita, agora = Date.now()) {
  const slides = Array.isArray(receita?.slides) ? receita.slides : [];
  if (slides.length === 0) return null;
  const titulo = textoDe(receita.titulo) || 'Apresentação';
  return apresentacaoDe(slides.map((s, p) => slideDeConteudo(s, p, receita.titulo)), { titulo, agora });
}

// A slide number or position the model wrote: a whole number, possibly as text.
function inteiro(v) {
  if (typeof v !== 'number' && typeof v !== 'string') return null;
  if (typeof v === 'string' && v.trim() === '') return null;
  const n = Number(v);
  return Number.isInteger(n) ? n : null;
}

function textoDoElementoNovo(el, texto) {
  if (el.type === ELEMENTO.TEXTO) {
    const rt = el.richText ?? {};
    delete rt.rich;
    rt.text = texto;
    el.richText = rt;
  } else if (el.type === ELEMENTO.FORMA && el.shape) {
    el.shape.text = texto;
  }
}

function estiloDoElemento(el, acao) {
  if (el.type !== ELEMENTO.TEXTO) return;
  const rt = el.richText ?? (el.richText = {});
  const tamanho = Number(acao.tamanho);
  if (acao.tamanho !== undefined && acao.tamanho !== null && Number.isFinite(tamanho) && tamanho > 0) rt.fs = tamanho;
  if (typeof acao.negrito === 'boolean') rt.bl = acao.negrito ? 1 : 0;
  if (typeof acao.italico === 'boolean') rt.it = acao.italico ? 1 : 0;
  if (typeof acao.cor === 'string' && acao.cor.trim() !== '') rt.cl = { rgb: acao.cor.trim() };
}

// Applies the AI's actions to a copy of `dados`. Gives {dados, refeito} (refeito: a "refazer" replaced the whole
// presentation) or throws ERRO_SEM_SLIDES, leaving `dados` untouched either way.
export function aplicarAcoes(dados, acoes, agora = Date.now()) {
  const copia = structuredClone(dados);
  const enviados = slidesEmOrdem(copia);
  const remover = new Set();
  const fila = [];
  for (const acao of Array.isArray(acoes) ? acoes : []) {
    if (!acao || typeof acao !== 'object') continue;
    const slide = enviados[(inteiro(acao.slide) ?? 0) - 1];
    switch (acao.tipo) {
      case 'refazer': {
        const nova = dadosDeReceita({ titulo: copia.title, slides: acao.slides }, agora);
        if (!nova) throw new Error(ERRO_SEM_SLIDES);
        return { dados: nova, refeito: true };
      }
      case 'texto': {
        const el = slide?.pageElements?.[acao.id];
        if (el) textoDoElementoNovo(el, textoDe(acao.texto));
        break;
      }
      case 'estilo_texto': {
        const el = slide?.pageElements?.[acao.id];
        if (el) estiloDoElemento(el, acao);
        break;
      }
      case 'fundo':
        if (slide) slide.pageBackgroundFill = { rgb: textoDe(acao.cor).trim() || COR_FUNDO };
        break;
      case 'apagar_slide':
        if (slide) remover.add(slide.id);
        break;
      case 'novo_slide': {
        const depois = Math.max(0, inteiro(acao.depois) ?? 0);
        fila.push({ depois, slide: slideDeConteudo({ titulo: acao.titulo, topicos: acao.topicos }, 1) });
        break;
      }
      default:
        break;
    }
  }
  const ordem = enviados.map((s) => s.id);
  // Stable sort: slides queued at one position go in in action order, each before the last, so they end reversed.
  for (const { depois, slide } of fila.map((f, i) => ({ ...f, i })).sort((a, b) => b.depois - a.depois || a.i - b.i)) {
    ordem.splice(Math.min(depois, ordem.length), 0, slide.id);
    copia.body.pages[slide.id] = slide;
  }
  const restantes = ordem.filter((id) => !remover.has(id));
  if (restantes.length === 0) throw new Error(ERRO_SEM_SLIDES);
  for (const id of remover) delete copia.body.pages[id];
  copia.body.pageOrder = restantes;
  copia.id = idApresentacao(agora);
  return { dados: copia, refeito: false };
}

// What of an element a save writes back, in parts a save can tell apart: its box, its text, its text's style, its
// shape (kind, fill, outline) and its picture. Two elements with equal parts are written alike, so a save that finds
// an element's parts as they were when the file was read keeps the file's own XML for it.
const arredondar = (v) => Math.round((Number(v) || 0) * 100) / 100;
export function partesDoElemento(el) {
  const rt = el?.richText ?? {};
  const props = el?.shape?.shapeProperties ?? {};
  return {
    caixa: JSON.stringify([arredondar(el?.left), arredondar(el?.top), arredondar(el?.width), arredondar(el?.height), arredondar(el?.angle)]),
    // The editor's text ends with its last paragraph: empty paragraphs after it do not count.
    texto: el?.type === ELEMENTO.TEXTO || el?.type === ELEMENTO.FORMA ? textoDoElemento(el).replace(/\n+$/, '') : '',
    estilo: el?.type === ELEMENTO.TEXTO
      ? JSON.stringify([arredondar(rt.fs), rt.bl === 1, rt.it === 1, rt.ul?.s === 1, rt.st?.s === 1, rt.ff ?? null, (rt.cl?.rgb ?? '').toUpperCase()])
      : '',
    forma: el?.type === ELEMENTO.FORMA
      ? JSON.stringify([el.shape?.shapeType ?? null, (props.shapeBackgroundFill?.rgb ?? '').toUpperCase(),
        (props.outline?.outlineFill?.rgb ?? '').toUpperCase(), props.outline ? arredondar(props.outline.weight) : null])
      : '',
    imagem: el?.type === ELEMENTO.IMAGEM ? el.image?.imageProperties?.contentUrl ?? '' : '',
  };
}

// The slide editor draws a text size as points at 96 pixels per inch on the slide's 960 pixels, which is the
// slide's own proportion only for a slide 10 inches wide (720 points): a wider slide's text came out too large for
// its boxes. The editor is given each size times this factor, and sizes read back from it are divided by it, so the
// data keeps the file's points. `larguraEmu`: the slide's width in the file.
export const EMU_POR_PONTO = 12700;
export const LARGURA_NOVA_EMU = 12192000;
export const fatorDeFonte = (larguraEmu = LARGURA_NOVA_EMU) => (720 * EMU_POR_PONTO) / (larguraEmu || LARGURA_NOVA_EMU);

// Every text size of `dados` (a copy's, changed in place) times `fator`.
export function escalarFontes(dados, fator) {
  if (fator === 1) return dados;
  const vezes = (v) => (typeof v === 'number' ? Math.round(v * fator * 1e6) / 1e6 : v);
  for (const slide of slidesEmOrdem(dados)) {
    for (const el of Object.values(slide.pageElements ?? {})) {
      const rt = el?.richText;
      if (!rt) continue;
      if (rt.fs !== undefined) rt.fs = vezes(rt.fs);
      for (const run of rt.rich?.body?.textRuns ?? []) if (run.ts?.fs !== undefined) run.ts.fs = vezes(run.ts.fs);
      const estiloDoDoc = rt.rich?.documentStyle?.textStyle;
      if (estiloDoDoc?.fs !== undefined) estiloDoDoc.fs = vezes(estiloDoDoc.fs);
    }
  }
  return dados;
}
