/*
 * Writes search results as JSON with a fixed key order and takes the domain from an address.
 */
#include "busca/resultado.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qel::busca {
namespace {

TEST(Resultado, JsonComAsQuatroChavesEmOrdem) {
  // The empty summary must still appear as a key.
  const ResultadoBusca r{.url = "https://www.exemplo.com.br/a", .titulo = "Exemplo", .resumo = "", .dominio = "exemplo.com.br"};
  EXPECT_EQ(resultado_para_json(r).dump(),
            R"({"url":"https://www.exemplo.com.br/a","titulo":"Exemplo","resumo":"","dominio":"exemplo.com.br"})");
  EXPECT_EQ(resultados_para_json({}).dump(), "[]");
  EXPECT_EQ(resultados_para_json({r, r}).size(), 2u);
}

TEST(Resultado, DominioSemWww) {
  EXPECT_EQ(resultado_dominio("https://www.exemplo.com.br/a?b"), "exemplo.com.br");
  EXPECT_EQ(resultado_dominio("http://sub.www.x.org"), "sub.www.x.org");
  EXPECT_EQ(resultado_dominio("relativo/caminho"), "");
}

}  // namespace
}  // namespace qel::busca
