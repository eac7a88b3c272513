/*
 * Checks the table of service base addresses: its defaults, single replacements, loading from a
 * JSON file, and the start from an environment variable. Each Enderecos object holds its own
 * entries, so most tests build a fresh one and compare it with endereco_padrao. A file is taken
 * whole or not at all, and the tests look for traces of half-applied ones. The environment tests
 * also capture the log, to count the lines that mention the variable.
 */
#include "base/enderecos.hpp"
#include "../comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "base/log.hpp"

namespace base {
namespace {

// The folder has to be declared before pasta, which is initialised from it. The test framework
// builds a new fixture for each test, so no file passes from one to another.
struct TabelaEnderecos : ::testing::Test {
  qel::testes::PastaTemporaria temporaria{"qel-enderecos"};
  std::filesystem::path pasta = temporaria.caminho();
  // Each call overwrites the same enderecos.json, and the temporary stream closes it before the
  // path is returned.
  std::string arquivo(const std::string& conteudo) {
    const auto p = pasta / "enderecos.json";
    std::ofstream(p) << conteudo;
    return p.string();
  }
};

TEST_F(TabelaEnderecos, PadroesDeProducaoSaoHttps) {
  const Enderecos t;
  // Walking the enum by index covers an address added later, as long as the values run from 0 to
  // kTotalEnderecos - 1.
  for (std::size_t i = 0; i < kTotalEnderecos; ++i) {
    const auto e = static_cast<Endereco>(i);
    SCOPED_TRACE(std::string(endereco_nome(e)));
    EXPECT_EQ(t.endereco(e), endereco_padrao(e));
    // This one entry is exempt from the https check, but not from the rule below against a final
    // slash.
    if (e != Endereco::registro_dominios_br) {
      EXPECT_TRUE(t.endereco(e).starts_with("https://"));
    }
    EXPECT_FALSE(t.endereco(e).ends_with("/"));
  }
}

TEST_F(TabelaEnderecos, DefinirTrocaSoAquelaTabela) {
  Enderecos a;
  // The final slash is dropped when the entry is stored, so a path that starts with a slash can be
  // appended directly.
  a.definir(Endereco::cambio, "http://127.0.0.1:9/");
  EXPECT_EQ(a.endereco(Endereco::cambio), "http://127.0.0.1:9");
  EXPECT_EQ(a.endereco(Endereco::previsao), endereco_padrao(Endereco::previsao));
  // Another table, and a copy changed afterwards, keep their own entries.
  const Enderecos b;
  // The copy is changed after it is made; a entry still reading port 9 afterwards shows that the
  // two share no storage.
  Enderecos c = a;
  c.definir(Endereco::cambio, "http://127.0.0.1:8");
  EXPECT_EQ(b.endereco(Endereco::cambio), endereco_padrao(Endereco::cambio));
  EXPECT_EQ(a.endereco(Endereco::cambio), "http://127.0.0.1:9");
  EXPECT_EQ(c.endereco(Endereco::cambio), "http://127.0.0.1:8");
}

TEST_F(TabelaEnderecos, AgenteDoSiteSegueATabela) {
  Enderecos t;
  EXPECT_EQ(agente_usuario_site(t), "QelBrowser/1.0 (+https://qel.com.br)");
  // The product address is replaced after a first agent string was built, so a string kept from
  // the first call would fail here.
  t.definir(Endereco::site_produto, "https://qel.exemplo/");
  EXPECT_EQ(agente_usuario_site(t), "QelBrowser/1.0 (+https://qel.exemplo)");
}

TEST_F(TabelaEnderecos, ArquivoDeTeste) {
  Enderecos t;
  ASSERT_TRUE(t.carregar_arquivo(arquivo(R"({"cambio":"http://127.0.0.1:1","previsao":"http://127.0.0.1:2"})")));
  EXPECT_EQ(t.endereco(Endereco::cambio), "http://127.0.0.1:1");
  EXPECT_EQ(t.endereco(Endereco::previsao), "http://127.0.0.1:2");
}

TEST_F(TabelaEnderecos, EstrelaCobreOQueOArquivoNaoNomeia) {
  Enderecos t;
  ASSERT_TRUE(t.carregar_arquivo(arquivo(R"({"*":"http://127.0.0.1:9/","cambio":"http://127.0.0.1:1"})")));
  EXPECT_EQ(t.endereco(Endereco::cambio), "http://127.0.0.1:1");
  EXPECT_EQ(t.endereco(Endereco::lista_bloqueio), "http://127.0.0.1:9");
  EXPECT_EQ(t.endereco(Endereco::registro_traducao), "http://127.0.0.1:9");
  // The star leaves this entry out: it keeps its default although the file does not name it.
  EXPECT_EQ(t.endereco(Endereco::registro_dominios_br), endereco_padrao(Endereco::registro_dominios_br));
}

TEST_F(TabelaEnderecos, ArquivoComFalhaNaoMudaNada) {
  struct Caso {
    const char* nome;
    const char* conteudo;
  };
  // The first and last cases also carry a valid "cambio", so a loader that stored entries while
  // still checking the rest would be caught by the comparison below.
  const Caso casos[] = {
      {"chave desconhecida", R"({"cambio":"http://127.0.0.1:1","cambioo":"http://127.0.0.1:2"})"},
      {"valor nao http", R"({"cambio":"file:///tmp/x"})"},
      {"valor nao texto", R"({"cambio":1})"},
      {"json quebrado", R"({"cambio":)"},
      {"nao e objeto", R"(["cambio"])"},
      {"estrela nao http", R"({"cambio":"http://127.0.0.1:1","*":"ftp://127.0.0.1"})"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Enderecos t;
    // Set to something other than the default, so that a failed load which resets the table shows
    // up as well as one that changes it.
    t.definir(Endereco::previsao, "http://127.0.0.1:5");
    EXPECT_FALSE(t.carregar_arquivo(arquivo(c.conteudo)));
    EXPECT_EQ(t.endereco(Endereco::cambio), endereco_padrao(Endereco::cambio));
    EXPECT_EQ(t.endereco(Endereco::previsao), "http://127.0.0.1:5");  // what it held stays
  }
  Enderecos t;
  EXPECT_FALSE(t.carregar_arquivo((pasta / "nao-existe.json").string()));
}

// The variable a host's table starts from: applied when the file is good, ignored as a whole (one log line) when
// it is not, and absent or empty means the defaults.
struct DoAmbiente : TabelaEnderecos {
  // Empty optional means the variable was not set at all, which TearDown restores differently from
  // a variable set to an empty text.
  std::optional<std::string> antes;
  std::mutex trava;
  std::vector<std::string> linhas;
  void SetUp() override {
    if (const char* v = std::getenv("QEL_TESTE_ENDERECOS")) antes = v;
    // The callback keeps a pointer to this fixture, so TearDown has to remove it before the
    // fixture is destroyed. It takes the lock because avisos reads the same vector.
    log_capturar([this](std::string_view l) {
      std::lock_guard g(trava);
      // Lines that do not name the variable are left out, so unrelated logging cannot change the
      // count.
      if (l.find("QEL_TESTE_ENDERECOS") != std::string_view::npos) linhas.emplace_back(l);
    });
  }
  void TearDown() override {
    log_capturar(nullptr);
    if (antes) ::setenv("QEL_TESTE_ENDERECOS", antes->c_str(), 1);
    else ::unsetenv("QEL_TESTE_ENDERECOS");
  }
  std::size_t avisos() {
    std::lock_guard g(trava);
    return linhas.size();
  }
};

TEST_F(DoAmbiente, ArquivoBomEAplicado) {
  ::setenv("QEL_TESTE_ENDERECOS", arquivo(R"({"*":"http://127.0.0.1:9","cambio":"http://127.0.0.1:1/"})").c_str(), 1);
  // The variable is read in this call, so it has to be set beforehand.
  const Enderecos t = Enderecos::do_ambiente();
  EXPECT_EQ(t.endereco(Endereco::cambio), "http://127.0.0.1:1");
  EXPECT_EQ(t.endereco(Endereco::wikidata), "http://127.0.0.1:9");
  EXPECT_EQ(avisos(), 0u);
}

TEST_F(DoAmbiente, ArquivoRuimEIgnoradoComUmaLinha) {
  ::setenv("QEL_TESTE_ENDERECOS", arquivo(R"({"*":"http://127.0.0.1:9","cambioo":"http://127.0.0.1:1"})").c_str(), 1);
  const Enderecos t = Enderecos::do_ambiente();
  for (std::size_t i = 0; i < kTotalEnderecos; ++i) {
    const auto e = static_cast<Endereco>(i);
    SCOPED_TRACE(std::string(endereco_nome(e)));
    EXPECT_EQ(t.endereco(e), endereco_padrao(e));  // not half-applied: "*" did not take either
  }
  // One line for the whole file, not one per entry that fell back to its default.
  EXPECT_EQ(avisos(), 1u);
}

TEST_F(DoAmbiente, SemVariavelOsPadroes) {
  // The cast gives both elements the type const char*; a bare nullptr beside a string literal
  // would leave the list without a common type to deduce.
  for (const char* valor : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(valor ? "vazia" : "ausente");
    if (valor) ::setenv("QEL_TESTE_ENDERECOS", valor, 1);
    else ::unsetenv("QEL_TESTE_ENDERECOS");
    EXPECT_EQ(Enderecos::do_ambiente().endereco(Endereco::cambio), endereco_padrao(Endereco::cambio));
  }
  EXPECT_EQ(avisos(), 0u);
}

}  // namespace
}  // namespace base
