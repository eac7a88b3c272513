// The kind and the steps of a trail about anything but a person: the discoveries of a class of objects, the
// history of a dated thing (the article's dated sentences, its dated parts and its point in time), or the
// stages of a process in their order.
#include <algorithm>
#include <cmath>

#include "trilha/construcao.hpp"
#include "trilha/data.hpp"
#include "trilha/itens.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/marcadores.hpp"
#include "trilha/partes.hpp"
#include "trilha/passo.hpp"
#include "trilha/sequencia.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// More discovered objects than this make the trail a list of discoveries.
constexpr std::size_t kMinDescobertas = 5;

bool tem_datas_proprias(const Json& afirmacoes) {
    return trilha_afirmacoes_de(afirmacoes, "P580") || trilha_afirmacoes_de(afirmacoes, "P582") ||
           trilha_afirmacoes_de(afirmacoes, "P585");
}

// The thing's own point in time, unless a step already tells that day.
void passo_do_marco(const base::Enderecos& enderecos, Construcao& c) {
    const Json* valor = trilha_objeto(
        trilha_caminho(trilha_primeiro(trilha_afirmacoes_de(c.afirmacoes, "P585")), {"mainsnak", "datavalue", "value"}));
    if (valor == nullptr) return;
    const std::optional<DataTrilha> data = trilha_ler_data_wikidata(*valor);
    if (!data) return;
    const bool dia_contado = std::any_of(c.passos.begin(), c.passos.end(),
                                         [&](const Passo& p) { return std::fabs(p.ordem - data->ordem) < kMesmoDia; });
    if (dia_contado) return;
    c.passos.push_back(trilha_atribuir(c.cabecalho.id + ":P585", *data, "O marco", c.cabecalho.titulo, c.cabecalho.descricao,
                                       {trilha_fonte_wikidata_item(enderecos, c.id_item.value_or(""))}));
}

}  // namespace

void trilha_passos_de_outros(const base::Enderecos& enderecos, Construcao& c) {
    ResultadoPartes partes = trilha_wikidata_partes(enderecos, c.id_item.value_or(""));
    if (partes.descobertas.size() >= kMinDescobertas) {
        c.cabecalho.tipo = "descoberta";
        c.passos = std::move(partes.descobertas);
    } else if (tem_datas_proprias(c.afirmacoes) || !partes.e_processo) {
        c.cabecalho.tipo = "historia";
        c.passos = trilha_itens_da_busca(c.secoes, c.cabecalho.id, c.artigo.url);
        trilha_marcadores(c.passos, std::move(partes.partes));
        passo_do_marco(enderecos, c);
    } else {
        c.cabecalho.tipo = "processo";
        c.passos = trilha_etapas_das_secoes(c.secoes, c.cabecalho.id, c.artigo.url);
        trilha_wikidata_sequencia(enderecos, c.passos, c.cabecalho.id);
    }
}

}  // namespace qel::trilha
