#pragma once
// The one HTTP client of the application, over libcurl. Every call is blocking and self-contained (a fresh
// handle, no connection reuse unless the caller shares a cookie jar): run it on the runtime's blocking pool or
// in an async command body, never on the main thread.
//
// Safe by construction: only http and https, on the first request and on every redirect; redirects are counted
// and capped; a body is capped while it streams in; TLS is always verified. Tests reach fakes through the hooks in
// http_testes.hpp, which production code never calls.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

using CabecalhosHttp = std::vector<std::pair<std::string, std::string>>;

// A cookie store shared by the calls that are handed it (thread-safe). Calls without one keep no cookies.
class CookiesHttp {
public:
    CookiesHttp();
    ~CookiesHttp();
    CookiesHttp(const CookiesHttp&) = delete;
    CookiesHttp& operator=(const CookiesHttp&) = delete;

    // The cookies in the Netscape file format, one per line (for tests and diagnostics).
    [[nodiscard]] std::vector<std::string> listar() const;

    struct Impl;
    [[nodiscard]] Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// A connection cache shared by the calls that are handed it (thread-safe): a later call to the same server takes
// an idle connection, and its TLS session, instead of opening a new one. Calls without one open their own.
class ConexoesHttp {
public:
    ConexoesHttp();
    ~ConexoesHttp();
    ConexoesHttp(const ConexoesHttp&) = delete;
    ConexoesHttp& operator=(const ConexoesHttp&) = delete;

    struct Impl;
    [[nodiscard]] Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

enum class Redirecionamento { seguir, nao_seguir };
enum class CorpoEmErro { ler, descartar };  // whether the body of a non-2xx final answer is read
// A body past max_bytes_corpo fails the call, or is cut there and kept (RespostaHttp::truncado).
enum class CorpoGrande { falhar, truncar };
// Addresses that come from outside (sites, pages) are fetched with the guard on: every connection, redirects
// included, is refused when it would reach a loopback, private, link-local or otherwise internal address.
enum class GuardaInterna { desligada, recusar_internos };

struct PedidoHttp {
    std::string url;
    std::string metodo = "GET";
    std::optional<std::string> corpo;              // sent as is with the method (POST, PUT...)
    std::string agente_usuario;                    // required: every caller names itself
    CabecalhosHttp cabecalhos;                     // extra request headers, in order
    std::chrono::milliseconds tempo_total{30000};  // whole exchange, body included; 0: no total limit
    std::chrono::milliseconds tempo_conexao{10000};
    Redirecionamento redirecionamento = Redirecionamento::seguir;
    long max_redirecionamentos = 10;
    std::size_t max_bytes_corpo = 16u << 20;
    CorpoEmErro corpo_em_erro = CorpoEmErro::ler;
    CorpoGrande corpo_grande = CorpoGrande::falhar;
    std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> faixa;  // bytes first..last (inclusive)
    std::shared_ptr<CookiesHttp> cookies;
    std::shared_ptr<ConexoesHttp> conexoes;  // ignored when `cookies` is set (a transfer has one share)
    GuardaInterna guarda = GuardaInterna::desligada;
    // With the guard on: "host:porta:endereço[,endereço...]" entries (IPv6 in brackets) pinning names that the
    // address guard already resolved and checked, so the transfer connects to those addresses only.
    std::vector<std::string> enderecos_fixados;
    // Set to true by another thread to give the request up: http_executar checks it from curl's progress callback
    // (after every piece of data, and about once a second while it waits) and answers ErroHttp::cancelado.
    std::shared_ptr<const std::atomic<bool>> cancelado;
    // The body piece by piece as it arrives, instead of in RespostaHttp::corpo (the caps above still apply to what
    // is passed on). Answering false stops the transfer there: the call then succeeds with what was handed over. A
    // transfer that breaks after the first piece also answers the response, marked `interrompido`, so the caller
    // keeps what it received. With CorpoEmErro::descartar, a refused answer's body never reaches the sink.
    std::function<bool(std::string_view pedaco)> receber_pedaco;
};

struct RespostaHttp {
    long status = 0;
    std::string url_final;
    long redirecionamentos = 0;
    CabecalhosHttp cabecalhos;  // of the final answer only, names in lower case
    std::string corpo;          // bytes as received, content encoding (gzip, br, zstd...) already undone
    bool truncado = false;      // the body went on past max_bytes_corpo and was cut there (CorpoGrande::truncar)
    bool interrompido = false;  // with a sink: the transfer broke after some of the body was handed over

    // First value of a header (name compared without case), or nothing.
    [[nodiscard]] std::optional<std::string_view> cabecalho(std::string_view nome) const;
    [[nodiscard]] bool sucesso() const { return status >= 200 && status <= 299; }
};

enum class ErroHttp {
    url_invalida,
    protocolo_recusado,  // not http/https, first hop or redirect
    resolucao,
    conexao,
    tls,
    tempo_esgotado,
    redirecionamentos_demais,
    corpo_grande_demais,
    endereco_interno,  // refused by the internal-address guard
    transporte,        // anything else on the wire
    cancelado,         // the caller gave the request up (PedidoHttp::cancelado)
};

[[nodiscard]] std::string_view erro_http_texto(ErroHttp erro);

[[nodiscard]] std::expected<RespostaHttp, ErroHttp> http_executar(const PedidoHttp& pedido);

// How a body without a declared character set is read: as UTF-8, by detection, or as a web page (the charset its
// markup declares in its first 1,024 bytes, else detection).
enum class SemCharset { utf8, detectar, html };

// The body as UTF-8 text: decoded by the charset of `Content-Type` (WHATWG labels; an unknown label reads as
// UTF-8), or, when none is named, as UTF-8 or by detection. Undecodable bytes become U+FFFD. A byte-order mark
// wins over the header, as browsers do.
[[nodiscard]] std::string http_texto(const RespostaHttp& resposta, SemCharset sem = SemCharset::utf8);
[[nodiscard]] std::string http_decodificar(std::string_view bytes, std::string_view rotulo_charset,
                                           SemCharset sem = SemCharset::utf8);
// The bytes as UTF-8 text: every ill-formed sequence becomes U+FFFD, a byte-order mark stays as it is.
[[nodiscard]] std::string utf8_com_substitutos(std::string_view bytes);
// The charset label a page's <meta charset> or <meta http-equiv="Content-Type"> declares within its first 1,024
// bytes, as the web platform's prescan finds it (lower case); empty when there is none or it names no encoding we
// know. A UTF-16 label reads as "utf-8": the page's bytes were just read as ASCII.
[[nodiscard]] std::string http_charset_meta(std::string_view bytes);
// The charset parameter of a Content-Type value, without quotes; empty when there is none.
[[nodiscard]] std::string http_charset_de(std::string_view tipo_conteudo);

}  // namespace base
