#pragma once
// Hooks that only tests set: they send a host:port to a local fake and trust a test CA besides the system's.
// Production code never calls the setters; the one way in from outside a test is ligar_do_ambiente, which the
// executables call once at start and which sets nothing unless a test's switch is in the environment.

#include <expected>
#include <string>
#include <string_view>

namespace base::http_testes {

// "host:porta" → "host_local:porta_local" for every later request (curl's connect-to form).
void conectar_a(const std::string& origem, const std::string& destino);
// A PEM file with an extra CA that TLS verification trusts, on top of the system's trust store.
void ca_extra(const std::string& caminho_pem);
// Guarded fetches treat this "ip:porta" (a local fake) as an outside address at connect time.
void tratar_como_externo(const std::string& ip_porta);
// Forgets every hook.
void limpar();

// The test switches, read from the environment:
//   QEL_TESTE_CONECTAR="host:porta=127.0.0.1:porta ..."  each host:porta goes to that local fake, and exactly that
//                                                        fake's 127.0.0.1:porta passes the internal-address guard;
//   QEL_TESTE_CA=arquivo.pem                             a test CA that TLS verification trusts too.
// Without them nothing is set. Every entry is checked before any is applied: one that does not lead to 127.0.0.1 on
// a port, or that names no host and port, sets nothing and is the error (the entry and why).
[[nodiscard]] std::expected<void, std::string> ligar_do_ambiente();
// The same, from the variables' values (null for a variable that is not set).
[[nodiscard]] std::expected<void, std::string> ligar(const char* conectar, const char* ca);

}  // namespace base::http_testes
