/*
 * Turns the switch's text into a list of ways, and each way into a step that delays a save before
 * its rename. Both steps watch em_curso, so a cancel ends the delay early; they never replace the
 * file themselves.
 */
#include "office/gravar_devagar.hpp"

#include <cstdlib>

#include "abas/teste_log.hpp"
#include "base/log.hpp"

namespace qel::office {

std::vector<ModoDevagar> gravar_devagar_ler(std::string_view texto) {
    std::vector<ModoDevagar> modos;
    if (texto.empty()) return modos;
    for (;;) {
        const auto fim = texto.find(',');
        // For "lento,parado" the comma is at 5: "lento" is taken, six characters go, and "parado"
        // remains. Without a comma, substr takes the whole rest.
        const auto nome = texto.substr(0, fim);
        if (nome == "parado") {
            modos.push_back(ModoDevagar::parado);
        } else if (nome == "lento") {
            modos.push_back(ModoDevagar::lento);
        } else {
            // One bad name drops the whole list, including the empty name after a trailing comma.
            return {};
        }
        if (fim == std::string_view::npos) break;
        texto.remove_prefix(fim + 1);
    }
    return modos;
}

std::vector<ModoDevagar> gravar_devagar_do_ambiente() {
    const char* valor = std::getenv("QEL_TESTE_GRAVAR_DEVAGAR");
    if (!valor || !std::getenv("QEL_TESTE_LOG")) return {};
    auto modos = gravar_devagar_ler(valor);
    if (modos.empty()) base::log("office", "QEL_TESTE_GRAVAR_DEVAGAR ignorado: \"{}\" não é uma lista de parado e lento", valor);
    return modos;
}

// The step keeps a reference to `relogio`, which must outlive it.
AntesDeTrocar gravar_devagar_passo(ModoDevagar modo, base::Relogio& relogio) {
    if (modo == ModoDevagar::parado) {
        return [&relogio](ControleGravacao& c) {
            abas::teste_log("office: salvamento parado de propósito antes de trocar o arquivo");
            for (base::Duracao parado{}; c.em_curso() && parado < kParadoMaximo; parado += kOlharCancelamento)
                relogio.dormir(kOlharCancelamento);
        };
    }
    return [&relogio](ControleGravacao& c) {
        abas::teste_log("office: salvamento lento de propósito antes de trocar o arquivo");
        // 2 * 3000 ms / 12 gives 500 ms a step, 6 s in all.
        constexpr auto kPasso = 2 * kPrazoDeTeste / kPassosLentos;
        for (int i = 0; i < kPassosLentos && c.em_curso(); ++i) {
            relogio.dormir(kPasso);
            c.avancar(1);
        }
    };
}

}  // namespace qel::office
