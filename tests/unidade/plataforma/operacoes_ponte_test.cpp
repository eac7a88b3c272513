// Windows and webviews by label, as internal pages ask them over the bridge, on the fake back end: each operation's
// effect, every refusal, and that a page can only ever load our own pages this way.
#include "plataforma/falsa/falsa.hpp"
#include "plataforma/operacoes_ponte.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::falsa::PlataformaFalsa;
using plataforma::falsa::Recebido;

// Each test gets window main with an internal page and a site tab parked at -20000,-20000. The
// parked position doubles as a marker: a test that expects a refusal to have no effect checks that
// the tab's x is still -20000.
struct OperacoesPonte : ::testing::Test {
    PlataformaFalsa plat;
    void SetUp() override {
        ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 900, 620, true, false}));
        plataforma::OpcoesWebview interna;
        interna.url = "qel://app/index.html";
        interna.interna = true;
        ASSERT_TRUE(plat.webviews().criar("main", "main", interna));
        plataforma::OpcoesWebview site;
        site.url = "https://exemplo.com/";
        site.area = plataforma::Retangulo{-20000, -20000, 800, 600};
        ASSERT_TRUE(plat.webviews().criar("site-1-aaaa", "main", site));
    }
    // Sends the request as a page would, in one bridge message of three parts split by newlines:
    // the word operar, the operation and its JSON body. It then waits for the reply and folds it
    // into a string, with "erro: " before a refusal and "(sem resposta)" when none came, so a
    // silent request fails the comparison instead of being dereferenced.
    std::string operar(const std::string& webview, const std::string& op, const std::string& corpo) {
        auto v = plat.esperar(plat.mensagem_da_ponte(webview, "operar\n" + op + "\n" + corpo));
        if (!v) return "(sem resposta)";
        return (v->tipo == Recebido::Tipo::erro ? "erro: " : "") + v->texto;
    }
};

TEST_F(OperacoesPonte, AttachMoveSizeRaiseAndCloseASiteTab) {
    // Created after site-1-aaaa, so it starts in front. Without this second tab the elevar check
    // below would pass even if raising did nothing.
    ASSERT_TRUE(plat.webviews().criar("site-2-bbbb", "main", {"https://b.exemplo/", false, {}, plataforma::Retangulo{0, 0, 10, 10}}));
    EXPECT_EQ(operar("main", "webview_existe", R"({"rotulo":"site-1-aaaa"})"), "true");
    EXPECT_EQ(operar("main", "webview_existe", R"({"rotulo":"site-9-zzzz"})"), "false");
    // The last entry of pilha is the frontmost webview.
    EXPECT_EQ(plat.pilha("main").back(), "site-2-bbbb");
    EXPECT_EQ(operar("main", "webview_posicionar", R"({"rotulo":"site-1-aaaa","x":76,"y":44,"largura":1204,"altura":756,"elevar":true})"), "null");
    const auto w = plat.webview("site-1-aaaa");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->area.x, 76);
    EXPECT_EQ(w->area.y, 44);
    EXPECT_EQ(w->area.largura, 1204);
    EXPECT_EQ(w->area.altura, 756);
    EXPECT_EQ(plat.pilha("main").back(), "site-1-aaaa") << "elevar puts it in front of every other child";
    // A move alone keeps the size and the stacking.
    EXPECT_EQ(operar("main", "webview_posicionar", R"({"rotulo":"site-2-bbbb","x":-20000,"y":-20000})"), "null");
    EXPECT_EQ(plat.webview("site-2-bbbb")->area.largura, 10);
    EXPECT_EQ(plat.pilha("main").back(), "site-1-aaaa");
    EXPECT_EQ(operar("main", "webview_fechar", R"({"rotulo":"site-1-aaaa"})"), "null");
    EXPECT_FALSE(plat.webview("site-1-aaaa"));
    // Closing is not idempotent: a label already closed is refused, not answered with null.
    EXPECT_EQ(operar("main", "webview_fechar", R"({"rotulo":"site-1-aaaa"})"), "erro: webview não encontrada");
}

// A page that puts the focus into one of its fields gives the keyboard to its own webview, or to a site tab it shows.
TEST_F(OperacoesPonte, TheKeyboardFocusGoesToTheNamedWebview) {
    EXPECT_EQ(operar("main", "webview_focar", R"({"rotulo":"site-1-aaaa"})"), "null");
    EXPECT_TRUE(plat.webview("site-1-aaaa")->focada);
    EXPECT_EQ(operar("main", "webview_focar", R"({"rotulo":"main"})"), "null");
    EXPECT_TRUE(plat.webview("main")->focada);
    EXPECT_FALSE(plat.webview("site-1-aaaa")->focada) << "one webview of a window has the focus";
    EXPECT_EQ(operar("main", "webview_focar", R"({"rotulo":"site-9-zzzz"})"), "erro: webview não encontrada");
    EXPECT_EQ(operar("main", "webview_focar", R"({})"), "erro: argumento `rotulo` ausente ou inválido");
    // The site names its own webview and is still refused: what counts is who asks, not which
    // webview is the target.
    EXPECT_EQ(operar("site-1-aaaa", "webview_focar", R"({"rotulo":"site-1-aaaa"})"),
              "erro: só as páginas internas do Qel operam janelas e webviews");
}

// A list tolerates a label that no longer exists, where webview_posicionar with a single label
// answers an error. The unknown site-9-zzzz sits between two live tabs to show that the item after
// it is still applied.
TEST_F(OperacoesPonte, SeveralTabsMoveInOneMessageSkippingClosedOnes) {
    ASSERT_TRUE(plat.webviews().criar("site-2-bbbb", "main", {"https://b.exemplo/", false, {}, plataforma::Retangulo{76, 44, 10, 10}}));
    EXPECT_EQ(operar("main", "webviews_posicionar",
                     R"({"itens":[{"rotulo":"site-1-aaaa","x":76,"y":44,"largura":1204,"altura":756,"elevar":true},{"rotulo":"site-9-zzzz","x":1,"y":1},{"rotulo":"site-2-bbbb","x":-20000,"y":-20000}]})"),
              "null");
    EXPECT_EQ(plat.webview("site-1-aaaa")->area.largura, 1204);
    EXPECT_EQ(plat.webview("site-2-bbbb")->area.x, -20000);
    // site-2-bbbb was in front when it was created. The first item raises site-1-aaaa over it, and
    // the later move of site-2-bbbb has no elevar, so it does not take the front back.
    EXPECT_EQ(plat.pilha("main").back(), "site-1-aaaa");
    // A malformed item refuses the list before anything moves.
    EXPECT_EQ(operar("main", "webviews_posicionar", R"({"itens":[{"rotulo":"site-2-bbbb","x":0,"y":0},{"x":1}]})"), "erro: item de `itens` inválido");
    EXPECT_EQ(operar("main", "webviews_posicionar", R"({"itens":{}})"), "erro: argumento `itens` ausente ou inválido");
    // The first item of the refused list was valid and asked for x 0. The value is still -20000,
    // so the items are checked before the first of them is applied.
    EXPECT_EQ(plat.webview("site-2-bbbb")->area.x, -20000);
    // A wrong kind inside an item is reported by the name of the field, while the item without a
    // label above gets the general message about itens.
    EXPECT_EQ(operar("main", "webviews_posicionar", R"({"itens":[{"rotulo":"site-2-bbbb","x":"0","y":0}]})"), "erro: argumento `x` ausente ou inválido");
}

TEST_F(OperacoesPonte, BadArgumentsAndUnknownLabelsAreRefusedWithoutEffect) {
    struct Caso {
        const char* nome;
        const char* op;
        const char* corpo;
        const char* resposta;
    };
    // The expected text pins which fault is reported, so each row carries a single one. An empty
    // label counts as a missing argument even for webview_existe, which answers false for a label
    // that is merely unknown.
    const Caso casos[] = {
        {"not an object", "webview_posicionar", "[1]", "erro: argumentos da operação inválidos"},
        {"not JSON", "webview_posicionar", "{x", "erro: argumentos da operação inválidos"},
        {"no label", "webview_posicionar", R"({"x":1,"y":2})", "erro: argumento `rotulo` ausente ou inválido"},
        {"empty label", "webview_existe", R"({"rotulo":""})", "erro: argumento `rotulo` ausente ou inválido"},
        {"text position", "webview_posicionar", R"({"rotulo":"site-1-aaaa","x":"1","y":2})", "erro: argumento `x` ausente ou inválido"},
        {"width without height", "webview_posicionar", R"({"rotulo":"site-1-aaaa","x":1,"y":2,"largura":3})", "erro: largura e altura vão juntas"},
        {"unknown webview", "webview_posicionar", R"({"rotulo":"site-9","x":1,"y":2})", "erro: webview não encontrada"},
        {"flag of the wrong kind", "webview_posicionar", R"({"rotulo":"site-1-aaaa","x":1,"y":2,"elevar":1})", "erro: argumento `elevar` ausente ou inválido"},
        {"unknown window", "janela_mover", R"({"rotulo":"previa","x":1,"y":2})", "erro: janela não encontrada"},
        {"unknown window's cursor", "janela_ignorar_cursor", R"({"rotulo":"previa"})", "erro: janela não encontrada"},
        {"unknown window's size", "janela_redimensionar", R"({"rotulo":"cursor","largura":1,"altura":2})", "erro: janela não encontrada"},
        {"size without height", "janela_redimensionar", R"({"rotulo":"main","largura":1})", "erro: argumento `altura` ausente ou inválido"},
        {"unknown window shown", "janela_mostrar", R"({"rotulo":"cursor","mostrar":false})", "erro: janela não encontrada"},
        {"show flag of the wrong kind", "janela_mostrar", R"({"rotulo":"main","mostrar":"nao"})", "erro: argumento `mostrar` ausente ou inválido"},
        {"unknown operation", "voar", R"({"rotulo":"main"})", "erro: operação desconhecida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(operar("main", c.op, c.corpo), c.resposta);
    }
    // Three refused rows name this tab and carry a position near 1,2. The row with the bad elevar
    // has valid coordinates, so an unchanged x shows that the flag is checked before the move.
    EXPECT_EQ(plat.webview("site-1-aaaa")->area.x, -20000);
}

// Both requests aim at main, once as a webview and once as a window, and the checks after them
// confirm that neither was touched.
TEST_F(OperacoesPonte, OnlyInternalPagesOperate) {
    EXPECT_EQ(operar("site-1-aaaa", "webview_fechar", R"({"rotulo":"main"})"), "erro: só as páginas internas do Qel operam janelas e webviews");
    EXPECT_EQ(operar("site-1-aaaa", "janela_destruir", R"({"rotulo":"main"})"), "erro: só as páginas internas do Qel operam janelas e webviews");
    EXPECT_TRUE(plat.webview("main"));
    EXPECT_TRUE(plat.janela("main"));
}

TEST_F(OperacoesPonte, AFrameBarIsAnInternalChildOfTheCallersWindow) {
    EXPECT_EQ(operar("main", "webview_criar", R"({"rotulo":"moldura-site-1-aaaa","pagina":"moldura.html?id=site-1-aaaa","x":100,"y":80,"largura":640,"altura":32})"), "null");
    const auto m = plat.webview("moldura-site-1-aaaa");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->janela, "main");
    EXPECT_TRUE(m->opcoes.interna) << "a frame bar emits to main over the bridge";
    EXPECT_EQ(m->url, "qel://app/moldura.html?id=site-1-aaaa");
    EXPECT_EQ(m->area.largura, 640);
    // Labels are unique while their webview lives, so a second creation is refused instead of
    // replacing the first.
    EXPECT_EQ(operar("main", "webview_criar", R"({"rotulo":"moldura-site-1-aaaa","pagina":"moldura.html","x":0,"y":0,"largura":1,"altura":1})"), "erro: rótulo em uso");
}

// The operations take only the windows and the webviews of a back end, and the window of the asking page: a
// second window's page puts its child webview in that window, never in the main one.
TEST_F(OperacoesPonte, TheOperationsNeedOnlyTheWindowsAndTheWebviews) {
    // This window has no webview of its own. The call below passes its label as the window of the
    // asking page, so no bridge message and no calling webview take part.
    ASSERT_TRUE(plat.janelas().criar("outra", {"Outra", 400, 300, true, false}));
    auto& janelas = plat.janelas();
    auto& webviews = plat.webviews();
    // Taken before the operations run and compared at the end, to catch a child that lands in main
    // by mistake.
    const auto pilha_main = plat.pilha("main");
    struct Caso {
        const char* op;
        const char* corpo;
        // Holds either an answer or an error, because operar_por_rotulo returns the two apart. The
        // "erro: " prefix in other tests comes from the fixture's operar, so the errors here are
        // bare.
        std::expected<std::string, std::string> resposta;
    };
    // The rows build on each other: barra must exist before it can be found and moved, and the
    // second webview_criar is refused only because the first one succeeded.
    const Caso casos[] = {
        {"webview_criar", R"({"rotulo":"barra","pagina":"moldura.html","x":0,"y":0,"largura":400,"altura":32})", "null"},
        {"webview_existe", R"({"rotulo":"barra"})", "true"},
        {"webview_posicionar", R"({"rotulo":"barra","x":5,"y":6,"largura":390,"altura":30,"elevar":true})", "null"},
        {"janela_mover", R"({"rotulo":"outra","x":70,"y":80})", "null"},
        {"janela_existe", R"({"rotulo":"outra"})", "true"},
        {"webview_criar", R"({"rotulo":"barra","pagina":"moldura.html","x":0,"y":0,"largura":1,"altura":1})",
         std::unexpected(std::string("rótulo em uso"))},
        {"voar", R"({})", std::unexpected(std::string("operação desconhecida"))},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.op) + " " + c.corpo);
        EXPECT_EQ(plataforma::operar_por_rotulo(janelas, webviews, "outra", c.op, c.corpo), c.resposta);
    }
    const auto barra = plat.webview("barra");
    ASSERT_TRUE(barra);
    EXPECT_EQ(barra->janela, "outra");
    // These are the values of the webview_posicionar row, not the 0 and 400 given at creation, so
    // the move reached the webview made two rows earlier.
    EXPECT_EQ(barra->area.x, 5);
    EXPECT_EQ(barra->area.largura, 390);
    EXPECT_EQ(plat.pilha("outra").back(), "barra");
    EXPECT_EQ(plat.janela("outra")->posicao.x, 70);
    EXPECT_EQ(plat.pilha("main"), pilha_main) << "nothing of the main window changed";
}

TEST_F(OperacoesPonte, AWindowWithTheOptionsAPreviewAsksIsShownWithItsPage) {
    // One operation makes both a window and an internal webview that fills the role of its page,
    // under the same label. The flags in the JSON are set away from an ordinary window, so a flag
    // that is dropped on the way shows up in the checks below.
    EXPECT_EQ(operar("main", "janela_criar",
                     R"({"rotulo":"previa","pagina":"previa.html","x":-4000,"y":-4000,"largura":300,"altura":220,"transparente":true,"decorada":false,"sempreNoTopo":true,"naBarraDeTarefas":false,"focada":false,"redimensionavel":false,"sombra":false})"),
              "null");
    const auto j = plat.janela("previa");
    ASSERT_TRUE(j);
    // Visible although it stands at -4000,-4000: being far off to the side is not the same as
    // being hidden.
    EXPECT_TRUE(j->visivel);
    EXPECT_FALSE(j->focada);
    EXPECT_EQ(j->posicao.x, -4000);
    const auto& o = j->opcoes;
    EXPECT_EQ(o.largura, 300);
    EXPECT_EQ(o.altura, 220);
    EXPECT_TRUE(o.transparente && o.sempre_no_topo);
    // The JSON field focada ends up in the option focavel, and the window itself was also left
    // unfocused. Joining the flags with || means that one of them being true is enough to fail the
    // check.
    EXPECT_FALSE(o.decorada || o.na_barra_tarefas || o.focavel || o.redimensionavel || o.sombra);
    const auto w = plat.webview("previa");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->janela, "previa");
    EXPECT_EQ(w->url, "qel://app/previa.html");
    // transparente is passed on to the webview as well as to the window.
    EXPECT_TRUE(w->opcoes.interna && w->opcoes.transparente);

    EXPECT_EQ(operar("main", "janela_existe", R"({"rotulo":"previa"})"), "true");
    EXPECT_EQ(operar("main", "janela_ignorar_cursor", R"({"rotulo":"previa","ignorar":true})"), "null");
    EXPECT_TRUE(plat.janela("previa")->ignora_cursor);
    EXPECT_EQ(operar("main", "janela_mover", R"({"rotulo":"previa","x":150,"y":78})"), "null");
    EXPECT_EQ(plat.janela("previa")->posicao.x, 150);
    EXPECT_EQ(plat.janela("previa")->posicao.y, 78);
    // The label is still taken at this point. The size of 1 by 1 is valid, so the label is the
    // only reason to refuse.
    EXPECT_EQ(operar("main", "janela_criar", R"({"rotulo":"previa","pagina":"previa.html","largura":1,"altura":1})"), "erro: rótulo em uso");
    EXPECT_EQ(operar("main", "janela_destruir", R"({"rotulo":"previa"})"), "null");
    EXPECT_FALSE(plat.janela("previa"));
    EXPECT_FALSE(plat.webview("previa")) << "the window's page goes with it";
    EXPECT_EQ(operar("main", "janela_existe", R"({"rotulo":"previa"})"), "false");
}

// The hand's cursor window: laid over the main window, it follows its size, hides while another program is in
// front, and is refused outright where the screen would paint it opaque over the sites.
TEST_F(OperacoesPonte, ACursorWindowIsSizedShownAndHiddenAndNeedsACompositor) {
    // The same request is sent with and without a compositor, so the screen is the only difference
    // between the refusal and the success. The field soTransparente is what turns a missing
    // compositor into an error.
    const std::string criar =
        R"({"rotulo":"cursor","pagina":"cursor.html","x":40,"y":30,"largura":900,"altura":620,"transparente":true,"decorada":false,"sempreNoTopo":true,"naBarraDeTarefas":false,"focada":false,"redimensionavel":false,"sombra":false,"soTransparente":true})";
    plat.ajustar([](plataforma::falsa::SistemaFalso& s) { s.tela_composta = false; });
    EXPECT_EQ(operar("main", "janela_criar", criar), "erro: a tela não tem compositor: a janela transparente sairia opaca");
    // The refusal must leave neither a window nor a webview behind; a leftover would make the
    // second attempt below fail with the label in use.
    EXPECT_FALSE(plat.janela("cursor"));
    EXPECT_FALSE(plat.webview("cursor"));
    // Without the flag a transparent window is still made (the tab preview lives with an opaque one).
    EXPECT_EQ(operar("main", "janela_criar", R"({"rotulo":"previa","pagina":"previa.html","largura":300,"altura":220,"transparente":true})"), "null");

    // The setting is read when a window is created, so the request refused above now succeeds
    // without a new platform.
    plat.ajustar([](plataforma::falsa::SistemaFalso& s) { s.tela_composta = true; });
    EXPECT_EQ(operar("main", "janela_criar", criar), "null");
    // A fractional width is accepted and rounded: 1010.5 becomes 1011.
    EXPECT_EQ(operar("main", "janela_redimensionar", R"({"rotulo":"cursor","largura":1010.5,"altura":700})"), "null");
    EXPECT_EQ(plat.janelas().tamanho_interno("cursor")->largura, 1011);
    EXPECT_EQ(plat.janelas().tamanho_interno("cursor")->altura, 700);
    // Zero and negative sizes are held to the minimum and answered with null, not refused.
    EXPECT_EQ(operar("main", "janela_redimensionar", R"({"rotulo":"cursor","largura":0,"altura":-5})"), "null");
    EXPECT_EQ(plat.janelas().tamanho_interno("cursor")->largura, 1) << "a window keeps at least one pixel";
    EXPECT_EQ(operar("main", "janela_mostrar", R"({"rotulo":"cursor","mostrar":false})"), "null");
    EXPECT_FALSE(plat.janela("cursor")->visivel);
    // Without the field mostrar the operation shows the window. A field that is present must be a
    // boolean: the table of bad arguments has "nao" refused.
    EXPECT_EQ(operar("main", "janela_mostrar", R"({"rotulo":"cursor"})"), "null");
    EXPECT_TRUE(plat.janela("cursor")->visivel);
    EXPECT_FALSE(plat.janela("cursor")->focada) << "showing it never takes the focus";
}

// pagina_interna is a plain function from text to an optional address, so this test needs no
// platform. It is the gate between a page name in a request and the address that a webview loads.
TEST(PaginaInterna, OnlyPlainPathsOfOurPagesBecomeAddresses) {
    struct Caso {
        const char* pagina;
        const char* url;  // null: refused
    };
    const Caso casos[] = {
        {"previa.html", "qel://app/previa.html"},                                         // valid
        {"moldura.html?id=site-17-0a1b", "qel://app/moldura.html?id=site-17-0a1b"},       // valid
        {"office/index.html?a=1&b=%20", "qel://app/office/index.html?a=1&b=%20"},         // valid
        {"https://exemplo.com/", nullptr},                                                // invalid: an address
        {"//exemplo.com/x.html", nullptr},                                                // invalid: network path
        {"/etc/passwd", nullptr},                                                         // invalid: absolute
        {"../index.html", nullptr},                                                       // invalid: climbs
        {"a/../../b.html", nullptr},                                                      // invalid
        {"previa.html#x", nullptr},                                                       // invalid: fragment
        {"previa.html?x=\"><script>", nullptr},                                           // invalid: query characters
        {"javascript:alert(1)", nullptr},                                                 // invalid
        {"", nullptr},                                                                    // boundary
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pagina);
        const auto r = plataforma::pagina_interna(c.pagina);
        // The branch on null has to come first, because building a std::string from a null pointer
        // is undefined.
        if (c.url)
            EXPECT_EQ(r, std::optional<std::string>(c.url));
        else
            EXPECT_FALSE(r) << *r;
    }
}

// Both operations that create something from a page name apply the same check. The labels are new
// and the sizes valid, so the page is the only fault, and the lookups confirm that nothing was
// made.
TEST_F(OperacoesPonte, APageNeverLoadsAnAddressThisWay) {
    EXPECT_EQ(operar("main", "janela_criar", R"({"rotulo":"x","pagina":"https://exemplo.com/","largura":10,"altura":10})"), "erro: página interna inválida");
    EXPECT_EQ(operar("main", "webview_criar", R"({"rotulo":"y","pagina":"../x","x":0,"y":0,"largura":1,"altura":1})"), "erro: página interna inválida");
    EXPECT_FALSE(plat.janela("x"));
    EXPECT_FALSE(plat.webview("y"));
}

}  // namespace

// The rings a see-through window paints itself over its page: each field as the shell page's gesture engine gives
// it, the values past their range held to it, the theme's outline, and an empty list for none.
TEST_F(OperacoesPonte, TheCursorWindowPaintsTheRingsItIsGiven) {
    // Made directly, without a page: the rings belong to the window, so janela_desenhar_cursores
    // needs only its label. The request itself comes from main, another window.
    ASSERT_TRUE(plat.janelas().criar("cursor", {"cursor", 900, 620, true, false}));
    // The three cursors cover different ground: one with its fields filled in, one with null and
    // negative values, and one with little more than a position and a frame whose numbers are out
    // of range.
    EXPECT_EQ(operar("main", "janela_desenhar_cursores",
                     R"({"rotulo":"cursor","tema":"claro","cursores":[
                         {"x":100.5,"y":120,"cor":"#ff4F9A","pinca":true,"emBotao":true,"miolo":8,
                          "moldura":{"x":90,"y":100,"w":60,"h":20,"a":0.5}},
                         {"x":400,"y":420,"cor":null,"parado":true,"miolo":-3,"moldura":null},
                         {"x":5,"y":6,"moldura":{"x":1,"y":2,"w":-4,"h":7,"a":3}}]})"),
              "null");
    auto j = plat.janela("cursor");
    ASSERT_TRUE(j);
    // Fatal, because the checks below index the list. They also rely on the rings keeping the
    // order of the request.
    ASSERT_EQ(j->cursores.size(), 3u);
    EXPECT_FALSE(j->cursores_escuro);
    plataforma::CursorDesenhado primeiro;
    primeiro.x = 100.5;
    primeiro.y = 120;
    // The digits of "#ff4F9A" are read in pairs and in either case: ff is 0xFF, 4F is 0x4F and 9A
    // is 0x9A.
    primeiro.cor = {0xFF, 0x4F, 0x9A};
    primeiro.pinca = true;
    primeiro.em_botao = true;
    primeiro.miolo = 8;
    primeiro.moldura = plataforma::CursorDesenhado::Moldura{90, 100, 60, 20, 0.5};
    EXPECT_EQ(j->cursores[0], primeiro);
    // Fields not set here keep their defaults, so the comparison also shows that a null cor or
    // moldura is accepted and gives the same result as the default, and that a miolo of -3 does
    // too.
    plataforma::CursorDesenhado segundo;  // no colour: the light theme's green
    segundo.x = 400;
    segundo.y = 420;
    segundo.parado = true;
    EXPECT_EQ(j->cursores[1], segundo) << "a negative inner dot is none";
    ASSERT_TRUE(j->cursores[2].moldura);
    // The width -4 becomes 0 and the opacity 3 becomes 1, while x, y and the height 7 pass
    // unchanged.
    EXPECT_EQ(*j->cursores[2].moldura, (plataforma::CursorDesenhado::Moldura{1, 2, 0, 7, 1})) << "sizes and opacity held to their range";

    // Without a theme the outline is the dark one's; an empty list draws nothing.
    EXPECT_EQ(operar("main", "janela_desenhar_cursores", R"({"rotulo":"cursor","cursores":[{"x":1,"y":2}]})"), "null");
    // The call before had set the light theme. A request without tema goes back to dark, so the
    // theme is not remembered between calls.
    EXPECT_TRUE(plat.janela("cursor")->cursores_escuro);
    // One ring, not four: each accepted list replaces the one before it.
    EXPECT_EQ(plat.janela("cursor")->cursores.size(), 1u);
    EXPECT_EQ(operar("main", "janela_desenhar_cursores", R"({"rotulo":"cursor","tema":"escuro","cursores":[]})"), "null");
    EXPECT_TRUE(plat.janela("cursor")->cursores.empty());
}

// A malformed list is refused whole, with the first fault named: the window keeps drawing what it drew.
TEST_F(OperacoesPonte, BadCursorsAreRefusedAndTheWindowKeepsItsRings) {
    ASSERT_TRUE(plat.janelas().criar("cursor", {"cursor", 900, 620, true, false}));
    // Gives the window a state worth losing: one ring and the light theme. A request without tema
    // would set the dark one if it were applied, so the check on cursores_escuro catches a partial
    // application even in rows that never mention the theme.
    ASSERT_EQ(operar("main", "janela_desenhar_cursores", R"({"rotulo":"cursor","tema":"claro","cursores":[{"x":10,"y":20}]})"), "null");
    // A copy, so later changes to the window cannot alter what the rows are compared with.
    const auto antes = plat.janela("cursor")->cursores;
    std::string nove;
    // Puts a comma before each ring except the first. Nine valid rings are one over the limit of
    // eight, so their number is the only fault in that row.
    for (int i = 0; i < 9; ++i) nove += std::string(i ? "," : "") + R"({"x":1,"y":1})";
    struct Caso {
        const char* nome;
        std::string corpo;
        const char* resposta;
    };
    // Each body has one fault, and the answer names the innermost field concerned: a frame without
    // a height reports h, not moldura. In the row with the bare 7 the first cursor is valid, so
    // keeping it would show up as a changed list.
    const Caso casos[] = {
        {"not JSON", R"({"rotulo":"cursor","cursores":[)", "erro: argumentos da operação inválidos"},
        {"no label", R"({"cursores":[]})", "erro: argumento `rotulo` ausente ou inválido"},
        {"unknown window", R"({"rotulo":"previa","cursores":[]})", "erro: janela não encontrada"},
        {"no list", R"({"rotulo":"cursor"})", "erro: argumento `cursores` ausente ou inválido"},
        {"list of the wrong kind", R"({"rotulo":"cursor","cursores":{"x":1,"y":1}})", "erro: argumento `cursores` ausente ou inválido"},
        {"more than eight", R"({"rotulo":"cursor","cursores":[)" + nove + "]}", "erro: cursores demais"},
        {"a cursor not an object", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1},7]})", "erro: argumento `cursores` ausente ou inválido"},
        {"no x", R"({"rotulo":"cursor","cursores":[{"y":1}]})", "erro: argumento `x` ausente ou inválido"},
        {"y as text", R"({"rotulo":"cursor","cursores":[{"x":1,"y":"1"}]})", "erro: argumento `y` ausente ou inválido"},
        {"colour by name", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"cor":"red"}]})", "erro: argumento `cor` ausente ou inválido"},
        {"colour not hexadecimal", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"cor":"#12345g"}]})", "erro: argumento `cor` ausente ou inválido"},
        {"short colour", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"cor":"#fff"}]})", "erro: argumento `cor` ausente ou inválido"},
        {"colour as a number", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"cor":255}]})", "erro: argumento `cor` ausente ou inválido"},
        {"flag as a number", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"pinca":1}]})", "erro: argumento `pinca` ausente ou inválido"},
        {"inner dot as text", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"miolo":"8"}]})", "erro: argumento `miolo` ausente ou inválido"},
        {"frame not an object", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"moldura":[1,2,3,4]}]})", "erro: argumento `moldura` ausente ou inválido"},
        {"frame without height", R"({"rotulo":"cursor","cursores":[{"x":1,"y":1,"moldura":{"x":1,"y":2,"w":3,"a":1}}]})", "erro: argumento `h` ausente ou inválido"},
        {"unknown theme", R"({"rotulo":"cursor","tema":"azul","cursores":[]})", "erro: argumento `tema` ausente ou inválido"},
        {"theme as a flag", R"({"rotulo":"cursor","tema":true,"cursores":[]})", "erro: argumento `tema` ausente ou inválido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(operar("main", "janela_desenhar_cursores", c.corpo), c.resposta);
        // Checked after each row and not once at the end, so a failure points through the trace to
        // the request that changed the window.
        EXPECT_EQ(plat.janela("cursor")->cursores, antes);
        EXPECT_FALSE(plat.janela("cursor")->cursores_escuro);
    }
}
