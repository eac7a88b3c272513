#pragma once
// The window operations a page asks of its own window over the bridge (qelHost.janela), the same on every back
// end: the page names an operation, the back end finds the window that holds the page and answers JSON.
//   minimizar, alternar_maximizar, fechar (as the user's close button: the close handler decides),
//   maximizada → flag, posicao_interna → {x, y}, tamanho_interno → {largura, altura} (physical pixels),
//   fator_escala → number, arrastar (starts moving the window with the pointer held since the last press),
//   pedir_atencao (flashes the taskbar entry while the window has no focus).
// And the window events that pages receive: janela-redimensionada {largura, altura}, janela-movida {x, y},
// janela-foco {focada}.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace plataforma {

class Janelas;

// Answers the result as a JSON text, or an error sentence ("janela não encontrada", "operação de janela
// desconhecida", "não há botão apertado para arrastar a janela").
[[nodiscard]] std::expected<std::string, std::string> janela_operar(Janelas& janelas, std::string_view janela,
                                                                    std::string_view op);

// The name and JSON payload of the event for a change of a window.
[[nodiscard]] std::pair<std::string, std::string> janela_evento_tamanho(std::int32_t largura, std::int32_t altura);
[[nodiscard]] std::pair<std::string, std::string> janela_evento_posicao(std::int32_t x, std::int32_t y);
[[nodiscard]] std::pair<std::string, std::string> janela_evento_foco(bool focada);

}  // namespace plataforma
