// ---- the site menu "…" and the lists of the AI and popular-sites modals ----

import { ganchos } from '../nucleo/ganchos.js';
import { $, $$, aviso, host, ic, icone, iconeFallback, imgSite } from '../nucleo/ajudantes.js';
import { modoAnonimo } from '../nucleo/estado.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abrirModal } from '../interface/modais.js';

// The menu's upper block describes the active tab; every text from the site goes in as text.
export function abrirMenuSite() {
  const aba = vistaAtual === 'site' ? ganchos.abaAtiva() : null;
  const info = $('#infoSite');
  if (info) info.hidden = !aba;
  if (aba) {
    const h = host(aba.url || '');
    const img = $('#infoIcone');
    if (img) {
      delete img.dataset.reserva;
      img.onerror = () => { if (!img.dataset.reserva) { img.dataset.reserva = '1'; img.src = iconeFallback(h); } };
      img.src = icone(h);
    }
    const titulo = $('#infoTitulo');
    if (titulo) titulo.textContent = h + (aba.anonima ? ' · aba anônima' : '');
    const url = $('#infoUrl');
    if (url) url.textContent = aba.url || '';
  }
  $('#chaveAnonimo')?.classList.toggle('ligada', modoAnonimo);
  ganchos.prepararMenuTraduzir(aba);
  abrirModal('#modalSite');
}

// Takes every modal down without showing the site first (the next action replaces what is shown).
export function tirarModais() {
  for (const m of $$('.modal.aberto')) m.classList.remove('aberto');
}

// A row of a modal menu: icon box (a site icon or a glyph), bold title, grey line; all texts as text.
export function linhaOpcao({ dominio, glifo, titulo, detalhe, marcada = false }) {
  const b = document.createElement('button');
  b.className = 'opcao';
  const caixa = document.createElement('span');
  caixa.className = 'caixaIc';
  if (dominio) caixa.append(imgSite(dominio, 'iconeSite'));
  else caixa.innerHTML = ic(glifo);
  const texto = document.createElement('span');
  texto.className = 'textoOpcao';
  const t = document.createElement('b');
  t.textContent = titulo || '';
  texto.append(t);
  if (detalhe) {
    const d = document.createElement('small');
    d.textContent = detalhe;
    texto.append(d);
  }
  b.append(caixa, texto);
  if (marcada) {
    const v = document.createElement('span');
    v.innerHTML = ic('checkmark-circle', 'style="color:var(--verde);font-size:22px"');
    b.append(v);
  }
  return b;
}

export function montarListaIA() {
  const lista = $('#listaIA');
  if (!lista) return;
  lista.replaceChildren();
  const local = linhaOpcao({ glifo: 'sparkles', titulo: 'IA da Qel', detalhe: 'Roda aqui no computador, sem internet — em preparação.' });
  local.id = 'iaLocal';
  local.addEventListener('click', () => aviso('A IA local do computador ainda está sendo preparada.'));
  const secao = document.createElement('div');
  secao.className = 'rotuloSecao';
  secao.textContent = 'IAs fortes';
  lista.append(local, secao);
  for (const ia of ganchos.IAS) {
    const linha = linhaOpcao({ dominio: ia.dominio, titulo: ia.nome, detalhe: ia.descricao });
    linha.addEventListener('click', () => { tirarModais(); ganchos.abrirSite(ia.url); });
    lista.append(linha);
  }
}

// The search box reads the stored choice (an unknown one is its table's first row).
function iaBarraEscolhida() {
  const ia = ganchos.iaDaBarra();
  return ia ? ia.id : null;
}

export function abrirIABarra(depois) {
  const desenhar = () => {
    const lista = $('#listaIABarra');
    if (!lista) return;
    lista.replaceChildren();
    const escolhida = iaBarraEscolhida();
    for (const ia of ganchos.IAS_BARRA) {
      const linha = linhaOpcao({ dominio: ia.dominio, titulo: ia.nome, detalhe: ia.descricao, marcada: ia.id === escolhida });
      linha.addEventListener('click', () => {
        try { localStorage.setItem('qel_ia_barra', ia.id); } catch { /* storage unavailable */ }
        ganchos.pintarSeletorBusca();
        ganchos.engatilharDepois(400);
        desenhar();
        if (typeof depois === 'function') depois();
      });
      lista.append(linha);
    }
  };
  desenhar();
  abrirModal('#modalIABarra');
}

export function montarListaSites() {
  const lista = $('#listaSites');
  if (!lista) return;
  lista.replaceChildren();
  for (const secao of ganchos.SECOES) {
    const titulo = document.createElement('div');
    titulo.className = 'rotuloSecao';
    titulo.textContent = secao.nome || '';
    const grade = document.createElement('div');
    grade.className = 'gradeSites';
    for (const site of secao.sites || []) {
      const b = document.createElement('button');
      const nome = document.createElement('span');
      nome.textContent = site.nome || '';
      b.append(imgSite(site.dominio), nome);
      b.addEventListener('click', () => { tirarModais(); ganchos.abrirSite('https://' + site.dominio); });
      grade.append(b);
    }
    lista.append(titulo, grade);
  }
}
