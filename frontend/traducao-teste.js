// The test translator: the facade of /traducao.js without the engine, for the shell page under the test log
// (capacidade tradutorTeste) where no translation model can be reached. It "translates" by marking each text
// with the target language; a page test may steer it through globalThis.__tradutorTeste:
//   { linguasPara(alvo) → list, traduzir(de, para, texto, prioridade, marca) → text or a rejection, cancelar(marca) }
// and reads the download callback from globalThis.__tradutorTesteAoBaixar.
import { nomeDaLingua } from './traducao.js';

const LINGUAS = ['en', 'es', 'fr', 'de'];

export function criarTradutor({ aoBaixar } = {}) {
  globalThis.__tradutorTesteAoBaixar = typeof aoBaixar === 'function' ? aoBaixar : () => {};
  const cfg = () => globalThis.__tradutorTeste || {};
  return {
    async linguasPara(alvo) {
      const c = cfg();
      const lista = c.linguasPara ? await c.linguasPara(alvo) : LINGUAS;
      return new Set(lista.filter((l) => l !== alvo));
    },
    async traduzir(de, para, texto, prioridade, marca) {
      const c = cfg();
      if (c.traduzir) return c.traduzir(de, para, texto, prioridade, marca);
      return '[' + para + '] ' + texto;
    },
    cancelar(marca) {
      const c = cfg();
      if (c.cancelar) c.cancelar(marca);
    },
    nomeDaLingua,
  };
}
