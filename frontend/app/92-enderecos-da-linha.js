// ---- what a launch hands over: the desktop opening a link or a local page with Qel puts it on the command line of
// a first start or of a second one; the back end keeps the addresses until this page takes them, when it starts and
// each time `enderecos-da-linha` says more came. Each opens in a tab of its own, one after the other ----

let enderecosDaLinha = Promise.resolve();

function tomarEnderecosDaLinha() {
  enderecosDaLinha = enderecosDaLinha.then(async () => {
    let lista;
    try {
      lista = await invocar('enderecos_da_linha');
    } catch {
      return;
    }
    if (!Array.isArray(lista)) return;
    for (const endereco of lista) if (typeof endereco === 'string' && endereco) await abrirSite(endereco);
  });
  return enderecosDaLinha;
}

// What a launch named that cannot be opened (a file that does not exist, a kind Qel does not take): the back end
// says which and why once this page listens; the terminal that launched it has said it too.
const AVISO_LINHA_RECUSADA_MS = 8000;
function avisarLinhaRecusada(dados) {
  const texto = typeof dados?.texto === 'string' ? dados.texto : '';
  if (!texto) return;
  aviso(texto, AVISO_LINHA_RECUSADA_MS);
  marcaPagina('linha: aviso ' + texto);
}

if (qelHost.disponivel) {
  qelHost.ouvir('linha-recusada', avisarLinhaRecusada);
  // Listening first: an address that comes while the first answer is on its way is announced, not lost.
  qelHost.ouvir('enderecos-da-linha', tomarEnderecosDaLinha);
  tomarEnderecosDaLinha();
}
