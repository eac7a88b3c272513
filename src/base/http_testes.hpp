#pragma once
// Hooks that only tests set: they send a host:port to a local fake and trust a test CA besides the system's.
// Production code never includes this header; there is no setting, variable or file that reaches these.

#include <string>

namespace base::http_testes {

// "host:porta" → "host_local:porta_local" for every later request (curl's connect-to form).
void conectar_a(const std::string& origem, const std::string& destino);
// A PEM file with an extra CA that TLS verification trusts, on top of the system's trust store.
void ca_extra(const std::string& caminho_pem);
// Guarded fetches treat this "ip:porta" (a local fake) as an outside address at connect time.
void tratar_como_externo(const std::string& ip_porta);
// Forgets every hook.
void limpar();

}  // namespace base::http_testes
