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

// The package in `bytes` read with `JSZip`, or an ErroDePacote in Portuguese (never the zip library's own text).
// Every part is unpacked once here: a part whose data is damaged fails now, with the notice, rather than later in a
// reader or in a save (which reads every part) with the zip library's text, after the person has edited the file.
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
  return zip;
}

// The name the package gives part `nome` (part names compare without regard to case), or null.
export function nomeDaParte(zip, nome) {
  if (zip.files[nome] && !zip.files[nome].dir) return nome;
  const procurado = nome.toLowerCase();
  return Object.keys(zip.files).find((n) => n.toLowerCase() === procurado && !zip.files[n].dir) ?? null;
}

// A new package from `zip` (the one that was opened) with `trocas` applied: part name → new content (a string, a
// Uint8Array) or null to leave the part out. Every other part goes through byte for byte, in its original order,
// so what the editor does not model survives the save. Folder entries (no parts) stay as the file had them and
// none is added. Gives the package's bytes.
export async function regravarPacote(JSZip, zip, trocas) {
  const novo = new JSZip();
  const feitas = new Set();
  for (const nome of Object.keys(zip.files)) {
    const f = zip.files[nome];
    if (f.dir) {
      novo.file(nome, null, { dir: true, date: f.date, createFolders: false });
      continue;
    }
    if (Object.prototype.hasOwnProperty.call(trocas, nome)) {
      feitas.add(nome);
      if (trocas[nome] !== null) novo.file(nome, trocas[nome], { createFolders: false });
    } else {
      novo.file(nome, await f.async('uint8array'), { date: f.date, createFolders: false });
    }
  }
  for (const [nome, conteudo] of Object.entries(trocas)) {
    if (!feitas.has(nome) && conteudo !== null) novo.file(nome, conteudo, { createFolders: false });
  }
  return novo.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}
