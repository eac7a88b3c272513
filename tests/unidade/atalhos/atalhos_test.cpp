// The shortcut list and its icons, and the submenu they make in a site tab's right-click menu (on the fake).
#include "../comum/app_falsa.hpp"

#include "atalhos/atalhos.hpp"
#include "base/base64.hpp"

namespace {

using namespace qel;
using Tipo = plataforma::falsa::Recebido::Tipo;
using plataforma::ItemMenu;

// The eight-byte PNG signature and a few letters. The two samples differ only after the signature,
// so a test can tell which one was stored.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "corpo";
const std::string kOutroPng = std::string("\x89PNG\r\n\x1a\n", 8) + "outro";

std::string url_png(const std::string& bytes) { return "data:image/png;base64," + base::base64_codificar(bytes); }

// The items as text: "nome [ícone]" for commands, "---" for separators.
std::vector<std::string> itens(const plataforma::SubmenuSite& s) {
    std::vector<std::string> v;
    for (const auto& i : s.itens) {
        if (i.tipo == ItemMenu::Tipo::separador)
            v.push_back("---");
        else
            v.push_back(i.rotulo + (i.icone_png ? " [" + *i.icone_png + "]" : ""));
    }
    return v;
}

struct Atalhos : testes::AppFalsa {
    atalhos::EstadoAtalhos& est() { return atalhos::estado(app); }
    // Opens the right-click menu of a tab. The flag says whether the engine reports a selection
    // and is passed apart from the text, so the two can disagree.
    std::optional<plataforma::SubmenuSite> menu(bool tem, std::string selecao) {
        return plat.abrir_menu({"site-1-aaaa", tem, std::move(selecao), "https://pagina.exemplo/x"});
    }
};

TEST_F(Atalhos, OnlyPngDataUrlsAreStoredAndTheLaterOneWins) {
    std::vector<atalhos::Atalho> lista{
        {"1", "Um", "um.com", url_png(kPng)},
        {"2", "Dois", "dois.com", "data:image/svg+xml;base64,PHN2Zz4="},
        {"3", "Três", "tres.com", "data:image/png;base64,"},      // empty bytes: stored, counts as present
        {"4", "Quatro", "um.com", url_png(kOutroPng)},           // same domain, later in the list
        {"5", "Cinco", "cinco.com", "data:image/png;base64,@@@"}, // not base64
        {"6", "Seis", "seis.com", "DATA:image/png;base64," + base::base64_codificar(kPng)},
        {"7", "Sete", "seis.com", std::nullopt},
    };
    const auto faltam = atalhos::atalhos_definir(est(), lista);
    // The result names the domains still without an icon, in list order and with repeats. seis.com
    // appears twice: its first entry has an upper-case scheme, which is not accepted, and its
    // second has no icon. um.com and tres.com are absent because both were stored.
    EXPECT_EQ(faltam, (std::vector<std::string>{"dois.com", "cinco.com", "seis.com", "seis.com"}));
    const auto icones = est().icones();
    EXPECT_EQ(icones.at("um.com"), kOutroPng);
    EXPECT_EQ(icones.at("tres.com"), "");
    EXPECT_EQ(icones.size(), 2u);
    EXPECT_EQ(est().lista().size(), 7u);
    // Entries stay when their shortcut goes; the list is replaced whole.
    EXPECT_EQ(atalhos::atalhos_definir(est(), {}), std::vector<std::string>{});
    EXPECT_TRUE(est().lista().empty());
    EXPECT_EQ(est().icones().size(), 2u);
}

TEST_F(Atalhos, TheCommandReadsTheRecordsStrictly) {
    // With its icon, so no background download starts.
    const auto ok = chamar("atalhos_definir", R"({"lista":[{"id":"a","nome":"A","dominio":"a.com","icone":")" + url_png(kPng) + R"(","extra":1}]})");
    // The unknown key "extra" is ignored and does not make the record invalid.
    EXPECT_EQ(ok.tipo, Tipo::json) << ok.texto;
    EXPECT_EQ(est().lista().size(), 1u);
    // A missing domain, a domain of the wrong type, an icon of the wrong type, and a list that is
    // not an array. Each is refused whole, with an error naming the argument, and the earlier list
    // survives.
    for (const char* corpo : {R"({"lista":[{"id":"b","nome":"B"}]})", R"({"lista":[{"id":"b","nome":"B","dominio":3}]})",
                              R"({"lista":[{"id":"b","nome":"B","dominio":"b.com","icone":7}]})", R"({"lista":{}})"}) {
        SCOPED_TRACE(corpo);
        const auto r = chamar("atalhos_definir", corpo);
        EXPECT_EQ(r.tipo, Tipo::erro);
        EXPECT_NE(r.texto.find("lista"), std::string::npos) << r.texto;
        EXPECT_EQ(est().lista().size(), 1u);  // nothing changed
        EXPECT_EQ(est().lista()[0].id, "a");
    }
}

TEST_F(Atalhos, EmptyListWithoutSelection) {
    const auto m = menu(false, "");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rotulo, "Atalhos da Qel");
    // With no shortcuts there is no separator either, just the entry that opens the settings.
    EXPECT_EQ(itens(*m), std::vector<std::string>{"Configurar atalhos\u2026"});
}

TEST_F(Atalhos, ASelectionOfSpacesKeepsTheLabelAndTheSpaces) {
    const auto m = menu(true, "   ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rotulo, "Atalhos da Qel");
    // The last item is the settings entry. It sends the same event as a shortcut, with the fixed
    // id "configurar", and passes the three spaces on untrimmed.
    m->itens.back().escolher();
    const auto ev = plat.eventos_emitidos();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].nome, "atalho-escolhido");
    EXPECT_EQ(ev[0].payload, R"({"id":"configurar","texto":"   ","pagina":"https://pagina.exemplo/x"})");
    EXPECT_FALSE(ev[0].janela);  // every window
}

TEST_F(Atalhos, TwoShortcutsAndASelection) {
    (void)atalhos::atalhos_definir(est(), {{"x1", "Dicionário", "dicio.com.br", url_png(kPng)}, {"x2", "Mapa", "mapa.com", std::nullopt}});
    const auto m = menu(true, "abc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rotulo, "Levar o texto grifado para");
    // A shortcut without a stored icon still gets its item, and the separator sets the shortcuts
    // apart from the settings entry.
    EXPECT_EQ(itens(*m), (std::vector<std::string>{"Dicionário [" + kPng + "]", "Mapa", "---", "Configurar atalhos\u2026"}));
    // The list changes after the menu opened: the items keep their own copies.
    (void)atalhos::atalhos_definir(est(), {});
    // The list is empty by now, yet the item still sends x2 and the text selected when the menu
    // was opened.
    m->itens[1].escolher();
    const auto ev = plat.eventos_emitidos();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, R"({"id":"x2","texto":"abc","pagina":"https://pagina.exemplo/x"})");
}

TEST_F(Atalhos, ASelectionTheEngineDoesNotReportCountsAsNone) {
    (void)atalhos::atalhos_definir(est(), {{"x1", "Um", "um.com", url_png("")}});
    // The flag is false although a text is given, so the text must affect neither the label nor
    // the event, whose "texto" is empty below.
    const auto m = menu(false, "texto velho");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rotulo, "Atalhos da Qel");
    EXPECT_EQ(itens(*m), (std::vector<std::string>{"Um", "---", "Configurar atalhos\u2026"}));  // an empty PNG gives no icon
    m->itens[0].escolher();
    EXPECT_EQ(plat.eventos_emitidos().at(0).payload, R"({"id":"x1","texto":"","pagina":"https://pagina.exemplo/x"})");
}

}  // namespace
