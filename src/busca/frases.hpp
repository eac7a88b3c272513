#pragma once
// Phrase lists shared by the classification, the subject extraction and the instant answers. All are written
// folded and in lower case, as they are compared with text folded by busca_sem_acentos; a trailing blank is part
// of a phrase.

#include <array>
#include <string_view>

namespace qel::busca::frases {

inline constexpr std::array<std::string_view, 8> kPrefixosSignificado = {
    "o que significa ", "oque significa ", "significado de ", "significado da palavra ",
    "definicao de ",    "sinonimo de ",    "sinonimos de ",   "o que quer dizer ",
};

inline constexpr std::array<std::string_view, 8> kSufixosSignificado = {
    " o que significa", " oque significa", " o que quer dizer", " significado",
    " significa",       " definicao",      " sinonimo",         " sinonimos",
};

inline constexpr std::array<std::string_view, 39> kPrefixosPergunta = {
    "o que e ",     "o que sao ",     "o que foi ",      "o que era ",     "o que eh ",      "oque e ",         "oq e ",
    "quem e ",      "quem foi ",      "quem era ",       "quem sao ",      "quem inventou ", "quem descobriu ", "quem criou ",
    "quando foi ",  "quando nasceu ", "quando morreu ",  "quando e ",      "onde fica ",     "onde e ",         "onde esta ",
    "qual e ",      "qual foi ",      "quais sao ",      "quais foram ",   "quanto tempo ",  "por que ",        "porque ",
    "pq ",          "pra que serve ", "para que serve ", "como funciona ", "como surgiu ",   "historia de ",    "historia do ",
    "historia da ", "what is ",       "who is ",         "who was ",
};

inline constexpr std::array<std::string_view, 9> kSufixosPergunta = {
    " o que e", " o que eh", " oque e", " oq e", " o que sao", " o que foi", " o que era", " quem e", " quem foi",
};

// Local-time and weather trigger phrases, in the order in which they cut a place out of a question.
inline constexpr std::array<std::string_view, 5> kFrasesHora = {
    "que horas", "hora em ", "horario em ", "horario de ", "fuso horario",
};

inline constexpr std::array<std::string_view, 8> kFrasesClima = {
    "clima", "previsao do tempo", "previsao", "temperatura", "vai chover", "tempo em ", "tempo hoje", "tempo agora",
};

}  // namespace qel::busca::frases
