// The hidden detector page of the shell (its own webview and web process): owns the camera, runs the frame loop
// and the recognition (gesto-worker.js) and answers over the bridge. Its users are hand control (`mao`) and the
// 3D photos' head tracking (`cabeca`): one camera and one copy of each model serve both.
//   gesto-pedido (to the page): camera {perfil}, iniciar {modo, maos, intervalo}, frente {frente}, sair {}, each
//     with `de` = the user's name (a request without it is hand control's); encerrar {} (the shell is about to close
//     the page)
//   gesto-resposta (from the page): carregado, camera, pronto, resultado, vazio, erro {mensagem, nome}, each with `para`
//     = the user (or the list of users) it is for when the request named one; encerrado (all let go)
// Frame loop: on every new camera frame, while the application is in front and no frame is in recognition, the
// frame goes to the model of each ready user's mode (one model run per mode, its answer for all its users); a
// user that asked for an interval gets at most one frame per interval. A frame that arrives meanwhile is skipped,
// so at most one is in flight and none wait. A recognition busy for more than 1500 ms is taken as free (a lost
// answer). While a user's model is starting no frame is recognised for anyone (for at most 60 s): in WebKitGTK a
// page that runs one model run after another never gets to finish compiling WebAssembly, so a second model would
// not start while the first keeps running (seen: hand control waiting minutes beside head tracking). The camera is
// opened at the largest size a user asked for and stopped when no user wants it; it counts as open once it has sent
// its first picture, and one that sends none within SEM_IMAGEM_MS is stopped and answered SemImagemError (a camera
// can open and stay silent: one another program holds, a virtual camera with nothing behind it).
(function () {
  'use strict';
  const OCUPADO_MAX_MS = 1500;
  const INICIO_RETEM_MAX_MS = 60000;
  const FORA_DA_FRENTE_MS = 250;
  const QUADRO_RESERVA_MS = 30;
  const SEM_IMAGEM_MS = 5000;
  // Hand control needs the larger picture; head tracking is content with a small one at a low rate, asked as an
  // ideal only (a camera that gives 30 frames a second and nothing less must do for both): its user's interval
  // drops the frames beyond that rate.
  const PERFIS = {
    mao: { width: 640, height: 480, facingMode: 'user' },
    cabeca: { width: { ideal: 320 }, height: { ideal: 240 }, frameRate: { ideal: 15 }, facingMode: 'user' },
  };
  const video = document.getElementById('camera');
  let fluxo = null;
  let perfilAberto = null;
  let abrindo = null;
  let naFrente = true;
  let ocupadoDesde = null;
  let ultimoTempo = -1;
  let lacoLigado = false;
  let inicios = 0;         // model starts in progress
  let iniciandoDesde = 0;  // when the first of them began
  let filaDeInicios = Promise.resolve();  // the model starts, one after the other
  // user → { camera: profile name or null, modo, pronto, intervalo, ultimo }
  const usos = new Map();
  // mode → recogniser (each loads its own model)
  const reconhecedores = new Map();

  const responder = (m) => { qelHost.emitir('gesto-resposta', m).catch(() => {}); };
  const uso = (quem) => {
    if (!usos.has(quem)) usos.set(quem, { camera: null, modo: null, pronto: false, intervalo: 0, ultimo: -Infinity });
    return usos.get(quem);
  };
  const reconhecedor = (modo) => {
    if (!reconhecedores.has(modo)) reconhecedores.set(modo, criarReconhecedor(responder));
    return reconhecedores.get(modo);
  };

  // A model no user's mode needs any more leaves memory.
  function soltarModelosSobrando() {
    const precisos = new Set([...usos.values()].map((u) => u.modo).filter(Boolean));
    for (const [modo, r] of reconhecedores) {
      if (precisos.has(modo)) continue;
      reconhecedores.delete(modo);
      r.fechar();
    }
  }

  const perfilQuerido = () => {
    const pedidos = [...usos.values()].map((u) => u.camera).filter(Boolean);
    if (!pedidos.length) return null;
    return pedidos.includes('mao') ? 'mao' : 'cabeca';
  };

  function pararCamera() {
    video.pause();
    video.srcObject = null;
    if (fluxo) for (const t of fluxo.getTracks()) t.stop();
    fluxo = null;
    perfilAberto = null;
  }

  // Everything let go while this page still runs its loop, before the shell closes it: the engine's video player,
  // torn down instead at the process's exit, waits there on this page's thread for a frame it is drawing, and the
  // process never ends (the engine's watchdog then aborts it, ten seconds later, as a crash).
  // The models need no closing: their memory goes with the process.
  function encerrar() {
    usos.clear();
    pararCamera();
    // The player lets go of its pipeline when the element has no source any more and has been told to reload.
    video.removeAttribute('src');
    video.load();
    responder({ tipo: 'encerrado' });
  }

  function primeiraImagem() {
    return new Promise((pronto, falhar) => {
      const ate = performance.now() + SEM_IMAGEM_MS;
      const olhar = () => {
        if (video.readyState >= 2 && video.videoWidth > 0) pronto();
        else if (performance.now() >= ate) {
          const e = new Error('a câmera não mandou imagem');
          e.name = 'SemImagemError';
          falhar(e);
        } else setTimeout(olhar, 100);
      };
      olhar();
    });
  }

  // Opens the camera, or gives the open one the size the users now want; stops it when nobody wants it.
  async function ajustarCamera() {
    while (abrindo) await abrindo.catch(() => {});
    const perfil = perfilQuerido();
    if (!perfil) { pararCamera(); return; }
    if (fluxo && perfil === perfilAberto) return;
    if (fluxo) {
      const [faixa] = fluxo.getVideoTracks();
      try { if (faixa) await faixa.applyConstraints(PERFIS[perfil]); } catch (e) { /* keeps the size it has */ }
      perfilAberto = perfil;
      return;
    }
    abrindo = (async () => {
      const f = await navigator.mediaDevices.getUserMedia({ video: PERFIS[perfil], audio: false });
      // Everyone left while the camera was opening.
      if (!perfilQuerido()) { for (const t of f.getTracks()) t.stop(); return; }
      fluxo = f;
      perfilAberto = perfil;
      video.srcObject = f;
      // A camera that never sends a frame never lets play() end: the first picture is what is waited for.
      video.play().catch(() => {});
      try {
        await primeiraImagem();
      } catch (e) {
        if (fluxo === f) pararCamera();
        else for (const t of f.getTracks()) t.stop();
        throw e;
      }
    })();
    try { await abrindo; } finally { abrindo = null; }
    if (fluxo && perfilQuerido() !== perfilAberto) await ajustarCamera();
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

  // Which model runs on this frame, and for whom.
  function trabalhosDoQuadro(agora) {
    const trabalhos = new Map();
    for (const [quem, u] of usos) {
      if (!u.pronto || !u.modo || agora - u.ultimo < u.intervalo) continue;
      u.ultimo = agora;
      if (!trabalhos.has(u.modo)) trabalhos.set(u.modo, []);
      trabalhos.get(u.modo).push(quem);
    }
    return trabalhos;
  }

  async function reconhecer(trabalhos, agora) {
    try {
      for (const [modo, para] of trabalhos) {
        const r = reconhecedores.get(modo);
        if (!r) continue;
        const imagem = await createImageBitmap(video);
        await r.receber({ tipo: 'quadro', imagem, t: agora, modo, para: para.length === 1 ? para[0] : para });
      }
    } catch (e) {
      /* the frame could not be copied: the next one will be */
    } finally {
      if (ocupadoDesde === agora) ocupadoDesde = null;
    }
  }

  function passo() {
    if (!fluxo) { lacoLigado = false; return; }
    if (!naFrente) { setTimeout(passo, FORA_DA_FRENTE_MS); return; }
    const agora = performance.now();
    if (ocupadoDesde !== null && agora - ocupadoDesde > OCUPADO_MAX_MS) ocupadoDesde = null;
    const retido = inicios > 0 && agora - iniciandoDesde < INICIO_RETEM_MAX_MS;
    if (!retido && ocupadoDesde === null && video.readyState >= 2 && video.currentTime !== ultimoTempo) {
      const trabalhos = trabalhosDoQuadro(agora);
      if (trabalhos.size) {
        ultimoTempo = video.currentTime;
        ocupadoDesde = agora;
        reconhecer(trabalhos, agora);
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
    const quem = typeof m.de === 'string' && m.de ? m.de : 'mao';
    const destino = typeof m.de === 'string' && m.de ? { para: m.de } : {};
    try {
      if (m.tipo === 'camera') {
        uso(quem).camera = m.perfil === 'cabeca' ? 'cabeca' : 'mao';
        try {
          await ajustarCamera();
          if (!fluxo) throw new Error('câmera indisponível');
        } catch (e) {
          if (usos.has(quem)) usos.get(quem).camera = null;
          throw e;
        }
        if (usos.get(quem)?.pronto) ligarLaco();
        responder({ tipo: 'camera', ...destino });
      } else if (m.tipo === 'iniciar') {
        const u = uso(quem);
        const modo = m.modo === 'rosto' ? 'rosto' : 'mao';
        u.pronto = false;
        u.modo = modo;
        u.intervalo = Number.isFinite(m.intervalo) && m.intervalo > 0 ? m.intervalo : 0;
        u.ultimo = -Infinity;
        soltarModelosSobrando();
        // receber answers every failure itself and resolves false: it never rejects.
        if (!inicios++) iniciandoDesde = performance.now();
        // One start at a time: each model's loader keeps its memory in globals of this page, and a second loading
        // beside the first breaks it ("HEAP8" undefined, seen when hand control came on while the face model loaded).
        const vez = filaDeInicios.then(() => {
          if (usos.get(quem) !== u || u.modo !== modo) return false;
          return reconhecedor(modo).receber({ tipo: 'iniciar', modo, maos: m.maos, ...destino });
        });
        filaDeInicios = vez.then(() => {}, () => {});
        const iniciou = await vez.finally(() => { inicios--; });
        if (iniciou) {
          if (usos.get(quem) !== u || u.modo !== modo) return;
          u.pronto = true;
          ligarLaco();
        }
      } else if (m.tipo === 'encerrar') {
        encerrar();
      } else if (m.tipo === 'frente') {
        naFrente = m.frente !== false;
      } else if (m.tipo === 'sair') {
        usos.delete(quem);
        soltarModelosSobrando();
        await ajustarCamera();
      }
    } catch (e) {
      // The exception's name goes along: the shell page tells the user why in its own words.
      const nome = e && typeof e.name === 'string' ? e.name : undefined;
      responder({ tipo: 'erro', mensagem: String((e && e.message) || e), nome, ...destino });
    }
  }

  qelHost.ouvir('gesto-pedido', pedido)
    .then(() => qelHost.ouvir('qel-na-frente', (frente) => { naFrente = frente !== false; }))
    .then(() => responder({ tipo: 'carregado' }))
    .catch(() => {});
  window.addEventListener('pagehide', () => {
    usos.clear();
    pararCamera();
    for (const r of reconhecedores.values()) r.fechar();
    reconhecedores.clear();
  });
})();
