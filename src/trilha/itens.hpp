#pragma once
// Steps from the article text: sentences that carry a full date ("12 de março de 1990") or open with a year
// ("Em 1990, ..."), the first sentence of other sections that names a year, the article's sections as numbered
// stages, and the article sections and sentences given to steps that other sources made.

#include <string_view>
#include <vector>

#include "trilha/artigo.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

// Dated-sentence steps (keys id ":data:" ...) in date order, then section-year steps (id ":secao:" ...).
[[nodiscard]] std::vector<Passo> trilha_itens_da_busca(const std::vector<SecaoDoArtigo>& secoes, std::string_view id,
                                                       std::string_view url_artigo);
// The headline made from a dated sentence: the date phrase left out, cut at commas, at most 75 characters.
[[nodiscard]] std::string trilha_titulo_da_frase(std::string_view frase);

// One "Etapa N" step per readable section, at most 30.
[[nodiscard]] std::vector<Passo> trilha_etapas_das_secoes(const std::vector<SecaoDoArtigo>& secoes, std::string_view id,
                                                          std::string_view url_artigo);

// Gives each step without a section the first section whose title words all occur in the step's title.
void trilha_atribuir_secoes(std::vector<Passo>& passos, const std::vector<SecaoDoArtigo>& secoes, std::string_view url_artigo);

enum class FrasesSensiveis { manter, deixar_de_fora };
// Replaces the short summary of each dated step by the article sentence that best tells the same year.
void trilha_frases_do_assunto(std::vector<Passo>& passos, const std::vector<SecaoDoArtigo>& secoes, std::string_view url_artigo,
                              FrasesSensiveis sensiveis);

}  // namespace qel::trilha
