#pragma once
// The streaming form of the HTTP client, for files too large to hold in memory (model files): the body goes to a
// sink chunk by chunk, there is no total time limit, and instead every wait for the next piece of the answer
// (header line or body chunk) has its own deadline on the injectable clock. Same safety as the facade: the
// request's options are set by the facade's own code (protocols, redirects, the internal-address guard, TLS).
//
// Blocking: run it on the blocking pool.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "base/relogio.hpp"

namespace base {

class Relogio;

struct PedidoFluxo {
    PedidoHttp http;             // tempo_total and max_bytes_corpo do not apply: the sink decides how much it takes
    Relogio* relogio = nullptr;  // the clock the wait limit is measured on (required)
    Duracao limite_parado = std::chrono::seconds(60);  // longest wait for the next header line or body chunk
};

// The head of the final answer (after redirects).
struct CabecaFluxo {
    long status = 0;
    std::string url_final;
    CabecalhosHttp cabecalhos;  // names in lower case
    [[nodiscard]] bool sucesso() const { return status >= 200 && status <= 299; }
};

// Receives one answer. `inicio` is called exactly once, with the final head, before the first chunk (also when the
// body is empty); an error from either call stops the transfer and is handed back as ErroFluxo::destino.
class DestinoFluxo {
public:
    virtual ~DestinoFluxo() = default;
    [[nodiscard]] virtual std::expected<void, std::string> inicio(const CabecaFluxo& cabeca) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> bloco(std::string_view bytes) = 0;
};

struct ErroFluxo {
    enum class Tipo {
        http,     // the client's failure (connection, TLS, broken stream...): `http` says which
        parado,   // nothing arrived within limite_parado
        destino,  // the sink refused: `texto` is its error
    };
    Tipo tipo = Tipo::http;
    ErroHttp http = ErroHttp::transporte;
    std::string texto;
    // The client's text for `http`, the sink's text for `destino`, empty for `parado` (callers have their own).
    [[nodiscard]] std::string descricao() const;
};

[[nodiscard]] std::expected<CabecaFluxo, ErroFluxo> http_fluxo(const PedidoFluxo& pedido, DestinoFluxo& destino);

// The standard reason phrase registered for an HTTP status ("Not Found" for 404), or "<unknown status code>".
[[nodiscard]] std::string_view http_frase_status(long status);

}  // namespace base
