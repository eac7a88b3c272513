// ---- test mode (under the test log only): the profile view and its secondary screens report in the test log where
// their rows and buttons are (only those inside the window, again whenever one moves) and what each screen shows,
// so a test can scroll and click for real and take its screenshots once each screen is drawn ----

import { BARRA } from '../nucleo/estado.js';
import { $, $$ } from '../nucleo/ajudantes.js';
import { marcasUnicas } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';

const TESTE_PERFIL_SONDA_MS = 200;
const TESTE_PERFIL_ALVOS = ['pSeguidores', 'pNotif', 'pBloqueados', 'pTema', 'pIndice', 'pMotor', 'pSair', 'pEditar',
  'pSegundoPlano', 'pFecharDeVez', 'ixSalvar', 'ixApagar', 'ixTeto', 'mtRemover', 'mtTentar', 'mtNao', 'btVoltar'];

export function iniciarTestePerfil() {
  const { vistos, uma } = marcasUnicas();
  // A point only while it lies inside the window (and, in a view, below the bar), where a real click reaches it.
  const dentro = (el) => {
    const r = el.getBoundingClientRect();
    const x = Math.round(r.left + r.width / 2);
    const y = Math.round(r.top + r.height / 2);
    const topo = el.closest('.vista') ? BARRA : 0;
    return r.width > 0 && y > topo && y < window.innerHeight - 8 && x > 0 && x < window.innerWidth ? `${x} ${y}` : null;
  };
  const esquecer = (comeco) => { for (const v of [...vistos]) if (v.startsWith(comeco)) vistos.delete(v); };
  let vistaAntes = null;
  const pontosAntes = new Map();
  setInterval(() => {
    // Another view or screen: every point is reported again (a view shown again by going back is not redrawn).
    if (vistaAtual !== vistaAntes) {
      vistaAntes = vistaAtual;
      for (const id of TESTE_PERFIL_ALVOS) esquecer(`perfil: ${id} `);
      esquecer('perfil: linha ');
      esquecer('perfil: cartao ');
      if (vistaAtual === 'perfil') { esquecer('perfil: de volta'); uma('perfil: de volta'); }
    }
    // Signed out: the sign-in card over this computer's settings, each drawing reported with its group and rows.
    const semConta = $('.vista.ativa .perfilSemConta');
    if (semConta && !semConta.dataset.marcada) {
      semConta.dataset.marcada = '1';
      for (const v of [...vistos]) if (v.startsWith('perfil: ') && !v.startsWith('perfil: aviso')) vistos.delete(v);
      const grupos = $$('.grupoAjustes', semConta).map((g) => `${$('h4', g).textContent}: ${$$('.ajuste', g).map((l) => l.id).join(',')}`);
      uma('perfil: sem conta ' + grupos.join(' | '));
    }
    const vista = $('.vista.ativa .perfilVista');
    if (vista && !vista.dataset.marcada) {
      vista.dataset.marcada = '1';
      for (const v of [...vistos]) if (v.startsWith('perfil: ') && !v.startsWith('perfil: aviso')) vistos.delete(v);
      uma('perfil: vista ' + $('.heroiNome', vista).textContent);
    }
    if (vista && !$('.heroiNumeros b', vista).textContent.includes('–')) uma('perfil: numeros ' + $('.heroiNumeros', vista).textContent);
    const sub = $('#v-sub.ativa');
    const titulo = sub && $('.tituloVista', sub);
    if (sub && titulo) {
      const corpo = $('#subCorpo', sub) || sub;
      if (!corpo.dataset.marcada) {
        corpo.dataset.marcada = '1';
        for (const v of [...vistos]) if (/^perfil: (tela|pronta|campo|foco)/.test(v)) vistos.delete(v);
        uma('perfil: tela ' + titulo.textContent);
      }
      if (!$('.carregando', corpo)) uma(`perfil: pronta ${titulo.textContent}: ${corpo.innerText.replace(/\s+/g, ' ').trim().slice(0, 160)}`);
    }
    const heroiSub = sub && $('.heroi .heroiNome', sub);
    if (heroiSub) uma('perfil: pessoa ' + heroiSub.textContent);
    // A point is reported once it held still for one sample: a wheel turn scrolls smoothly, and a click aimed
    // at a point from the middle of that slide would land on another row.
    for (const id of TESTE_PERFIL_ALVOS) {
      const el = document.getElementById(id);
      const p = el && el.isConnected && el.closest('.vista.ativa, header') ? dentro(el) : null;
      if (p && pontosAntes.get(id) === p) uma(`perfil: ${id} ${p}`);
      pontosAntes.set(id, p);
    }
    // The people of a list and the video cards of a person's page, by name and by post id, held still like the rest.
    const pontosDe = (prefixo, seletor, nome) => {
      for (const el of $$(seletor)) {
        const chave = `${prefixo} ${nome(el)}`;
        const p = dentro(el);
        if (p && pontosAntes.get(chave) === p) uma(`perfil: ${chave} ${p}`);
        pontosAntes.set(chave, p);
      }
    };
    pontosDe('linha', '#v-sub.ativa .linhaPessoa', (el) => ($('b', el) || el).textContent);
    pontosDe('cartao', '#v-sub.ativa .cartaoVideo[data-id]', (el) => el.dataset.id);
    const tituloAssistir = vistaAtual === 'assistir' && $('#assistirTitulo');
    if (tituloAssistir && tituloAssistir.textContent) uma('perfil: assistir ' + tituloAssistir.textContent);
    for (const id of ['pTema', 'pBloqueio', 'pSegundoPlano', 'p3d']) {
      const chave = $(`.vista.ativa #${id} .chave`);
      if (chave) uma(`perfil: chave ${id} ${chave.classList.contains('ligada') ? 'ligada' : 'desligada'}`);
    }
    // The index panel's cap field: what it shows, and when it holds the focus (keys typed before would be lost).
    const campo = $('.vista.ativa #ixTeto');
    if (campo) {
      uma('perfil: campo ixTeto ' + campo.value);
      if (document.activeElement === campo) uma('perfil: foco ixTeto');
    }
    const toast = $('#aviso');
    if (toast && toast.classList.contains('aparece')) uma('perfil: aviso ' + toast.textContent);
  }, TESTE_PERFIL_SONDA_MS);
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste) iniciarTestePerfil();
