// ---- the local index's settings: how many pages it keeps, its size on disk, its size cap, and emptying it ----
// The panel keeps nothing of its own: every opening reads the three numbers again, and an erase reopens it.
// Beside them it reads the failure the last crawl met writing a page (a full disk), which it shows under the
// numbers while it lasts; that read failing only leaves the line out.
// When this start found an index it could not open, the back end kept it aside and began a new one: the person is
// told once at start (a toast) and, for the rest of the run, by a line of the panel.

import {
  $, aviso, carregandoHtml, escapar, formatarBytes, formatarContagem, invocar, mensagemDe, vazioHtml,
} from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { empilhar, voltar } from '../interface/navegacao.js';
import { telaSimples } from '../interface/tela-simples.js';

const INDICE_TITULO = 'Índice de busca da Qel';
const INDICE_SUBTITULO = 'A Qel monta o próprio índice da web aqui no seu computador — sem depender de buscador de ninguém.';
const INDICE_APAGAR = 'Apagar tudo e liberar espaço';
const MIB_POR_GB = 1024;
export const INDICE_FALHA = 'A Qel parou de guardar páginas novas: ';

// The field's text as gigabytes, with the decimal comma a Brazilian user types or the point a copied number carries
// ("0,2" and "0.2" alike): what does not parse counts as 0. The field is a text field: a number field takes only the
// point in WebKit, and a "0,2" typed there would read as empty.
export function gbDoCampo(texto) {
  const n = Number.parseFloat(String(texto ?? '').trim().replace(',', '.'));
  return Number.isNaN(n) ? 0 : n;
}
// A number as the page shows it, with the decimal comma.
const comVirgula = (n) => String(n).replace('.', ',');

// The back end's answer to indexador_guardado: where the old index lies and how many pages its list named (null
// when that list did not read).
export const AVISO_INDICE_GUARDADO_MS = 12000;
export function textoIndiceGuardado(guardado) {
  const paginas = guardado.paginas;
  const quantas = typeof paginas !== 'number' ? 'As páginas dele foram guardadas'
    : paginas === 1 ? 'A 1 página dele foi guardada' : `As ${formatarContagem(paginas)} páginas dele foram guardadas`;
  return `O índice de busca antigo não abria. ${quantas} em ${guardado.pasta}, e a Qel começou um índice novo.`;
}
export async function indiceGuardado() {
  try { return await invocar('indexador_guardado'); } catch { return null; }
}
// At start, once: with the profile's files set aside, in avisarGuardadosNoInicio (ajustes/perfil-guardado.js).

export function abrirIndice() {
  empilhar('sub', montarIndice);
}

async function montarIndice() {
  const corpo = telaSimples(INDICE_TITULO, INDICE_SUBTITULO, carregandoHtml());
  if (!corpo) return;
  const viva = () => corpo.isConnected;
  let contagem;
  let bytes;
  let tetoMb;
  let falha;
  let guardado;
  try {
    [contagem, bytes, tetoMb, falha, guardado] = await Promise.all([
      invocar('indexador_contagem'), invocar('indexador_tamanho_disco'), invocar('indexador_teto_mb'),
      invocar('indexador_falha_gravacao').catch(() => null), indiceGuardado(),
    ]);
  } catch (e) {
    if (viva()) corpo.innerHTML = vazioHtml('Não consegui ler o índice.', mensagemDe(e));
    return;
  }
  if (!viva()) return;
  corpo.innerHTML = `<div class="cartaoForm painelIndice">
      <p class="avisoIndice" id="ixGuardado" hidden></p>
      <div class="estatisticas">
        <div><b id="ixPaginas">${escapar(formatarContagem(Number(contagem)))}</b><small>páginas guardadas</small></div>
        <div><b id="ixDisco">${escapar(formatarBytes(bytes))}</b><small>em disco</small></div>
      </div>
      <p class="erro" id="ixFalha" hidden></p>
      <label class="campo"><span>Limite de espaço (GB)</span>
        <input id="ixTeto" type="text" inputmode="decimal" autocomplete="off" spellcheck="false"
          value="${escapar(comVirgula(((Number(tetoMb) || 0) / MIB_POR_GB).toFixed(1)))}"></label>
      <p class="dicaCampo">Quando o índice chegar nesse tamanho, a Qel para de guardar páginas novas. 0 = sem limite.</p>
      <div class="linhaBotoes">
        <button type="button" class="botao" id="ixSalvar">Salvar limite</button>
        <button type="button" class="botao perigo" id="ixApagar">${INDICE_APAGAR}</button>
      </div>
      <div class="erro" id="ixErro"></div>
    </div>`;
  if (typeof falha === 'string' && falha) {
    const linha = $('#ixFalha', corpo);
    linha.textContent = INDICE_FALHA + falha;
    linha.hidden = false;
  }
  if (guardado) {
    // The folder's path is the person's own file system's text: put in as text, never as HTML.
    const linha = $('#ixGuardado', corpo);
    linha.textContent = textoIndiceGuardado(guardado);
    linha.hidden = false;
    marcaPagina('indice: painel ' + linha.textContent);
  }
  const erro = $('#ixErro', corpo);
  const campo = $('#ixTeto', corpo);
  $('#ixSalvar', corpo).addEventListener('click', async () => {
    const gb = gbDoCampo(campo.value);
    erro.textContent = '';
    try {
      await invocar('indexador_definir_teto_mb', { tetoMb: Math.round(gb * MIB_POR_GB) });
    } catch (e) {
      erro.textContent = 'Não consegui salvar: ' + mensagemDe(e);
      return;
    }
    // The field shows the number as it was understood ("1.5" becomes "1,5", text that is no number "0").
    campo.value = comVirgula(gb);
    aviso(gb > 0 ? `Limite ajustado pra ${comVirgula(gb)} GB` : 'Sem limite de espaço');
  });
  const apagar = $('#ixApagar', corpo);
  apagar.addEventListener('click', async () => {
    if (apagar.disabled) return;
    apagar.disabled = true;
    apagar.textContent = 'Apagando…';
    erro.textContent = '';
    try {
      await invocar('indexador_limpar_tudo');
    } catch (e) {
      erro.textContent = 'Não consegui apagar: ' + mensagemDe(e);
      apagar.disabled = false;
      apagar.textContent = INDICE_APAGAR;
      return;
    }
    aviso('Índice apagado — espaço liberado');
    // Back off this screen and open it again, so the new count and size are read afresh.
    if (viva()) {
      voltar();
      abrirIndice();
    }
  });
}
