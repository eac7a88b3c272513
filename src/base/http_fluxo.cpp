/*
 * Streams one HTTP answer from libcurl into the caller's sink, block by block, without gathering
 * the body in memory. A Fluxo on the stack of http_fluxo is the state the three curl callbacks
 * share: header lines build the head, the first body call hands that head to the sink, and the
 * data follows. Header and body callbacks also stamp the time of the last arrival, which the
 * progress callback measures against the wait limit. A callback can only tell curl to stop, so the
 * reason stays in flags that http_fluxo reads after the transfer. A lookup from status codes to
 * reason phrases stands apart from this.
 */
#include "base/http_fluxo.hpp"
#include "base/texto.hpp"

#include <memory>

#include "base/http_curl.hpp"

namespace base {

namespace {

// curl keeps this object's address as a raw pointer, so it must not move or die before the
// transfer returns. The pointers inside are borrowed, not owned.
struct Fluxo {
    const PedidoFluxo* pedido = nullptr;
    DestinoFluxo* destino = nullptr;
    CURL* h = nullptr;
    CabecaFluxo cabeca;
    bool iniciado = false;
    bool parado = false;
    std::string erro_destino;
    bool destino_falhou = false;
    Instante ultimo_sinal{};

    // The flag goes up before the sink is called, so a refused head is never offered twice. A
    // later call therefore answers true even after a refusal, and `destino_falhou` is what records
    // the failure.
    bool avisar_inicio() {
        if (iniciado) return true;
        iniciado = true;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &cabeca.status);
        char* final_ = nullptr;
        // The string belongs to the curl handle, which http_fluxo frees on return, so it is
        // copied.
        if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_) == CURLE_OK && final_ != nullptr) cabeca.url_final = final_;
        if (auto r = destino->inicio(cabeca); !r) {
            destino_falhou = true;
            erro_destino = std::move(r.error());
            return false;
        }
        return true;
    }
};

// Returns a view into the same buffer. Line ends are cut only at the back, because curl delivers a
// header line together with its CR LF.
std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// `n` is the length in bytes, since curl passes 1 as the size, and `dados` has no terminating
// zero. "Content-Type: text/html\r\n" is stored as "content-type" and "text/html". Returning
// anything but `n` would abort the transfer.
std::size_t ao_cabecalho(char* dados, std::size_t, std::size_t n, void* eu) {
    auto* f = static_cast<Fluxo*>(eu);
    f->ultimo_sinal = f->pedido->relogio->agora();
    const std::string_view linha(dados, n);
    if (linha.starts_with("HTTP/")) {  // each answer of a redirect chain starts again
        // Interim answers such as 100 Continue open with a status line too, so their headers are
        // dropped the same way.
        f->cabeca.cabecalhos.clear();
        return n;
    }
    const std::size_t dois_pontos = linha.find(':');
    // The blank line that closes a head has no colon and ends up here.
    if (dois_pontos == std::string_view::npos) return n;
    std::string nome = texto::minusculas_ascii(aparar(linha.substr(0, dois_pontos)));
    f->cabeca.cabecalhos.emplace_back(std::move(nome), std::string(aparar(linha.substr(dois_pontos + 1))));
    return n;
}

std::size_t ao_corpo(char* dados, std::size_t, std::size_t n, void* eu) {
    auto* f = static_cast<Fluxo*>(eu);
    f->ultimo_sinal = f->pedido->relogio->agora();
    // This comes before the check for zero bytes, so a call without data still delivers the head.
    if (!f->avisar_inicio()) return 0;
    // With no data, 0 equals `n` and curl carries on. The other returns of 0 are short counts for
    // real data, which curl turns into a write error.
    if (n == 0) return 0;
    if (auto r = f->destino->bloco(std::string_view(dados, n)); !r) {
        f->destino_falhou = true;
        f->erro_destino = std::move(r.error());
        return 0;
    }
    return n;
}

// curl calls this about once a second while it waits, and after every piece of data.
int ao_progresso(void* eu, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* f = static_cast<Fluxo*>(eu);
    // With a limit of 60 s and the last arrival at second 10, the first call at or after second 70
    // stops the transfer. The stop can come about a second late, as curl calls no more often while
    // idle.
    if (f->pedido->relogio->agora() - f->ultimo_sinal >= f->pedido->limite_parado) {
        f->parado = true;
        return 1;
    }
    return 0;
}

}  // namespace

std::string ErroFluxo::descricao() const {
    switch (tipo) {
        case Tipo::http:
            return std::string(erro_http_texto(http));
        case Tipo::destino:
            return texto;
        case Tipo::parado:
            return {};
    }
    return {};
}

// The checks after the transfer run from the most specific cause to the least: sink, stall, then
// curl's own code.
std::expected<CabecaFluxo, ErroFluxo> http_fluxo(const PedidoFluxo& pedido, DestinoFluxo& destino) {
    if (pedido.relogio == nullptr) return std::unexpected(ErroFluxo{ErroFluxo::Tipo::http, ErroHttp::transporte, {}});
    detail::iniciar_curl();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
    if (!h) return std::unexpected(ErroFluxo{ErroFluxo::Tipo::http, ErroHttp::transporte, {}});

    Fluxo f;
    f.pedido = &pedido;
    f.destino = &destino;
    f.h = h.get();
    // The wait for the connection and the first header line counts from here. A default value
    // would be measured from the clock's epoch.
    f.ultimo_sinal = pedido.relogio->agora();
    CURL* c = h.get();
    detail::PreparoHttp preparo;
    // This must precede the options below: it applies the request's own limits, and the last value
    // set on a handle wins.
    detail::http_preparar(c, pedido.http, preparo);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 0L);                    // no total limit: the wait limit below stands for it
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});  // the sink bounds what it takes
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ao_cabecalho);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &f);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ao_corpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &f);
    // curl leaves the progress callback uncalled unless this is switched off, and the wait limit
    // depends on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ao_progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &f);

    const CURLcode codigo = curl_easy_perform(c);
    // curl reports only a write error or an abort by callback in these two cases, so the flags
    // must be read before `codigo`.
    if (f.destino_falhou) return std::unexpected(ErroFluxo{ErroFluxo::Tipo::destino, ErroHttp::transporte, f.erro_destino});
    if (f.parado) return std::unexpected(ErroFluxo{ErroFluxo::Tipo::parado, ErroHttp::tempo_esgotado, {}});
    if (codigo != CURLE_OK) {
        return std::unexpected(
            ErroFluxo{ErroFluxo::Tipo::http, detail::http_traduzir(codigo, false, preparo.interno_recusado), {}});
    }
    // An answer without a body still gets its head.
    if (!f.avisar_inicio()) {
        return std::unexpected(ErroFluxo{ErroFluxo::Tipo::destino, ErroHttp::transporte, f.erro_destino});
    }
    // A member is not moved implicitly on return, so without the explicit move the headers would
    // be copied.
    return std::move(f.cabeca);
}

// The views point at string literals and stay valid for the whole program. A code outside the
// list, such as 299 or the 0 curl reports when no answer came, takes the default text.
std::string_view http_frase_status(long status) {
    // The registered reason phrases (the HTTP status code registry).
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

}  // namespace base
