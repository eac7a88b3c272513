// The application's JSON reader over arbitrary bytes, beside the library's own parser: whatever json_ler accepts,
// the library reads to the same tree with its keys in the same order (json_ler builds objects its own way), and
// writing it back reads again to the same tree.
#include "base/json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
    const std::string_view texto(reinterpret_cast<const char*>(dados), n);
    const auto lido = base::json_ler(texto);
    if (!lido) {
        if (lido.error().empty()) std::abort();
        return 0;
    }
    // The library's parser, where json_ler reads the text as it stands (it rewrites lone surrogate escapes).
    if (texto.find("\\u") == std::string_view::npos) {
        base::Json esperado;
        try {
            esperado = base::Json::parse(texto);
        } catch (...) {
            std::abort();  // json_ler accepted what the library refuses
        }
        if (esperado != *lido || base::json_texto(esperado) != base::json_texto(*lido)) std::abort();
    }
    const auto de_novo = base::json_ler(base::json_texto(*lido));
    if (!de_novo || *de_novo != *lido) std::abort();
    return 0;
}
