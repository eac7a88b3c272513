#include "lib/perfil_ler.hpp"

#include "base/guardar_de_lado.hpp"
#include "base/log.hpp"
#include "fendra-common/src/regular_file.hpp"

#include <exception>

namespace qel {

std::string perfil_guardar_de_lado(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                                   std::string_view modulo, std::string_view motivo) noexcept {
    try {
        const std::filesystem::path caminho = pasta / perfil::perfil_nome(arquivo);
        const auto guardado = base::guardar_de_lado(caminho, pasta, arquivo.ilegivel);
        if (guardado) {
            base::log(modulo, "{} ilegível ({}): guardado como {}", caminho.string(), motivo, *guardado);
            return *guardado;
        }
        base::log(modulo, "{} ilegível ({}): não consegui guardá-lo de lado ({})", caminho.string(), motivo,
                  guardado.error().message());
    } catch (const std::exception& e) {
        base::log(modulo, "{} ilegível ({}): não consegui guardá-lo de lado ({})", arquivo.caminho, motivo, e.what());
    }
    return {};
}

LidoDoPerfil perfil_carregar(const std::filesystem::path& pasta, const perfil::Arquivo& arquivo,
                             std::string_view modulo, const std::function<bool(std::string)>& usar) noexcept {
    auto lido = fendra::read_regular_file((pasta / perfil::perfil_nome(arquivo)).string(), arquivo.teto);
    if (!lido) {
        if (fendra::is_missing_file(lido.error())) return LidoDoPerfil::ausente;
        (void)perfil_guardar_de_lado(pasta, arquivo, modulo, lido.error().display());
        return LidoDoPerfil::guardado;
    }
    bool aceito = false;
    try {
        aceito = usar(std::move(*lido));
    } catch (const std::exception& e) {
        base::log(modulo, "{}: {}", arquivo.caminho, e.what());
    }
    if (aceito) return LidoDoPerfil::usado;
    (void)perfil_guardar_de_lado(pasta, arquivo, modulo, "conteúdo inválido");
    return LidoDoPerfil::guardado;
}

}  // namespace qel
