// Clearing browsing data: the application's own history first (removed and saved, and not put back when a later
// step fails), then the engine's data of the chosen kinds, for the period, through the main webview's store.
#include "abas/capturas.hpp"

#include "abas/visitas.hpp"

#include "historico/comandos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "lib/principal_esperar.hpp"
#include "plataforma/plataforma.hpp"

#include "abas/comandos.hpp"

namespace qel::abas {

std::uint32_t dados_limpar_tipos(bool sites, bool cookies, bool cache, bool senhas) {
    namespace d = plataforma::dados;
    std::uint32_t t = 0;
    if (cookies) t |= d::kCookies;
    if (cache) t |= d::kCacheDisco | d::kCacheArmazenamento;
    if (senhas) t |= d::kAutopreenchimento | d::kSenhas;
    if (sites) t |= d::kHistorico;
    return t;
}

std::expected<std::uint64_t, std::string> dados_limpar(Aplicacao& app, std::int64_t desde_ms, bool sites, bool buscas,
                                                       bool cookies, bool cache, bool senhas) {
    // The visits that wait for a tab's address to settle live on the main thread and would land in the history a
    // moment after it was cleared: they go first, on that thread, so that none slips in between (a main thread
    // that does not answer within the clear's own wait leaves the clear to go on without it).
    if (sites) (void)no_principal_ate(app, kEsperaLimpeza, [&app] { return visitas_descartar(app); });
    const std::uint64_t removidos = historico::estado(app).apagar_desde(desde_ms, sites, buscas);
    const std::uint32_t tipos = dados_limpar_tipos(sites, cookies, cache, senhas);
    if (tipos == 0) return removidos;

    plataforma::LimpezaDados pedido;
    pedido.tipos = tipos;
    pedido.inicio = desde_ms > 0 ? static_cast<double>(desde_ms) / 1000.0 : 0.0;
    const std::int64_t agora = app.relogio.agora_unix_ms();
    pedido.fim = (agora > 0 ? static_cast<double>(agora) / 1000.0 : 0.0) + 60.0;

    using Resposta = std::optional<std::expected<void, std::string>>;
    // Outer none: the wait ran out; inner none: the engine let the request go without answering.
    auto r = no_principal_responder<std::optional<Resposta>>(app, kEsperaLimpeza, [&app, pedido](auto responder) {
        auto& w = app.plataforma.webviews();
        if (!w.existe(kJanelaPrincipal)) return responder(std::nullopt);
        w.limpar_dados(kJanelaPrincipal, pedido, [responder](Resposta resposta) { responder(Resposta(std::move(resposta))); });
    });
    if (!r) return std::unexpected(std::string(kErroLimpezaDemorou));
    const std::optional<Resposta>& pedido_feito = *r;
    if (!pedido_feito) return std::unexpected(std::string(kErroJanelaPrincipal));
    const Resposta& resposta = *pedido_feito;
    if (!resposta) return std::unexpected(std::string(kErroLimpezaSemResposta));
    if (!*resposta) return std::unexpected(resposta->error());
    return removidos;
}

}  // namespace qel::abas
