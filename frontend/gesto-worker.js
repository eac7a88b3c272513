// The recognition worker of hand control: finds one hand's 21 landmarks (or a face's landmarks, in head mode)
// in each frame it is given. It speaks the engine's detector protocol:
//   iniciar {modo, maos}          → pronto {modo, placa} (pronto {modo} at once when that mode already runs)
//   quadro {imagem, t, modo}      → resultado {t, ms, maos, rostos}, or vazio when no detector for that mode is ready
//   any failure                   → erro {mensagem}
//   sondar (worker only)          → sonda {webgl}: whether this worker can make a WebGL context at all
// A request that names its recipients (`para`, as the detector page does for its several users) has them copied
// onto every answer it gets.
// It runs as a worker where the platform gives workers WebGL (the models' image stage needs it), and otherwise
// inside the hidden detector page (gesto-detector.js), which has its own web process: in both cases off the
// shell page's thread. The models are the page's assets under mp/ (taken from npm packages by the build).
(function (global) {
  'use strict';
  const SOLUCOES = {
    mao: { pasta: 'mp/hands/', script: 'hands.js', classe: 'Hands', opcoes: (maos) => ({ maxNumHands: maos, modelComplexity: 0 }) },
    rosto: { pasta: 'mp/face_mesh/', script: 'face_mesh.js', classe: 'FaceMesh', opcoes: () => ({ maxNumFaces: 1, refineLandmarks: false }) },
  };
  const emWorker = typeof global.importScripts === 'function' && typeof global.document === 'undefined';

  // In a worker the solution imports every file it needs as a script, its model too; only scripts are scripts.
  if (emWorker) {
    const importar = global.importScripts.bind(global);
    global.importScripts = (...urls) => importar(...urls.filter((u) => /\.js(\?|$)/.test(u)));
  }

  const carregados = new Map();
  function carregarScript(caminho) {
    if (carregados.has(caminho)) return carregados.get(caminho);
    const p = emWorker
      ? Promise.resolve().then(() => global.importScripts(caminho))
      : new Promise((resolve, reject) => {
        const s = global.document.createElement('script');
        s.src = caminho;
        s.onload = () => resolve();
        s.onerror = () => reject(new Error('não consegui carregar ' + caminho));
        global.document.head.appendChild(s);
      });
    carregados.set(caminho, p);
    p.catch(() => carregados.delete(caminho));
    return p;
  }

  // The solution answers through a results listener; one frame is in flight at a time, so one pending answer.
  function criarReconhecedor(responder) {
    let detector = null;
    let modoDetector = null;
    let esperando = null;
    // A start in progress: a second start for the same mode waits for it instead of loading a second copy.
    let carga = null;

    async function fechar() {
      const d = detector;
      detector = null;
      modoDetector = null;
      if (d) { try { await d.close(); } catch (e) { /* already closed */ } }
    }

    async function iniciar(modo, maos, destino) {
      if (carga && carga.modo === modo) {
        await carga.feito;
        if (detector && modoDetector === modo) { responder({ tipo: 'pronto', modo, ...destino }); return; }
      }
      if (detector && modoDetector === modo) { responder({ tipo: 'pronto', modo, ...destino }); return; }
      const minha = { modo, feito: null };
      minha.feito = carregar(minha, modo, maos);
      carga = minha;
      try { await minha.feito; } finally { if (carga === minha) carga = null; }
      responder({ tipo: 'pronto', modo, placa: 'CPU', ...destino });
    }

    async function carregar(minha, modo, maos) {
      await fechar();
      const s = SOLUCOES[modo];
      if (!s) throw new Error('modo desconhecido: ' + modo);
      await carregarScript(s.pasta + s.script);
      const Classe = global[s.classe];
      if (typeof Classe !== 'function') throw new Error('a biblioteca de reconhecimento não carregou');
      const d = new Classe({ locateFile: (arquivo) => s.pasta + arquivo });
      d.setOptions(s.opcoes(maos || 1));
      d.onResults((r) => { const e = esperando; esperando = null; if (e) e(r); });
      await d.initialize();
      // Another start (for another mode) took over meanwhile: this copy is not wanted.
      if (carga !== minha) { try { await d.close(); } catch (e) { /* already closed */ } throw new Error('início substituído'); }
      detector = d;
      modoDetector = modo;
      // These models run their network in WebAssembly on the processor; WebGL only prepares the image ('CPU').
    }

    async function quadro(m, destino) {
      const img = m.imagem;
      if (!detector || modoDetector !== m.modo) {
        if (img && typeof img.close === 'function') img.close();
        responder({ tipo: 'vazio', ...destino });
        return;
      }
      const t0 = global.performance.now();
      try {
        const r = await new Promise((resolve, reject) => {
          esperando = resolve;
          detector.send({ image: img }, m.t).catch((e) => { esperando = null; reject(e); });
        });
        const ms = global.performance.now() - t0;
        const lista = (l) => (Array.isArray(l) && l.length ? l.map((pts) => pts.map((p) => ({ x: p.x, y: p.y, z: p.z }))) : null);
        responder({
          tipo: 'resultado', t: m.t, ms,
          maos: modoDetector === 'mao' ? lista(r.multiHandLandmarks) : null,
          rostos: modoDetector === 'rosto' ? lista(r.multiFaceLandmarks) : null,
          ...destino,
        });
      } finally {
        if (img && typeof img.close === 'function') img.close();
      }
    }

    return {
      // Resolves true when the request was answered without a failure.
      receber(m) {
        const destino = m && m.para !== undefined ? { para: m.para } : {};
        const feito = m && m.tipo === 'iniciar' ? iniciar(m.modo, m.maos, destino) : m && m.tipo === 'quadro' ? quadro(m, destino) : Promise.resolve();
        return feito.then(() => true, (e) => { responder({ tipo: 'erro', mensagem: String((e && e.message) || e), ...destino }); return false; });
      },
      fechar,
    };
  }

  // Whether this worker can make a WebGL context: where it cannot (WebKitGTK's workers) the models cannot start.
  function temWebgl() {
    try {
      if (typeof global.OffscreenCanvas !== 'function') return false;
      return !!(new global.OffscreenCanvas(1, 1).getContext('webgl2') || new global.OffscreenCanvas(1, 1).getContext('webgl'));
    } catch (e) {
      return false;
    }
  }

  if (emWorker) {
    const r = criarReconhecedor((m) => global.postMessage(m));
    global.onmessage = (ev) => {
      if (ev.data && ev.data.tipo === 'sondar') global.postMessage({ tipo: 'sonda', webgl: temWebgl() });
      else r.receber(ev.data);
    };
  } else {
    global.criarReconhecedor = criarReconhecedor;
  }
})(typeof self !== 'undefined' ? self : globalThis);
