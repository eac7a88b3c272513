// Arbitrary bytes as a page: the nesting bound only drops markup, never adds any, and every link read is an
// absolute http(s) address without a fragment, at most kMaxLinksPorPagina of them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/aninhamento.hpp"
#include "crawler/links.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::crawler;
  const std::string_view html(reinterpret_cast<const char*>(dados), tamanho);
  verificar(crawler_limitar_aninhamento(html).size() <= html.size());
  const auto links = crawler_extrair_links(html, "http://s.exemplo/p/q");
  verificar(links.size() <= kMaxLinksPorPagina);
  for (const auto& l : links) {
    verificar(l.texto.starts_with("http://") || l.texto.starts_with("https://"));
    verificar(l.texto.find('#') == std::string::npos);
    verificar(l.caminho.starts_with('/'));
    verificar(!l.partes.host.empty());
  }
  return 0;
}
