#pragma once
// The answer of one depth estimate, as the pages receive it (the shell page from `profundidade_imagem`, the site
// tabs through window.__qel3dResposta).
#include <cstdint>
#include <string>

namespace qel::profundidade {

struct ResultadoProfundidade {
    std::string foto;           // standard base64 (with padding) of the photo as a JPEG, fitted into 1600 × 1600
    std::string mapa;           // standard base64 of the 8-bit grayscale depth map as a PNG, at most 512 on its longer side
    std::uint32_t largura = 0;  // of the photo
    std::uint32_t altura = 0;
    std::uint64_t ms = 0;  // the estimate alone, decoding to encoding (not the fetch nor a model download)
};

// Compact JSON with the keys in the order foto, mapa, largura, altura, ms.
[[nodiscard]] std::string resultado_profundidade_json(const ResultadoProfundidade& r);

}  // namespace qel::profundidade
