// ---- hand control and head tracking: the detector's port ----
// The landmark models need a WebGL context, which WebKitGTK gives no worker, and they must never run on this
// page's thread: they run in a hidden internal webview of their own (gesto-detector.html, its own web process),
// which owns the camera and answers over the bridge. Requests go out as the event `gesto-pedido`, answers come
// back as `gesto-resposta`. The detector page says `carregado` once it listens; requests made before that wait
// in order.
//
// The page's label is fixed and there is one camera, so the shell keeps one detector for all its users (hand
// control is `mao`, the 3D photos' head tracking `cabeca`): `portaDoDetector(quem)` gives each user a port
// { enviar(msg), aoResponder(fn), aoFalhar(fn), encerrar() }; requests carry the user's name and answers come back
// to the user they name. The detector page lives while at least one port is open: the last `encerrar` closes it,
// and the camera with it. `criarDetectorWebview()` is hand control's port, the engine's default (mao/gesto.js).
// The page is asked to let go of the camera and the models first (`encerrar`, answered `encerrado`), and closed
// once it has, or after DETECTOR_ENCERRAR_MS: a page closed with its camera playing leaves a process that never
// exits by itself (the engine aborts it ten seconds later).

import { nada } from '../nucleo/ganchos.js';
import { mensagemDeFalha } from '../abas/abas.js';

const DETECTOR_ROTULO = 'gesto-detector';
const DETECTOR_PAGINA = 'gesto-detector.html';
const DETECTOR_ENCERRAR_MS = 1500;

function criarCentralDetector() {
  const usuarios = new Map();  // name → { responder, falhar }
  const aoConectar = new Set();
  let vida = null;  // the detector page now open: { carregado, fila, janela, pararDeOuvir, encerrada }
  let fechando = Promise.resolve();

  const falharTodos = (v, e) => {
    if (vida !== v || v.encerrada) return;
    const texto = mensagemDeFalha(e);
    for (const u of [...usuarios.values()]) u.falhar(texto);
  };
  const mandar = (v, m) => qelHost.emitir('gesto-pedido', m).catch((e) => falharTodos(v, e));

  function entregar(v, m) {
    if (!m || typeof m !== 'object') return;
    if (m.tipo === 'encerrado') { if (v.aoEncerrado) v.aoEncerrado(); return; }
    if (vida !== v || v.encerrada) return;
    if (m.tipo === 'carregado') {
      v.carregado = true;
      for (const x of v.fila.splice(0)) mandar(v, x);
      return;
    }
    const { para, ...resposta } = m;
    const nomes = para === undefined ? [...usuarios.keys()] : [].concat(para);
    for (const nome of nomes) {
      const u = usuarios.get(nome);
      if (u) u.responder(resposta);
    }
  }

  function abrir() {
    const v = { carregado: false, fila: [], janela: null, pararDeOuvir: null, encerrada: false, cadeia: null, aoEncerrado: null };
    vida = v;
    v.cadeia = fechando
      .then(() => qelHost.ouvir('gesto-resposta', (m) => entregar(v, m)))
      .then((parar) => {
        v.pararDeOuvir = parar;
        if (v.encerrada) { parar(); return null; }
        // A detector left over from an earlier life of this page is closed first: its label is ours.
        return qelHost.anexarWebview(DETECTOR_ROTULO).then((w) => w.fechar(), nada)
          .then(() => (v.encerrada ? null : qelHost.criarWebview(DETECTOR_ROTULO, { pagina: DETECTOR_PAGINA, x: 0, y: 0, largura: 1, altura: 1 })));
      })
      .then((w) => {
        if (!w) return undefined;
        if (v.encerrada) return w.fechar().catch(nada);
        v.janela = w;
        return undefined;
      })
      .catch((e) => falharTodos(v, e));
    return v;
  }

  // The page's answer to `encerrar`, or the time limit; a page that never said it listens cannot answer.
  function esperarEncerrado(v) {
    if (!v.carregado) return Promise.resolve();
    return new Promise((pronto) => {
      const tempo = setTimeout(pronto, DETECTOR_ENCERRAR_MS);
      v.aoEncerrado = () => { clearTimeout(tempo); pronto(); };
      qelHost.emitir('gesto-pedido', { tipo: 'encerrar' }).catch(pronto);
    });
  }

  function fechar(v) {
    v.encerrada = true;
    if (vida === v) vida = null;
    // The next page waits until this one is gone: both would want the same label.
    fechando = v.cadeia
      .then(() => esperarEncerrado(v))
      .then(() => {
        v.aoEncerrado = null;
        if (v.pararDeOuvir) v.pararDeOuvir();
        return v.janela ? v.janela.fechar() : undefined;
      })
      .catch(nada);
  }

  function enviarDe(nome, m) {
    const v = vida || abrir();
    const pedido = { ...m, de: nome };
    if (v.carregado) mandar(v, pedido);
    else v.fila.push(pedido);
  }

  function conectar(nome) {
    const u = { responder: nada, falhar: nada };
    usuarios.set(nome, u);
    if (!vida) abrir();
    for (const fn of [...aoConectar]) { try { fn(nome); } catch (e) { /* a listener's own fault */ } }
    let aberta = true;
    return {
      enviar(m) { if (aberta && usuarios.get(nome) === u) enviarDe(nome, m); },
      aoResponder(fn) { u.responder = fn; },
      aoFalhar(fn) { u.falhar = fn; },
      encerrar() {
        if (!aberta) return;
        aberta = false;
        if (usuarios.get(nome) !== u) return;
        usuarios.delete(nome);
        if (!vida) return;
        if (!usuarios.size) { fechar(vida); return; }
        // The others keep the page: it lets go of what only this user needed (its model, the camera's size).
        enviarDe(nome, { tipo: 'sair' });
      },
    };
  }

  return {
    conectar,
    emUso: (nome) => usuarios.has(nome),
    // fn(nome) runs whenever a user connects (before its first request goes out).
    aoConectar(fn) { aoConectar.add(fn); return () => aoConectar.delete(fn); },
  };
}

let centralDetectorDaPagina = null;
export function centralDetector() {
  if (!centralDetectorDaPagina) centralDetectorDaPagina = criarCentralDetector();
  return centralDetectorDaPagina;
}
export function portaDoDetector(quem) { return centralDetector().conectar(quem); }
export function criarDetectorWebview() { return portaDoDetector('mao'); }
export function definirCentralDetector(valor) { centralDetector = valor; return valor; }
export function definirPortaDoDetector(valor) { portaDoDetector = valor; return valor; }
