// Saving and opening office files: back to the registered file through the bridge, through the webview's file
// pickers, or as a download.
import { estado, aviso, marcarSalvo, definirNome, lembrarCaminho, mostrarStatus } from './estado.js';
import { gravarNaPonte, temPonte, resumoDosBytes } from './ponte.js';
import { perdasSalvas } from './perdas.js';

export const TIPOS_ARQUIVO = {
  docx: { descricao: 'Documento do Word', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
  xlsx: { descricao: 'Planilha do Excel', mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
  pptx: { descricao: 'Apresentação do PowerPoint', mime: 'application/vnd.openxmlformats-officedocument.presentationml.presentation' },
};

// How long a download's temporary object address lives.
const VIDA_DO_DOWNLOAD_MS = 30000;

// The file name to save under: the name field (or "Sem título"), characters that no file system takes folded to
// one hyphen per run, and the editor's extension in place of another office extension.
export function nomeParaSalvar(nome, extensao) {
  let n = String(nome ?? '').trim() || 'Sem título';
  n = n.replace(/[\\/:*?"<>|]+/g, '-');
  if (!n.toLowerCase().endsWith('.' + extensao.toLowerCase())) {
    n = n.replace(/\.(docx|xlsx|pptx)$/i, '') + '.' + extensao;
  }
  return n;
}

function paraBytes(conteudo) {
  if (conteudo instanceof Uint8Array) return Promise.resolve(conteudo);
  if (conteudo instanceof ArrayBuffer) return Promise.resolve(new Uint8Array(conteudo));
  if (conteudo instanceof Blob) return conteudo.arrayBuffer().then((b) => new Uint8Array(b));
  return Promise.resolve(new TextEncoder().encode(String(conteudo)));
}

function ultimoComponente(caminho) {
  return String(caminho).split(/[\\/]/).filter(Boolean).at(-1) || String(caminho);
}

function tipoDoPicker(extensao) {
  const t = TIPOS_ARQUIVO[extensao];
  return t ? [{ description: t.descricao, accept: { [t.mime]: ['.' + extensao] } }] : undefined;
}

const ehCancelamento = (e) => e && e.name === 'AbortError';

// How long the notice of a save that kept the original beside the file stays.
const VIDA_DO_AVISO_DO_ORIGINAL_MS = 8000;

// Saves through the bridge go one at a time, in the order asked: a second Ctrl+S while the first is on its way
// waits for it, and the last one asked is the one left on disk.
let filaDaPonte = Promise.resolve();

// Content that is what the file holds on disk already (nothing changed, or the changes were undone) is not written:
// the file keeps its bytes and its time, and the original is kept beside it only by a save that changes it.
async function salvarNaPonte(bytes, mudancas) {
  const caminho = estado.caminho;
  const nome = ultimoComponente(caminho);
  const vez = filaDaPonte.then(async () => {
    const sha256 = await resumoDosBytes(bytes);
    const noDisco = estado.caminho === caminho ? await estado.noDisco?.catch(() => null) : null;
    if (noDisco && noDisco === sha256) return null;
    const gravado = await gravarNaPonte(caminho, bytes, { guardarOriginal: estado.guardarOriginal, sha256 });
    if (estado.caminho === caminho) {
      estado.guardarOriginal = false;
      estado.noDisco = Promise.resolve(sha256);
    }
    return gravado;
  });
  filaDaPonte = vez.catch(() => {});
  let r;
  try {
    r = await vez;
  } catch (e) {
    console.error('Não consegui gravar no arquivo original:', e);
    // The file on disk is what it was: the changes stay unsaved, and the editor says why ("Não consegui salvar: …").
    throw e instanceof Error ? e : new Error(String(e));
  }
  marcarSalvo(mudancas);
  if (r === null) {
    aviso(`Tudo salvo: ${nome} não mudou`);
    return 'ponte';
  }
  if (r.original) {
    aviso(`Salvo: ${nome}. O original ficou ao lado, como “${r.original}”.`, VIDA_DO_AVISO_DO_ORIGINAL_MS);
    perdasSalvas(r.original);
  } else {
    aviso('Salvo: ' + nome);
  }
  return 'ponte';
}

// A frame drawn: the status line shows what it says before long work on the page's thread begins (a hidden page
// draws no frames, so it does not wait for one long).
const ESPERA_DO_QUADRO_MS = 100;
const quadroDesenhado = () => new Promise((ok) => {
  const pronto = setTimeout(ok, ESPERA_DO_QUADRO_MS);
  requestAnimationFrame(() => setTimeout(() => { clearTimeout(pronto); ok(); }, 0));
});

// Saves `conteudo` (bytes, a Blob, a promise of either, or a function that makes one: it is called once the status
// line says "Salvando…" on screen) as a file of `extensao`; `comoNovo` is "save as". Gives how it was saved:
// 'ponte', 'picker', 'download', or null when the picker was cancelled. A file that came through the bridge is saved
// back into it; when that fails, the error goes to the caller and nothing else is tried, so the page never says
// "Tudo salvo" for a file whose original on disk did not change. From the call to the host's confirmation the status
// line says "Salvando…".
export async function salvarArquivo(conteudo, extensao, comoNovo = false) {
  // What the editor shows while the page opens its file is not the file: never saved, under its name or another.
  if (estado.abrindo) throw new Error('o arquivo ainda está abrindo');
  estado.salvando++;
  mostrarStatus();
  try {
    return await salvarAgora(conteudo, extensao, comoNovo);
  } finally {
    estado.salvando--;
    mostrarStatus();
  }
}

async function salvarAgora(conteudo, extensao, comoNovo) {
  const mudancas = estado.mudancas;
  const aberturas = estado.aberturas;
  const nome = nomeParaSalvar(document.getElementById('nome')?.value, extensao);
  if (typeof conteudo === 'function') {
    await quadroDesenhado();
    conteudo = conteudo();
  }
  const bytes = await paraBytes(await conteudo);
  // Making the content gives the page's turn away: a file opened meanwhile must not get the one that was being saved.
  if (estado.aberturas !== aberturas) throw new Error('outro arquivo foi aberto enquanto este era salvo');

  if (estado.caminho && !comoNovo && temPonte()) return salvarNaPonte(bytes, mudancas);

  if (typeof window.showSaveFilePicker === 'function') {
    try {
      if (!estado.handle || comoNovo) {
        estado.handle = await window.showSaveFilePicker({ suggestedName: nome, types: tipoDoPicker(extensao) });
      }
      const escrita = await estado.handle.createWritable();
      await escrita.write(bytes);
      await escrita.close();
      definirNome(estado.handle.name);
      marcarSalvo(mudancas);
      aviso('Salvo: ' + estado.handle.name);
      return 'picker';
    } catch (e) {
      if (ehCancelamento(e)) return null;
      console.error('Salvar direto falhou, indo pelo download:', e);
    }
  }

  const tipo = TIPOS_ARQUIVO[extensao]?.mime || 'application/octet-stream';
  const url = URL.createObjectURL(new Blob([bytes], { type: tipo }));
  const a = document.createElement('a');
  a.href = url;
  a.download = nome;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), VIDA_DO_DOWNLOAD_MS);
  marcarSalvo(mudancas);
  aviso('Baixado: ' + nome);
  return 'download';
}

function porInput(extensao) {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.' + extensao;
    input.style.display = 'none';
    input.addEventListener('change', async () => {
      const f = input.files && input.files[0];
      input.remove();
      resolve(f ? { nome: f.name, dados: new Uint8Array(await f.arrayBuffer()) } : null);
    });
    input.addEventListener('cancel', () => { input.remove(); resolve(null); });
    document.body.appendChild(input);
    input.click();
  });
}

// Lets the user pick one file of `extensao`; gives {nome, dados} or null when cancelled. The file no longer
// came through the bridge, so the remembered path is dropped.
export async function escolherArquivo(extensao) {
  if (typeof window.showOpenFilePicker === 'function') {
    try {
      const [handle] = await window.showOpenFilePicker({ multiple: false, types: tipoDoPicker(extensao), excludeAcceptAllOption: false });
      const f = await handle.getFile();
      estado.handle = f.name.toLowerCase().endsWith('.' + extensao.toLowerCase()) ? handle : null;
      lembrarCaminho(null);
      return { nome: f.name, dados: new Uint8Array(await f.arrayBuffer()) };
    } catch (e) {
      if (ehCancelamento(e)) return null;
      console.error('Abrir direto falhou, indo pelo seletor de arquivo:', e);
    }
  }
  const r = await porInput(extensao);
  if (r) {
    lembrarCaminho(null);
    estado.handle = null;
  }
  return r;
}
