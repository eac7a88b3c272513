// Arbitrary bytes as a robots.txt and as paths: parsing and matching never fault, "/robots.txt" stays allowed, the
// normal form is stable, and every rule kept is a normalised path pattern.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/robots.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::crawler;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const Robots robots = Robots::analisar(texto);
  verificar(robots.permite("/robots.txt"));
  for (const RegraRobots& r : robots.regras()) {
    verificar(r.padrao.starts_with('/'));
    verificar(robots_normalizar(r.padrao) == r.padrao);
  }
  if (const auto atraso = robots.atraso()) verificar(atraso->count() >= 0);
  // The same bytes as paths: whole, and cut at every line.
  (void)robots.permite(texto);
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t fim = texto.find('\n', i);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view caminho = texto.substr(i, fim - i);
    const std::string normal = robots_normalizar(caminho);
    verificar(robots_normalizar(normal) == normal);
    (void)robots.permite(caminho);
    (void)robots_casa(caminho, normal);
    i = fim + 1;
  }
  return 0;
}
