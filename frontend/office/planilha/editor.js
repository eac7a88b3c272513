// The spreadsheet editor of the office page (kind "planilha", .xlsx files): the sheet editor with a layer of
// floating charts above it, the bar's buttons, opening and saving Excel files, printing, building a workbook from a
// recipe and the AI edit support. The conversions live in planilha-*.js; this file holds the editor's state and
// wires them to the editor and the page.
import {
  aviso, marcarAlterado, definirNome, corHex, escaparHtml, botaoOffice, separadorOffice, atalhosOffice,
  caixaDePedido, carregarPacote, salvarArquivo, escolherArquivo, imprimirPaginas, avisarPerdas, perdasDe,
} from '../comum/nucleo.js';
import { ganchoDeTeste } from '../comum/nucleo.js';
import { lerXlsx, pastaVazia } from './xlsx-ler.js';
import { gravarXlsx } from './xlsx-gravar.js';
import { graficoFlutuante, imagemDoGrafico } from './flutuante.js';
import { tipoDeGrafico } from './grafico.js';
import { pastaDaReceita } from './receita.js';
import { estadoDaPasta } from './estado.js';
import { areaUsada, lerIntervalo } from './celulas.js';
import { copiaDaPasta } from './copia.js';
import { chaveDaCelula } from './xlsx-aba-ler.js';
import { htmlDaImpressao } from './impressao.js';
import {
  tabelaDinamica, cabecalhosDaDinamica, colunaDeValoresSugerida, nomeDaAbaDinamica, abaDaDinamica,
} from './dinamica.js';
import { dialogoGrafico, dialogoDinamica } from './dialogos.js';
import { aplicarAcao } from './acoes.js';
import { oQueFicaParaTras } from './deslocar.js';
import { numerosNoLocal } from './local.js';

const AVISO_DE_ERRO_MS = 5000;
const AVISO_DE_SELECAO_MS = 4000;
// Charts follow their ranges this long after the last change of the workbook.
const ATUALIZAR_GRAFICOS_MS = 250;
const LARGURA_DO_GRAFICO = 480;
const ALTURA_DO_GRAFICO = 300;
const MUTACAO = 2;
const ESPERA_DO_CALCULO_MS = 5000;
const TROCA_DE_ABA = 'sheet.operation.set-worksheet-active';

const ed = {
  lib: null,          // the bundle's exports: createUniver, JSZip, echarts…
  local: 'ptBR',      // the editor's interface locale, which every workbook is shown in
  api: null,          // the editor's programming interface
  wb: null,           // the workbook shown
  vista: null,        // the element the sheet editor draws in
  camada: null,       // the element over the sheet view that holds the charts
  graficos: [],       // [{config, vista}] in the order they were added
  assinaturas: [],    // what trocarPasta must dispose with the workbook
  atualizacao: null,  // the pending chart refresh
  foto: null,         // the undo snapshot of the last `aplicar`
  carregando: false,  // true while trocarPasta builds: its own mutations change nothing
  arquivo: null,      // the package the workbook came from (lerXlsx), written back by a save; null for a new one
  estrutura: {},      // sheet id -> the rows and columns inserted, deleted and moved since the file was opened
  tocadas: {},        // sheet id -> Set of the cells (chaveDaCelula) the person wrote to since then
  // The formula engine's calculations: one under way, when the last began and ended, when the last change came.
  calculo: { emCurso: false, inicio: 0, fim: 0, desde: 0, devida: null },
  mutacoes: 0,        // every mutation the editor ran: a copy of the workbook during which this moved is of no one moment
};

// The editor's mutations that move whole rows and columns, as the edits a save applies to what the file carries.
const EDICOES_DE_ESTRUTURA = {
  'sheet.mutation.insert-row': (p) => ({ eixo: 'linhas', tipo: 'inserir', inicio: p.range.startRow, fim: p.range.endRow }),
  'sheet.mutation.remove-rows': (p) => ({ eixo: 'linhas', tipo: 'apagar', inicio: p.range.startRow, fim: p.range.endRow }),
  'sheet.mutation.insert-col': (p) => ({ eixo: 'colunas', tipo: 'inserir', inicio: p.range.startColumn, fim: p.range.endColumn }),
  'sheet.mutation.remove-col': (p) => ({ eixo: 'colunas', tipo: 'apagar', inicio: p.range.startColumn, fim: p.range.endColumn }),
  'sheet.mutation.move-rows': (p) => ({ eixo: 'linhas', tipo: 'mover', inicio: p.sourceRange.startRow, fim: p.sourceRange.endRow, para: p.targetRange.startRow }),
  'sheet.mutation.move-columns': (p) => ({ eixo: 'colunas', tipo: 'mover', inicio: p.sourceRange.startColumn, fim: p.sourceRange.endColumn, para: p.targetRange.startColumn }),
};

const MOVER_CELULAS = 'sheet.mutation.move-range';
const AVISO_DO_QUE_FICA_MS = 8000;
// Elements of a sheet part and relationships of a sheet that refer to its cells by place.
const COM_LUGAR = new Set(['conditionalFormatting', 'dataValidations', 'hyperlinks']);
const PARTES_COM_LUGAR = /\/(comments|threadedComment|drawing|vmlDrawing)$/;

// Records an edit of whole rows or columns for the save, and says at once what of the file's own things on that
// sheet it cannot take along.
function anotarEstrutura(ev) {
  const fazer = EDICOES_DE_ESTRUTURA[ev.id];
  const aba = ev.id === MOVER_CELULAS ? ev.params?.from?.subUnitId : ev.params?.subUnitId;
  if ((!fazer && ev.id !== MOVER_CELULAS) || !aba) return;
  let edicao;
  try {
    edicao = fazer ? fazer(ev.params) : { tipo: 'celulas' };
  } catch (e) {
    console.error('edição de linhas ou colunas sem intervalo:', e);
    return;
  }
  if (fazer && !(Number.isInteger(edicao.inicio) && Number.isInteger(edicao.fim) && edicao.fim >= edicao.inicio)) return;
  const doArquivo = ed.arquivo?.abas.get(aba);
  if (doArquivo && !ed.carregando && !ev.options?.fromSync) {
    const carrega = {
      tabelas: doArquivo.folha.tabelas || [],
      referencias: doArquivo.lida.filhos.some((f) => COM_LUGAR.has(f.nome)) || doArquivo.folha.relacoes.some((r) => PARTES_COM_LUGAR.test(r.tipo)),
    };
    const fica = oQueFicaParaTras(carrega, ed.estrutura[aba] || [], edicao);
    if (fica.length) aviso(`Esta mudança não leva junto ${fica.join(', ')}: ao salvar, isso fica como estava no arquivo.`, AVISO_DO_QUE_FICA_MS);
  }
  if (fazer) (ed.estrutura[aba] ||= []).push(edicao);
}

// The cells the person's own changes wrote to (values, formulas, formats, cells moved), for the save: what the
// formula engine writes (its results, with the number format it gives them) arrives apart, as the engine's own.
function anotarTocadas(ev) {
  const marcar = (aba, matriz) => {
    if (!aba || !matriz || typeof matriz !== 'object') return;
    const s = (ed.tocadas[aba] ||= new Set());
    for (const [l, linha] of Object.entries(matriz)) for (const c of Object.keys(linha || {})) s.add(chaveDaCelula(Number(l), Number(c)));
  };
  if (ev.id === MUTACAO_DE_VALORES) marcar(ev.params?.subUnitId, ev.params?.cellValue);
  else if (ev.id === MOVER_CELULAS) {
    marcar(ev.params?.from?.subUnitId, ev.params?.from?.value);
    marcar(ev.params?.to?.subUnitId, ev.params?.to?.value);
  }
}

const mensagem = (e) => (e && e.message ? e.message : String(e));

function escuro() {
  return document.documentElement.getAttribute('data-tema') === 'escuro';
}

function abaAtiva() {
  return ed.wb.getActiveSheet();
}

// The values of a chart's range on its sheet (an empty grid when the sheet is gone).
function valoresDoGrafico(config) {
  const aba = ed.wb.getSheetBySheetId(config.aba);
  if (!aba) return [];
  const linhas = config.endRow - config.startRow + 1;
  const colunas = config.endColumn - config.startColumn + 1;
  return aba.getRange(config.startRow, config.startColumn, linhas, colunas).getValues();
}

// The chart layer covers the sheet's canvas (cells and headers), not the editor's bars above it. The canvas of a
// new workbook replaces the old one some frames after trocarPasta, so the layer follows it for a while (and on
// every resize of the editor).
function ajustarCamada(quadros = 90) {
  const telas = [...(ed.vista?.querySelectorAll('canvas[id^="univer-sheet-main-canvas_"]') || [])];
  const tela = telas.reverse().find((c) => c.getBoundingClientRect().width > 0);
  if (tela) {
    const base = ed.vista.getBoundingClientRect();
    const r = tela.parentElement.getBoundingClientRect();
    Object.assign(ed.camada.style, {
      left: r.left - base.left + 'px', top: r.top - base.top + 'px', width: r.width + 'px', height: r.height + 'px',
    });
  }
  if (quadros > 0) requestAnimationFrame(() => ajustarCamada(quadros - 1));
}

function mostrarGraficosDaAba() {
  const id = ed.wb ? abaAtiva().getSheetId() : null;
  for (const g of ed.graficos) g.vista.mostrar(g.config.aba === id);
}

function agendarAtualizacao() {
  clearTimeout(ed.atualizacao);
  ed.atualizacao = setTimeout(() => {
    for (const g of ed.graficos) {
      try {
        g.vista.redesenhar();
      } catch (e) {
        console.error('gráfico não redesenhou:', e);
      }
    }
  }, ATUALIZAR_GRAFICOS_MS);
}

export function graficoNovo(config) {
  const entrada = { config: { ...config } };
  entrada.vista = graficoFlutuante(ed.lib.echarts, ed.camada, entrada.config, () => valoresDoGrafico(entrada.config), {
    apagar: () => {
      entrada.vista.descartar();
      ed.graficos = ed.graficos.filter((g) => g !== entrada);
      marcarAlterado(true);
    },
    mudou: () => marcarAlterado(true),
  });
  ed.graficos.push(entrada);
  entrada.vista.mostrar(entrada.config.aba === abaAtiva().getSheetId());
  return entrada;
}

function configsDosGraficos() {
  return ed.graficos.map((g) => ({ ...g.config }));
}

// How the formula engine starts on a new workbook: computing only the formulas without a stored result, or none
// (a file whose every formula carries its result shows those; the engine computes when something changes).
const CALCULAR_AS_VAZIAS = 1;
const NAO_CALCULAR = 2;

// Replaces the workbook and its charts; the file counts as saved afterwards. `copiar` false hands the data itself
// to the editor (data nobody else holds, as a file just read); `calcular` false starts without computing.
// `depois` true leaves the old workbook to the caller to dispose of (its id is given back): making the new one and
// taking the old one down are then a turn's work each.
export function trocarPasta(dados, graficos = [], { copiar = true, calcular = true, depois = false } = {}) {
  clearTimeout(ed.atualizacao);
  for (const a of ed.assinaturas) a.dispose();
  ed.assinaturas = [];
  for (const g of ed.graficos) g.vista.descartar();
  ed.graficos = [];
  const antiga = ed.wb ? ed.wb.getId() : null;
  if (antiga && !depois) ed.api.disposeUnit(antiga);
  ed.estrutura = {};
  ed.tocadas = {};
  ed.carregando = true;
  try {
    ed.api.getFormula().setInitialFormulaComputing(calcular ? CALCULAR_AS_VAZIAS : NAO_CALCULAR);
    const pasta = copiar ? structuredClone(dados) : dados;
    // A workbook is shown in the locale of the editor's interface: numbers, dates and logical values are shown and
    // read as the person writes them (12,5 and 1.234,56 in Portuguese; the file keeps the format's own notation).
    // Without one of its own it would be the editor's default (month names in Chinese).
    pasta.locale = ed.local;
    ed.wb = ed.api.createWorkbook(pasta);
    // A new workbook that computes owes a calculation until its own has ended: the engine begins it a while after
    // the workbook is made (seconds on a busy machine, later than the engine's own wait looks for one), and the
    // end of one still running for the workbook before says nothing of it.
    ed.calculo.devida = calcular ? { unidade: ed.wb.getId(), comecou: false } : null;
  } finally {
    ed.carregando = false;
  }
  ed.assinaturas.push(ed.api.addEvent(ed.api.Event.CommandExecuted, (ev) => {
    anotarCalculo(ev);
    if (ev.type === MUTACAO) ed.mutacoes++;
    const unidade = ev.params?.unitId;
    if (ed.carregando || (unidade && unidade !== ed.wb.getId())) return;
    if (ev.id === TROCA_DE_ABA) mostrarGraficosDaAba();
    // Only the workbook's own mutations change the file: the formula engine's bookkeeping and the cell editor's
    // text arrive as mutations too.
    if (ev.type === MUTACAO) anotarEstrutura(ev);
    if (ev.type === MUTACAO && !ev.options?.onlyLocal) anotarTocadas(ev);
    if (ev.type === MUTACAO && !ev.options?.onlyLocal && String(ev.id).startsWith('sheet.mutation.')) {
      marcarAlterado(true);
      agendarAtualizacao();
    }
  }));
  for (const g of graficos) graficoNovo(g);
  mostrarGraficosDaAba();
  ajustarCamada();
  marcarAlterado(false);
  return depois ? antiga : null;
}

// The editor's formula text of a cell, read once per sheet for the used area (formulas shared between cells
// live only in the editor).
function leitorDeFormulas(dados) {
  const porAba = new Map();
  return (id, linha, coluna) => {
    if (!porAba.has(id)) {
      const area = areaUsada(dados.sheets[id]);
      const aba = ed.wb.getSheetBySheetId(id);
      porAba.set(id, area && aba ? aba.getRange(0, 0, area.ultimaLinha + 1, area.ultimaColuna + 1).getFormulas() : []);
    }
    return porAba.get(id)[linha]?.[coluna] || '';
  };
}

// The workbook's data with the editor's current result in every formula cell: the engine writes its results into
// the cells, so the snapshot holds them; a formula cell without one there (a result the engine shows from elsewhere)
// is asked for its own. A large workbook is copied and gone through a slice at a time (planilha/copia.js), the page
// answering input between slices; a change made meanwhile (a key, or the results the engine wrote for one) has the
// copy made again once its results are in, so the file is the workbook of one moment. After TENTATIVAS_DA_COPIA
// such tries (someone typing on) it is copied at once, as `deUmaVez` asks from the start. The workbook copied is the
// one the save began with: another file opened meanwhile fails the save.
const TENTATIVAS_DA_COPIA = 3;
async function dadosComResultados(pausa, deUmaVez) {
  const wb = ed.wb;
  const deOutraPasta = () => {
    if (ed.wb !== wb) throw new Error('outro arquivo foi aberto enquanto a planilha era salva');
  };
  for (let vez = 0; vez < TENTATIVAS_DA_COPIA && !deUmaVez; vez++) {
    if (vez > 0) await calculado();
    deOutraPasta();
    const versao = ed.mutacoes;
    const dados = await copiaDaPasta(wb.getWorkbook(), ed.api._injector.get(ed.lib.IResourceManagerService), pausa);
    deOutraPasta();
    if (ed.mutacoes !== versao) continue;
    await comResultados(dados, wb, pausa);
    deOutraPasta();
    if (ed.mutacoes === versao) return dados;
  }
  if (!deUmaVez) await calculado();
  deOutraPasta();
  const dados = wb.save();
  await comResultados(dados, wb, async () => {});
  return dados;
}

async function comResultados(dados, wb, pausa) {
  for (const id of dados.sheetOrder) {
    const aba = dados.sheets[id];
    const fAba = wb.getSheetBySheetId(id);
    if (!fAba) continue;
    for (const [l, linha] of Object.entries(aba.cellData || {})) {
      await pausa();
      for (const [c, cel] of Object.entries(linha || {})) {
        if (!cel || (!cel.f && !cel.si)) continue;
        if (cel.v !== null && cel.v !== undefined && cel.v !== '') {
          // The engine gives a logical result as 1 or 0, and says in the cell's type that it is one.
          const logico = typeof cel.v === 'boolean' || (cel.t === 3 && (cel.v === 1 || cel.v === 0));
          cel.t = logico ? 3 : typeof cel.v === 'number' ? 2 : 1;
          continue;
        }
        const v = fAba.getRange(Number(l), Number(c)).getValue();
        if (v === null || v === undefined || v === '') continue;
        cel.v = v;
        cel.t = typeof v === 'boolean' ? 3 : typeof v === 'number' ? 2 : 1;
      }
    }
  }
}

// Formula results arrive a moment after the change that asks for them, from the engine's worker: files and prints
// wait for them. The engine's own wait settles once the calculation it knows of is done, which can be before the
// results reach the cells, or before the calculation of a change just made has begun; so the page follows the
// calculations itself (ed.calculo): begun and not yet ended, or a change too recent for its calculation to have
// begun, is a calculation to wait for.
const INICIO_DO_CALCULO = 'formula.mutation.set-formula-calculation-start';
const AVISO_DO_CALCULO = 'formula.mutation.set-formula-calculation-notification';
// The engine begins a calculation this long after a change, or after the end of the one under way, at most (it
// gathers the changes of a moment).
const INICIO_DO_CALCULO_MS = 400;
function anotarCalculo(ev) {
  const c = ed.calculo;
  if (ev.id === INICIO_DO_CALCULO) {
    c.emCurso = true;
    c.inicio = performance.now();
    const unidades = (ev.params?.dirtyRanges || []).map((r) => r.unitId);
    if (c.devida && (!unidades.length || unidades.includes(c.devida.unidade))) c.devida.comecou = true;
  } else if (ev.id === AVISO_DO_CALCULO && ev.params?.functionsExecutedState !== undefined) {
    c.emCurso = false;
    if (c.devida?.comecou) c.devida = null;
    c.fim = performance.now();
  } else if (ev.type === MUTACAO && !ev.options?.fromFormula && !ev.options?.fromSync && String(ev.id).startsWith('sheet.mutation.')) {
    c.desde = performance.now();
  }
}

// A calculation under way, or a change no calculation has begun for yet: the engine begins one a moment after the
// change, or after the end of the one it was busy with (a change that asks for none is waited for that moment only).
function calculoPendente() {
  const c = ed.calculo;
  if (c.emCurso || c.devida) return true;
  return c.desde > c.inicio && performance.now() - Math.max(c.desde, c.fim) < INICIO_DO_CALCULO_MS;
}

export async function calculado() {
  const limite = performance.now() + ESPERA_DO_CALCULO_MS;
  do {
    await ed.api.getFormula().onCalculationResultApplied(ESPERA_DO_CALCULO_MS).catch(() => {});
    // The results that came with the end of the calculation are applied in the turns after it.
    await proximaVez();
    if (calculoPendente()) await new Promise((ok) => setTimeout(ok, 50));
  } while (calculoPendente() && performance.now() < limite);
}

// The colour the editor gives a value typed into a cell without one (the theme's text colour), or null.
function corDoEditor() {
  try {
    return corHex(ed.api._injector.get(ed.lib.ThemeService).getColorFromTheme('gray.900')) || null;
  } catch {
    return null;
  }
}

// The package of the workbook as it is now. `deUmaVez`: its data copied in one go, as the sheet library copies it
// (the tests compare that with the copy made in slices).
async function exportar({ deUmaVez = false } = {}) {
  await calculado();
  const pausa = pausaDaPagina();
  const dados = await dadosComResultados(pausa, deUmaVez);
  await pausa();
  return gravarXlsx(ed.lib.JSZip, dados, configsDosGraficos(), {
    arquivo: ed.arquivo,
    estrutura: ed.estrutura,
    tocadas: ed.tocadas,
    corHex,
    corDoEditor: corDoEditor(),
    formula: leitorDeFormulas(dados),
    pausa,
    imagem: (config) => imagemDoGrafico(ed.lib.echarts, config, valoresDoGrafico(config)).replace(/^data:image\/png;base64,/, ''),
  });
}

async function salvar(comoNovo = false) {
  try {
    // The workbook is written once the status line says "Salvando…": a large one takes seconds.
    await salvarArquivo(() => exportar(), 'xlsx', comoNovo);
  } catch (e) {
    aviso('Não consegui salvar: ' + mensagem(e), AVISO_DE_ERRO_MS);
  }
}

// Opens an .xlsx file's bytes. Gives {perdas}: what this file holds that a save cannot keep. A large file is read
// in slices with its progress on screen, the page answering input between them; a file that cannot be read
// throws, leaving the workbook shown as it was.
export async function abrirArquivo(bytes, nome) {
  const progresso = mostrarProgresso();
  try {
    const lido = await lerXlsx(ed.lib.JSZip, bytes, { pausa: pausaDaPagina(), progresso: (f) => progresso.parte(f) });
    progresso.montando();
    await new Promise((ok) => setTimeout(ok, 0));
    await montarPasta(lido.dados, lido.graficos, lido.semResultado);
    ed.arquivo = lido.arquivo;
    if (nome) definirNome(nome);
    return { perdas: lido.perdas };
  } finally {
    progresso.fechar();
  }
}

// A large sheet reaches the editor in slices: the workbook is made with its first cells, the other cells and the
// merged ranges follow a slice at a time, each in a turn of its own.
const CELULAS_POR_VEZ = 6000;
const MESCLAS_POR_VEZ = 5000;
// Laying a sheet out is work for each of its rows: the workbook starts with the rows of its first cells (at least
// this many), and the sheet gets the others in a turn of their own.
const LINHAS_NO_INICIO = 1000;
const MUTACAO_DE_VALORES = 'sheet.mutation.set-range-values';
const MUTACAO_DE_LINHAS = 'sheet.mutation.set-worksheet-row-count';
const MUTACAO_SEM_MESCLAS = 'sheet.mutation.remove-worksheet-merge';

// Splits a sheet's cells into slices of about CELULAS_POR_VEZ cells, by whole rows; the first stays in the sheet.
function fatiasDeCelulas(aba) {
  const fatias = [];
  let atual = {};
  let n = 0;
  let primeira = null;
  for (const l of Object.keys(aba.cellData)) {
    const linha = aba.cellData[l];
    atual[l] = linha;
    n += Object.keys(linha).length;
    if (n >= CELULAS_POR_VEZ) {
      if (primeira === null) primeira = atual;
      else fatias.push(atual);
      atual = {};
      n = 0;
    }
  }
  if (primeira === null) return { primeira: atual, fatias };
  if (Object.keys(atual).length) fatias.push(atual);
  return { primeira, fatias };
}

// The page's next turn, whatever time the work before it took: it draws and answers input first.
const proximaVez = () => new Promise((ok) => setTimeout(ok, 0));

// Shows a workbook just read; the formulas are computed at once only when some of them have no stored result.
async function montarPasta(dados, graficos, semResultado) {
  const resto = [];
  for (const id of dados.sheetOrder) {
    const aba = dados.sheets[id];
    const { primeira, fatias } = fatiasDeCelulas(aba);
    const linhas = aba.rowCount;
    const ultima = Math.max(-1, ...Object.keys(primeira).map(Number).filter(Number.isInteger));
    aba.rowCount = Math.min(linhas, Math.max(LINHAS_NO_INICIO, ultima + 1 + 100, (aba.freeze?.ySplit || 0) + 1));
    resto.push({ id, fatias, mesclas: aba.mergeData || [], linhas });
    aba.cellData = primeira;
    aba.mergeData = [];
  }
  await proximaVez();
  const antiga = trocarPasta(dados, graficos, { copiar: false, calcular: semResultado, depois: true });
  const pausa = pausaDaPagina();
  const unitId = ed.wb.getId();
  if (antiga) {
    await proximaVez();
    ed.api.disposeUnit(antiga);
  }
  const modelo = ed.api._injector.get(ed.lib.FormulaDataModel);
  ed.carregando = true;
  try {
    for (const { id: subUnitId, linhas } of resto) {
      if (linhas <= dados.sheets[subUnitId].rowCount) continue;
      await proximaVez();
      ed.api.syncExecuteCommand(MUTACAO_DE_LINHAS, { unitId, subUnitId, rowCount: linhas }, { onlyLocal: true });
    }
    for (const { id: subUnitId, fatias, mesclas } of resto) {
      for (const cellValue of fatias) {
        await pausa();
        ed.api.syncExecuteCommand(MUTACAO_DE_VALORES, { unitId, subUnitId, cellValue }, { onlyLocal: true });
        // The slice went in as the file's own data, past the formula engine (which would compute it): the engine
        // learns its formulas as it would those of a sheet being made.
        const formulas = modelo.updateFormulaData(unitId, subUnitId, cellValue);
        if (Object.keys(formulas).length) {
          await pausa();
          ed.api.syncExecuteCommand(ed.lib.SetFormulaDataMutation.id, { formulaData: { [unitId]: { [subUnitId]: formulas } } }, { onlyLocal: true });
        }
      }
      if (mesclas.length) await mesclasEmFatias(unitId, subUnitId, mesclas, pausa);
    }
  } finally {
    ed.carregando = false;
  }
}

// A sheet's merged ranges, which may be tens of thousands. Taking merges as a change, the editor indexes every merge
// of the sheet and, for the sheet shown, registers each one to be widened when rows or columns are inserted inside
// it: a fifth of a second or more in one go. So they go straight into the sheet's list a slice at a time; an empty change of
// the merges then rebuilds the index once (and tells the view), and the shown sheet's registrations are made a
// slice at a time as the editor would make them (it makes them again, itself, when another sheet is shown).
async function mesclasEmFatias(unitId, subUnitId, mesclas, pausa) {
  const aba = ed.wb.getSheetBySheetId(subUnitId).getSheet();
  const lista = aba.getConfig().mergeData;
  for (let i = 0; i < mesclas.length; i += MESCLAS_POR_VEZ) {
    await pausa();
    for (const m of mesclas.slice(i, i + MESCLAS_POR_VEZ)) lista.push(m);
  }
  await proximaVez();
  ed.api.syncExecuteCommand(MUTACAO_SEM_MESCLAS, { unitId, subUnitId, ranges: [] }, { onlyLocal: true });
  if (abaAtiva().getSheetId() !== subUnitId) return;
  let controle;
  let referencias;
  try {
    controle = ed.api._injector.get(ed.lib.MergeCellController);
    referencias = ed.api._injector.get(ed.lib.RefRangeService);
  } catch (e) {
    console.error('mesclas sem o controle do editor:', e);
    return;
  }
  if (!controle?.disposableCollection || typeof controle.refRangeHandle !== 'function') return;
  controle.disposableCollection.dispose();
  const tratar = (config) => controle.refRangeHandle(config, unitId, subUnitId);
  for (let i = 0; i < lista.length; i += MESCLAS_POR_VEZ) {
    await proximaVez();
    // The sheet may have changed meanwhile (another sheet shown registers its own): then stop.
    if (ed.wb?.getId() !== unitId || abaAtiva().getSheetId() !== subUnitId) return;
    for (const m of lista.slice(i, i + MESCLAS_POR_VEZ)) controle.disposableCollection.add(referencias.registerRefRange(m, tratar, unitId, subUnitId));
  }
}

// The formula engine builds, on every calculation, the dependencies of every formula of the workbook: on a sheet of
// tens of thousands of formulas that is seconds of work in one go after each edit. Its builder takes each formula's
// ranges through an awaited step; the page's pause goes into that step, so the build runs a slice at a time and the
// page draws and answers input between slices (the engine already yields between formulas when it computes them,
// and runs one calculation at a time: an edit made meanwhile is computed after).
const FORMULAS_POR_VEZ = 50;
function calculoEmFatias() {
  // In its worker the engine keeps the page free by itself.
  if (trabalhadorDoCalculo()) return;
  let gerador;
  try {
    gerador = ed.api._injector.get(ed.lib.IFormulaDependencyGenerator);
  } catch (e) {
    console.error('motor de fórmulas sem o gerador de dependências:', e);
    return;
  }
  // While it computes, it waits for the page's next turn every so many formulas (500 unless told): fewer, so that a
  // turn of formulas that read long ranges stays short.
  const config = ed.api._injector.get(ed.lib.IConfigService);
  config.setConfig(ed.lib.ENGINE_FORMULA_PLUGIN_CONFIG_KEY, { ...(config.getConfig(ed.lib.ENGINE_FORMULA_PLUGIN_CONFIG_KEY) || {}), intervalCount: FORMULAS_POR_VEZ });
  const passo = gerador?._getRangeListByNode;
  if (typeof passo !== 'function') {
    console.error('motor de fórmulas: o gerador de dependências mudou; o cálculo segue de uma vez');
    return;
  }
  const pausa = pausaDaPagina();
  gerador._getRangeListByNode = async function (...args) {
    await pausa();
    return passo.apply(this, args);
  };
}

// A pause for long work: every FATIA_MS of work it waits for the page's next turn, so it draws and answers input.
const FATIA_MS = 30;
function pausaDaPagina() {
  let desde = performance.now();
  return async () => {
    if (performance.now() - desde < FATIA_MS) return;
    await new Promise((ok) => setTimeout(ok, 0));
    desde = performance.now();
  };
}

// The opening's progress over the editor: the share of the file read, then the workbook being built.
function mostrarProgresso() {
  const caixa = document.createElement('div');
  caixa.className = 'qel-planilha-abrindo';
  caixa.setAttribute('role', 'status');
  caixa.style.cssText = 'position:absolute;inset:0;z-index:30;display:flex;align-items:center;justify-content:center;'
    + 'background:color-mix(in srgb, var(--fundo, #fff) 82%, transparent);font:14px system-ui,sans-serif';
  const texto = document.createElement('div');
  texto.textContent = 'Abrindo a planilha…';
  caixa.append(texto);
  (ed.vista?.parentElement || document.body).append(caixa);
  return {
    parte: (f) => { texto.textContent = `Abrindo a planilha… ${Math.floor(f * 100)}%`; },
    montando: () => { texto.textContent = 'Montando a planilha…'; },
    fechar: () => caixa.remove(),
  };
}

async function abrir() {
  try {
    const r = await escolherArquivo('xlsx');
    if (!r) return;
    const aberto = await abrirArquivo(r.dados, r.nome);
    // The same sentence as for a file that came through the bridge (none for a file that loses nothing).
    avisarPerdas(perdasDe(aberto), r.nome);
    aviso('Aberto: ' + r.nome);
  } catch (e) {
    aviso('Não consegui abrir este arquivo: ' + mensagem(e), AVISO_DE_ERRO_MS);
  }
}

async function imprimir() {
  await calculado();
  const dados = ed.wb.save();
  const folhas = dados.sheetOrder.map((id) => dados.sheets[id]).filter(Boolean).map((aba) => {
    const area = areaUsada(aba);
    const fAba = ed.wb.getSheetBySheetId(aba.id);
    const exibidos = area && fAba ? fAba.getRange(0, 0, area.ultimaLinha + 1, area.ultimaColuna + 1).getDisplayValues() : [];
    const imagens = ed.graficos.filter((g) => g.config.aba === aba.id)
      .map((g) => imagemDoGrafico(ed.lib.echarts, g.config, valoresDoGrafico(g.config)));
    return { aba, exibidos, imagens };
  });
  const corpo = htmlDaImpressao(folhas, dados.styles, { escaparHtml, corHex });
  if (!corpo) {
    aviso('A planilha está vazia.');
    return;
  }
  imprimirPaginas(corpo, { paisagem: false, titulo: document.getElementById('nome')?.value || 'Qel Office' });
}

export function deReceita(receita) {
  const r = pastaDaReceita(receita);
  if (!r) return;
  trocarPasta(r.dados, r.graficos);
  ed.arquivo = null;
}

function intervaloAtivo() {
  return ed.wb.getActiveRange()?.getRange() ?? null;
}

function novoGrafico() {
  const r = intervaloAtivo();
  if (!r || (r.endRow - r.startRow + 1) * (r.endColumn - r.startColumn + 1) < 2) {
    aviso('Selecione as células do gráfico primeiro (com os títulos, se tiver).', AVISO_DE_SELECAO_MS);
    return;
  }
  const aba = abaAtiva().getSheetId();
  dialogoGrafico(({ tipo, titulo }) => {
    const n = ed.graficos.length;
    graficoNovo({
      aba, startRow: r.startRow, endRow: r.endRow, startColumn: r.startColumn, endColumn: r.endColumn,
      tipo: tipoDeGrafico(tipo), titulo, x: 120 + 24 * n, y: 80 + 24 * n, w: LARGURA_DO_GRAFICO, h: ALTURA_DO_GRAFICO,
    });
    marcarAlterado(true);
  });
}

// Builds the pivot of `valores` (the range with its header row) on a new sheet, which becomes active.
export function criarDinamica(valores, colunaLinhas, colunaColunas, colunaValor, funcao) {
  const grade = tabelaDinamica(valores, cabecalhosDaDinamica(valores), colunaLinhas, colunaColunas, colunaValor, funcao);
  const nome = nomeDaAbaDinamica(ed.wb.getSheets().map((s) => s.getSheetName()));
  const aba = ed.wb.insertSheet(nome, { index: ed.wb.getSheets().length, sheet: abaDaDinamica(grade) });
  ed.wb.setActiveSheet(aba);
  mostrarGraficosDaAba();
  marcarAlterado(true);
  aviso(`Tabela dinâmica criada na aba "${nome}"`);
  return aba;
}

function novaDinamica() {
  const r = intervaloAtivo();
  if (!r || r.endRow <= r.startRow) {
    aviso('Selecione a tabela inteira, com a linha de títulos em cima.', AVISO_DE_SELECAO_MS);
    return;
  }
  const valores = abaAtiva().getRange(r).getValues();
  dialogoDinamica(cabecalhosDaDinamica(valores), colunaDeValoresSugerida(valores), (e) => {
    try {
      criarDinamica(valores, e.linhas, e.colunas, e.valor, e.funcao);
    } catch (erro) {
      aviso('Não consegui criar a tabela dinâmica: ' + mensagem(erro), AVISO_DE_ERRO_MS);
    }
  });
}

export function estado() {
  const dados = ed.wb.save();
  return estadoDaPasta(dados, {
    ativa: abaAtiva().getSheetId(),
    selecao: intervaloAtivo(),
    formula: leitorDeFormulas(dados),
    graficos: configsDosGraficos(),
  });
}

export async function aplicar(acoes) {
  ed.foto = { dados: ed.wb.save(), graficos: configsDosGraficos(), estrutura: structuredClone(ed.estrutura), tocadas: structuredClone(ed.tocadas) };
  const contexto = {
    wb: ed.wb,
    corHex,
    novoGrafico: (config) => graficoNovo({ ...config, x: 520 + 24 * ed.graficos.length, y: 60 + 24 * ed.graficos.length }),
  };
  for (const acao of Array.isArray(acoes) ? acoes : []) {
    try {
      aplicarAcao(contexto, acao);
    } catch (e) {
      console.error('ação da IA falhou', acao, e);
    }
  }
  mostrarGraficosDaAba();
  marcarAlterado(true);
}

export function desfazer() {
  if (!ed.foto) return;
  const { dados, graficos, estrutura, tocadas } = ed.foto;
  ed.foto = null;
  trocarPasta(dados, graficos);
  // The file is still the one opened: what moved before the actions still moved, what was written to still was.
  ed.estrutura = estrutura;
  ed.tocadas = tocadas;
  marcarAlterado(true);
}

// The formula engine's worker (pacotes/planilha-calculo.entrada.js), made once; null where the page cannot start
// one, and the engine then runs in the page itself.
let trabalhador;
function trabalhadorDoCalculo() {
  if (trabalhador !== undefined) return trabalhador;
  try {
    trabalhador = new Worker(new URL('../pacotes/planilha-calculo.js', import.meta.url), { type: 'module', name: 'calculo' });
  } catch (e) {
    console.error('sem o trabalhador do cálculo; as fórmulas são calculadas na página:', e);
    trabalhador = null;
  }
  return trabalhador;
}

export async function iniciar(container) {
  ed.lib = await carregarPacote('planilha');
  const { createUniver, LocaleType, mergeLocales, UniverSheetsCorePreset, localeSheets } = ed.lib;
  const raiz = document.createElement('div');
  raiz.style.cssText = 'position:absolute;inset:0';
  const vista = document.createElement('div');
  vista.style.cssText = 'position:absolute;inset:0';
  ed.vista = vista;
  ed.camada = document.createElement('div');
  // Over the cells; only the charts themselves take the mouse.
  ed.camada.style.cssText = 'position:absolute;left:0;top:0;width:0;height:0;pointer-events:none;z-index:10;overflow:hidden';
  raiz.append(vista, ed.camada);
  container.replaceChildren(raiz);
  new ResizeObserver(() => ajustarCamada(0)).observe(vista);
  ed.local = LocaleType.PT_BR;
  const { univerAPI } = createUniver({
    locale: ed.local,
    locales: { [LocaleType.PT_BR]: mergeLocales(localeSheets) },
    darkMode: escuro(),
    presets: [UniverSheetsCorePreset({ container: vista, ...(trabalhadorDoCalculo() ? { workerURL: trabalhadorDoCalculo() } : {}) })],
  });
  ed.api = univerAPI;
  calculoEmFatias();
  trocarPasta(pastaVazia(), []);
  // The sheet services are there once a workbook is.
  numerosNoLocal(ed.lib, ed.api, () => ed.lib.getNumfmtLocaleTag(ed.local));

  botaoOffice('Abrir', 'abrir', () => abrir(), { titulo: 'Abrir planilha do Excel (Ctrl+O)' });
  botaoOffice('Salvar', 'salvar', () => salvar(false), { principal: true, titulo: 'Salvar como .xlsx (Ctrl+S)' });
  botaoOffice('Salvar como', null, () => salvar(true));
  separadorOffice();
  botaoOffice('Gráfico', 'grafico', () => novoGrafico(), { titulo: 'Gráfico com as células selecionadas' });
  botaoOffice('Tabela dinâmica', 'dinamica', () => novaDinamica(), { titulo: 'Resumir as células selecionadas (a 1ª linha são os títulos)' });
  separadorOffice();
  botaoOffice('Imprimir / PDF', 'imprimir', () => imprimir(), { titulo: 'Imprimir ou salvar em PDF (Ctrl+P)' });
  atalhosOffice({ salvar, abrir, imprimir, exportar });
  caixaDePedido({ tipo: 'planilha', estado, aplicar, desfazer });

  ganchoDeTeste({
    importar: (bytes) => abrirArquivo(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), 'teste.xlsx'),
    exportar,
    api: () => ed.api,
    grafico: (config) => {
      const n = ed.graficos.length;
      graficoNovo({
        aba: abaAtiva().getSheetId(), startRow: 0, endRow: 0, startColumn: 0, endColumn: 0, tipo: 'barras', titulo: '',
        x: 120 + 24 * n, y: 80 + 24 * n, w: LARGURA_DO_GRAFICO, h: ALTURA_DO_GRAFICO, ...config,
      });
      marcarAlterado(true);
    },
    dinamica: (intervalo, linhas, colunas, valor, funcao) => {
      const r = typeof intervalo === 'string' ? lerIntervalo(intervalo) : intervalo;
      if (!r) throw new Error('intervalo inválido: ' + intervalo);
      return criarDinamica(abaAtiva().getRange(r).getValues(), linhas, colunas ?? null, valor, funcao).getSheetName();
    },
    graficos: configsDosGraficos,
  });
}

// The editor's end of set-up: its last lifecycle stage, three seconds after it first draws. Its handlers come on the
// way there: the cells' and headers' menus once it draws (a right click before that gets the engine's own menu), the
// fill handle and the format painter only at the last stage.
const ESTAGIO_ESTAVEL = 3;
export function pronto() {
  return new Promise((ok) => {
    if (ed.api.getCurrentLifecycleStage() >= ESTAGIO_ESTAVEL) return ok();
    const assinatura = ed.api.addEvent(ed.api.Event.LifeCycleChanged, ({ stage }) => {
      if (stage < ESTAGIO_ESTAVEL) return;
      assinatura.dispose();
      ok();
    });
  });
}
