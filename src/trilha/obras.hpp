#pragma once
// A person's data beyond the article, asked of five sources at once once the builder knows the person's Wikidata
// item: the labels of the items the person's claims name (and with them the person facts), the albums of a
// musician, the works the person wrote, directed, acted in or performed, the mandates of a federal deputy and
// the research affiliations of an author. Each source's steps go to the page as soon as that source is done.
// Blocking: run it from an async command body or the blocking pool.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trilha/ao_vivo.hpp"
#include "trilha/artigo.hpp"
#include "trilha/fatos.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::uint64_t kTempoRotulosMs = 6000;
inline constexpr std::uint64_t kTempoAlbunsMs = 6000;
inline constexpr std::uint64_t kTempoObrasMs = 7000;
inline constexpr std::uint64_t kTempoMandatosMs = 6000;
inline constexpr std::uint64_t kTempoAfiliacoesMs = 6000;
inline constexpr std::size_t kMaxIdsPorPedidoDeRotulos = 50;

// What the builder knows of the person when it asks.
struct PedidoObras {
    std::string id;                            // the subject's item id; may be empty
    const nlohmann::ordered_json& afirmacoes;  // the entity's claims (null when there are none)
    std::vector<std::string> ids_rotulos;      // item ids to label, sorted, no repeats
    std::optional<std::string> musicbrainz;    // artist id (claim P434)
    std::optional<std::string> deputado;       // federal-deputy id (claim P7480)
    std::optional<std::string> openalex;       // author id (claim P10283)
    const std::vector<SecaoDoArtigo>& secoes;
    std::string url_artigo;
    EmissorAoVivo coletor;  // the live step sink; called from one arm at a time
};

// The five lists, always in this order, whatever order the sources answer in.
struct ObrasDaPessoa {
    std::vector<Passo> fatos;
    std::vector<Passo> albuns;
    std::vector<Passo> obras;
    std::vector<Passo> mandatos;
    std::vector<Passo> afiliacoes;
};

// Never fails: a source that fails or is slow leaves only its own list empty.
[[nodiscard]] ObrasDaPessoa trilha_wikidata_rotulos_obras(const base::Enderecos& enderecos, const PedidoObras& pedido);

// The arms on their own, before the sections and summaries are filled in.
// Labels (pt, else en) and Portuguese descriptions, 50 ids a request, one request at a time.
[[nodiscard]] MapaRotulos trilha_rotulos_wikidata(const base::Enderecos& enderecos, const std::vector<std::string>& ids);
[[nodiscard]] std::vector<Passo> trilha_albuns_musicbrainz(const base::Enderecos& enderecos, std::string_view id,
                                                           std::string_view artista);
// The works query as sent (before form encoding); the performer row is left out for a known musician, whose
// albums come from the music database instead.
[[nodiscard]] std::string trilha_consulta_obras(const base::Enderecos& enderecos, std::string_view id, bool tem_musicbrainz);
[[nodiscard]] std::vector<Passo> trilha_obras_wikidata(const base::Enderecos& enderecos, std::string_view id,
                                                       bool tem_musicbrainz);
[[nodiscard]] std::vector<Passo> trilha_mandatos_camara(const base::Enderecos& enderecos, std::string_view id,
                                                        std::string_view deputado);
[[nodiscard]] std::vector<Passo> trilha_afiliacoes_openalex(const base::Enderecos& enderecos, std::string_view id,
                                                            std::string_view autor);

}  // namespace qel::trilha
