#pragma once
// Gestures as operating-system input at a point of the screen: typing, a click, a turn of the wheel, a bare move
// of the cursor. Whatever a physical mouse or keyboard could reach, the gesture reaches too. After a click or a
// scroll the cursor goes back, 60 ms later, to where the user had left it. Main thread.
#include "base/relogio.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

struct Aplicacao;

inline constexpr base::Duracao kDevolverCursor = std::chrono::milliseconds(60);

// Types `texto`, then presses `tecla` ("tab", "enter", "apagar", "direita", "esquerda", compared byte for byte);
// any other key name, and an empty text, send nothing.
void gesto_teclar(Aplicacao& app, const std::optional<std::string>& texto, const std::optional<std::string>& tecla);
// A left (or right) click at (x, y); unless `voltar` is false the cursor goes back afterwards.
void gesto_clicar_tela(Aplicacao& app, std::int32_t x, std::int32_t y, bool direito, bool voltar);
// A turn of the wheel at (x, y) by `delta` wheel units (120 a notch, positive scrolls up), passed on unscaled.
void gesto_rolar_tela(Aplicacao& app, std::int32_t x, std::int32_t y, std::int32_t delta);
// Moves the cursor to (x, y) and answers where it was, as [x, y]; none when it could not be read. Nothing is put
// back: the caller moves it back with the answer.
[[nodiscard]] std::optional<std::vector<std::int32_t>> gesto_cursor_ir(Aplicacao& app, std::int32_t x, std::int32_t y);

}  // namespace qel
