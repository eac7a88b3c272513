#pragma once
// The spoken-command parser: one transcribed utterance and the clickable texts the voice bubble collected from the
// page become exactly one command. Fixed word lists catch the wake word, the opening verbs, a spoken domain and the
// tab words; embeddings compare the phrase with the example verbs and intents and rank the page's labels.
//
// Never fails (every path ends in a record) and blocks while embeddings are computed: call it from the blocking
// pool. It keeps no state between calls; the embedding cache is all it shares.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comandos/embeddings.hpp"

namespace qel::classificador {
class Classificador;
}

namespace qel::comandos {

inline constexpr float kNotaDigitar = 0.9f;        // a typing prefix is accepted; a clicking prefix sets the target
inline constexpr float kNotaClicar = 0.75f;        // the best label is clicked
inline constexpr float kNotaIntencao = 0.88f;      // a fixed intent is accepted
inline constexpr float kNotaAtalhoDominio = 1.0f;  // a spoken domain after an opening verb

struct ComandoDeVoz {
    std::string acao = "nada";
    std::string texto;
    std::optional<std::size_t> indice;
    float nota = 0;
    std::vector<std::size_t> parecidos;
    std::string frase;
    bool operator==(const ComandoDeVoz&) const = default;
};

// {"acao", "texto", "indice", "nota", "parecidos", "frase"} in this order; `nota` in the shortest form that reads
// back as the same 32-bit float.
[[nodiscard]] std::string comando_de_voz_json(const ComandoDeVoz& c);

// How the recogniser writes the assistant's name. A reduced first word (folded, letters and digits only) of one to
// six letters is a wake word when it is on `formas`, or begins with one of `iniciais` and contains one of `meios`.
struct PalavrasDespertar {
    std::span<const std::string_view> formas;
    std::span<const std::string_view> iniciais;
    std::span<const std::string_view> meios;
};
[[nodiscard]] const PalavrasDespertar& palavras_despertar();
[[nodiscard]] bool e_palavra_despertar(std::string_view palavra_reduzida);

// Folded with busca_sem_acentos, then only Unicode letters and numbers kept.
[[nodiscard]] std::string palavra_reduzida(std::string_view palavra);

// The words from `inicio` on, joined with single blanks, trimmed of , . : ; ! ? " ' at both ends and of leading
// fillers ("por favor ", "please "...) for as long as one matches; case and accents of the utterance kept.
[[nodiscard]] std::string comandos_normalizar(std::span<const std::string_view> palavras, std::size_t inicio);

// Receives the one debugging line of a run that reached the label ranking (line break included).
using Rastro = std::function<void(std::string_view)>;

[[nodiscard]] ComandoDeVoz comandos_entender(const Embeddings& e, std::string_view frase, std::span<const std::string> rotulos,
                                             const Rastro& rastro = {});
// The application's form: the process cache over the classifier, the trace on standard error when QEL_DEPURAR is
// set.
[[nodiscard]] ComandoDeVoz comandos_entender(classificador::Classificador& c, std::string_view frase,
                                             std::span<const std::string> rotulos);
void comandos_exemplos_aquecer(classificador::Classificador& c);

}  // namespace qel::comandos
