#include "busca/obter_json.hpp"

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"

namespace qel::busca {

std::string busca_agente_usuario() {
  return "QelBrowser/1.0 (+" + base::endereco(base::Endereco::site_produto) + ")";
}

std::optional<nlohmann::ordered_json> busca_obter_json(const std::string& url) {
  base::PedidoHttp pedido;
  pedido.url = url;
  pedido.agente_usuario = busca_agente_usuario();
  pedido.tempo_total = kTempoTotalJson;
  pedido.tempo_conexao = kTempoTotalJson;
  pedido.max_redirecionamentos = 10;
  pedido.max_bytes_corpo = kMaxBytesJson;
  pedido.corpo_em_erro = base::CorpoEmErro::descartar;
  const auto resposta = base::http_executar(pedido);
  if (!resposta || !resposta->sucesso()) return std::nullopt;
  auto valor = base::json_ler(base::http_texto(*resposta, base::SemCharset::utf8));
  if (!valor) return std::nullopt;
  return std::move(*valor);
}

}  // namespace qel::busca
