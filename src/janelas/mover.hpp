#pragma once
// Moving floating windows: while the user drags a floating tab, the tab's site webview and its frame bar
// (`moldura-<id>`) follow the pointer on every animation frame. One request names each webview with its new
// top-left corner in logical pixels of the shell page; the whole batch moves on the main thread in one go,
// leaving size and stacking alone, so the tab and its bar never drift apart. Resizing and every other placement
// go through the page's own webview operations.
#include "base/json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace plataforma {
class Plataforma;
}

namespace qel {
struct Aplicacao;
}

namespace qel::janelas {

struct Posicao {
    std::string rotulo;
    double x = 0;
    double y = 0;
    // All three keys are required; `x` and `y` take any JSON number; other keys are ignored.
    static std::expected<Posicao, std::string> ler_json(const base::Json& j);
};

// A logical coordinate in physical pixels: v × escala to the nearest integer, halves away from zero, then held
// to the signed 32-bit range; NaN gives 0.
[[nodiscard]] std::int32_t para_fisico(double v, double escala) noexcept;

// On the main thread: the scale of the window `main` (1.0 when it does not exist), then one move per item whose
// webview exists, in order. Items without a webview are skipped; nothing moves when none is left.
void janelas_mover_aplicar(plataforma::Plataforma& plataforma, const std::vector<Posicao>& itens);

// The command body: hands the batch to the main thread and answers without waiting; an empty list posts nothing.
void janelas_mover(Aplicacao& app, std::vector<Posicao> itens);

}  // namespace qel::janelas
