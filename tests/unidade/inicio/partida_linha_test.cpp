// A start with a page on the command line, through the application's own set-up on the in-memory back end: the
// page's tab is made on the stage right after the window, before the shell page is loaded, and the shell page
// loads once that tab has painted its first frame, or kEsperaAbaDaLinha later; without such a tab (nothing to
// open, a start hidden to the background) the shell page loads at once.
#include "base/enderecos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "historico/comandos.hpp"
#include "downloads/downloads.hpp"
#include "inicio/configurar.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace qel;
namespace fs = std::filesystem;
using plataforma::falsa::PlataformaFalsa;

constexpr const char* kPagina = "qel://app/index.html";

struct Partida {
    testes::PastaTemporaria pasta{"qel-partida-linha"};
    PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::RelogioFalso relogio;
    std::unique_ptr<Aplicacao> app;
    despacho::Tabela tabela;

    explicit Partida(std::vector<std::string> argumentos) {
        const fs::path enderecos = pasta.caminho() / "enderecos.json";
        std::ofstream(enderecos) << R"({"*":"http://127.0.0.1:9"})";
        ::setenv("XDG_DATA_HOME", (pasta.caminho() / "xdg").c_str(), 1);
        ::setenv("QEL_SEM_RADAR", "1", 1);
        ::setenv("QEL_SEM_CLASSIFICADOR", "1", 1);
        app.reset(new Aplicacao{plat, runtime, relogio, {}, std::move(argumentos)});
        auto tabela_enderecos = std::make_shared<base::Enderecos>();
        EXPECT_TRUE(tabela_enderecos->carregar_arquivo(enderecos.string()).has_value());
        app->estados.registrar(tabela_enderecos);
        aplicacao_ligar(*app, tabela);
    }
    ~Partida() {
        historico::historico_salvar_final(*app);
        downloads::downloads_salvar_final(*app);
        // The foreground watcher and the runtime's tasks pause on this clock: it is moved on until they have ended.
        std::atomic<bool> parado{false};
        std::thread mover([&] {
            while (!parado) {
                relogio.avancar(std::chrono::milliseconds(300));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        vigia_primeiro_plano_parar(*app);
        plat.processar();
        runtime.parar();
        parado = true;
        mover.join();
    }
    // The webviews made so far, in the order they were made: "rotulo url".
    [[nodiscard]] std::vector<std::string> criadas() const {
        std::vector<std::string> r;
        for (const auto& linha : plat.registro()) {
            if (!linha.starts_with("webview.criar ")) continue;
            const auto resto = linha.substr(14);
            const auto rotulo = resto.substr(0, resto.find(' '));
            const auto em = resto.find(" em ");
            const auto depois_janela = resto.find(' ', em + 4);
            const auto url = resto.substr(depois_janela + 1, resto.find(' ', depois_janela + 1) - depois_janela - 1);
            r.push_back(rotulo + " " + url);
        }
        return r;
    }
    [[nodiscard]] std::vector<std::string> abas() const {
        std::vector<std::string> r;
        for (const auto& c : criadas())
            if (c.starts_with("site-")) r.push_back(c.substr(0, c.find(' ')));
        return r;
    }
    // The shell page's address: none while its webview is not made.
    [[nodiscard]] std::string pagina() const {
        const auto w = plat.webview(std::string(kJanelaPrincipal));
        return w ? w->url : std::string();
    }
};

TEST(PartidaComLinha, TheTabComesFirstAndTheShellPageOnceItPainted) {
    Partida p({"/opt/qel/qel", "https://a.teste/1", "https://b.teste/2"});
    ASSERT_TRUE(configurar_app(*p.app).has_value());
    p.plat.processar();
    const auto abas = p.abas();
    ASSERT_EQ(abas.size(), 1u) << "only the first address's tab, before the shell page asks";
    // The tab's webview alone: the shell page's would start a web process of its own beside the tab's.
    ASSERT_EQ(p.criadas(), std::vector<std::string>{abas[0] + " https://a.teste/1"});
    const auto w = p.plat.webview(abas[0]);
    EXPECT_EQ(w->url, "https://a.teste/1");
    // On the stage of the window it opens with, not off screen.
    EXPECT_EQ(w->area.x, 76);
    EXPECT_EQ(w->area.y, 44);
    EXPECT_EQ(w->area.largura, kLarguraPrincipal - 76);
    EXPECT_EQ(w->area.altura, kAlturaPrincipal - 44);
    EXPECT_EQ(p.pagina(), "") << "the shell page waits for the tab's first frame";
    p.plat.mensagem_de_site(abas[0], "qel-pintou", "https://a.teste/1");
    p.plat.processar();
    EXPECT_EQ(p.pagina(), kPagina);
    // Made then, with its page and the bridge the window's own page gets.
    const auto criadas = p.criadas();
    ASSERT_EQ(criadas.size(), 2u);
    EXPECT_EQ(criadas[1], std::string("main ") + kPagina);
    const auto principal = p.plat.webview(std::string(kJanelaPrincipal));
    EXPECT_TRUE(principal->opcoes.interna);
    EXPECT_NE(principal->opcoes.capacidades_json.find("\"enderecosBusca\""), std::string::npos) << principal->opcoes.capacidades_json;
    // The time-out that follows changes nothing.
    p.relogio.avancar(kEsperaAbaDaLinha);
    p.plat.processar();
    EXPECT_EQ(p.pagina(), kPagina);
}

// The tab starts in the theme the shell page kept in the profile (its background and the pages' scheme), set before
// it is made; with none kept, the light one.
TEST(PartidaComLinha, TheTabStartsInTheThemeThePageKept) {
    for (const auto& [guardado, tema, fundo] : {std::tuple{R"({"qel_tema":"escuro"})", "janelas.tema escuro", "fundo=0,0,0"},
                                                std::tuple{R"({"qel_tema":"claro"})", "janelas.tema claro", "fundo=255,255,255"},
                                                std::tuple{"", "janelas.tema claro", "fundo=255,255,255"}}) {
        SCOPED_TRACE(guardado);
        Partida p({"/opt/qel/qel", "https://a.teste/1"});
        const auto pasta = pasta_dados_resolver();
        ASSERT_TRUE(pasta);
        fs::create_directories(*pasta);
        if (*guardado) std::ofstream(*pasta / "ajustes-paginas.json") << guardado;
        ASSERT_TRUE(configurar_app(*p.app).has_value());
        p.plat.processar();
        const auto registro = p.plat.registro();
        const auto linha_tema = std::find(registro.begin(), registro.end(), tema);
        const auto linha_aba = std::find_if(registro.begin(), registro.end(),
                                            [](const std::string& l) { return l.starts_with("webview.criar site-"); });
        ASSERT_NE(linha_tema, registro.end());
        ASSERT_NE(linha_aba, registro.end());
        EXPECT_LT(linha_tema, linha_aba) << "the theme is set before the tab is made";
        EXPECT_NE(linha_aba->find(fundo), std::string::npos) << *linha_aba;
    }
}

TEST(PartidaComLinha, ATabThatDoesNotPaintLetsTheShellPageLoadAfterTheWait) {
    Partida p({"/opt/qel/qel", "https://a.teste/1"});
    ASSERT_TRUE(configurar_app(*p.app).has_value());
    p.plat.processar();
    ASSERT_EQ(p.abas().size(), 1u);
    p.relogio.avancar(kEsperaAbaDaLinha - std::chrono::milliseconds(1));
    p.plat.processar();
    EXPECT_EQ(p.pagina(), "");
    p.relogio.avancar(std::chrono::milliseconds(1));
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (p.pagina().empty() && std::chrono::steady_clock::now() < prazo) p.plat.processar();
    EXPECT_EQ(p.pagina(), kPagina);
}

TEST(PartidaComLinha, WithoutAFirstTabTheShellPageLoadsAtOnce) {
    struct Caso {
        const char* nome;
        std::vector<std::string> argumentos;
    };
    for (const Caso& c : {Caso{"nada na linha", {"/opt/qel/qel"}},
                          Caso{"nada que abra", {"/opt/qel/qel", "nao-existe.txt", "ftp://x.teste/"}},
                          Caso{"em segundo plano", {"/opt/qel/qel", "--segundo-plano", "https://a.teste/1"}}}) {
        SCOPED_TRACE(c.nome);
        Partida p(c.argumentos);
        ASSERT_TRUE(configurar_app(*p.app).has_value());
        p.plat.processar();
        EXPECT_EQ(p.pagina(), kPagina);
        EXPECT_TRUE(p.abas().empty());
    }
}

}  // namespace
