/*
 * Fetches an address by making one request per hop, with curl's own redirect following switched
 * off. Each redirect target is resolved against the current address and put to the caller's
 * `aprovar` before it is requested; the first address is not. The request is a private copy,
 * rewritten between hops.
 */
#include "base/http_guardado.hpp"

namespace base {

std::expected<RespostaGuardada, FalhaGuardada> url_buscar_guardado(PedidoHttp pedido, const AprovarSalto& aprovar,
                                                                   long max_saltos) {
    pedido.guarda = GuardaInterna::recusar_internos;
    pedido.redirecionamento = Redirecionamento::nao_seguir;
    if (!url_resolver("", pedido.url)) {
        return std::unexpected(
            FalhaGuardada{pedido.url, ErroHttp::protocolo_recusado, std::string(erro_http_texto(ErroHttp::protocolo_recusado))});
    }
    for (long saltos = 0;; ++saltos) {
        auto r = http_executar(pedido);
        if (!r) return std::unexpected(FalhaGuardada{pedido.url, r.error(), std::string(erro_http_texto(r.error()))});
        const long s = r->status;
        const auto destino = r->cabecalho("location");
        const bool redireciona = (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && destino && !destino->empty();
        if (!redireciona) {
            r->url_final = pedido.url;
            return RespostaGuardada{std::move(*r), saltos};
        }
        // With `max_saltos` 2, up to three requests go out, and a third answer that redirects
        // again fails here, before `aprovar` is asked. This also ends redirect loops.
        if (saltos >= max_saltos) {
            return std::unexpected(FalhaGuardada{pedido.url, ErroHttp::redirecionamentos_demais,
                                                 std::string(erro_http_texto(ErroHttp::redirecionamentos_demais))});
        }
        auto proximo = url_resolver(pedido.url, *destino);
        if (!proximo) {
            return std::unexpected(FalhaGuardada{std::string(*destino), ErroHttp::protocolo_recusado,
                                                 std::string(erro_http_texto(ErroHttp::protocolo_recusado))});
        }
        // An empty `http` tells the caller's refusal from a client failure.
        if (auto ok = aprovar(*proximo); !ok) return std::unexpected(FalhaGuardada{proximo->texto, std::nullopt, ok.error()});
        // 307 and 308 keep method and body, as does a PUT answered with 301.
        if (s == 303 || ((s == 301 || s == 302) && pedido.metodo == "POST")) {
            pedido.metodo = "GET";
            pedido.corpo.reset();
        }
        // Names the guard pinned for the first host say nothing about the next one.
        pedido.enderecos_fixados.clear();
        pedido.url = std::move(proximo->texto);
    }
}

}  // namespace base
