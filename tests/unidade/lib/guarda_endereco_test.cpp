#include "lib/guarda_endereco.hpp"

#include "base/endereco_interno.hpp"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <map>

namespace {

using namespace qel;

TEST(GuardaEndereco, TextCheckTable) {
    struct Caso {
        const char* url;
        const char* erro;  // nullptr: accepted
    };
    const Caso casos[] = {
        {"http://LOCALHOST:8080/x", "endereço interno"},
        {"https://impressora.local/", "endereço interno"},
        {"https://app.localhost", "endereço interno"},
        {"https://servidor.localdomain/", nullptr},
        {"http://[::1]/", "endereço interno"},
        {"http://[::]/", "endereço interno"},
        {"http://[fd00::1]/", "endereço interno"},
        {"http://[fe80::1]/", "endereço interno"},
        {"http://[2001:db8::1]/", nullptr},
        {"http://127.1/", "endereço interno"},
        {"http://0x7f.0.0.1/", "endereço interno"},
        {"http://2130706433/", "endereço interno"},
        {"http://0177.0.0.1/", "endereço interno"},
        {"http://0.0.0.0/", "endereço interno"},
        {"http://0.1.2.3/", "endereço interno"},  // 0/8 is this network, not the web
        {"http://172.15.0.1/", nullptr},
        {"http://172.32.0.1/", nullptr},
        {"http://172.16.0.1/", "endereço interno"},
        {"http://172.31.255.255/", "endereço interno"},
        {"http://192.168.0.10/", "endereço interno"},
        {"http://169.254.1.1/", "endereço interno"},
        {"http://10.0.0.1/", "endereço interno"},
        {"http://user:senha@10.0.0.1/", "endereço interno"},
        {"http://10.0.0.1@exemplo.com/", nullptr},
        {"http://[::ffff:127.0.0.1]/", "endereço interno"},  // a mapped form reaches the address it carries
        {"file:///etc/passwd", "só http/https"},
        {"data:text/plain,oi", "só http/https"},
        {"HTTPS://Exemplo.COM/a", nullptr},
        {"https:\\\\127.0.0.1\\x", "endereço interno"},
        {"  http://exemplo.com  ", nullptr},
        {"http://127.\t0.0.1/", "endereço interno"},  // tabs and line breaks anywhere are not part of the address
        {"http://local\nhost/", "endereço interno"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        auto r = url_rejeitar_interno(c.url);
        if (c.erro) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), c.erro);
        } else {
            EXPECT_TRUE(r.has_value()) << r.error();
        }
    }
}

TEST(GuardaEndereco, UnparsableAddressesAnswerTheParserText) {
    for (const char* url : {"exemplo.com", "http://", "http://[::1/", "http://256.0.0.1/", "http://1.2.3.4.5/", "http://a b/",
                            "http://exemplo.com:99999/", "http://0x1g.1/"}) {
        SCOPED_TRACE(url);
        auto r = url_rejeitar_interno(url);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().starts_with("URL inválida")) << r.error();
    }
}

TEST(GuardaEndereco, ParserNormalisesHostAndPort) {
    auto u = url_analisar("HTTP://0x7F.1:81/caminho");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->esquema, "http");
    EXPECT_EQ(u->host, "127.0.0.1");
    EXPECT_EQ(u->porta, 81);
    auto v = url_analisar("https://[0:0::1]/");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->host, "[::1]");
    EXPECT_EQ(v->porta, 443);
    auto w = url_analisar("\t h\ttt\rps://Exem\nplo.com\t:8\n443/a\tb\n");
    ASSERT_TRUE(w.has_value()) << w.error();
    EXPECT_EQ(w->esquema, "https");
    EXPECT_EQ(w->host, "exemplo.com");
    EXPECT_EQ(w->porta, 8443);
}

TEST(GuardaEndereco, ResolutionRefusesNamesThatPointInside) {
    const std::map<std::string, std::vector<std::string>> dns = {
        {"fora.exemplo", {"93.184.216.34"}},
        {"dentro.exemplo", {"93.184.216.34", "10.1.2.3"}},
        {"mapeado.exemplo", {"::ffff:127.0.0.1"}},
        {"ipv6.exemplo", {"2606:2800:220:1::1"}},
        {"vazio.exemplo", {}},
    };
    Resolvedor falso = [&](std::string_view h) -> std::expected<std::vector<std::string>, std::string> {
        auto it = dns.find(std::string(h));
        if (it == dns.end()) return std::unexpected(std::string("nome desconhecido"));
        return it->second;
    };
    struct Caso {
        const char* url;
        bool aceito;
    };
    const Caso casos[] = {
        {"https://fora.exemplo/img.png", true},     {"https://dentro.exemplo/", false}, {"https://mapeado.exemplo/", false},
        {"https://ipv6.exemplo/", true},            {"https://vazio.exemplo/", false},  {"https://sumiu.exemplo/", false},
        {"http://[::ffff:127.0.0.1]/", false},       {"http://[::ffff:8.8.8.8]/", true},  {"http://localhost/", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        auto r = url_verificar(c.url, falso);
        EXPECT_EQ(r.has_value(), c.aceito) << (r ? std::string() : r.error());
    }
    auto ok = url_verificar("https://fora.exemplo:8443/x", falso);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->enderecos, std::vector<std::string>{"93.184.216.34"});
    EXPECT_EQ(ok->url.porta, 8443);
    EXPECT_EQ(url_verificar("https://mapeado.exemplo/", falso).error(), "endereço interno");
}

TEST(GuardaEndereco, OnePolicyWithTheHttpClient) {
    // Each address the two lists once disagreed on, written as a URL host.
    for (const char* url : {"http://0.0.0.1/", "http://100.64.0.1/", "http://192.0.0.8/", "http://198.18.0.1/",
                            "http://198.19.1.1/", "http://224.0.0.1/", "http://239.1.2.3/", "http://240.0.0.1/",
                            "http://255.255.255.255/", "http://[::127.0.0.1]/", "http://[64:ff9b::7f00:1]/",
                            "http://[2002:7f00:1::]/", "http://[fec0::1]/", "http://[ff02::1]/", "http://[::ffff:10.0.0.1]/",
                            "http://localhost./", "http://LocalHost/"}) {
        SCOPED_TRACE(url);
        const auto r = url_rejeitar_interno(url);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "endereço interno");
    }
    // The same addresses behind a name are refused at resolution.
    Resolvedor falso = [](std::string_view) -> std::expected<std::vector<std::string>, std::string> {
        return std::vector<std::string>{"93.184.216.34", "64:ff9b::a00:1"};
    };
    EXPECT_EQ(url_verificar("https://fora.exemplo/", falso).error(), "endereço interno");
}

// Where libcurl would connect for `url`: names are pinned to fixed outside addresses and the socket is never
// opened, so no traffic leaves the process. Empty when libcurl refuses the URL before connecting.
std::string onde_curl_conecta(const std::string& url, const std::map<std::string, std::string>& dns) {
    CURL* c = curl_easy_init();
    std::string destino;
    curl_slist* fixos = nullptr;
    for (const auto& [nome, ip] : dns)
        for (const char* porta : {"80", "443", "8080"}) fixos = curl_slist_append(fixos, (nome + ":" + porta + ":" + ip).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, fixos);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &destino);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, +[](void* eu, curlsocktype, curl_sockaddr* e) -> curl_socket_t {
        auto& d = *static_cast<std::string*>(eu);
        if (d.empty()) d = base::sockaddr_texto(&e->addr);
        return CURL_SOCKET_BAD;
    });
    curl_easy_perform(c);
    curl_slist_free_all(fixos);
    curl_easy_cleanup(c);
    return destino;
}

TEST(GuardaEndereco, AgreesWithWhereLibcurlConnects) {
    const std::map<std::string, std::string> dns = {{"exemplo.com", "93.184.216.34"}, {"outro.exemplo", "203.0.113.9"}};
    Resolvedor falso = [&](std::string_view h) -> std::expected<std::vector<std::string>, std::string> {
        auto it = dns.find(std::string(h));
        if (it == dns.end()) return std::unexpected(std::string("nome desconhecido"));
        return std::vector<std::string>{it->second};
    };
    struct Caso {
        const char* url;
        bool aceito;
    };
    const Caso casos[] = {
        {"http://192.0.2.2:18083\\@127.0.0.1:18080/", false},  // the guard once cut the authority at the backslash
        {"http://exemplo.com\\@127.0.0.1/", false},
        {"https://exemplo.com:443\\@10.0.0.1/", false},
        {"http://exemplo.com\\@outro.exemplo/", false},  // two outside hosts, but two readings: refused
        {"http://exemplo.com#@127.0.0.1/", true},
        {"http://exemplo.com?@127.0.0.1/", true},
        {"http://exemplo.com/@127.0.0.1/", true},
        {"http://exemplo.com:80@127.0.0.1/", false},
        {"http://a@b@127.0.0.1/", false},
        {"http://exemplo.com%2f@127.0.0.1/", false},
        {"http://0x7f.1/", false},
        {"http://%31%32%37.0.0.1/", false},
        {"http:/127.0.0.1/", false},
        {"http://[::ffff:7f00:1]/", false},
        {"http://[::1%25lo]/", false},
        {"HTTP://EXEMPLO.com:8080/a", true},
        {"http://outro.exemplo/", true},
        {"http://93.184.216.34/", true},
        {"http://exemplo.com:8080:80/", false},
        {"http://exe mplo.com/", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        const auto guarda = url_verificar(c.url, falso);
        EXPECT_EQ(guarda.has_value(), c.aceito) << (guarda ? std::string() : guarda.error());
        if (!guarda) continue;
        // What the guard passed is where libcurl really connects.
        ASSERT_EQ(guarda->enderecos.size(), 1u);
        EXPECT_EQ(onde_curl_conecta(c.url, dns), guarda->enderecos[0] + ":" + std::to_string(guarda->url.porta));
    }
}

TEST(GuardaEndereco, PinningEntriesForNamesOnly) {
    Resolvedor falso = [](std::string_view) -> std::expected<std::vector<std::string>, std::string> {
        return std::vector<std::string>{"93.184.216.34", "2606:2800:220:1::1"};
    };
    EXPECT_EQ(enderecos_fixados(*url_verificar("https://exemplo.com:8443/x", falso)),
              std::vector<std::string>{"exemplo.com:8443:93.184.216.34,[2606:2800:220:1::1]"});
    EXPECT_TRUE(enderecos_fixados(*url_verificar("http://93.184.216.34/", falso)).empty());
    EXPECT_TRUE(enderecos_fixados(*url_verificar("http://[2606:2800:220:1::1]/", falso)).empty());
}

}  // namespace
