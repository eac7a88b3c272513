#pragma once
// The API keys of the cloud language models. A key is read anew on every call and never kept: it lives only in
// the request that carries it, and no log line, error text or file of ours ever holds it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::ia {

inline constexpr std::string_view kChaveGemini = "GEMINI_API_KEY";
inline constexpr std::string_view kChaveGroq = "GROQ_API_KEY";

// The key named `nome`, trimmed of white space at both ends, or nothing. The process environment comes first; a
// variable that is missing, not UTF-8 or blank is looked up in the user's environment files (the ones the session
// manager reads at log-in), so a key the person set after the application started is still found. Never fails
// loudly: an unreadable file reads as one without the key.
[[nodiscard]] std::optional<std::string> ia_chave_ler(std::string_view nome);

// The user's environment folder: $XDG_CONFIG_HOME/environment.d, else $HOME/.config/environment.d; nothing when
// neither variable is set to an absolute path.
[[nodiscard]] std::optional<std::filesystem::path> ia_pasta_ambiente_usuario();

// The value `nome` gets in the environment files of `pasta`: every "*.conf" in byte order of its name, each
// line "NOME=valor" (blanks around both allowed, "#" starts a comment line, one pair of matching quotes around
// the value dropped), a later assignment overriding an earlier one, as the session manager applies them. Nothing
// when no line names it or the value is blank or not UTF-8.
[[nodiscard]] std::optional<std::string> ia_ambiente_usuario_ler(const std::filesystem::path& pasta, std::string_view nome);

}  // namespace qel::ia
