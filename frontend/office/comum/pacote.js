// Office packages (.docx, .xlsx, .pptx are zips of XML parts): reading one with a notice a person understands when
// it cannot be read, and writing a changed package that keeps every part the editor did not touch.
//
// The zip library is passed in: it travels in each editor's bundle.

// What the person is told, by kind of file, when the bytes are no package of that kind.
const NOME_DO_TIPO = { doc: 'um documento do Word', planilha: 'uma planilha do Excel', apresentacao: 'uma apresentação do PowerPoint' };

// An error whose message is a whole sentence for the person (the editor shows it as it stands, without its own
// "Não consegui abrir…" prefix).
export class ErroDePacote extends Error {
  constructor(mensagem) {
    super(mensagem);
    this.name = 'ErroDePacote';
  }
}

// A compound file (the container of the old binary formats and of password-protected packages) begins with these.
const ASSINATURA_CFB = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
// A password-protected package is a compound file holding a stream of this name (directory names are UTF-16LE).
const FLUXO_CIFRADO = 'EncryptionInfo';

function comeca(bytes, assinatura) {
  if (bytes.length < assinatura.length) return false;
  return assinatura.every((b, i) => bytes[i] === b);
}

function temNomeUtf16(bytes, nome) {
  const alvo = [];
  for (const c of nome) alvo.push(c.charCodeAt(0), 0);
  const fim = bytes.length - alvo.length;
  for (let i = 0; i <= fim; i++) {
    if (bytes[i] !== alvo[0]) continue;
    let j = 1;
    while (j < alvo.length && bytes[i + j] === alvo[j]) j++;
    if (j === alvo.length) return true;
  }
  return false;
}

// Why `bytes` cannot be a package, as a sentence, or null when they may be one (a zip's local header first).
export function motivoDeNaoSerPacote(bytes, tipo) {
  const nomeTipo = NOME_DO_TIPO[tipo] || NOME_DO_TIPO.doc;
  if (!bytes || bytes.length === 0) return 'O arquivo está vazio.';
  if (comeca(bytes, ASSINATURA_CFB)) {
    if (temNomeUtf16(bytes, FLUXO_CIFRADO)) {
      return 'O arquivo está protegido por senha. Abra-o no programa em que foi feito, tire a senha e abra de novo.';
    }
    return `O arquivo é do formato antigo do Office (.doc, .xls ou .ppt), não ${nomeTipo} .docx, .xlsx ou .pptx.`;
  }
  if (!comeca(bytes, [0x50, 0x4b])) return `O arquivo não é ${nomeTipo}: o conteúdo é de outro tipo.`;
  return null;
}

const DANIFICADO = 'O arquivo está danificado: o pacote está incompleto ou corrompido e não dá para ler.';
// A package without the list of its parts' types is no package another office program opens either.
export const SEM_TIPOS = 'O arquivo está danificado: falta a lista de tipos das partes do pacote.';

// A part whose XML cannot be read, named for the person (the parser's own text, in English, goes to the log).
export const parteDanificada = (nome) => new ErroDePacote(`O arquivo está danificado: a parte ${nome} está danificada e não dá para ler.`);

// The package in `bytes` read with `JSZip`, or an ErroDePacote in Portuguese (never the zip library's own text).
// Every part is unpacked once here: a part whose data is damaged fails now, with the notice, rather than later in a
// reader or in a save (which reads every part) with the zip library's text, after the person has edited the file.
// A package without the list of its parts' types is refused, whatever its kind: a save would write it again without
// one, and no other office program opens that.
export async function abrirPacote(JSZip, bytes, tipo) {
  const motivo = motivoDeNaoSerPacote(bytes, tipo);
  if (motivo) throw new ErroDePacote(motivo);
  let zip;
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch (e) {
    console.error('pacote ilegível:', e);
    throw new ErroDePacote(DANIFICADO);
  }
  for (const parte of Object.values(zip.files)) {
    if (parte.dir) continue;
    try {
      await parte.async('uint8array');
    } catch (e) {
      console.error('parte ilegível:', parte.name, e);
      throw new ErroDePacote(DANIFICADO);
    }
  }
  if (!nomeDaParte(zip, '[Content_Types].xml')) throw new ErroDePacote(SEM_TIPOS);
  BYTES_ABERTOS.set(zip, bytes);
  return zip;
}

// A part's text as an XML parser reads it: UTF-8, without the byte-order mark some writers put before the
// declaration (legal XML; WebKit's parser refuses a text that still begins with it). The browser's decoder is also
// far faster than the zip library's own on a part of megabytes.
export async function textoDaParte(arquivo) {
  const bytes = await arquivo.async('uint8array');
  if (comeca(bytes, BOM)) COM_BOM.add(arquivo);
  return new TextDecoder('utf-8').decode(bytes);
}

const BOM = [0xef, 0xbb, 0xbf];

// The bytes each package was opened from, and when it was first written again (see regravarPacote); the parts read
// by textoDaParte that began with a byte-order mark.
const BYTES_ABERTOS = new WeakMap();
const DATA_DA_REGRAVACAO = new WeakMap();
const COM_BOM = new WeakSet();

// The name the package gives part `nome` (part names compare without regard to case), or null.
export function nomeDaParte(zip, nome) {
  if (zip.files[nome] && !zip.files[nome].dir) return nome;
  const procurado = nome.toLowerCase();
  return Object.keys(zip.files).find((n) => n.toLowerCase() === procurado && !zip.files[n].dir) ?? null;
}

// A new package from `zip` (the one that was opened) with `trocas` applied: part name → new content (a string, a
// Uint8Array) or null to leave the part out. Every other part goes through byte for byte, in its original order,
// so what the editor does not model survives the save. Folder entries (no parts) stay as the file had them and
// none is added. Gives the package's bytes: when no part really changes (a new content equal to the part's own
// counts as none), the very bytes the package was opened from, so a save of an unchanged file writes what is on
// disk. A package written again from the same `trocas` comes out the same, byte for byte: the parts written anew
// are dated when the package was first written again, not at each save.
export async function regravarPacote(JSZip, zip, trocas) {
  const efetivas = {};
  for (const [nome, conteudo] of Object.entries(trocas)) {
    const f = zip.files[nome] && !zip.files[nome].dir ? zip.files[nome] : null;
    if (!f) {
      if (conteudo !== null) efetivas[nome] = conteudo;
      continue;
    }
    if (conteudo === null) { efetivas[nome] = null; continue; }
    // A part written anew as text keeps the byte-order mark it began with (the editors read the parts they write
    // again through textoDaParte).
    const texto = typeof conteudo === 'string';
    const agora = emBytes(texto && conteudo.charCodeAt(0) !== 0xfeff && COM_BOM.has(f) ? '\ufeff' + conteudo : conteudo);
    // Of another size than the part's: changed, without unpacking the part (a sheet's can be tens of megabytes).
    const tamanho = f._data?.uncompressedSize;
    if ((Number.isSafeInteger(tamanho) && tamanho !== agora.length) || !(await mesmoConteudo(agora, await f.async('uint8array')))) {
      efetivas[nome] = agora;
    }
  }
  const original = BYTES_ABERTOS.get(zip);
  if (Object.keys(efetivas).length === 0 && original) return original;
  if (!DATA_DA_REGRAVACAO.has(zip)) DATA_DA_REGRAVACAO.set(zip, new Date());
  const data = DATA_DA_REGRAVACAO.get(zip);
  const novo = new JSZip();
  for (const nome of Object.keys(zip.files)) {
    const f = zip.files[nome];
    if (f.dir) {
      novo.file(nome, null, { dir: true, date: f.date, createFolders: false });
    } else if (Object.prototype.hasOwnProperty.call(efetivas, nome)) {
      if (efetivas[nome] !== null) novo.file(nome, efetivas[nome], { date: data, createFolders: false });
    } else {
      novo.file(nome, await f.async('uint8array'), { date: f.date, createFolders: false });
    }
  }
  for (const [nome, conteudo] of Object.entries(efetivas)) {
    if (!zip.files[nome] && conteudo !== null) novo.file(nome, emBytes(conteudo), { date: data, createFolders: false });
  }
  return novo.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}

// A part's new content as bytes: a text as UTF-8 by the browser's encoder (the zip library's own encodes a long text
// in 1 MiB slices and turns a character outside the basic plane that straddles two into two replacement characters).
const emBytes = (conteudo) => (typeof conteudo === 'string' ? new TextEncoder().encode(conteudo) : conteudo);

// Whether the bytes `a` are the bytes `b`. Large parts are compared a slice at a time, the page's turn given away
// between slices.
const FATIA_DA_COMPARACAO = 1 << 22;
async function mesmoConteudo(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += FATIA_DA_COMPARACAO) {
    if (i) await new Promise((ok) => setTimeout(ok, 0));
    for (let k = i, fim = Math.min(a.length, i + FATIA_DA_COMPARACAO); k < fim; k++) if (a[k] !== b[k]) return false;
  }
  return true;
}
