#pragma once
// A tab's current image (tab previews and site colours) and the clearing of browsing data: engine work that the
// main thread starts and that answers later, waited for with a time limit by async commands.
#include "cor_site/cor_site.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

inline constexpr std::chrono::seconds kEsperaCaptura{3};
inline constexpr std::chrono::seconds kEsperaLimpeza{30};

inline constexpr std::string_view kErroLimpezaDemorou = "o motor do Edge demorou demais pra apagar";
inline constexpr std::string_view kErroLimpezaSemResposta = "o motor do Edge não respondeu";

// The PNG bytes of the webview's current image; nothing for an unknown label, a failed capture or no answer
// within kEsperaCaptura. Off the main thread.
[[nodiscard]] std::optional<std::string> aba_capturar_png(Aplicacao& app, const std::string& rotulo);
// The preview as a data: address, at most 360 pixels wide; nothing on any failure.
[[nodiscard]] std::optional<std::string> aba_foto(Aplicacao& app, const std::string& rotulo);
// The site colours; nothing while QEL_SEM_COR is set (then nothing is captured) and on any failure.
[[nodiscard]] std::optional<cor_site::CorSite> aba_cor(Aplicacao& app, const std::string& rotulo);

// The engine's data kinds of the clearing flags.
[[nodiscard]] std::uint32_t dados_limpar_tipos(bool sites, bool cookies, bool cache, bool senhas);
// Removes the chosen history entries from `desde_ms` on, then clears the engine's data of the chosen kinds
// through the main webview; answers how many history entries went, or the error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> dados_limpar(Aplicacao& app, std::int64_t desde_ms, bool sites,
                                                                     bool buscas, bool cookies, bool cache, bool senhas);

}  // namespace qel::abas
