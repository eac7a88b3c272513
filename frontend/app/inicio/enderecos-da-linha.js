// ---- what a launch hands over: the desktop opening a link or a local page with Qel puts it on the command line of
// a first start or of a second one; the back end keeps the addresses until this page takes them, when it starts and
// each time `enderecos-da-linha` says more came. Each opens in a tab of its own, one after the other ----

import { aviso, invocar } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { abrirSite } from '../abas/abas.js';

// The first address of a first start comes with the tab start-up made for it, on the stage ({url, rotulo, pronta,
// baixou}): its page has been loading while this one did, and it is taken, not opened again.

let enderecosDaLinha = Promise.resolve();
// What tabs reported while the first answer was on its way (label → event), for the tab made ahead: a report it
// makes after the back end answered and before the page takes it is kept here. Only until the first answer is taken.
let relatosCedo = new Map();

export function tomarEnderecosDaLinha() {
  enderecosDaLinha = enderecosDaLinha.then(async () => {
    let lista;
    try {
      lista = await invocar('enderecos_da_linha');
    } catch {
      return;
    }
    if (!Array.isArray(lista)) return;
    for (const item of lista) {
      if (typeof item === 'string' && item) await abrirSite(item);
      else if (item && typeof item === 'object' && typeof item.url === 'string' && item.url && typeof item.rotulo === 'string' && item.rotulo) {
        const veio = item.baixou === true ? 'aba-baixou' : item.pronta === true ? 'aba-pronta' : relatosCedo?.get(item.rotulo) || null;
        await abrirSite(item.url, { rotulo: item.rotulo, veio });
      }
    }
  });
  return enderecosDaLinha;
}

// What a launch named that cannot be opened (a file that does not exist, a kind Qel does not take): the back end
// says which and why once this page listens; the terminal that launched it has said it too.
const AVISO_LINHA_RECUSADA_MS = 8000;
function avisarLinhaRecusada(dados) {
  const texto = typeof dados?.texto === 'string' ? dados.texto : '';
  if (!texto) return;
  aviso(texto, AVISO_LINHA_RECUSADA_MS);
  marcaPagina('linha: aviso ' + texto);
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  if (qelHost.disponivel) {
    qelHost.ouvir('linha-recusada', avisarLinhaRecusada);
    // Listening first: an address that comes while the first answer is on its way is announced, not lost.
    qelHost.ouvir('enderecos-da-linha', tomarEnderecosDaLinha);
    const parar = ['aba-pronta', 'aba-baixou'].map((nome) => qelHost.ouvir(nome, (p) => {
      if (relatosCedo && p && typeof p.rotulo === 'string' && !relatosCedo.has(p.rotulo)) relatosCedo.set(p.rotulo, nome);
    }));
    tomarEnderecosDaLinha().finally(() => {
      relatosCedo = null;
      for (const f of parar) f.then((g) => g(), () => {});
    });
  }
}
