// Checking the product site's manifest for a newer version (atualizacao_verificar). Every failure reads as "no
// update": nothing is logged, cached or retried, and the next check goes to the network again.
#include "atualizacao/atualizacao.hpp"

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::atualizacao {

namespace {

// The manifest is a few dozen bytes: a server that starts answering and then stalls would otherwise hold a
// blocking worker for as long as it likes, every six hours.
constexpr std::chrono::seconds kTempoManifesto{60};

}  // namespace

base::PedidoHttp http_cliente_site(const base::Enderecos& enderecos, std::string url) {
    base::PedidoHttp pedido;
    pedido.url = std::move(url);
    pedido.agente_usuario = base::agente_usuario_site(enderecos);
    pedido.tempo_conexao = std::chrono::seconds(15);
    pedido.tempo_total = std::chrono::milliseconds(0);
    return pedido;
}

std::optional<VersaoSite> atualizacao_verificar(Aplicacao& app) {
    const base::Enderecos& e = enderecos(app);
    base::PedidoHttp pedido = http_cliente_site(e, e.endereco(base::Endereco::site_produto) + std::string(kCaminhoManifesto));
    pedido.cabecalhos = {{"Cache-Control", "no-cache"}};
    pedido.tempo_total = kTempoManifesto;
    pedido.max_bytes_corpo = kMaxBytesManifesto;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    const auto resposta = base::http_executar(pedido);
    if (!resposta || !resposta->sucesso()) return std::nullopt;
    const auto tipo = resposta->cabecalho("content-type").value_or("");
    const auto json = base::json_ler(base::http_decodificar(resposta->corpo, base::http_charset_de(tipo)));
    if (!json) return std::nullopt;
    auto versao = VersaoSite::ler_json(*json);
    if (!versao || !versao->url.starts_with(prefixo_site(e))) return std::nullopt;
    if (!versao_mais_nova(versao->versao, versao_do_app())) return std::nullopt;
    return std::move(*versao);
}

}  // namespace qel::atualizacao
