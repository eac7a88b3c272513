// ---- test mode: under the test log the page reports where the office rail entry and, once the office view is
// drawn, each kind's card and the request field are (and when the field has the focus), so a test of the real app
// can click and type there; and, once a second, the title and the
// start of the visible text of every office tab whenever they change (read with aba_texto), so a test can tell
// the editor that opened from the failure in its place. A tab whose text stayed the same for a while is read only
// every few seconds, so a change long after it opened (an edit, a save) is still logged. ----

import { abas } from '../nucleo/estado.js';
import { $, $$ } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { vistaAtual } from '../interface/navegacao.js';
import { abaDoOffice, OPCOES_OFFICE, textoDaAba } from '../office/office.js';

const TESTE_OFFICE_SONDA_MS = 200;
const TESTE_OFFICE_TEXTO_MS = 1000;
const TESTE_OFFICE_TEXTO_LIMITE = 300;
const TESTE_OFFICE_LEITURAS_IGUAIS = 8;
const TESTE_OFFICE_PARADA_A_CADA = 5;

if (qelHost.disponivel && qelHost.capacidades.registroTeste) {
  const vistos = new Set();
  const uma = (chave, texto) => { if (!vistos.has(chave)) { vistos.add(chave); marcaPagina(texto); } };
  const centro = (el) => {
    const r = el.getBoundingClientRect();
    return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
  };
  const sonda = setInterval(() => {
    const trilho = document.querySelector('.trilhoItem[data-rota="office"]');
    if (trilho && trilho.getBoundingClientRect().width > 0) uma('trilho', 'office: trilho ' + centro(trilho));
    if (vistaAtual !== 'office') return;
    for (const c of $$('#officeConteudo .officeCartao')) uma('cartao ' + c.dataset.tipo, `office: cartao ${c.dataset.tipo} ${centro(c)}`);
    const campo = $('#officePedidoCampo');
    if (campo && campo.getBoundingClientRect().width > 0) uma('pedido', 'office: pedido ' + centro(campo));
    if (campo && document.activeElement === campo) uma('foco pedido', 'office: foco pedido');
    if (vistos.size === 3 + OPCOES_OFFICE.length) clearInterval(sonda);
  }, TESTE_OFFICE_SONDA_MS);

  const ultimas = new Map();
  const iguais = new Map();
  let lendo = false;
  let volta = 0;
  setInterval(async () => {
    if (lendo) return;
    lendo = true;
    volta++;
    const paradaDaVez = volta % TESTE_OFFICE_PARADA_A_CADA === 0;
    try {
      for (const aba of abas.filter((a) => abaDoOffice(a.url) && !a.dormindo
        && ((iguais.get(a.id) || 0) < TESTE_OFFICE_LEITURAS_IGUAIS || paradaDaVez))) {
        const t = await textoDaAba(aba.id).catch(() => null);
        if (!t) continue;
        const linha = `office: aba ${aba.id} titulo=${t.titulo} texto=${t.texto.replace(/\s+/g, ' ').trim().slice(0, TESTE_OFFICE_TEXTO_LIMITE)}`;
        if (ultimas.get(aba.id) === linha) { iguais.set(aba.id, (iguais.get(aba.id) || 0) + 1); continue; }
        ultimas.set(aba.id, linha);
        iguais.set(aba.id, 0);
        marcaPagina(linha);
      }
    } finally {
      lendo = false;
    }
  }, TESTE_OFFICE_TEXTO_MS);
}
