// Arbitrary bytes as the head of a web page: the meta prescan never faults and names a label the decoder knows or
// nothing, and the page decoded as HTML is always valid UTF-8.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/http.hpp"

namespace {
void verificar(bool ok) {
  if (!ok) std::abort();
}

bool utf8_valido(std::string_view s) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(b, i, n, c);
    if (c < 0) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  const std::string rotulo = base::http_charset_meta(bytes);
  verificar(rotulo.size() <= bytes.size());
  for (const char c : rotulo) verificar(!(c >= 'A' && c <= 'Z'));
  base::RespostaHttp r;
  r.cabecalhos = {{"content-type", "text/html"}};
  r.corpo = std::string(bytes);
  verificar(utf8_valido(base::http_texto(r, base::SemCharset::html)));
  return 0;
}
