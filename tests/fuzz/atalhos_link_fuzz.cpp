// Arbitrary bytes as a page's markup: every attribute value read is a piece of the tag it came from, every icon
// candidate is an absolute http(s) address, and the image-type test never reads past the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "atalhos/icone.hpp"
#include "atalhos/link.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::atalhos;
  const std::string_view html(reinterpret_cast<const char*>(dados), tamanho);
  for (std::string_view nome : {"rel", "href", "sizes", "type"}) {
    if (const auto v = atalhos_ler_link(html, nome)) verificar(html.find(*v) != std::string_view::npos);
  }
  for (const auto& c : atalhos_candidatos_links(html, "https://s.exemplo/p/q")) {
    verificar(c.url.starts_with("http://") || c.url.starts_with("https://"));
    verificar(c.da_pagina);
    verificar(c.prioridade >= 0);
  }
  (void)icone_tipo_mime(html);
  return 0;
}
