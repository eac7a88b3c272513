// Arbitrary bytes through the page text of the local index: the scan, with its comments and word-separating
// blocks, and the reference decoder. None may fault, the scan never gives more bytes than the page had (every tag
// that leaves a blank is at least three bytes long) and decoding never lengthens a text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crawler/pagina.hpp"
#include "crawler/texto.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view html(reinterpret_cast<const char*>(dados), tamanho);
  verificar(qel::crawler::crawler_texto_cru(html).size() <= html.size());
  verificar(qel::crawler::crawler_texto_visivel(html).size() <= html.size());
  verificar(qel::crawler::crawler_decodificar_entidades(html).size() <= html.size());
  return 0;
}
