// trilha_wikidata_rotulos_obras: the five person sources asked together, and the labels arm.
#include "trilha/obras.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "trilha/itens.hpp"
#include "trilha/ler_json.hpp"
#include "trilha/obter_json.hpp"
#include "trilha/paralelo.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// The arm's steps get their sections and summaries from the article, then go to the page when there are any.
void concluir_braco(std::vector<Passo>& passos, const PedidoObras& pedido, std::mutex& trava_coletor) {
    trilha_atribuir_secoes(passos, pedido.secoes, pedido.url_artigo);
    trilha_frases_do_assunto(passos, pedido.secoes, pedido.url_artigo, FrasesSensiveis::deixar_de_fora);
    if (passos.empty() || !pedido.coletor) return;
    // The arms end on different threads; one call at a time keeps any sink safe and the updates whole.
    std::scoped_lock l(trava_coletor);
    pedido.coletor(PassosTrilha{passos});
}

}  // namespace

MapaRotulos trilha_rotulos_wikidata(const base::Enderecos& enderecos, const std::vector<std::string>& ids) {
    MapaRotulos rotulos;
    for (std::size_t inicio = 0; inicio < ids.size(); inicio += kMaxIdsPorPedidoDeRotulos) {
        const std::size_t fim = std::min(ids.size(), inicio + kMaxIdsPorPedidoDeRotulos);
        const std::vector<std::string> lote(ids.begin() + static_cast<std::ptrdiff_t>(inicio),
                                            ids.begin() + static_cast<std::ptrdiff_t>(fim));
        const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikidata) + "/w/api.php",
                                                             {{"action", "wbgetentities"},
                                                              {"ids", base::texto::juntar(lote, "|")},
                                                              {"props", "labels|descriptions"},
                                                              {"languages", "pt|en"},
                                                              {"format", "json"}});
        const std::optional<Json> resposta = trilha_obter_json(enderecos, url, kTempoRotulosMs);
        // A batch that fails only leaves its ids without labels.
        const Json* entidades = resposta ? trilha_objeto(trilha_membro(*resposta, "entities")) : nullptr;
        if (entidades == nullptr) continue;
        for (const auto& [chave, entidade] : entidades->items()) {
            std::string rotulo = trilha_texto_em(entidade, {"labels", "pt", "value"})
                                     .value_or(trilha_texto_em(entidade, {"labels", "en", "value"}).value_or(""));
            if (rotulo.empty()) continue;
            // No English fallback for descriptions: a Portuguese trail shows none rather than an English one.
            std::string descricao = trilha_texto_em(entidade, {"descriptions", "pt", "value"}).value_or("");
            rotulos.insert_or_assign(chave, RotuloItem{std::move(rotulo), std::move(descricao)});
        }
    }
    return rotulos;
}

ObrasDaPessoa trilha_wikidata_rotulos_obras(const base::Enderecos& enderecos, const PedidoObras& pedido) {
    ObrasDaPessoa r;
    std::mutex trava_coletor;
    std::vector<std::function<void()>> bracos;
    bracos.emplace_back([&] {
        r.fatos = trilha_fatos_wikidata(enderecos, pedido.id, pedido.afirmacoes,
                                        trilha_rotulos_wikidata(enderecos, pedido.ids_rotulos));
        concluir_braco(r.fatos, pedido, trava_coletor);
    });
    if (pedido.musicbrainz) {
        bracos.emplace_back([&] {
            r.albuns = trilha_albuns_musicbrainz(enderecos, pedido.id, *pedido.musicbrainz);
            concluir_braco(r.albuns, pedido, trava_coletor);
        });
    }
    if (!pedido.id.empty()) {
        bracos.emplace_back([&] {
            r.obras = trilha_obras_wikidata(enderecos, pedido.id, pedido.musicbrainz.has_value());
            concluir_braco(r.obras, pedido, trava_coletor);
        });
    }
    if (pedido.deputado) {
        bracos.emplace_back([&] {
            r.mandatos = trilha_mandatos_camara(enderecos, pedido.id, *pedido.deputado);
            concluir_braco(r.mandatos, pedido, trava_coletor);
        });
    }
    if (pedido.openalex) {
        bracos.emplace_back([&] {
            r.afiliacoes = trilha_afiliacoes_openalex(enderecos, pedido.id, *pedido.openalex);
            concluir_braco(r.afiliacoes, pedido, trava_coletor);
        });
    }
    // Each arm writes only its own list; all are done when this returns.
    trilha_em_paralelo(std::move(bracos));
    return r;
}

}  // namespace qel::trilha
