#pragma once
// Turning a spoken or typed site name into a bare name or domain, and the small comparisons the resolver makes
// on candidate names. All pure and stateless.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::abrir_site {

// Accents folded, lower-cased, trimmed (white space, then , . : ; ! ? " '), the scheme, the leading fillers
// ("o ", "para o ", "site do ", "www." ...) removed pass after pass, spoken dots (" ponto ", " dot ", " punto ")
// made ".", trailing "/" removed, and only ASCII letters, digits, "-" and "." kept. May be empty.
[[nodiscard]] std::string abrir_site_limpar_nome(std::string_view falado);

// Whether two names sound alike: equal phonetic folds (with "x" spelled "cs"), or folds of at least five
// characters each less than 2 edits apart.
[[nodiscard]] bool abrir_site_fonetica(std::string_view a, std::string_view b);
// The same test in two steps, for a walk that compares one name with many: the fold, then the comparison.
[[nodiscard]] std::string abrir_site_dobra_sonora(std::string_view nome);
[[nodiscard]] bool abrir_site_dobras_parecidas(std::string_view dobra_a, std::string_view dobra_b);

// The text without every leading "www.", up to its first "." (all of it when it has none).
[[nodiscard]] std::string_view abrir_site_rotulo(std::string_view dominio);

// The first candidate whose first label (leading "www." removed) is exactly `nome`, unchanged.
[[nodiscard]] std::optional<std::string> abrir_site_rotulo_exato(const std::vector<std::string>& candidatos,
                                                                 std::string_view nome);

struct RespostaNumerada {
    std::uint64_t posicao = 0;
    std::string endereco;
    friend bool operator==(const RespostaNumerada&, const RespostaNumerada&) = default;
};
// Stable sort by position, then by the address bytes.
void abrir_site_ordenar(std::vector<RespostaNumerada>& respostas);

}  // namespace qel::abrir_site
