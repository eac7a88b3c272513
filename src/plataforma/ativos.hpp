#pragma once
// The embedded front-end assets, generated at build time from frontend/ (see scripts/gerar_ativos.cpp).
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct BrotliDecoderStateStruct;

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

// An asset's bytes a piece at a time, decompressed as they are asked for: a page is served without ever being
// held whole (the office editors' bundles are 6 to 13 MB each, asked for at every opening of a document).
class LeitorAtivo {
public:
    explicit LeitorAtivo(const Ativo& ativo) noexcept;
    ~LeitorAtivo();
    LeitorAtivo(const LeitorAtivo&) = delete;
    LeitorAtivo& operator=(const LeitorAtivo&) = delete;
    // Fills `destino` with up to its size of the next bytes; 0 once every byte was read. An error for a damaged
    // table (bytes that do not decompress, or decompress to another length than the table says).
    [[nodiscard]] std::expected<std::size_t, std::string> ler(std::span<char> destino);
    [[nodiscard]] std::size_t tamanho() const noexcept { return m_ativo.tamanho_original; }

private:
    Ativo m_ativo;
    BrotliDecoderStateStruct* m_estado = nullptr;
    std::size_t m_consumido = 0;  // of the compressed bytes
    std::size_t m_entregue = 0;
    bool m_fim = false;
};

// Every path in the table, in order (tests and the tool that lists them).
[[nodiscard]] std::size_t ativos_quantos() noexcept;
[[nodiscard]] std::string_view ativo_caminho(std::size_t i) noexcept;

}  // namespace plataforma
