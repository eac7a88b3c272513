/*
 * Starts a browser sign-in: checks the caller's code, opens the loopback listener, hands it to its
 * own task and only then opens the browser. Each step returns early with its error text, so a bad
 * code opens no socket and a listener that fails to start opens no browser.
 */
#include "login_google/login_google.hpp"

#include "base/enderecos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "login_google/ouvir.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::login_google {

bool login_estado_valido(std::string_view estado) {
    if (estado.size() < kEstadoMinimo) return false;
    for (const char c : estado) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string login_endereco(std::string_view site, std::uint16_t porta, std::string_view estado) {
    std::string r(site);
    // Nothing is escaped here, so estado must already have passed login_estado_valido.
    r.append(kCaminhoEntrar).append("?porta=").append(std::to_string(porta)).append("&estado=").append(estado);
    return r;
}

std::expected<void, std::string> navegador_abrir(Aplicacao& app, const std::string& endereco) {
    auto r = app.plataforma.sistema().abrir_no_navegador(endereco);
    if (!r) return std::unexpected(std::string(kErroNavegador) + r.error());
    return {};
}

std::expected<void, std::string> login_google(Aplicacao& app, const std::string& estado) {
    if (!login_estado_valido(estado)) return std::unexpected(std::string(kErroEstado));
    auto escuta = Escuta::abrir();
    if (!escuta) return std::unexpected(escuta.error());
    // Taken before escuta is moved away below; both the listener's own origin and the browser's
    // address need it.
    const std::uint16_t porta = escuta->porta();
    const std::string site = enderecos(app).endereco(base::Endereco::site_produto);
    Esperado esperado{estado, "http://127.0.0.1:" + std::to_string(porta), login_origem(site)};
    // The listener goes first, so the browser is not sent to a port whose task failed to start.
    if (auto r = login_ouvir(std::move(*escuta), app, std::move(esperado)); !r) return r;
    return navegador_abrir(app, login_endereco(site, porta, estado));
}

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Async: it answers once the browser is started; the listener goes on by itself.
    tabela.registrar(
        "login_google", [](Aplicacao& app, std::string estado) { return login_google(app, estado); }, p_app,
        arg<std::string>("estado"));
}

}  // namespace qel::login_google
