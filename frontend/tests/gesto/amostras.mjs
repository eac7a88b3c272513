// Calibration samples per step, as the engine measures them (medidas()) on generated poses: every 80 ms of a
// step, a pose near the step's gesture with a little jitter. `node frontend/tests/gesto/amostras.mjs` rewrites
// sequencias/calibracao-*.json.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { mao } from './poses.mjs';
import { carregarMotor } from './motor.mjs';

const PASSOS = {
  // fingers the camera tells apart
  separa: {
    aberta: (j) => ({ fech: 0.1 + 0.05 * j, polegar: { dedo: 'indicador', r: 0.6 + 0.2 * j } }),
    indicador: (j) => ({ fech: 0.15, polegar: { dedo: 'indicador', r: 0.08 + 0.06 * j } }),
    meio: (j) => ({ fech: 0.15, polegar: { dedo: 'meio', r: 0.08 + 0.06 * j } }),
    junta: (j) => ({ flor: 0.18 + 0.08 * j }),
    fechada: (j) => ({ fech: 0.85 + 0.1 * j }),
  },
  // a hand whose index and middle finger the camera mixes up: the thumb lands between them
  mistura: {
    aberta: (j) => ({ fech: 0.1 + 0.05 * j, polegar: { dedo: 'indicador', r: 0.6 + 0.2 * j } }),
    indicador: (j) => ({ fech: 0.15, polegar: { dedo: 'entre', r: 0.32 + 0.04 * j } }),
    meio: (j) => ({ fech: 0.15, polegar: { dedo: 'entre', r: 0.32 + 0.04 * j } }),
    junta: (j) => ({ flor: 0.18 + 0.08 * j }),
    fechada: (j) => ({ fech: 0.85 + 0.1 * j }),
  },
};

// 40 samples a step (3.2 s at 80 ms); the jitter is a fixed pseudo-random walk so the files do not change.
export function amostras(nome) {
  const { medirMao } = carregarMotor();
  let semente = 7;
  const acaso = () => { semente = (semente * 16807) % 2147483647; return semente / 2147483647; };
  const r = {};
  for (const [passo, pose] of Object.entries(PASSOS[nome])) {
    r[passo] = Array.from({ length: 40 }, () => {
      const m = medirMao(mao(pose(acaso())));
      return { fech: m.fechamento, rI: m.razaoPinca, rM: m.razaoMeio, espMedia: m.espalhamento, espMaior: m.espMaior };
    });
  }
  return r;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const nome of Object.keys(PASSOS)) {
    writeFileSync(fileURLToPath(new URL(`./sequencias/calibracao-${nome}.json`, import.meta.url)), JSON.stringify(amostras(nome)) + '\n');
  }
}
