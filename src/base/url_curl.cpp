/*
 * Splits addresses into parts and resolves links through libcurl's URL parser. url_curl reads one
 * address and reports scheme, host and port, leaving the judgement of the scheme to the caller;
 * url_resolver joins a reference to a base, accepts only http and https, and rebuilds a normalised
 * address. Each call makes its own CURLU handle, so calls share no state. Both are noexcept: an
 * exception thrown while building strings becomes the error result.
 */
#include "base/url_curl.hpp"
#include "base/texto.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace base {

namespace {

// Strings handed out by curl_url_get belong to the caller and must go back through curl_free, not
// delete.
struct Liberar {
    void operator()(char* p) const { curl_free(p); }
};
using TextoCurl = std::unique_ptr<char, Liberar>;

}  // namespace

std::expected<UrlCurl, std::string> url_curl(std::string_view texto) noexcept {
    try {
        const std::string erro = "URL inválida: o cliente HTTP não lê este endereço";
        std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
        if (!u) return std::unexpected(erro);
        const std::string t(texto);
        // c_str() ends at the first NUL, so libcurl would judge a shorter address than the one the
        // caller holds.
        if (t.find('\0') != std::string::npos) return std::unexpected(erro);
        // The same flags the transfer's own parse uses: none but accepting any scheme, which is judged apart.
        if (curl_url_set(u.get(), CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::unexpected(erro);
        char* esquema = nullptr;
        char* host = nullptr;
        char* porta = nullptr;
        const bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK &&
                        curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
        // Both pointers get owners before ok is tested, so a scheme already read is freed when the
        // host read fails; a null pointer is never passed to the deleter.
        TextoCurl e(esquema), h(host);
        UrlCurl r;
        if (!ok) return std::unexpected(erro);
        r.esquema = texto::minusculas_ascii(esquema);
        r.host = texto::minusculas_ascii(host);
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

namespace base {

std::optional<UrlResolvida> url_resolver(std::string_view base, std::string_view referencia) noexcept {
    try {
        std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
        if (!u) return std::nullopt;
        // Links carry white space around them and tabs or line breaks inside, which the web platform drops.
        std::string ref;
        // Dropped anywhere in the text, not just at the ends: "/a\n/b" becomes "/a/b".
        for (const char c : referencia)
            if (c != '\t' && c != '\n' && c != '\r') ref += c;
        while (!ref.empty() && (ref.front() == ' ' || ref.front() == '\f')) ref.erase(0, 1);
        while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\f')) ref.pop_back();
        // An empty reference, or one that is only a fragment, is the base itself.
        if (!base.empty() && (ref.empty() || ref.front() == '#')) ref = std::string(base);
        if (ref.find('\0') != std::string::npos || std::string_view(base).find('\0') != std::string_view::npos)
            return std::nullopt;
        if (!base.empty() && curl_url_set(u.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) return std::nullopt;
        // Without CURLU_NON_SUPPORT_SCHEME a scheme this curl does not fetch ("javascript:", "mailto:") is refused.
        if (curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_URLENCODE) != CURLUE_OK) return std::nullopt;
        char* esquema = nullptr;
        if (curl_url_get(u.get(), CURLUPART_SCHEME, &esquema, 0) != CURLUE_OK) return std::nullopt;
        // The temporary owner lives until the end of the full expression, so the text is copied
        // before it is freed.
        const std::string e = texto::minusculas_ascii(TextoCurl(esquema).get());
        // libcurl may support further schemes, such as ftp, which pass the parse and are stopped
        // here.
        if (e != "http" && e != "https") return std::nullopt;
        char* host = nullptr;
        if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
        const std::string h = texto::minusculas_ascii(TextoCurl(host).get());
        if (h.empty()) return std::nullopt;
        // The lower-cased host is written back before the whole address is read, so r.texto and
        // r.partes.host agree. In the calls below, a null value clears the part.
        curl_url_set(u.get(), CURLUPART_HOST, h.c_str(), 0);
        curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
        curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(u.get(), CURLUPART_OPTIONS, nullptr, 0);
        char* texto = nullptr;
        if (curl_url_get(u.get(), CURLUPART_URL, &texto, CURLU_NO_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
        UrlResolvida r;
        r.texto = TextoCurl(texto).get();
        r.partes.esquema = e;
        r.partes.host = h;
        char* porta = nullptr;
        if (curl_url_get(u.get(), CURLUPART_PORT, &porta, CURLU_DEFAULT_PORT) == CURLUE_OK && porta != nullptr) {
            const long n = std::strtol(TextoCurl(porta).get(), nullptr, 10);
            // Port 0 is refused here, though url_curl accepts it.
            if (n <= 0 || n > 65535) return std::nullopt;
            r.partes.porta = static_cast<std::uint16_t>(n);
        }
        char* caminho = nullptr;
        if (curl_url_get(u.get(), CURLUPART_PATH, &caminho, 0) == CURLUE_OK && caminho != nullptr)
            r.caminho = TextoCurl(caminho).get();
        // Done before the query is appended, so an address with only a query gives "/?c".
        if (r.caminho.empty()) r.caminho = "/";
        char* consulta = nullptr;
        if (curl_url_get(u.get(), CURLUPART_QUERY, &consulta, 0) == CURLUE_OK && consulta != nullptr)
            r.caminho += "?" + std::string(TextoCurl(consulta).get());
        return r;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace base
