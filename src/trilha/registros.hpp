#pragma once
// The records a knowledge trail is made of. They are plain values: every field is owned by its record, a copy is
// a deep copy, and no record points at another. They are only ever written as JSON (json.hpp), never read back.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qel::trilha {

// One source: its display name ("Wikipédia", "Wikidata", "Wikimedia Commons") and the cited page.
struct FonteTrilha {
    std::string nome;
    std::string url;

    bool operator==(const FonteTrilha&) const = default;
};

// The credit of one photo.
struct Credito {
    std::string url;      // the image
    std::string autor;    // as the file page gives it
    std::string licenca;  // short licence name
    std::string pagina;   // the file's description page

    bool operator==(const Credito&) const = default;
};

// One step of a trail. `ano` and `termo` are internal: the merge and the summary filling read them, and no JSON
// form ever writes them.
struct Passo {
    std::string chave;  // the trail id, ":", a producer marker, then a distinguishing part; unique in a trail
    std::string quando;
    double ordem = 0.0;
    std::string rotulo;
    std::string titulo;
    std::string resumo;
    std::optional<Credito> foto;
    std::optional<std::uint32_t> secao;
    std::optional<std::string> secao_nome;
    std::vector<FonteTrilha> fontes;
    std::optional<std::string> duvida;
    std::vector<std::string> itens;

    std::optional<std::int64_t> ano;
    std::string termo;

    bool operator==(const Passo&) const = default;
};

inline constexpr const char* kTiposTrilha[] = {"pessoa", "historia", "descoberta", "processo"};

struct Trilha {
    std::string tipo;  // one of kTiposTrilha
    std::string id;    // the subject's item id, or "wp:" and the article title
    std::string titulo;
    std::string descricao;
    std::string artigo;
    std::string artigo_url;
    std::optional<std::string> imagem;
    std::vector<Passo> passos;
    std::vector<FonteTrilha> fontes;

    bool operator==(const Trilha&) const = default;
};

// The answer of trilha_contexto.
struct Contexto {
    std::string texto;
    std::optional<std::string> imagem;
    std::optional<std::string> duvida;
    std::string url;

    bool operator==(const Contexto&) const = default;
};

// One live update of a build: the head (the trail so far, its steps empty when the builder sends it), a batch of
// steps, or the photos found for steps already sent (step key, credit).
struct CabecalhoTrilha {
    Trilha trilha;
};
struct PassosTrilha {
    std::vector<Passo> passos;
};
struct FotosTrilha {
    std::vector<std::pair<std::string, Credito>> fotos;
};
using AtualizacaoTrilha = std::variant<CabecalhoTrilha, PassosTrilha, FotosTrilha>;

// The records hold only values, so this is the copy constructor; it is named for the callers that keep a trail
// and hand a copy on.
[[nodiscard]] inline Trilha trilha_copiar(const Trilha& t) { return t; }

}  // namespace qel::trilha
