/*
 * Fetches a JSON document with one GET and folds each kind of failure into an absent value, so the
 * caller is not told the reason. The time limit passes through busca_limite_em_vigor, which reads
 * one atomic shared by the whole process; definir_limite changes it for requests built afterwards,
 * not for those under way.
 */
#include "busca/obter_json.hpp"

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/json.hpp"

#include <atomic>

namespace qel::busca {
namespace {

// 0: no test override.
std::atomic<std::int64_t> g_limite_testes_ms{0};

}  // namespace

std::chrono::milliseconds busca_limite_em_vigor(std::chrono::milliseconds padrao) {
    // Relaxed order is enough, since the number stands alone and publishes no other data; zero or
    // a negative value leaves `padrao` in force.
    const std::int64_t teste = g_limite_testes_ms.load(std::memory_order_relaxed);
    return teste > 0 ? std::chrono::milliseconds(teste) : padrao;
}

namespace fontes_testes {
void definir_limite(std::chrono::milliseconds limite) { g_limite_testes_ms.store(limite.count()); }
void restaurar_limite() { g_limite_testes_ms.store(0); }
}  // namespace fontes_testes

std::string busca_agente_usuario(const base::Enderecos& enderecos) { return base::agente_usuario_site(enderecos); }

std::optional<nlohmann::ordered_json> busca_obter_json(const base::Enderecos& enderecos, const std::string& url) {
    base::PedidoHttp pedido;
    pedido.url = url;
    pedido.agente_usuario = busca_agente_usuario(enderecos);
    pedido.tempo_total = busca_limite_em_vigor(kTempoTotalJson);
    // Connecting may use up the whole budget; it has no shorter limit of its own.
    pedido.tempo_conexao = pedido.tempo_total;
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
