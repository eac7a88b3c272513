// ---- the screen of the local understanding model: its state, size and download, and removing it ----
// While the screen is in the page it asks the back end again every 1.5 s (the download moves on its own); the
// repetition ends by itself once another screen has replaced it, and pauses while the removal warning is shown.
// The size shown is what lies on disk (`baixado`: the bytes of the file obtained so far), never the size the
// file will have; a download that failed, or found the disk too full, can be tried again from here.

import {
  $, aviso, carregandoHtml, ehRegistro, escapar, formatarBytes, invocar, mensagemDe, vazioHtml,
} from '../nucleo/ajudantes.js';
import { empilhar } from '../interface/navegacao.js';
import { telaSimples } from '../interface/tela-simples.js';

const MOTOR_REPETIR_MS = 1500;
const MOTOR_DE_NOVO_MS = 800;
const ROTULOS_MOTOR = Object.freeze({
  pronto: 'Instalado',
  baixando: 'Baixando',
  conferindo: 'Conferindo o arquivo',
  ausente: 'Na fila pra baixar',
  removido: 'Removido',
  erro: 'Erro no download',
  sem_espaco: 'Sem espaço no disco',
});
const SUBTITULO_MOTOR = 'Uma IA pequena que roda aqui no seu computador e só serve pra entender o que você digita na barra. '
  + 'Nada do que você pesquisa sai daqui pra alguém interpretar.';
const AVISO_REMOVER_MOTOR = 'Sem o motor, a Qel deixa de entender buscas soltas (como "fotossíntese" ou "mercado livre"), '
  + 'deixa de lembrar o site oficial de marcas, escolas e órgãos públicos, e deixa de descobrir de quem é uma música. '
  + 'A busca continua funcionando, só com regras mais simples. Dá pra baixar de novo depois.';
// The back end's watchdog lets the model go after this many idle seconds (kOciosoSoltar in src/motor/motor.hpp).
const MOTOR_SOLTA_S = 3;
const MOTOR_MEMORIA = `Ela sai da memória ${MOTOR_SOLTA_S} segundos depois de você parar de pesquisar e volta sozinha quando você começa a digitar.`;
// The models Qel downloads, each named with its licence as its publisher gives it: this screen's language model, and
// the ones that come the first time their feature is used (they have no screen of their own). `hub`: the model's
// folder on the model hub, as the back end's table of model files has it (src/base/arquivos_modelos.cpp); the
// translation models come from their own host.
export const MODELOS_BAIXADOS = Object.freeze([
  { nome: 'Qwen2.5-1.5B-Instruct (Q4_K_M)', uso: 'este motor', licenca: 'Apache 2.0', hub: 'Qwen/Qwen2.5-1.5B-Instruct-GGUF' },
  { nome: 'paraphrase-multilingual-MiniLM-L12-v2', uso: 'o classificador de perguntas e de comandos de voz', licenca: 'Apache 2.0',
    hub: 'sentence-transformers/paraphrase-multilingual-MiniLM-L12-v2' },
  { nome: 'Depth Anything V2 Small', uso: 'as fotos em 3D', licenca: 'Apache 2.0', hub: 'onnx-community/depth-anything-v2-small' },
  { nome: 'Parakeet TDT 0.6B v3', uso: 'o reconhecimento de voz', licenca: 'CC BY 4.0', hub: 'ggml-org/parakeet-GGUF' },
  { nome: 'Modelos de tradução do Firefox, da Mozilla', uso: 'a tradução de páginas', licenca: 'MPL 2.0', hub: null },
]);
const modelosBaixadosHtml = () => '<div class="modelosBaixados"><h4>Modelos que a Qel baixa</h4><ul>'
  + MODELOS_BAIXADOS.map((m) => `<li><b>${escapar(m.nome)}</b> — ${escapar(m.uso)} · licença ${escapar(m.licenca)}</li>`).join('')
  + '</ul></div>';
// The states from which the download can be asked for again: removed by the person, or stopped by a failure.
const MOTOR_DE_NOVO = Object.freeze({
  removido: { id: 'mtBaixar', texto: 'Baixar de novo', remover: false },
  erro: { id: 'mtTentar', texto: 'Tentar de novo', remover: true },
  sem_espaco: { id: 'mtTentar', texto: 'Tentar de novo', remover: true },
});

function percentualDoMotor(e) {
  const total = Number(e && e.total) || 0;
  const baixado = Number(e && e.baixado) || 0;
  return total > 0 ? Math.trunc((baixado * 100) / total) : 0;
}

export function abrirMotor() {
  empilhar('sub', montarMotor);
}

export function montarMotor() {
  const corpo = telaSimples('Motor de entendimento da Qel', SUBTITULO_MOTOR, carregandoHtml());
  if (!corpo) return;
  // `avisando`: the removal warning is up (no redraw under it); `erro`: the line of a failed action.
  // `vez`: the query in flight; an older one that answers after a newer one started is dropped, so there is
  // never more than one repetition.
  const tela = { corpo, avisando: false, erro: '', timer: null, vez: 0 };
  consultarMotor(tela);
}

async function consultarMotor(tela) {
  clearTimeout(tela.timer);
  const vez = ++tela.vez;
  let estado;
  try {
    estado = await invocar('motor_estado');
  } catch {
    if (vez === tela.vez && tela.corpo.isConnected) tela.corpo.innerHTML = vazioHtml('O motor não está disponível neste app.');
    return;
  }
  if (vez !== tela.vez || !tela.corpo.isConnected) return;
  if (!tela.avisando) desenharMotor(tela, ehRegistro(estado) ? estado : {});
  tela.timer = setTimeout(() => { if (tela.corpo.isConnected) consultarMotor(tela); }, MOTOR_REPETIR_MS);
}

// Drawn again at every answer, but only what changed: the buttons are made anew only when the set of buttons changes
// (a press on "Tentar de novo" whose release came after the next answer had replaced the button under it made no
// click at all, so the person clicked and nothing happened).
function desenharMotor(tela, e) {
  tela.e = e;
  const { corpo } = tela;
  const situacao = typeof e.estado === 'string' ? e.estado : '';
  const pct = percentualDoMotor(e);
  const tamanho = formatarBytes(e.total);
  const noDisco = formatarBytes(Number(e.baixado) || 0);
  const rotulo = (ROTULOS_MOTOR[situacao] || situacao) + (situacao === 'baixando' ? ` · ${pct}%` : '');
  const baixando = situacao === 'baixando'
    ? `<div class="barraDl"><i style="width:${pct}%"></i></div>`
      + `<p class="linhaMotor">${escapar(formatarBytes(e.baixado))} de ${escapar(tamanho)}. Baixa em segundo plano — pode usar a Qel normalmente.</p>`
    : '';
  const erro = typeof e.erro === 'string' && e.erro ? `<p class="linhaMotor ruim">${escapar(e.erro)}</p>` : '';
  const info = `<div class="estatisticas">
      <div><b>${escapar(rotulo)}</b><small>${e.carregado === true ? 'na memória agora' : 'situação'}</small></div>
      <div><b>${escapar(noDisco)}</b><small>no disco</small></div>
    </div>
    ${baixando}${erro}
    <p class="linhaMotor">${MOTOR_MEMORIA}</p>`;
  const deNovo = MOTOR_DE_NOVO[situacao];
  const comRemover = !deNovo || deNovo.remover;
  const botoes = (deNovo ? `<button type="button" class="botao" id="${deNovo.id}">${deNovo.texto}</button>` : '')
    + (comRemover ? '<button type="button" class="botao perigo" id="mtRemover">Remover e liberar espaço</button>' : '');
  if (!tela.desenho || !tela.desenho.info.isConnected) {
    corpo.innerHTML = `<div class="motorInfo"></div>
    <div class="linhaBotoes" id="mtBotoes"></div>
    <div class="erro" id="mtErro"></div>
    ${modelosBaixadosHtml()}`;
    tela.desenho = { info: $('.motorInfo', corpo), infoHtml: null, botoesHtml: null };
  }
  const d = tela.desenho;
  if (d.infoHtml !== info) {
    d.info.innerHTML = info;
    d.infoHtml = info;
  }
  $('#mtErro', corpo).textContent = tela.erro;
  if (d.botoesHtml === botoes) return;
  d.botoesHtml = botoes;
  const caixa = $('#mtBotoes', corpo);
  caixa.className = 'linhaBotoes';
  caixa.innerHTML = botoes;
  const falhou = (err) => {
    tela.erro = 'Não deu: ' + mensagemDe(err);
    const linha = $('#mtErro', corpo);
    if (linha) linha.textContent = tela.erro;
  };
  $('#mtBaixar, #mtTentar', caixa)?.addEventListener('click', () => {
    invocar('motor_baixar').then(() => {
      tela.erro = '';
      aviso('Baixando o motor em segundo plano');
      clearTimeout(tela.timer);
      tela.timer = setTimeout(() => { if (corpo.isConnected) consultarMotor(tela); }, MOTOR_DE_NOVO_MS);
    }, falhou);
  });
  $('#mtRemover', caixa)?.addEventListener('click', () => {
    tela.avisando = true;
    // The warning takes the buttons' place: whatever answers next draws them again.
    d.botoesHtml = null;
    const liberados = formatarBytes(Number(tela.e.baixado) || 0);
    caixa.className = 'avisoMotor';
    caixa.innerHTML = `<b>Remover libera ${escapar(liberados)}, mas a busca da Qel piora.</b><p>${escapar(AVISO_REMOVER_MOTOR)}</p>`
      + '<div class="linhaBotoes"><button type="button" class="botao perigo" id="mtSim">Remover mesmo</button>'
      + '<button type="button" class="botao sec" id="mtNao">Cancelar</button></div>';
    $('#mtNao', caixa).addEventListener('click', () => { tela.avisando = false; desenharMotor(tela, tela.e); });
    $('#mtSim', caixa).addEventListener('click', () => {
      invocar('motor_remover').then(() => {
        tela.erro = '';
        tela.avisando = false;
        aviso('Motor removido — ' + liberados + ' liberados');
        consultarMotor(tela);
      }, (err) => { tela.avisando = false; desenharMotor(tela, tela.e); falhou(err); });
    });
  });
}
