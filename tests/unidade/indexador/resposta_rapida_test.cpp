// The official-site probe and the quick answer: HEAD probes of the term's words, front pages fetched at once
// and waited for 2.95 s at most (on the fake clock), records from the index or from the site's name, repeated
// domains removed. Outside sites are played by one TLS server on 127.0.0.1.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"
#include "tests/unidade/indexador/sitios_tls.hpp"

#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "indexador/resposta_rapida.hpp"
#include "indexador/site_oficial.hpp"

#include <future>
#include <thread>

namespace qel::indexador {
namespace {

using testes::RespostaSitio;

// A new server for each test. The fatal assertion in SetUp keeps GoogleTest from running the test
// body when the server cannot start.
struct Sitios : ::testing::Test {
    testes::SitiosTls sitios;
    void SetUp() override { ASSERT_TRUE(sitios.iniciar()); }
};

// The words of the term are tried in order, each as a .com host. A 503 moves the probe on to the
// next word, while a 404 is accepted, since it still shows that a site answers there.
TEST_F(Sitios, SondaAceitaRespostasAbaixoDe500) {
    sitios.responder("azul.com", "/", {503, "", "text/plain", ""});
    sitios.responder("exemplo.com", "/", {404, "", "text/plain", ""});
    EXPECT_EQ(crawler_site_oficial("Azul exemplo"), "https://exemplo.com/");
    const auto p = sitios.pedidos();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].host, "azul.com");
    // httplib passes HEAD requests to the handlers registered with Get, so the fake server answers
    // them from the same table and records the real method.
    EXPECT_EQ(p[0].metodo, "HEAD");
    EXPECT_EQ(p[1].host, "exemplo.com");
    // The probe sends no browser identity, unlike the page download, which sends kAgenteDesktop.
    EXPECT_EQ(p[1].agente, "");
}

TEST_F(Sitios, SondaSegueRedirecionamentos) {
    // The address returned is where the redirect ends, path included, not the candidate that was
    // probed.
    sitios.responder("google.com", "/", {301, "", "text/plain", "https://www.exemplo.com/inicio"});
    sitios.responder("www.exemplo.com", "/inicio", {200, "", "text/html", ""});
    EXPECT_EQ(crawler_site_oficial("Google"), "https://www.exemplo.com/inicio");
}

TEST_F(Sitios, SondaPassaAdianteQuemDemoraOuFalha) {
    sitios.responder("lento.com", "/", {200, "", "text/html", ""});
    // This is three seconds of real time; the test passes only if the probe gives up on lento.com
    // sooner. The server runs the hook outside its lock, so the other hosts can be answered
    // meanwhile.
    sitios.antes_de_responder("lento.com", "/", [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
    // 500 is the first status that is refused.
    sitios.responder("azul.com", "/", {500, "", "text/plain", ""});
    sitios.responder("parado.com", "/", {200, "", "text/html", ""});
    // Three words, three outcomes in order: too slow, refused for its status, accepted.
    EXPECT_EQ(crawler_site_oficial("Lento azul parado"), "https://parado.com/");
    EXPECT_EQ(crawler_site_oficial("azul"), std::nullopt);
    EXPECT_EQ(crawler_site_oficial("de o a 12"), std::nullopt);  // no candidate word: nothing asked
}

TEST_F(Sitios, BaixarPaginaDeFrente) {
    // The byte 0xE9 is "é" in ISO-8859-1 and not valid UTF-8 by itself, so the expected title
    // comes out only if the charset of the header is applied.
    sitios.responder("exemplo.com", "/", {200, "<title>Caf\xe9</title>", "text/html; charset=iso-8859-1", ""});
    // The download is stricter than the probe: a 404 counts as no page, even with HTML in its
    // body.
    sitios.responder("azul.com", "/", {404, "<title>não</title>", "text/html", ""});
    sitios.responder("google.com", "/", {302, "", "text/plain", "https://www.exemplo.com/pt"});
    sitios.responder("www.exemplo.com", "/pt", {200, "ok", "text/html", ""});
    // The second argument is the shared cancellation flag; a null one means that nobody will
    // cancel this download.
    const auto p = crawler_tarefa_baixar("https://exemplo.com", nullptr);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->url, "https://exemplo.com/");
    EXPECT_EQ(p->html, "<title>Café</title>");
    EXPECT_FALSE(crawler_tarefa_baixar("https://azul.com", nullptr).has_value());
    const auto r = crawler_tarefa_baixar("https://google.com", nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->url, "https://www.exemplo.com/pt");
    const auto pedidos = sitios.pedidos();
    ASSERT_FALSE(pedidos.empty());
    // The downloads ran one after the other, so the first recorded request belongs to exemplo.com.
    EXPECT_EQ(pedidos[0].agente, kAgenteDesktop);
    EXPECT_EQ(pedidos[0].idiomas, "pt-BR,pt;q=0.9,en;q=0.8");
}

// The quick answer with its outside steps replaced: por_nome plays the lookup of sites by name,
// oficial the probe and baixar the download, while sondados and baixados record what was asked of
// them.
struct RespostaRapida : ::testing::Test {
    qel::testes::PastaTemporaria dados;
    // Members are initialised in the order they are declared, so dados must stay above this line.
    std::shared_ptr<Indexador> i = testes::abrir_ou_falhar(dados);
    base::Runtime runtime{base::Runtime::Opcoes{2, 8}};
    // Time on this clock moves only when a test calls avancar, which makes the 2.95 s limit exact.
    base::RelogioFalso relogio;
    std::vector<std::string> por_nome;
    std::optional<std::string> oficial;
    std::vector<std::string> sondados;
    // Guards baixados, because downloads run at the same time on different threads.
    std::mutex trava;
    std::vector<std::string> baixados;
    // Must be set before any call that reaches a download: calling an empty std::function throws.
    std::function<std::optional<PaginaBaixada>(const std::string&, std::shared_ptr<const std::atomic<bool>>)> baixar;

    // The members declared after runtime are destroyed before it, and a download still running
    // would use them, so the runtime is stopped while the whole fixture is alive.
    void TearDown() override { runtime.parar(); }
    AmbienteResposta ambiente() {
        return AmbienteResposta{runtime, relogio, [this](std::string_view, std::size_t limite) {
                                    // The lookup by name must be asked for five sites at most.
                                    EXPECT_EQ(limite, 5u);
                                    return por_nome;
                                },
                                [this](std::string_view t) {
                                    sondados.emplace_back(t);
                                    return oficial;
                                },
                                [this](const std::string& url, std::shared_ptr<const std::atomic<bool>> c) {
                                    {
                                        // The lock covers only the record and is released before
                                        // the download starts; otherwise a slow site would hold up
                                        // the others.
                                        std::lock_guard t(trava);
                                        baixados.push_back(url);
                                    }
                                    return baixar(url, std::move(c));
                                }};
    }
    std::vector<busca::ResultadoBusca> responder(const std::string& termo) { return indexador_resposta_rapida(*i, dados, termo, ambiente()); }
};

TEST_F(RespostaRapida, ComSitiosDeVerdade) {
    testes::SitiosTls sitios;
    ASSERT_TRUE(sitios.iniciar());
    const std::string desc = "Exemplo: o site de exemplo de todos os exemplos";
    sitios.responder("exemplo.com", "/", {200, "<title>Exemplo</title><meta name=\"description\" content=\"" + desc + "\"><p>bem-vindo</p>"});
    sitios.responder("www.exemplo.com", "/", {200, "<title>Exemplo</title><p>de novo</p>"});
    sitios.responder("azul.com", "/", {404, "", "text/plain", ""});
    // The real download against the TLS server, in place of a fake.
    baixar = crawler_tarefa_baixar;
    por_nome = {"exemplo.com", "www.exemplo.com", "azul.com"};
    const auto r = responder("exemplo");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (busca::ResultadoBusca{"https://exemplo.com/", "Exemplo", desc + " bem-vindo", "exemplo.com"}));
    EXPECT_EQ(r[1], (busca::ResultadoBusca{"https://azul.com", "Azul", "", "azul.com"}));
    EXPECT_TRUE(sondados.empty());  // sites were found by name
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 1u);  // both copies share one page key
}

TEST_F(RespostaRapida, EsperaNoMaximo295SegundosERetornaCedoQuandoTodosTerminam) {
    std::atomic<int> terminados{0};
    baixar = [&](const std::string& url, std::shared_ptr<const std::atomic<bool>> cancelado) -> std::optional<PaginaBaixada> {
        if (url == "https://lento.exemplo") {
            // Held until the command gives up on it; its page then must not count.
            while (!cancelado->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return PaginaBaixada{url + "/", "<title>Tarde</title><p>tarde demais</p>"};
        }
        ++terminados;
        return PaginaBaixada{url + "/", "<title>Rápido " + url + "</title><p>conteúdo</p>"};
    };
    por_nome = {"a.exemplo", "lento.exemplo", "b.exemplo"};
    // The answer blocks, so it runs on another thread while this one moves the clock.
    auto pronto = std::async(std::launch::async, [&] { return responder("exemplo"); });
    // The answer waits for the slow site until the fake clock passes 2.95 s.
    while (terminados.load() < 2 || relogio.temporizadores_pendentes() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(pronto.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // 2949 ms leaves the answer waiting and one more millisecond completes it, which pins the
    // limit at exactly 2950 ms.
    relogio.avancar(std::chrono::milliseconds(2949));
    EXPECT_EQ(pronto.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    relogio.avancar(std::chrono::milliseconds(1));
    ASSERT_EQ(pronto.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto r = pronto.get();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].url, "https://a.exemplo/");
    // The slow site keeps its place in the order of por_nome, but its record is made from the
    // host: the title "Tarde" of the late page is not used.
    EXPECT_EQ(r[1], (busca::ResultadoBusca{"https://lento.exemplo", "Lento", "", "lento.exemplo"}));
    EXPECT_EQ(r[2].url, "https://b.exemplo/");

    // All fast: the answer comes with no time passing at all.
    por_nome = {"a.exemplo", "b.exemplo"};
    auto cedo = std::async(std::launch::async, [&] { return responder("exemplo"); });
    ASSERT_EQ(cedo.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(cedo.get().size(), 2u);
}

TEST_F(RespostaRapida, SemSitioPorNomeUsaASonda) {
    baixar = [](const std::string&, std::shared_ptr<const std::atomic<bool>>) { return std::optional<PaginaBaixada>{}; };
    oficial = "https://www.valeverde.com/inicio";
    const auto r = responder("Vale Verde");
    EXPECT_EQ(sondados, std::vector<std::string>{"Vale Verde"});
    EXPECT_EQ(baixados, std::vector<std::string>{"https://valeverde.com"});
    ASSERT_EQ(r.size(), 1u);
    // The title comes from the first label of the host with a capital letter, not from the term
    // "Vale Verde".
    EXPECT_EQ(r[0], (busca::ResultadoBusca{"https://valeverde.com", "Valeverde", "", "valeverde.com"}));
    // Nothing by name and no site found: an empty list and nothing fetched.
    oficial.reset();
    // The list still holds the download of the first answer.
    baixados.clear();
    EXPECT_TRUE(responder("nada aqui").empty());
    EXPECT_TRUE(baixados.empty());
}

TEST_F(RespostaRapida, RegistrosDasPaginasQueOIndiceNaoToma) {
    i->teto.store(1);  // full: no page is taken
    const std::string desc = "Descrição de uma página que o índice recusou";
    const std::vector<std::string> sites = {"Www.Exemplo.COM", "www.sem.exemplo", "com.desc.exemplo", "vazio"};
    // Each slot belongs to the site at the same position; an empty slot stands for a site whose
    // page did not arrive.
    const std::vector<std::optional<PaginaBaixada>> slots = {
        PaginaBaixada{"https://x.exemplo/", "<p>sem título</p>"}, std::nullopt,
        PaginaBaixada{"https://d.exemplo/", "<title>Com</title><meta name=\"description\" content=\"" + desc + "\">"}, std::nullopt};
    const auto r = crawler_extrair_pagina(sites, slots, *i, dados);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (busca::ResultadoBusca{"https://x.exemplo/", "Www.Exemplo.COM", "", "Www.Exemplo.COM"}));
    // Without a page, the title is the first label of the host, here "www", although the domain
    // loses that prefix.
    EXPECT_EQ(r[1], (busca::ResultadoBusca{"https://www.sem.exemplo", "Www", "", "sem.exemplo"}));
    // The address comes from the page, but the domain comes from the site list. The description
    // alone makes the summary.
    EXPECT_EQ(r[2], (busca::ResultadoBusca{"https://d.exemplo/", "Com", desc, "com.desc.exemplo"}));
    EXPECT_EQ(r[3], (busca::ResultadoBusca{"https://vazio", "Vazio", "", "vazio"}));
}

TEST(RespostaRapidaRepetidos, UmPorDominio) {
    using R = busca::ResultadoBusca;
    const auto r = indexador_sem_dominios_repetidos({R{"1", "", "", "www.a.exemplo"}, R{"2", "", "tem", "a.exemplo"}, R{"3", "", "outro", "a.exemplo"},
                                                     R{"4", "", "", "b.exemplo"}, R{"5", "", "", "www.www.b.exemplo"}});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].url, "2");  // took the first one's place: it had a summary, the first had none
    EXPECT_EQ(r[1].url, "4");  // both without a summary: the first stays
}

}  // namespace
}  // namespace qel::indexador
