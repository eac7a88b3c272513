#pragma once
// What the radar reads over the network: a site's robots.txt (for its news sitemaps) and the sitemaps themselves,
// asked conditionally and capped. Blocking calls: run them on the blocking pool. Every request has the
// internal-address guard on, since sitemap addresses come from outside sites.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "radar/noticia.hpp"
#include "radar/radar.hpp"

namespace base {
class ConexoesHttp;
}

namespace qel::radar {

inline constexpr std::chrono::milliseconds kTempoRobots{6000};
inline constexpr std::chrono::milliseconds kTempoSitemap{10000};
inline constexpr std::size_t kMaxBytesRobots = 512u << 10;
inline constexpr int kMaxPedidosPorSite = 7;
inline constexpr std::size_t kMaxTextoPorSite = 2'999'999;  // no new request once the texts read pass this
inline constexpr std::size_t kCorteCorpo = 1'500'000;       // a body is cut after the chunk that reaches this
inline constexpr std::size_t kFilhosDoIndice = 3;
inline constexpr std::size_t kPesada = 1'000'000;  // a site whose texts pass this is read less often

// The client of one phase of a cycle: the site user agent, the per-request time limit, shared connections.
struct ClienteRadar {
    std::string agente_usuario;
    std::chrono::milliseconds tempo{kTempoSitemap};
    std::shared_ptr<base::ConexoesHttp> conexoes;
};

// A robots.txt line "Sitemap: <address>" naming a news sitemap (not of videos or images), its case kept.
[[nodiscard]] std::optional<std::string> radar_linha_sitemap(std::string_view linha);
// The first two news sitemaps a robots.txt names, in text order.
[[nodiscard]] std::vector<std::string> radar_mapas_do_robots(std::string_view texto);

// "https://<dominio>/robots.txt" as text (decoded by its declared charset, else UTF-8); empty on any failure.
[[nodiscard]] std::string radar_ler_robots(const ClienteRadar& cliente, const std::string& dominio);

// Appends a body chunk to the buffer; answers whether to read on (false once the buffer reaches the cut: the
// chunk that crosses it is kept whole).
[[nodiscard]] bool radar_acumular(std::string& buffer, std::string_view pedaco);

// A stored validator (ETag, Last-Modified) fit to send back: visible ASCII, blanks and tabs only.
[[nodiscard]] bool radar_validador_aceitavel(std::string_view valor);

struct Leitura {
    std::string dominio;
    Fonte fonte;                    // the updated source
    std::vector<Noticia> noticias;  // found, in order
    std::size_t total = 0;          // bytes of sitemap text read
    int pedidos = 0;
};

// Reads one site's news sitemaps: the first request conditional on the stored validators, sitemap indexes
// followed a little way (their first three children, read next), at most 7 requests and about 3 MB of text.
// Never fails as a whole: a failure only skips one address. `agora` is Unix seconds.
[[nodiscard]] Leitura radar_buscar_condicional(const ClienteRadar& cliente, const std::string& dominio, Fonte fonte,
                                               std::int64_t agora);

}  // namespace qel::radar
