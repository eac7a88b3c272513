// One Chromium and one static server for every page test file of a CTest run: starting a browser for each file
// cost a third of a second of waiting and more than a second of processor time, on a two-core machine where some
// sixty files run. CTest runs `abrir` as the setup of the page tests' fixture and `fechar` as its cleanup; in between
// servidor.mjs finds the endpoints in ARQUIVO (the path in QEL_NAVEGADOR_COMPARTILHADO) and each file connects to the
// browser instead of launching one. A connection's contexts are its own and are closed when it disconnects, so a file
// still gets fresh pages with their own storage, as it did with a browser of its own.
//
//   node navegador-compartilhado.mjs abrir ARQUIVO   starts the server in the background, returns once it is ready
//   node navegador-compartilhado.mjs fechar ARQUIVO  stops it and removes ARQUIVO
//
// The server lives apart from the CTest test that started it (its own session, output in ARQUIVO.log): CTest would
// otherwise wait for it to end before finishing the setup. It ends by itself when the process that ran `abrir`'s
// parent (CTest) is gone, so an interrupted run leaves no browser behind.
import { spawn } from 'node:child_process';
import { openSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { ARGUMENTOS_NAVEGADOR, CHROMIUM, servirFrontend } from './servidor.mjs';

const PRONTO_MS = 60000;
const VIGIA_MS = 2000;
const FIM_MS = 10000;
const PASSO_MS = 50;

const [, , comando, arquivo, vigiado] = process.argv;
const dormir = (ms) => new Promise((ok) => setTimeout(ok, ms));
const vivo = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };
const lido = () => { try { return JSON.parse(readFileSync(arquivo, 'utf8')); } catch { return null; } };

async function abrir() {
  rmSync(arquivo, { force: true });
  const log = openSync(`${arquivo}.log`, 'w');
  const filho = spawn(process.execPath, [fileURLToPath(import.meta.url), 'servir', arquivo, String(process.ppid)],
    { detached: true, stdio: ['ignore', log, log] });
  filho.unref();
  for (const fim = Date.now() + PRONTO_MS; Date.now() < fim; await dormir(PASSO_MS)) {
    if (lido()) return;
    if (filho.exitCode !== null) break;
  }
  process.stderr.write(`o navegador compartilhado não ficou pronto:\n${readFileSync(`${arquivo}.log`, 'utf8')}`);
  process.exit(1);
}

async function servir() {
  const navegador = await chromium.launchServer({ executablePath: CHROMIUM, args: ARGUMENTOS_NAVEGADOR });
  const servidor = await servirFrontend({ proprio: true });
  let fechando = false;
  const terminar = async () => {
    if (fechando) return;
    fechando = true;
    await navegador.close().catch(() => {});
    await servidor.fechar().catch(() => {});
    process.exit(0);
  };
  process.on('SIGTERM', terminar);
  process.on('SIGINT', terminar);
  navegador.process().once('exit', () => { if (!fechando) { console.error('o Chromium compartilhado saiu'); process.exit(1); } });
  // Written whole and then renamed: a reader never sees half of it.
  writeFileSync(`${arquivo}.novo`, JSON.stringify({ ws: navegador.wsEndpoint(), url: servidor.url, pid: process.pid }));
  renameSync(`${arquivo}.novo`, arquivo);
  const pid = Number(vigiado);
  setInterval(() => { if (pid > 1 && !vivo(pid)) terminar(); }, VIGIA_MS);
}

async function fechar() {
  const dados = lido();
  rmSync(arquivo, { force: true });
  if (!dados || !vivo(dados.pid)) return;
  process.kill(dados.pid, 'SIGTERM');
  for (const fim = Date.now() + FIM_MS; Date.now() < fim; await dormir(PASSO_MS)) if (!vivo(dados.pid)) return;
  process.kill(dados.pid, 'SIGKILL');
}

if (!arquivo) {
  console.error('uso: node navegador-compartilhado.mjs abrir|fechar ARQUIVO');
  process.exit(2);
}
const comandos = { abrir, servir, fechar };
if (!comandos[comando]) {
  console.error(`comando desconhecido: ${comando}`);
  process.exit(2);
}
await comandos[comando]();
