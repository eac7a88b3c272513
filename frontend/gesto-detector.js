// The hidden detector page of hand control (its own webview and web process): owns the camera, runs the frame
// loop and the recognition (gesto-worker.js) and answers the shell page's engine over the bridge.
//   gesto-pedido (from the engine): camera {}, iniciar {modo, maos}, frente {frente}
//   gesto-resposta (to the engine): carregado, camera, pronto, resultado, vazio, erro {mensagem}
// Frame loop: on every new camera frame, while the application is in front and no frame is in the recogniser,
// copy the frame (createImageBitmap) and hand it over; a frame that arrives meanwhile is skipped, so at most one
// is in flight and none wait. A recogniser busy for more than 1500 ms is taken as free (a lost answer).
(function () {
  'use strict';
  const OCUPADO_MAX_MS = 1500;
  const FORA_DA_FRENTE_MS = 250;
  const QUADRO_RESERVA_MS = 30;
  const video = document.getElementById('camera');
  let fluxo = null;
  let modo = 'mao';
  let pronto = false;
  let naFrente = true;
  let ocupadoDesde = null;
  let ultimoTempo = -1;
  let lacoLigado = false;

  const responder = (m) => { qelHost.emitir('gesto-resposta', m).catch(() => {}); };
  const reconhecedor = criarReconhecedor((m) => {
    if (m.tipo === 'resultado' || m.tipo === 'vazio' || m.tipo === 'erro') ocupadoDesde = null;
    responder(m);
  });

  async function abrirCamera() {
    if (fluxo) return;
    fluxo = await navigator.mediaDevices.getUserMedia({ video: { width: 640, height: 480, facingMode: 'user' }, audio: false });
    video.srcObject = fluxo;
    await video.play();
  }

  // The next new frame: the video's frame callback, which WebKit only runs while the view is composited, so a
  // timer at about the camera's rate stands in when it does not come (a hidden 1 px view); one of the two wins.
  function proximo() {
    if (!fluxo) { lacoLigado = false; return; }
    let feito = false;
    const uma = () => { if (!feito) { feito = true; passo(); } };
    if (typeof video.requestVideoFrameCallback === 'function') video.requestVideoFrameCallback(uma);
    setTimeout(uma, QUADRO_RESERVA_MS);
  }

  async function passo() {
    if (!fluxo) { lacoLigado = false; return; }
    if (!naFrente) { setTimeout(passo, FORA_DA_FRENTE_MS); return; }
    const agora = performance.now();
    if (ocupadoDesde !== null && agora - ocupadoDesde > OCUPADO_MAX_MS) ocupadoDesde = null;
    if (pronto && ocupadoDesde === null && video.readyState >= 2 && video.currentTime !== ultimoTempo) {
      ultimoTempo = video.currentTime;
      ocupadoDesde = agora;
      try {
        const imagem = await createImageBitmap(video);
        reconhecedor.receber({ tipo: 'quadro', imagem, t: agora, modo });
      } catch (e) {
        ocupadoDesde = null;
      }
    }
    proximo();
  }

  function ligarLaco() {
    if (lacoLigado) return;
    lacoLigado = true;
    proximo();
  }

  async function pedido(m) {
    if (!m || typeof m !== 'object') return;
    try {
      if (m.tipo === 'camera') {
        await abrirCamera();
        responder({ tipo: 'camera' });
      } else if (m.tipo === 'iniciar') {
        pronto = false;
        modo = m.modo === 'rosto' ? 'rosto' : 'mao';
        ocupadoDesde = null;
        if (await reconhecedor.receber({ tipo: 'iniciar', modo, maos: m.maos })) {
          pronto = true;
          ligarLaco();
        }
      } else if (m.tipo === 'frente') {
        naFrente = m.frente !== false;
      }
    } catch (e) {
      responder({ tipo: 'erro', mensagem: String((e && e.message) || e) });
    }
  }

  qelHost.ouvir('gesto-pedido', pedido)
    .then(() => qelHost.ouvir('qel-na-frente', (frente) => { naFrente = frente !== false; }))
    .then(() => responder({ tipo: 'carregado' }))
    .catch(() => {});
  window.addEventListener('pagehide', () => {
    if (fluxo) for (const t of fluxo.getTracks()) t.stop();
    fluxo = null;
    reconhecedor.fechar();
  });
})();
