// The radar's two files: their compact JSON with the keys in a fixed order, and their lenient reading.
#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "radar/radar.hpp"

namespace qel::radar {
namespace {

using base::Json;

// A missing key and a wrong type both give nullopt; an empty string is a value and passes.
std::optional<std::string> texto(const Json& o, const char* chave) {
    const auto i = o.find(chave);
    if (i == o.end() || !i->is_string()) return std::nullopt;
    return i->get<std::string>();
}

// Only JSON integers pass: 5 is taken, while 5.0 and a quoted 5 are not.
std::optional<std::int64_t> inteiro(const Json& o, const char* chave) {
    const auto i = o.find(chave);
    if (i == o.end() || !i->is_number_integer()) return std::nullopt;
    // The parser keeps non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative in the conversion below; it is refused instead.
    if (i->is_number_unsigned() && i->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return i->get<std::int64_t>();
}

// A key that may be missing or null (absent); any other type rejects the file.
bool opcional(const Json& o, const char* chave, std::optional<std::string>& destino) {
    // `destino` is left untouched when the key is missing or null, so the caller's field keeps the
    // value it had.
    const auto i = o.find(chave);
    if (i == o.end() || i->is_null()) return true;
    if (!i->is_string()) return false;
    destino = i->get<std::string>();
    return true;
}

}  // namespace

std::string radar_noticias_json(const std::vector<Noticia>& noticias) {
    // Made an array up front so that an empty list is written as [], which radar_ler_noticias
    // accepts; it would reject a null.
    Json a = Json::array();
    for (const Noticia& n : noticias) {
        a.push_back(Json{{"titulo", n.titulo}, {"url", n.url}, {"dominio", n.dominio}, {"publicada", n.publicada}});
    }
    return base::json_texto(a);
}

std::string radar_fontes_json(const std::map<std::string, Fonte>& fontes) {
    Json o = Json::object();
    for (const auto& [dominio, f] : fontes) {
        // The domain is the key and is not repeated inside the entry. Absent validators are
        // written as null, which `opcional` reads back as absent.
        o[dominio] = Json{{"mapas", f.mapas},
                          {"robots_em", f.robots_em},
                          {"lido_em", f.lido_em},
                          {"etag", f.etag ? Json(*f.etag) : Json(nullptr)},
                          {"modificado", f.modificado ? Json(*f.modificado) : Json(nullptr)},
                          {"pesada", f.pesada}};
    }
    return base::json_texto(o);
}

// All or nothing: one entry that is not an object, or that lacks a field of the right type,
// rejects the whole list. Unknown keys are ignored, and an empty array gives an empty list rather
// than nullopt.
std::optional<std::vector<Noticia>> radar_ler_noticias(std::string_view conteudo) {
    const auto j = base::json_ler(conteudo);
    if (!j || !j->is_array()) return std::nullopt;
    std::vector<Noticia> noticias;
    for (const Json& o : *j) {
        if (!o.is_object()) return std::nullopt;
        auto titulo = texto(o, "titulo"), url = texto(o, "url"), dominio = texto(o, "dominio");
        const auto publicada = inteiro(o, "publicada");
        if (!titulo || !url || !dominio || !publicada) return std::nullopt;
        noticias.push_back(Noticia{std::move(*titulo), std::move(*url), std::move(*dominio), *publicada});
    }
    return noticias;
}

// One bad source rejects the whole file here too. `mapas`, `robots_em` and `lido_em` must be
// present with the right type; the two validators and `pesada` may be missing.
std::optional<std::map<std::string, Fonte>> radar_ler_fontes(std::string_view conteudo) {
    const auto j = base::json_ler(conteudo);
    if (!j || !j->is_object()) return std::nullopt;
    std::map<std::string, Fonte> fontes;
    for (const auto& [dominio, o] : j->items()) {
        if (!o.is_object()) return std::nullopt;
        Fonte f;
        const auto mapas = o.find("mapas");
        if (mapas == o.end() || !mapas->is_array()) return std::nullopt;
        for (const Json& m : *mapas) {
            if (!m.is_string()) return std::nullopt;
            f.mapas.push_back(m.get<std::string>());
        }
        const auto robots_em = inteiro(o, "robots_em"), lido_em = inteiro(o, "lido_em");
        if (!robots_em || !lido_em) return std::nullopt;
        f.robots_em = *robots_em;
        f.lido_em = *lido_em;
        if (!opcional(o, "etag", f.etag) || !opcional(o, "modificado", f.modificado)) return std::nullopt;
        // A missing flag keeps the default of Fonte, but a null, accepted for the validators,
        // rejects the file here.
        if (const auto p = o.find("pesada"); p != o.end()) {
            if (!p->is_boolean()) return std::nullopt;
            f.pesada = p->get<bool>();
        }
        fontes[dominio] = std::move(f);
    }
    return fontes;
}

}  // namespace qel::radar
