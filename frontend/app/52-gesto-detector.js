// ---- hand control: the detector's port ----
// The landmark models need a WebGL context, which WebKitGTK gives no worker, and they must never run on this
// page's thread: they run in a hidden internal webview of their own (gesto-detector.html, its own web process),
// which owns the camera and answers over the bridge. This is the engine's default port (51-gesto.js):
// requests go out as the event `gesto-pedido`, answers come back as `gesto-resposta`. The detector page says
// `carregado` once it listens; requests made before that wait in order.
const DETECTOR_ROTULO = 'gesto-detector';
const DETECTOR_PAGINA = 'gesto-detector.html';

function criarDetectorWebview() {
  let responder = nada;
  let falhar = nada;
  let pararDeOuvir = null;
  let janela = null;
  let carregado = false;
  let encerrado = false;
  const fila = [];
  const falha = (e) => { if (!encerrado) falhar(mensagemDeFalha(e)); };
  const mandar = (m) => qelHost.emitir('gesto-pedido', m).catch(falha);
  const aoResponder = (m) => {
    if (encerrado || !m || typeof m !== 'object') return;
    if (m.tipo === 'carregado') {
      carregado = true;
      for (const x of fila.splice(0)) mandar(x);
      return;
    }
    responder(m);
  };
  qelHost.ouvir('gesto-resposta', aoResponder)
    .then((parar) => {
      pararDeOuvir = parar;
      // A detector left over from an earlier life of this page is closed first: its label is ours.
      return qelHost.anexarWebview(DETECTOR_ROTULO).then((w) => w.fechar(), nada);
    })
    .then(() => qelHost.criarWebview(DETECTOR_ROTULO, { pagina: DETECTOR_PAGINA, x: 0, y: 0, largura: 1, altura: 1 }))
    .then((w) => { janela = w; if (encerrado) w.fechar().catch(nada); })
    .catch(falha);
  return {
    enviar(m) { if (carregado) mandar(m); else fila.push(m); },
    aoResponder(fn) { responder = fn; },
    aoFalhar(fn) { falhar = fn; },
    encerrar() {
      encerrado = true;
      if (pararDeOuvir) pararDeOuvir();
      if (janela) janela.fechar().catch(nada);
    },
  };
}
