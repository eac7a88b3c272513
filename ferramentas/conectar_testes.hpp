#pragma once
// A switch of the test tools only (the application has none): QEL_TESTE_CONECTAR="host:porta=127.0.0.1:porta ..."
// connects each host:porta to the local fake instead, and lets that fake's 127.0.0.1:porta pass the HTTP client's
// internal-address guard as an outside address, so commands that fetch sites' addresses can reach a fake site. An
// address written with 127.0.0.1 itself is still refused by the address check. Read once, before main, by the
// tool that includes this header; an entry whose target is not on 127.0.0.1 stops the tool (it never sends traffic
// anywhere else). With QEL_TESTE_CA the tool also trusts a test CA, so a TLS fake passes the certificate check.
#include "base/http_testes.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace ferramentas::detail {

inline bool conectar_fakes() {
    // QEL_TESTE_CA: a PEM file with the tests' own CA, trusted besides the system's, for fakes that speak TLS.
    if (const char* ca = std::getenv("QEL_TESTE_CA"); ca != nullptr && *ca != '\0') base::http_testes::ca_extra(ca);
    const char* v = std::getenv("QEL_TESTE_CONECTAR");
    if (v == nullptr) return true;
    std::istringstream s(v);
    for (std::string par; s >> par;) {
        const auto igual = par.find('=');
        if (igual == std::string::npos || !par.substr(igual + 1).starts_with("127.0.0.1:")) {
            std::fprintf(stderr, "QEL_TESTE_CONECTAR: %s não leva a 127.0.0.1\n", par.c_str());
            return false;
        }
        base::http_testes::conectar_a(par.substr(0, igual), par.substr(igual + 1));
        base::http_testes::tratar_como_externo(par.substr(igual + 1));
    }
    return true;
}

inline const bool kFakesConectados = [] {
    if (!conectar_fakes()) std::exit(2);
    return true;
}();

}  // namespace ferramentas::detail
