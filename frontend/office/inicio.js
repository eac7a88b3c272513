// Starts the office page: the kind from the address, its editor module, and then one of a live draft
// (#gerar=), a registered file (?arquivo=), a recovery copy the person chose to recover (?recuperacao=, with the
// file it belongs to, ?arquivo=, when that is still there) or a recipe (#receita=).
import {
  estado, NOMES_PADRAO, TIPOS_IA, definirNome, marcarAlterado, lembrarCaminho, aviso, mostrarStatus, marcarPronta,
} from './comum/estado.js';
import { icone } from './comum/icones.js';
import { lerDaPonte, resumoDosBytes } from './comum/ponte.js';
import { criarAoVivo } from './comum/ao-vivo.js';
import { avisarPerdas, perdasDe } from './comum/perdas.js';
import { ErroDePacote, motivoDeNaoSerPacote } from './comum/pacote.js';
import './comum/fechar.js';
import { recuperacaoAberta } from './comum/recuperacao.js';

const MODULOS = { doc: './documento/editor.js', planilha: './planilha/editor.js', apresentacao: './apresentacao/editor.js' };
const CORES = { doc: '#2B6CDF', planilha: '#1E8E4A', apresentacao: '#D9572B' };
const VIDA_DO_ERRO_DE_ABERTURA_MS = 6000;

// The fragment's value after `#nome=`, read as JSON, or undefined when the fragment is another one.
function doFragmento(nome) {
  const h = location.hash;
  if (!h.startsWith(`#${nome}=`)) return undefined;
  return JSON.parse(decodeURIComponent(h.slice(nome.length + 2)));
}

// The last component of a registered path, as the file's name.
function nomeDoCaminho(caminho) {
  return String(caminho).split(/[\\/]/).filter(Boolean).at(-1) || String(caminho);
}

// A cover over the editor while the registered file opens: "Abrindo “nome”…".
function mostrarAbertura(nome) {
  const capa = document.createElement('div');
  capa.id = 'abrindo-arquivo';
  capa.setAttribute('role', 'status');
  capa.textContent = `Abrindo “${nome}”…`;
  document.getElementById('area').append(capa);
}

function terminarAbertura() {
  estado.abrindo = false;
  document.getElementById('abrindo-arquivo')?.remove();
  mostrarStatus();
}

function tirarFragmento() {
  history.replaceState(history.state, '', location.pathname + location.search);
}

// The editor's module, once it has loaded.
let modulo;

// Gives 'erro' when what the page was asked to open could not be opened (the editor, a draft's request, the file).
async function iniciar() {
  const params = new URLSearchParams(location.search);
  const pedido = params.get('tipo') || 'doc';
  const tipo = MODULOS[pedido] ? pedido : 'doc';
  estado.tipo = tipo;
  document.documentElement.style.setProperty('--tipo', CORES[tipo]);
  document.getElementById('icone-tipo').replaceChildren(icone(tipo, 22));
  definirNome(NOMES_PADRAO[tipo]);
  marcarAlterado(false);
  document.getElementById('nome').addEventListener('input', (e) => { document.title = `${e.target.value} — Qel Office`; });

  if (params.has('teste')) {
    const s = document.createElement('span');
    s.id = 'teste-status';
    s.textContent = 'salvar direto: ' + (typeof window.showSaveFilePicker === 'function' ? 'sim' : 'não');
    document.getElementById('status').after(s);
  }

  const area = document.getElementById('editor');
  // A page started on a registered file (also one woken from sleep, which starts again) says the file's name from
  // the first moment, and takes no key until the editor holds that file.
  const arquivo = params.get('arquivo');
  const recuperacao = params.get('recuperacao');
  if (recuperacao) {
    const nome = params.get('nome') || (arquivo ? nomeDoCaminho(arquivo) : NOMES_PADRAO[tipo]);
    definirNome(nome);
    estado.abrindo = true;
    mostrarStatus();
    mostrarAbertura(nome);
  } else if (arquivo && !location.hash.startsWith('#gerar=')) {
    definirNome(nomeDoCaminho(arquivo));
    estado.abrindo = true;
    mostrarStatus();
    mostrarAbertura(nomeDoCaminho(arquivo));
  }
  try {
    modulo = await import(MODULOS[tipo]);
    await modulo.iniciar(area);
  } catch (e) {
    terminarAbertura();
    const p = document.createElement('p');
    p.className = 'erro-editor';
    p.textContent = 'Não consegui abrir o editor: ' + (e && e.message ? e.message : String(e));
    area.replaceChildren(p);
    return 'erro';
  }

  let gerar;
  try {
    gerar = doFragmento('gerar');
  } catch (e) {
    tirarFragmento();
    console.error('pedido de rascunho ilegível:', e);
    return 'erro';
  }
  if (gerar !== undefined) {
    tirarFragmento();
    try {
      const receita = await criarAoVivo(
        { tipo: TIPOS_IA[tipo], pedido: gerar && gerar.pedido, contexto: (gerar && gerar.contexto) ?? null },
        (r) => modulo.deReceita(r));
      if (receita && receita.titulo) definirNome(String(receita.titulo));
      marcarAlterado(true);
    } catch (e) {
      console.error('o rascunho da IA falhou:', e);
    }
    return;
  }

  if (recuperacao) {
    // The copy's changes, not saved: the file on disk is the person's until the person saves over it.
    try {
      const { nome, bytes } = await lerDaPonte(null, { op: 'recuperacao_ler', campos: { copia: recuperacao } });
      const motivo = motivoDeNaoSerPacote(bytes, tipo);
      if (motivo) throw new ErroDePacote(motivo);
      await modulo.abrirArquivo(bytes, nome);
      lembrarCaminho(arquivo, null);
      // The copy is what the editor made of the file, which may have dropped what the editor does not keep (its
      // list was told when the file was opened, not now), and the file may have changed since: the first save keeps
      // the file as it is beside it.
      if (arquivo) estado.guardarOriginal = true;
      if (nome) definirNome(nome);
      recuperacaoAberta();
      marcarAlterado(true);
      aviso('As alterações de ' + (nome || 'o documento') + ' voltaram. Elas ainda não estão no arquivo: salve para guardá-las'
        + (arquivo ? ' (o arquivo de agora fica ao lado, como original).' : '.'), VIDA_DO_ERRO_DE_ABERTURA_MS);
    } catch (e) {
      const texto = e && e.name === 'ErroDePacote' ? e.message : 'Não consegui recuperar as alterações: ' + (e && e.message ? e.message : String(e));
      aviso(texto, VIDA_DO_ERRO_DE_ABERTURA_MS);
      definirNome(NOMES_PADRAO[tipo]);
      return 'erro';
    } finally {
      terminarAbertura();
    }
    return;
  }

  if (arquivo) {
    // The path is remembered for saving only once the editor has the file: a file that could not be read, or that
    // the editor could not open, is never saved over.
    try {
      const { nome, bytes } = await lerDaPonte(arquivo);
      // What is on disk, so a save that would write the same bytes writes nothing.
      const resumo = resumoDosBytes(bytes).catch(() => null);
      // What a look at the first bytes tells (empty, a password, the old format, another kind of file) is said
      // before the editor spends any time on them.
      const motivo = motivoDeNaoSerPacote(bytes, tipo);
      if (motivo) throw new ErroDePacote(motivo);
      const aberto = await modulo.abrirArquivo(bytes, nome);
      lembrarCaminho(arquivo, resumo);
      if (nome) definirNome(nome);
      marcarAlterado(false);
      avisarPerdas(perdasDe(aberto), nome);
    } catch (e) {
      // A package's notice is a whole sentence already ("O arquivo está protegido por senha. …").
      const texto = e && e.name === 'ErroDePacote' ? e.message : 'Não consegui abrir o arquivo: ' + (e && e.message ? e.message : String(e));
      aviso(texto, VIDA_DO_ERRO_DE_ABERTURA_MS);
      // The editor holds no file: it does not go by the file's name (a save under it would replace the file).
      definirNome(NOMES_PADRAO[tipo]);
      return 'erro';
    } finally {
      terminarAbertura();
    }
    return;
  }

  if (location.hash.startsWith('#receita=')) {
    try {
      const receita = doFragmento('receita');
      tirarFragmento();
      await modulo.deReceita(receita);
      if (receita && receita.titulo) definirNome(String(receita.titulo));
      marcarAlterado(true);
    } catch (e) {
      tirarFragmento();
      console.error('receita inválida:', e);
    }
  }
}

// The page's "ready" (data-qel-pronto): what it was asked to open is in the editor (or could not be opened), the
// editor has finished setting itself up, and a frame of it has been drawn. Until then a click or a key may meet an
// editor that is not listening yet.
iniciar().then(async (r) => {
  try {
    await modulo?.pronto?.();
  } catch (e) {
    console.error('o editor não terminou de se montar:', e);
  }
  await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
  marcarPronta(r === 'erro' ? 'erro' : 'sim');
}, (e) => {
  marcarPronta('erro');
  throw e;
});
