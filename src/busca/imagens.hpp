#pragma once
// The image source: freely licensed pictures for a term from Wikimedia Commons or from Openverse, one service per
// call, each picture with its thumbnail, size, title, credit, licence and description page. Never fails.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {
class Enderecos;
}

namespace qel::busca {

struct Imagem {
    std::string miniatura;
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::string titulo;
    std::string autor;
    std::string licenca;
    std::string pagina;
    std::string fonte;

    bool operator==(const Imagem&) const = default;
};

// {"miniatura","largura","altura","titulo","autor","licenca","pagina","fonte"} in this order.
[[nodiscard]] nlohmann::ordered_json imagem_para_json(const Imagem& imagem);
[[nodiscard]] nlohmann::ordered_json imagens_para_json(const std::vector<Imagem>& imagens);

// A Commons file page's title as a picture title: "File:"/"Ficheiro:" prefixes and the extension dropped,
// underscores as blanks.
[[nodiscard]] std::string busca_titulo_commons(std::string_view titulo_da_pagina);
// Openverse's licence code and version as a label: "CC BY-NC-SA 2.0", "CC0", "PDM".
[[nodiscard]] std::string busca_rotulo_licenca(std::string_view codigo, std::string_view versao);

// One member of a Commons answer's pages object: its search index (999 when it has none) and its picture; nothing
// when the page has no thumbnail.
[[nodiscard]] std::optional<std::pair<std::int64_t, Imagem>> busca_imagem_commons(const nlohmann::ordered_json& pagina);
// One element of an Openverse answer's results; nothing when it has no thumbnail.
[[nodiscard]] std::optional<Imagem> busca_imagem_openverse(const nlohmann::ordered_json& resultado);

// `fonte` "openverse" (exactly) asks Openverse; anything else asks Commons. Blocking: one request.
[[nodiscard]] std::vector<Imagem> fonte_imagens(const base::Enderecos& enderecos, std::string_view termo, std::string_view fonte);

}  // namespace qel::busca
