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
// The file never grows past this size: a write that would pass it starts the file again.
inline constexpr std::uintmax_t kTravadasMaxBytes = 2'000'000;
// The longest text field a page's report may put on a line, in bytes.
inline constexpr std::size_t kTravadasMaxCampo = 200;

struct Travada {
    std::uint64_t t = 0;
    std::uint64_t ms = 0;
    std::string tipo;
    std::string vista;
    static std::expected<Travada, std::string> ler_json(const base::Json& j);
};

// "ram_livre=<MiB> MB"; 0 when the figure is unknown.
[[nodiscard]] std::string campo_ram_livre(std::optional<std::uint64_t> livre_mb);
// A page-supplied text as one field: control characters (TAB, CR, LF...) become blanks, and it is cut to
// kTravadasMaxCampo bytes at a character boundary.
[[nodiscard]] std::string campo_travadas(std::string_view texto);
[[nodiscard]] std::string linha_travada(const Travada& t, std::optional<std::uint64_t> livre_mb);
// Appends "<agora_ms>\t<texto>\n" under the size rule; `texto` is the caller's own fields (pass page
// texts through campo_travadas). Every failure is silent.
void travadas_anotar(const std::filesystem::path& pasta, std::int64_t agora_ms, std::string_view texto);
// Appends one line per item under the size rule.
void travadas_registrar(const std::filesystem::path& pasta, const std::vector<Travada>& itens,
                        std::optional<std::uint64_t> livre_mb);

}  // namespace qel::memoria
