#pragma once
// Rule-based classification of a search text: which kinds of answer a search page should ask for, the subject of
// the query and its content words. Fixed word lists only; no model. Cheap enough to run on the main thread.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace qel::busca {

enum class ClasseBusca {
    site,
    conhecimento,
    palavra,
    como_fazer,
    lugar,
    preco,
    atualidade,
    instantanea,
    pessoa,
    musica,
    aberta,
    adulto,
};

[[nodiscard]] std::string_view nome_classe(ClasseBusca classe);

struct Classificacao {
    std::vector<ClasseBusca> tipos;  // in the order added, no repeats, never empty
    std::string assunto;
    std::string origem;  // always "regras"
    bool certeza = false;
};

// {"tipos","assunto","origem","certeza"} in this order.
[[nodiscard]] nlohmann::ordered_json classificacao_para_json(const Classificacao& c);

[[nodiscard]] Classificacao busca_classificar(std::string_view termo);

// The subject: question and intent words, a leading article and trailing place/time words taken away, keeping
// the user's case and accents. Empty only for a text of white space and "?", "!", ".".
[[nodiscard]] std::string busca_assunto(std::string_view texto);

// Content words of the subject, news words dropped and a final "ao" or "s" cut from longer words.
[[nodiscard]] std::vector<std::string> busca_palavras_chave(std::string_view texto);

}  // namespace qel::busca
