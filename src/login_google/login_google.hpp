#pragma once
// Sign-in with Google through the user's own browser: Google refuses its sign-in inside an embedded webview, so
// the product's site signs the person in and hands the token back to a small HTTP listener on 127.0.0.1.
//
//   page → login_google(estado) → listener on 127.0.0.1:<free port> + browser at
//          <site>/entrar-desktop.html?porta=<port>&estado=<estado>
//   site → browser at http://127.0.0.1:<port>/retorno#token=...&estado=...  (the fragment never leaves the browser)
//   page served at /retorno → POST /entregar with the fragment → event qel-login-google {token} → main window forward
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qel {
struct Aplicacao;
namespace despacho {
class Tabela;
}
}  // namespace qel

namespace qel::login_google {

inline constexpr std::string_view kEventoLogin = "qel-login-google";
inline constexpr std::string_view kCaminhoEntrar = "/entrar-desktop.html";
// The shortest code the page may send: 16 characters of 64 kinds are 96 bits, beyond any guessing through a
// listener that serves one connection at a time for ten minutes.
inline constexpr std::size_t kEstadoMinimo = 16;
inline constexpr std::string_view kErroEstado = "código de segurança inválido";
inline constexpr std::string_view kErroNavegador = "não consegui abrir o navegador: ";

// At least kEstadoMinimo bytes, each an ASCII letter or digit, '-' or '_' (the base64url alphabet), so it goes
// into the address unescaped.
[[nodiscard]] bool login_estado_valido(std::string_view estado);

// The site's sign-in page with the listener's port and the code: <site>/entrar-desktop.html?porta=N&estado=E.
[[nodiscard]] std::string login_endereco(std::string_view site, std::uint16_t porta, std::string_view estado);

// Opens `endereco` in the user's browser; the error begins with kErroNavegador.
[[nodiscard]] std::expected<void, std::string> navegador_abrir(Aplicacao& app, const std::string& endereco);

// The command's body: checks the code, opens a listener on a free port of 127.0.0.1, starts its task and opens
// the browser at the sign-in address. A listener whose browser did not open still waits out its deadline (the
// person may open the address by hand from a browser already running).
[[nodiscard]] std::expected<void, std::string> login_google(Aplicacao& app, const std::string& estado);

// Ends every listener still waiting and waits for their tasks; for the end of the process (and tests).
void login_parar_escutas(Aplicacao& app);

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::login_google
