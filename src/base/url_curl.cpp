#include "base/url_curl.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace base {

namespace {

struct Liberar {
    void operator()(char* p) const { curl_free(p); }
};
using TextoCurl = std::unique_ptr<char, Liberar>;

std::string minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::expected<UrlCurl, std::string> url_curl(std::string_view texto) noexcept {
    try {
        const std::string erro = "URL inválida: o cliente HTTP não lê este endereço";
        std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
        if (!u) return std::unexpected(erro);
        const std::string t(texto);
        if (t.find('\0') != std::string::npos) return std::unexpected(erro);
        // The same flags the transfer's own parse uses: none but accepting any scheme, which is judged apart.
        if (curl_url_set(u.get(), CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::unexpected(erro);
        char* esquema = nullptr;
        char* host = nullptr;
        char* porta = nullptr;
        const bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK &&
                        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
        TextoCurl e(esquema), h(host);
        UrlCurl r;
        if (!ok) return std::unexpected(erro);
        r.esquema = minusculas(esquema);
        r.host = minusculas(host);
        if (curl_url_get(u.get(), CURLUPART_PORT, &porta, CURLU_DEFAULT_PORT) == CURLUE_OK && porta != nullptr) {
            TextoCurl p(porta);
            const long n = std::strtol(porta, nullptr, 10);
            if (n < 0 || n > 65535) return std::unexpected(erro);
            r.porta = static_cast<std::uint16_t>(n);
        }
        return r;
    } catch (...) {
        return std::unexpected(std::string("URL inválida"));
    }
}

}  // namespace base
