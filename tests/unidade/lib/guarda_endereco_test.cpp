#include "lib/guarda_endereco.hpp"

#include <gtest/gtest.h>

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
        {"http://0.1.2.3/", nullptr},
        {"http://172.15.0.1/", nullptr},
        {"http://172.32.0.1/", nullptr},
        {"http://172.16.0.1/", "endereço interno"},
        {"http://172.31.255.255/", "endereço interno"},
        {"http://192.168.0.10/", "endereço interno"},
        {"http://169.254.1.1/", "endereço interno"},
        {"http://10.0.0.1/", "endereço interno"},
        {"http://user:senha@10.0.0.1/", "endereço interno"},
        {"http://10.0.0.1@exemplo.com/", nullptr},
        {"http://[::ffff:127.0.0.1]/", nullptr},  // the text check leaves mapped forms to resolution
        {"file:///etc/passwd", "só http/https"},
        {"data:text/plain,oi", "só http/https"},
        {"HTTPS://Exemplo.COM/a", nullptr},
        {"https:\\\\127.0.0.1\\x", "endereço interno"},
        {"  http://exemplo.com  ", nullptr},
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

}  // namespace
