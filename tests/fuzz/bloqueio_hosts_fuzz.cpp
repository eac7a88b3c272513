// Arbitrary bytes as a hosts list, and as a mapped set file. Every name read holds a ".", no ASCII capital, no
// blank and is no bare loopback or null address; the set's mapped form opens and finds each of its names; any
// bytes handed to the mapped reader are refused or read within bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bloqueio/conjunto_mapeado.hpp"
#include "bloqueio/decidir.hpp"
#include "bloqueio/hosts.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::bloqueio;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  Conjunto c;
  bloqueio_ler_hosts(texto, c);
  std::vector<std::string_view> nomes(c.begin(), c.end());
  for (auto n : nomes) {
    verificar(n.find('.') != std::string_view::npos);
    verificar(n != "0.0.0.0" && n != "127.0.0.1");
    verificar(std::none_of(n.begin(), n.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }));
  }
  std::sort(nomes.begin(), nomes.end());
  const std::string arquivo = conjunto_codificar(nomes);
  const auto m = ConjuntoMapeado::abrir(arquivo);
  verificar(m.has_value() && m->tamanho() == nomes.size());
  for (auto n : nomes) verificar(m->contem(n));
  if (const auto bruto = ConjuntoMapeado::abrir(texto)) {
    for (std::uint32_t i = 0; i < bruto->tamanho(); ++i) verificar(bruto->contem(bruto->nome(i)));
  }
  // The decision over the read set, for each line taken as an address.
  const auto contem = [&c](std::string_view d) { return c.find(d) != c.end(); };
  (void)bloqueio_bloqueado(texto, "pagina.exemplo", contem);
  if (const auto h = bloqueio_host_da_url(texto)) verificar(!h->empty());
  return 0;
}
