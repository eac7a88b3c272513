#pragma once
// The working state of one trail build and its stages, shared by the files of the builder (construir.cpp is the
// order they run in). Not a face of the module.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trilha/ao_vivo.hpp"
#include "trilha/artigo.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

struct ArtigoEscolhido {
    std::string titulo;
    std::string url;
    std::optional<std::string> miniatura;
};

struct Construcao {
    std::string assunto;  // as received
    ArtigoEscolhido artigo;
    std::optional<std::string> id_item;
    std::vector<SecaoDoArtigo> secoes;
    Trilha cabecalho;                   // its steps stay empty until the end
    nlohmann::ordered_json afirmacoes;  // the item's claims, or null
    std::vector<Passo> passos;          // the working list
};

// Finished trails hold at most this many steps (discoveries are many small ones).
inline constexpr std::size_t kMaxPassos = 60;
inline constexpr std::size_t kMaxPassosDescoberta = 150;
// Ordering values closer than this are the same day (a day is 1/400).
inline constexpr double kMesmoDia = 0.003;

// The search and the first of its first three hits whose summary is a real article about the subject.
[[nodiscard]] std::optional<ArtigoEscolhido> trilha_escolher_artigo(const base::Enderecos& enderecos, std::string_view assunto);
// A person's steps: the five person sources, then the dated sentences of the article.
void trilha_passos_da_pessoa(const base::Enderecos& enderecos, Construcao& c, const EmissorAoVivo& emissor);
// The kind and steps of any other subject: discoveries, a history, or the stages of a process.
void trilha_passos_de_outros(const base::Enderecos& enderecos, Construcao& c);
// Commons photos by year for the finished steps, announced as one photos update.
void trilha_fotos_dos_passos(const base::Enderecos& enderecos, Construcao& c, const EmissorAoVivo& emissor);
// The claims array under `propriedade`, when there is one.
[[nodiscard]] const nlohmann::ordered_json* trilha_afirmacoes_de(const nlohmann::ordered_json& afirmacoes,
                                                                 std::string_view propriedade);
// The text value of the first claim under `propriedade` (mainsnak → datavalue → value).
[[nodiscard]] std::optional<std::string> trilha_texto_da_primeira(const nlohmann::ordered_json& afirmacoes,
                                                                  std::string_view propriedade);

}  // namespace qel::trilha
