// ---- what the user reads when the camera or the microphone cannot be opened ----
// getUserMedia fails with a DOMException whose name says why and whose message is the engine's own English
// ("Invalid constraint", "Failed to access capture device"): the name picks a Portuguese sentence, and the message
// never reaches the screen. WebKit answers a machine with no camera at all with OverconstrainedError as often as
// with NotFoundError, so that one is told apart by whether the system lists a device of the kind at all.

export const FALHAS_MIDIA = Object.freeze({
  camera: {
    ausente: 'Não achei nenhuma câmera neste computador',
    recusada: 'O sistema não deixou a Qel usar a câmera',
    ocupada: 'A câmera está sendo usada por outro programa: feche-o e tente de novo',
    imagem: 'A câmera deste computador não dá a imagem que a Qel precisa',
    muda: 'A câmera ligou mas não mandou imagem: veja se ela está bem conectada e se nenhum outro programa a está usando, e tente de novo',
    outra: 'Não consegui ligar a câmera',
  },
  microfone: {
    ausente: 'Não achei nenhum microfone neste computador',
    recusada: 'O sistema não deixou a Qel usar o microfone',
    ocupada: 'O microfone está sendo usado por outro programa: feche-o e tente de novo',
    imagem: 'O microfone deste computador não dá o som que a Qel precisa',
    outra: 'Não consegui ligar o microfone',
  },
});
// The exceptions' names as engines give them today, and the older names some engines still use.
const TIPOS_FALHA_MIDIA = Object.freeze({
  NotFoundError: 'ausente', DevicesNotFoundError: 'ausente',
  NotAllowedError: 'recusada', PermissionDeniedError: 'recusada', SecurityError: 'recusada',
  NotReadableError: 'ocupada', TrackStartError: 'ocupada', AbortError: 'ocupada',
  OverconstrainedError: 'imagem', ConstraintNotSatisfiedError: 'imagem',
  // Not the engine's: the pages' own name for a camera that opened and sent no picture in a few seconds.
  SemImagemError: 'muda',
});
const TIPO_APARELHO = Object.freeze({ camera: 'videoinput', microfone: 'audioinput' });

export const nomeDaFalha = (e) => (e && typeof e.name === 'string' ? e.name : '');

// The sentence for a failure named `nome` (the exception's name) of the camera or the microphone; `semAparelho`
// when the system lists no such device.
function textoFalhaMidia(nome, aparelho, semAparelho = false) {
  const textos = FALHAS_MIDIA[aparelho] || FALHAS_MIDIA.camera;
  if (semAparelho) return textos.ausente;
  return textos[TIPOS_FALHA_MIDIA[nome]] || textos.outra;
}

// Whether the system lists a device of that kind; true when it cannot say (nothing is claimed missing on a guess).
async function temAparelho(aparelho) {
  try {
    const lista = await navigator.mediaDevices.enumerateDevices();
    return lista.some((d) => d.kind === TIPO_APARELHO[aparelho]);
  } catch {
    return true;
  }
}

// The sentence for a failure of getUserMedia (or one the detector page reports with the exception's name).
export async function explicarFalhaMidia(e, aparelho) {
  const nome = nomeDaFalha(e);
  const tipo = TIPOS_FALHA_MIDIA[nome];
  const semAparelho = tipo === 'imagem' && !(await temAparelho(aparelho));
  return textoFalhaMidia(nome, aparelho, semAparelho);
}
