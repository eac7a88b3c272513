#include "abas/comandos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/principal_esperar.hpp"

#include <algorithm>

namespace qel::abas {

double deslizar_posicao(double de_y, double ate_y, double decorrido, double duracao) {
    const double t = std::min(decorrido / duracao, 1.0);
    const double resto = 1.0 - t;
    return de_y + (ate_y - de_y) * (1.0 - resto * resto * resto);
}

std::expected<void, std::string> aba_deslizar(Aplicacao& app, const std::string& rotulo, double x, double de_y, double ate_y,
                                              double largura, double altura, std::uint64_t ms) {
    enum class Passo { sem_aba, sem_tamanho, ok };
    const auto r = no_principal_ate(app, kEsperaPrincipal, [&app, rotulo, largura, altura] {
        auto& w = app.plataforma.webviews();
        if (!w.existe(rotulo)) return Passo::sem_aba;
        return w.redimensionar(rotulo, largura, altura) ? Passo::ok : Passo::sem_tamanho;
    });
    if (!r) return std::unexpected(std::string("a janela principal não respondeu a tempo"));
    if (*r == Passo::sem_aba) return std::unexpected(std::string(kErroSemAba));
    if (*r == Passo::sem_tamanho) return std::unexpected("a camada de webviews recusou o tamanho de " + rotulo);
    // Driven by the clock, not by a count of steps: a late tick jumps to where the clock says, and the last
    // position is exactly ateY.
    const auto inicio = app.relogio.agora();
    const double duracao = ms == 0 ? 1.0 : static_cast<double>(ms);
    for (;;) {
        const auto decorrido = std::chrono::duration_cast<std::chrono::milliseconds>(app.relogio.agora() - inicio).count();
        const double t = std::min(static_cast<double>(decorrido) / duracao, 1.0);
        const double y = t >= 1.0 ? ate_y : deslizar_posicao(de_y, ate_y, static_cast<double>(decorrido), duracao);
        // A failure (the webview closed meanwhile) is ignored: the slide runs to its end.
        app.runtime.no_principal([&app, rotulo, x, y] { (void)app.plataforma.webviews().posicionar(rotulo, x, y); });
        if (t >= 1.0) return {};
        app.relogio.dormir(kPassoDeslizar);
    }
}

}  // namespace qel::abas
