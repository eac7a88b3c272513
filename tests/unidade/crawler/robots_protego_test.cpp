// Our robots.txt rules against an independent RFC 9309 parser: generated files and paths, every answer compared.
// The generator keeps to what both parsers read the same way by design; where the other parser departs from the
// RFC on purpose (an "index.html" rule also allowing its folder, user-agent values matched as substrings,
// typo'd keys, records without a colon, percent-encoded reserved characters read as their literal, and an empty
// query "/x?" read as "/x") or otherwise (a record that is not a rule, such as Sitemap or Crawl-delay, ends its
// run of user-agent lines), the cases stay out of the generated set; robots_test.cpp has them.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>

#include "crawler/robots.hpp"
#include "tests/comum/caminhos.hpp"

extern char** environ;

namespace qel::crawler {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string escolher(std::mt19937& g, std::initializer_list<const char*> opcoes) {
  std::uniform_int_distribution<std::size_t> d(0, opcoes.size() - 1);
  return *(opcoes.begin() + d(g));
}

int sorteio(std::mt19937& g, int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(g); }

std::string sem_barras_duplas(std::string s) {
  for (std::size_t i; (i = s.find("//")) != std::string::npos;) s.erase(i, 1);
  return s;
}

// Path pieces: plain names, unreserved characters written encoded, UTF-8 and dots; a query now and then.
std::string gerar_caminho(std::mt19937& g) {
  std::string c = "/";
  const int partes = sorteio(g, 0, 4);
  for (int i = 0; i < partes; ++i) {
    c += escolher(g, {"a", "b", "ab", "pasta", "x.gif", "x.html", "%61", "%7E", "ção", "%c3%a7", "-", "_", "~", "."});
    if (sorteio(g, 0, 2) == 0) c += "/";
  }
  if (sorteio(g, 0, 4) == 0) c += escolher(g, {"?q=1", "?a=b&c", "?x", "?q=ab"});
  return sem_barras_duplas(c);
}

std::string gerar_padrao(std::mt19937& g) {
  std::string p = sorteio(g, 0, 5) == 0 ? "" : "/";
  const int partes = sorteio(g, 0, 3);
  for (int i = 0; i < partes; ++i) {
    p += escolher(g, {"a", "b", "ab", "pasta", ".gif", ".html", "*", "%61", "ção", "-", "x", "/"});
  }
  if (sorteio(g, 0, 5) == 0) p += "?q=";
  if (sorteio(g, 0, 4) == 0) p += "$";
  return sem_barras_duplas(p.empty() ? "/" : p);
}

std::string gerar_robots(std::mt19937& g) {
  std::string r;
  const char* fim = sorteio(g, 0, 3) == 0 ? "\r\n" : "\n";
  const int grupos = sorteio(g, 1, 3);
  for (int i = 0; i < grupos; ++i) {
    const int agentes = sorteio(g, 1, 2);
    for (int a = 0; a < agentes; ++a) {
      r += escolher(g, {"User-agent", "user-agent", "USER-AGENT"}) + ": " +
           escolher(g, {"*", "QelBrowser", "qelbrowser", "OutroRobo"}) + fim;
    }
    const int regras = sorteio(g, 0, 6);
    for (int k = 0; k < regras; ++k) {
      r += escolher(g, {"Allow", "Disallow", "disallow", "allow"}) + ": " + gerar_padrao(g);
      if (sorteio(g, 0, 6) == 0) r += " # comentário";
      r += fim;
    }
    if (sorteio(g, 0, 2) == 0) r += fim;
  }
  return r;
}

int rodar(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int estado = 0;
  if (waitpid(pid, &estado, 0) != pid) return -1;
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(RobotsDiferencial, ConcordaComOutroLeitorDaNorma) {
  ASSERT_TRUE(std::filesystem::exists(kPython)) << "python3 do Debian (scripts/dependencias)";
  std::string modelo = (std::filesystem::path(testing::TempDir()) / "robots-XXXXXX").string();
  ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
  const std::filesystem::path pasta = modelo;
  const auto entrada = pasta / "casos.jsonl";
  const auto saida = pasta / "respostas.jsonl";

  std::mt19937 g(20261215);
  struct Caso {
    std::string robots;
    std::vector<std::string> caminhos;
  };
  std::vector<Caso> casos;
  {
    std::ofstream f(entrada);
    for (int i = 0; i < 1500; ++i) {
      Caso c{gerar_robots(g), {}};
      for (int k = 0; k < 8; ++k) c.caminhos.push_back(gerar_caminho(g));
      f << nlohmann::json{{"robots", c.robots}, {"agente", "QelBrowser"}, {"caminhos", c.caminhos}}.dump() << "\n";
      casos.push_back(std::move(c));
    }
  }
  const std::string roteiro = ::qel::testes::fonte() + "/tests/unidade/crawler/robots_protego.py";
  ASSERT_EQ(rodar({kPython, roteiro, entrada.string(), saida.string()}), 0) << "python3-protego (scripts/dependencias)";

  std::ifstream f(saida);
  std::string linha;
  std::size_t i = 0;
  int diferencas = 0;
  while (std::getline(f, linha) && i < casos.size()) {
    const auto respostas = nlohmann::json::parse(linha);
    const Robots nossos = Robots::analisar(casos[i].robots);
    for (std::size_t k = 0; k < casos[i].caminhos.size(); ++k) {
      const bool nosso = nossos.permite(casos[i].caminhos[k]);
      if (nosso != respostas.at(k).get<bool>() && ++diferencas <= 10) {
        ADD_FAILURE() << "caminho " << casos[i].caminhos[k] << ": nós " << nosso << ", o outro "
                      << respostas.at(k).get<bool>() << "\n" << casos[i].robots;
      }
    }
    ++i;
  }
  EXPECT_EQ(i, casos.size());
  EXPECT_EQ(diferencas, 0);
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace qel::crawler
