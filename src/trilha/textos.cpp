/*
 * Stateless text helpers for labels, request addresses, outside text and topic screening. Most of
 * the work is delegated to the base text and crawler functions; the code here adds the character
 * boundary, the blank joining and the stem list.
 */
#include "trilha/textos.hpp"

#include <unicode/utf8.h>
#include <array>

#include "base/texto.hpp"
#include "crawler/pagina.hpp"

namespace qel::trilha {
namespace {

// Stems looked for in the folded text, in this order; no word boundaries, so "filhote" hits too.
constexpr std::array<std::string_view, 26> kTemasSensiveis = {
    "doenca", "diagnost", "cancer", "tumor",    "internad",          "hospital",  "cirurgia", "tratamento",  "depressao",
    "saude",  "religi",   "igreja", "convert",  "orientacao sexual", "homossex",  "bissex",   "assumiu ser", "preso",
    "prisao", "condenad", "acusad", "denuncia", "investigad",        "processad", "filho",    "filha",
};

}  // namespace

std::string trilha_maiuscula_inicial(std::string_view texto) {
    if (texto.empty()) return {};
    std::int32_t i = 0;
    UChar32 c = 0;
    // Moves `i` past one whole UTF-8 character, so that the cut never splits it: for "água" `i`
    // becomes 2, and both bytes of "á" are upper-cased together.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(texto.data()), i, static_cast<std::int32_t>(texto.size()), c);
    // A stray byte at the start has no case: the text stays as it is.
    if (c < 0) return std::string(texto);
    const auto n = static_cast<std::size_t>(i);
    return base::texto::maiusculas(texto.substr(0, n)) + std::string(texto.substr(n));
}

std::string trilha_endereco_com_consulta(std::string_view base, const std::vector<std::pair<std::string, std::string>>& pares) {
    return base::texto::busca_url_com_parametros(base, pares).value_or(std::string());
}

std::string trilha_decodificar_entidades(std::string_view texto) {
    const std::string decodificado = crawler::crawler_decodificar_entidades(texto);
    std::string saida;
    saida.reserve(decodificado.size());
    for (std::string_view peca : base::texto::busca_dividir_por_caractere(decodificado, U' ')) {
        // Runs of blanks and blanks at either end yield empty pieces; dropping them turns "  a  b
        // " into "a b".
        if (peca.empty()) continue;
        if (!saida.empty()) saida += ' ';
        saida += peca;
    }
    return saida;
}

bool trilha_tema_sensivel(std::string_view texto) {
    // The stems carry no accents, so the text must be folded first: "religião" becomes "religiao"
    // and then matches "religi".
    const std::string dobrado = base::texto::busca_sem_acentos(texto);
    for (std::string_view tema : kTemasSensiveis) {
        if (dobrado.find(tema) != std::string::npos) return true;
    }
    return false;
}

}  // namespace qel::trilha
