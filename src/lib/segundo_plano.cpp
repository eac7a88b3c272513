#include "lib/segundo_plano.hpp"

#include "base/arquivo_privado.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/perfil_ler.hpp"
#include "plataforma/plataforma.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

namespace {

std::expected<void, std::string> escrever_marcador(const std::filesystem::path& pasta_dados,
                                                  const perfil::Arquivo& marcador = perfil::kSegundoPlanoDesligado) {
    if (const auto ec = base::pasta_privada_criar(pasta_dados)) return std::unexpected(ec.message());
    const int fd = perfil_abrir_para_gravar(pasta_dados, marcador, "lib", O_CREAT | O_TRUNC);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        return std::unexpected(std::string(std::strerror(e)));
    }
    errno = 0;
    const bool escrito = std::fputc('1', f) != EOF;
    const int erro = errno ? errno : EIO;
    if (std::fclose(f) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (!escrito) return std::unexpected(std::string(std::strerror(erro)));
    return {};
}

std::expected<void, std::string> apagar_marcador(const std::filesystem::path& pasta_dados) {
    std::error_code ec;
    std::filesystem::remove(pasta_dados / kMarcadorSegundoPlanoDesligado, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
}

}  // namespace

bool segundo_plano_falta_avisar(const std::filesystem::path& pasta_dados) {
    std::error_code ec;
    // A missing file is "not found" (with its error set); any other failure to look counts as written.
    return std::filesystem::symlink_status(pasta_dados / kMarcadorSegundoPlanoAvisado, ec).type() ==
           std::filesystem::file_type::not_found;
}

std::expected<void, std::string> segundo_plano_avisado(const std::filesystem::path& pasta_dados) {
    return escrever_marcador(pasta_dados, perfil::kSegundoPlanoAvisado);
}

std::expected<void, std::string> segundo_plano_definir(plataforma::Sistema& sistema, const std::filesystem::path& pasta_dados,
                                                       bool ligado) {
    const bool antes = segundo_plano_ligado(pasta_dados);
    if (auto r = ligado ? apagar_marcador(pasta_dados) : escrever_marcador(pasta_dados); !r) return r;
    auto aplicado = segundo_plano_aplicar(sistema, pasta_dados);
    if (aplicado || antes == ligado) return aplicado;
    // The page moves its switch only on success, and closing the window reads the marker: the marker goes back
    // to what it was, so the switch, the mode and the (unchanged) autostart entry still agree.
    if (auto volta = antes ? apagar_marcador(pasta_dados) : escrever_marcador(pasta_dados); !volta) {
        // The mode changed after all: say so, so the switch follows it; the entry is applied again at the next start.
        base::log("lib", "início automático: {}; o modo ficou {} (não consegui desfazer: {})", aplicado.error(),
                  ligado ? "ligado" : "desligado", volta.error());
        return {};
    }
    return aplicado;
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
    if (segundo_plano_ligado(pasta_dados))
        return sistema.autoiniciar_registrar(identificador_app(), plataforma::Sistema::EntradaAutoinicio{linha_autoinicio(*exe), *exe});
    return sistema.autoiniciar_registrar(identificador_app(), std::nullopt);
}

}  // namespace qel
