// ---- start-up: the last section, run once when the page of `main` loads ----

// Marks for the back end's test log (only while it keeps one): the integration tests follow the page by them.
function marcaPagina(texto) {
  if (qelHost.capacidades.registroTeste) invocar('teste_marca', { msg: texto }).catch(() => {});
}

temaNosSites();
if (qelHost.disponivel) {
  qelHost.ouvir('qel-mostrada', () => marcaPagina('pagina: qel-mostrada'));
  qelHost.ouvir('qel-escondida', () => marcaPagina('pagina: qel-escondida'));
}
pintarIcones();
irPara('inicio');
marcaPagina('pagina: carregou');
