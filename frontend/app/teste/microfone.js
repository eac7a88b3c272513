import { marcaPagina } from '../nucleo/marcas.js';
// ---- test mode: a microphone that never falls silent (QEL_TESTE_MICROFONE, under the test log) ----
// WebKit's mock microphone makes its hum on a timer; on a loaded machine the timer falls behind and the capture
// fills the gap with silence, which the voice's utterance detection rightly takes for the end of speech. Here every
// microphone the page opens is mixed with a steady tone that the page's own audio context makes, so the utterance
// lasts as long as the test means it to; the device's stream still flows through its source node.


// Not the mock's hum frequency (150 Hz) nor a multiple of it: two tones of one frequency drift in phase against each
// other as the capture falls behind, and cancel out whenever they come to opposite phases.
const TESTE_MICROFONE_HZ = 440;
const TESTE_MICROFONE_GANHO = 0.1;

function ligarMicrofoneDeTeste() {
  const original = AudioContext.prototype.createMediaStreamSource;
  AudioContext.prototype.createMediaStreamSource = function (stream) {
    const fonte = original.call(this, stream);
    const mistura = this.createGain();
    const tom = this.createOscillator();
    tom.frequency.value = TESTE_MICROFONE_HZ;
    const ganho = this.createGain();
    ganho.gain.value = TESTE_MICROFONE_GANHO;
    tom.connect(ganho).connect(mistura);
    fonte.connect(mistura);
    tom.start();
    marcaPagina('voz: microfone de teste com tom');
    return mistura;
  };
}

if (qelHost.disponivel && qelHost.capacidades.registroTeste && qelHost.capacidades.microfoneTeste === true) ligarMicrofoneDeTeste();
