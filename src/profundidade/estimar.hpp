#pragma once
// The pieces of an estimate that do not need the network, for tests and benchmarks: preparing the two images
// from the decoded photo, the network's input, and turning the network's output into the map.
#include "profundidade/imagem.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qel::profundidade {

inline constexpr std::uint32_t kLadoFoto = 1600;
inline constexpr std::uint32_t kLadoRede = 392;
inline constexpr std::uint32_t kLadoMapa = 512;
inline constexpr std::size_t kValoresRede = std::size_t(kLadoRede) * kLadoRede;  // 153,664
inline constexpr int kQualidadeJpeg = 92;
// A pixel with less alpha than this makes the photo unusable (the parallax would show what is behind it).
inline constexpr std::uint8_t kAlfaMinimo = 245;
inline constexpr float kFaixaMinima = 1e-6f;
inline constexpr std::string_view kErroTransparente = "imagem transparente";

struct Tamanho {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    friend bool operator==(const Tamanho&, const Tamanho&) = default;
};

// The photo's size: fitted into 1600 × 1600 keeping the aspect ratio, enlarging too; each side rounded, at least 1.
[[nodiscard]] Tamanho tamanho_foto(std::uint32_t largura, std::uint32_t altura);
// The map's size: at most 512 on the longer side of the photo, never enlarged.
[[nodiscard]] Tamanho tamanho_mapa(std::uint32_t largura, std::uint32_t altura);

// The photo in RGB, fitted (refused with kErroTransparente when any pixel of the fitted photo has alpha < 245).
[[nodiscard]] std::expected<Imagem, std::string> foto_preparar(const Imagem& decodificada);
// The network's input: the original squeezed to 392 × 392 in RGB, each value (v ÷ 255 − mean) ÷ std in planes
// R, G, B.
[[nodiscard]] std::vector<float> entrada_rede(const Imagem& decodificada);
// Both at once: the network's input on a second thread while this one fits the photo (they read the same
// decoded image and nothing else).
struct Preparadas {
    std::expected<Imagem, std::string> foto;
    std::vector<float> entrada;
};
[[nodiscard]] Preparadas imagens_preparar(const Imagem& decodificada);
// The output quantised over its finite range (NaN ignored; a range not above 1e-6 counts as 1e-6) into a
// 392 × 392 gray image.
[[nodiscard]] Imagem mapa_quantizar(std::span<const float> valores);

}  // namespace qel::profundidade
