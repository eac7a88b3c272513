// Closing the office tab (its close mark, Ctrl+W, its window) or quitting the app while the file has changes not
// saved: the host asks this page first (window.__qelPedirFechar) instead of closing the tab outright, and the page
// asks the person, over the file: "Salvar" saves as Ctrl+S does and lets the tab close once the save went through;
// "Não salvar" lets it close, the file as it was on disk; "Cancelar" (or Escape) keeps the tab with its edits. A
// page with nothing unsaved lets go at once. The page's word goes to the host as "qel-fechar:" and one of
// "perguntando", "sair", "ficar" (src/office/fechar.hpp).
import { estado, salvarComoCtrlS } from './estado.js';

const PREFIXO = 'qel-fechar:';

function dizer(palavra) {
  try {
    window.chrome?.webview?.postMessage(PREFIXO + palavra);
  } catch (e) {
    console.error('não consegui responder ao fechamento:', e);
  }
}

let aberta = null;

function botao(texto, principal, acao) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = texto;
  if (principal) b.className = 'principal';
  b.addEventListener('click', acao);
  return b;
}

function fecharPergunta() {
  aberta?.remove();
  aberta = null;
}

// The question's keys are taken before any other listener of the page sees them: this one is on the window, in the
// capture phase, from the moment this module loads, before an editor puts its own keyboard shortcuts there (they
// would act too on a key that reaches the editor behind the question: Enter on "Salvar" also put a line break into the
// document it then saved).
window.addEventListener('keydown', (e) => aberta?.teclas(e), true);

async function salvarEFechar(botoes) {
  for (const b of botoes) b.disabled = true;
  await salvarComoCtrlS();
  fecharPergunta();
  // A save that did not go through has said why in its own notice; the tab stays with the edits.
  dizer(estado.alterado ? 'ficar' : 'sair');
}

function perguntar() {
  if (aberta) {
    aberta.querySelector('button')?.focus();
    dizer('perguntando');
    return;
  }
  const nome = document.getElementById('nome')?.value || '';
  const fundo = document.createElement('div');
  fundo.className = 'pergunta-fechar';
  const caixa = document.createElement('div');
  caixa.className = 'caixa';
  caixa.setAttribute('role', 'alertdialog');
  caixa.setAttribute('aria-modal', 'true');
  const titulo = document.createElement('h2');
  titulo.textContent = 'Alterações não salvas';
  titulo.id = 'pergunta-fechar-titulo';
  caixa.setAttribute('aria-labelledby', titulo.id);
  const frase = document.createElement('p');
  frase.textContent = `Salvar as alterações em “${nome}” antes de fechar?`;
  const linha = document.createElement('div');
  linha.className = 'botoes';
  const botoes = [];
  botoes.push(botao('Salvar', true, () => salvarEFechar(botoes)));
  botoes.push(botao('Não salvar', false, () => { fecharPergunta(); dizer('sair'); }));
  botoes.push(botao('Cancelar', false, () => { fecharPergunta(); dizer('ficar'); }));
  linha.append(...botoes);
  caixa.append(titulo, frase, linha);
  fundo.append(caixa);
  // The keys stay in the question while it is open, whatever element of the page has the focus (an editor may
  // take it back): Tab and Shift+Tab go round its three buttons, Enter presses the one they reached ("Salvar"
  // first), Escape is "Cancelar".
  let atual = 0;
  const escolher = (i) => {
    atual = i;
    botoes.forEach((b, k) => b.classList.toggle('escolhido', k === i));
  };
  escolher(0);
  for (const [i, b] of botoes.entries()) b.addEventListener('focus', () => escolher(i));
  fundo.teclas = (e) => {
    if (!['Escape', 'Tab', 'Enter'].includes(e.key)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    // While "Salvar" saves, the question stays and its keys do nothing.
    if (botoes[0].disabled) return;
    if (e.key === 'Escape') {
      fecharPergunta();
      dizer('ficar');
    } else if (e.key === 'Tab') {
      escolher((atual + (e.shiftKey ? -1 : 1) + botoes.length) % botoes.length);
      botoes[atual].focus();
    } else {
      botoes[atual].click();
    }
  };
  // First in the page, so what reads the page's text (a screen reader, the test log) meets the question first.
  document.body.prepend(fundo);
  aberta = fundo;
  botoes[0].focus();
  dizer('perguntando');
}

window.__qelPedirFechar = () => {
  if (!estado.alterado) dizer('sair');
  else perguntar();
};
