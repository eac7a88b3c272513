// ---- what the person is told at start, once: the profile's files set aside, the index kept aside, and the write
// failure the local index's crawl last met ----
// A file of the data folder that could not be read (damaged, a link, a list with items that do not read) is kept
// aside by the back end, which writes the sentence: what went aside, under which name and in which folder. The
// ones set aside before this page listened come from perfil_guardados and share the start's toast with the index's
// notice; the later ones come as the event `perfil-guardado`, and a toast already up (a welcome, an error) is not
// covered: theirs waits its turn. A crawl that could not write a page (a full disk) says so once per run: at start
// when an earlier run's failure is still on record, or as soon as this run's crawl meets one; the index panel keeps
// showing it until a crawl writes a page again.

import { $, aviso, invocar } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { AVISO_INDICE_GUARDADO_MS, INDICE_FALHA, indiceGuardado, textoIndiceGuardado } from './indice-painel.js';

const AVISO_PERFIL_MS = 12000;
const AVISO_PERFIL_ESPERA_MS = 500;
const perfilAvisados = new Set();
let perfilEsperando = [];
let falhaEsperando = null;
let perfilEsperaT = null;
let falhaDoIndiceAvisada = false;

function mostrarPerfilGuardados() {
  perfilEsperaT = null;
  if (!perfilEsperando.length && !falhaEsperando) return;
  if ($('#aviso')?.classList.contains('aparece')) {
    perfilEsperaT = setTimeout(mostrarPerfilGuardados, AVISO_PERFIL_ESPERA_MS);
    return;
  }
  const doPerfil = perfilEsperando.length ? textoDosGuardados(perfilEsperando) : '';
  const falha = falhaEsperando;
  perfilEsperando = [];
  falhaEsperando = null;
  aviso([falha, doPerfil].filter(Boolean).join(' '), AVISO_PERFIL_MS);
  if (falha) marcaPagina('indice: falha ' + falha);
  if (doPerfil) marcaPagina('perfil: aviso ' + doPerfil);
}

// The crawl's write failure on record (indexador_falha_gravacao), said once per run.
function textoDaFalhaDoIndice(falha) {
  if (falhaDoIndiceAvisada || typeof falha !== 'string' || !falha) return '';
  falhaDoIndiceAvisada = true;
  return INDICE_FALHA + falha;
}
export async function avisarFalhaDoIndice() {
  const falha = await invocar('indexador_falha_gravacao').catch(() => null);
  const texto = textoDaFalhaDoIndice(falha);
  if (!texto) return;
  falhaEsperando = texto;
  if (perfilEsperaT === null) perfilEsperaT = setTimeout(mostrarPerfilGuardados, 0);
}

function avisarPerfilGuardado(g) {
  if (!g || typeof g.texto !== 'string' || !g.texto) return;
  const chave = String(g.guardado ?? g.texto);
  if (perfilAvisados.has(chave)) return;
  perfilAvisados.add(chave);
  perfilEsperando.push(g);
  if (perfilEsperaT === null) perfilEsperaT = setTimeout(mostrarPerfilGuardados, 0);
}

// Several files at once are said in one sentence, grouped by folder, so the toast stays short; a sentence that says
// more (`propria`: how much of a list was left out, what the pages' settings lost) is kept as it is.
export function textoDosGuardados(lista) {
  if (lista.length === 1) return lista[0].texto;
  const partes = lista.filter((g) => g.propria).map((g) => g.texto);
  const inteiros = lista.filter((g) => !g.propria);
  if (inteiros.length === 1) partes.push(inteiros[0].texto);
  else if (inteiros.length) {
    const porPasta = new Map();
    for (const g of inteiros) {
      const caminho = String(g.guardado ?? '');
      const barra = caminho.lastIndexOf('/');
      const pasta = barra > 0 ? caminho.slice(0, barra) : caminho;
      const nome = String(g.arquivo ?? '').split('/').pop();
      if (!porPasta.has(pasta)) porPasta.set(pasta, []);
      porPasta.get(pasta).push(nome);
    }
    const e = (nomes) => (nomes.length > 1 ? nomes.slice(0, -1).join(', ') + ' e ' + nomes[nomes.length - 1] : nomes[0]);
    const onde = [...porPasta].map(([pasta, nomes]) => `${e(nomes)} em ${pasta}`).join('; ');
    partes.push(`Não consegui ler ${inteiros.length} arquivos da Qel, que foram guardados de lado sem mudança, com .ilegivel no nome: ${onde}.`);
  }
  return partes.join(' ');
}

// At start: what the index's notice says (when this start kept the index aside) and every file set aside so far, in
// one toast, so that neither covers the other.
export async function avisarGuardadosNoInicio() {
  const [guardado, lista, falha] = await Promise.all([indiceGuardado(), invocar('perfil_guardados').catch(() => []),
    invocar('indexador_falha_gravacao').catch(() => null)]);
  const textos = [];
  if (guardado) textos.push(textoIndiceGuardado(guardado));
  const textoFalha = textoDaFalhaDoIndice(falha);
  if (textoFalha) textos.push(textoFalha);
  const doPerfil = [];
  for (const g of Array.isArray(lista) ? lista : []) {
    if (!g || typeof g.texto !== 'string' || !g.texto) continue;
    const chave = String(g.guardado ?? g.texto);
    if (perfilAvisados.has(chave)) continue;
    perfilAvisados.add(chave);
    doPerfil.push(g);
  }
  const textoPerfil = doPerfil.length ? textoDosGuardados(doPerfil) : '';
  if (textoPerfil) textos.push(textoPerfil);
  if (!textos.length) return;
  aviso(textos.join(' '), guardado ? Math.max(AVISO_INDICE_GUARDADO_MS, AVISO_PERFIL_MS) : AVISO_PERFIL_MS);
  if (guardado) marcaPagina('indice: aviso ' + textoIndiceGuardado(guardado));
  if (textoFalha) marcaPagina('indice: falha ' + textoFalha);
  if (textoPerfil) marcaPagina('perfil: aviso ' + textoPerfil);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) qelHost.ouvir('perfil-guardado', avisarPerfilGuardado);
}
