#pragma once
// What the sign-in listener reads and writes: one HTTP/1.1 request per connection, read incrementally within
// fixed bounds, routed to the return page, the delivery of the token or a refusal, and answered with a response
// that closes the connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::login_google {

// Bytes asked of the socket per read; the longest head (up to and including the first empty line); the longest
// body kept, whatever Content-Length says.
inline constexpr std::size_t kLeituraMaxima = 4096;
inline constexpr std::size_t kCabecaMaxima = 65536;
inline constexpr std::size_t kCorpoMaximo = 65536;

// The value of `campo` in a form-encoded text: pieces split at '&', names compared undecoded, "%XX" decoded
// ('+' stays '+', a '%' without two hexadecimal digits stays literal); the first piece whose decoded bytes are
// UTF-8 wins. Nothing when no piece yields a text.
[[nodiscard]] std::optional<std::string> login_requisicao_ler(std::string_view formulario, std::string_view campo);

// "HTTP/1.1 <status>", Content-Type "<tipo>; charset=utf-8", Content-Length, Cache-Control no-store, Connection
// close, the empty line, the body.
[[nodiscard]] std::string login_resposta_http(std::string_view status, std::string_view tipo, std::string_view corpo);

struct Requisicao {
    std::string metodo;
    std::string alvo;
    std::string cabeca;  // the head up to and including the empty line, as UTF-8 (ill-formed bytes as U+FFFD)
    std::string corpo;   // at most min(Content-Length, kCorpoMaximo) bytes, as UTF-8
};

// One request, fed with the bytes as they arrive.
class LeitorRequisicao {
public:
    enum class Estado {
        precisa_mais,  // read on
        pronta,        // requisicao() holds the request
        recusada,      // close without answering: head too long, or no method and target
    };
    Estado receber(std::string_view pedaco);
    // The peer closed its side: a request with its head complete is ready with the body it has.
    Estado fim_da_conexao();
    [[nodiscard]] const Requisicao& requisicao() const { return m_req; }

private:
    Estado ler_cabeca();
    Estado ver_corpo(bool fim);

    std::string m_buffer;
    std::size_t m_fim_cabeca = 0;  // 0 until the empty line is found
    std::size_t m_corpo_esperado = 0;
    Estado m_estado = Estado::precisa_mais;
    Requisicao m_req;
};

// The value of the first head line "Content-Length: N" (name without regard to ASCII case, no blank before the
// colon, N an unsigned decimal with an optional '+', trimmed), at most kCorpoMaximo; 0 without one.
[[nodiscard]] std::size_t login_tamanho_corpo(std::string_view cabeca);

// The value of the first head line named `nome` (lower case), trimmed; nothing without one.
[[nodiscard]] std::optional<std::string> login_cabecalho(std::string_view cabeca, std::string_view nome);

// What the listener expects of a delivery, and which origins may post one: its own (the return page) and the
// product site's (a direct form post); a request without Origin is refused.
struct Esperado {
    std::string estado;
    std::string origem_propria;  // "http://127.0.0.1:<port>"
    std::string origem_site;     // scheme://host[:port] of the product site
    // The account whose connections are served (the owner of the peer's socket); none: this process's.
    std::optional<std::uint32_t> conta;
};

struct Resposta {
    std::string texto;                 // the whole HTTP response
    std::optional<std::string> token;  // set: a good delivery, the task ends after answering
};

// GET /retorno… → the return page; POST /entregar from an expected origin with a non-empty token and the
// expected code → "ok" and the token; POST /entregar otherwise → 403 "codigo invalido"; anything else → 404
// with an empty body.
[[nodiscard]] Resposta login_rotear(const Requisicao& req, const Esperado& esperado);

// The origin (scheme://host[:port]) of an absolute address; empty when it has none.
[[nodiscard]] std::string login_origem(std::string_view endereco);

// The return page the listener serves at /retorno.
[[nodiscard]] std::string_view login_pagina_retorno();

}  // namespace qel::login_google
