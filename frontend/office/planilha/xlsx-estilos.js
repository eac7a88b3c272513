// Cell styles between the package's style sheet (xl/styles.xml: fonts, fills, borders, number formats and the cell
// formats, "xf", that combine them) and the editor's style records (bl, it, ul, st, fs, ff, cl, bg, ht, vt, tb, n,
// bd). Colours are ARGB, theme or palette colours in the file and "#RRGGBB" in the editor.
//
// A save keeps every cell format of the file: a cell whose style did not change keeps its own xf number, and a
// changed style becomes a new xf appended after the file's own (with its font, fill, border and number format
// appended too), so nothing the editor does not model is lost from the cells it did not touch.
import { LeitorXml, ABRE, FECHA, local, filhosDaRaiz, escapar } from './xml.js';

export const BORDAS_DO_EXCEL = {
  thin: 1, hair: 2, dotted: 3, dashed: 4, dashDot: 5, dashDotDot: 6, double: 7, medium: 8,
  mediumDashed: 9, mediumDashDot: 10, mediumDashDotDot: 11, slantDashDot: 12, thick: 13,
};
const BORDAS_DO_EDITOR = Object.fromEntries(Object.entries(BORDAS_DO_EXCEL).map(([k, v]) => [v, k]));
const HORIZONTAL_DO_EXCEL = { left: 1, center: 2, right: 3, justify: 4, distributed: 6, fill: 1, centerContinuous: 2 };
const HORIZONTAL_DO_EDITOR = { 1: 'left', 2: 'center', 3: 'right', 4: 'justify', 5: 'justify', 6: 'distributed' };
const VERTICAL_DO_EXCEL = { top: 1, center: 2, middle: 2, bottom: 3 };
const VERTICAL_DO_EDITOR = { 1: 'top', 2: 'center', 3: 'bottom' };
const QUEBRAR_TEXTO = 3;
// The editor's sides and the file's (some writers say start and end for left and right).
const LADOS = [['top', 't'], ['bottom', 'b'], ['left', 'l'], ['right', 'r']];
const SINONIMOS_DE_LADO = { start: 'left', end: 'right' };

// The number formats every program knows by number (the file lists only its own, from 164 up). 14 is the short
// date, shown here the Brazilian way.
export const FORMATOS_EMBUTIDOS = {
  1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%', 11: '0.00E+00', 12: '# ?/?', 13: '# ??/??',
  14: 'dd/mm/yyyy', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 18: 'h:mm AM/PM', 19: 'h:mm:ss AM/PM', 20: 'h:mm',
  21: 'h:mm:ss', 22: 'm/d/yy h:mm', 37: '#,##0 ;(#,##0)', 38: '#,##0 ;[Red](#,##0)', 39: '#,##0.00;(#,##0.00)',
  40: '#,##0.00;[Red](#,##0.00)', 45: 'mm:ss', 46: '[h]:mm:ss', 47: 'mmss.0', 48: '##0.0E+0', 49: '@',
};
const PRIMEIRO_FORMATO_PROPRIO = 164;

// The legacy palette that "indexed" colours name (0-63; 64 and 65 are the system's foreground and background).
const PALETA = (
  '000000 FFFFFF FF0000 00FF00 0000FF FFFF00 FF00FF 00FFFF 000000 FFFFFF FF0000 00FF00 0000FF FFFF00 FF00FF 00FFFF '
  + '800000 008000 000080 808000 800080 008080 C0C0C0 808080 9999FF 993366 FFFFCC CCFFFF 660066 FF8080 0066CC CCCCFF '
  + '000080 FF00FF FFFF00 00FFFF 800080 800000 008080 0000FF 00CCFF CCFFFF CCFFCC FFFF99 99CCFF FF99CC CC99FF FFCC99 '
  + '3366FF 33CCCC 99CC00 FFCC00 FF9900 FF6600 666699 969696 003366 339966 003300 333300 993300 993366 333399 333333'
).split(' ');
const PALETA_DO_SISTEMA = { 64: '000000', 65: 'FFFFFF' };
// The theme's colour slots in the order colour numbers count them (the light and dark pairs swapped).
const ORDEM_DO_TEMA = ['lt1', 'dk1', 'lt2', 'dk2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink'];
const TEMA_PADRAO = {
  lt1: 'FFFFFF', dk1: '000000', lt2: 'E7E6E6', dk2: '44546A', accent1: '4472C4', accent2: 'ED7D31', accent3: 'A5A5A5',
  accent4: 'FFC000', accent5: '5B9BD5', accent6: '70AD47', hlink: '0563C1', folHlink: '954F72',
};

// The theme part's colour scheme: slot -> "RRGGBB" (the default theme's for slots it lacks).
export function coresDoTema(texto) {
  const cores = { ...TEMA_PADRAO };
  if (!texto) return cores;
  const r = new LeitorXml(texto);
  let slot = null;
  let t;
  while ((t = r.proximo())) {
    if (t !== ABRE) continue;
    const n = local(r.nome);
    if (n in TEMA_PADRAO) slot = n;
    else if (slot && n === 'srgbClr' && /^[0-9a-f]{6}$/i.test(r.atributos.val || '')) { cores[slot] = r.atributos.val.toUpperCase(); slot = null; } else if (slot && n === 'sysClr' && /^[0-9a-f]{6}$/i.test(r.atributos.lastClr || '')) { cores[slot] = r.atributos.lastClr.toUpperCase(); slot = null; }
  }
  return cores;
}

function comTom(hex, tom) {
  if (!tom) return hex;
  // The tint moves the colour's lightness towards white (positive) or black (negative), in HSL.
  let [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  let l = (max + min) / 2;
  const d = max - min;
  let h = 0;
  let s = 0;
  if (d) {
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    h /= 6;
  }
  l = tom < 0 ? l * (1 + tom) : l * (1 - tom) + tom;
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const canal = (t) => {
    t = (t + 1) % 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  [r, g, b] = s ? [canal(h + 1 / 3), canal(h), canal(h - 1 / 3)] : [l, l, l];
  return [r, g, b].map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).padStart(2, '0')).join('').toUpperCase();
}

// A colour element's attributes as "#RRGGBB", or null (automatic colours, unknown forms).
export function corDoArquivo(a, tema = TEMA_PADRAO) {
  if (!a) return null;
  let hex = null;
  if (/^[0-9a-f]{8}$/i.test(a.rgb || '')) hex = a.rgb.slice(2).toUpperCase();
  else if (/^[0-9a-f]{6}$/i.test(a.rgb || '')) hex = a.rgb.toUpperCase();
  else if (a.theme !== undefined) hex = tema[ORDEM_DO_TEMA[Number(a.theme)]] ?? null;
  else if (a.indexed !== undefined) hex = PALETA[Number(a.indexed)] ?? PALETA_DO_SISTEMA[Number(a.indexed)] ?? null;
  if (!hex) return null;
  return '#' + comTom(hex, Number(a.tint) || 0);
}

// Reads one element's children as {local name: attributes} (the last of each name), moving past its end.
function filhos(r) {
  const saida = {};
  let profundidade = 1;
  let atual = null;
  for (;;) {
    const t = r.proximo();
    if (t === 0) break;
    if (t === ABRE) {
      const n = local(r.nome);
      if (profundidade === 1) { saida[n] = { ...r.atributos }; atual = n; } else if (atual) saida[atual]['>' + n] = { ...r.atributos };
      if (!r.vazio) profundidade++;
    } else if (t === FECHA && --profundidade === 0) break;
  }
  return saida;
}

function estiloDaFonte(f, tema) {
  const s = {};
  if (!f) return s;
  const ligado = (x) => x && x.val !== '0' && x.val !== 'false';
  if (ligado(f.b)) s.bl = 1;
  if (ligado(f.i)) s.it = 1;
  if (f.u && f.u.val !== 'none') s.ul = { s: 1 };
  if (ligado(f.strike)) s.st = { s: 1 };
  const tamanho = Number(f.sz?.val);
  if (tamanho > 0) s.fs = tamanho;
  if (f.name?.val) s.ff = f.name.val;
  const cl = corDoArquivo(f.color, tema);
  if (cl) s.cl = { rgb: cl };
  return s;
}

const SECOES_LIDAS = ['fonts', 'fills', 'borders', 'cellXfs', 'numFmts', 'cellStyleXfs', 'dxfs', 'cellStyles', 'colors', 'tableStyles', 'extLst'];

// styles.xml read: `estiloDoXf(n)` gives the editor's record of cell format n (null when it sets nothing the editor
// shows); the rest is what a save needs to append formats.
export function lerEstilos(texto, tema = TEMA_PADRAO) {
  const fontes = [];
  const preenchimentos = [];
  const bordas = [];
  const formatos = new Map();
  const xfs = [];
  if (texto) {
    const r = new LeitorXml(texto);
    let t;
    let secao = null;
    while ((t = r.proximo())) {
      if (t === FECHA) {
        if (SECOES_LIDAS.includes(local(r.nome))) secao = null;
        continue;
      }
      if (t !== ABRE) continue;
      const n = local(r.nome);
      if (SECOES_LIDAS.includes(n)) { secao = r.vazio ? null : n; continue; }
      const a = r.atributos;
      if (secao === 'numFmts' && n === 'numFmt') formatos.set(Number(a.numFmtId), a.formatCode ?? '');
      else if (secao === 'fonts' && n === 'font') fontes.push(r.vazio ? {} : filhos(r));
      else if (secao === 'fills' && n === 'fill') preenchimentos.push(r.vazio ? {} : filhos(r));
      else if (secao === 'borders' && n === 'border') {
        const b = r.vazio ? {} : filhos(r);
        for (const [sin, lado] of Object.entries(SINONIMOS_DE_LADO)) if (b[sin] && !b[lado]) b[lado] = b[sin];
        bordas.push(b);
      } else if (secao === 'cellXfs' && n === 'xf') xfs.push({ ...a, ...(r.vazio ? {} : filhos(r)) });
      else if (secao && !r.vazio) r.pular();
    }
  }
  const cache = new Map();
  const estiloDoXf = (numero) => {
    if (cache.has(numero)) return cache.get(numero);
    const xf = xfs[numero];
    let s = null;
    if (xf) {
      s = estiloDaFonte(fontes[Number(xf.fontId) || 0], tema);
      const p = preenchimentos[Number(xf.fillId) || 0]?.patternFill;
      if (p && p.patternType && p.patternType !== 'none') {
        const bg = corDoArquivo(p['>fgColor'], tema) || (p.patternType === 'solid' ? null : corDoArquivo(p['>bgColor'], tema));
        if (bg) s.bg = { rgb: bg };
      }
      const al = xf.alignment;
      if (al) {
        if (HORIZONTAL_DO_EXCEL[al.horizontal]) s.ht = HORIZONTAL_DO_EXCEL[al.horizontal];
        if (VERTICAL_DO_EXCEL[al.vertical]) s.vt = VERTICAL_DO_EXCEL[al.vertical];
        if (al.wrapText === '1' || al.wrapText === 'true') s.tb = QUEBRAR_TEXTO;
      }
      const idFormato = Number(xf.numFmtId) || 0;
      const padrao = formatos.has(idFormato) ? formatos.get(idFormato) : FORMATOS_EMBUTIDOS[idFormato];
      if (padrao && padrao !== 'General') s.n = { pattern: padrao === 'mm-dd-yy' ? 'dd/mm/yyyy' : padrao };
      const b = bordas[Number(xf.borderId) || 0];
      const bd = {};
      for (const [lado, curto] of LADOS) {
        const estilo = BORDAS_DO_EXCEL[b?.[lado]?.style];
        if (estilo) bd[curto] = { s: estilo, cl: { rgb: corDoArquivo(b[lado]['>color'], tema) || '#000000' } };
      }
      if (Object.keys(bd).length) s.bd = bd;
      if (!Object.keys(s).length) s = null;
    }
    cache.set(numero, s);
    return s;
  };
  return { fonte: texto, fontes, preenchimentos, bordas, formatos, xfs, estiloDoXf, ehData: (n) => ehFormatoDeData(estiloDoXf(n)?.n?.pattern) };
}

// Whether a number format shows a date or a time (its codes outside quotes and brackets hold d, m, y, h or s).
export function ehFormatoDeData(padrao) {
  if (typeof padrao !== 'string' || !padrao) return false;
  const limpo = padrao.replace(/"[^"]*"|\[[^\]]*\]|\\./g, '');
  return /[dmyhs]/i.test(limpo) && !/^[#0.,%E+\- ?/]*$/.test(limpo);
}

const argb = (cor) => {
  const hex = String(cor?.rgb ?? cor ?? '').replace('#', '');
  return /^[0-9a-f]{6}$/i.test(hex) ? 'FF' + hex.toUpperCase() : null;
};

function xmlDaFonte(s, base) {
  let x = '<font>';
  if (s.bl) x += '<b/>';
  if (s.it) x += '<i/>';
  if (s.st?.s) x += '<strike/>';
  if (s.ul?.s) x += '<u/>';
  x += `<sz val="${escapar(typeof s.fs === 'number' ? s.fs : base.sz?.val ?? 11)}"/>`;
  const cl = s.cl ? argb(s.cl) : null;
  if (cl) x += `<color rgb="${cl}"/>`;
  x += `<name val="${escapar(typeof s.ff === 'string' && s.ff ? s.ff : base.name?.val ?? 'Calibri')}"/>`;
  return x + '</font>';
}

function xmlDoPreenchimento(s) {
  const bg = s.bg ? argb(s.bg) : null;
  return bg ? `<fill><patternFill patternType="solid"><fgColor rgb="${bg}"/><bgColor indexed="64"/></patternFill></fill>` : null;
}

function xmlDaBorda(s) {
  if (!s.bd) return null;
  let x = '<border>';
  for (const lado of ['left', 'right', 'top', 'bottom']) {
    const b = s.bd[LADOS.find((l) => l[0] === lado)[1]];
    const estilo = BORDAS_DO_EDITOR[b?.s];
    x += estilo ? `<${lado} style="${estilo}"><color rgb="${argb(b.cl) || 'FF000000'}"/></${lado}>` : `<${lado}/>`;
  }
  return x + '<diagonal/></border>';
}

// The sections of a style sheet in the order the format wants them.
const ORDEM_DAS_SECOES = ['numFmts', 'fonts', 'fills', 'borders', 'cellStyleXfs', 'cellXfs', 'cellStyles', 'dxfs', 'tableStyles', 'colors', 'extLst'];

// Appends cell formats for editor styles to a read style sheet. `numero(estilo)` gives the xf number of a style
// record (the same number for equal records); `texto()` gives styles.xml with the new entries, or null when
// nothing was added (the part then goes out as it came).
export function novosEstilos(lidos) {
  const novas = { numFmts: [], fonts: [], fills: [], borders: [], cellXfs: [] };
  const porTexto = new Map();
  const formatoPorCodigo = new Map();
  for (const [id, codigo] of Object.entries(FORMATOS_EMBUTIDOS)) formatoPorCodigo.set(codigo, Number(id));
  formatoPorCodigo.set('mm-dd-yy', 14);
  for (const [id, codigo] of lidos.formatos) formatoPorCodigo.set(codigo, id);
  let proximoFormato = Math.max(PRIMEIRO_FORMATO_PROPRIO - 1, ...lidos.formatos.keys()) + 1;
  const contagem = { fonts: lidos.fontes.length, fills: lidos.preenchimentos.length, borders: lidos.bordas.length };
  // A file without fills still needs the two the format reserves (none and gray125) before any of its own.
  if (contagem.fills === 0) {
    novas.fills.push('<fill><patternFill patternType="none"/></fill>', '<fill><patternFill patternType="gray125"/></fill>');
    contagem.fills = 2;
  }
  if (contagem.borders === 0) { novas.borders.push('<border><left/><right/><top/><bottom/><diagonal/></border>'); contagem.borders = 1; }
  if (contagem.fonts === 0) { novas.fonts.push('<font><sz val="11"/><name val="Calibri"/></font>'); contagem.fonts = 1; }
  if (lidos.xfs.length === 0) novas.cellXfs.push('<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>');
  const base = lidos.fontes[0] || {};
  const acrescentar = (secao, xml) => {
    novas[secao].push(xml);
    return contagem[secao]++;
  };
  const numero = (estilo) => {
    if (!estilo) return 0;
    const chave = JSON.stringify(estilo);
    if (porTexto.has(chave)) return porTexto.get(chave);
    const fonte = acrescentar('fonts', xmlDaFonte(estilo, base));
    const p = xmlDoPreenchimento(estilo);
    const fill = p ? acrescentar('fills', p) : 0;
    const b = xmlDaBorda(estilo);
    const borda = b ? acrescentar('borders', b) : 0;
    let formato = 0;
    const padrao = estilo.n?.pattern;
    if (typeof padrao === 'string' && padrao) {
      formato = formatoPorCodigo.get(padrao);
      if (formato === undefined) {
        formato = proximoFormato++;
        formatoPorCodigo.set(padrao, formato);
        novas.numFmts.push(`<numFmt numFmtId="${formato}" formatCode="${escapar(padrao)}"/>`);
      }
    }
    const al = [];
    if (HORIZONTAL_DO_EDITOR[estilo.ht]) al.push(`horizontal="${HORIZONTAL_DO_EDITOR[estilo.ht]}"`);
    if (VERTICAL_DO_EDITOR[estilo.vt]) al.push(`vertical="${VERTICAL_DO_EDITOR[estilo.vt]}"`);
    if (estilo.tb === QUEBRAR_TEXTO) al.push('wrapText="1"');
    const xf = `<xf numFmtId="${formato}" fontId="${fonte}" fillId="${fill}" borderId="${borda}" xfId="0" applyFont="1"`
      + `${fill ? ' applyFill="1"' : ''}${borda ? ' applyBorder="1"' : ''}${formato ? ' applyNumberFormat="1"' : ''}`
      + (al.length ? ` applyAlignment="1"><alignment ${al.join(' ')}/></xf>` : '/>');
    const n = lidos.xfs.length + novas.cellXfs.length;
    novas.cellXfs.push(xf);
    porTexto.set(chave, n);
    return n;
  };
  const texto = () => {
    if (!Object.values(novas).some((l) => l.length)) return null;
    return secoesAcrescidas(lidos.fonte || ESTILOS_VAZIOS, novas);
  };
  return { numero, texto };
}

export const ESTILOS_VAZIOS = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
  + '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"></styleSheet>';

// The style sheet with `novas[secao]` appended inside each section (its count mended), a missing section made in
// its place.
function secoesAcrescidas(fonte, novas) {
  const { raiz, filhos: secoes } = filhosDaRaiz(fonte);
  const prefixo = raiz.nome.includes(':') ? raiz.nome.slice(0, raiz.nome.indexOf(':') + 1) : '';
  const comPrefixo = (xml) => (prefixo ? xml.replace(/<(\/?)([a-zA-Z])/g, `<$1${prefixo}$2`) : xml);
  const existentes = new Set(secoes.map((s) => s.nome));
  const secaoNova = (nome) => {
    const itens = novas[nome] || [];
    return itens.length ? comPrefixo(`<${nome} count="${itens.length}">${itens.join('')}</${nome}>`) : '';
  };
  // The sections this file lacks, each before the first section of the file that comes after it in the order.
  const faltantesAntes = (nome) => {
    const ordem = ORDEM_DAS_SECOES.indexOf(nome);
    let x = '';
    for (const outra of ORDEM_DAS_SECOES.slice(0, ordem < 0 ? 0 : ordem)) {
      if (!existentes.has(outra)) { x += secaoNova(outra); existentes.add(outra); }
    }
    return x;
  };
  let saida = fonte.slice(0, raiz.fim);
  let pos = raiz.fim;
  for (const s of secoes) {
    saida += fonte.slice(pos, s.inicio) + faltantesAntes(s.nome);
    const xml = fonte.slice(s.inicio, s.fim);
    const itens = novas[s.nome];
    if (itens?.length) {
      const total = contarItens(xml) + itens.length;
      const m = /^<[^>]*?(\/?)>/.exec(xml);
      const abertura = m[0].replace(/\s+count="[^"]*"/, '').replace(/\s*\/?>$/, ` count="${total}">`);
      const corpo = m[1] ? '' : xml.slice(m[0].length, xml.lastIndexOf('</'));
      saida += abertura + corpo + comPrefixo(itens.join('')) + `</${prefixo}${s.nome}>`;
    } else saida += xml;
    pos = s.fim;
  }
  saida += fonte.slice(pos, raiz.fechamento);
  for (const nome of ORDEM_DAS_SECOES) if (!existentes.has(nome)) saida += secaoNova(nome);
  return saida + fonte.slice(raiz.fechamento);
}

function contarItens(xml) {
  return filhosDaRaiz(xml).filhos.length;
}
