// The store of the office tabs' recovery copies: the start offers every copy whose bytes are there, with its note,
// or as a document of no file when the note is missing, damaged or a link; a note of no bytes is dropped; nothing a
// link points at is touched; the list comes oldest first; a tab drops only its own copy.
#include "office/recuperacao.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "base/json.hpp"
#include "tests/comum/pasta_temporaria.hpp"

namespace qel::office {
namespace {

std::string bytes_de(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct RecuperacoesOfficeTeste : ::testing::Test {
    testes::PastaTemporaria tmp{"qel-recuperacao"};
    std::filesystem::path pasta = tmp.caminho() / "office-recuperacao";
    RecuperacoesOffice rec{pasta};

    // A copy as the bridge leaves it: its note, then its bytes written at the path it was given.
    std::string copia(const std::string& chave, std::string_view tipo, std::int64_t quando, const std::string& bytes) {
        const std::string id = rec.id_de(std::filesystem::path("/casa") / chave, "");
        const auto destino = rec.preparar(id, std::filesystem::path("/casa") / chave, chave, tipo, quando);
        EXPECT_TRUE(destino.has_value()) << destino.error();
        if (destino) std::ofstream(*destino, std::ios::binary) << bytes;
        return id;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> r;
        for (const auto& c : rec.listar()) r.push_back(c.id);
        return r;
    }
};

// regression: a file's copy was the file's, whatever run or tab made it: the same file opened again before the
// person answered the start's offer wrote its own copy over the earlier run's, and its save dropped it.
TEST_F(RecuperacoesOfficeTeste, EachTabOfEachRunHasItsOwnCopy) {
    const std::filesystem::path carta = "/casa/carta.docx";
    const auto id = rec.id_de(carta, "site-1");
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(rec.id_de(carta, "site-1"), id) << "a tab's later copies replace its earlier one";
    RecuperacoesOffice outra_vez{pasta};
    const std::pair<const char*, std::string> diferentes[] = {
        {"another run, the same tab", outra_vez.id_de(carta, "site-1")},
        {"another tab of the same file", rec.id_de(carta, "site-2")},
        {"another file", rec.id_de(std::filesystem::path("/casa/outra.docx"), "site-1")},
        {"no file", rec.id_de(std::nullopt, "site-1")},
        {"no file, a label that looks like the path", rec.id_de(std::nullopt, "/casa/carta.docx")},
    };
    for (const auto& [nome, outro] : diferentes) EXPECT_NE(outro, id) << nome;
    EXPECT_NE(rec.id_de(std::nullopt, "site-1"), rec.id_de(std::nullopt, "site-2"));

    // An earlier run's copy of the file: a tab of this run on the same file writes and drops its own, never that.
    const auto antiga = outra_vez.id_de(carta, "site-9");
    ASSERT_TRUE(outra_vez.preparar(antiga, carta, "carta.docx", "doc", 1).has_value());
    std::ofstream(pasta / (antiga + ".docx"), std::ios::binary) << "PKantiga";
    const auto propria = rec.id_da_aba("site-1", carta);
    EXPECT_NE(propria, antiga);
    ASSERT_TRUE(rec.preparar(propria, carta, "carta.docx", "doc", 2).has_value());
    std::ofstream(pasta / (propria + ".docx"), std::ios::binary) << "PKnova";
    EXPECT_EQ(ids(), (std::vector<std::string>{antiga, propria}));
    rec.apagar_da_aba("site-1");
    EXPECT_EQ(ids(), (std::vector<std::string>{antiga}));
    EXPECT_EQ(bytes_de(pasta / (antiga + ".docx")), "PKantiga");

    // A tab that recovered the earlier copy goes on with its id, and drops it once saved.
    rec.anotar_aba("site-2", antiga);
    EXPECT_EQ(rec.id_da_aba("site-2", carta), antiga);
    rec.apagar_da_aba("site-2");
    EXPECT_TRUE(ids().empty());
}

TEST_F(RecuperacoesOfficeTeste, ACopyIsOfferedOnlyWithItsNoteAndItsBytes) {
    const auto velha = copia("velha.xlsx", "planilha", 100, "PKvelha");
    const auto nova = copia("nova.docx", "doc", 300, "PKnova");
    const auto meio = copia("meio.pptx", "apresentacao", 200, "PKmeio");
    const auto vazia = copia("vazia.docx", "doc", 50, "");  // its bytes never came
    EXPECT_EQ(ids(), (std::vector<std::string>{velha, meio, nova}));
    EXPECT_FALSE(std::filesystem::exists(pasta / (vazia + ".json"))) << "a note of no copy is dropped";
    EXPECT_FALSE(std::filesystem::exists(pasta / (vazia + ".docx")));
    const auto c = rec.achar(meio);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->nome, "meio.pptx");
    EXPECT_EQ(c->tipo, "apresentacao");
    EXPECT_EQ(c->caminho, std::filesystem::path("/casa/meio.pptx"));
    EXPECT_EQ(c->quando, 200);
    EXPECT_EQ(bytes_de(c->arquivo), "PKmeio");
    EXPECT_FALSE(rec.achar("0000000000000000").has_value());

    // A later copy of the same file replaces the earlier one.
    EXPECT_EQ(copia("nova.docx", "doc", 400, "PKnova2"), nova);
    EXPECT_EQ(ids(), (std::vector<std::string>{velha, meio, nova}));
    EXPECT_EQ(bytes_de(rec.achar(nova)->arquivo), "PKnova2");
}

// regression: a copy whose note was damaged was deleted with it, and the person's unsaved work with it.
TEST_F(RecuperacoesOfficeTeste, BytesWithoutAGoodNoteAreOfferedAsADocumentOfNoFileAndNothingOutsideIsTouched) {
    const auto boa = copia("boa.docx", "doc", 1, "PKboa");
    const auto alvo = tmp.caminho() / "do-usuario.docx";
    std::ofstream(alvo, std::ios::binary) << "PKdo usuario";
    const auto alvo_nota = tmp.caminho() / "nota-do-usuario.json";
    std::ofstream(alvo_nota) << R"({"nome":"x","tipo":"doc","caminho":"/casa/x.docx"})";
    const auto escrever = [](const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
    struct Caso {
        const char* nome;
        std::string id;
        // makes the note and the bytes (at <id>.docx) as the damage leaves them
        std::function<void(const std::filesystem::path& nota, const std::filesystem::path& docx)> fazer;
        bool oferecida;  // as a document of no file, the bytes as they are
    };
    const Caso casos[] = {
        {"a note that is no JSON", "1111111111111111",
         [&](auto& nota, auto& docx) {
             escrever(nota, "{nome");
             escrever(docx, "PKum");
         },
         true},
        {"a note with no kind", "2222222222222222",
         [&](auto& nota, auto& docx) {
             escrever(nota, R"({"nome":"a.docx"})");
             escrever(docx, "PKdois");
         },
         true},
        {"a note of an unknown kind", "3333333333333333",
         [&](auto& nota, auto& docx) {
             escrever(nota, R"({"nome":"a.docx","tipo":"exe"})");
             escrever(docx, "PKtres");
         },
         true},
        {"a note that is a link", "4444444444444444",
         [&](auto& nota, auto& docx) {
             std::filesystem::create_symlink(alvo_nota, nota);
             escrever(docx, "PKquatro");
         },
         true},
        {"no note", "7777777777777777", [&](auto&, auto& docx) { escrever(docx, "PKsete"); }, true},
        {"bytes that are a link", "5555555555555555",
         [&](auto& nota, auto& docx) {
             escrever(nota, R"({"nome":"a.docx","tipo":"doc"})");
             std::filesystem::create_symlink(alvo, docx);
         },
         false},
        {"bytes that are a folder", "6666666666666666",
         [&](auto& nota, auto& docx) {
             escrever(nota, R"({"nome":"a.docx","tipo":"doc"})");
             std::filesystem::create_directory(docx);
         },
         false},
        {"bytes never written", "8888888888888888",
         [&](auto& nota, auto& docx) {
             escrever(nota, "{nome");
             escrever(docx, "");
         },
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto nota = pasta / (c.id + ".json");
        const auto docx = pasta / (c.id + ".docx");
        const std::string bytes = [&] {
            c.fazer(nota, docx);
            return std::filesystem::is_regular_file(std::filesystem::symlink_status(docx)) ? bytes_de(docx) : std::string();
        }();
        const auto achada = rec.achar(c.id);
        ASSERT_EQ(achada.has_value(), c.oferecida);
        if (c.oferecida) {
            EXPECT_EQ(achada->tipo, "doc");
            EXPECT_EQ(achada->nome, "Documento recuperado.docx");
            EXPECT_FALSE(achada->caminho.has_value()) << "a damaged note's file is never saved into";
            EXPECT_EQ(bytes_de(achada->arquivo), bytes);
            EXPECT_GT(achada->quando, 0) << "when the bytes were written";
            rec.apagar(c.id);  // the person's answer
        }
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nota))) << "dropped, once answered or of nothing";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(docx)));
        EXPECT_EQ(ids(), (std::vector<std::string>{boa}));
    }
    EXPECT_EQ(bytes_de(alvo), "PKdo usuario");
    EXPECT_EQ(bytes_de(alvo_nota), R"({"nome":"x","tipo":"doc","caminho":"/casa/x.docx"})");
    // A file whose name is no copy's is not the store's: left as it is.
    escrever(pasta / "leia-me.json", "{}");
    escrever(pasta / "leia-me.docx", "PK");
    EXPECT_EQ(ids(), (std::vector<std::string>{boa}));
    EXPECT_TRUE(std::filesystem::exists(pasta / "leia-me.json"));
    EXPECT_TRUE(std::filesystem::exists(pasta / "leia-me.docx"));
}

TEST_F(RecuperacoesOfficeTeste, ABadKindOrIdWritesNothing) {
    struct Caso {
        const char* nome;
        std::string id;
        std::string tipo;
    };
    const Caso casos[] = {
        {"an unknown kind", "0123456789abcdef", "exe"},
        {"an id that climbs", "../../../../x", "doc"},
        {"an id too short", "0123", "doc"},
        {"an id in capitals", "0123456789ABCDEF", "doc"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = rec.preparar(c.id, std::nullopt, "a", c.tipo, 1);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "cópia de recuperação inválida");
    }
    EXPECT_FALSE(std::filesystem::exists(pasta));
}

// A link in the copies' folder's place is followed neither to list nor to write: no copy lands outside the profile.
TEST_F(RecuperacoesOfficeTeste, ALinkInTheFoldersPlaceIsNotFollowed) {
    const auto fora = tmp.caminho() / "fora";
    std::string de_fora;
    {
        RecuperacoesOffice outra{fora};
        const auto id = outra.id_de(std::filesystem::path("/casa/a.docx"), "");
        de_fora = id;
        const auto destino = outra.preparar(id, std::filesystem::path("/casa/a.docx"), "a.docx", "doc", 1);
        ASSERT_TRUE(destino.has_value());
        std::ofstream(*destino, std::ios::binary) << "PKfora";
    }
    const auto antes = std::distance(std::filesystem::directory_iterator(fora), std::filesystem::directory_iterator());
    std::filesystem::create_symlink(fora, pasta);
    EXPECT_TRUE(ids().empty()) << "nothing listed through the link";
    const auto id = rec.id_de(std::filesystem::path("/casa/b.docx"), "");
    const auto r = rec.preparar(id, std::filesystem::path("/casa/b.docx"), "b.docx", "doc", 2);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), pasta.string() + " não é uma pasta: a cópia de recuperação não foi guardada");
    rec.apagar(de_fora);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fora), std::filesystem::directory_iterator()), antes);
    EXPECT_TRUE(std::filesystem::is_symlink(pasta));
}

TEST_F(RecuperacoesOfficeTeste, ATabDropsOnlyItsOwnCopy) {
    const auto a = copia("a.docx", "doc", 1, "PKa");
    const auto b = copia("b.docx", "doc", 2, "PKb");
    rec.anotar_aba("site-1", a);
    rec.anotar_aba("site-2", b);
    rec.liberar(a);
    EXPECT_TRUE(rec.liberada(a));
    EXPECT_FALSE(rec.liberada(b));
    rec.apagar_da_aba("site-3");  // a tab of no copy
    EXPECT_EQ(ids(), (std::vector<std::string>{a, b}));
    rec.apagar_da_aba("site-1");
    EXPECT_EQ(ids(), (std::vector<std::string>{b}));
    EXPECT_FALSE(rec.liberada(a)) << "a copy dropped is no longer readable";
    rec.apagar_da_aba("site-1");  // twice: nothing more
    EXPECT_EQ(ids(), (std::vector<std::string>{b}));
}

}  // namespace
}  // namespace qel::office
