// The test switches that reach the HTTP client's test hooks (http_testes.hpp). They exist so that a test can run the
// real executable against a fake site on this machine; the guard keeps refusing every other internal address, and
// an entry that would send traffic anywhere but 127.0.0.1 is refused whole.
#include "base/http_testes.hpp"

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace base::http_testes {

namespace {

// A port as written after the last ':': decimal digits only, 1 to 65535.
bool porta_valida(std::string_view texto) {
    if (texto.empty() || texto.size() > 5) return false;
    unsigned valor = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc() && fim == texto.data() + texto.size() && valor >= 1 && valor <= 65535;
}

// "host:porta" with a host and a valid port.
bool origem_valida(std::string_view texto) {
    const auto dois_pontos = texto.rfind(':');
    return dois_pontos != std::string_view::npos && dois_pontos > 0 && porta_valida(texto.substr(dois_pontos + 1));
}

constexpr std::string_view kLocal = "127.0.0.1:";

}  // namespace

std::expected<void, std::string> ligar(const char* conectar, const char* ca) {
    std::vector<std::pair<std::string, std::string>> pares;
    if (conectar != nullptr) {
        std::istringstream s{std::string(conectar)};
        for (std::string par; s >> par;) {
            const auto igual = par.find('=');
            const std::string origem = par.substr(0, igual);
            const std::string destino = igual == std::string::npos ? std::string() : par.substr(igual + 1);
            if (!destino.starts_with(kLocal) || !porta_valida(std::string_view(destino).substr(kLocal.size())))
                return std::unexpected("QEL_TESTE_CONECTAR: " + par + " não leva a 127.0.0.1 numa porta");
            if (!origem_valida(origem)) return std::unexpected("QEL_TESTE_CONECTAR: " + par + " não diz host:porta");
            pares.emplace_back(origem, destino);
        }
    }
    if (ca != nullptr && *ca != '\0') ca_extra(ca);
    for (const auto& [origem, destino] : pares) {
        conectar_a(origem, destino);
        tratar_como_externo(destino);
    }
    return {};
}

std::expected<void, std::string> ligar_do_ambiente() {
    return ligar(std::getenv("QEL_TESTE_CONECTAR"), std::getenv("QEL_TESTE_CA"));
}

}  // namespace base::http_testes
