#include "trilha/json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace qel::trilha {
namespace {

// One writer for both forms: J is ordered_json (keys stay in insertion order, which is the records' field order)
// or json (a std::map, so keys come out in ascending byte order whatever the insertion order).
template <typename J>
J texto_opcional(const std::optional<std::string>& valor) {
    return valor ? J(*valor) : J(nullptr);
}

// nlohmann writes a double as the shortest text that reads back and appends ".0" to an integral value; a value
// that is not finite would come out as null anyway, but the tree itself holds null so every reader of the tree
// sees the same thing as a reader of the text.
template <typename J>
J numero_ordem(double ordem) {
    return std::isfinite(ordem) ? J(ordem) : J(nullptr);
}

template <typename J>
J fontes_json(const std::vector<FonteTrilha>& fontes) {
    J lista = J::array();
    for (const FonteTrilha& f : fontes) {
        J o = J::object();
        o["nome"] = f.nome;
        o["url"] = f.url;
        lista.push_back(std::move(o));
    }
    return lista;
}

template <typename J>
J credito_json(const Credito& c) {
    J o = J::object();
    o["url"] = c.url;
    o["autor"] = c.autor;
    o["licenca"] = c.licenca;
    o["pagina"] = c.pagina;
    return o;
}

template <typename J>
J passo_em(const Passo& p) {
    J o = J::object();
    o["chave"] = p.chave;
    o["quando"] = p.quando;
    o["ordem"] = numero_ordem<J>(p.ordem);
    o["rotulo"] = p.rotulo;
    o["titulo"] = p.titulo;
    o["resumo"] = p.resumo;
    o["foto"] = p.foto ? credito_json<J>(*p.foto) : J(nullptr);
    o["secao"] = p.secao ? J(*p.secao) : J(nullptr);
    o["secao_nome"] = texto_opcional<J>(p.secao_nome);
    o["fontes"] = fontes_json<J>(p.fontes);
    o["duvida"] = texto_opcional<J>(p.duvida);
    J itens = J::array();
    for (const std::string& i : p.itens) itens.push_back(i);
    o["itens"] = std::move(itens);
    return o;
}

template <typename J>
J passos_em(const std::vector<Passo>& passos) {
    J lista = J::array();
    for (const Passo& p : passos) lista.push_back(passo_em<J>(p));
    return lista;
}

template <typename J>
J trilha_em(const Trilha& t) {
    J o = J::object();
    o["tipo"] = t.tipo;
    o["id"] = t.id;
    o["titulo"] = t.titulo;
    o["descricao"] = t.descricao;
    o["artigo"] = t.artigo;
    o["artigo_url"] = t.artigo_url;
    o["imagem"] = texto_opcional<J>(t.imagem);
    o["passos"] = passos_em<J>(t.passos);
    o["fontes"] = fontes_json<J>(t.fontes);
    return o;
}

}  // namespace

nlohmann::ordered_json trilha_json(const Trilha& trilha) { return trilha_em<nlohmann::ordered_json>(trilha); }

nlohmann::ordered_json trilha_json(const std::optional<Trilha>& trilha) {
    return trilha ? trilha_json(*trilha) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json passo_json(const Passo& passo) { return passo_em<nlohmann::ordered_json>(passo); }

nlohmann::ordered_json contexto_json(const Contexto& c) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["texto"] = c.texto;
    o["imagem"] = texto_opcional<nlohmann::ordered_json>(c.imagem);
    o["duvida"] = texto_opcional<nlohmann::ordered_json>(c.duvida);
    o["url"] = c.url;
    return o;
}

nlohmann::ordered_json contexto_json(const std::optional<Contexto>& contexto) {
    return contexto ? contexto_json(*contexto) : nlohmann::ordered_json(nullptr);
}

nlohmann::json trilha_evento_json(std::uint64_t pedido, AtualizacaoTrilha atualizacao) {
    using J = nlohmann::json;
    J o = J::object();
    o["pedido"] = pedido;
    if (auto* c = std::get_if<CabecalhoTrilha>(&atualizacao)) {
        o["fase"] = "inicio";
        o["cabecalho"] = trilha_em<J>(c->trilha);
    } else if (auto* p = std::get_if<PassosTrilha>(&atualizacao)) {
        o["fase"] = "passos";
        o["passos"] = passos_em<J>(p->passos);
    } else {
        J fotos = J::array();
        for (auto& [chave, credito] : std::get<FotosTrilha>(atualizacao).fotos) {
            fotos.push_back(J::array({J(std::move(chave)), credito_json<J>(credito)}));
        }
        o["fase"] = "fotos";
        o["fotos"] = std::move(fotos);
    }
    return o;
}

}  // namespace qel::trilha
