#include "trilha/comandos.hpp"

#include "lib/despacho/tabela.hpp"
#include "trilha/contexto.hpp"
#include "trilha/json.hpp"

namespace qel::trilha {

void registrar_comandos(despacho::Tabela& tabela) {
  using namespace despacho;
  // Async: the body waits on Wikipedia on the blocking pool. Every failure of the request answers null; only a
  // missing or mistyped argument is an error.
  tabela.registrar(
      "trilha_contexto",
      [](std::string artigo, std::uint32_t secao) -> base::Json { return contexto_json(trilha_contexto(artigo, secao)); },
      arg<std::string>("artigo"), arg<std::uint32_t>("secao"));
}

}  // namespace qel::trilha
