// The history through the command table and the site tabs' hooks, with the deferred save on the fake clock.
#include "../comum/app_falsa.hpp"

#include "base/json.hpp"
#include "historico/arquivo.hpp"
#include "historico/comandos.hpp"

#include <fstream>

namespace {

using namespace qel;
using plataforma::EventoWebview;
using Tipo = plataforma::falsa::Recebido::Tipo;

// The tests reach one history store through JSON commands, tab events and direct calls on h(), and
// check that they all act on the same entries. SetUp depends on its order: the base runs first,
// then the clock gets a fixed time, and only then is the history loaded from dir, because the
// store ignores changes until it has loaded.
struct HistoricoComandos : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        relogio.definir_unix_ms(1'700'000'000'000);
        historico::historico_carregar(app, dir);
    }
    historico::Historico& h() { return historico::estado(app); }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. On a wrong
    // kind of answer the text is printed and still returned for the caller's comparison.
    std::string json(const std::string& nome, const std::string& corpo) {
        const auto r = chamar(nome, corpo);
        EXPECT_EQ(r.tipo, Tipo::json) << r.texto;
        return r.texto;
    }
    // A missing file gives an empty string, as the iterator of a stream that failed to open equals
    // the end at once.
    std::string arquivo() const {
        std::ifstream f(dir / "historico.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
};

// Recorded and skipped searches both answer null, so only the item count tells them apart.
TEST_F(HistoricoComandos, SearchesAreTrimmedAndBlankOnesAreNotRecorded) {
    EXPECT_EQ(json("historico_busca", R"({"termo":"  receita de bolo\u3000\n"})"), "null");
    EXPECT_EQ(json("historico_busca", R"({"termo":" \t\u00a0 "})"), "null");
    EXPECT_EQ(json("historico_busca", R"({"termo":""})"), "null");
    const auto itens = h().itens();
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_EQ(itens[0].tipo, "busca");
    EXPECT_EQ(itens[0].url, "receita de bolo");
    EXPECT_EQ(itens[0].titulo, "");
}

TEST_F(HistoricoComandos, ListingAnswersItemsWithTheirFieldsInOrder) {
    h().registrar("site", "https://a/", "A");
    EXPECT_EQ(json("historico_listar", R"({"filtro":""})"),
              R"([{"id":1,"tipo":"site","url":"https://a/","titulo":"A","quando":1700000000000}])");
}

// An absent or null limite means 300, and 20000 just gives all 305. The filter t30 matches six
// entries, t30 and t300 to t304, so in the last case it is the limit that cuts the list to 3.
TEST_F(HistoricoComandos, ListingLimits) {
    for (int i = 0; i < 305; ++i) h().registrar("busca", "t" + std::to_string(i), "");
    struct Caso {
        const char* corpo;
        std::size_t itens;
    };
    const Caso casos[] = {
        {R"({"filtro":""})", 300},
        {R"({"filtro":"","limite":null})", 300},
        {R"({"filtro":"","limite":0})", 0},
        {R"({"filtro":"","limite":20000})", 305},
        {R"({"filtro":"t30","limite":3})", 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        const auto lista = base::json_ler(json("historico_listar", c.corpo));
        ASSERT_TRUE(lista);
        EXPECT_EQ(lista->size(), c.itens);
    }
}

// The stored entry has id 1, so reading the string "1" as a number would delete it and the final
// count would show that.
TEST_F(HistoricoComandos, BadArgumentsAreRefusedBeforeTheBody) {
    h().registrar("site", "https://a/", "");
    const std::pair<const char*, const char*> casos[] = {
        {"historico_listar", R"({"filtro":"","limite":-1})"},
        {"historico_listar", R"({"filtro":"","limite":1.5})"},
        {"historico_listar", R"({"limite":3})"},
        {"historico_remover", R"({"id":-1})"},
        {"historico_remover", R"({"id":"1"})"},
        {"historico_visitados", R"({"urls":"https://a/"})"},
        {"historico_busca", R"({"termo":3})"},
    };
    for (const auto& [nome, corpo] : casos) {
        SCOPED_TRACE(std::string(nome) + " " + corpo);
        EXPECT_EQ(chamar(nome, corpo).tipo, Tipo::erro);
    }
    EXPECT_EQ(h().itens().size(), 1u);
}

TEST_F(HistoricoComandos, RemovingAndTheVisitedTest) {
    h().registrar("site", "https://www.a.com/x/", "");
    h().registrar("site", "https://b.com/", "");
    EXPECT_EQ(json("historico_visitados", R"({"urls":["A.COM/x","c.com","http://b.com?q"]})"), R"(["A.COM/x","http://b.com?q"])");
    EXPECT_EQ(json("historico_remover", R"({"id":1})"), "null");
    EXPECT_EQ(json("historico_visitados", R"({"urls":["A.COM/x","c.com","http://b.com?q"]})"), R"(["http://b.com?q"])");
}

TEST_F(HistoricoComandos, TheTabHooksFeedTheStore) {
    criar_principal();
    ASSERT_EQ(chamar("aba_criar", R"({"rotulo":"site-1-abcd","url":"https://exemplo.com/","x":0,"y":0,"largura":800,"altura":600})").tipo,
              Tipo::json);
    plat.evento_de_webview({EventoWebview::Tipo::carregamento_terminou, "site-1-abcd", false});
    // The event names the tab but carries no title text, so the fake webview must hold the title
    // before the event is sent.
    plat.ajustar_webview("site-1-abcd", [](auto& w) { w.titulo = "Exemplo"; });
    plat.evento_de_webview({EventoWebview::Tipo::titulo, "site-1-abcd", false});
    const auto itens = h().itens();
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_EQ(itens[0].url, "https://exemplo.com/");
    EXPECT_EQ(itens[0].titulo, "Exemplo");
}

// The first change starts the 2 s delay and the second, at 1500 ms, does not extend it: nothing is
// written at 1999 ms, and the save is due at 2000 ms.
TEST_F(HistoricoComandos, ChangesWithinTheDelayAreWrittenByOneSaveOnTheBlockingPool) {
    json("historico_busca", R"({"termo":"um"})");
    relogio.avancar(std::chrono::milliseconds(1500));
    json("historico_busca", R"({"termo":"dois"})");
    EXPECT_EQ(h().salvamentos(), 0u);
    relogio.avancar(std::chrono::milliseconds(499));
    EXPECT_EQ(h().salvamentos(), 0u) << "not before 2 s from the first change";
    relogio.avancar(std::chrono::milliseconds(1));
    // The write runs on another thread, which the fake clock does not drive, so the test waits in
    // real time before it reads the file.
    ASSERT_TRUE(h().esperar_salvamentos(1, std::chrono::seconds(20)));
    const auto lido = historico::arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->size(), 2u);
    relogio.avancar(std::chrono::seconds(10));
    EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
    EXPECT_EQ(h().salvamentos(), 1u) << "two changes, one write";
}

// The clock never moves here, so the final save alone creates the file, and it has finished
// writing when the call returns.
TEST_F(HistoricoComandos, AnOrderlyEndWritesWhatTheDelayHadNotYet) {
    json("historico_busca", R"({"termo":"ultimo"})");
    EXPECT_FALSE(std::filesystem::exists(dir / "historico.json"));
    historico::historico_salvar_final(app);
    const auto lido = historico::arquivo_ler(arquivo());
    ASSERT_TRUE(lido);
    ASSERT_EQ(lido->size(), 1u);
    EXPECT_EQ((*lido)[0].url, "ultimo");
}

}  // namespace
