// The first shell page: checks the bridge with one command and shows what the back end says.
(function () {
  'use strict';
  const estado = document.getElementById('estado');
  const eventos = document.getElementById('eventos');
  const anotar = (texto) => {
    const li = document.createElement('li');
    li.textContent = texto;
    eventos.prepend(li);
    while (eventos.children.length > 5) eventos.lastElementChild.remove();
  };
  const marcar = (msg) => qelHost.invocar('teste_marca', { msg }).catch(() => {});

  if (!qelHost.disponivel) {
    estado.textContent = 'Esta página precisa do Qel para funcionar.';
    return;
  }
  qelHost.ouvir('qel-mostrada', () => {
    anotar('Qel voltou para a frente.');
    marcar('pagina: qel-mostrada');
  });
  qelHost.ouvir('qel-escondida', () => marcar('pagina: qel-escondida'));
  qelHost.invocar('teste_marca', { msg: 'pagina: carregou' })
    .then((resposta) => {
      estado.textContent = 'Pronto. O Qel respondeu: ' + JSON.stringify(resposta);
      return marcar('pagina: resposta ' + JSON.stringify(resposta));
    })
    .catch((erro) => {
      estado.textContent = 'O Qel não respondeu: ' + String(erro);
    });
})();
