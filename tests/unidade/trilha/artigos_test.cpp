// Two fictional articles of about 30 KB (a person and a process, written for these tests) through the whole
// article pipeline; the steps are compared with the lists beside them, which were checked by hand. Set
// QEL_ATUALIZAR_ESPERADOS=1 to rewrite the lists after a deliberate change, and read the difference before
// committing it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/enderecos.hpp"
#include "trilha/fatos.hpp"
#include "trilha/itens.hpp"
#include "trilha/json.hpp"
#include "trilha/marcadores.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::trilha {
namespace {

// Read when a test runs: the checkout comes from the environment CTest sets, which listing the tests has not.
std::string pasta_artigos() { return ::qel::testes::fonte() + "/tests/unidade/trilha/artigos/"; }

std::string ler(const std::string& nome) {
  std::ifstream f(pasta_artigos() + nome, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string linhas(const std::vector<Passo>& passos) {
  std::string saida;
  for (const Passo& p : passos) saida += passo_json(p).dump() + "\n";
  return saida;
}

void conferir(const std::string& esperado_nome, const std::vector<Passo>& passos) {
  const std::string obtido = linhas(passos);
  if (std::getenv("QEL_ATUALIZAR_ESPERADOS") != nullptr) {
    std::ofstream(pasta_artigos() + esperado_nome, std::ios::binary) << obtido;
  }
  EXPECT_EQ(obtido, ler(esperado_nome));
}

void ordenar(std::vector<Passo>& passos) {
  std::stable_sort(passos.begin(), passos.end(), [](const Passo& a, const Passo& b) { return a.ordem < b.ordem; });
}

struct ArtigosTrilha : ::testing::Test {
  base::Enderecos enderecos;
  void SetUp() override { enderecos.definir(base::Endereco::wikidata, "http://127.0.0.1:9"); }
};

TEST_F(ArtigosTrilha, Pessoa) {
  const std::string url = "http://127.0.0.1:9/wiki/Marta_Quel%C3%BAcia_Andrade";
  const std::string extrato = ler("pessoa.txt");
  ASSERT_GT(extrato.size(), 30000u);
  const std::vector<SecaoDoArtigo> secoes = trilha_secoes_do_artigo(extrato);
  const MapaRotulos rotulos = {{"Q9001", {"Vila Serena", ""}},
                               {"Q9002", {"Porto Claro", ""}},
                               {"Q9003", {"Remo Azul", "clube fictício de natação"}},
                               {"Q9004", {"Ênio Brisa", "fotógrafo fictício"}},
                               {"Q9005", {"Prêmio Farol", ""}}};
  std::vector<Passo> passos =
      trilha_fatos_wikidata(enderecos, "Q9000", nlohmann::ordered_json::parse(ler("pessoa_afirmacoes.json")), rotulos);
  trilha_marcadores(passos, trilha_itens_da_busca(secoes, "Q9000", url));
  ordenar(passos);
  trilha_atribuir_secoes(passos, secoes, url);
  trilha_frases_do_assunto(passos, secoes, url, FrasesSensiveis::deixar_de_fora);
  conferir("pessoa.esperado.jsonl", passos);
}

TEST_F(ArtigosTrilha, Processo) {
  const std::string url = "http://127.0.0.1:9/wiki/Germina%C3%A7%C3%A3o_lunar";
  const std::string extrato = ler("processo.txt");
  ASSERT_GT(extrato.size(), 30000u);
  const std::vector<SecaoDoArtigo> secoes = trilha_secoes_do_artigo(extrato);
  std::vector<Passo> passos = trilha_etapas_das_secoes(secoes, "wp:Germinação lunar", url);
  trilha_marcadores(passos, trilha_itens_da_busca(secoes, "wp:Germinação lunar", url));
  trilha_atribuir_secoes(passos, secoes, url);
  trilha_frases_do_assunto(passos, secoes, url, FrasesSensiveis::manter);
  conferir("processo.esperado.jsonl", passos);
}

}  // namespace
}  // namespace qel::trilha
