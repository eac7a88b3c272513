// Hosts lines, the built-in list, building and replacing the set, the stored list's age and its refresh against
// a local fake of the list service.
#include "base/enderecos.hpp"
#include "bloqueio/bloqueio.hpp"
#include "bloqueio/conjunto_mapeado.hpp"
#include "bloqueio/lista_embutida.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <set>
#include <thread>

namespace {

using namespace qel::bloqueio;
using qel::testes::PastaTemporaria;

std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void gravar(const std::filesystem::path& p, std::string_view t) {
    std::ofstream f(p, std::ios::binary);
    f << t;
}

// `n` hosts-format lines naming distinct domains.
std::string lista_hosts(std::size_t n, std::string_view extra = "") {
    std::string t = "# gerada\n";
    for (std::size_t i = 0; i < n; ++i) t += "0.0.0.0 anuncio" + std::to_string(i) + ".exemplo\n";
    t += extra;
    return t;
}

TEST(BloqueioLerHosts, LinesGiveTheirLastWord) {
    struct Caso {
        const char* texto;
        std::vector<std::string> dominios;
    };
    const Caso casos[] = {
        {"0.0.0.0 Ads.Example.COM # anúncios\n", {"ads.example.com"}},
        {"ads.example.com\r\n", {"ads.example.com"}},          // a bare domain, CR dropped
        {"# 0.0.0.0 comentado.com\n", {}},
        {"0.0.0.0\n127.0.0.1\n", {}},                           // only an address
        {"127.0.0.1 localhost\n::1 localhost\n", {}},           // no dot in the last word
        {"0.0.0.0 0.0.0.0\n", {}},
        {"127.0.0.1 a.com b.com\t c.com  \n", {"c.com"}},       // several hosts: only the last
        {"   \n\n\t\n", {}},
        {"x.com\ny.com", {"x.com", "y.com"}},                   // no final line feed
        {"X.com\nx.COM\n", {"x.com"}},                          // stored once
        {"255.255.255.255 broadcasthost\n", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        Conjunto s;
        bloqueio_ler_hosts(c.texto, s);
        EXPECT_EQ(std::set<std::string>(s.begin(), s.end()), std::set<std::string>(c.dominios.begin(), c.dominios.end()));
    }
}

TEST(BloqueioListaEmbutida, IsSortedLowerCaseCrLfWithoutRepeats) {
    const std::string_view t = kListaEmbutida;
    ASSERT_TRUE(t.ends_with("\r\n"));
    std::vector<std::string_view> linhas;
    for (std::size_t i = 0; i < t.size();) {
        const auto f = t.find("\r\n", i);
        linhas.push_back(t.substr(i, f - i));
        i = f + 2;
    }
    ASSERT_GT(linhas.size(), 100u);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        for (char c : linhas[i]) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') << linhas[i];
        if (i) { EXPECT_LT(linhas[i - 1], linhas[i]); }
    }
    EXPECT_EQ(conjunto_embutido()->size(), linhas.size());
    EXPECT_TRUE(conjunto_embutido()->contains("doubleclick.net"));
}

TEST(BloqueioMontarLista, TwentyThousandDomainsReplaceTheBuiltInList) {
    PastaTemporaria pasta;
    const auto arquivo = pasta.caminho() / kArquivoDominios;
    struct Caso {
        const char* nome;
        std::optional<std::size_t> dominios;  // none: no file
        bool do_arquivo;
    };
    const Caso casos[] = {{"no file", std::nullopt, false}, {"19,999", 19999, false}, {"20,000", 20000, true}, {"empty", 0, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove(arquivo);
        if (c.dominios) gravar(arquivo, lista_hosts(*c.dominios));
        EstadoBloqueio e;
        bloqueio_montar_lista(e, arquivo);
        ASSERT_TRUE(e.tem_conjunto());
        EXPECT_EQ(bloqueio_bloqueado(e, "https://anuncio7.exemplo/", "noticias.com"), c.do_arquivo);
        EXPECT_EQ(bloqueio_bloqueado(e, "https://doubleclick.net/", "noticias.com"), !c.do_arquivo);
    }
}

TEST(BloqueioMontarLista, AFileLargerThanTheCapIsIgnored) {
    PastaTemporaria pasta;
    const auto arquivo = pasta.caminho() / kArquivoDominios;
    std::string t = lista_hosts(20000);
    t.resize(kArquivoMaximo + 1, '#');
    gravar(arquivo, t);
    EXPECT_EQ(conjunto_do_arquivo(arquivo), nullptr);
}

TEST(BloqueioEstado, AFirstLookupBuildsTheBuiltInSetAndPublishesIt) {
    EstadoBloqueio e;
    int publicados = 0;
    e.ao_trocar([&](const Conjunto& c) {
        ++publicados;
        EXPECT_FALSE(c.empty());
    });
    EXPECT_FALSE(e.tem_conjunto());
    EXPECT_TRUE(bloqueio_bloqueado(e, "https://x.doubleclick.net/", ""));
    EXPECT_TRUE(e.tem_conjunto());
    EXPECT_TRUE(bloqueio_bloqueado(e, "https://doubleclick.net/", ""));
    EXPECT_EQ(publicados, 1);
    auto novo = std::make_shared<Conjunto>();
    novo->insert("novo.exemplo");
    e.trocar(novo);  // replaced whole, never merged
    EXPECT_EQ(publicados, 2);
    EXPECT_FALSE(bloqueio_bloqueado(e, "https://doubleclick.net/", ""));
    EXPECT_TRUE(bloqueio_bloqueado(e, "https://a.novo.exemplo/", ""));
}

TEST(BloqueioTexto, SortedByBytesJoinedByLineFeedsWithNoFinalOne) {
    Conjunto c{"a.b", "a-b.c", "a.c", "z.z", "A"};
    EXPECT_EQ(conjunto_texto(c), "A\na-b.c\na.b\na.c\nz.z");  // "-" (0x2D) before "." (0x2E)
    const std::string arquivo = conjunto_arquivo(c);
    const auto m = ConjuntoMapeado::abrir(arquivo);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->tamanho(), 5u);
    EXPECT_EQ(m->nome(1), "a-b.c");
}

TEST(BloqueioIdade, AWeekOldFutureOrMissingListIsFetched) {
    using namespace std::chrono;
    const auto agora = std::filesystem::file_time_type::clock::now();
    struct Caso {
        const char* nome;
        std::optional<std::filesystem::file_time_type> modificado;
        bool baixar;
    };
    const Caso casos[] = {
        {"missing", std::nullopt, true},
        {"6 days", agora - hours(24 * 6), false},
        {"1 s short of 7 days", agora - seconds(604799), false},
        {"exactly 7 days", agora - seconds(604800), true},
        {"30 days", agora - hours(24 * 30), true},
        {"in the future", agora + seconds(5), true},
        {"now", agora, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(bloqueio_precisa_baixar(c.modificado, agora), c.baixar);
    }
}

struct BloqueioBaixar : ::testing::Test {
    httplib::Server servidor;
    std::thread thread;
    int status = 200;
    std::string corpo;
    PastaTemporaria pasta;
    std::filesystem::path dados = pasta.caminho() / "dados";
    std::filesystem::path arquivo = dados / kArquivoDominios;
    base::Enderecos enderecos;

    void SetUp() override {
        servidor.Get("/hosts", [this](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(corpo, "text/plain");
        });
        const int porta = servidor.bind_to_any_port("127.0.0.1");
        ASSERT_GT(porta, 0);
        thread = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::yield();
        enderecos.definir(base::Endereco::lista_bloqueio, "http://127.0.0.1:" + std::to_string(porta) + "/hosts");
    }
    void TearDown() override {
        servidor.stop();
        thread.join();
    }
};

TEST_F(BloqueioBaixar, AGoodListIsWrittenSortedAndInstalled) {
    corpo = lista_hosts(19999, "0.0.0.0 Z-ultimo.exemplo\r\n0.0.0.0 a.exemplo\n");
    EstadoBloqueio e;
    e.trocar(conjunto_embutido());
    ASSERT_TRUE(bloqueio_baixar_agora(e, enderecos, arquivo, dados));  // the folder is created
    const std::string t = ler(arquivo);
    EXPECT_TRUE(t.starts_with("a.exemplo\nanuncio0.exemplo\nanuncio1.exemplo\nanuncio10.exemplo\n")) << t.substr(0, 80);
    EXPECT_TRUE(t.ends_with("\nz-ultimo.exemplo"));
    EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".tmp"));
    EXPECT_TRUE(bloqueio_bloqueado(e, "https://z-ultimo.exemplo/", ""));
    EXPECT_FALSE(bloqueio_bloqueado(e, "https://doubleclick.net/", ""));
    // What was written reads back as the same set at the next start.
    EstadoBloqueio proximo;
    bloqueio_montar_lista(proximo, arquivo);
    EXPECT_TRUE(bloqueio_bloqueado(proximo, "https://anuncio19998.exemplo/", ""));
}

TEST_F(BloqueioBaixar, FailuresChangeNothing) {
    std::filesystem::create_directories(dados);
    const std::string antigo = lista_hosts(20000);
    struct Caso {
        const char* nome;
        int status;
        std::string corpo;
    };
    const Caso casos[] = {
        {"404", 404, lista_hosts(30000)},
        {"19,999 domains", 200, lista_hosts(19999)},
        {"500", 500, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        gravar(arquivo, antigo);
        status = c.status;
        corpo = c.corpo;
        EstadoBloqueio e;
        e.trocar(conjunto_embutido());
        EXPECT_FALSE(bloqueio_baixar_agora(e, enderecos, arquivo, dados));
        EXPECT_EQ(ler(arquivo), antigo);
        EXPECT_TRUE(bloqueio_bloqueado(e, "https://doubleclick.net/", ""));
    }
}

TEST_F(BloqueioBaixar, ABodyPastTheCapIsRefusedWhileItStreams) {
    corpo = lista_hosts(20000);
    corpo.resize(kArquivoMaximo + 1, '#');
    EstadoBloqueio e;
    EXPECT_FALSE(bloqueio_baixar_agora(e, enderecos, arquivo, dados));
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    EXPECT_FALSE(e.tem_conjunto());
}

TEST_F(BloqueioBaixar, AWriteFailureInstallsNothing) {
    corpo = lista_hosts(20000);
    std::filesystem::create_directories(arquivo);  // a folder where the file should go
    EstadoBloqueio e;
    EXPECT_FALSE(bloqueio_baixar_agora(e, enderecos, arquivo, dados));
    EXPECT_FALSE(e.tem_conjunto());
}

}  // namespace
