// The block decision: the host of an address, the same-site rule, and the walk up the parent domains.
#include "bloqueio/decidir.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace qel::bloqueio;

TEST(BloqueioHost, OfAnAddress) {
    struct Caso {
        const char* url;
        std::optional<std::string> host;
    };
    const Caso casos[] = {
        {"https://Ads.Example.COM/x?y#z", "ads.example.com"},
        {"http://user:senha@tracker.net:8080/p", "tracker.net"},       // user information and port dropped
        {"http://a@b@c.org/", "c.org"},                                // after the last "@"
        {"http://[2001:db8::1]:443/x", "[2001:db8::1]:443"},           // a bracketed address stays whole
        {"data:text/plain,oi", std::nullopt},                          // no "://"
        {"https:///caminho", std::nullopt},                            // nothing before "/"
        {"http://:80/", std::nullopt},
        {"ws://Sock.Example?q", "sock.example"},
        {"https://www.example.com", "www.example.com"},                // "www" is not removed here
        {"qel://app/index.html", "app"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(bloqueio_host_da_url(c.url), c.host);
    }
}

TEST(BloqueioMesmoSite, ShortCountrySecondLevelKeepsThreeLabels) {
    struct Caso {
        const char* a;
        const char* b;
        bool mesmo;
    };
    const Caso casos[] = {
        {"static.exemplo.com.br", "www.exemplo.com.br", true},
        {"outro.com.br", "exemplo.com.br", false},       // only "com.br" in common: not the same site
        {"cdn.example.com", "www.example.com", true},
        {"example.com", "example.org", false},
        {"a.b.co.uk", "c.b.co.uk", true},
        {"a.long.uk", "b.long.uk", true},                // second level of four letters: two labels kept
        {"a.ab.uk", "b.ab.uk", false},                   // ... of two: three
        {"x.y.de", "z.y.de", false},                     // a one-letter second level is short too: three labels
        {"localhost", "localhost", true},
        {"127.0.0.2", "127.0.0.1", false},
        {"gov.br", "x.gov.br", false},                   // two labels against three
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(bloqueio_mesmo_site(c.a, c.b), c.mesmo);
    }
}

TEST(BloqueioBloqueado, TheLabelWalkAndTheSameSiteRule) {
    const std::set<std::string, std::less<>> lista{"doubleclick.net", "ads.exemplo.com.br", "tracker", "com", "exemplo.org"};
    const auto contem = [&](std::string_view d) { return lista.find(d) != lista.end(); };
    struct Caso {
        const char* url;
        const char* pagina;
        bool bloqueado;
    };
    const Caso casos[] = {
        {"https://doubleclick.net/x", "noticias.com", true},
        {"https://a.b.stats.doubleclick.net/x", "noticias.com", true},   // parent domains, whole host first
        {"https://doubleclick.net.evil.io/x", "noticias.com", false},
        {"https://www.doubleclick.net/", "doubleclick.net", false},       // a listed site's own page
        {"https://doubleclick.net/", "", true},                          // no page host: no same-site pass
        {"http://tracker/p", "noticias.com", true},                      // a one-label name matches itself
        {"http://x.tracker/p", "noticias.com", false},                   // ... but is never reached by the walk
        {"https://loja.com/p", "noticias.org", false},                   // the last label alone ("com") is never looked up
        {"https://ads.exemplo.com.br/", "www.exemplo.com.br", false},    // same three-label site
        {"https://ads.exemplo.com.br/", "outro.com.br", true},
        {"data:image/png;base64,AAAA", "noticias.com", false},
        {"https://user@DoubleClick.NET:443/", "noticias.com", true},
        {"https://blog.exemplo.org/", "noticias.com", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.url) + " em " + c.pagina);
        EXPECT_EQ(bloqueio_bloqueado(c.url, c.pagina, contem), c.bloqueado);
    }
}

}  // namespace
