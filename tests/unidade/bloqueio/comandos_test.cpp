// The switch through the command table, the marker file, what the site tabs' filters are given, and the test
// log's line for each blocked request.
#include "../comum/app_falsa.hpp"

#include "bloqueio/bloqueio.hpp"

#include <cstdlib>
#include <fstream>

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;

struct BloqueioComandos : testes::AppFalsa {
    std::string json(const std::string& nome, const std::string& corpo) {
        const auto r = chamar(nome, corpo);
        // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
        // value. After a failure the text still goes back and the caller's comparison fails too.
        EXPECT_EQ(r.tipo, Tipo::json) << r.texto;
        return r.texto;
    }
};

// No folder has been given to the state yet, so the switch has nowhere to write its marker: the
// choice lives in memory and the command still succeeds.
TEST_F(BloqueioComandos, BeforeSetUpOnlyTheFlagChanges) {
    EXPECT_EQ(json("bloqueio_ligado", "{}"), "true");
    EXPECT_EQ(json("bloqueio_definir", R"({"ligado":false})"), "null");
    EXPECT_EQ(json("bloqueio_ligado", "{}"), "false");
    EXPECT_FALSE(std::filesystem::exists(dir / "bloqueio-desligado"));
    EXPECT_EQ(chamar("bloqueio_definir", "{}").tipo, Tipo::erro);  // ligado is required
}

TEST_F(BloqueioComandos, TheMarkerRemembersTheChoice) {
    // Gives the folder alone, without the loading and building that bloqueio_carregar starts, so
    // the marker can be tested by itself.
    bloqueio::estado(app).lembrar_pasta(dir);
    EXPECT_EQ(json("bloqueio_definir", R"({"ligado":true})"), "null");  // no marker: no error
    EXPECT_EQ(json("bloqueio_definir", R"({"ligado":false})"), "null");
    // The marker is the existence of an empty file: present means off, absent means on. Switching
    // on removes it, and having none to remove is not an error.
    EXPECT_TRUE(std::filesystem::exists(dir / "bloqueio-desligado"));
    EXPECT_EQ(std::filesystem::file_size(dir / "bloqueio-desligado"), 0u);
    auto f = plat.filtro();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->ligado);  // every filter reads it at its next request
    EXPECT_EQ(json("bloqueio_definir", R"({"ligado":true})"), "null");
    EXPECT_FALSE(std::filesystem::exists(dir / "bloqueio-desligado"));
    EXPECT_TRUE(plat.filtro()->ligado);
}

TEST_F(BloqueioComandos, AMarkerThatCannotBeWrittenAnswersTheSystemsText) {
    const auto arquivo = dir / "um-arquivo";
    std::ofstream(arquivo) << "x";
    // A path below a regular file fails for any user, even one that ignores folder permissions, so
    // the test does not depend on who runs it.
    bloqueio::estado(app).lembrar_pasta(arquivo / "dados");  // under a file: no folder can be made
    const auto r = chamar("bloqueio_definir", R"({"ligado":false})");
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_FALSE(r.texto.empty());
    EXPECT_EQ(json("bloqueio_ligado", "{}"), "false");  // the switch changed in memory all the same
}

TEST_F(BloqueioComandos, SetUpReadsTheMarkerAndPublishesTheSet) {
    // Creates the empty marker, and must come before the load, which reads it to decide the
    // starting state.
    std::ofstream(dir / "bloqueio-desligado").flush();
    bloqueio::bloqueio_carregar(app, dir);
    EXPECT_EQ(json("bloqueio_ligado", "{}"), "false");
    // The initial build runs on the blocking pool, then reaches the filters through the main thread.
    for (int i = 0; i < 400 && !plat.filtro(); ++i) {
        // Runs what is waiting for the main thread; without it the finished set would never reach
        // plat.filtro(). The loop gives up after about 400 * 10 ms = 4 seconds, and the check
        // after it then reports the failure.
        plat.processar();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto f = plat.filtro();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->arquivo, (dir / bloqueio::kArquivoConjunto).string());
    EXPECT_FALSE(f->ligado);
    EXPECT_TRUE(std::filesystem::exists(dir / bloqueio::kArquivoConjunto));
}

TEST_F(BloqueioComandos, TabsAreFilteredUnlessTheVariableIsSet) {
    criar_principal();
    criar_webview("site-1-aaaa");
    criar_webview("site-2-bbbb");
    // The filter is given the page's host alone: user, port and path are dropped and capitals
    // lowered, so this address becomes noticias.com.
    bloqueio::bloqueio_instalar(app, "site-1-aaaa", "https://User@Noticias.COM:8443/a");
    ::setenv("QEL_SEM_BLOQUEIO", "", 1);
    // An empty value is enough, since what counts is that the variable is set. It is removed
    // before processar runs, so it has to be read during this call.
    bloqueio::bloqueio_instalar(app, "site-2-bbbb", "https://outro.com/");
    ::unsetenv("QEL_SEM_BLOQUEIO");
    // The filters are set on the main thread's turn, so the webviews must not be looked at before
    // this.
    plat.processar();
    EXPECT_EQ(plat.webview("site-1-aaaa")->filtro_host, "noticias.com");
    EXPECT_EQ(plat.webview("site-2-bbbb")->filtro_host, std::nullopt);
}

TEST_F(BloqueioComandos, EachBlockedRequestIsCountedInTheTestLog) {
    const auto log = dir / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    (void)bloqueio::estado(app);
    plat.pedido_bloqueado({"site-1-aaaa", "https://Ads.Exemplo.com/x"});
    // An address without a host is still counted, with nothing after the colon in its line.
    plat.pedido_bloqueado({"site-2-bbbb", "data:x"});
    plat.pedido_bloqueado({"site-1-aaaa", "https://t.exemplo.com/"});
    ::unsetenv("QEL_TESTE_LOG");
    std::ifstream f(log);
    const std::string t{std::istreambuf_iterator<char>(f), {}};
    // Counts are kept per tab: the request from site-2 comes between the two from site-1, yet has
    // its own #1 and does not move the other tab's #2. Hosts are written in lower case.
    EXPECT_NE(t.find("site-1-aaaa bloqueou #1: ads.exemplo.com\n"), std::string::npos) << t;
    EXPECT_NE(t.find("site-2-bbbb bloqueou #1: \n"), std::string::npos) << t;
    EXPECT_NE(t.find("site-1-aaaa bloqueou #2: t.exemplo.com\n"), std::string::npos) << t;
}

}  // namespace
