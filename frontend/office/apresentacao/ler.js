// Reads a PowerPoint package (.pptx) into the slide editor's data: slide size, the slides in the presentation's
// order, and of each slide its background, shapes with a solid fill, texts, embedded pictures and tables (shown as
// pictures). A placeholder without a box of its own takes its layout's or its master's, and a text without a size
// of its own the size its list styles give it. Everything else (groups, charts, diagrams, notes, animations, the
// layouts and themes themselves) is not shown and stays in the package.
//
// A slide the presentation lists whose part is missing or cannot be read makes the file a damaged one: it is refused
// with a sentence saying so, so that no save ever writes a deck without that slide over it.
//
// Beside the data comes the origin of what was read: the package, the slide size, and for each slide and each
// element the part and the shape-tree child it came from, what it looked like (partesDoElemento) and where it was
// stacked (its z-index), so a save can write the opened package back with only what the person changed
// (apresentacao/regravar.js).
//
// The zip library is passed in, so the reader runs wherever the bundle or a test puts it.
import {
  LARGURA, COR_TEXTO, COR_FUNDO, EMU_POR_PONTO, elementoForma, elementoTexto, elementoImagem, novoSlide, apresentacaoDe,
  novaApresentacao, partesDoElemento,
} from './dados.js';
import {
  filhos, filho, caminho, descendente, numero, atributoRel, xmlDaParte, alvosDe, relacoesDe, corSolida, textoDoCorpo, lerXml,
} from './xml.js';
import { lerTabela, svgDaTabela, enderecoDoSvg } from './tabela.js';
import { ErroDePacote, textoDaParte } from '../comum/pacote.js';

export { resolverAlvo } from './xml.js';

export const PARTE_APRESENTACAO = 'ppt/presentation.xml';
const TAMANHO_PADRAO = { cx: 12192000, cy: 6858000 };
const FORMAS = new Set(['rect', 'roundRect', 'ellipse']);
const MIME_IMAGEM = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml',
  webp: 'image/webp',
};
const TITULOS = new Set(['title', 'ctrTitle']);
const DANIFICADO = 'O arquivo está danificado: ';

// What a save cannot keep, by what the slides' texts hold (phrases for the person's band). A text the person
// changes is written back one line per paragraph, each line in the style of its paragraph's first run
// (apresentacao/regravar.js), so what differs inside a paragraph goes.
export const PERDAS = {
  estilos: 'a formatação própria de trechos dos textos que você mudar (cada parágrafo mudado fica todo com a do começo dele)',
  links: 'os links dos textos que você mudar',
  campos: 'os campos (como o número do slide ou a data) dos textos que você mudar',
  outros: 'o que não é texto dentro dos textos que você mudar (como equações)',
};
// Run attributes that say nothing a person sees (language, spelling marks, the writer's own bookkeeping).
const SEM_APARENCIA = new Set(['lang', 'altLang', 'dirty', 'err', 'noProof', 'smtClean', 'smtId', 'bmk']);
const DENTRO_DO_PARAGRAFO = new Set(['pPr', 'r', 'br', 'fld', 'endParaRPr']);

// A run's look as a text (its properties without SEM_APARENCIA), to tell runs of one paragraph apart.
function aparencia(run) {
  const rPr = filho(run, 'rPr');
  if (!rPr) return '';
  const atributos = [...rPr.attributes].filter((a) => !SEM_APARENCIA.has(a.localName)).map((a) => `${a.localName}=${a.value}`).sort();
  return atributos.join(' ') + '|' + [...rPr.children].map((c) => new XMLSerializer().serializeToString(c)).join('');
}

// What of `txBody` (a text the editor shows) a save loses once the person changes it: PERDAS keys.
function perdasDoTexto(txBody, achadas) {
  for (const p of filhos(txBody, 'p')) {
    const runs = [...p.children].filter((c) => c.localName === 'r' || c.localName === 'fld');
    if (new Set(runs.map(aparencia)).size > 1) achadas.add('estilos');
    if (runs.some((r) => filho(r, 'rPr') && (filho(filho(r, 'rPr'), 'hlinkClick') || filho(filho(r, 'rPr'), 'hlinkMouseOver')))) achadas.add('links');
    if (runs.some((r) => r.localName === 'fld')) achadas.add('campos');
    if ([...p.children].some((c) => !DENTRO_DO_PARAGRAFO.has(c.localName))) achadas.add('outros');
  }
}

// The slide part `parte`, the n-th of the presentation's list, as XML; a sentence for the person when it is missing
// or cannot be read (the zip library's and the parser's own texts go to the console only).
async function xmlDoSlide(zip, parte, n) {
  const arquivo = parte ? zip.file(parte) : null;
  if (!arquivo) {
    throw new ErroDePacote(`${DANIFICADO}falta o slide ${n} (${parte ? `a parte ${parte} não está no pacote` : 'a lista de slides aponta para uma parte que não existe'}), e salvar por cima o perderia.`);
  }
  let texto;
  try {
    texto = await textoDaParte(arquivo);
  } catch (e) {
    console.error('parte do slide ilegível:', parte, e);
    throw new ErroDePacote(`${DANIFICADO}a parte ${parte}, do slide ${n}, está corrompida e não dá para ler.`);
  }
  try {
    return lerXml(texto, parte);
  } catch (e) {
    console.error('parte do slide ilegível:', parte, e);
    throw new ErroDePacote(`${DANIFICADO}o slide ${n} não dá para ler (${e.message}).`);
  }
}

// A placeholder's kind and index ({tipo, idx}), or null for a shape that is none.
function placeholderDe(no) {
  const nv = filho(no, 'nvSpPr') ?? filho(no, 'nvPicPr') ?? filho(no, 'nvGraphicFramePr');
  const ph = caminho(nv, 'nvPr', 'ph');
  if (!ph) return null;
  return { tipo: ph.getAttribute('type') || 'body', idx: ph.getAttribute('idx') };
}

// Layouts and masters name their placeholders by kind; a slide's "ctrTitle" fills a "title", its "subTitle" or
// "obj" a "body".
const tipoGeral = (tipo) => (TITULOS.has(tipo) ? 'title' : tipo === 'subTitle' || tipo === 'obj' ? 'body' : tipo);

// The placeholder of a layout or master `modelo` that a slide's placeholder `ph` fills: the one of its index, else
// the one of its kind.
function placeholderCorrespondente(modelo, ph) {
  if (!modelo || !ph) return null;
  const lista = modelo.placeholders;
  if (ph.idx !== null) {
    const porIndice = lista.find((p) => p.ph.idx === ph.idx);
    if (porIndice) return porIndice.no;
  }
  return (lista.find((p) => p.ph.tipo === ph.tipo) ?? lista.find((p) => tipoGeral(p.ph.tipo) === tipoGeral(ph.tipo)))?.no ?? null;
}

// A layout's or master's shape tree read once per package: its placeholders, its master (for a layout), and its
// text styles (for a master).
async function modeloDe(zip, parte, cache) {
  if (!parte) return null;
  if (cache.has(parte)) return cache.get(parte);
  const promessa = (async () => {
    const raiz = await xmlDaParte(zip, parte);
    if (!raiz) return null;
    const arvore = caminho(raiz, 'cSld', 'spTree');
    const placeholders = [...(arvore?.children ?? [])].map((no) => ({ no, ph: placeholderDe(no) })).filter((p) => p.ph);
    const rels = await relacoesDe(zip, parte);
    const mestre = rels.find((r) => r.tipo === 'slideMaster' && !r.externo);
    return {
      placeholders,
      mestre: mestre ? await modeloDe(zip, mestre.alvo, cache) : null,
      estilos: filho(raiz, 'txStyles'),
    };
  })();
  cache.set(parte, promessa);
  return promessa;
}

// The box of `no` (its own transform, else the one it inherits), in EMU, or null.
function transformacaoDe(no) {
  if (no.localName === 'graphicFrame') return filho(no, 'xfrm');
  return caminho(no, 'spPr', 'xfrm');
}

// The run properties a text's first run shows, with what it does not say taken from the list styles it inherits:
// {sz, b, i, cor}, each null when nothing says it.
function estiloDoTexto(no, txBody, cadeia) {
  const primeiroP = filhos(txBody, 'p').find((p) => filho(p, 'r')) ?? filho(txBody, 'p');
  const rPr = caminho(primeiroP, 'r', 'rPr') ?? descendente(txBody, 'rPr') ?? descendente(txBody, 'defRPr');
  const nivel = Math.min(9, Math.max(1, (numero(filho(primeiroP, 'pPr'), 'lvl') ?? 0) + 1));
  const fontes = [rPr, ...cadeia.map((estilos) => caminho(estilos, `lvl${nivel}pPr`, 'defRPr'))];
  const primeiro = (ler) => {
    for (const f of fontes) {
      const v = f ? ler(f) : null;
      if (v !== null && v !== undefined) return v;
    }
    return null;
  };
  return {
    sz: primeiro((f) => numero(f, 'sz')),
    b: primeiro((f) => (f.hasAttribute('b') ? f.getAttribute('b') === '1' || f.getAttribute('b') === 'true' : null)),
    i: primeiro((f) => (f.hasAttribute('i') ? f.getAttribute('i') === '1' || f.getAttribute('i') === 'true' : null)),
    cor: primeiro((f) => corSolida(f)),
  };
}

// The list styles a text inherits, nearest first: its own, its layout's and master's placeholder's, the master's
// style for its kind, and for a plain text box the presentation's default.
function cadeiaDeEstilos(no, ph, layout, padrao) {
  const txBody = filho(no, 'txBody');
  const cadeia = [filho(txBody, 'lstStyle')];
  const mestre = layout?.mestre ?? null;
  if (ph) {
    for (const modelo of [layout, mestre]) {
      const alvo = placeholderCorrespondente(modelo, ph);
      cadeia.push(caminho(alvo, 'txBody', 'lstStyle'));
    }
    const estilo = TITULOS.has(ph.tipo) ? 'titleStyle' : ['dt', 'ftr', 'sldNum', 'hdr'].includes(ph.tipo) ? 'otherStyle' : 'bodyStyle';
    cadeia.push(filho(mestre?.estilos, estilo));
  } else {
    cadeia.push(padrao, filho(mestre?.estilos, 'otherStyle'));
  }
  return cadeia.filter(Boolean);
}

// The elements one child of a slide's shape tree becomes, numbered k among the tree's children.
function elementosDoFilho(no, k, contexto) {
  const { escala, imagens, layout, padrao, rels } = contexto;
  const ph = placeholderDe(no);
  let xfrm = transformacaoDe(no);
  const proprio = !!xfrm;
  if (!xfrm && ph) {
    for (const modelo of [layout, layout?.mestre]) {
      xfrm = transformacaoDe(placeholderCorrespondente(modelo, ph) ?? no);
      if (xfrm) break;
    }
  }
  const off = filho(xfrm, 'off');
  const ext = filho(xfrm, 'ext');
  const px = (v) => Math.round((v ?? 0) * escala);
  const posicao = xfrm
    ? { left: px(numero(off, 'x')), top: px(numero(off, 'y')), width: px(numero(ext, 'cx')), height: px(numero(ext, 'cy')),
      angle: (numero(xfrm, 'rot') ?? 0) / 60000 }
    : { left: 60, top: 40 + 120 * k, width: 840, height: 100, angle: 0 };
  const saida = [];
  if (no.localName === 'sp') {
    const spPr = filho(no, 'spPr');
    const fundo = corSolida(spPr);
    const geometria = filho(spPr, 'prstGeom')?.getAttribute('prst');
    if (fundo && FORMAS.has(geometria)) {
      const menor = Math.min(posicao.width, posicao.height);
      const raio = geometria === 'ellipse' ? menor / 2 : geometria === 'roundRect' ? menor * 0.12 : 0;
      const ln = filho(spPr, 'ln');
      const corLinha = corSolida(ln);
      const contorno = corLinha
        ? { cor: corLinha, peso: Math.max(1, Math.round((numero(ln, 'w') ?? EMU_POR_PONTO) / EMU_POR_PONTO)) }
        : undefined;
      saida.push({ papel: 'forma', el: elementoForma({ tipoForma: geometria, fundo, raio, contorno, ...posicao }) });
    }
    const txBody = filho(no, 'txBody');
    const texto = textoDoCorpo(txBody);
    if (texto.trim() !== '') {
      perdasDoTexto(txBody, contexto.perdas);
      const titulo = TITULOS.has(ph?.tipo);
      const estilo = estiloDoTexto(no, txBody, cadeiaDeEstilos(no, ph, layout, padrao));
      saida.push({ papel: 'texto', el: elementoTexto({
        texto, ...posicao, fs: estilo.sz !== null ? estilo.sz / 100 : titulo ? 40 : 20,
        negrito: estilo.b ?? titulo, italico: estilo.i === true, cor: estilo.cor ?? COR_TEXTO,
      }) });
    }
  } else if (no.localName === 'pic') {
    const alvo = rels.get(atributoRel(caminho(no, 'blipFill', 'blip'), 'embed'));
    const endereco = alvo && imagens.get(alvo);
    if (endereco) saida.push({ papel: 'imagem', el: elementoImagem({ endereco, ...posicao }) });
  } else if (no.localName === 'graphicFrame') {
    const tabela = lerTabela(no);
    if (tabela && posicao.width > 0 && posicao.height > 0) {
      const svg = svgDaTabela(tabela, {
        largura: posicao.width, altura: posicao.height, pxPorEmu: escala, pxPorPonto: escala * EMU_POR_PONTO,
      });
      saida.push({ papel: 'tabela', el: elementoImagem({ endereco: enderecoDoSvg(svg), ...posicao }) });
    }
  }
  for (const s of saida) s.proprio = proprio;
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

// The package `zip` (read with abrirPacote) as {dados, origem, perdas}: `perdas` names what a save cannot keep
// (PERDAS' phrases). Throws when it has no presentation part or a part it reads is no XML; an ErroDePacote when a
// listed slide is missing or unreadable.
export async function lerPacotePptx(zip, { agora = Date.now() } = {}) {
  const apresentacao = await xmlDaParte(zip, PARTE_APRESENTACAO);
  if (!apresentacao) throw new Error('o arquivo não tem ppt/presentation.xml');
  const sldSz = filho(apresentacao, 'sldSz');
  const cx = numero(sldSz, 'cx') || TAMANHO_PADRAO.cx;
  const cy = numero(sldSz, 'cy') || TAMANHO_PADRAO.cy;
  const escala = LARGURA / cx;
  const padrao = filho(apresentacao, 'defaultTextStyle');
  const relsApresentacao = await alvosDe(zip, PARTE_APRESENTACAO);
  const modelos = new Map();
  const slides = [];
  const origem = { zip, cx, cy, slides: {}, elementos: {}, ordem: [] };
  const perdas = new Set();
  for (const [i, sldId] of filhos(filho(apresentacao, 'sldIdLst'), 'sldId').entries()) {
    const parte = relsApresentacao.get(atributoRel(sldId, 'id'));
    const slide = await xmlDoSlide(zip, parte, i + 1);
    const todas = await relacoesDe(zip, parte);
    const rels = new Map(todas.filter((r) => !r.externo).map((r) => [r.id, r.alvo]));
    const layout = await modeloDe(zip, todas.find((r) => r.tipo === 'slideLayout' && !r.externo)?.alvo, modelos);
    const contexto = { escala, imagens: await imagensDe(zip, slide, rels), layout, padrao, rels, perdas };
    const cSld = filho(slide, 'cSld');
    const lidos = [];
    [...(caminho(cSld, 'spTree')?.children ?? [])].forEach((no, k) => {
      for (const lido of elementosDoFilho(no, k, contexto)) lidos.push({ ...lido, filho: k });
    });
    const elementos = lidos.map((l) => l.el);
    const s = novoSlide(elementos, corSolida(caminho(cSld, 'bg', 'bgPr')) ?? COR_FUNDO);
    // Elements read from a file stack from 2 up, above the slide itself.
    for (const el of elementos) el.zIndex += 1;
    origem.slides[s.id] = { parte, fundo: s.pageBackgroundFill.rgb, sldId: sldId.getAttribute('id'), layout: layout ? todas.find((r) => r.tipo === 'slideLayout').alvo : null };
    for (const l of lidos) {
      origem.elementos[l.el.id] = {
        slide: s.id, filho: l.filho, papel: l.papel, proprio: l.proprio, partes: partesDoElemento(l.el), z: l.el.zIndex,
      };
    }
    slides.push(s);
  }
  if (slides.length === 0) return { dados: novaApresentacao(agora), origem, perdas: [] };
  const dados = apresentacaoDe(slides, { altura: Math.round(LARGURA * cy / cx), agora });
  origem.ordem = [...dados.body.pageOrder];
  return { dados, origem, perdas: Object.keys(PERDAS).filter((k) => perdas.has(k)).map((k) => PERDAS[k]) };
}

// bytes: the file's content (Uint8Array or ArrayBuffer). Gives the data only; throws when it is not a zip or has no
// presentation part.
export async function lerPptx(bytes, { JSZip, agora = Date.now() } = {}) {
  return (await lerPacotePptx(await JSZip.loadAsync(bytes), { agora })).dados;
}
