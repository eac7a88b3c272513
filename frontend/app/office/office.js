// ---- the office view: the launcher of the office app (office/index.html in an ordinary tab), on a new file, on a
// file named on the command line, or on a file the AI drafts live from a request (and, if asked, the open page) ----

import { abas, ordemAbas } from '../nucleo/estado.js';
import { ganchos } from '../nucleo/ganchos.js';
import { $, escapar, host, ic, invocar } from '../nucleo/ajudantes.js';
import { mensagemDeFalha } from '../abas/abas.js';

export const OPCOES_OFFICE = [
  { id: 'doc', nome: 'Documento', descricao: 'Textos, trabalhos e cartas. Abre e salva arquivos do Word.', formato: '.docx', cor: '#2B6CDF', icone: 'document-text-outline' },
  { id: 'planilha', nome: 'Planilha', descricao: 'Contas, tabelas, gráficos e tabela dinâmica. Abre e salva arquivos do Excel.', formato: '.xlsx', cor: '#1E8E4A', icone: 'grid-outline' },
  { id: 'apresentacao', nome: 'Apresentação', descricao: 'Slides com textos, imagens e formas. Abre e salva arquivos do PowerPoint.', formato: '.pptx', cor: '#D9572B', icone: 'easel-outline' },
];
// The tab strip's keys for the office kinds (abas/abas.js).
const CHAVE_ABA_OFFICE = { doc: 'documento', planilha: 'planilha', apresentacao: 'apresentacao' };
const TEXTO_DA_ABA_MS = 5000;
const FOCO_PEDIDO_OFFICE_MS = 50;

// Words and phrases that point at the page being viewed ("slides disso", "resume esta página").
export const FALA_DA_PAGINA = /(?:^|[^\p{L}\p{N}_])(?:disso|dissa|desse|dessa|deste|desta|daqui|isso|essa p[aá]gina|esta p[aá]gina|este site|esse site|this page|this)(?![\p{L}\p{N}_])/iu;

// The office page's address for a kind, on this page's origin (both pages share the web storage).
export function urlOffice(tipo, extra = '') {
  return new URL('office/index.html?tipo=' + encodeURIComponent(tipo), location.href).href + extra;
}

// The OPCOES_OFFICE row of an office tab's address, or null for any other address.
export function abaDoOffice(endereco) {
  let u;
  try {
    u = new URL(endereco, location.href);
  } catch {
    return null;
  }
  if (u.host !== location.host || !u.pathname.includes('/office/')) return null;
  const tipo = u.searchParams.get('tipo');
  return OPCOES_OFFICE.find((o) => o.id === tipo) || OPCOES_OFFICE[0];
}

// The most recently used tab that is not an office tab.
export function ultimaPaginaAberta() {
  for (let i = ordemAbas.length - 1; i >= 0; i--) {
    const aba = abas.find((a) => a.id === ordemAbas[i]);
    if (aba && aba.url && !abaDoOffice(aba.url)) return aba;
  }
  return null;
}

// The office kind for a request: words that begin a word in the folded text.
export function tipoDoPedido(texto) {
  const t = String(texto ?? '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/\s+/g, ' ');
  const comeca = (raizes) => raizes.some((r) => new RegExp(`(?:^|[^\\p{L}\\p{N}_])${r}`, 'u').test(t));
  if (comeca(['slide', 'apresenta', 'powerpoint', 'power point', 'ppt', 'palestra', 'seminario'])) return 'apresentacao';
  if (comeca(['planilha', 'excel', 'xls', 'tabela', 'orcamento', 'gastos', 'contas', 'financ', 'controle de', 'cronograma', 'lista de compras'])) return 'planilha';
  return 'doc';
}

// A request value for aba_texto: random, so no page can answer for the one asked.
function senhaDoTexto() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(36).padStart(2, '0')).join('');
}

// The open page's text {titulo, url, texto}: the tab answers aba_texto with an aba-texto event whose data begin
// with the request's value; any other answer is not this request's.
export function textoDaAba(rotulo) {
  const senha = senhaDoTexto();
  return new Promise((ok, falha) => {
    let parar = null;
    let feito = false;
    const fim = (fn) => {
      if (feito) return;
      feito = true;
      clearTimeout(t);
      if (parar) parar();
      fn();
    };
    const t = setTimeout(() => fim(() => falha(new Error('a página não respondeu'))), TEXTO_DA_ABA_MS);
    qelHost.ouvir('aba-texto', (p) => {
      if (!p || p.rotulo !== rotulo || typeof p.dados !== 'string' || !p.dados.startsWith(senha + ':')) return;
      fim(() => {
        try {
          const d = JSON.parse(p.dados.slice(senha.length + 1));
          ok({ titulo: String(d && d.titulo ? d.titulo : ''), url: String(d && d.url ? d.url : ''), texto: String(d && d.texto ? d.texto : '') });
        } catch {
          falha(new Error('a página mandou um texto ilegível'));
        }
      });
    }).then((f) => { parar = f; if (feito) f(); }, () => {});
    invocar('aba_texto', { rotulo, senha }).catch((e) => fim(() => falha(e instanceof Error ? e : new Error(mensagemDeFalha(e)))));
  });
}

function montarOffice() {
  const raiz = $('#officeConteudo');
  if (!raiz) return;
  raiz.innerHTML = `
    <div class="cabVista"><div>
      <h1 class="tituloVista officeTitulo">Qel Office<span class="officePonto"></span></h1>
      <p class="officeLinha">Escreva, calcule e apresente. Os arquivos ficam no seu computador.</p>
    </div></div>
    <div class="officePedido">
      <div class="officeCampo">
        ${ic('sparkles-outline')}
        <input id="officePedidoCampo" type="text" autocomplete="off" spellcheck="false"
          placeholder="Peça à IA: “slides sobre o sistema solar”, “planilha de gastos do mês”…">
        <button type="button" id="officeCriar" class="officeBotao" title="Criar">Criar</button>
      </div>
      <button type="button" id="officeUsarPagina" class="officeUsarPagina" role="switch" aria-checked="false" hidden></button>
      <div id="officeStatus" class="officeStatus" role="status"></div>
    </div>
    <div class="officeCartoes"></div>`;
  const cartoes = $('.officeCartoes', raiz);
  for (const o of OPCOES_OFFICE) {
    const c = document.createElement('button');
    c.type = 'button';
    c.className = 'officeCartao';
    c.dataset.tipo = o.id;
    c.innerHTML = `<span class="officeIcone" style="background:${o.cor}">${ic(o.icone)}</span>
      <b>${escapar(o.nome)}</b><small>${escapar(o.descricao)}</small>
      <span class="officeFormato" style="color:${o.cor}">${escapar(o.formato)}</span>`;
    c.addEventListener('click', () => ganchos.abrirSite(urlOffice(o.id)));
    cartoes.appendChild(c);
  }
  ligarPedidoOffice(raiz);
}

function ligarPedidoOffice(raiz) {
  const campo = $('#officePedidoCampo', raiz);
  const botao = $('#officeCriar', raiz);
  const chave = $('#officeUsarPagina', raiz);
  const status = $('#officeStatus', raiz);
  const pagina = ultimaPaginaAberta();
  let ligada = false;
  let tocada = false;
  let ocupado = false;
  const pintarChave = () => {
    chave.classList.toggle('ligada', ligada);
    chave.setAttribute('aria-checked', String(ligada));
  };
  if (pagina) {
    chave.hidden = false;
    chave.textContent = 'Usar a página aberta: ' + host(pagina.url);
    chave.addEventListener('click', () => { ligada = !ligada; tocada = true; pintarChave(); });
    campo.addEventListener('input', () => {
      if (tocada) return;
      ligada = FALA_DA_PAGINA.test(campo.value);
      pintarChave();
    });
  }
  const mostrar = (texto, erro = false) => {
    status.textContent = texto;
    status.classList.toggle('erro', erro);
  };
  const enviar = async () => {
    const pedido = campo.value.trim();
    if (!pedido || ocupado) return;
    ocupado = true;
    try {
      let contexto = null;
      if (ligada && pagina) {
        mostrar('Lendo a página…');
        const t = await textoDaAba(pagina.id);
        contexto = `Título: ${t.titulo}\nEndereço: ${t.url}\n\n${t.texto}`;
      }
      const tipo = tipoDoPedido(pedido);
      mostrar('');
      campo.value = '';
      await ganchos.abrirSite(urlOffice(tipo, '#gerar=' + encodeURIComponent(JSON.stringify({ pedido, contexto }))));
    } catch (e) {
      mostrar('Não deu certo: ' + (e && e.message ? e.message : mensagemDeFalha(e)), true);
    } finally {
      ocupado = false;
    }
  };
  campo.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); enviar(); } });
  botao.addEventListener('click', enviar);
  setTimeout(() => campo.focus(), FOCO_PEDIDO_OFFICE_MS);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  ganchos.montarOffice = montarOffice;
  ganchos.abaDoOffice = abaDoOffice;
  ganchos.tipoOffice = (url) => {
    const o = abaDoOffice(url);
    return o ? CHAVE_ABA_OFFICE[o.id] : null;
  };
  // A file named on the command line opens in its kind's editor.
  if (qelHost.disponivel) {
    qelHost.ouvir('office-abrir-arquivo', (p) => {
      if (!p || !p.tipo || (!p.caminho && !p.recuperacao)) return;
      let resto = p.caminho ? '&arquivo=' + encodeURIComponent(p.caminho) : '';
      // A recovery copy the person chose to recover, of that file (or of a document that had none).
      if (p.recuperacao) resto += '&recuperacao=' + encodeURIComponent(p.recuperacao) + '&nome=' + encodeURIComponent(p.nome || '');
      ganchos.abrirSite(urlOffice(p.tipo, resto));
    });
  }
}
