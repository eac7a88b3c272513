// The page-message parser over arbitrary bytes: it must never read outside the message, and whatever it
// returns must be a view into the message.
#include "abas/analisar.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view m(reinterpret_cast<const char*>(dados), n);
    const auto r = qel::abas::mensagem_analisar(m);
    if (!r.texto.empty() && (r.texto.data() < m.data() || r.texto.data() + r.texto.size() > m.data() + m.size())) std::abort();
    std::int64_t y = 0;
    std::uint32_t u = 0;
    (void)qel::abas::ler_i64(m, y);
    (void)qel::abas::ler_u32(m, u);
    return 0;
}
