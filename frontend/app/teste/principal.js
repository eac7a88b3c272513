// The test probes of the real-app tests, in this order. esbuild bundles them into app-teste.js, which only a test
// build carries and the page loads only under the test log; their imports of the page's parts read the parts
// app.js holds (window.qelPartes), never a second copy.
import * as testeMao from '../teste/mao.js';
import * as testeMicrofone from '../teste/microfone.js';
import * as testeBusca from '../teste/busca.js';
import * as testeTrilha from '../teste/trilha.js';
import * as testeConta from '../teste/conta.js';
import * as testeBarra from '../teste/barra.js';
import * as testeCamera from '../teste/camera.js';
import * as testeChat from '../teste/chat.js';
import * as testeFeed from '../teste/feed.js';
import * as testeHistorico from '../teste/historico.js';
import * as testeOffice from '../teste/office.js';
import * as testePerfil from '../teste/perfil.js';
import * as testeTeclas from '../teste/teclas.js';
import * as testeTelas from '../teste/telas.js';
import * as testeTrilho from '../teste/trilho.js';

const globais = {
  iniciarTestePerfil: [() => testePerfil.iniciarTestePerfil],
};
for (const [nome, [ler, definir]] of Object.entries(globais)) {
  Object.defineProperty(window, nome, { get: ler, set: definir, configurable: true, enumerable: true });
}
