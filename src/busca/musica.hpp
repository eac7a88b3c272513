#pragma once
// The music source: one song with its video, or one artist with a channel, found through Wikidata, confirmed
// with the video service's oEmbed endpoint, and, for a free subject, named first by MusicBrainz. Every failure is
// an absent answer; nothing is logged.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}

namespace qel::busca {

struct Musica {
    std::string tipo;  // "clipe" or "artista"
    std::string titulo;
    std::string artista;
    std::optional<std::string> video_id;   // only for "clipe"
    std::optional<std::string> canal_url;  // only for "artista"
    std::string descricao;                 // the artist's description as received; empty for "clipe"

    bool operator==(const Musica&) const = default;
};

// {"tipo","titulo","artista","video_id","canal_url","descricao"} in this order.
[[nodiscard]] nlohmann::ordered_json musica_para_json(const Musica& m);

// Word tests on a description folded by busca_sem_acentos. "songwriter" holds "song", so it is taken out before
// the song test: a singer-songwriter is an artist, not a song.
[[nodiscard]] bool busca_descricao_de_cancao(std::string_view descricao_dobrada);
[[nodiscard]] bool busca_descricao_de_artista(std::string_view descricao_dobrada);

// The recording query for a subject: "recording:" and the subject in double quotes, with the subject's own
// double quotes and backslashes removed (a backslash would escape the closing quote).
[[nodiscard]] std::string busca_consulta_gravacao(std::string_view assunto);

// Blocking, one request after the other: call them from an async command body or another blocking operation.
[[nodiscard]] std::optional<std::string> busca_wikidata_afirmacoes(const base::Enderecos& enderecos, std::string_view entidade,
                                                                   std::string_view propriedade);
[[nodiscard]] std::optional<Musica> busca_video_youtube(const base::Enderecos& enderecos, std::string_view entidade,
                                                        std::string_view nome_reserva);
[[nodiscard]] std::optional<Musica> busca_wikidata_musica(const base::Enderecos& enderecos, std::string_view pesquisa,
                                                          bool todos_os_resultados);
[[nodiscard]] std::optional<Musica> busca_wikidata_musica_2(const base::Enderecos& enderecos, std::string_view titulo,
                                                            std::string_view artista);
[[nodiscard]] std::optional<Musica> fonte_musica(const base::Enderecos& enderecos, std::string_view assunto, bool explicita);
[[nodiscard]] std::optional<Musica> fonte_musica_da_ia(const base::Enderecos& enderecos, std::string_view titulo,
                                                       std::string_view artista);

}  // namespace qel::busca
