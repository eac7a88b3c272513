// The downloads.json reader over arbitrary bytes: it never reads outside the text, and whatever it accepts writes
// back to a text it reads as the same list.
#include "downloads/arquivo.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), n);
    const auto lido = qel::downloads::arquivo_ler(texto);
    if (!lido) return 0;
    const auto de_novo = qel::downloads::arquivo_ler(qel::downloads::arquivo_escrever(*lido));
    if (!de_novo || *de_novo != *lido) std::abort();
    return 0;
}
