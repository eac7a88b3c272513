/*
 * Passes one command table through the registration function of each module, so that a command
 * called by name finds its body. aplicacao_ligar runs this before it gives the platform its
 * dispatcher, which reads the same table. Nothing is returned or checked here, and a module whose
 * call is left out simply has no commands in the table.
 */
#include "inicio/registro_comandos.hpp"

#include "abas/comandos.hpp"
#include "abrir_site/resolver.hpp"
#include "atalhos/atalhos.hpp"
#include "atualizacao/atualizacao.hpp"
#include "bloqueio/bloqueio.hpp"
#include "busca/comandos.hpp"
#include "classificador/comandos.hpp"
#include "downloads/downloads.hpp"
#include "historico/comandos.hpp"
#include "ia/comandos.hpp"
#include "indexador/comandos.hpp"
#include "indexador/comandos_crawl.hpp"
#include "indice/comandos.hpp"
#include "janelas/comandos.hpp"
#include "login_google/login_google.hpp"
#include "memoria/comandos.hpp"
#include "motor/comandos.hpp"
#include "nucleo/comandos_camada.hpp"
#include "nucleo/comandos_nucleo.hpp"
#include "office/recuperacao_comandos.hpp"
#include "profundidade/comandos.hpp"
#include "traducao/comandos.hpp"
#include "trilha/comandos.hpp"
#include "voz/comandos.hpp"

namespace qel {

void registrar_comandos(despacho::Tabela& tabela) {
    // One line per module; keep them in the order of the command table.
    registrar_comandos_nucleo(tabela);
    // The module prefix matters: inside qel, a plain registrar_comandos(tabela) would name this
    // very function and recurse.
    memoria::registrar_comandos(tabela);
    janelas::registrar_comandos(tabela);
    abas::registrar_comandos_teste(tabela);
    abas::registrar_comandos(tabela);
    historico::registrar_comandos(tabela);
    bloqueio::registrar_comandos(tabela);
    atalhos::registrar_comandos(tabela);
    abrir_site::registrar_comandos(tabela);
    downloads::registrar_comandos(tabela);
    busca::registrar_comandos(tabela);
    classificador::registrar_comandos(tabela);
    motor::registrar_comandos(tabela);
    voz::registrar_comandos(tabela);
    trilha::registrar_comandos(tabela);
    ia::registrar_comandos(tabela);
    indice::registrar_comandos(tabela);
    indexador::registrar_comandos(tabela);
    // The indexador module splits its commands over two functions, as abas does above; dropping
    // either call loses only that function's share.
    indexador::registrar_comandos_crawl(tabela);
    traducao::registrar_comandos(tabela);
    profundidade::registrar_comandos(tabela);
    camada::registrar_comandos_camada(tabela);
    login_google::registrar_comandos(tabela);
    atualizacao::registrar_comandos(tabela);
    office::registrar_comandos_recuperacao(tabela);
}

}  // namespace qel
