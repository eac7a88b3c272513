// ---- the first close of a profile while background mode is on: before the window hides, it says that Qel keeps
// running and where to quit it. Closing the window only hides Qel, with no icon anywhere: a person who closed it
// would not know it still runs. The back end asks once per profile (`segundo-plano-aviso`); "Entendi" closes the
// window again, which now hides it, and "Fechar a Qel de vez" quits as the profile's item does. ----

import { janelaAtual } from '../nucleo/estado.js';
import { nada } from '../nucleo/ganchos.js';
import { $, invocar } from '../nucleo/ajudantes.js';
import { marcaPagina } from '../nucleo/marcas.js';
import { abrirModal, fecharModais } from '../interface/modais.js';

function avisarSegundoPlano() {
  abrirModal('#modalSegundoPlano');
  $('#segundoPlanoEntendi').focus();
  marcaPagina('segundo-plano: aviso');
}

// What this part sets going once every part of the page is in place (principal.js runs each part's in the old
// order of the page's parts).
export function ligar() {
  $('#segundoPlanoEntendi').addEventListener('click', () => {
    fecharModais(false);
    janelaAtual.fechar().catch(nada);
  });
  $('#segundoPlanoSair').addEventListener('click', () => { invocar('sair_de_vez').catch(nada); });
  if (qelHost.disponivel) qelHost.ouvir('segundo-plano-aviso', avisarSegundoPlano);
}
