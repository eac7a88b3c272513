// The person arms that ask open-data services outside Wikimedia: a musician's albums (MusicBrainz), a federal
// deputy's swearings-in and party changes (the Chamber of Deputies) and an author's research affiliations
// (OpenAlex).
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/data.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obras.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/passo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;
namespace tx = base::texto;

// Lengths of the date texts the music database writes: "1990-05-21", "1990-05", "1990".
constexpr std::size_t kBytesDataDia = 10;
constexpr std::size_t kBytesDataMes = 7;
// Four bytes is the length of a bare year; a shorter text, including the empty one that stands for
// a missing field, gives no album.
constexpr std::size_t kMinBytesData = 4;

std::vector<FonteTrilha> fonte(std::string_view nome, std::string url) {
    return {FonteTrilha{std::string(nome), std::move(url)}};
}

// The day of a Chamber record ("2019-02-01T10:00"), when its first ten bytes are plain ASCII: anything else
// (a multi-byte character cut in two, say) is no date the rest of the arm can read.
std::optional<std::string> dia_do_registro(const std::string& data_hora) {
    // Checked before the cut, so a returned day has exactly ten bytes: "2019-02-01T10:00" gives
    // "2019-02-01", and "2019-02" gives nothing.
    if (data_hora.size() < kBytesDataDia) return std::nullopt;
    const std::string dia = data_hora.substr(0, kBytesDataDia);
    // The cast matters where char is signed: bytes above 0x7F would be negative there and the
    // comparison would not catch them.
    if (std::any_of(dia.begin(), dia.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return std::nullopt;
    return dia;
}

}  // namespace

// A failed request or an answer without the list gives no steps; an album lacking a title or a
// readable date is skipped without affecting the others.
std::vector<Passo> trilha_albuns_musicbrainz(const base::Enderecos& enderecos, std::string_view id, std::string_view artista) {
    const std::string url =
        trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::musicbrainz) + "/ws/2/release-group",
                                     {{"artist", std::string(artista)}, {"type", "album"}, {"fmt", "json"}, {"limit", "50"}});
    const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoAlbunsMs);
    const Json* grupos = resposta ? trilha_lista(trilha_membro(*resposta, "release-groups")) : nullptr;
    if (grupos == nullptr) return {};
    std::vector<Passo> passos;
    for (const Json& g : *grupos) {
        const std::string data = trilha_texto_ou_vazio(trilha_membro(g, "first-release-date"));
        const std::string titulo = trilha_texto_ou_vazio(trilha_membro(g, "title"));
        const std::string grupo = trilha_texto_ou_vazio(trilha_membro(g, "id"));
        if (data.size() < kMinBytesData || titulo.empty()) continue;
        // The length tells how much of the date is known, so that "1990-05" is not presented as a
        // day: ten bytes mean a day, seven a month, and any other length of at least four is read
        // as a year.
        const std::int64_t precisao = data.size() == kBytesDataDia   ? kPrecisaoDia
                                      : data.size() == kBytesDataMes ? kPrecisaoMes
                                                                     : kPrecisaoAno;
        const std::optional<DataTrilha> d = trilha_data_com_precisao("+" + data, precisao);
        if (!d) continue;
        Passo p =
            trilha_atribuir(std::string(id) + ":mb:" + grupo, *d, "Álbum", "Lança o álbum " + titulo, "",
                            fonte("MusicBrainz", enderecos.endereco(base::Endereco::musicbrainz) + "/release-group/" + grupo));
        // The term is the album's title alone, without the "Lança o álbum" of the step's title.
        p.termo = titulo;
        passos.push_back(std::move(p));
    }
    return passos;
}

// Replays the deputy's records in time order while remembering the last party seen. A swearing-in
// gives a step whatever the party; another record gives one only when its party differs from the
// remembered one.
std::vector<Passo> trilha_mandatos_camara(const base::Enderecos& enderecos, std::string_view id, std::string_view deputado) {
    const std::string segmento = tx::busca_codificar_titulo(deputado);
    const std::optional<Json> resposta = trilha_obter_json(
        enderecos, enderecos.endereco(base::Endereco::camara_deputados) + "/api/v2/deputados/" + segmento + "/historico",
        kTempoMandatosMs);
    const Json* dados = resposta ? trilha_lista(trilha_membro(*resposta, "dados")) : nullptr;
    if (dados == nullptr) return {};
    struct Registro {
        std::string data_hora, partido, uf, status;
    };
    std::vector<Registro> registros;
    for (const Json& d : *dados) {
        registros.push_back(
            {trilha_texto_ou_vazio(trilha_membro(d, "dataHora")), trilha_texto_ou_vazio(trilha_membro(d, "siglaPartido")),
             trilha_texto_ou_vazio(trilha_membro(d, "siglaUf")), trilha_texto_ou_vazio(trilha_membro(d, "descricaoStatus"))});
    }
    // Byte order of the date texts is time order; records of one instant keep the order of the answer.
    std::stable_sort(registros.begin(), registros.end(),
                     [](const Registro& a, const Registro& b) { return a.data_hora < b.data_hora; });
    const std::string fonte_url = enderecos.endereco(base::Endereco::camara_deputados_site) + "/deputados/" + segmento;
    std::vector<Passo> passos;
    std::string anterior;
    for (const Registro& r : registros) {
        const bool posse = r.status.find("Posse") != std::string::npos;
        const std::optional<std::string> dia = dia_do_registro(r.data_hora);
        // A record without a usable day cannot become a step, but its party still updates
        // `anterior`; otherwise the next dated record could pass for a change that had already
        // happened.
        if (!dia) {
            if (!r.partido.empty()) anterior = r.partido;
            continue;
        }
        if (!posse) {
            if (r.partido.empty()) continue;
            // The first known party is a starting point, not a change. Records with parties A, A,
            // B and no swearing-in therefore give one step, "Muda para o B". Records with an empty
            // party were left out just above and do not disturb the comparison.
            if (anterior.empty() || r.partido == anterior) {
                anterior = r.partido;
                continue;
            }
        }
        const std::optional<DataTrilha> d = trilha_data_com_precisao("+" + *dia, kPrecisaoDia);
        if (!d) continue;
        const std::string titulo =
            posse ? "Toma posse como deputado(a) federal (" + r.partido + "-" + r.uf + ")" : "Muda para o " + r.partido;
        passos.push_back(trilha_atribuir(std::string(id) + ":camara:" + *dia, *d, "Mandato", titulo, "",
                                         fonte("Câmara dos Deputados", fonte_url)));
        // Also done after a swearing-in, so a later record with the same party is not reported as
        // a change.
        anterior = r.partido;
    }
    return passos;
}

// Reduces each affiliation to its lowest and highest year and makes one step of it, placed at the
// lowest. An affiliation without an institution name or a usable year gives no step.
std::vector<Passo> trilha_afiliacoes_openalex(const base::Enderecos& enderecos, std::string_view id, std::string_view autor) {
    const std::string segmento = tx::busca_codificar_titulo(autor);
    const std::optional<Json> resposta =
        trilha_obter_json(enderecos, enderecos.endereco(base::Endereco::openalex) + "/authors/" + segmento, kTempoAfiliacoesMs);
    const Json* afiliacoes = resposta ? trilha_lista(trilha_membro(*resposta, "affiliations")) : nullptr;
    if (afiliacoes == nullptr) return {};
    const std::string fonte_url = enderecos.endereco(base::Endereco::openalex_site) + "/" + segmento;
    std::vector<Passo> passos;
    for (const Json& a : *afiliacoes) {
        const std::string nome = trilha_texto_ou_vazio(trilha_caminho(a, {"institution", "display_name"}));
        std::optional<std::int64_t> menor, maior;
        if (const Json* anos = trilha_lista(trilha_membro(a, "years"))) {
            for (const Json& ano : *anos) {
                if (!ano.is_number_integer()) continue;
                // is_number_integer also accepts unsigned values, and one above the int64 maximum
                // would change value when read as signed below, so it is skipped first.
                if (ano.is_number_unsigned() &&
                    ano.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    continue;
                }
                const std::int64_t v = ano.get<std::int64_t>();
                // No order is assumed in the list: 2019, 2015, 2017 end as 2015 and 2019. Both
                // bounds are set in the same pass, so testing `menor` afterwards also covers
                // `maior`.
                menor = menor ? std::min(*menor, v) : v;
                maior = maior ? std::max(*maior, v) : v;
            }
        }
        if (!menor || nome.empty()) continue;
        std::optional<DataTrilha> d = trilha_data_com_precisao("+" + std::to_string(*menor) + "-01-01T00:00:00Z", kPrecisaoAno);
        if (!d) continue;
        // Only the displayed text becomes a range, such as "2015 – 2019"; the sorting position
        // still comes from the first year. Years missing in between are not shown.
        if (*maior != *menor) d->quando = std::to_string(*menor) + " – " + std::to_string(*maior);
        passos.push_back(trilha_atribuir(std::string(id) + ":inst:" + tx::busca_sem_acentos(nome), *d, "Pesquisa",
                                         "Pesquisa na " + nome, "", fonte("OpenAlex", fonte_url)));
    }
    return passos;
}

}  // namespace qel::trilha
