/*
 * Turns a service address into parsed JSON, and a failure on the way into an empty answer. A
 * request starts with the user agent, gets its time and size limits and is executed; the body of a
 * successful answer is decoded by its charset and then parsed. The query helper builds its own
 * address, goes through that same fetch and then digs the result rows out of the document.
 */
#include "trilha/obter_json.hpp"

#include <algorithm>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "busca/obter_json.hpp"
#include "trilha/textos.hpp"

namespace qel::trilha {

base::PedidoHttp trilha_pedido_com_identidade(const base::Enderecos& enderecos, std::string url) {
    base::PedidoHttp pedido;
    pedido.url = std::move(url);
    pedido.agente_usuario = busca::busca_agente_usuario(enderecos);
    return pedido;
}

std::optional<base::Json> trilha_ler_corpo_json(std::string_view corpo, std::string_view tipo_conteudo) {
    auto valor = base::json_ler(base::http_decodificar(corpo, base::http_charset_de(tipo_conteudo)), kMaxNiveisJson);
    if (!valor) return std::nullopt;
    return std::move(*valor);
}

std::optional<base::Json> trilha_obter_json(const base::Enderecos& enderecos, const std::string& url, std::uint64_t tempo_ms) {
    base::PedidoHttp pedido = trilha_pedido_com_identidade(enderecos, url);
    pedido.cabecalhos = {{"Accept", "application/json"}};
    // The client reads 0 as "no limit"; a caller's 0 ms means "no time at all", so it gets the shortest limit.
    const auto tempo = std::chrono::milliseconds(std::max<std::uint64_t>(tempo_ms, 1));
    pedido.tempo_total = tempo;
    // The connect limit equals the total one, so a slow connection may use up the whole budget but
    // not extend it.
    pedido.tempo_conexao = tempo;
    pedido.max_bytes_corpo = kMaxBytesCorpo;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    const auto resposta = base::http_executar(pedido);
    if (!resposta || !resposta->sucesso()) return std::nullopt;
    // An answer without a content type passes an empty string on, which leaves the default charset
    // in force.
    return trilha_ler_corpo_json(resposta->corpo, resposta->cabecalho("content-type").value_or(""));
}

std::vector<base::Json> trilha_sparql(const base::Enderecos& enderecos, std::string_view consulta, std::uint64_t tempo_ms) {
    const std::string url = trilha_endereco_com_consulta(enderecos.endereco(base::Endereco::wikidata_sparql) + "/sparql",
                                                         {{"format", "json"}, {"query", std::string(consulta)}});
    std::optional<base::Json> resposta = trilha_obter_json(enderecos, url, tempo_ms);
    if (!resposta || !resposta->is_object()) return {};
    const auto resultados = resposta->find("results");
    if (resultados == resposta->end() || !resultados->is_object()) return {};
    const auto linhas = resultados->find("bindings");
    if (linhas == resultados->end() || !linhas->is_array()) return {};
    // The rows are moved out of the document, which is why the answer above is not const. They
    // keep the service's order, which a caller whose query has ORDER BY relies on.
    return std::vector<base::Json>(std::make_move_iterator(linhas->begin()), std::make_move_iterator(linhas->end()));
}

}  // namespace qel::trilha
