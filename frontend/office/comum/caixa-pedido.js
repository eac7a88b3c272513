// The AI edit bar: a floating field where the user asks the model to change the open file, and the answer box
// that tells what was done and offers to undo it.
import { aviso, botaoOffice } from './estado.js';
import { pedirQel, temPonte } from './ponte.js';

const FOCO_MS = 60;
const VIDA_DA_RESPOSTA_MS = 12000;

let respostaAtual = null;

// One answer box at a time: `texto` and, when `desfazer` is given, a "Desfazer" button.
export function caixaDeResposta(texto, desfazer) {
  respostaAtual?.fechar();
  const caixa = document.createElement('div');
  caixa.className = 'resposta-ia';
  caixa.setAttribute('role', 'status');
  const p = document.createElement('p');
  p.textContent = texto;
  const botoes = document.createElement('div');
  botoes.className = 'botoes';
  caixa.append(p, botoes);
  let timer = null;
  const fechar = () => {
    clearTimeout(timer);
    caixa.remove();
    if (respostaAtual && respostaAtual.caixa === caixa) respostaAtual = null;
  };
  if (desfazer) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = 'Desfazer';
    b.addEventListener('click', async () => {
      fechar();
      await desfazer();
      aviso('Desfeito');
    });
    botoes.appendChild(b);
  }
  const ok = document.createElement('button');
  ok.type = 'button';
  ok.className = 'principal';
  ok.textContent = 'Ok';
  ok.addEventListener('click', fechar);
  botoes.appendChild(ok);
  document.body.appendChild(caixa);
  timer = setTimeout(fechar, VIDA_DA_RESPOSTA_MS);
  respostaAtual = { caixa, fechar };
  return caixa;
}

// Installs the bar for an editor: `tipo` the AI kind, `estado()` the file's state for the model, `aplicar(acoes)`
// applies the model's actions, `desfazer()` goes back to before the last `aplicar`. Only inside the host.
export function caixaDePedido({ tipo, estado, aplicar, desfazer }) {
  if (!temPonte()) return null;
  const barra = document.createElement('div');
  barra.className = 'barra-ia';
  barra.hidden = true;
  const campo = document.createElement('input');
  campo.type = 'text';
  campo.placeholder = 'Peça à IA: “põe os títulos em negrito”, “resume o 2º parágrafo”…';
  const giro = document.createElement('span');
  giro.className = 'giro';
  giro.hidden = true;
  const fazer = document.createElement('button');
  fazer.type = 'button';
  fazer.className = 'principal';
  fazer.title = 'Fazer';
  fazer.textContent = 'Fazer';
  barra.append(campo, giro, fazer);
  document.body.appendChild(barra);

  let ocupada = false;
  const abrir = () => {
    barra.hidden = false;
    setTimeout(() => campo.focus(), FOCO_MS);
  };
  const fechar = () => { barra.hidden = true; };
  const botao = botaoOffice('IA', 'ia', () => (barra.hidden ? abrir() : fechar()), { titulo: 'Peça à IA para mudar este arquivo' });
  botao.classList.add('botao-ia');

  const marcarOcupada = (sim) => {
    ocupada = sim;
    campo.disabled = sim;
    fazer.disabled = sim;
    giro.hidden = !sim;
  };

  const enviar = async () => {
    const pedido = campo.value.trim();
    if (!pedido || ocupada) return;
    marcarOcupada(true);
    try {
      const atual = await estado();
      const r = await pedirQel('ia_editar', { tipo, pedido, estado: atual });
      const acoes = r && Array.isArray(r.acoes) ? r.acoes : [];
      if (acoes.length) await aplicar(acoes);
      campo.value = '';
      const resposta = r && typeof r.resposta === 'string' ? r.resposta.trim() : '';
      const texto = resposta || (acoes.length ? 'Feito.' : 'Não consegui fazer isso.');
      caixaDeResposta(texto, acoes.length && typeof desfazer === 'function' ? desfazer : null);
    } catch (e) {
      caixaDeResposta('Não deu certo: ' + (e && e.message ? e.message : String(e)));
    } finally {
      marcarOcupada(false);
      fechar();
    }
  };

  fazer.addEventListener('click', enviar);
  campo.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); enviar(); }
    else if (e.key === 'Escape') { e.preventDefault(); if (!ocupada) fechar(); }
  });
  document.addEventListener('mousedown', (e) => {
    if (barra.hidden || ocupada) return;
    if (barra.contains(e.target) || botao.contains(e.target)) return;
    fechar();
  }, true);
  return { barra, botao, abrir, fechar };
}
