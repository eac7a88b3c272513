// ---- test mode (under the test log only): the sign-in screen reports in the test log where its controls are and
// what its lines say, so a test can click and type for real and take its screenshots once each is drawn ----

import { BARRA, eu } from '../nucleo/estado.js';
import { $, $$ } from '../nucleo/ajudantes.js';
import { centroNaPagina, marcasUnicas } from '../nucleo/marcas.js';

const TESTE_CONTA_SONDA_MS = 200;

function iniciarTesteConta() {
  const { vistos, uma } = marcasUnicas();
  let sairAntes = null;
  const ponto = centroNaPagina;
  setInterval(() => {
    const perfil = $('#trilhoPerfil');
    if (perfil) uma('conta: trilho ' + ponto(perfil));
    const tela = $('.vista.ativa .telaEntrar');
    if (tela) {
      const aba = $('.segEntrar .ativo', tela).dataset.aba;
      // Each drawing of the screen is new: forget the marks of the one before.
      if (!tela.dataset.marcada) {
        tela.dataset.marcada = '1';
        for (const v of [...vistos]) if (v.startsWith('conta: ') && !v.startsWith('conta: trilho')) vistos.delete(v);
      }
      for (const [nome, sel] of [['google', '.btGoogle'], ['usuario', 'input[name=usuario]'], ['senha', 'input[name=senha]'],
        ['enviar', '.btEnviarEntrar'], ['aba-criar', '[data-aba=criar]'], ['aba-entrar', '[data-aba=entrar]'], ['termos', 'input[name=termos]']]) {
        const el = $(sel, tela);
        if (el) uma(`conta: ${nome} ${ponto(el)}`);
      }
      // What typing has reached each field, so a test waits for its last key before the next click: WebKit
      // queues mouse and key events apart, and a click may overtake a key still in flight. The password
      // only by its length.
      const usuario = $('input[name=usuario]', tela);
      if (usuario && usuario.value) uma('conta: valor usuario ' + usuario.value);
      const senha = $('input[name=senha]', tela);
      if (senha && senha.value) uma('conta: tamanho senha ' + senha.value.length);
      const foco = document.activeElement;
      if (foco && foco.name && tela.contains(foco)) uma('conta: foco ' + foco.name);
      uma('conta: tela ' + aba);
      const erro = $('.erroEntrar', tela).textContent;
      if (erro) uma('conta: erro ' + erro);
      const espera = $('.esperaGoogle', tela).textContent;
      if (espera) uma('conta: espera ' + espera);
      const instrucao = $('.captchaInstrucao', tela);
      const opcoes = $$('.opcaoCaptcha', tela);
      if (instrucao && opcoes.length) {
        // Below the fold in a small window: scrolled to, as a person would, before its buttons are reported.
        if (!tela.dataset.rolada) {
          tela.dataset.rolada = '1';
          instrucao.scrollIntoView({ block: 'center' });
        }
        uma('conta: captcha ' + instrucao.textContent);
        for (const b of opcoes) uma(`conta: opcao ${b.dataset.icone} ${ponto(b)}`);
      }
    }
    const logado = $('.vista.ativa .perfilVista');
    if (logado && eu) {
      uma('conta: logado ' + $('.heroiNome', logado).textContent);
      // The row ends the settings, below the fold: reported once the wheel brought it into the window and it
      // held still for a sample (the wheel scrolls smoothly).
      const sair = $('#pSair', logado);
      const r = sair.getBoundingClientRect();
      const aqui = r.top >= BARRA && r.bottom <= window.innerHeight ? ponto(sair) : null;
      if (aqui && aqui === sairAntes) uma('conta: sair ' + aqui);
      sairAntes = aqui;
    }
    const pontoNotif = $('#pontoNotif');
    if (pontoNotif && pontoNotif.classList.contains('tem')) uma('conta: notificacoes ' + pontoNotif.textContent);
    const toast = $('#aviso');
    if (toast && toast.classList.contains('aparece')) uma('conta: aviso ' + toast.textContent);
  }, TESTE_CONTA_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTesteConta();
