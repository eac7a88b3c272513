#include "busca/comandos.hpp"

#include "base/relogio.hpp"
#include "busca/classificar.hpp"
#include "busca/instantanea.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::busca {

void registrar_comandos(despacho::Tabela& tabela) {
  using namespace despacho;
  // Runs on the main thread: fixed word lists only, far below a frame.
  tabela.registrar(
      "busca_classificar", [](std::string termo) -> base::Json { return classificacao_para_json(busca_classificar(termo)); },
      arg<std::string>("termo"));
  // An async command: its body runs on the blocking pool, where the web requests may wait.
  tabela.registrar(
      "fonte_instantanea",
      [](Aplicacao& app, std::string termo) -> base::Json {
        const auto resposta = busca_resposta_instantanea(termo, app.relogio.agora_unix_ms());
        return resposta ? resposta_para_json(*resposta) : base::Json(nullptr);
      },
      p_app, arg<std::string>("termo"));
}

}  // namespace qel::busca
