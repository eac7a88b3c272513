#pragma once
// A site tab's request for the depth map of a photo ("qel-3d:" messages), answered by calling back into that
// tab's page: window.__qel3dResposta(n, result) when the page defines it, with null when there is no map.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "profundidade/resultado.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::abas {

// The depth estimate of a photo, as the page receives it (the depth module's record).
using ResultadoProfundidade = profundidade::ResultadoProfundidade;

// Fetches the image at the address and estimates its depth; the error is the estimate's text. Supplied by the
// depth model's module; while none is, every request is answered with null.
using EstimarProfundidade =
    std::function<std::expected<ResultadoProfundidade, std::string>(Aplicacao& app, const std::string& url)>;

// The callback script for request `numero`: made only of the number and the serialised answer ("null" without a
// result), so nothing of the page's request text reaches it.
[[nodiscard]] std::string tres_d_script(std::uint32_t numero, const std::optional<ResultadoProfundidade>& resultado);

// aba_3d_responder: estimates (on the calling thread, which is a blocking worker) and runs the answer in the tab's
// page on the main thread; a tab gone by then gets nothing.
void aba_3d_responder(Aplicacao& app, const std::string& rotulo, const std::string& url, std::uint32_t numero);

}  // namespace qel::abas
