// The text of downloads.json.
//
// Written compact, no white space: "[", the records separated by ",", "]". Every record is an object with the
// keys id, url, nome, caminho, site, total, recebidos, estado, motivo, inicio, fim, mime, velocidade,
// pode_retomar, existe, in that order. id, total, recebidos, inicio and fim are JSON integers; velocidade a JSON
// number in its shortest round-trip form (0 as "0.0"); the two flags true or false; the texts JSON strings with
// the standard escapes, invalid UTF-8 written as U+FFFD so the file always reads back. `existe` is written as
// the record holds it (false in the stored list).
//
// Read strictly: one array whose every element is an object holding the twelve keys id, url, nome, caminho,
// site, total, recebidos, estado, motivo, inicio, fim and mime with the right types (id an unsigned integer,
// the four numbers integers that fit a signed 64-bit value, the others texts). velocidade (any number),
// pode_retomar and existe (flags) may be missing and default to 0, false, false, but a present one of another
// type is as wrong as a bad required key. Other keys are ignored. One bad record makes the whole text unusable as
// it stands; arquivo_aproveitar then takes every record that reads on its own.
#include "downloads/arquivo.hpp"

#include "base/json.hpp"
#include "base/json_lista.hpp"
#include "downloads/download_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace qel::downloads {

void to_json(base::Json& o, const Download& d) {
    o = base::Json::object();
    o["id"] = d.id;
    o["url"] = d.url;
    o["nome"] = d.nome;
    o["caminho"] = d.caminho;
    o["site"] = d.site;
    o["total"] = d.total;
    o["recebidos"] = d.recebidos;
    o["estado"] = d.estado;
    o["motivo"] = d.motivo;
    o["inicio"] = d.inicio;
    o["fim"] = d.fim;
    o["mime"] = d.mime;
    // A speed that is not finite would be written as null, which no reader takes back.
    o["velocidade"] = std::isfinite(d.velocidade) ? d.velocidade : 0.0;
    o["pode_retomar"] = d.pode_retomar;
    o["existe"] = d.existe;
}

namespace {

bool ler_texto(const base::Json& o, const char* chave, std::string& destino) {
    auto it = o.find(chave);
    if (it == o.end() || !it->is_string()) return false;
    destino = it->get<std::string>();
    return true;
}

bool ler_inteiro(const base::Json& o, const char* chave, std::int64_t& destino) {
    auto it = o.find(chave);
    if (it == o.end()) return false;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        destino = static_cast<std::int64_t>(u);
        return true;
    }
    if (!it->is_number_integer()) return false;
    destino = it->get<std::int64_t>();
    return true;
}

bool ler_flag(const base::Json& o, const char* chave, bool& destino) {
    auto it = o.find(chave);
    if (it == o.end()) return true;
    if (!it->is_boolean()) return false;
    destino = it->get<bool>();
    return true;
}

std::optional<Download> registro_ler(const base::Json& o) {
    if (!o.is_object()) return std::nullopt;
    Download d;
    auto id = o.find("id");
    if (id == o.end() || !id->is_number_unsigned()) return std::nullopt;
    d.id = id->get<std::uint64_t>();
    if (!ler_texto(o, "url", d.url) || !ler_texto(o, "nome", d.nome) || !ler_texto(o, "caminho", d.caminho) ||
        !ler_texto(o, "site", d.site) || !ler_inteiro(o, "total", d.total) || !ler_inteiro(o, "recebidos", d.recebidos) ||
        !ler_texto(o, "estado", d.estado) || !ler_texto(o, "motivo", d.motivo) || !ler_inteiro(o, "inicio", d.inicio) ||
        !ler_inteiro(o, "fim", d.fim) || !ler_texto(o, "mime", d.mime))
        return std::nullopt;
    if (auto v = o.find("velocidade"); v != o.end()) {
        if (!v->is_number()) return std::nullopt;
        d.velocidade = v->get<double>();
        if (!std::isfinite(d.velocidade)) d.velocidade = 0;
    }
    if (!ler_flag(o, "pode_retomar", d.pode_retomar) || !ler_flag(o, "existe", d.existe)) return std::nullopt;
    return d;
}

}  // namespace

namespace {

void anexar_numero(std::string& saida, double v) {
    // Written as a JSON number in its shortest round-trip form, with a fraction mark, as JSON writers give floats.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view t(buf, static_cast<std::size_t>(fim - buf));
    saida += t;
    if (t.find_first_of(".eE") == std::string_view::npos) saida += ".0";
}

void anexar_registro(std::string& saida, const Download& d) {
    saida += "{\"id\":";
    saida += std::to_string(d.id);
    saida += ",\"url\":";
    base::json_anexar_texto(saida, d.url);
    saida += ",\"nome\":";
    base::json_anexar_texto(saida, d.nome);
    saida += ",\"caminho\":";
    base::json_anexar_texto(saida, d.caminho);
    saida += ",\"site\":";
    base::json_anexar_texto(saida, d.site);
    saida += ",\"total\":";
    saida += std::to_string(d.total);
    saida += ",\"recebidos\":";
    saida += std::to_string(d.recebidos);
    saida += ",\"estado\":";
    base::json_anexar_texto(saida, d.estado);
    saida += ",\"motivo\":";
    base::json_anexar_texto(saida, d.motivo);
    saida += ",\"inicio\":";
    saida += std::to_string(d.inicio);
    saida += ",\"fim\":";
    saida += std::to_string(d.fim);
    saida += ",\"mime\":";
    base::json_anexar_texto(saida, d.mime);
    saida += ",\"velocidade\":";
    anexar_numero(saida, d.velocidade);
    saida += d.pode_retomar ? ",\"pode_retomar\":true" : ",\"pode_retomar\":false";
    saida += d.existe ? ",\"existe\":true}" : ",\"existe\":false}";
}

}  // namespace

std::string registro_escrever(const Download& d) {
    std::string saida;
    anexar_registro(saida, d);
    return saida;
}

std::string arquivo_escrever(const std::vector<Download>& lista) {
    std::string saida;
    std::size_t tamanho = 2;
    for (const auto& d : lista)
        tamanho += 256 + d.url.size() + d.nome.size() + d.caminho.size() + d.site.size() + d.motivo.size();
    saida.reserve(tamanho);
    saida.push_back('[');
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i) saida.push_back(',');
        anexar_registro(saida, lista[i]);
    }
    saida.push_back(']');
    return saida;
}

std::optional<std::vector<Download>> arquivo_ler(std::string_view texto) {
    // Records are flat: nothing in a valid file nests deeper than an unknown key's value inside a record.
    auto j = base::json_ler(texto);
    if (!j || !j->is_array()) return std::nullopt;
    std::vector<Download> lista;
    lista.reserve(j->size());
    for (const auto& e : *j) {
        auto d = registro_ler(e);
        if (!d) return std::nullopt;
        lista.push_back(std::move(*d));
    }
    return lista;
}

std::optional<ListaLida> arquivo_aproveitar(std::string_view texto) {
    if (auto inteiro = arquivo_ler(texto)) {
        ListaLida r;
        r.aproveitamento.aproveitados = inteiro->size();
        r.lista = std::move(*inteiro);
        return r;
    }
    const auto partes = base::json_lista_partes(texto);
    if (!partes.lista) return std::nullopt;
    ListaLida r;
    r.aproveitamento.fim_perdido = partes.fim_perdido;
    for (std::string_view parte : partes.itens) {
        auto j = base::json_ler(parte);
        auto d = j ? registro_ler(*j) : std::nullopt;
        if (d) {
            r.lista.push_back(std::move(*d));
        } else {
            ++r.aproveitamento.deixados;
        }
    }
    r.aproveitamento.aproveitados = r.lista.size();
    return r;
}

}  // namespace qel::downloads
