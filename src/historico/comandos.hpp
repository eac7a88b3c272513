#pragma once
// The history of this application: its store (made on first use), the four commands, and what set-up and the
// end of the process call.
#include "historico/historico.hpp"

namespace qel {
struct Aplicacao;
}
namespace qel::despacho {
class Tabela;
}

namespace qel::historico {

// The store of this application. Its deferred save waits kAtrasoSalvar on the application's clock and then
// writes on the blocking pool.
[[nodiscard]] Historico& estado(Aplicacao& app);

void registrar_comandos(despacho::Tabela& tabela);

// Set-up's step: loads historico.json from the data folder.
void historico_carregar(Aplicacao& app, const std::filesystem::path& pasta_dados);
// An orderly end of the process: what changed in the last seconds is written before it goes.
void historico_salvar_final(Aplicacao& app);

}  // namespace qel::historico
