// The icon candidates of a page and their order, and atalho_icone and the background download against a local
// site and favicon service. Guarded fetches see the fake as an outside address only where a test says so.
#include "atalhos/atalhos.hpp"
#include "atalhos/icone.hpp"
#include "base/base64.hpp"
#include "base/enderecos.hpp"
#include "base/http_testes.hpp"
#include "base/relogio.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

namespace {

using namespace qel::atalhos;

// 48 bytes in all, which leaves room to cut it to 31 and 32 bytes for the size limits.
const std::string kPngIcone = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p');
// The explicit length is needed because the header starts with zero bytes; without it the string
// would end before its first byte.
const std::string kIco = std::string("\0\0\1\0", 4) + std::string(40, 'i');

// Leaves out the page flag and keeps the order given, so one comparison checks priorities,
// addresses and sequence together.
std::vector<std::pair<std::int32_t, std::string>> ordem(const std::vector<CandidatoIcone>& c) {
    std::vector<std::pair<std::int32_t, std::string>> v;
    for (const auto& x : c) v.emplace_back(x.prioridade, x.url);
    return v;
}

struct Candidatos : ::testing::Test {
    base::Enderecos enderecos;
    // A made-up service address keeps the expected lists fixed; these tests only build addresses
    // and fetch nothing.
    void SetUp() override { enderecos.definir(base::Endereco::favicons, "https://icones.exemplo"); }
    const std::string servico = "https://icones.exemplo/s2/favicons?domain=site.exemplo&sz=128";
};

TEST_F(Candidatos, ASmallDeclaredIconComesAfterTheService) {
    const auto c = atalhos_candidatos(enderecos, R"(<link rel="icon" sizes="16x16" href="/i16.png">)", "https://site.exemplo/p/q");
    // Lower numbers come first. A declared icon gets 1000 less its size, here 1000 - 16 = 984,
    // while the service has a fixed 2 and /favicon.ico comes last with 9999.
    EXPECT_EQ(ordem(c), (std::vector<std::pair<std::int32_t, std::string>>{
                            {2, servico}, {984, "https://site.exemplo/i16.png"}, {9999, "https://site.exemplo/favicon.ico"}}));
    // The flag marks addresses taken from the page's own markup. The service and /favicon.ico are
    // built by the program and do not carry it.
    EXPECT_TRUE(c[1].da_pagina);
    EXPECT_FALSE(c[0].da_pagina);
    EXPECT_FALSE(c[2].da_pagina);
}

TEST_F(Candidatos, AppleTouchThenSvgThenService) {
    const auto c = atalhos_candidatos(enderecos, R"(<link rel="icon" href="/v.SVG"><link rel="apple-touch-icon" href="https://cdn.exemplo/t.png">
<link rel="icon" type="image/svg+xml" href="/w">)",
                                      "https://site.exemplo/");
    // An icon counts as SVG by its ending in either case, as /v.SVG does, or by its declared type,
    // as /w does. Both get 1 and keep their page order.
    EXPECT_EQ(ordem(c), (std::vector<std::pair<std::int32_t, std::string>>{{0, "https://cdn.exemplo/t.png"},
                                                                             {1, "https://site.exemplo/v.SVG"},
                                                                             {1, "https://site.exemplo/w"},
                                                                             {2, servico},
                                                                             {9999, "https://site.exemplo/favicon.ico"}}));
}

TEST_F(Candidatos, SizesReadAsTheyAreWritten) {
    // This call returns just the links of the page, in page order and not sorted by priority.
    const auto c = atalhos_candidatos_links(R"(<link rel=icon sizes=180x180 href=/a><link rel=icon sizes="192X192" href=/b>
<link rel=icon sizes=any href=/c><link rel=icon sizes="" href=/d><link rel=icon sizes=" +2000 x 1" href=/e>
<link rel=icon sizes=-5x-5 href=/f><link rel=icon sizes=-2147483648 href=/k><link rel=icon sizes=0x0 href=/g><link rel="shortcut icon" href=/h>
<LINK REL="ICON" HREF="/I.ico"><link rel=stylesheet href=/s.css><link rel=icon><link rel=icon href="  /j  ">)",
                                            "http://site.exemplo:8080/x");
    // The first number of "sizes" is what counts: 180 gives 820 and -5 gives 1005. A size of 2000
    // would give -1000 but is raised to 1, so it cannot overtake an apple-touch icon at 0.
    // Missing, zero or unreadable sizes give 1000. The stylesheet and the link without an href
    // yield nothing, and spaces around an href are trimmed.
    EXPECT_EQ(ordem(c), (std::vector<std::pair<std::int32_t, std::string>>{
                            {820, "http://site.exemplo:8080/a"},
                            {808, "http://site.exemplo:8080/b"},
                            {1000, "http://site.exemplo:8080/c"},
                            {1000, "http://site.exemplo:8080/d"},
                            {1, "http://site.exemplo:8080/e"},
                            {1005, "http://site.exemplo:8080/f"},
                            {2147483647, "http://site.exemplo:8080/k"},  // saturates instead of overflowing
                            {1000, "http://site.exemplo:8080/g"},
                            {1000, "http://site.exemplo:8080/h"},
                            {1000, "http://site.exemplo:8080/I.ico"},
                            {1000, "http://site.exemplo:8080/j"},
                        }));
}

TEST_F(Candidatos, OnlyHttpAddressesAndAnUnclosedTagEndsTheSearch) {
    const auto c = atalhos_candidatos_links(R"X(<link rel=icon href="javascript:alert(1)"><link rel=icon href="file:///etc/passwd">
<link rel=icon href="//outro.exemplo/x.png"><link rel=icon href=/fim.png)X",
                                            "https://site.exemplo/");
    // The address starting with two slashes takes the page's scheme, https. The javascript and
    // file links are skipped, and the last tag never closes, so it is not read.
    EXPECT_EQ(ordem(c), (std::vector<std::pair<std::int32_t, std::string>>{{1000, "https://outro.exemplo/x.png"}}));
}

TEST_F(Candidatos, TheHostIsPercentEncodedInTheServiceQuery) {
    // Unescaped, the & would start a second sz parameter and the # would cut off the rest of the
    // query.
    EXPECT_EQ(atalhos_url_servico(enderecos, "a.com&sz=1#x", 32), "https://icones.exemplo/s2/favicons?domain=a.com%26sz%3D1%23x&sz=32");
    EXPECT_EQ(atalhos_url_servico(enderecos, "xn--caf-dma.com", 128), "https://icones.exemplo/s2/favicons?domain=xn--caf-dma.com&sz=128");
}

// A site and a favicon service on one local server; every request is logged in order.
struct IconeServidor : ::testing::Test {
    httplib::Server servidor;
    std::thread thread;
    int porta = 0;
    std::mutex trava;
    std::vector<std::string> pedidos;
    std::map<std::string, std::pair<int, std::string>> respostas;  // path -> status, body
    base::Enderecos enderecos;
    std::string base;

    void SetUp() override {
        // Runs ahead of the server's routing and handles each request itself, so no routes are
        // registered.
        servidor.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
            std::string chave = q.path;
            // The service's domain and size become part of the key, so a test can answer each size
            // on its own and see which one was asked.
            if (q.has_param("domain")) chave += "?domain=" + q.get_param_value("domain") + "&sz=" + q.get_param_value("sz");
            // A path the test did not define gets a 404 with an empty body.
            std::pair<int, std::string> resp{404, ""};
            {
                // The handler runs on the server's threads while the test reads and changes the
                // same containers.
                std::lock_guard t(trava);
                pedidos.push_back(chave);
                if (auto it = respostas.find(chave); it != respostas.end()) resp = it->second;
            }
            r.status = resp.first;
            r.set_content(resp.second, "application/octet-stream");
            return httplib::Server::HandlerResponse::Handled;
        });
        // The system picks a free port, and binding before the thread starts makes the number
        // known to the test straight away.
        porta = servidor.bind_to_any_port("127.0.0.1");
        ASSERT_GT(porta, 0);
        thread = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::yield();
        // The same server plays both site and favicon service, so one log shows the order of
        // requests across the two.
        base = "http://127.0.0.1:" + std::to_string(porta);
        enderecos.definir(base::Endereco::favicons, base);
    }
    void TearDown() override {
        base::http_testes::limpar();
        // Stopping comes before the join because the thread sits in the listen call until the
        // server stops.
        servidor.stop();
        thread.join();
    }
    void responder(const std::string& caminho, int status, std::string corpo) {
        std::lock_guard t(trava);
        respostas[caminho] = {status, std::move(corpo)};
    }
    std::vector<std::string> vistos() {
        std::lock_guard t(trava);
        return pedidos;
    }
    // The service is asked for the host alone, without the port.
    std::string servico(int sz) { return "/s2/favicons?domain=127.0.0.1&sz=" + std::to_string(sz); }
};

TEST_F(IconeServidor, TriesCandidatesInOrderAndAnswersADataUrl) {
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta));  // the page's links reach the fake
    responder("/", 200, R"(<link rel="apple-touch-icon" href="/toque.png"><link rel=icon sizes=16x16 href=/p.png>)");
    responder("/p.png", 200, kPngIcone);
    EXPECT_EQ(atalho_icone(enderecos, base + "/"), "data:image/png;base64," + base::base64_codificar(kPngIcone));
    // The touch icon and the service both answer 404, so the search moves on to /p.png. It stops
    // there, and /favicon.ico is not requested.
    EXPECT_EQ(vistos(), (std::vector<std::string>{"/", "/toque.png", servico(128), "/p.png"}));
}

TEST_F(IconeServidor, ALinkToAnInternalAddressIsNeverFetched) {
    responder("/", 200, R"(<link rel="apple-touch-icon" href="/toque.png"><link rel=icon href="http://127.0.0.2:1/x.png">)");
    responder("/toque.png", 200, kPngIcone);
    responder("/favicon.ico", 200, kIco);
    // The server sends a generic content type throughout, so the type in the data URL has to come
    // from the bytes.
    EXPECT_EQ(atalho_icone(enderecos, base + "/"), "data:image/x-icon;base64," + base::base64_codificar(kIco));
    // /toque.png would have answered with a good icon but is not even asked for. The service and
    // /favicon.ico sit at the same internal address and are fetched, since the block applies to
    // links from the page.
    EXPECT_EQ(vistos(), (std::vector<std::string>{"/", servico(128), "/favicon.ico"}));
}

TEST_F(IconeServidor, BodySizeLimits) {
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta));
    const std::string png31 = kPngIcone.substr(0, 31), png32 = kPngIcone.substr(0, 32);
    // The two touch icons are tried first and both fail, one a byte too short and the other a byte
    // too long. Then the service gives 404, and the 32-byte icon, exactly at the lower limit, is
    // accepted.
    responder("/", 200, R"(<link rel="apple-touch-icon" href="/31.png"><link rel=apple-touch-icon href="/grande.png"><link rel=icon href=/32.png>)");
    responder("/31.png", 200, png31);
    std::string grande = kPngIcone;
    grande.resize(kIconeMaximo + 1, 'g');
    responder("/grande.png", 200, grande);
    responder("/32.png", 200, png32);
    EXPECT_EQ(atalho_icone(enderecos, base + "/"), "data:image/png;base64," + base::base64_codificar(png32));
}

TEST_F(IconeServidor, AtMostSixCandidates) {
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta));
    responder("/", 200, R"(<link rel=icon href=/1><link rel=icon href=/2><link rel=icon href=/3><link rel=icon href=/4><link rel=icon href=/5>)");
    responder("/favicon.ico", 200, kIco);
    EXPECT_EQ(atalho_icone(enderecos, base + "/"), std::unexpected(std::string("o site não declara ícone")));
    // The service and five links make six; the page itself is not counted. /favicon.ico would be
    // the seventh, so its valid icon is not reached.
    EXPECT_EQ(vistos(), (std::vector<std::string>{"/", servico(128), "/1", "/2", "/3", "/4", "/5"}));
}

TEST_F(IconeServidor, APageThatFailsStillTriesTheServiceAndFavicon) {
    responder(servico(128), 200, "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'></svg>");
    EXPECT_EQ(atalho_icone(enderecos, base + "/nada"),
              "data:image/svg+xml;base64," + base::base64_codificar("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'></svg>"));
    // Well over 32 bytes, so it is refused for its content and not for its length.
    responder(servico(128), 200, "nao e imagem nenhuma, so texto longo o bastante");
    EXPECT_EQ(atalho_icone(enderecos, base + "/nada"), std::unexpected(std::string("o site não declara ícone")));
    // The log spans both calls: the first ends at the service's SVG, the second goes on to
    // /favicon.ico.
    EXPECT_EQ(vistos(), (std::vector<std::string>{"/nada", servico(128), "/nada", servico(128), "/favicon.ico"}));
}

TEST_F(IconeServidor, AnAddressThatIsNotAbsoluteIsRefused) {
    const auto r = atalho_icone(enderecos, "site.exemplo");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // Without a scheme the address is refused before a request is made.
    EXPECT_TRUE(vistos().empty());
}

TEST_F(IconeServidor, TheBackgroundDownloadKeepsOnlyPngsAndPausesBetweenRequests) {
    responder("/s2/favicons?domain=a.exemplo&sz=32", 200, kPngIcone);
    responder("/s2/favicons?domain=b.exemplo&sz=32", 200, kIco);
    EstadoAtalhos estado;
    base::RelogioFalso relogio;
    // The download sleeps on the fake clock, so it needs a thread of its own while the test moves
    // the time forward.
    std::thread t([&] { atalhos_baixar_icone(estado, relogio, enderecos, {"a.exemplo", "b.exemplo", "a.exemplo"}); });
    for (int i = 0; i < 3; ++i) {
        while (relogio.dormindo() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(vistos().size(), std::size_t(i));  // nothing is asked before its pause
        relogio.avancar(kPausaBaixarIcone);
        // Waits up to about two seconds for the request to arrive, so that the next round's sleep
        // check sees the following pause and not the one just ended.
        for (int n = 0; n < 2000 && vistos().size() == std::size_t(i); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    EXPECT_EQ(vistos().size(), 3u);
    const auto icones = estado.icones();
    // The repeated domain is asked for again, which makes three requests, but icons are kept by
    // domain and the ICO answer for b.exemplo is dropped.
    EXPECT_EQ(icones.size(), 1u);
    EXPECT_EQ(icones.at("a.exemplo"), kPngIcone);
}

}  // namespace
