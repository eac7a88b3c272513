#pragma once
// What the HTTP facade and its streaming form share over libcurl: the request's options set on a fresh handle
// (protocols, redirects, user agent, time limits, headers, the internal-address guard, test hooks, cookies,
// range, method and body) and the mapping of curl's codes to ErroHttp. Only src/base's HTTP files include it.

#include <curl/curl.h>

#include <string>

#include "base/http.hpp"

namespace base::detail {

void iniciar_curl();

struct Lista {
    curl_slist* p = nullptr;
    Lista() = default;
    Lista(const Lista&) = delete;
    Lista& operator=(const Lista&) = delete;
    ~Lista() { curl_slist_free_all(p); }
    void anexar(const std::string& s);
};

// What the options point into: it must outlive the transfer.
struct PreparoHttp {
    const PedidoHttp* pedido = nullptr;
    Lista cabecalhos;
    Lista conectar;
    Lista fixados;
    std::string ca_extra;
    std::string faixa;
    bool interno_recusado = false;  // set by the guard when it refused a connection
};

// Sets every option of `pedido` on `h` except the header and body callbacks, which each caller installs.
void http_preparar(CURL* h, const PedidoHttp& pedido, PreparoHttp& preparo);

[[nodiscard]] ErroHttp http_traduzir(CURLcode codigo, bool corpo_grande, bool interno_recusado);

}  // namespace base::detail
