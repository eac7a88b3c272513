#pragma once
// The Portuguese Wikipedia as an answer source: the encyclopedia card of a subject and the title guesses with a
// one-line definition that feed the search box while the user types. Neither ever fails.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Enderecos;
}

namespace qel::busca {

struct Conhecimento {
    std::string titulo;
    std::string resumo;  // at most 900 characters
    std::string url;
    std::optional<std::string> imagem;
    std::string fonte = "Wikipédia";
};

struct Sugestao {
    std::string titulo;
    std::string resumo;  // first sentence, at most 170 characters, or empty

    bool operator==(const Sugestao&) const = default;
};

struct Sugestoes {
    std::string assunto;
    std::vector<Sugestao> itens;  // at most five
};

// One hit of a full-text search: its title and the redirect that led to it (empty when none).
struct AcertoPesquisa {
    std::string titulo;
    std::string titulo_redirecionado;

    bool operator==(const AcertoPesquisa&) const = default;
};

// {"titulo","resumo","url","imagem","fonte"} and {"assunto","itens":[{"titulo","resumo"}]}, in this order.
[[nodiscard]] nlohmann::ordered_json conhecimento_para_json(const Conhecimento& c);
[[nodiscard]] nlohmann::ordered_json sugestoes_para_json(const Sugestoes& s);

// The hits of a search answer's query › search array, in order; elements without a text title are skipped.
[[nodiscard]] std::vector<AcertoPesquisa> busca_titulos_da_pesquisa(const nlohmann::ordered_json& pesquisa);

// The pages of a prefix-search answer (query › pages) as suggestions: by `index` (stable; 99 for a missing,
// fractional or out-of-range index), pages without a text title left out, disambiguation extracts emptied.
[[nodiscard]] std::vector<Sugestao> busca_sugestoes_das_paginas(const nlohmann::ordered_json& paginas);

// Blocking: call them from an async command body.
[[nodiscard]] std::optional<Conhecimento> fonte_conhecimento(const base::Enderecos& enderecos, std::string_view assunto);
[[nodiscard]] Sugestoes busca_sugestoes(const base::Enderecos& enderecos, std::string_view texto);

}  // namespace qel::busca
