/*
 * Reduces a spoken or typed site name to a bare name or domain, and compares such names by sound,
 * by first label and by rank. The functions keep no state. Cleaning works in a fixed order, since
 * each step relies on the form the one before it left.
 */
#include "abrir_site/nome.hpp"

#include "base/texto.hpp"
#include "comandos/fonetica.hpp"

#include <algorithm>
#include <array>

namespace qel::abrir_site {

namespace {

// Articles, prepositions and the words for "site" and "page" that people put before a name, in the order they
// are tried; each but "www." ends with its blank.
constexpr std::array<std::string_view, 25> kPrefixos{
    "o ",         "a ",         "os ",     "as ",   "no ", "na ",      "nos ",     "nas ",     "pro ",
    "pra ",       "para o ",    "para a ", "para ", "ao ", "site do ", "site da ", "site de ", "site ",
    "pagina do ", "pagina da ", "the ",    "el ",   "la ", "le ",      "www.",
};

constexpr std::string_view kPontuacao = ",.:;!?\"'";

// Only the ends are trimmed; marks inside the text stay. The result is a view into the argument.
std::string_view aparar_pontuacao(std::string_view t) {
    while (!t.empty() && kPontuacao.find(t.front()) != std::string_view::npos) t.remove_prefix(1);
    while (!t.empty() && kPontuacao.find(t.back()) != std::string_view::npos) t.remove_suffix(1);
    return t;
}

bool ascii_alfanumerico(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// With "x" written as "cs", a name folded with either spelling gives the same text.
std::string dobra_sonora(std::string_view t) {
    std::string f = comandos::comandos_fonetica(t);
    base::texto::trocar_todos(f, "x", "cs");
    return f;
}

}  // namespace

std::string abrir_site_limpar_nome(std::string_view falado) {
    // Folding comes first because the prefixes and schemes below are matched in lower case without
    // accents: "Página do " is caught by "pagina do ".
    std::string t = base::texto::minusculas(base::texto::busca_dobrar_acentos(falado));
    t = std::string(aparar_pontuacao(base::texto::aparar(t)));
    for (std::string_view esquema : {std::string_view("https://"), std::string_view("http://")})
        if (t.starts_with(esquema)) t.erase(0, esquema.size());
    // One pass can uncover a prefix that stands earlier in the list: "site do o exemplo" becomes
    // "o exemplo", and "o " goes in the next pass. Each removal shortens the text, so the loop
    // ends.
    for (;;) {
        const std::string antes = t;
        for (std::string_view p : kPrefixos) {
            if (t.starts_with(p)) t = std::string(base::texto::aparar(std::string_view(t).substr(p.size())));
        }
        if (t == antes) break;
    }
    // Must run before the filter below, which drops the blanks these words are recognised by:
    // "exemplo ponto com" becomes "exemplo.com", not "exemplopontocom".
    for (std::string_view ponto : {std::string_view(" ponto "), std::string_view(" dot "), std::string_view(" punto ")})
        base::texto::trocar_todos(t, ponto, ".");
    while (!t.empty() && t.back() == '/') t.pop_back();
    std::string saida;
    saida.reserve(t.size());
    for (char c : t)
        if (ascii_alfanumerico(c) || c == '-' || c == '.') saida += c;
    return saida;
}

std::string abrir_site_dobra_sonora(std::string_view nome) { return dobra_sonora(nome); }

bool abrir_site_dobras_parecidas(std::string_view fa, std::string_view fb) {
    if (fa == fb) return true;
    // In a short fold a single edit is a large part of the name, so short ones must be equal.
    if (base::texto::contar_caracteres(fa) < 5 || base::texto::contar_caracteres(fb) < 5) return false;
    return comandos::comandos_similaridade(fa, fb) < 2;
}

bool abrir_site_fonetica(std::string_view a, std::string_view b) {
    return abrir_site_dobras_parecidas(dobra_sonora(a), dobra_sonora(b));
}

std::string_view abrir_site_rotulo(std::string_view dominio) {
    while (dominio.starts_with("www.")) dominio.remove_prefix(4);
    return dominio.substr(0, dominio.find('.'));
}

std::optional<std::string> abrir_site_rotulo_exato(const std::vector<std::string>& candidatos, std::string_view nome) {
    for (const auto& c : candidatos)
        if (abrir_site_rotulo(c) == nome) return c;
    return std::nullopt;
}

void abrir_site_ordenar(std::vector<RespostaNumerada>& respostas) {
    std::stable_sort(respostas.begin(), respostas.end(), [](const RespostaNumerada& a, const RespostaNumerada& b) {
        if (a.posicao != b.posicao) return a.posicao < b.posicao;
        return a.endereco < b.endereco;
    });
}

}  // namespace qel::abrir_site
