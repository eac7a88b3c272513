// ---- the downloads panel: the top bar's button, ring, badge and pill, and the Downloads view ----
// Every record comes from the back end (downloads_listar and the `download` events); every text of a record
// enters the page escaped. Pause and resume are drawn only where the engine can do them
// (qelHost.capacidades.downloadsPausaveis).

import {
  DL_ANEL_DESCONHECIDO, DL_ERRO_MS, DL_LISTA_MS, DL_PILULA_FIM_MS, DL_PILULA_REPETIDO_MS, downloads, EXT_INSTALADOR,
  EXT_PERIGOSA,
} from '../nucleo/estado.js';
import { ganchos, nada } from '../nucleo/ganchos.js';
import {
  $, $$, aviso, dobrarTexto, escapar, formatarBytes, grupoDia, ic, invocar, tempoAtras, vazioHtml,
} from '../nucleo/ajudantes.js';
import { centroNaPagina, marcaPagina } from '../nucleo/marcas.js';
import { empilhar, vistaAtual } from '../interface/navegacao.js';
import { abrirModal, fecharModais } from '../interface/modais.js';

// The state this part keeps (the others read it and set it through this part).
let confirmandoId = null;
export let buscaDl = '';
let pilulaT = null;
let pintarListaT = null;

const ativoDl = (d) => d.estado === 'baixando' || d.estado === 'pausado';
function extensaoDl(d) {
  const nome = String(d.nome || '');
  const p = nome.lastIndexOf('.');
  return (p < 0 ? nome : nome.slice(p + 1)).toLowerCase();
}
const instaladorDl = (d) => EXT_INSTALADOR.includes(extensaoDl(d));
const perigosoDl = (d) => EXT_PERIGOSA.includes(extensaoDl(d));
const pausaveis = () => qelHost.capacidades.downloadsPausaveis === true;

// The kind of file: its class, icon and colour; the first matching row wins.
function tipoArquivo(d) {
  const ext = extensaoDl(d);
  const mime = String(d.mime || '');
  const tem = (lista) => lista.includes(ext);
  if (perigosoDl(d)) return { classe: 'app', icone: 'apps-outline', cor: '#7C3AED' };
  if (mime.startsWith('image/') || tem(['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'heic', 'avif']))
    return { classe: 'img', icone: 'image-outline', cor: '#0284C7' };
  if (mime.startsWith('audio/') || tem(['mp3', 'wav', 'ogg', 'flac', 'm4a', 'aac', 'mid', 'midi', 'opus']))
    return { classe: 'som', icone: 'musical-notes-outline', cor: '#DB2777' };
  if (mime.startsWith('video/') || tem(['mp4', 'mkv', 'mov', 'avi', 'webm', 'wmv'])) return { classe: 'video', icone: 'film-outline', cor: '#DC2626' };
  if (tem(['zip', 'rar', '7z', 'tar', 'gz', 'bz2', 'xz', 'iso'])) return { classe: 'zip', icone: 'archive-outline', cor: '#B45309' };
  if (tem(['pdf', 'doc', 'docx', 'txt', 'rtf', 'odt', 'xls', 'xlsx', 'csv', 'ppt', 'pptx', 'epub', 'md']))
    return { classe: 'doc', icone: 'document-text-outline', cor: '#2563EB' };
  if (tem(['html', 'css', 'json', 'xml', 'py', 'rs', 'ts', 'c', 'cpp', 'java', 'sql'])) return { classe: 'codigo', icone: 'code-slash-outline', cor: '#0F766E' };
  return { classe: 'outro', icone: 'document-outline', cor: null };
}

const tamanhoTexto = (n) => (typeof n === 'number' && n >= 0 ? formatarBytes(n) : '?');
export const pct = (d) => (d.total > 0 ? Math.min(100, Math.floor((d.recebidos * 100) / d.total)) : 0);
export function restante(d) {
  if (!(d.velocidade > 0) || !(d.total > 0)) return '';
  const s = Math.max(0, (d.total - d.recebidos) / d.velocidade);
  if (s < 60) return `faltam ${Math.ceil(s)} s`;
  if (s < 3600) return `faltam ${Math.ceil(s / 60)} min`;
  return `faltam ${Math.floor(s / 3600)} h ${Math.ceil((s % 3600) / 60)} min`;
}
const horaDl = (ms) => new Date(ms).toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });

function iconeTipo(d, classe = 'tipoDl') {
  const t = tipoArquivo(d);
  const cor = t.cor ? ` style="color:${t.cor};background:${t.cor}22"` : '';
  return `<span class="${classe} tipo-${t.classe}"${cor}>${ic(t.icone)}</span>`;
}
const botaoDl = (atributos, rotulo, icone = '') =>
  `<button class="btDl" ${atributos}>${icone ? ic(icone) : ''}<span>${escapar(rotulo)}</span></button>`;

// ---- start ----
async function ligarDownloads() {
  try {
    const lista = await invocar('downloads_listar');
    for (const d of Array.isArray(lista) ? lista : []) {
      downloads.set(d.id, d);
      marcaPagina(`pagina: downloads lista ${d.id} ${d.estado}`);
    }
  } catch { /* the panel shows what the events bring */ }
  pintarBarraDl();
  const pilula = $('#pilulaDl');
  if (pilula) pilula.addEventListener('click', () => abrirDownloads());
  qelHost.ouvir('download', (d) => {
    if (!d || typeof d.id !== 'number') return;
    const novo = !downloads.has(d.id);
    const mudou = !novo && downloads.get(d.id).estado !== d.estado;
    downloads.set(d.id, d);
    if (novo || mudou) marcaPagina(`pagina: download ${d.id} ${d.estado}`);
    // Test mode: what each report of a running download shows (the speed and the time left), against its counts.
    if (d.estado === 'baixando' && !novo && !mudou) {
      marcaPagina(`pagina: download ${d.id} progresso ${d.recebidos} ${d.total} ${Math.round(d.velocidade)}: `
        + [d.velocidade > 0 ? formatarBytes(d.velocidade) + '/s' : '', restante(d)].filter((p) => p).join(' · '));
    }
    pintarBarraDl(d);
    if (novo) aviso('Baixando ' + d.nome);
    agendarListaDl();
  }).catch(nada);
  qelHost.ouvir('download-repetido', (p) => {
    if (!p || typeof p.id !== 'number') return;
    const d = { ...(downloads.get(p.id) || {}), ...p };
    downloads.set(d.id, d);
    marcaPagina(`pagina: download-repetido ${d.id}`);
    pintarBarraDl();
    if (d.estado === 'baixando') aviso(d.nome + ' já está baixando');
    else mostrarPilula(d, true);
  }).catch(nada);  // without the event bridge the panel keeps what the first listing gave
  qelHost.ouvir('download-pergunta', perguntaDl).catch(nada);
  const responder = (permitir) => () => responderPerguntaDl(permitir);
  $('#baixarMaisPermitir')?.addEventListener('click', responder(true));
  $('#baixarMaisBloquear')?.addEventListener('click', responder(false));
}

// ---- a page that downloads again without being asked ----
// The host lets a page's first download without a click go and holds the next ones until the person answers
// (download-pergunta, told again with the count as more join); one question at a time, the others after it.
const perguntasDl = new Map();

function perguntaDl(p) {
  if (!p || typeof p.id !== 'number') return;
  perguntasDl.set(p.id, p);
  marcaPagina(`pagina: download-pergunta ${p.id} ${p.quantos}`);
  mostrarPerguntaDl();
}

function mostrarPerguntaDl() {
  const p = perguntasDl.values().next().value;
  const modal = $('#modalBaixarMais');
  if (!p || !modal) return;
  const quantos = Number(p.quantos) > 1 ? `${Number(p.quantos)} arquivos` : `o arquivo “${p.nome}”`;
  $('#baixarMaisTexto').textContent = `${p.site || 'Este site'} já baixou um arquivo sem você pedir e quer baixar ${quantos}. ` +
    'Permitir os downloads deste site nesta aba?';
  modal.dataset.pergunta = String(p.id);
  if (!modal.classList.contains('aberto')) abrirModal(modal);
  if (qelHost.capacidades.registroTeste) {
    requestAnimationFrame(() => {
      marcaPagina('pagina: pergunta permitir ' + centroNaPagina($('#baixarMaisPermitir')));
      marcaPagina('pagina: pergunta bloquear ' + centroNaPagina($('#baixarMaisBloquear')));
    });
  }
}

function responderPerguntaDl(permitir) {
  const modal = $('#modalBaixarMais');
  const id = Number(modal?.dataset.pergunta);
  if (!perguntasDl.has(id)) return;
  perguntasDl.delete(id);
  marcaPagina(`pagina: download-resposta ${id} ${permitir ? 'permitir' : 'bloquear'}`);
  invocar('download_responder', { id, permitir }).catch(nada);
  if (perguntasDl.size) mostrarPerguntaDl();
  else fecharModais();
}

function agendarListaDl() {
  if (pintarListaT) return;
  pintarListaT = setTimeout(() => { pintarListaT = null; pintarListaDl(); }, DL_LISTA_MS);
}

// ---- the top bar ----
function pintarBarraDl(foco) {
  const bt = $('#btDownloads');
  if (!bt) return;
  bt.hidden = downloads.size === 0;
  let total = 0;
  let recebidos = 0;
  let ativos = 0;
  for (const d of downloads.values()) {
    if (!ativoDl(d)) continue;
    ativos++;
    total += d.total > 0 ? d.total : 0;
    recebidos += d.recebidos > 0 ? d.recebidos : 0;
  }
  const fracao = ativos === 0 ? 0 : total > 0 ? Math.min(1, recebidos / total) : DL_ANEL_DESCONHECIDO;
  bt.style.setProperty('--dl', String(fracao));
  bt.classList.toggle('ativo', ativos > 0);
  const selo = $('#dlContagem');
  if (selo) {
    selo.textContent = ativos > 1 ? String(ativos) : '';
    selo.hidden = ativos <= 1;
  }
  if (foco) mostrarPilula(foco, false);
}

function mostrarPilula(d, repetido) {
  const p = $('#pilulaDl');
  if (!p) return;
  let linha;
  let ruim = false;
  let botoes = '';
  if (repetido) {
    linha = 'Você já baixou isso ' + tempoAtras(d.fim || d.inicio);
    botoes = botaoDl(`data-dl-abrir="${escapar(d.id)}"`, 'Abrir') + botaoDl(`data-dl-denovo="${escapar(d.url)}"`, 'Baixar de novo');
  } else if (ativoDl(d)) {
    const partes = [d.estado === 'pausado' ? 'Pausado' : d.total > 0 ? pct(d) + '%' : tamanhoTexto(d.recebidos)];
    if (d.estado !== 'pausado' && d.velocidade > 0) partes.push(formatarBytes(d.velocidade) + '/s');
    linha = partes.join(' · ');
  } else if (d.estado === 'concluido') {
    linha = 'Baixado · ' + tamanhoTexto(d.total > 0 ? d.total : d.recebidos);
    botoes = botaoDl(`data-dl-abrir="${escapar(d.id)}"`, instaladorDl(d) ? 'Instalar' : 'Abrir');
  } else {
    linha = d.motivo || 'O download parou';
    ruim = true;
    botoes = botaoDl(`data-dl-denovo="${escapar(d.url)}"`, 'Tentar de novo');
  }
  p.innerHTML = `${iconeTipo(d, 'tipoPilula')}<span class="textoPilula"><b>${escapar(d.nome)}</b><small${ruim ? ' class="ruim"' : ''}>${escapar(linha)}</small></span>${botoes}`;
  p.dataset.id = String(d.id);
  p.hidden = false;
  p.classList.add('aparece');
  ligarAcoesDl(p);
  clearTimeout(pilulaT);
  pilulaT = null;
  const esconder = repetido ? DL_PILULA_REPETIDO_MS : ativoDl(d) ? 0 : DL_PILULA_FIM_MS;
  if (esconder) pilulaT = setTimeout(() => { p.classList.remove('aparece'); p.hidden = true; }, esconder);
}

// ---- actions, shared by the pill and the view ----
async function acaoDl(nome, args) {
  try {
    await invocar(nome, args);
    return true;
  } catch (e) {
    aviso(String(e && e.message ? e.message : e), DL_ERRO_MS);
    return false;
  }
}

function ligarAcoesDl(raiz) {
  const em = (atributo, fn) => {
    for (const el of $$(`[${atributo}]`, raiz)) {
      el.addEventListener('click', (ev) => {
        ev.stopPropagation();
        fn(el.getAttribute(atributo), el);
      });
    }
  };
  em('data-dl-abrir', (id) => abrirArquivoDl(Number(id)));
  em('data-dl-pasta', (id) => acaoDl('download_mostrar', { id: Number(id) }));
  em('data-dl-acao', (acao, el) => acaoDl('download_controlar', { id: Number(el.dataset.dlId), acao }));
  em('data-dl-denovo', async (url) => { if (await acaoDl('download_de_novo', { url })) aviso('Baixando de novo…'); });
  em('data-dl-remover', async (id) => {
    if (!(await acaoDl('download_remover', { id: Number(id) }))) return;
    downloads.delete(Number(id));
    pintarBarraDl();
    pintarListaDl();
  });
  em('data-dl-sim', (id) => {
    confirmandoId = null;
    acaoDl('download_abrir', { id: Number(id) });
    pintarListaDl();
  });
  em('data-dl-nao', () => {
    confirmandoId = null;
    pintarListaDl();
  });
}

// A program is opened only after the confirmation, which lives in the view: over a site only the bar shows.
function abrirArquivoDl(id) {
  const d = downloads.get(id);
  if (!d) return;
  if (perigosoDl(d)) {
    confirmandoId = id;
    if (vistaAtual === 'downloads') pintarListaDl();
    else abrirDownloads();
    return;
  }
  acaoDl('download_abrir', { id });
}

// ---- the view ----
export function abrirDownloads() {
  if (vistaAtual === 'downloads') {
    pintarListaDl();
    return;
  }
  empilhar('downloads', montarDownloads);
}

async function montarDownloads() {
  const caixa = $('#downloadsConteudo');
  if (!caixa) return;
  caixa.innerHTML = `<div class="cabecalhoVista"><h1 class="tituloVista">Downloads</h1>
    <button class="btDl" id="dlLimpar">${ic('trash-outline')}<span>Limpar lista</span></button>
    <p class="subVista">Tudo o que você baixou navegando pela Qel.</p></div>
    <input class="buscaDl" id="dlBusca" type="search" placeholder="Procurar nos downloads" autocomplete="off">
    <div id="dlLista"></div>`;
  const busca = $('#dlBusca');
  busca.value = buscaDl;
  busca.addEventListener('input', () => { buscaDl = busca.value; pintarListaDl(); });
  $('#dlLimpar').addEventListener('click', async () => {
    if (!(await acaoDl('downloads_limpar', {}))) return;
    for (const [id, d] of downloads) if (!ativoDl(d)) downloads.delete(id);
    pintarBarraDl();
    pintarListaDl();
  });
  pintarListaDl();
  try {
    const lista = await invocar('downloads_listar');
    for (const d of Array.isArray(lista) ? lista : []) downloads.set(d.id, d);
    pintarBarraDl();
  } catch { /* the list shows what is known */ }
  pintarListaDl();
}

export function pintarListaDl() {
  if (vistaAtual !== 'downloads') return;
  const caixa = $('#dlLista');
  if (!caixa) return;
  const termo = dobrarTexto(buscaDl);
  const lista = [...downloads.values()]
    .filter((d) => !termo || dobrarTexto(`${d.nome} ${d.site}`).includes(termo))
    .sort((a, b) => b.inicio - a.inicio);
  if (!lista.length) {
    caixa.innerHTML = termo
      ? vazioHtml('Nada com esse nome nos downloads.')
      : `<div class="vazioDl">${ic('cloud-download-outline')}${vazioHtml('Nada baixado ainda',
        'Quando você baixar um arquivo num site, ele aparece aqui — com o progresso na barra lá em cima.')}</div>`;
    return;
  }
  let html = '';
  let grupo = null;
  for (const d of lista) {
    const g = grupoDia(d.inicio);
    if (g !== grupo) {
      html += `<div class="rotuloSecao">${escapar(g)}</div>`;
      grupo = g;
    }
    html += itemDl(d);
  }
  caixa.innerHTML = html;
  ligarAcoesDl(caixa);
}

export function itemDl(d) {
  const sumiu = d.estado === 'concluido' && d.existe === false;
  const juntar = (partes) => partes.filter((p) => p).join(' · ');
  let status;
  let extra = '';
  let botoes;
  if (ativoDl(d)) {
    const partes = [tamanhoTexto(d.recebidos) + ' de ' + tamanhoTexto(d.total)];
    if (d.estado === 'pausado') partes.push('Pausado');
    else {
      if (d.velocidade > 0) partes.push(formatarBytes(d.velocidade) + '/s');
      partes.push(restante(d));
    }
    status = escapar(juntar(partes));
    const classe = `barraDl${d.estado === 'pausado' ? ' parada' : ''}${d.total > 0 ? '' : ' sem-fim'}`;
    extra = `<div class="${classe}"><i style="width:${d.total > 0 ? pct(d) : 30}%"></i></div>`;
    botoes = '';
    if (pausaveis()) {
      botoes += d.estado === 'pausado'
        ? botaoDl(`data-dl-acao="retomar" data-dl-id="${escapar(d.id)}"`, 'Continuar', 'play')
        : botaoDl(`data-dl-acao="pausar" data-dl-id="${escapar(d.id)}"`, 'Pausar', 'pause');
    }
    botoes += botaoDl(`data-dl-acao="cancelar" data-dl-id="${escapar(d.id)}"`, 'Cancelar', 'close');
  } else if (d.estado === 'concluido' && !sumiu) {
    status = escapar(juntar([tamanhoTexto(d.total > 0 ? d.total : d.recebidos), d.site, horaDl(d.inicio)]));
    botoes = botaoDl(`data-dl-abrir="${escapar(d.id)}"`, instaladorDl(d) ? 'Instalar' : 'Abrir') +
      botaoDl(`data-dl-pasta="${escapar(d.id)}"`, 'Mostrar na pasta', 'folder-open-outline') +
      botaoDl(`data-dl-remover="${escapar(d.id)}"`, 'Tirar da lista', 'close');
  } else {
    const razao = sumiu ? 'Arquivo apagado ou movido' : d.estado === 'cancelado' ? 'Cancelado' : d.motivo || 'O download parou';
    const resto = juntar([d.site, horaDl(d.inicio)]);
    status = `<span class="ruim">${escapar(razao)}</span>${resto ? ' · ' + escapar(resto) : ''}`;
    botoes = botaoDl(`data-dl-denovo="${escapar(d.url)}"`, 'Baixar de novo', 'reload') +
      botaoDl(`data-dl-remover="${escapar(d.id)}"`, 'Tirar da lista', 'close');
  }
  const opaco = sumiu || ['cancelado', 'falhou', 'interrompido'].includes(d.estado);
  let html = `<div class="itemDl${opaco ? ' opaco' : ''}" data-id="${escapar(d.id)}">${iconeTipo(d)}
    <div class="corpoDl"><b title="${escapar(d.nome)}">${escapar(d.nome)}</b><small class="statusDl">${status}</small>${extra}</div>
    <div class="acoesDl">${botoes}</div></div>`;
  if (confirmandoId === d.id) {
    const verbo = instaladorDl(d) ? 'Instalar' : 'Abrir';
    html += `<div class="confirmaDl">${ic('shield-checkmark-outline')}<div><b>${escapar(verbo)} um programa baixado de ${escapar(d.site || 'um site')}?</b>
      <p>Programas podem mexer no seu computador. Só continue se você confia em ${escapar(d.site || 'quem mandou esse arquivo')}.</p>
      <div class="linhaBotoes">${botaoDl(`data-dl-sim="${escapar(d.id)}"`, instaladorDl(d) ? 'Instalar' : 'Abrir mesmo assim')}${botaoDl('data-dl-nao', 'Cancelar')}</div></div></div>`;
  }
  return html;
}

// For the other parts, which cannot assign an imported binding.
export function definirBuscaDl(valor) { buscaDl = valor; return valor; }

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.abrirDownloads = abrirDownloads;
  ganchos.iniciarDownloads = ligarDownloads;
}
