// ---- the step panel over the trail view: photo, doubt note, summary, items, the article section around the step,
// its sources and a vote sent to the product server ----

import { ganchos } from '../nucleo/ganchos.js';
import { esqueletos, invocar, ligarAbrir } from '../nucleo/ajudantes.js';
import { chamarApi } from '../nucleo/api.js';
import {
  aberturaMarco, botaoFonte, definirAberturaMarco, definirMarcoAberto, elemento, elIcone, listaDe, marcoAberto,
  textoDe, trilhaNaTela, urlWeb,
} from './trilha.js';

const VOTOS_TRILHA_CHAVE = 'qel_votos_trilha';
const VOTOS_VALIDOS = new Set(['gostei', 'nao_gostei']);
const MOTIVO_MAX = 600;
const RESUMO_COMPARADO_MAX = 70;
const ESQUELETOS_CONTEXTO = 3;
const TEXTO_VOTO_ENVIADO = 'Obrigado pela avaliação.';
const TEXTO_VOTO_FALHOU = 'Não deu pra enviar agora. Tente de novo.';

// ---- votes in local storage: an unreadable value is no vote, a failed write is skipped ----

function lerVotosTrilha() {
  try {
    const v = JSON.parse(localStorage.getItem(VOTOS_TRILHA_CHAVE) || '{}');
    if (!v || typeof v !== 'object' || Array.isArray(v)) return new Map();
    return new Map(Object.entries(v).filter(([, voto]) => VOTOS_VALIDOS.has(voto)));
  } catch {
    return new Map();
  }
}

function guardarVotoTrilha(chave, voto) {
  const votos = lerVotosTrilha();
  votos.set(chave, voto);
  try { localStorage.setItem(VOTOS_TRILHA_CHAVE, JSON.stringify(Object.fromEntries(votos))); } catch { /* storage unavailable */ }
}

// Sends one vote; answers whether the server took it.
async function enviarVotoTrilha(passo, voto, motivo) {
  const cab = (trilhaNaTela && trilhaNaTela.cab) || {};
  const corpo = {
    chave: passo.chave, trilha: textoDe(cab.id), trilhaTitulo: textoDe(cab.titulo), passoTitulo: textoDe(passo.titulo),
    passoQuando: textoDe(passo.quando), voto, motivo,
  };
  try {
    await chamarApi('/api/trilhas/feedback', { method: 'POST', body: JSON.stringify(corpo) });
    return true;
  } catch {
    return false;
  }
}

// Folded for comparing a summary with a section's text: no accents, lower case, one blank between words.
const dobrarJs = (texto) => textoDe(texto).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/\s+/g, ' ');

// ---- the panel ----

export function fecharMarco() {
  const painel = document.getElementById('painelMarco');
  definirMarcoAberto(null);
  definirAberturaMarco(aberturaMarco + 1);
  if (!painel) return;
  painel.hidden = true;
  painel.replaceChildren();
}

export function abrirMarco(passo) {
  const painel = document.getElementById('painelMarco');
  if (!painel || !passo) return;
  fecharMarco();
  definirMarcoAberto(passo.chave);
  const abertura = aberturaMarco;
  const fundo = elemento('div', 'fundoMarco');
  fundo.addEventListener('click', fecharMarco);
  const caixa = elemento('div', 'caixaMarco');
  caixa.setAttribute('role', 'dialog');
  const fechar = elemento('button', 'fecharPainelMarco');
  fechar.type = 'button';
  fechar.title = 'Fechar';
  fechar.setAttribute('aria-label', 'Fechar');
  fechar.append(elIcone('close'));
  fechar.addEventListener('click', fecharMarco);
  caixa.append(fechar);

  const foto = passo.foto && typeof passo.foto === 'object' ? passo.foto : null;
  const fotoUrl = urlWeb(foto && foto.url);
  if (fotoUrl) {
    const figura = elemento('figure', 'fotoPainelMarco');
    const img = elemento('img');
    img.alt = '';
    img.src = fotoUrl;
    const licenca = textoDe(foto.licenca);
    figura.append(img, elemento('figcaption', '', 'Foto: ' + textoDe(foto.autor) + (licenca ? ' · ' + licenca : '') + ' · Wikimedia Commons'));
    caixa.append(figura);
  }
  const meta = elemento('div', 'metaMarco');
  meta.append(elIcone('calendar-outline'), elemento('span', '', [textoDe(passo.quando), textoDe(passo.rotulo)].filter(Boolean).join(' · ')));
  caixa.append(meta, elemento('h2', 'tituloPainelMarco', textoDe(passo.titulo)));
  if (textoDe(passo.duvida)) {
    const duvida = elemento('p', 'duvidaMarco');
    duvida.append(elIcone('alert-circle-outline'), elemento('span', '', textoDe(passo.duvida)));
    caixa.append(duvida);
  }
  if (textoDe(passo.resumo)) caixa.append(elemento('p', 'resumoPainelMarco', textoDe(passo.resumo)));
  const itens = listaDe(passo.itens).map(textoDe);
  if (itens.length) {
    const ul = elemento('ul', 'itensPainelMarco');
    for (const item of itens) ul.append(elemento('li', '', item));
    caixa.append(ul);
  }
  const temSecao = Number.isInteger(passo.secao) && passo.secao >= 0;
  const contexto = elemento('div', 'contextoMarco');
  if (temSecao) contexto.innerHTML = esqueletos(ESQUELETOS_CONTEXTO);
  caixa.append(contexto);
  const fontes = listaDe(passo.fontes);
  if (fontes.length) {
    caixa.append(elemento('h4', 'rotuloFontesMarco', 'Fontes'));
    const linha = elemento('div', 'fontesMarco');
    for (const f of fontes) linha.append(botaoFonte(f));
    caixa.append(linha);
  }
  caixa.append(votosDoMarco(passo, abertura));
  painel.replaceChildren(fundo, caixa);
  painel.hidden = false;
  ligarAbrir(painel);
  if (temSecao) pedirContextoMarco(passo, abertura, contexto, caixa);
}

function votosDoMarco(passo, abertura) {
  const area = elemento('div', 'votosMarco');
  const botoes = elemento('div', 'botoesVotoMarco');
  const botao = (voto, icone, texto) => {
    const b = elemento('button', 'botao sec pequeno votoMarco');
    b.type = 'button';
    b.dataset.voto = voto;
    b.append(elIcone(icone), elemento('span', '', texto));
    return b;
  };
  const gostei = botao('gostei', 'thumbs-up-outline', 'Gostei');
  const naoGostei = botao('nao_gostei', 'thumbs-down-outline', 'Não gostei');
  const guardado = lerVotosTrilha().get(passo.chave);
  gostei.classList.toggle('ativo', guardado === 'gostei');
  naoGostei.classList.toggle('ativo', guardado === 'nao_gostei');
  botoes.append(gostei, naoGostei);
  const motivo = elemento('div', 'motivoMarco');
  motivo.hidden = true;
  const campo = elemento('textarea', 'campoMotivoMarco');
  campo.maxLength = MOTIVO_MAX;
  campo.placeholder = 'O que está errado? (opcional)';
  const enviar = elemento('button', 'botao pequeno enviarMotivoMarco', 'Enviar');
  enviar.type = 'button';
  motivo.append(campo, enviar);
  const obrigado = elemento('p', 'obrigadoMarco');
  obrigado.hidden = true;
  area.append(botoes, elemento('p', 'ajudaVotoMarco', 'Sua avaliação ajuda a melhorar esta linha do tempo.'), motivo, obrigado);

  const aberto = () => abertura === aberturaMarco;
  const mostrarResultado = (enviado) => {
    obrigado.hidden = false;
    obrigado.textContent = enviado ? TEXTO_VOTO_ENVIADO : TEXTO_VOTO_FALHOU;
  };
  const votar = async (voto) => {
    gostei.classList.toggle('ativo', voto === 'gostei');
    naoGostei.classList.toggle('ativo', voto === 'nao_gostei');
    guardarVotoTrilha(passo.chave, voto);
    const enviado = await enviarVotoTrilha(passo, voto, '');
    if (!aberto()) return;
    motivo.hidden = voto !== 'nao_gostei';
    if (voto === 'nao_gostei' && enviado) {
      obrigado.hidden = true;
      campo.focus();
    } else {
      mostrarResultado(enviado);
    }
  };
  gostei.addEventListener('click', () => votar('gostei'));
  naoGostei.addEventListener('click', () => votar('nao_gostei'));
  enviar.addEventListener('click', async () => {
    const enviado = await enviarVotoTrilha(passo, 'nao_gostei', campo.value.trim());
    if (!aberto()) return;
    if (enviado) motivo.hidden = true;
    mostrarResultado(enviado);
  });
  return area;
}

// The article section around the step, asked for after the panel shows; dropped when the panel closed or
// another step opened in between.
async function pedirContextoMarco(passo, abertura, area, caixa) {
  const artigo = textoDe(trilhaNaTela && trilhaNaTela.cab && trilhaNaTela.cab.artigo);
  let ctx = null;
  try {
    ctx = await invocar('trilha_contexto', { artigo, secao: passo.secao });
  } catch {
    ctx = null;
  }
  if (abertura !== aberturaMarco) return;
  const texto = ctx && typeof ctx === 'object' ? textoDe(ctx.texto) : '';
  if (!texto) { area.replaceChildren(); return; }
  // The section often repeats the summary: then the summary paragraph goes.
  const resumo = Array.from(dobrarJs(passo.resumo).replace(/…$/, '')).slice(0, RESUMO_COMPARADO_MAX).join('');
  if (resumo && dobrarJs(texto).includes(resumo)) caixa.querySelector('.resumoPainelMarco')?.remove();
  const partes = [elemento('h4', 'tituloContextoMarco', textoDe(passo.secao_nome) || 'Contexto')];
  if (textoDe(ctx.duvida)) {
    const duvida = elemento('p', 'duvidaMarco');
    duvida.append(elIcone('alert-circle-outline'), elemento('span', '', textoDe(ctx.duvida)));
    partes.push(duvida);
  }
  for (const paragrafo of texto.split(/\n\s*\n/)) {
    if (paragrafo.trim()) partes.push(elemento('p', 'textoContextoMarco', paragrafo.trim()));
  }
  const rodape = elemento('p', 'rodapeContextoMarco', 'Texto: Wikipédia (CC BY-SA) · ');
  rodape.append(botaoFonte({ nome: 'abrir artigo', url: ctx.url }));
  partes.push(rodape);
  area.replaceChildren(...partes);
  ligarAbrir(area);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  // Escape closes the open panel (and only that: the view stays).
  document.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Escape' || marcoAberto === null) return;
    ev.preventDefault();
    ev.stopPropagation();
    fecharMarco();
  }, true);
  ganchos.fecharMarco = fecharMarco;
}
