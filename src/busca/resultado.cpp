/*
 * Turns search results into ordered JSON, singly or as a list, and uses libcurl's URL parser to
 * reduce an address to its domain.
 */
#include "busca/resultado.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace qel::busca {

nlohmann::ordered_json resultado_para_json(const ResultadoBusca& resultado) {
    nlohmann::ordered_json objeto = nlohmann::ordered_json::object();
    objeto["url"] = resultado.url;
    objeto["titulo"] = resultado.titulo;
    objeto["resumo"] = resultado.resumo;
    objeto["dominio"] = resultado.dominio;
    return objeto;
}

nlohmann::ordered_json resultados_para_json(const std::vector<ResultadoBusca>& resultados) {
    nlohmann::ordered_json lista = nlohmann::ordered_json::array();
    for (const ResultadoBusca& r : resultados) lista.push_back(resultado_para_json(r));
    return lista;
}

std::string resultado_dominio(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return {};
    // libcurl expects a NUL-terminated string, which a string_view does not guarantee.
    const std::string texto(url);
    // The flag admits schemes libcurl cannot fetch, but an address with no scheme still fails here
    // and gives an empty domain.
    if (curl_url_set(u.get(), CURLUPART_URL, texto.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
        curl_free(host);
        return {};
    }
    // The host text is allocated by libcurl, so it is copied before curl_free releases it.
    std::string dominio(host);
    curl_free(host);
    if (dominio.starts_with("www.")) dominio.erase(0, 4);
    return dominio;
}

}  // namespace qel::busca
