#include "indice/leitura.hpp"

#include <charconv>

#include "base/http.hpp"
#include "base/json.hpp"
#include "indice/gzip.hpp"

namespace qel::indice {
namespace {

base::PedidoHttp pedido_de(const ClienteIndice& cliente, const std::string& url, const Cancelamento& cancelado) {
    base::PedidoHttp p;
    p.url = url;
    p.agente_usuario = cliente.agente_usuario;
    p.tempo_total = cliente.tempo_total;
    p.tempo_conexao = cliente.tempo_total;
    p.max_redirecionamentos = kMaxRedirecionamentosIndice;
    p.corpo_em_erro = base::CorpoEmErro::descartar;
    p.cancelado = cancelado;
    p.conexoes = cliente.conexoes;
    return p;
}

std::optional<std::uint64_t> numero(std::string_view s) {
    std::uint64_t v = 0;
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (erro != std::errc() || fim != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<base::Json> indice_json_baixar(const ClienteIndice& cliente, const std::string& url,
                                             const Cancelamento& cancelado) {
    base::PedidoHttp p = pedido_de(cliente, url, cancelado);
    p.max_bytes_corpo = kMaxBytesJsonIndice;
    const auto resposta = base::http_executar(p);
    if (!resposta || !resposta->sucesso()) return std::nullopt;
    auto valor = base::json_ler(resposta->corpo);
    if (!valor) return std::nullopt;
    return std::move(*valor);
}

std::optional<std::uint64_t> indice_inicio_content_range(std::string_view valor) {
    if (!valor.starts_with("bytes ")) return std::nullopt;
    valor.remove_prefix(6);
    const std::size_t traco = valor.find('-');
    const std::size_t barra = valor.find('/');
    if (traco == std::string_view::npos || barra == std::string_view::npos || barra < traco) return std::nullopt;
    const auto primeiro = numero(valor.substr(0, traco));
    const auto ultimo = numero(valor.substr(traco + 1, barra - traco - 1));
    if (!primeiro || !ultimo || *ultimo < *primeiro) return std::nullopt;
    const std::string_view total = valor.substr(barra + 1);
    if (total != "*" && !numero(total)) return std::nullopt;
    return primeiro;
}

std::expected<std::string, FalhaPack> indice_pack_pedir(const ClienteIndice& cliente, const std::string& base,
                                                       std::string_view pack, const base::Json& entrada,
                                                       const Cancelamento& cancelado) {
    const auto e = indice_entrada_ler(entrada);
    // A member is never larger than what it inflates to plus deflate's few bytes of framing per block: a range
    // past the inflated cap cannot hold a member this reader would keep.
    if (!e || e->tamanho > kMaxBytesMembro) return std::unexpected(FalhaPack::entrada);
    base::PedidoHttp p = pedido_de(cliente, base + indice_arquivo_pack(pack, *e), cancelado);
    p.cabecalhos.emplace_back("Range", indice_faixa(*e));
    p.max_bytes_corpo = static_cast<std::size_t>(e->tamanho);  // a body longer than asked is not the member
    const auto resposta = base::http_executar(p);
    if (!resposta)
        return std::unexpected(resposta.error() == base::ErroHttp::cancelado ? FalhaPack::desistiu : FalhaPack::resposta);
    if (resposta->status != 206) return std::unexpected(FalhaPack::resposta);
    // A 206 for other bytes than the ones asked for (a server that rounds ranges, a cache that mixes them up)
    // would decode as another member, or as garbage.
    const auto faixa = resposta->cabecalho("content-range");
    if (!faixa || indice_inicio_content_range(*faixa) != e->inicio) return std::unexpected(FalhaPack::resposta);
    // Fewer bytes than asked: a transfer cut short that the connection did not report.
    if (resposta->corpo.size() != e->tamanho) return std::unexpected(FalhaPack::resposta);
    auto membro = gzip_primeiro_membro(resposta->corpo);
    if (!membro) return std::unexpected(FalhaPack::conteudo);
    return std::move(*membro);
}

std::optional<std::string> indice_pack_ler(const ClienteIndice& cliente, const std::string& base, std::string_view pack,
                                           const base::Json& entrada, const Cancelamento& cancelado) {
    auto membro = indice_pack_pedir(cliente, base, pack, entrada, cancelado);
    if (!membro) return std::nullopt;
    return std::move(*membro);
}

}  // namespace qel::indice
