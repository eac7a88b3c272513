// What a save will drop from the open file: the editors say it when they open a file ({perdas}: short Portuguese
// noun phrases such as "os comentários"); the page tells the person in one sentence, in a band under the bar that
// stays until closed, and the first save through the bridge keeps the original beside the file.
import { estado } from './estado.js';

// "a", "a e b", "a, b e c".
export function listaEmPortugues(itens) {
  if (itens.length <= 1) return itens.join('');
  return `${itens.slice(0, -1).join(', ')} e ${itens.at(-1)}`;
}

// The name the host first tries for the kept original: "relatorio.docx" → "relatorio (original).docx".
export function nomeDoOriginal(nome) {
  const n = String(nome ?? '');
  const ponto = n.lastIndexOf('.');
  return ponto > 0 ? `${n.slice(0, ponto)} (original)${n.slice(ponto)}` : `${n} (original)`;
}

// The phrases of an editor's answer to abrirArquivo: texts only, trimmed, without empty ones or repeats.
export function perdasDe(aberto) {
  const lista = aberto && Array.isArray(aberto.perdas) ? aberto.perdas : [];
  const vistas = new Set();
  for (const p of lista) {
    if (typeof p !== 'string' || !p.trim()) continue;
    vistas.add(p.trim());
  }
  return [...vistas];
}

export function frasePerdas(perdas, nome, { guardaOriginal = true } = {}) {
  const lista = listaEmPortugues(perdas);
  return guardaOriginal
    ? `Ao salvar, este arquivo perde ${lista}, que o editor ainda não guarda; o original fica guardado ao lado, como “${nomeDoOriginal(nome)}”.`
    : `Ao salvar, este arquivo perde ${lista}, que o editor ainda não guarda.`;
}

// The phrases of the file now open, for the band's sentence after a save.
let atuais = [];

function mostrar(frase) {
  const faixa = document.getElementById('perdas');
  if (!faixa) return;
  faixa.querySelector('.frase').textContent = frase;
  faixa.hidden = false;
  // The editors fit the room left under the band.
  window.dispatchEvent(new Event('resize'));
}

// Shows the sentence for a file just opened (nothing when the list is empty) and, when the file came through the
// bridge, has its first save keep the original. Gives the sentence shown, or null.
export function avisarPerdas(perdas, nome) {
  atuais = perdas;
  const faixa = document.getElementById('perdas');
  if (!perdas.length) {
    if (faixa) faixa.hidden = true;
    return null;
  }
  const guardaOriginal = !!estado.caminho;
  if (guardaOriginal) estado.guardarOriginal = true;
  const frase = frasePerdas(perdas, nome, { guardaOriginal });
  mostrar(frase);
  return frase;
}

// The first save kept the original beside the file as `original`: a band still shown says so from now on.
export function perdasSalvas(original) {
  const faixa = document.getElementById('perdas');
  if (!atuais.length || !faixa || faixa.hidden) return;
  mostrar(`Este arquivo foi salvo sem ${listaEmPortugues(atuais)}, que o editor ainda não guarda; o original ficou ao lado, como “${original}”.`);
}

document.getElementById('perdas')?.querySelector('button')?.addEventListener('click', () => {
  document.getElementById('perdas').hidden = true;
  window.dispatchEvent(new Event('resize'));
});
