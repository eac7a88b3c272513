#pragma once
// The page-message protocol of site tabs: a text with a "qel-" prefix naming its kind. This reads one message
// into what the host does with it; nothing here acts. Every field is read strictly: the scroll position is a
// signed 64-bit decimal (anything else is 0), the depth request's number an unsigned 32-bit decimal (anything
// else drops the request).
#include <cstdint>
#include <string_view>

namespace qel::abas {

struct MensagemAba {
    enum class Tipo {
        nenhuma,  // unknown kind (among them "qel-teste:"): only the test log sees it
        dados,    // `evento` with {rotulo, dados: texto}
        fase,     // `evento` with {rotulo, fase: texto}
        pintou,   // "qel-pintou": the test-log mark, then aba-pronta with fase "pintou"
        rolagem,  // aba-rolou with {rotulo, desce, y}
        tres_d,   // a depth request: `numero` and the image address in `texto`
        tres_d_fotos,  // "qel-3d-fotos:1" (the page shows a 3D photo now) or "qel-3d-fotos:0" (none): `numero`
        office,   // the office bridge's request, the rest in `texto`
        fechar,   // an office page's word on a close it was asked about, in `texto`
    };
    Tipo tipo = Tipo::nenhuma;
    std::string_view evento;
    std::string_view texto;  // a view into the message
    bool desce = false;
    std::int64_t y = 0;
    std::uint32_t numero = 0;
};

[[nodiscard]] MensagemAba mensagem_analisar(std::string_view mensagem) noexcept;

// A signed 64-bit decimal with an optional sign, digits only; none otherwise.
[[nodiscard]] bool ler_i64(std::string_view s, std::int64_t& valor) noexcept;
// An unsigned 32-bit decimal with an optional leading "+", digits only.
[[nodiscard]] bool ler_u32(std::string_view s, std::uint32_t& valor) noexcept;

}  // namespace qel::abas
