#pragma once
// The embedded front-end assets, generated at build time from frontend/ (see scripts/gerar_ativos.cpp).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

namespace detail {
struct AtivoBruto {
    const char* caminho;
    const char* mime;
    std::size_t deslocamento;
    std::size_t tamanho_comprimido;
    std::size_t tamanho_original;
};
extern const AtivoBruto kAtivos[];
extern const std::size_t kNumAtivos;
extern const unsigned char* const kBlob;
}  // namespace detail

struct Ativo {
    std::string_view caminho;
    std::string_view mime;
    std::string_view comprimido;  // brotli
    std::size_t tamanho_original = 0;
};

// Looks a path up ("index.html", "office/app.js"); a leading '/' is ignored. Allocates nothing.
[[nodiscard]] std::optional<Ativo> ativo_procurar(std::string_view caminho) noexcept;

// The asset's bytes, decompressed; nullopt only if the table is damaged (a build fault).
[[nodiscard]] std::optional<std::string> ativo_bytes(const Ativo& ativo);

// Every path in the table, in order (tests and the tool that lists them).
[[nodiscard]] std::size_t ativos_quantos() noexcept;
[[nodiscard]] std::string_view ativo_caminho(std::size_t i) noexcept;

}  // namespace plataforma
