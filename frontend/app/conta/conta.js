// ---- the account: sign-in and sign-up screen, Google sign-in through the system browser, the signed-in user,
// the rail's profile item and the notification dot ----

import { definirEu, eu, PONTOS_MS, SERVIDOR } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, $$, avatar, aviso, escapar, ic, invocar, mensagemDe, urlImagem } from '../nucleo/ajudantes.js';
import { chamarApi, guardarToken, pegarDeviceId, pegarToken } from '../nucleo/api.js';
import { irPara } from '../interface/navegacao.js';

const CAPTCHA_DE_NOVO_MS = 900;
// 24 random bytes: 32 characters of base64url, the code the back end's listener waits for.
const ESTADO_GOOGLE_BYTES = 24;
// The four-colour G of the Google button (20 × 20 px).
const LOGO_GOOGLE = '<svg class="logoGoogle" viewBox="0 0 48 48" width="20" height="20" aria-hidden="true">'
  + '<path fill="#EA4335" d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z"/>'
  + '<path fill="#4285F4" d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z"/>'
  + '<path fill="#FBBC05" d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z"/>'
  + '<path fill="#34A853" d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z"/></svg>';

// The screen's tab (`entrar` or `criar`), the stop of the Google wait (or null) and the captcha's turn: a load
// or a verification answered after a newer challenge started is dropped.
let abaEntrar = 'entrar';
let pararEsperaGoogle = null;
let vezCaptcha = 0;

const soTexto = (v) => (typeof v === 'string' ? v : '');
const mensagemDoServidor = (dados) => (dados && typeof dados.message === 'string' && dados.message ? dados.message : '');

// The error line sits under the form: in a short window it is scrolled to, or the person would see nothing happen.
function mostrarErroEntrar(caixa, texto) {
  const linha = $('.erroEntrar', caixa);
  if (!linha) return;
  linha.textContent = texto;
  if (texto) linha.scrollIntoView({ block: 'nearest' });
}

// Every view that needs an account calls this while signed out; `depois` runs after a sign-in or sign-up.
export function telaEntrar(caixa, depois) {
  abaEntrar = 'entrar';
  desenharEntrar(caixa, depois);
}

function desenharEntrar(caixa, depois) {
  const criar = abaEntrar === 'criar';
  caixa.dataset.captchaToken = '';
  caixa.innerHTML = `
    <div class="telaEntrar">
      <div class="marcaEntrar">Qel<b>.</b></div>
      <div class="segEntrar" role="tablist">
        <button type="button" role="tab" data-aba="entrar" class="${criar ? '' : 'ativo'}" aria-selected="${!criar}">Entrar</button>
        <button type="button" role="tab" data-aba="criar" class="${criar ? 'ativo' : ''}" aria-selected="${criar}">Criar conta</button>
      </div>
      <button type="button" class="btGoogle">${LOGO_GOOGLE}<span>Continuar com o Google</span></button>
      <div class="esperaGoogle"></div>
      <div class="divisorEntrar"><span>ou</span></div>
      ${criar ? `
      <p class="linhaEntrar">Leva menos de um minuto. E-mail é opcional.</p>
      <label class="campo"><span>Nome de usuário</span><input name="usuario" autocomplete="username"></label>
      <label class="campo"><span>E-mail (opcional)</span><input name="email" type="email" autocomplete="email"></label>
      <label class="campo"><span>Senha</span><input name="senha" type="password" autocomplete="new-password"></label>
      <div class="captcha"><div class="captchaInstrucao"></div><div class="captchaGrade"></div></div>
      <label class="termosEntrar"><input type="checkbox" name="termos"><span>Aceito os Termos de Uso e a Política de Privacidade</span></label>
      <button type="button" class="botao btEnviarEntrar" data-acao="criar">Criar conta</button>` : `
      <p class="linhaEntrar">Entre pra ver suas conversas, seus grupos e seu perfil.</p>
      <label class="campo"><span>E-mail ou usuário</span><input name="usuario" autocomplete="username"></label>
      <label class="campo"><span>Senha</span><input name="senha" type="password" autocomplete="current-password"></label>
      <button type="button" class="botao btEnviarEntrar" data-acao="entrar">Entrar</button>`}
      <div class="erroEntrar" role="alert"></div>
    </div>`;
  for (const b of $$('.segEntrar [data-aba]', caixa)) {
    b.addEventListener('click', () => {
      abaEntrar = b.dataset.aba;
      desenharEntrar(caixa, depois);
      if (abaEntrar === 'criar') montarCaptcha(caixa);
    });
  }
  $('.btGoogle', caixa).addEventListener('click', () => entrarComGoogle(caixa, depois));
  const enviar = $('.btEnviarEntrar', caixa);
  if (criar) {
    enviar.addEventListener('click', () => criarConta(caixa, depois));
  } else {
    enviar.addEventListener('click', () => fazerLogin(caixa, depois));
    $('input[name=senha]', caixa).addEventListener('keydown', (e) => { if (e.key === 'Enter') fazerLogin(caixa, depois); });
  }
}

// Sign-in goes straight to the server: no bearer token, no renewal.
async function fazerLogin(caixa, depois) {
  const erro = $('.erroEntrar', caixa);
  const botao = $('.btEnviarEntrar', caixa);
  if (!erro || !botao || botao.disabled) return;
  erro.textContent = '';
  botao.disabled = true;
  try {
    const resposta = await fetch(SERVIDOR + '/api/auth/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: $('input[name=usuario]', caixa).value.trim(), password: $('input[name=senha]', caixa).value }),
    });
    const dados = await resposta.json();
    const token = dados && typeof dados.token === 'string' ? dados.token : '';
    if (!resposta.ok || !token) throw new Error(mensagemDoServidor(dados) || 'Não consegui entrar');
    guardarToken(token);
    await carregarEu();
    depois();
  } catch (e) {
    mostrarErroEntrar(caixa, mensagemDe(e));
    botao.disabled = false;
  }
}

async function criarConta(caixa, depois) {
  const erro = $('.erroEntrar', caixa);
  if (!erro) return;
  erro.textContent = '';
  const usuario = $('input[name=usuario]', caixa).value.trim();
  const senha = $('input[name=senha]', caixa).value;
  const email = $('input[name=email]', caixa).value.trim();
  const captchaToken = caixa.dataset.captchaToken || '';
  if (!usuario || !senha) { mostrarErroEntrar(caixa, 'Preencha nome de usuário e senha.'); return; }
  if (!$('input[name=termos]', caixa).checked) { mostrarErroEntrar(caixa, 'É preciso aceitar os Termos de Uso e a Política de Privacidade.'); return; }
  if (!captchaToken) { mostrarErroEntrar(caixa, 'Resolva a verificação acima.'); return; }
  try {
    const resposta = await fetch(SERVIDOR + '/api/auth/signup', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        username: usuario, email: email || undefined, password: senha, captchaToken, acceptedTerms: true, deviceId: pegarDeviceId(),
      }),
    });
    let dados;
    try { dados = await resposta.json(); } catch { dados = {}; }
    if (!resposta.ok) throw new Error(mensagemDoServidor(dados) || 'Não consegui criar a conta');
    const token = dados && typeof dados.token === 'string' ? dados.token : '';
    if (token) {
      guardarToken(token);
      await carregarEu();
      depois();
      return;
    }
    // The account must be activated first: back to signing in, with the server's word on it.
    abaEntrar = 'entrar';
    desenharEntrar(caixa, depois);
    mostrarErroEntrar(caixa, mensagemDoServidor(dados) || 'Conta criada! Verifique seu e-mail pra ativar.');
  } catch (e) {
    mostrarErroEntrar(caixa, mensagemDe(e));
  }
}

// A new challenge in the screen of `caixa`; the solved token lives on the container until the next one.
async function montarCaptcha(caixa) {
  const grade = $('.captchaGrade', caixa);
  const instrucao = $('.captchaInstrucao', caixa);
  if (!grade || !instrucao) return;
  const vez = ++vezCaptcha;
  const atual = () => vez === vezCaptcha && grade.isConnected;
  grade.replaceChildren();
  instrucao.textContent = 'Carregando verificação…';
  caixa.dataset.captchaToken = '';
  let desafio;
  try {
    desafio = await chamarApi('/api/captcha/challenge?lang=pt');
  } catch (e) {
    if (atual()) instrucao.textContent = 'Não consegui carregar a verificação: ' + mensagemDe(e);
    return;
  }
  if (!atual()) return;
  instrucao.textContent = soTexto(desafio && desafio.instruction);
  const opcoes = desafio && Array.isArray(desafio.options) ? desafio.options : [];
  for (const nome of opcoes) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'opcaoCaptcha';
    b.dataset.icone = String(nome);
    b.innerHTML = ic(String(nome));
    b.addEventListener('click', () => escolherCaptcha(caixa, desafio.challengeId, String(nome), b, vez));
    grade.append(b);
  }
}

async function escolherCaptcha(caixa, challengeId, nome, botao, vez) {
  const grade = $('.captchaGrade', caixa);
  const instrucao = $('.captchaInstrucao', caixa);
  const atual = () => vez === vezCaptcha && grade && grade.isConnected;
  try {
    const d = await chamarApi('/api/captcha/verify', { method: 'POST', body: JSON.stringify({ challengeId, selectedIcon: nome }) });
    if (!atual()) return;
    caixa.dataset.captchaToken = soTexto(d && d.captchaToken);
    for (const b of $$('.opcaoCaptcha', grade)) b.classList.toggle('certo', b === botao);
    instrucao.textContent = 'Verificado';
  } catch (e) {
    if (!atual()) return;
    instrucao.textContent = mensagemDe(e);
    setTimeout(() => { if (atual()) montarCaptcha(caixa); }, CAPTCHA_DE_NOVO_MS);
  }
}

function novoEstadoGoogle() {
  const bytes = new Uint8Array(ESTADO_GOOGLE_BYTES);
  crypto.getRandomValues(bytes);
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// Google's sign-in runs in the system browser; the back end's listener hands the token back by an event. The
// wait outlives the screen: a token that arrives after the view was left still signs in and calls `depois`.
async function entrarComGoogle(caixa, depois) {
  const linha = $('.esperaGoogle', caixa);
  const mostrar = (t) => { if (linha) linha.textContent = t; };
  const estado = novoEstadoGoogle();
  if (pararEsperaGoogle) {
    const parar = pararEsperaGoogle;
    pararEsperaGoogle = null;
    parar();
  }
  try {
    if (!qelHost.disponivel) throw new Error('Só funciona no app instalado.');
    let acabou = false;
    let pararEsta = null;
    const aoEntrar = async (payload) => {
      if (acabou) return;
      acabou = true;
      if (pararEsperaGoogle === pararEsta) pararEsperaGoogle = null;
      if (pararEsta) pararEsta();
      const token = payload && typeof payload.token === 'string' ? payload.token : '';
      if (!token) return;
      guardarToken(token);
      const usuario = await carregarEu();
      aviso(usuario ? 'Bem-vindo, ' + (usuario.displayName || usuario.username || '') + '!' : 'Pronto, você entrou.');
      depois();
    };
    const cancelar = await qelHost.ouvir('qel-login-google', aoEntrar);
    pararEsta = () => { acabou = true; cancelar(); };
    pararEsperaGoogle = pararEsta;
    await invocar('login_google', { estado });
    mostrar('Continue no navegador que abriu. Quando terminar, a Qel entra sozinha.');
  } catch (e) {
    mostrar('Não consegui abrir o navegador: ' + mensagemDe(e));
  }
}

// Loads the signed-in user; a failure keeps the token (offline is not signed out) and leaves `eu` null.
export async function carregarEu() {
  if (!pegarToken()) {
    definirEu(null);
    pintarTrilhoPerfil();
    return null;
  }
  try {
    const d = await chamarApi('/api/auth/me');
    definirEu(d && d.user && typeof d.user === 'object' && !Array.isArray(d.user) ? d.user : null);
  } catch {
    definirEu(null);
  }
  pintarTrilhoPerfil();
  atualizarPontos();
  return eu;
}

export function pintarTrilhoPerfil() {
  const botao = $('#trilhoPerfil');
  if (!botao) return;
  const ponto = $('#pontoNotif', botao);
  let figura;
  if (eu && eu.profilePicture) figura = `<img class="avatarMini" src="${escapar(urlImagem(eu.profilePicture))}" alt="">`;
  else if (eu) figura = avatar(eu, 24, 'avatarMini');
  else figura = ic('person-outline');
  botao.innerHTML = figura + '<span class="rotulo">Perfil</span>';
  if (ponto) botao.append(ponto);
}

// The notification dot is asked for again every PONTOS_MS while someone is signed in, and not at all signed out
// (the token's every change comes here).
let pontosT = null;
export function vigiarPontos() {
  if (pegarToken()) {
    if (pontosT === null) pontosT = setInterval(() => ganchos.atualizarPontos(), PONTOS_MS);
  } else if (pontosT !== null) {
    clearInterval(pontosT);
    pontosT = null;
  }
}

export async function atualizarPontos() {
  if (!pegarToken()) return;
  try {
    const d = await chamarApi('/api/notifications');
    const lista = Array.isArray(d) ? d : d && Array.isArray(d.notifications) ? d.notifications : [];
    const novas = lista.filter((n) => !(n && n.read === true)).length;
    const ponto = $('#pontoNotif');
    if (ponto) {
      ponto.textContent = novas > 9 ? '9+' : String(novas);
      ponto.classList.toggle('tem', novas > 0);
    }
  } catch { /* the dot stays as it was */ }
  ganchos.conectarChat();
  ganchos.pintarPontoContatos();
}

// The views that need an account show the sign-in screen while signed out and draw themselves again after it
// (the profile view does so itself, in ajustes/perfil.js); the contacts and groups views are their own fragments' to draw.
function contaOuEntrar(idCaixa, rota, montarLogado) {
  return () => {
    const caixa = $('#' + idCaixa);
    if (!caixa) return;
    if (!pegarToken()) { telaEntrar(caixa, () => irPara(rota)); return; }
    if (caixa.querySelector('.telaEntrar')) caixa.replaceChildren();
    montarLogado();
  };
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.carregarEu = carregarEu;
  ganchos.atualizarPontos = atualizarPontos;
  ganchos.vigiarPontos = vigiarPontos;
  ganchos.pintarTrilhoPerfil = pintarTrilhoPerfil;
  ganchos.montarContatos = contaOuEntrar('contatosConteudo', 'contatos', ganchos.montarContatos);
  ganchos.montarGrupos = contaOuEntrar('gruposConteudo', 'grupos', ganchos.montarGrupos);
}
