#pragma once
// From a cleaned spoken name to a site address: built-in service names, the popular-domain list by name and by
// sound, and at last DNS probes of the name under sixteen endings, all at once, each bounded in time.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;
namespace busca {
struct RedeSites;
}
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::abrir_site {

inline constexpr std::chrono::milliseconds kLimiteSonda{1500};
inline constexpr std::string_view kErroNaoEntendi = "Não entendi qual site abrir.";

// Whether a host resolves (port 443) within `limite`. No connection is made.
[[nodiscard]] bool abrir_site_procurar(busca::RedeSites& rede, const std::string& host, std::chrono::milliseconds limite);

// "https://..." or "Não achei nenhum site chamado “n”.".
[[nodiscard]] std::expected<std::string, std::string> abrir_site_resolver(busca::RedeSites& rede, std::string_view nome,
                                                                          std::chrono::milliseconds limite = kLimiteSonda);

// The command's answer for a name as received, without the log line.
[[nodiscard]] std::expected<std::string, std::string> abrir_site_endereco(busca::RedeSites& rede, std::string_view falado,
                                                                          std::chrono::milliseconds limite = kLimiteSonda);

// The voice-log line: "abrir site: <name> -> Ok(\"...\")" or "-> Err(\"...\")", the text escaped as a literal.
[[nodiscard]] std::string abrir_site_linha_log(std::string_view falado, const std::expected<std::string, std::string>& r);

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::abrir_site
