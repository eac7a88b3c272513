#include "busca/classificar.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qel::busca {
namespace {

using enum ClasseBusca;

struct Caso {
  const char* termo;
  std::vector<ClasseBusca> tipos;
  bool certeza;
  const char* assunto;  // nullptr: not checked here
};

std::string nomes(const std::vector<ClasseBusca>& tipos) {
  std::string s;
  for (ClasseBusca t : tipos) (s += nome_classe(t)) += ' ';
  return s;
}

TEST(Classificar, RegrasDaTabela) {
  const Caso casos[] = {
      {"O que é a fotossíntese?", {conhecimento}, true, "fotossíntese"},
      {"fotossíntese o que é", {conhecimento}, true, "fotossíntese"},
      {"o que significa saudade", {palavra, conhecimento}, true, "saudade"},
      {"o que significa", {palavra, conhecimento, pessoa}, true, "que"},
      {"site do banco do brasil", {site}, false, "banco do brasil"},
      {"pizzaria perto de mim", {lugar, site}, true, "pizzaria"},
      {"mercado livre", {lugar, site, pessoa}, false, "mercado livre"},
      {"onde fica o cristo redentor", {conhecimento, lugar}, true, "cristo redentor"},
      {"2+2", {instantanea}, true, "2+2"},
      {"quanto é 2+2", {site, conhecimento}, false, nullptr},
      {"que horas são em Tóquio", {instantanea}, true, nullptr},
      {"quem foi que horas", {conhecimento}, true, nullptr},
      {"receita de bolo de cenoura", {como_fazer}, true, "bolo de cenoura"},
      {"como fazer pão", {como_fazer, pessoa}, true, "pão"},
      {"como funciona a internet", {conhecimento}, true, "internet"},
      {"guerra na ucrania", {conhecimento, atualidade, pessoa}, false, nullptr},
      {"guerra hoje", {atualidade, pessoa}, true, "guerra"},
      {"últimas notícias da eleição em São Paulo", {atualidade}, true, "últimas notícias da eleição em São Paulo"},
      {"letra da música garota de ipanema", {musica}, true, "música garota de ipanema"},
      {"preço do iphone 15", {preco, site}, true, "iphone 15"},
      {"e se os dinossauros voltassem", {aberta}, true, nullptr},
      {"fotossintese", {site, conhecimento, pessoa}, false, "fotossintese"},
      {"eu gosto muito de bolo de chocolate", {conhecimento, site}, false, nullptr},
      {"xvideos o que é", {adulto}, true, "xvideos"},
      {"dolar hoje", {instantanea}, true, nullptr},
      {"100 euros em reais", {instantanea}, true, nullptr},
      {"previsao do tempo em recife", {instantanea}, true, nullptr},
      {"diy", {como_fazer, pessoa}, true, nullptr},  // the padding blank lets «diy » match at the end
      {"isso é verdade?", {conhecimento, pessoa}, false, nullptr},
      {"o que significa a expressão ficar de molho", {conhecimento, site}, false, nullptr},  // subject of 4+ words
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.termo);
    const Classificacao r = busca_classificar(c.termo);
    EXPECT_EQ(nomes(r.tipos), nomes(c.tipos));
    EXPECT_EQ(r.certeza, c.certeza);
    EXPECT_EQ(r.origem, "regras");
    if (c.assunto) {
      EXPECT_EQ(r.assunto, c.assunto);
    }
  }
}

TEST(Classificar, JsonNaOrdemDasChaves) {
  const Classificacao r = busca_classificar("guerra hoje");
  EXPECT_EQ(classificacao_para_json(r).dump(),
            R"({"tipos":["atualidade","pessoa"],"assunto":"guerra","origem":"regras","certeza":true})");
}

TEST(Assunto, Extracao) {
  struct CasoAssunto {
    const char* texto;
    const char* assunto;
  };
  const CasoAssunto casos[] = {
      {"  ?!", ""},
      {"o a", "o a"},
      {"a casa", "casa"},
      {"Quem foi Santos Dumont?!", "Santos Dumont"},
      {"PIZZARIA PERTO DE MIM", "PIZZARIA"},
      {"padaria aqui perto hoje", "padaria aqui perto"},  // each trailing phrase is tried once, in order
      {"site ", "site"},
      {"O QUE É A Água", "Água"},
  };
  for (const CasoAssunto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(busca_assunto(c.texto), c.assunto);
  }
}

TEST(Assunto, PalavrasChave) {
  EXPECT_EQ(busca_palavras_chave("últimas notícias da eleição em São Paulo"),
            (std::vector<std::string>{"eleic", "sao", "paulo"}));
  EXPECT_EQ(busca_palavras_chave("clipe de imagine dragons"), (std::vector<std::string>{"imagine", "dragon"}));
  EXPECT_EQ(busca_palavras_chave("mas pao"), (std::vector<std::string>{"mas", "pao"}));  // short words stay
}

}  // namespace
}  // namespace qel::busca
