#include "janelas/mover.hpp"

#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "plataforma/plataforma.hpp"

#include <cmath>
#include <limits>

namespace qel::janelas {

namespace {

std::expected<double, std::string> ler_numero(const base::Json& j, const char* chave) {
    auto it = j.find(chave);
    if (it == j.end()) return std::unexpected(std::string("falta o campo ") + chave);
    if (!it->is_number()) return std::unexpected(std::string("o campo ") + chave + " não é um número");
    return it->get<double>();
}

}  // namespace

std::expected<Posicao, std::string> Posicao::ler_json(const base::Json& j) {
    auto r = j.find("rotulo");
    if (r == j.end()) return std::unexpected(std::string("falta o campo rotulo"));
    if (!r->is_string()) return std::unexpected(std::string("o campo rotulo não é texto"));
    auto x = ler_numero(j, "x");
    if (!x) return std::unexpected(x.error());
    auto y = ler_numero(j, "y");
    if (!y) return std::unexpected(y.error());
    return Posicao{r->get<std::string>(), *x, *y};
}

std::int32_t para_fisico(double v, double escala) noexcept {
    const double p = std::round(v * escala);  // halves away from zero
    if (std::isnan(p)) return 0;
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (p <= static_cast<double>(kMin)) return kMin;
    if (p >= static_cast<double>(kMax)) return kMax;
    return static_cast<std::int32_t>(p);
}

void janelas_mover_aplicar(plataforma::Plataforma& plat, const std::vector<Posicao>& itens) {
    const double escala = plat.janelas().fator_escala(kJanelaPrincipal).value_or(1.0);
    std::vector<plataforma::Webviews::Movimento> lote;
    lote.reserve(itens.size());
    for (const auto& item : itens) {
        // Looked up by label at the moment of the move: a webview gone since the request is skipped, and one
        // recreated under the same label is the one that moves.
        if (!plat.webviews().existe(item.rotulo)) continue;
        lote.push_back({item.rotulo, para_fisico(item.x, escala), para_fisico(item.y, escala)});
    }
    if (!lote.empty()) plat.webviews().mover_lote(lote);
}

void janelas_mover(Aplicacao& app, std::vector<Posicao> itens) {
    if (itens.empty()) return;
    // A drag sends one request per animation frame: never wait for the main thread here. Batches run there in
    // the order they were posted.
    app.runtime.no_principal([&plat = app.plataforma, itens = std::move(itens)] { janelas_mover_aplicar(plat, itens); });
}

}  // namespace qel::janelas
