// The update commands of the command table.
#include "atualizacao/atualizacao.hpp"

#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::atualizacao {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Both run on the blocking pool (their names are async in the table): the download is awaited there.
    tabela.registrar("atualizacao_verificar", [](Aplicacao& app) { return atualizacao_verificar(app); }, p_app);
    tabela.registrar(
        "atualizacao_instalar", [](Aplicacao& app, VersaoSite versao) { return atualizacao_instalar(app, versao); }, p_app,
        arg<VersaoSite>("versao"));
}

}  // namespace qel::atualizacao
