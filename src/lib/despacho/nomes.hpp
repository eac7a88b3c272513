#pragma once
// The application's command names and their modes: the protocol between the pages and the back end.
// Every other name is unknown.
#include <cstddef>
#include <optional>
#include <string_view>

namespace qel::despacho {

enum class Modo { sincrono, assincrono };

struct NomeComando {
    std::string_view nome;
    Modo modo;
};

inline constexpr std::size_t kNumComandos = 119;

// Exact, byte-for-byte match: no folding, no trimming, no prefixes. Allocates nothing; a length that no
// command has is refused without comparing bytes. Answers the command's index in comandos().
[[nodiscard]] std::optional<std::size_t> comando_indice(std::string_view nome) noexcept;

// The table, in index order.
[[nodiscard]] const NomeComando& comando(std::size_t indice) noexcept;

}  // namespace qel::despacho
