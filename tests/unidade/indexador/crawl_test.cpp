// The crawl commands' work over a fake crawl: the seed list, the start-up crawl's walk and saved position, and the
// crawl for a term with its word filter, official site and live results.
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/unidade/indexador/comum.hpp"

#include "base/json.hpp"
#include "indexador/crawl.hpp"
#include "indexador/estado.hpp"
#include "indexador/pagina_texto.hpp"
#include "indexador/paginas.hpp"
#include "indexador/site_oficial.hpp"
#include "lib/sites_populares.hpp"

#include <map>
#include <memory>

namespace qel::indexador {
namespace {

TEST(IndexadorSementes, DoTextoDaLista) {
    EXPECT_EQ(crawler_sementes("qel.exemplo\r\n  a.exemplo \r\n\r\n\tb.exemplo\r\nc.exemplo"),
              (std::vector<std::string>{"https://qel.exemplo", "https://a.exemplo", "https://b.exemplo", "https://c.exemplo"}));
    EXPECT_TRUE(crawler_sementes("").empty());
    EXPECT_TRUE(crawler_sementes("\r\n \r\n").empty());
    // The built-in list: the product's own site first, one seed per listed domain.
    const auto todas = crawler_sementes(sites_populares_texto());
    ASSERT_EQ(todas.size(), sites_populares_lista().size());
    EXPECT_EQ(todas.front(), "https://" + sites_populares_lista().front().dominio);
}

TEST(IndexadorPalavrasSite, Candidatas) {
    struct Caso {
        const char* termo;
        std::vector<std::string> palavras;
    };
    const Caso casos[] = {
        {"Quanto custa o iPhone 15 Pro", {"pro", "iphone"}},
        {"São Paulo", {"so", "paulo"}},
        {"melhores sites de Receita", {"receita"}},
        {"Ágil ab Cd", {"gil", "cd"}},  // accented capital initial; "ab" too short without a capital
        {"um dois três quatro cinco", {"dois", "trs", "quatro"}},
        {"Um Dois Tres Quatro", {"dois", "tres", "quatro"}},  // "um" is a stop word even with a capital
        {"abcdefghijabcdefghijabcdefghijk curto", {"curto"}},  // 31 bytes
        {"", {}},
        {"?! --", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.termo);
        EXPECT_EQ(crawler_palavras_site(c.termo), c.palavras);
    }
}

std::string pagina(const std::string& titulo, const std::string& corpo) {
    return "<html><head><title>" + titulo + "</title></head><body>" + corpo + "</body></html>";
}

// A crawl of fixture sites: each site's pages, or an error text; every call recorded.
struct CrawlFalso {
    std::map<std::string, crawler::ResultadoCrawl> sites;
    std::vector<std::pair<std::string, std::uint64_t>> chamadas;
    std::vector<std::string> emitidos;
    std::vector<std::string> sondados;
    std::optional<std::string> oficial;
    int escondida_apos = -1;  // hidden from this seed on (-1: never)
    int cheio_apos = -1;      // the disk refuses writes from this seed on (-1: never)
    std::unique_ptr<testes::DiscoRecusando> cheio;

    AmbienteCrawl ambiente() {
        AmbienteCrawl a;
        a.crawlear = [this](const std::string& site, std::uint64_t orcamento) -> crawler::ResultadoCrawl {
            chamadas.emplace_back(site, orcamento);
            if (cheio_apos >= 0 && static_cast<int>(chamadas.size()) > cheio_apos && !cheio)
                cheio = std::make_unique<testes::DiscoRecusando>();
            if (site == "https://explode.exemplo") throw std::runtime_error("pane");
            auto it = sites.find(site);
            if (it == sites.end()) return std::vector<crawler::PaginaRastreada>{};
            return it->second;
        };
        a.site_oficial = [this](std::string_view termo) {
            sondados.emplace_back(termo);
            return oficial;
        };
        a.escondida = [this] { return escondida_apos >= 0 && static_cast<int>(chamadas.size()) >= escondida_apos; };
        a.emitir = [this](const std::string& p) { emitidos.push_back(p); };
        return a;
    }
};

std::vector<std::string> sementes(std::size_t n) {
    std::vector<std::string> s;
    for (std::size_t k = 0; k < n; ++k) s.push_back("https://s" + std::to_string(k) + ".exemplo");
    return s;
}

struct CrawlIndexador : ::testing::Test {
    qel::testes::PastaTemporaria dados;
    std::shared_ptr<Indexador> i = testes::abrir_ou_falhar(dados);
    CrawlFalso falso;
    std::vector<std::string> sitios(std::size_t desde) const {
        std::vector<std::string> r;
        for (std::size_t k = desde; k < falso.chamadas.size(); ++k) r.push_back(falso.chamadas[k].first);
        return r;
    }
};

TEST_F(CrawlIndexador, AgoraAndaOitoSementesDaPosicaoSalva) {
    const auto s = sementes(20);
    indexador_progresso_salvar(dados, 45);  // 45 mod 20 = 5
    falso.sites["https://s5.exemplo"] = std::vector<crawler::PaginaRastreada>{
        {"https://s5.exemplo/", pagina("Cinco", "primeira página"), 0}, {"https://s5.exemplo/b", pagina("B", "segunda"), 1},
        {"https://s5.exemplo/vazia", "", 1}};
    falso.sites["https://s6.exemplo"] = std::unexpected(std::string("robots recusou"));
    testes::LogCapturado log;
    EXPECT_EQ(indexador_crawlear_agora(*i, dados, s, falso.ambiente()), 2u);
    EXPECT_EQ(sitios(0), (std::vector<std::string>{"https://s5.exemplo", "https://s6.exemplo", "https://s7.exemplo", "https://s8.exemplo",
                                                   "https://s9.exemplo", "https://s10.exemplo", "https://s11.exemplo", "https://s12.exemplo"}));
    for (const auto& c : falso.chamadas) EXPECT_EQ(c.second, 60u);
    EXPECT_TRUE(log.tem("[app_lib] [indexador] falha crawleando https://s6.exemplo: robots recusou")) << ::testing::PrintToString(log.linhas());
    // The failed seed counts as done: 5 + 8.
    EXPECT_EQ(indexador_progresso_ler(dados), 13u);
    EXPECT_TRUE(falso.emitidos.empty());
}

TEST_F(CrawlIndexador, AgoraDaVoltaNaListaENaoReduzOQueSalva) {
    indexador_progresso_salvar(dados, 100'007);
    EXPECT_EQ(indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente()), 0u);  // starts at 7
    EXPECT_EQ(sitios(0), (std::vector<std::string>{"https://s7.exemplo", "https://s8.exemplo", "https://s9.exemplo", "https://s0.exemplo",
                                                   "https://s1.exemplo", "https://s2.exemplo", "https://s3.exemplo", "https://s4.exemplo"}));
    EXPECT_EQ(indexador_progresso_ler(dados), 15u);
    // A multiple of the length starts at the first seed.
    indexador_progresso_salvar(dados, 30);
    falso.chamadas.clear();
    (void)indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente());
    EXPECT_EQ(falso.chamadas.front().first, "https://s0.exemplo");
}

TEST_F(CrawlIndexador, AgoraParaQuandoEscondida) {
    indexador_progresso_salvar(dados, 23);
    falso.escondida_apos = 0;
    EXPECT_EQ(indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente()), 0u);
    EXPECT_TRUE(falso.chamadas.empty());
    EXPECT_EQ(indexador_progresso_ler(dados), 3u);
    // Hidden after two seeds: the position of the first seed not crawled.
    falso.escondida_apos = 2;
    (void)indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente());
    EXPECT_EQ(falso.chamadas.size(), 2u);
    EXPECT_EQ(indexador_progresso_ler(dados), 5u);
}

TEST_F(CrawlIndexador, AgoraComListaCurtaOuVazia) {
    EXPECT_EQ(indexador_crawlear_agora(*i, dados, {}, falso.ambiente()), 0u);
    EXPECT_TRUE(falso.chamadas.empty());
    (void)indexador_crawlear_agora(*i, dados, sementes(3), falso.ambiente());
    EXPECT_EQ(falso.chamadas.size(), 3u);  // each seed once per run
    EXPECT_EQ(indexador_progresso_ler(dados), 3u);
}

// A page the index cannot write (a full disk): the crawl stops there and answers the failure, which stays in the
// state for the index panel until a later page is written.
TEST_F(CrawlIndexador, AgoraComODiscoRecusandoParaEDizPorque) {
    indexador_progresso_salvar(dados, 2);
    falso.sites["https://s2.exemplo"] = std::vector<crawler::PaginaRastreada>{
        {"https://s2.exemplo/", pagina("Dois", "primeira página"), 0}, {"https://s2.exemplo/b", pagina("B", "segunda"), 1}};
    falso.sites["https://s3.exemplo"] = std::vector<crawler::PaginaRastreada>{{"https://s3.exemplo/", pagina("Três", "outra"), 0}};
    testes::LogCapturado log;
    std::expected<std::uint64_t, std::string> r;
    {
        testes::DiscoRecusando cheio;
        r = indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente());
    }
    // Regression: the crawl answered 0 pages, as if it had met nothing worth saying.
    ASSERT_FALSE(r.has_value());
    // What went wrong in Portuguese (the file size limit refuses the write: EFBIG); the engine's English, with the
    // system's code, only in the log. Regression: the sentence ended in the engine's "An IO error occurred: …".
    EXPECT_EQ(r.error(), std::string(kErroGravacao) + "um arquivo do índice passou do tamanho que o sistema permite");
    EXPECT_EQ(sitios(0), std::vector<std::string>{"https://s2.exemplo"});  // nothing more after the first page
    EXPECT_EQ(indexador_falha_gravacao(*i), r.error());
    EXPECT_TRUE(log.tem("[indexador] falha ao indexar https://s2.exemplo/: ")) << ::testing::PrintToString(log.linhas());
    EXPECT_TRUE(log.tem("File too large")) << ::testing::PrintToString(log.linhas());
    EXPECT_EQ(indexador_progresso_ler(dados), 2u);  // the seed that failed is the next run's first

    // With room again, the next run writes from that seed on, and the failure is gone.
    falso.chamadas.clear();
    EXPECT_EQ(indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente()), 3u);
    EXPECT_EQ(falso.chamadas.front().first, "https://s2.exemplo");
    EXPECT_EQ(indexador_falha_gravacao(*i), std::nullopt);
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 3u);
}

// regression: a run that wrote pages and then met a full disk answered the failure alone, and the page counted 0
// pages while the index had grown.
TEST_F(CrawlIndexador, AgoraComODiscoEnchendoNoMeioContaOQueGravouEGuardaAFalha) {
    falso.sites["https://s0.exemplo"] = std::vector<crawler::PaginaRastreada>{
        {"https://s0.exemplo/", pagina("Zero", "primeira página"), 0}, {"https://s0.exemplo/b", pagina("B", "segunda"), 1}};
    falso.sites["https://s1.exemplo"] = std::vector<crawler::PaginaRastreada>{{"https://s1.exemplo/", pagina("Um", "outra"), 0}};
    falso.cheio_apos = 1;  // the second seed finds the disk full
    const auto r = indexador_crawlear_agora(*i, dados, sementes(10), falso.ambiente());
    falso.cheio.reset();
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, 2u) << "the pages written before the failure";
    const auto falha = indexador_falha_gravacao(*i);
    ASSERT_TRUE(falha);
    EXPECT_TRUE(falha->starts_with(kErroGravacao)) << *falha;
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 2u);
}

// regression: the failure lived only in memory, and the next start answered null.
TEST_F(CrawlIndexador, AFalhaFicaComOEstadoDoCrawlAteUmaPaginaSerGravada) {
    const auto arquivo = dados.caminho() / "indexador-qel-falha.txt";
    ASSERT_TRUE(std::filesystem::exists(arquivo)) << "made blank at the opening, while there is room";
    EXPECT_EQ(std::filesystem::file_size(arquivo), 4096u);
    EXPECT_EQ(indexador_falha_ler(dados), std::nullopt);
    const std::string erro = std::string(kErroGravacao) + "No space left on device (os error 28)";
    indexador_falha_definir(*i, dados, erro);
    EXPECT_EQ(indexador_falha_ler(dados), erro);
    EXPECT_EQ(std::filesystem::file_size(arquivo), 4096u) << "written inside the bytes it had";
    {
        // The next process, on the same folder (its writer lock held here: it indexes in memory).
        auto outro = indexador_abrir(dados);
        ASSERT_TRUE(outro.has_value());
        EXPECT_EQ(indexador_falha_gravacao(**outro), erro);
    }
    // A page written clears it, on disk too.
    const std::string html = "<html><head><title>A</title></head><body>texto da página</body></html>";
    ASSERT_TRUE(crawler_pagina_texto(*i, dados, "https://a.exemplo/", html).value());
    EXPECT_EQ(indexador_falha_gravacao(*i), std::nullopt);
    EXPECT_EQ(indexador_falha_ler(dados), std::nullopt);
    auto outro = indexador_abrir(dados);
    ASSERT_TRUE(outro.has_value());
    EXPECT_EQ(indexador_falha_gravacao(**outro), std::nullopt);
    // A sentence longer than the file is cut at a character's edge.
    indexador_falha_definir(*i, dados, std::string(5000, 'a') + "ç");
    EXPECT_EQ(indexador_falha_ler(dados), std::string(4095, 'a'));
}

TEST_F(CrawlIndexador, PorTermoComODiscoRecusandoParaEDizPorque) {
    falso.oficial = "https://oficial.exemplo/";
    falso.sites["https://oficial.exemplo/"] = std::vector<crawler::PaginaRastreada>{
        {"https://oficial.exemplo/", pagina("Oficial", "sem a palavra"), 0}, {"https://oficial.exemplo/b", pagina("B", "outra"), 1}};
    std::expected<std::uint64_t, std::string> r;
    {
        testes::DiscoRecusando cheio;
        r = indexador_crawlear_por_termo(*i, dados, "Oficial", sementes(3), falso.ambiente());
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with(kErroGravacao)) << r.error();
    EXPECT_EQ(sitios(0), std::vector<std::string>{"https://oficial.exemplo/"});
    EXPECT_TRUE(falso.emitidos.empty());  // nothing was added, so nothing goes out live
    EXPECT_EQ(indexador_falha_gravacao(*i), r.error());
}

TEST_F(CrawlIndexador, CrawlQueExplodeNaoTermina) {
    testes::LogCapturado log;
    const auto r = crawler_iniciar(falso.ambiente(), "https://explode.exemplo", 5);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "crawler não terminou: pane");
}

TEST_F(CrawlIndexador, PorTermoFiltraPorPalavraEEmiteAoVivo) {
    const auto s = sementes(13);  // spread step 13 / 6 = 2: seeds 0, 2, 4, 6, 8, 10
    falso.sites["https://s0.exemplo"] = std::vector<crawler::PaginaRastreada>{
        {"https://s0.exemplo/bolo", pagina("Receitas", "um BOLO de fubá"), 0},
        {"https://s0.exemplo/outra", pagina("Outra", "nada a ver"), 1},
        {"https://s0.exemplo/attr", pagina("Atributo", "<a href=\"/bolo\">link</a> e mais"), 1}};
    falso.sites["https://s4.exemplo"] = std::unexpected(std::string("tempo esgotado"));
    testes::LogCapturado log;
    EXPECT_EQ(indexador_crawlear_por_termo(*i, dados, "Bolo Fubá", s, falso.ambiente()), 2u);
    EXPECT_EQ(falso.sondados, std::vector<std::string>{"Bolo Fubá"});
    EXPECT_EQ(sitios(0), (std::vector<std::string>{"https://s0.exemplo", "https://s2.exemplo", "https://s4.exemplo", "https://s6.exemplo",
                                                   "https://s8.exemplo", "https://s10.exemplo"}));
    for (const auto& c : falso.chamadas) EXPECT_EQ(c.second, 15u);
    EXPECT_TRUE(log.tem("[app_lib::crawler] [indexador] falha baixando https://s4.exemplo: tempo esgotado"));
    ASSERT_EQ(falso.emitidos.size(), 2u);
    EXPECT_EQ(falso.emitidos[0],
              R"({"termo":"Bolo Fubá","resultado":{"url":"https://s0.exemplo/bolo","titulo":"Receitas","resumo":"um BOLO de fubá","dominio":"s0.exemplo"}})");
    EXPECT_NE(falso.emitidos[1].find(R"("url":"https://s0.exemplo/attr")"), std::string::npos);
    testes::recarregar(*i);
    EXPECT_EQ(indexador_contagem(*i), 2u);
}

TEST_F(CrawlIndexador, PorTermoSiteOficialSemFiltroPrimeiro) {
    falso.oficial = "https://www.oficial.exemplo/";
    falso.sites["https://www.oficial.exemplo/"] = std::vector<crawler::PaginaRastreada>{
        {"https://www.oficial.exemplo/", pagina("Início", "sem a palavra"), 0}};
    EXPECT_EQ(indexador_crawlear_por_termo(*i, dados, "Oficial", sementes(3), falso.ambiente()), 1u);
    // Fewer seeds than six: step 1, each seed once.
    EXPECT_EQ(sitios(0), (std::vector<std::string>{"https://www.oficial.exemplo/", "https://s0.exemplo", "https://s1.exemplo", "https://s2.exemplo"}));
    ASSERT_EQ(falso.emitidos.size(), 1u);
    EXPECT_TRUE(falso.emitidos[0].starts_with(R"({"termo":"Oficial","resultado":{"url":"https://www.oficial.exemplo/")"));
}

TEST_F(CrawlIndexador, PorTermoEmBrancoNaoFazNada) {
    EXPECT_EQ(indexador_crawlear_por_termo(*i, dados, " \t ", sementes(10), falso.ambiente()), 0u);
    EXPECT_TRUE(falso.sondados.empty());
    EXPECT_TRUE(falso.chamadas.empty());
}

TEST(IndexadorSementesEspalhadas, ListaComoEnviada) {
    // With the built-in list the spread seeds sit at multiples of N / 6; the first is the product's own site.
    qel::testes::PastaTemporaria dados;
    auto i = testes::abrir_ou_falhar(dados);
    ASSERT_TRUE(i);
    CrawlFalso falso;
    const auto s = crawler_sementes(sites_populares_texto());
    (void)indexador_crawlear_por_termo(*i, dados, "x", s, falso.ambiente());
    ASSERT_EQ(falso.chamadas.size(), 6u);
    const std::size_t passo = s.size() / 6;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(falso.chamadas[k].first, s[k * passo]);
    EXPECT_EQ(falso.chamadas[0].first, s.front());
}

}  // namespace
}  // namespace qel::indexador
