#pragma once
// The freeze log `travadas.log` in the data folder: tab-separated UTF-8, one record per line ending in LF, each
// beginning with a time in milliseconds since 1970. The page reports its freezes here, start-up and show
// timings go here, and so does the memory reservation.
#include "base/json.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::memoria {

inline constexpr std::string_view kArquivoTravadas = "travadas.log";
// Past this size the next freeze report starts the file again.
inline constexpr std::uintmax_t kTravadasMaxBytes = 2'000'000;

struct Travada {
    std::uint64_t t = 0;
    std::uint64_t ms = 0;
    std::string tipo;
    std::string vista;
    static std::expected<Travada, std::string> ler_json(const base::Json& j);
};

// "ram_livre=<MiB> MB"; 0 when the figure is unknown.
[[nodiscard]] std::string campo_ram_livre(std::optional<std::uint64_t> livre_mb);
[[nodiscard]] std::string linha_travada(const Travada& t, std::optional<std::uint64_t> livre_mb);
// Appends "<agora_ms>\t<texto>\n". Every failure is silent.
void travadas_anotar(const std::filesystem::path& pasta, std::int64_t agora_ms, std::string_view texto);
// Starts the file again when it is past the size limit, then appends one line per item.
void travadas_registrar(const std::filesystem::path& pasta, const std::vector<Travada>& itens, std::optional<std::uint64_t> livre_mb);

}  // namespace qel::memoria
