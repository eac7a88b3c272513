/*
 * Finds currencies and an amount in a prepared text by table lookup. busca_moedas_no_texto maps
 * aliases to codes, and busca_eh_conversao builds on its list to decide whether a conversion is
 * meant. The amount and the Portuguese name are worked out separately, without state.
 */
#include "busca/moedas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/texto.hpp"
#include "busca/numeros.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

// The alias is written folded and lower-case, as the text to be searched is.
struct Apelido {
    std::string_view apelido;
    std::string_view codigo;
};

// Longer names first: each match is blanked out of the working copy, so "dolar canadense" is not counted again as
// "dolar".
constexpr std::array<Apelido, 32> kApelidos = {{
    {"dolar canadense", "CAD"},
    {"dolares canadenses", "CAD"},
    {"dolar australiano", "AUD"},
    {"dolares australianos", "AUD"},
    {"peso mexicano", "MXN"},
    {"pesos mexicanos", "MXN"},
    {"franco suico", "CHF"},
    {"francos suicos", "CHF"},
    {"lira turca", "TRY"},
    {"dolares", "USD"},
    {"dolar", "USD"},
    {"usd", "USD"},
    {"us$", "USD"},
    {"euros", "EUR"},
    {"euro", "EUR"},
    {"eur", "EUR"},
    {"libras", "GBP"},
    {"libra", "GBP"},
    {"gbp", "GBP"},
    {"ienes", "JPY"},
    {"iene", "JPY"},
    {"jpy", "JPY"},
    {"yuan", "CNY"},
    {"yuans", "CNY"},
    {"rupias", "INR"},
    {"rupia", "INR"},
    {"won", "KRW"},
    {"rand", "ZAR"},
    {"reais", "BRL"},
    {"real", "BRL"},
    {"brl", "BRL"},
    {"r$", "BRL"},
}};

struct Nome {
    std::string_view codigo;
    std::string_view singular;
    std::string_view plural;
};

// Holds an entry for each code that kApelidos can yield; a code added there without a name here
// would be shown as the bare code.
constexpr std::array<Nome, 14> kNomes = {{
    {"USD", "dólar", "dólares"},
    {"EUR", "euro", "euros"},
    {"GBP", "libra", "libras"},
    {"JPY", "iene", "ienes"},
    {"CNY", "yuan", "yuans"},
    {"INR", "rupia", "rupias"},
    {"KRW", "won", "wons"},
    {"ZAR", "rand", "rands"},
    {"CAD", "dólar canadense", "dólares canadenses"},
    {"AUD", "dólar australiano", "dólares australianos"},
    {"MXN", "peso mexicano", "pesos mexicanos"},
    {"CHF", "franco suíço", "francos suíços"},
    {"TRY", "lira turca", "liras turcas"},
    {"BRL", "real", "reais"},
}};

constexpr std::array<std::string_view, 7> kPalavrasDeCotacao = {"cotacao", "hoje", "quanto", "valor", "agora", "cambio", "vale"};

}  // namespace

// The blanks added at both ends let an alias at the edge of the text match as a whole word.
// Replacements keep the length, so positions found at different moments can still be compared.
std::vector<std::string> busca_moedas_no_texto(std::string_view texto) {
    std::string copia;
    copia.reserve(texto.size() + 2);
    copia += ' ';
    copia += texto;
    copia += ' ';

    std::vector<std::pair<std::size_t, std::string_view>> achados;
    for (const Apelido& a : kApelidos) {
        // Aliases with "$" are searched without blanks around them, since they are often glued to
        // the amount, as in "r$50".
        if (a.apelido.find('$') != std::string_view::npos) {
            const std::size_t pos = copia.find(a.apelido);
            if (pos == std::string::npos) continue;
            achados.emplace_back(pos, a.codigo);
            copia.replace(pos, a.apelido.size(), a.apelido.size(), ' ');
        } else {
            std::string procurado;
            procurado.reserve(a.apelido.size() + 2);
            procurado += ' ';
            procurado += a.apelido;
            procurado += ' ';
            const std::size_t pos = copia.find(procurado);
            if (pos == std::string::npos) continue;
            achados.emplace_back(pos, a.codigo);
            // The trailing blank stays, so that the next word keeps the blank in front of it.
            copia.replace(pos, a.apelido.size() + 1, a.apelido.size() + 1, ' ');
        }
    }
    // Matches arrive in table order. In "euro para dolar" USD is found first, at 10, and EUR
    // later, at 0; sorting gives EUR, USD.
    std::stable_sort(achados.begin(), achados.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> codigos;
    for (const auto& [pos, codigo] : achados) {
        // Several aliases share a code, so "us$" and "dolar" in one text yield USD once.
        if (std::find(codigos.begin(), codigos.end(), codigo) == codigos.end()) codigos.emplace_back(codigo);
    }
    return codigos;
}

// "10 dolares" passes by its digit and "euro libra" by its two codes. "euro" alone needs a quote
// word, and a text that mentions just the real is refused even with a digit.
bool busca_eh_conversao(std::string_view texto) {
    const std::vector<std::string> codigos = busca_moedas_no_texto(texto);
    if (codigos.empty()) return false;
    if (codigos.size() == 1 && codigos.front() == "BRL") return false;
    if (std::any_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    if (codigos.size() >= 2) return true;
    return busca_contem_frase(texto, kPalavrasDeCotacao);
}

std::string busca_nome_moeda(std::string_view codigo, double quantia) {
    for (const Nome& n : kNomes) {
        if (n.codigo == codigo) {
            // Amounts such as 0 and 0.5 take the plural.
            const bool um = std::fabs(quantia - 1.0) < std::numeric_limits<double>::epsilon();
            return std::string(um ? n.singular : n.plural);
        }
    }
    return std::string(codigo);
}

// The default of 1 makes a question without an amount ask for the price of one unit. A minus sign
// is not part of the run, so the amount read from "-5" is 5.
double busca_quantia_no_texto(std::string_view texto) {
    const std::size_t inicio = texto.find_first_of("0123456789");
    if (inicio == std::string_view::npos) return 1.0;
    std::size_t fim = inicio;
    // Takes in both separators, so "1.500,50" stays in one piece; what they mean is left to
    // busca_ler_numero.
    while (fim < texto.size() && ((texto[fim] >= '0' && texto[fim] <= '9') || texto[fim] == '.' || texto[fim] == ',')) {
        ++fim;
    }
    const std::optional<double> valor = ler_decimal(busca_ler_numero(texto.substr(inicio, fim - inicio)));
    // A value that is not finite also falls back to 1, so callers never receive infinity or NaN.
    return valor && std::isfinite(*valor) ? *valor : 1.0;
}

}  // namespace qel::busca
