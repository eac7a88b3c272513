// A tab's current image and what is made of it: the preview (aba_foto) and the site colours (aba_cor). The
// engine is asked on the main thread and waited for at most kEsperaCaptura; decoding and encoding run on the
// blocking pool. Every failure is null, never an error text.
#include "abas/capturas.hpp"

#include "base/runtime.hpp"
#include "base/unico.hpp"
#include "cor_site/cor_site.hpp"
#include "lib/aplicacao.hpp"
#include "lib/principal_esperar.hpp"
#include "plataforma/plataforma.hpp"

#include <cstdlib>

namespace qel::abas {

namespace {

// Work for the blocking pool, waited for; nothing when it fails.
template <typename F>
auto no_bloqueante(Aplicacao& app, F&& fn) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    if (app.runtime.na_principal()) return T{};  // never decode on the main thread
    base::Unico<T> r;
    app.runtime.bloqueante([r, fn = std::forward<F>(fn)]() mutable {
        T v{};
        try {
            v = fn();
        } catch (...) {
        }
        r.definir(std::move(v));
    });
    return r.esperar();
}

}  // namespace

std::optional<std::string> aba_capturar_png(Aplicacao& app, const std::string& rotulo) {
    auto r = no_principal_responder<std::optional<std::string>>(app, kEsperaCaptura, [&app, rotulo](auto responder) {
        auto& w = app.plataforma.webviews();
        if (!w.existe(rotulo)) return responder(std::nullopt);
        w.capturar(rotulo, [responder](std::optional<std::string> png) { responder(std::move(png)); });
    });
    if (!r) return std::nullopt;  // no answer within the wait: a later one is dropped
    return std::move(*r);
}

std::optional<std::string> aba_foto(Aplicacao& app, const std::string& rotulo) {
    auto png = aba_capturar_png(app, rotulo);
    if (!png) return std::nullopt;
    return no_bloqueante(app, [png = std::move(*png)] { return cor_site::aba_foto_reduzir(png, cor_site::kLarguraPrevia); });
}

std::optional<cor_site::CorSite> aba_cor(Aplicacao& app, const std::string& rotulo) {
    // Read on every call, so the switch can be set while the app runs.
    if (std::getenv("QEL_SEM_COR") != nullptr) return std::nullopt;
    auto png = aba_capturar_png(app, rotulo);
    if (!png) return std::nullopt;
    return no_bloqueante(app, [png = std::move(*png)] { return cor_site::cor_site_calcular(png); });
}

}  // namespace qel::abas
