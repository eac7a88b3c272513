#pragma once
// What a tab's captured image says: its colours along the top and left edges (the shell paints its bar and rail
// with them) and a small preview of it. Pure functions of the PNG bytes, run on the blocking pool.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::cor_site {

using Amostra = std::array<std::uint8_t, 3>;  // red, green, blue

struct CorSite {
    Amostra topo{};
    Amostra lado{};
    friend bool operator==(const CorSite&, const CorSite&) = default;
};

// Below this size on either side an image has no site colours.
inline constexpr std::uint32_t kMinLado = 20;
// Lists up to this long are sorted by insertion for the median.
inline constexpr std::size_t kInsercaoAte = 20;
inline constexpr std::uint32_t kLarguraPrevia = 360;

// The median of the top band and of the left band of the capture; nothing for an image that does not decode as
// 8-bit RGB or RGBA, or is smaller than kMinLado on a side.
[[nodiscard]] std::optional<CorSite> cor_site_calcular(std::string_view png);
// Channel by channel: the value at position ⌊n ÷ 2⌋ once the list is ordered by that channel. Reorders the list.
[[nodiscard]] std::optional<Amostra> cor_site_mediana(std::vector<Amostra>& amostras);
// Ascending by one channel (0 red, 1 green, 2 blue), by insertion.
void cor_site_ordenar_insercao(std::vector<Amostra>& amostras, int canal);
// {"topo":[r,g,b],"lado":[r,g,b]}, compact.
[[nodiscard]] std::string cor_site_json(const CorSite& cor);

// The samples the two bands take, in order (exposed for tests and benchmarks).
struct Bandas {
    std::vector<Amostra> topo, lado;
};
struct Imagem;
[[nodiscard]] Bandas cor_site_amostrar(const Imagem& imagem);

// The capture at most `largura_maxima` wide, RGB, as "data:image/png;base64,…"; nothing when it does not
// decode as 8-bit RGB or RGBA, has a zero side, or cannot be encoded.
[[nodiscard]] std::optional<std::string> aba_foto_reduzir(std::string_view png, std::uint32_t largura_maxima);
// The reduction's pixels: D × F RGB from the source (exposed for tests and benchmarks).
[[nodiscard]] std::vector<std::uint8_t> reduzir_pixels(const Imagem& imagem, std::uint32_t largura, std::uint32_t altura);
// Output size for a source W × H and the maximum width M: D = min(W, M), F = max(1, ⌊H × D ÷ W⌋).
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> previa_tamanho(std::uint32_t w, std::uint32_t h, std::uint32_t maximo);

}  // namespace qel::cor_site
