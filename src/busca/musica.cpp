/*
 * Answers a music subject with a clip or an artist's channel. Wikidata is searched first; the
 * folded description of a result tells song from artist, and a claim on the entity supplies the
 * video or channel. fonte_musica falls back to MusicBrainz for explicit requests, taking a title
 * and artist from it and returning to Wikidata with the pair. fonte_musica_da_ia starts from such
 * a pair and falls back to the artist. A failed request gives that step no result, and the
 * requests run one after another.
 */
#include "busca/musica.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

// Searched as substrings of a folded description, so entries carry no accents.
constexpr std::array<std::string_view, 8> kPalavrasCancao = {
    "single", "song", "cancao", "musica de", "sencillo", "cancion", "canzone", "chanson",
};
constexpr std::array<std::string_view, 19> kPalavrasArtista = {
    "cantor",     "cantora",  "singer",        "rapper",     "banda",       "band", "musician",
    "musico",     "dj",       "grupo musical", "compositor", "compositora", "duo",  "dupla",
    "girl group", "boy band", "songwriter",    "funkeiro",   "sertanejo",
};
// Contains "song", so it has to be taken out before a description is tested for song words.
constexpr std::string_view kCompositorIngles = "songwriter";
// The Wikidata properties for a YouTube video ID and a YouTube channel ID.
constexpr std::string_view kPropriedadeVideo = "P1651";
constexpr std::string_view kPropriedadeCanal = "P2397";
// The credit MusicBrainz gives to compilations; it names no artist that could be searched for.
constexpr std::string_view kVariosArtistas = "Various Artists";
// A label must share at least half of the searched words.
constexpr float kRelevanciaMinima = 0.5f;

template <std::size_t N>
bool contem_alguma(std::string_view texto, const std::array<std::string_view, N>& palavras) {
    for (std::string_view p : palavras) {
        if (texto.find(p) != std::string_view::npos) return true;
    }
    return false;
}

std::string api_wikidata(const base::Enderecos& enderecos) { return enderecos.endereco(base::Endereco::wikidata) + "/w/api.php"; }

// The limit is a text because it goes straight into the query string. Searching in Portuguese also
// asks for labels and descriptions in that language, while the word tables cover other languages
// too.
std::optional<Json> pesquisar_entidades(const base::Enderecos& enderecos, std::string_view pesquisa, const char* limite) {
    const auto url = busca_url_com_parametros(api_wikidata(enderecos), {{"action", "wbsearchentities"},
                                                                        {"search", std::string(pesquisa)},
                                                                        {"language", "pt"},
                                                                        {"uselang", "pt"},
                                                                        {"limit", limite},
                                                                        {"format", "json"}});
    if (!url) return std::nullopt;
    return busca_obter_json(enderecos, *url);
}

}  // namespace

// The video and channel are written as null when absent, so the object has the same keys for a
// clip and for an artist.
Json musica_para_json(const Musica& m) {
    return Json{{"tipo", m.tipo},
                {"titulo", m.titulo},
                {"artista", m.artista},
                {"video_id", m.video_id ? Json(*m.video_id) : Json(nullptr)},
                {"canal_url", m.canal_url ? Json(*m.canal_url) : Json(nullptr)},
                {"descricao", m.descricao}};
}

// "american singer-songwriter" becomes "american singer-", which holds no song word, so it can go
// on to the artist test. "song by an american songwriter" keeps its first word and is a song.
bool busca_descricao_de_cancao(std::string_view descricao_dobrada) {
    std::string sem_compositor(descricao_dobrada);
    for (std::size_t i = sem_compositor.find(kCompositorIngles); i != std::string::npos;
         i = sem_compositor.find(kCompositorIngles, i)) {
        sem_compositor.erase(i, kCompositorIngles.size());
    }
    return contem_alguma(sem_compositor, kPalavrasCancao);
}

bool busca_descricao_de_artista(std::string_view descricao_dobrada) { return contem_alguma(descricao_dobrada, kPalavrasArtista); }

// Quotes and backslashes are dropped because they would end or alter the quoted phrase: Hey "Jude"
// becomes recording:"Hey Jude".
std::string busca_consulta_gravacao(std::string_view assunto) {
    std::string consulta = "recording:\"";
    for (char c : assunto) {
        if (c != '"' && c != '\\') consulta += c;
    }
    consulta += '"';
    return consulta;
}

// Returns the first textual value of one property of an entity. A failed request and an entity
// without the property look the same to the caller.
std::optional<std::string> busca_wikidata_afirmacoes(const base::Enderecos& enderecos, std::string_view entidade,
                                                     std::string_view propriedade) {
    const auto url = busca_url_com_parametros(api_wikidata(enderecos), {{"action", "wbgetclaims"},
                                                                        {"entity", std::string(entidade)},
                                                                        {"property", std::string(propriedade)},
                                                                        {"format", "json"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    // The answer groups claims by property, so the list sits under the property's own name.
    const Json* afirmacoes = json_membro(json_membro(&*resposta, "claims"), propriedade);
    if (!afirmacoes || !afirmacoes->is_array()) return std::nullopt;
    // Claims of the no-value and some-value kinds carry no text: the first one that does is the answer.
    for (const Json& afirmacao : *afirmacoes) {
        const Json* valor = json_caminho(&afirmacao, {"mainsnak", "datavalue", "value"});
        // The type is checked because get<std::string> throws on a value that is not text, such as
        // an object.
        if (valor && valor->is_string()) return valor->get<std::string>();
    }
    return std::nullopt;
}

// Needs two requests: the claim for the video ID, then oEmbed for title and author. If oEmbed
// gives no answer the clip is given up, even though the ID is known.
std::optional<Musica> busca_video_youtube(const base::Enderecos& enderecos, std::string_view entidade,
                                          std::string_view nome_reserva) {
    auto video_id = busca_wikidata_afirmacoes(enderecos, entidade, kPropriedadeVideo);
    if (!video_id) return std::nullopt;
    const std::string site = enderecos.endereco(base::Endereco::youtube);
    // The watch page is not fetched here; its address is the parameter that tells oEmbed which
    // video is meant.
    const auto pagina = busca_url_com_parametros(site + "/watch", {{"v", *video_id}});
    if (!pagina) return std::nullopt;
    const auto url = busca_url_com_parametros(site + "/oembed", {{"url", *pagina}, {"format", "json"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    std::string titulo = json_texto_ou_vazio(&*resposta, "title");
    if (titulo.empty()) titulo = std::string(nome_reserva);
    // The artist is the author oEmbed reports for the video, not a Wikidata label. The ID can be
    // moved here because the page address was built earlier.
    return Musica{"clipe", std::move(titulo), json_texto_ou_vazio(&*resposta, "author_name"), std::move(video_id), std::nullopt,
                  ""};
}

// Reads up to six results in the service's order and returns the first that leads to a video or
// channel. Songs are tested before artists, so "song by a british band" counts as a song.
std::optional<Musica> busca_wikidata_musica(const base::Enderecos& enderecos, std::string_view pesquisa,
                                            bool todos_os_resultados) {
    const auto resposta = pesquisar_entidades(enderecos, pesquisa, "6");
    if (!resposta) return std::nullopt;
    const Json* resultados = json_membro(&*resposta, "search");
    if (!resultados || !resultados->is_array()) return std::nullopt;
    // Without the flag just the top result is examined. The min keeps an empty list from being
    // indexed.
    const std::size_t examinados = todos_os_resultados ? resultados->size() : std::min<std::size_t>(1, resultados->size());
    for (std::size_t i = 0; i < examinados; ++i) {
        const Json& resultado = (*resultados)[i];
        const Json* id = json_membro(&resultado, "id");
        // A result without a textual id ends the whole search; it is not skipped like a poor
        // label.
        if (!id || !id->is_string()) return std::nullopt;
        const std::string rotulo = json_texto_ou_vazio(&resultado, "label");
        if (busca_relevancia(pesquisa, rotulo) < kRelevanciaMinima) continue;
        const std::string descricao = json_texto_ou_vazio(&resultado, "description");
        const std::string dobrada = busca_sem_acentos(descricao);
        if (busca_descricao_de_cancao(dobrada)) {
            // A song without a video is dropped, not tried again as an artist.
            if (auto clipe = busca_video_youtube(enderecos, id->get_ref<const std::string&>(), rotulo)) return clipe;
            continue;
        }
        if (busca_descricao_de_artista(dobrada)) {
            const auto canal = busca_wikidata_afirmacoes(enderecos, id->get_ref<const std::string&>(), kPropriedadeCanal);
            // An artist without a channel gives way to the next result.
            if (!canal) continue;
            return Musica{
                "artista", rotulo, rotulo, std::nullopt, enderecos.endereco(base::Endereco::youtube) + "/channel/" + *canal,
                descricao};
        }
    }
    return std::nullopt;
}

// Unlike busca_wikidata_musica it does not compare labels. A result must be described as a song
// and its description must mention the artist.
std::optional<Musica> busca_wikidata_musica_2(const base::Enderecos& enderecos, std::string_view titulo,
                                              std::string_view artista) {
    const auto resposta = pesquisar_entidades(enderecos, titulo, "7");
    if (!resposta) return std::nullopt;
    const auto palavras = busca_sem_palavras_vazias(busca_palavras(artista));
    // front() on an empty vector is undefined, so an artist without content words stops here.
    if (palavras.empty()) return std::nullopt;
    // One word stands for the artist: "pink floyd" is looked for as "pink". The reference points
    // into palavras, which must live as long as the loop.
    const std::string& chave_artista = palavras.front();
    const Json* resultados = json_membro(&*resposta, "search");
    if (!resultados || !resultados->is_array()) return std::nullopt;
    for (const Json& resultado : *resultados) {
        const std::string dobrada = busca_sem_acentos(json_texto_ou_vazio(&resultado, "description"));
        if (!busca_descricao_de_cancao(dobrada) || dobrada.find(chave_artista) == std::string::npos) continue;
        const Json* id = json_membro(&resultado, "id");
        if (!id || !id->is_string()) return std::nullopt;
        // The searched title serves as the name if oEmbed reports none.
        if (auto clipe = busca_video_youtube(enderecos, id->get_ref<const std::string&>(), titulo)) return clipe;
    }
    return std::nullopt;
}

// The flag widens the search twice: it lets all Wikidata results be examined, not just the first,
// and it allows the MusicBrainz fallback.
std::optional<Musica> fonte_musica(const base::Enderecos& enderecos, std::string_view assunto, bool explicita) {
    if (auto m = busca_wikidata_musica(enderecos, assunto, explicita)) return m;
    if (!explicita) return std::nullopt;
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::musicbrainz) + "/ws/2/recording",
                                              {{"query", busca_consulta_gravacao(assunto)}, {"fmt", "json"}, {"limit", "5"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    const Json* gravacoes = json_membro(&*resposta, "recordings");
    if (!gravacoes || !gravacoes->is_array()) return std::nullopt;
    for (const Json& gravacao : *gravacoes) {
        const std::string titulo = json_texto_ou_vazio(&gravacao, "title");
        const Json* creditos = json_membro(&gravacao, "artist-credit");
        // With several credited artists the first one's name is used. A missing or empty credit
        // list gives an empty name, which the next check skips.
        const std::string artista =
            creditos && creditos->is_array() && !creditos->empty() ? json_texto_ou_vazio(&(*creditos)[0], "name") : "";
        if (titulo.empty() || artista.empty() || artista == kVariosArtistas) continue;
        // The first usable recording settles the matter: if Wikidata has no clip for it, later
        // recordings are not tried.
        return busca_wikidata_musica_2(enderecos, titulo, artista);
    }
    return std::nullopt;
}

// An artist is required, a title is not. When the title is blank or leads to no clip, the artist
// is searched instead, so a request for a song may be answered with a channel.
std::optional<Musica> fonte_musica_da_ia(const base::Enderecos& enderecos, std::string_view titulo, std::string_view artista) {
    // Blank texts only choose the branch; the texts go on as they were given.
    if (aparar(artista).empty()) return std::nullopt;
    if (aparar(titulo).empty()) return busca_wikidata_musica(enderecos, artista, true);
    if (auto m = busca_wikidata_musica_2(enderecos, titulo, artista)) return m;
    return busca_wikidata_musica(enderecos, artista, true);
}

}  // namespace qel::busca
