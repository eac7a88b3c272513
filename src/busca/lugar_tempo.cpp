/*
 * Answers questions about the time or the weather in a place. The place is cut out of the text,
 * turned into coordinates by a first request, and those go into a second request for the forecast,
 * from which the card is built; a step that yields nothing ends the answer. The text must already
 * be folded to lower case without accents, since phrases and filler words are compared byte for
 * byte. The time shown comes from the caller's clock plus the UTC offset the service reports, not
 * from a time in its answer.
 */
#include "busca/lugar_tempo.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/frases.hpp"
#include "busca/json_caminho.hpp"
#include "busca/numeros.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;

// Taken off the two ends of the place only, so "rio de janeiro" keeps its "de".
constexpr std::array<std::string_view, 17> kPalavrasDeEnchimento = {
    "e", "em", "de", "do", "da", "no", "na", "ai", "la", "ta", "sao", "pra", "hoje", "para", "esta", "agora", "amanha",
};

// Filler words that are also the first word of well-known place names of several words.
constexpr std::array<std::string_view, 2> kComecosDeNome = {"sao", "la"};

// Starts on Thursday because day 0, 1970-01-01, was one: the index is the day number modulo 7.
constexpr std::array<std::string_view, 7> kDiasDaSemana = {
    "quinta-feira", "sexta-feira", "sábado", "domingo", "segunda-feira", "terça-feira", "quarta-feira",
};

constexpr std::string_view kFonte = "Open-Meteo";

bool enchimento(std::string_view p) {
    for (std::string_view e : kPalavrasDeEnchimento) {
        if (e == p) return true;
    }
    return false;
}

bool comeco_de_nome(std::string_view p) {
    for (std::string_view e : kComecosDeNome) {
        if (e == p) return true;
    }
    return false;
}

// Serves the geocoding "results" and the forecast's daily values, which come as one array per
// quantity with an element per day. The pointer reaches into the caller's document.
const Json* primeiro_de(const Json* objeto, std::string_view chave) {
    if (!objeto) return nullptr;
    const Json* lista = json_membro(objeto, chave);
    if (!lista || !lista->is_array() || lista->empty()) return nullptr;
    return &(*lista)[0];
}

// A number as the cards show it: a float rounded half away from zero, an integer as it is.
std::optional<std::string> inteiro_arredondado(const Json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    // Unsigned is tested before signed because is_number_integer is true for both, and a large
    // unsigned value would turn negative if read as signed.
    if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
    if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
    // Adding 0.0 turns a rounded -0.4 into 0, so the card never reads «-0°C».
    return busca_numero_curto(std::round(v->get<double>()) + 0.0);
}

std::optional<Json> pedir_previsao(const base::Enderecos& enderecos, const LugarGeocodificado& lugar, ParesUrl chaves) {
    ParesUrl pares = {{"latitude", busca_numero_curto(lugar.latitude)}, {"longitude", busca_numero_curto(lugar.longitude)}};
    pares.insert(pares.end(), chaves.begin(), chaves.end());
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::previsao) + "/v1/forecast", pares);
    if (!url) return std::nullopt;
    return busca_obter_json(enderecos, *url);
}

std::string dois_digitos(std::int64_t n) {
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

std::optional<std::string> busca_lugar_da_pergunta(std::string_view texto, std::span<const std::string_view> frases) {
    std::string_view resto = texto;
    // The order of the list decides, not the order in the text. "previsao do tempo" stands before
    // "previsao", so "previsao do tempo em recife" leaves "em recife"; the shorter phrase would
    // leave "do tempo em recife" and make "tempo" part of the place. Without any phrase the whole
    // text is used.
    for (std::string_view frase : frases) {
        if (const std::size_t pos = texto.find(frase); pos != std::string_view::npos) {
            resto = texto.substr(pos + frase.size());
            break;
        }
    }
    const std::vector<std::string_view> palavras = busca_separar_por_espacos(resto);
    std::size_t inicio = 0;
    std::size_t fim = palavras.size();
    // In "que horas sao em sao paulo" the rest is "sao em sao paulo": the first "sao" goes because
    // the filler "em" follows it, then "em" goes, and the second "sao" stops the loop because
    // "paulo" is no filler.
    while (inicio < fim && enchimento(palavras[inicio])) {
        // «sao paulo», «la paz»: the filler is the first word of the name when a word that is no filler follows it.
        if (comeco_de_nome(palavras[inicio]) && inicio + 1 < fim && !enchimento(palavras[inicio + 1])) break;
        ++inicio;
    }
    while (fim > inicio && enchimento(palavras[fim - 1])) --fim;
    std::string lugar;
    for (std::size_t i = inicio; i < fim; ++i) {
        if (!lugar.empty()) lugar += ' ';
        lugar += palavras[i];
    }
    // Fillers alone leave an empty name, as in "que horas sao agora", and then no request is made.
    // Characters are counted, not bytes.
    if (contar_caracteres(lugar) < 2) return std::nullopt;
    return lugar;
}

std::optional<LugarGeocodificado> busca_geocodificar(const base::Enderecos& enderecos, const std::string& nome) {
    const auto url = busca_url_com_parametros(enderecos.endereco(base::Endereco::geocodificacao) + "/v1/search",
                                              {{"name", nome}, {"count", "1"}, {"language", "pt"}, {"format", "json"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    const Json* primeiro = primeiro_de(&*resposta, "results");
    if (!primeiro || !primeiro->is_object()) return std::nullopt;

    std::vector<std::string> pecas;
    if (auto n = json_texto(primeiro, "name")) pecas.push_back(*n);
    // Repeated names are left out, so a city named like its state gives "São Paulo, Brasil" and
    // not "São Paulo, São Paulo, Brasil". The country is compared with both earlier pieces.
    if (auto a = json_texto(primeiro, "admin1"); a && (pecas.empty() || pecas.front() != *a)) pecas.push_back(*a);
    if (auto p = json_texto(primeiro, "country"); p && std::find(pecas.begin(), pecas.end(), *p) == pecas.end()) {
        pecas.push_back(*p);
    }
    const Json* lat = json_membro(primeiro, "latitude");
    const Json* lon = json_membro(primeiro, "longitude");
    // Without both coordinates there is nothing to ask the forecast for, so the place is refused.
    if (!lat || !lon || !lat->is_number() || !lon->is_number()) return std::nullopt;

    LugarGeocodificado lugar;
    for (const std::string& p : pecas) {
        if (!lugar.rotulo.empty()) lugar.rotulo += ", ";
        lugar.rotulo += p;
    }
    lugar.latitude = lat->get<double>();
    lugar.longitude = lon->get<double>();
    return lugar;
}

// Turns days since 1970-01-01, negative before it, into a Gregorian date. Day 19782 serves as the
// example below: z is 739250, the era 5 and the day of the era 8765.
DataCivil busca_data_civil(std::int64_t dias) {
    // Eras of 400 years (146097 days) counted from 0000-03-01, so that the leap day ends each year.
    const std::int64_t z = dias + 719468;
    // Division truncates toward zero, so a negative z is first moved down to get the floor. That
    // keeps `doe` within 0 to 146096, which the next steps rely on.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365: (8765 - 6) / 365 gives year 23
    // of the era, and the next line gives day 365 of that year, counted from 1 March as 0.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and each run of five from March has 153 days. Day 365 gives
    // month 11, and the next line takes off the 337 days before it, leaving the 29th.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began the March before, so they get one more: 23 + 5
    // * 400 + 1 gives 29 February 2024.
    return {.ano = yoe + era * 400 + (m <= 2 ? 1 : 0), .mes = static_cast<unsigned>(m), .dia = static_cast<unsigned>(d)};
}

// A missing code, or one that no branch takes, such as 50 or 62, gives a dash, so the weather card
// is still made.
std::string_view busca_palavras_do_tempo(std::optional<std::int64_t> codigo) {
    if (!codigo) return "—";
    const std::int64_t c = *codigo;
    if (c == 0) return "Céu limpo";
    if (c == 1) return "Predominantemente limpo";
    if (c == 2) return "Parcialmente nublado";
    if (c == 3) return "Nublado";
    if (c == 45 || c == 48) return "Neblina";
    if (c >= 51 && c <= 57) return "Garoa";
    if (c == 61) return "Chuva fraca";
    if (c == 63) return "Chuva moderada";
    if (c >= 65 && c <= 67) return "Chuva forte";
    if ((c >= 71 && c <= 77) || c == 85 || c == 86) return "Neve";
    if (c >= 80 && c <= 82) return "Pancadas de chuva";
    if (c == 95) return "Trovoada";
    if (c >= 96 && c <= 99) return "Trovoada com granizo";
    return "—";
}

std::optional<RespostaInstantanea> busca_resposta_hora(const base::Enderecos& enderecos, std::string_view texto,
                                                       std::int64_t agora_unix_ms) {
    const auto nome = busca_lugar_da_pergunta(texto, frases::kFrasesHora);
    if (!nome) return std::nullopt;
    const auto lugar = busca_geocodificar(enderecos, *nome);
    if (!lugar) return std::nullopt;
    // With "timezone" set to "auto" the reported offset is that of the place. The temperature
    // asked for is not read here.
    const auto previsao = pedir_previsao(enderecos, *lugar, {{"current", "temperature_2m"}, {"timezone", "auto"}});
    if (!previsao) return std::nullopt;
    const Json* deslocamento = json_membro(&*previsao, "utc_offset_seconds");
    if (!deslocamento || !deslocamento->is_number_integer()) return std::nullopt;
    // The parser stores 10800 as unsigned and -10800 as signed, so both kinds are normal here. An
    // unsigned value beyond the signed range would change its sign in the read below.
    if (deslocamento->is_number_unsigned() &&
        deslocamento->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    const std::int64_t offset = deslocamento->get<std::int64_t>();
    if (agora_unix_ms < 0) return std::nullopt;
    std::int64_t local = 0;
    // The offset comes from outside, and a signed overflow would be undefined, so the sum is
    // checked.
    if (__builtin_add_overflow(agora_unix_ms / 1000, offset, &local)) return std::nullopt;

    // Rounds down before 1970 too, so the seconds of the day stay within 0 to 86399. Clock 0 with
    // offset -10800 gives day -1 and second 75600, that is 21:00 on 31/12/1969.
    const std::int64_t dias = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const std::int64_t segundos_do_dia = local - dias * 86400;
    const DataCivil data = busca_data_civil(dias);
    // The remainder of a negative number is negative in C++, hence the + 7: day -1 gives index 6,
    // "quarta-feira".
    const std::int64_t semana = ((dias % 7) + 7) % 7;
    // Kept as a fraction for zones off the full hour: 19800 seconds are 5.5 hours.
    const double horas = static_cast<double>(offset) / 3600.0;

    RespostaInstantanea r;
    r.tipo = "hora";
    r.titulo = "Hora em " + lugar->rotulo;
    r.valor = dois_digitos(segundos_do_dia / 3600) + ":" + dois_digitos((segundos_do_dia % 3600) / 60);
    r.detalhe = std::string(kDiasDaSemana[static_cast<std::size_t>(semana)]) + ", " + dois_digitos(data.dia) + "/" +
                dois_digitos(data.mes) + "/" + std::to_string(data.ano) + " · UTC" + (offset >= 0 ? "+" : "") +
                busca_formatar_numero(horas, 2);
    r.fonte = kFonte;
    return r;
}

std::optional<RespostaInstantanea> busca_resposta_clima(const base::Enderecos& enderecos, std::string_view texto) {
    const auto nome = busca_lugar_da_pergunta(texto, frases::kFrasesClima);
    if (!nome) return std::nullopt;
    const auto lugar = busca_geocodificar(enderecos, *nome);
    if (!lugar) return std::nullopt;
    // One forecast day in the place's own time zone makes element 0 of each daily array today's
    // value there.
    const auto previsao = pedir_previsao(enderecos, *lugar,
                                         {{"current", "temperature_2m,weather_code,relative_humidity_2m,wind_speed_10m"},
                                          {"daily", "temperature_2m_max,temperature_2m_min,precipitation_probability_max"},
                                          {"forecast_days", "1"},
                                          {"timezone", "auto"}});
    if (!previsao) return std::nullopt;
    const Json* atual = json_membro(&*previsao, "current");
    const auto temperatura = inteiro_arredondado(atual ? json_membro(atual, "temperature_2m") : nullptr);
    // The temperature is the one value the card can't do without; the others only leave out their
    // piece of the detail.
    if (!temperatura) return std::nullopt;

    std::optional<std::int64_t> codigo;
    // A code that is negative, fractional or an unsigned value above 1000 stays absent and shows
    // as a dash, without costing the card.
    if (const Json* c = atual ? json_membro(atual, "weather_code") : nullptr; c && c->is_number_integer()) {
        if (c->is_number_unsigned()) {
            if (c->get<std::uint64_t>() <= 1000) codigo = static_cast<std::int64_t>(c->get<std::uint64_t>());
        } else if (c->get<std::int64_t>() >= 0) {
            codigo = c->get<std::int64_t>();
        }
    }
    std::vector<std::string> pecas = {std::string(busca_palavras_do_tempo(codigo))};
    const Json* diario = json_membro(&*previsao, "daily");
    const auto maxima = inteiro_arredondado(primeiro_de(diario, "temperature_2m_max"));
    const auto minima = inteiro_arredondado(primeiro_de(diario, "temperature_2m_min"));
    // Shown as a pair or not at all: with 29.4 and 18.2 it reads "máx. 29° / mín. 18°".
    if (maxima && minima) pecas.push_back("máx. " + *maxima + "° / mín. " + *minima + "°");
    if (const auto chuva = inteiro_arredondado(primeiro_de(diario, "precipitation_probability_max"))) {
        pecas.push_back(*chuva + "% de chance de chuva");
    }
    if (const auto umidade = inteiro_arredondado(atual ? json_membro(atual, "relative_humidity_2m") : nullptr)) {
        pecas.push_back("umidade " + *umidade + "%");
    }

    RespostaInstantanea r;
    r.tipo = "clima";
    r.titulo = "Tempo agora em " + lugar->rotulo;
    r.valor = *temperatura + "°C";
    // The first piece, words or dash, is always there, so the detail is never empty and the
    // separator stands only between pieces.
    for (const std::string& p : pecas) {
        if (!r.detalhe.empty()) r.detalhe += " · ";
        r.detalhe += p;
    }
    r.fonte = kFonte;
    return r;
}

}  // namespace qel::busca
