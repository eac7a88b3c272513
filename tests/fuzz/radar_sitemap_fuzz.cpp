// Arbitrary bytes as a news sitemap and as dates: the scanners never fault, every headline they keep has an
// address that begins with "http", a title, a domain without "www." and a date inside the window.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radar/sitemap.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace qel::radar;
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  constexpr std::int64_t kAgora = 1'797'292'800;
  for (const Noticia& n : radar_sitemap_itens(texto, "www.exemplo.com", kAgora)) {
    verificar(n.url.size() >= 4 && n.url.starts_with("http"));
    verificar(!n.titulo.empty());
    verificar(n.dominio == "exemplo.com");
    verificar(n.publicada >= kAgora - kJanelaSegundos);
  }
  (void)radar_ler_data(texto);
  for (std::size_t i = 0; i + 10 <= texto.size() && i < 64; ++i) (void)radar_ler_data(texto.substr(i, 25));
  for (const std::string_view b : radar_blocos(texto, "sitemap")) (void)radar_texto_da_tag(b, "loc");
  return 0;
}
