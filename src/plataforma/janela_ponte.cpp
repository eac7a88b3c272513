/*
 * Runs a window operation that arrives as text and gives its result back as JSON text, or an error
 * sentence. The operation is matched by name against a fixed chain of comparisons, after one check
 * that the window exists. Operations with nothing to tell answer the text null. The event builders
 * below keep no state and only pair a name with its payload.
 */
#include "plataforma/janela_ponte.hpp"

#include "plataforma/plataforma.hpp"

#include <fmt/format.h>

namespace plataforma {

std::expected<std::string, std::string> janela_operar(Janelas& j, std::string_view janela, std::string_view op) {
    if (!j.existe(janela)) return std::unexpected(std::string("janela não encontrada"));
    if (op == "minimizar") {
        j.minimizar(janela);
        return "null";
    }
    if (op == "alternar_maximizar") {
        // The state is read at each call, so the toggle also follows a window maximized by other
        // means.
        if (j.maximizada(janela))
            j.desmaximizar(janela);
        else
            j.maximizar(janela);
        return "null";
    }
    if (op == "fechar") {
        j.pedir_fechar(janela);
        return "null";
    }
    if (op == "maximizada") return j.maximizada(janela) ? "true" : "false";
    if (op == "posicao_interna") {
        auto p = j.posicao_interna(janela);
        // The window was found above, yet an empty answer is still checked before it is read.
        if (!p) return std::unexpected(std::string("janela não encontrada"));
        // Doubled braces are fmt's escape for one: x 10 and y 20 give {"x":10,"y":20}.
        return fmt::format("{{\"x\":{},\"y\":{}}}", p->x, p->y);
    }
    if (op == "tamanho_interno") {
        auto t = j.tamanho_interno(janela);
        if (!t) return std::unexpected(std::string("janela não encontrada"));
        return fmt::format("{{\"largura\":{},\"altura\":{}}}", t->largura, t->altura);
    }
    if (op == "fator_escala") {
        auto f = j.fator_escala(janela);
        if (!f) return std::unexpected(std::string("janela não encontrada"));
        return fmt::format("{}", *f);
    }
    if (op == "pedir_atencao") {
        j.pedir_atencao(janela);
        return "null";
    }
    if (op == "arrastar") {
        if (!j.arrastar(janela)) return std::unexpected(std::string("não há botão apertado para arrastar a janela"));
        return "null";
    }
    // The page's text is not echoed: it may not even be valid UTF-8.
    return std::unexpected(std::string("operação de janela desconhecida"));
}

std::pair<std::string, std::string> janela_evento_tamanho(std::int32_t largura, std::int32_t altura) {
    return {"janela-redimensionada", fmt::format("{{\"largura\":{},\"altura\":{}}}", largura, altura)};
}
std::pair<std::string, std::string> janela_evento_posicao(std::int32_t x, std::int32_t y) {
    return {"janela-movida", fmt::format("{{\"x\":{},\"y\":{}}}", x, y)};
}
std::pair<std::string, std::string> janela_evento_foco(bool focada) {
    // Plain literals, not fmt patterns, so the braces stay single.
    return {"janela-foco", focada ? "{\"focada\":true}" : "{\"focada\":false}"};
}

}  // namespace plataforma
