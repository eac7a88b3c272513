#pragma once
// The icon of a shortcut's site: atalho_icone finds the icon a page declares (or the favicon service's, or the
// site's /favicon.ico) and answers it as a data URL; atalhos_baixar_icone fills the menu's icon map with the
// service's small PNGs for shortcuts that brought none.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Enderecos;
class Relogio;
}

namespace qel::atalhos {

class EstadoAtalhos;

inline constexpr std::string_view kAgenteDesktop =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36";
inline constexpr std::chrono::seconds kTempoIcone{8};
inline constexpr std::chrono::seconds kTempoBaixarIcone{6};
inline constexpr std::chrono::milliseconds kPausaBaixarIcone{400};
inline constexpr std::size_t kCandidatosTentados = 6;
inline constexpr std::size_t kIconeMinimo = 32;
inline constexpr std::size_t kIconeMaximo = 1500000;  // cut off while it streams in
inline constexpr std::string_view kErroSemIcone = "o site não declara ícone";

struct CandidatoIcone {
    std::int32_t prioridade = 0;
    std::string url;
    bool da_pagina = false;  // taken from the page's HTML: fetched through the internal-address guard
    friend bool operator==(const CandidatoIcone&, const CandidatoIcone&) = default;
};

// The link candidates of a page's text, in document order, resolved against `base`.
[[nodiscard]] std::vector<CandidatoIcone> atalhos_candidatos_links(std::string_view html, std::string_view base);

// The favicon service's address (its origin from `enderecos`) for a host (percent-encoded) at a size.
[[nodiscard]] std::string atalhos_url_servico(const base::Enderecos& enderecos, std::string_view host, int tamanho);

// The whole ordered list atalho_icone tries: links and the service sorted by priority, then /favicon.ico.
[[nodiscard]] std::vector<CandidatoIcone> atalhos_candidatos(const base::Enderecos& enderecos, std::string_view html,
                                                             std::string_view base);

// atalho_icone's body (blocking).
[[nodiscard]] std::expected<std::string, std::string> atalho_icone(const base::Enderecos& enderecos, const std::string& endereco);

// atalhos_baixar_icone's body (blocking; waits on the clock between requests).
void atalhos_baixar_icone(EstadoAtalhos& estado, base::Relogio& relogio, const base::Enderecos& enderecos,
                          const std::vector<std::string>& dominios);

}  // namespace qel::atalhos
