// ---- test mode: under the test log the page reports where the office rail entry and, once the office view is
// drawn, each kind's card are, so a test of the real app can click them ----

const TESTE_OFFICE_SONDA_MS = 200;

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
    if (vistos.size === 1 + OPCOES_OFFICE.length) clearInterval(sonda);
  }, TESTE_OFFICE_SONDA_MS);
}
