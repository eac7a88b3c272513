#pragma once
// The places source: a subject that names a place sent to the Photon geocoder, the hits that plausibly answer it
// kept, labelled with a Portuguese category, an address line and a map link, Brazilian places first. Also the
// place-type data the guessed-sites source shares. Never fails: every problem is an empty list.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Enderecos;
}

namespace qel::busca {

struct LugarEncontrado {
    std::string nome;
    std::string categoria;
    std::string endereco;
    std::string mapa;
    std::string cidade;
    double lat = 0;
    double lon = 0;
    std::string osm;

    bool operator==(const LugarEncontrado&) const = default;
};

// A kind of place: the words that name it in a query and the clues that betray it in a name or a page (folded,
// lower case).
struct TipoDeLugar {
    std::vector<std::string_view> termos;
    std::vector<std::string_view> pistas;
};

extern const TipoDeLugar TIPO_ENSINO;
extern const TipoDeLugar TIPO_SAUDE;
extern const TipoDeLugar TIPO_COMIDA;
extern const TipoDeLugar TIPO_COMERCIO;
// The four, in this order; their `termos` are disjoint.
[[nodiscard]] const std::array<const TipoDeLugar*, 4>& busca_tipos_de_lugar();

// {"nome","categoria","endereco","mapa","cidade","lat","lon","osm"} in this order.
[[nodiscard]] nlohmann::ordered_json lugar_para_json(const LugarEncontrado& lugar);

// True for the 21 words that name a kind of place in a name (compared whole, folded).
[[nodiscard]] bool busca_eh_palavra_de_tipo(std::string_view palavra_dobrada);
// The type word of an OpenStreetMap value ("escola", "hospital", "restaurante", "loja"), or nothing.
[[nodiscard]] std::optional<std::string_view> busca_tipo_pelo_osm(std::string_view osm);
// The Portuguese label of an OpenStreetMap value; "Lugar" for any other.
[[nodiscard]] std::string_view busca_rotulo_categoria(std::string_view osm);

// Whether a geocoder hit answers the query: its key words found in the name and city (all of one or two, all
// but one of three or more), a place abroad named by its city, and a place of the asked kind.
[[nodiscard]] bool busca_lugar_combina(std::string_view consulta, std::string_view nome, std::string_view cidade,
                                       std::string_view osm, bool no_brasil);

// The kind of place a query asks for: the type of the first of its content words that names one, or null.
[[nodiscard]] const TipoDeLugar* busca_tipo_da_consulta(const std::vector<std::string>& palavras_de_conteudo);
// Whether enough key words were found among the pieces of a text: all of one or two, all but one of three or more.
[[nodiscard]] bool busca_chaves_bastam(const std::vector<std::string_view>& chaves, const std::vector<std::string_view>& pecas);
[[nodiscard]] bool busca_contem_pista(std::string_view texto_dobrado, const TipoDeLugar& tipo);

// The map link of a point on the OpenStreetMap website.
[[nodiscard]] std::string busca_link_mapa(const base::Enderecos& enderecos, double lat, double lon);

// The places of a geocoder answer (its `features`), at most five, Brazilian ones only when there are any.
[[nodiscard]] std::vector<LugarEncontrado> busca_lugares_da_resposta(const base::Enderecos& enderecos, std::string_view assunto,
                                                                     const nlohmann::ordered_json& resposta);

// Blocking: one request. Call it from an async command body.
[[nodiscard]] std::vector<LugarEncontrado> fonte_lugares(const base::Enderecos& enderecos, std::string_view assunto);

}  // namespace qel::busca
