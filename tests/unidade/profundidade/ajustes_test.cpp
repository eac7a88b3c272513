// The 3D settings: reading ajustes.json at set-up, storing the person's choice, the record the pages get and the
// pushes of the record and of the head position.
#include "../comum/app_falsa.hpp"

#include "lib/processo.hpp"
#include "profundidade/ajustes.hpp"
#include "profundidade/fotos_nas_abas.hpp"
#include "profundidade/profundidade.hpp"

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;

// Returns the exact bytes, in binary mode. A file that cannot be opened gives an empty string, so
// a comparison with the expected text fails instead of throwing.
std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Makes the missing parent folders first, since opening a file for writing does not create them.
// The stream is a temporary that closes at the end of its statement, so the whole text is in the
// file when the function returns.
void gravar(const std::filesystem::path& p, std::string_view texto) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << texto;
}

// Reading never fails outright: each key that is missing or of the wrong type falls back on its
// own, to strength 50 and switch on. The third value, definido, tells whether a readable record
// was there at all, so `{}` gives true and a broken text gives false.
TEST(AjustesTresD, ReadingAtSetUp) {
    struct Caso {
        const char* nome;
        std::optional<std::string> arquivo;  // none: no file
        bool ligado;
        int forca;
        bool definido;
    };
    // The two ends of the range are treated differently: 150 is cut to 100, but -3 is not raised
    // to 0; it counts as unreadable and gives 50, as 12.5 and the text "70" do.
    const Caso casos[] = {
        {"no file: the initial values", std::nullopt, true, 50, false},
        {"stored values", R"({"forca":60,"ligado":false})", false, 60, true},
        {"strength above 100 reads as 100", R"({"forca":150,"ligado":true})", true, 100, true},
        {"negative strength reads as 50", R"({"forca":-3,"ligado":true})", true, 50, true},
        {"fractional strength reads as 50", R"({"forca":12.5,"ligado":true})", true, 50, true},
        {"text strength reads as 50, text switch as on", R"({"forca":"70","ligado":"não"})", true, 50, true},
        {"keys missing", "{}", true, 50, true},
        {"not JSON: the initial values", "{forca: 60", true, 50, false},
    };
    ::unsetenv("QEL_3D_LIGADO");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        testes::PastaTemporaria pasta;
        if (c.arquivo) gravar(pasta.caminho() / "ajustes.json", *c.arquivo);
        Processo p;
        p.tres_d_ligado = true;  // every start begins outside 3D mode
        profundidade::tres_d_ler_ajustes(p, pasta.caminho());
        EXPECT_EQ(p.tres_d_recurso.load(), c.ligado);
        EXPECT_EQ(p.tres_d_forca.load(), c.forca);
        EXPECT_EQ(p.tres_d_definido.load(), c.definido);
        // It was set to true before the reading, so false here shows that the reader itself clears
        // it and does not just leave a default.
        EXPECT_FALSE(p.tres_d_ligado.load());
    }
}

// The folder has no ajustes.json, so the mode can only come from the environment variable, which
// is read during the call.
TEST(AjustesTresD, TheStartSwitchTurnsTheModeOn) {
    testes::PastaTemporaria pasta;
    Processo p;
    ::setenv("QEL_3D_LIGADO", "0", 1);  // presence counts
    profundidade::tres_d_ler_ajustes(p, pasta.caminho());
    ::unsetenv("QEL_3D_LIGADO");
    EXPECT_TRUE(p.tres_d_ligado.load());
}

// In the record, `ligado` is the feature (tres_d_recurso) and `modo` is the mode, reported only
// when the feature is on too. Here tres_d_ligado is true and the feature is off, so `modo` is
// false. The comparison is of whole texts, so the order of the keys is fixed as well.
TEST(AjustesTresD, TheRecordForThePages) {
    Processo p;
    p.tres_d_recurso = false;
    p.tres_d_forca = 35;
    p.tres_d_definido = true;
    p.tres_d_ligado = true;
    ::setenv("QEL_TESTE_LOG", "0", 1);  // presence counts, not content
    EXPECT_EQ(profundidade::ajustes_tres_d_serializar(p), R"({"ligado":false,"forca":35,"definido":true,"modo":false,"depurar":true})");
    // The part before `&&` makes the script do nothing on a page that has not defined the
    // function.
    EXPECT_EQ(profundidade::script_ajustes(p),
              R"(window.__qel3dAjustes && window.__qel3dAjustes({"ligado":false,"forca":35,"definido":true,"modo":false,"depurar":true}))");
    ::unsetenv("QEL_TESTE_LOG");
    // Both coordinates are written with four decimals: 0.123456 becomes 0.1235. Values beyond 1
    // pass through uncut, as 1.5 shows.
    EXPECT_EQ(profundidade::script_cabeca(0.5f, -1.0f), "window.__qel3dCabeca && window.__qel3dCabeca(0.5000, -1.0000)");
    EXPECT_EQ(profundidade::script_cabeca(0.123456f, 1.5f), "window.__qel3dCabeca && window.__qel3dCabeca(0.1235, 1.5000)");
}

// The strength is capped before it is written, so 255 is stored as 100. The second save replaces
// the whole file.
TEST(AjustesTresD, TheFileHoldsTheTwoKeysInAlphabeticalOrder) {
    testes::PastaTemporaria pasta;
    Processo p;
    ASSERT_TRUE(profundidade::tres_d_ajustes_salvar(p, pasta.caminho(), true, 60).has_value());
    EXPECT_EQ(ler(pasta.caminho() / "ajustes.json"), R"({"forca":60,"ligado":true})");
    ASSERT_TRUE(profundidade::tres_d_ajustes_salvar(p, pasta.caminho(), false, 255).has_value());
    EXPECT_EQ(ler(pasta.caminho() / "ajustes.json"), R"({"forca":100,"ligado":false})");
    // The text goes to a temporary file that is then renamed over the real one; none may be left
    // behind after a save.
    EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "ajustes.json.tmp"));
    // What was written reads back as written.
    Processo q;
    // A second Processo is used so that the values can only have come from the file, not from
    // memory the save had changed.
    profundidade::tres_d_ler_ajustes(q, pasta.caminho());
    EXPECT_FALSE(q.tres_d_recurso.load());
    EXPECT_EQ(q.tres_d_forca.load(), 100);
    EXPECT_TRUE(q.tres_d_definido.load());
}

// Loads the settings the way the application does, with one internal page and two sites open. The
// environment variables are cleared before loading because it reads them. The loaded object shares
// the Processo held in app.estados, so a value a test sets through processo(app) is the one the
// commands see.
struct TresDComandos : testes::AppFalsa {
    std::shared_ptr<profundidade::Profundidade> prof;
    static constexpr const char* kSite = "site-1-abcd";

    void SetUp() override {
        AppFalsa::SetUp();
        ::unsetenv("QEL_TESTE_LOG");
        ::unsetenv("QEL_3D_LIGADO");
        ::unsetenv("QEL_DEPURAR");
        criar_principal();
        criar_webview(kSite);
        criar_webview("site-2-efgh");
        prof = profundidade::tres_d_carregar_ajustes(dir, dir, plat.sistema(), relogio, app.estados.obter_ou_criar<Processo>());
        app.estados.registrar(prof);
    }
    std::vector<std::string> scripts(const std::string& rotulo) { return plat.webview(rotulo)->scripts_executados; }
    void limpar_scripts() {
        // Clears every webview's list, so that a later check sees only the scripts of the step
        // after it.
        for (const auto& r : plat.webviews().rotulos()) plat.ajustar_webview(r, [](auto& w) { w.scripts_executados.clear(); });
    }
};

// SetUp has already loaded once from an empty folder. The files are written after that and the
// loading is run again with a Processo of its own, which must then hold the stored 80.
TEST_F(TresDComandos, SetUpRemovesTheCacheFolderAndKeepsTheRest) {
    gravar(dir / "profundidade" / "cache" / "velho.bin", "x");
    gravar(dir / "profundidade" / "ajustes.json", R"({"forca":80,"ligado":true})");
    auto outra = profundidade::tres_d_carregar_ajustes(dir, dir, plat.sistema(), relogio, std::make_shared<Processo>());
    EXPECT_FALSE(std::filesystem::exists(dir / "profundidade" / "cache"));
    EXPECT_EQ(ler(dir / "profundidade" / "ajustes.json"), R"({"forca":80,"ligado":true})");
    EXPECT_EQ(outra->pasta_onnx, dir / "onnx");
    EXPECT_EQ(outra->processo->tres_d_forca.load(), 80);
}

TEST_F(TresDComandos, StoringCapsTheStrengthAndPushesTheRecordToEveryWebview) {
    EXPECT_EQ(chamar("tres_d_ajustes", "{}").texto, R"({"ligado":true,"forca":50,"definido":false,"modo":false,"depurar":false})");
    const auto r = chamar("tres_d_definir", R"({"ligado":true,"forca":150})");
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    EXPECT_EQ(r.texto, "null");
    EXPECT_EQ(ler(dir / "profundidade" / "ajustes.json"), R"({"forca":100,"ligado":true})");
    const std::string esperado =
        R"(window.__qel3dAjustes && window.__qel3dAjustes({"ligado":true,"forca":100,"definido":true,"modo":false,"depurar":false}))";
    // Comparing the whole list also proves that each webview, sites included, got the record
    // exactly once.
    for (const char* rotulo : {"main", kSite, "site-2-efgh"}) {
        SCOPED_TRACE(rotulo);
        EXPECT_EQ(scripts(rotulo), std::vector<std::string>{esperado});
    }
}

// The new values go into memory before the file is written, and the pages are told only after the
// write succeeds. So a failed save answers with an error, yet the next reading gives strength 30
// and definido true.
TEST_F(TresDComandos, AFailedWriteChangesTheValuesButTellsNoPage) {
    // A folder where the file should be: the rename over it fails.
    std::filesystem::create_directories(dir / "profundidade" / "ajustes.json" / "x");
    const auto r = chamar("tres_d_definir", R"({"ligado":false,"forca":30})");
    ASSERT_EQ(r.tipo, Tipo::erro);
    EXPECT_FALSE(r.texto.empty());
    EXPECT_EQ(r.texto.find("tres_d_definir"), std::string::npos) << "the file system's text, not an argument error: " << r.texto;
    EXPECT_EQ(chamar("tres_d_ajustes", "{}").texto, R"({"ligado":false,"forca":30,"definido":true,"modo":false,"depurar":false})");
    for (const char* rotulo : {"main", kSite}) EXPECT_TRUE(scripts(rotulo).empty()) << rotulo;
}

// Asking for the mode while the feature is off still stores the request in tres_d_ligado; only the
// record reports false. Once the feature is back on, the same command yields `"modo":true`.
TEST_F(TresDComandos, TheModeCountsOnlyWhileTheFeatureIsOn) {
    processo(app).tres_d_recurso = false;
    ASSERT_EQ(chamar("tres_d_modo", R"({"ligado":true})").tipo, Tipo::json);
    EXPECT_TRUE(processo(app).tres_d_ligado.load());
    const std::string esperado =
        R"(window.__qel3dAjustes && window.__qel3dAjustes({"ligado":false,"forca":50,"definido":false,"modo":false,"depurar":false}))";
    EXPECT_EQ(scripts("main"), std::vector<std::string>{esperado});
    EXPECT_EQ(scripts(kSite), std::vector<std::string>{esperado});
    processo(app).tres_d_recurso = true;
    limpar_scripts();
    ASSERT_EQ(chamar("tres_d_modo", R"({"ligado":true})").tipo, Tipo::json);
    EXPECT_NE(scripts(kSite).at(0).find(R"("modo":true)"), std::string::npos);
}

TEST_F(TresDComandos, LiteModeSwitchesTheModeOffAndTellsThePages) {
    processo(app).tres_d_ligado = true;
    ASSERT_EQ(chamar("modo_lite", R"({"ligado":true})").tipo, Tipo::json);
    EXPECT_FALSE(processo(app).tres_d_ligado.load());
    // Asserted before the element is indexed; it also shows that lite mode pushes the record once
    // and not twice.
    ASSERT_EQ(scripts(kSite).size(), 1u);
    EXPECT_NE(scripts(kSite)[0].find(R"("modo":false)"), std::string::npos);
}

// A head position reaches a webview only if all conditions hold together: feature and mode on,
// window not minimised, tab awake, not suspended, within sight, marked as showing a 3D photo, and
// not a popup. Each extra webview below fails just one of them, or none.
TEST_F(TresDComandos, TheHeadReachesOnlyTheSiteTabsOnScreenThatShowA3dPhotoWhileTheModeIsOn) {
    const std::vector<std::string> cabeca{"window.__qel3dCabeca && window.__qel3dCabeca(0.5000, -1.0000)"};
    const std::vector<std::string> nada;
    // The window shown, a tab in sight beside the two that fill it; a popup and a tab placed out of sight. Each
    // page shows a 3D photo but the last tab's, which is on screen too.
    ASSERT_TRUE(plat.janelas().mostrar("main"));
    ASSERT_TRUE(plat.webviews().criar("site-3-fora", "main", {"https://c.example/", false, {}, plataforma::Retangulo{0, 0, 400, 300}}));
    ASSERT_TRUE(plat.webviews().criar("site-4-vista", "main", {"https://d.example/", false, {}, plataforma::Retangulo{0, 0, 400, 300}}));
    ASSERT_TRUE(plat.webviews().criar("site-5-sem-foto", "main", {"https://e.example/", false, {}, plataforma::Retangulo{0, 0, 400, 300}}));
    // This tab is awake and marked as having a photo, so its position far outside the window is
    // the only reason it hears nothing.
    ASSERT_TRUE(plat.webviews().posicionar("site-3-fora", -20000, -20000));
    ASSERT_TRUE(plat.janelas().criar("janela-site-0", {"c.example", 300, 200, true, true}));
    criar_webview("janela-site-0", "janela-site-0");
    // The mark is set per webview. The tab `site-5-sem-foto` is left out on purpose, as the one on
    // screen without a photo.
    for (const char* r : {kSite, "site-2-efgh", "site-3-fora", "site-4-vista", "janela-site-0"}) profundidade::tres_d_fotos_na_aba(app, r, true);
    struct Caso {
        const char* nome;
        // An ASSERT inside one of these functions returns from that function only; the failure is
        // recorded and the rest of the case still runs.
        std::function<void()> preparar;
        std::vector<std::string> site1, site2, fora, vista, popup;
    };
    // The cases build on each other and must keep this order: the tab put to sleep and the one
    // suspended stay so in the rows after. In the last row the mode flag is still on, so the
    // silence of `site-4-vista` comes from the feature being off.
    const Caso casos[] = {
        {"modo desligado", [] {}, nada, nada, nada, nada, nada},
        {"modo ligado", [&] { processo(app).tres_d_ligado = true; }, cabeca, cabeca, nada, cabeca, nada},
        {"uma aba dormindo", [&] { ASSERT_TRUE(plat.webviews().dormir("site-2-efgh", true)); }, cabeca, nada, nada, cabeca, nada},
        {"uma aba suspensa", [&] { ASSERT_TRUE(plat.webviews().suspender(kSite)); }, nada, nada, nada, cabeca, nada},
        {"a janela minimizada", [&] { ASSERT_TRUE(plat.janelas().minimizar("main")); }, nada, nada, nada, nada, nada},
        {"a janela de volta, o recurso desligado",
         [&] {
             ASSERT_TRUE(plat.janelas().desminimizar("main"));
             processo(app).tres_d_recurso = false;
         },
         nada, nada, nada, nada, nada},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Cleared before the preparation, so a script that the preparation itself caused would
        // show up in the comparisons too.
        limpar_scripts();
        c.preparar();
        ASSERT_EQ(chamar("tres_d_cabeca", R"({"x":0.5,"y":-1})").tipo, Tipo::json);
        EXPECT_EQ(scripts(kSite), c.site1);
        EXPECT_EQ(scripts("site-2-efgh"), c.site2);
        EXPECT_EQ(scripts("site-3-fora"), c.fora);
        EXPECT_EQ(scripts("site-4-vista"), c.vista);
        EXPECT_EQ(scripts("janela-site-0"), c.popup) << "a popup's page could define the function itself";
        // regression: a page on screen with no 3D photo heard every head position.
        EXPECT_EQ(scripts("site-5-sem-foto"), nada);
        EXPECT_TRUE(scripts("main").empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "travadas.log"));  // no QEL_DEPURAR: nothing logged
}

// The 31 calls are counted from 0 and the positions at counts 0 and 30 are logged, so two lines
// are expected. The call made after the variable is removed is neither logged nor counted, which
// leaves the counter at 31.
TEST_F(TresDComandos, WithTheDebugSwitchEveryThirtiethHeadGoesToTheFreezeLog) {
    ::setenv("QEL_DEPURAR", "1", 1);
    for (int i = 0; i < 31; ++i) {
        // Quarters and halves are exact in binary, so the three decimals in the log need no
        // rounding: the call with i at 30 sends 30.25 and logs 30.250.
        const std::string corpo = "{\"x\":" + std::to_string(i) + ".25,\"y\":-0.5}";
        ASSERT_EQ(chamar("tres_d_cabeca", corpo).tipo, Tipo::json);
    }
    ::unsetenv("QEL_DEPURAR");
    ASSERT_EQ(chamar("tres_d_cabeca", R"({"x":9,"y":9})").tipo, Tipo::json);  // the counter waits while absent
    const std::string log = ler(dir / "travadas.log");
    std::vector<std::string> textos;
    // Takes one line per line break and drops what stands up to its first tab. A line without a
    // tab is kept whole, because npos plus 1 wraps to 0; a last piece with no line break is
    // ignored.
    for (std::size_t i = 0, f; (f = log.find('\n', i)) != std::string::npos; i = f + 1) {
        const std::string linha = log.substr(i, f - i);
        textos.push_back(linha.substr(linha.find('\t') + 1));
    }
    EXPECT_EQ(textos, (std::vector<std::string>{"cabeca x=0.250 y=-0.500", "cabeca x=30.250 y=-0.500"}));
    EXPECT_EQ(processo(app).tres_d_cabecas.load(), 31u);
}

}  // namespace
