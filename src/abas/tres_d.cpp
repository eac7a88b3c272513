/*
 * Answers a page's request for a photo's depth map. The estimate is made on the calling thread and
 * the finished script is posted to the main thread, which runs it in the tab. A missing estimator
 * and a failed estimate both reach the page as null, but only the failure is logged.
 */
#include "abas/tres_d.hpp"

#include "abas/estado.hpp"
#include "abas/teste_log.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::abas {

std::string tres_d_script(std::uint32_t numero, const std::optional<ResultadoProfundidade>& r) {
    const std::string resposta = r ? profundidade::resultado_profundidade_json(*r) : "null";
    return "window.__qel3dResposta && window.__qel3dResposta(" + std::to_string(numero) + ", " + resposta + ")";
}

void aba_3d_responder(Aplicacao& app, const std::string& rotulo, const std::string& url, std::uint32_t numero) {
    std::optional<ResultadoProfundidade> resultado;
    if (const auto estimar = estado(app).ganchos().profundidade_estimar) {
        auto r = estimar(app, url);
        if (r)
            resultado = std::move(*r);
        else {
            base::log("abas", "profundidade de {}: {}", url, r.error());
            teste_log(rotulo + " 3d sem mapa: " + r.error());
        }
    }
    // The task owns its label and script but holds `app` by reference, so `app` must outlive it.
    // The tab is looked up inside the task because it can close while the task waits.
    app.plataforma.app().postar([&app, rotulo, script = tres_d_script(numero, resultado)] {
        auto& w = app.plataforma.webviews();
        if (w.existe(rotulo)) (void)w.executar(rotulo, script);
    });
}

}  // namespace qel::abas
