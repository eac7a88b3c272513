#include "lib/segundo_plano.hpp"

#include "base/texto.hpp"
#include "lib/pasta_dados.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#ifndef QEL_PASTA_PROGRAMA
#define QEL_PASTA_PROGRAMA "/usr/lib/qel"
#endif

namespace qel {

bool segundo_plano_ligado(const std::filesystem::path& pasta_dados) {
    // Unreadable metadata counts as a missing marker: background mode stays on.
    std::error_code ec;
    const auto st = std::filesystem::status(pasta_dados / kMarcadorSegundoPlanoDesligado, ec);
    return ec || !std::filesystem::exists(st);
}

std::expected<void, std::string> segundo_plano_definir(plataforma::Sistema& sistema, const std::filesystem::path& pasta_dados,
                                                       bool ligado) {
    const auto marcador = pasta_dados / kMarcadorSegundoPlanoDesligado;
    if (ligado) {
        std::error_code ec;
        std::filesystem::remove(marcador, ec);
        if (ec) return std::unexpected(ec.message());
    } else {
        std::error_code ec;
        std::filesystem::create_directories(pasta_dados, ec);
        errno = 0;
        std::ofstream f(marcador, std::ios::binary | std::ios::trunc);
        if (f) f << '1';
        if (!f || !f.flush()) {
            const int e = errno ? errno : EIO;
            return std::unexpected(std::string(std::strerror(e)));
        }
    }
    return segundo_plano_aplicar(sistema, pasta_dados);
}

std::optional<std::filesystem::path> pasta_instalacao() {
    if (const char* l = std::getenv("LOCALAPPDATA"); l && *l) return std::filesystem::path(l) / "Qel";
    if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".local" / "lib" / "Qel";
    return std::nullopt;
}

std::string_view pasta_programa_sistema() noexcept { return QEL_PASTA_PROGRAMA; }

std::vector<std::filesystem::path> pastas_instalacao() {
    std::vector<std::filesystem::path> r{std::filesystem::path(pasta_programa_sistema())};
    if (auto p = pasta_instalacao()) r.push_back(std::move(*p));
    return r;
}

bool eh_copia_instalada(std::string_view executavel, std::string_view pasta) {
    return base::texto::minusculas(executavel).starts_with(base::texto::minusculas(pasta));
}

std::string linha_autoinicio(std::string_view executavel) {
    // Inside double quotes of an Exec key, these four characters take a backslash; a per cent sign is a field
    // code and is doubled.
    std::string r = "\"";
    for (const char c : executavel) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') r += '\\';
        if (c == '%') r += '%';
        r += c;
    }
    r += "\" --segundo-plano";
    return r;
}

std::expected<void, std::string> segundo_plano_aplicar(plataforma::Sistema& sistema, const std::filesystem::path& pasta_dados) {
    const auto exe = sistema.executavel();
    if (!exe) return {};
    const auto pastas = pastas_instalacao();
    if (std::none_of(pastas.begin(), pastas.end(), [&](const auto& p) { return eh_copia_instalada(*exe, p.string()); })) return {};
    if (segundo_plano_ligado(pasta_dados)) return sistema.autoiniciar_registrar(identificador_app(), linha_autoinicio(*exe));
    return sistema.autoiniciar_registrar(identificador_app(), std::nullopt);
}

}  // namespace qel
