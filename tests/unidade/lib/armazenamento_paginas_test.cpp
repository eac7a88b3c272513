// The web engine's store of the application's own pages, checked before the engine opens it, and the pages' own
// copy of the settings the shell cannot lose.
#include "lib/armazenamento_paginas.hpp"
#include "lib/ajustes_paginas.hpp"
#include "lib/perfil_ler.hpp"
#include "tests/comum/pasta_temporaria.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace qel {
namespace {

namespace fs = std::filesystem;

std::string conteudo_de(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A store as the engine writes one: a database in WAL mode with its table and a row.
void banco_do_motor(const fs::path& p) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT "
                           "NULL ON CONFLICT FAIL); INSERT INTO ItemTable VALUES ('qel_tema', 'escuro');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// regression: a store of random bytes, a link or a file that cannot be opened was deleted by the engine, with
// the theme, the shortcuts and the sign-in, nothing kept and nothing said.
TEST(ArmazenamentoPaginas, OQueNaoSeLeEGuardadoDeLadoComOsDiariosAntesDeOMotorAbrir) {
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& arquivo, const fs::path& fora)> fazer;
        bool guardado;
    };
    const Caso casos[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, false},                                // valid
        {"the engine's database", [](const fs::path& a, const fs::path&) { banco_do_motor(a); }, false},  // valid
        {"an empty file", [](const fs::path& a, const fs::path&) { std::ofstream(a).flush(); }, false},   // boundary
        {"random bytes", [](const fs::path& a, const fs::path&) { std::ofstream(a) << std::string(5000, '\x93'); }, true},
        {"a database cut in half",
         [](const fs::path& a, const fs::path&) {
             banco_do_motor(a);
             sqlite3* db = nullptr;
             sqlite3_open(a.c_str(), &db);
             sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
             fs::resize_file(a, fs::file_size(a) / 2);
         },
         true},
        {"a link to a database outside",
         [](const fs::path& a, const fs::path& fora) {
             banco_do_motor(fora / "banco");
             fs::create_symlink(fora / "banco", a);
         },
         true},
        {"a folder", [](const fs::path& a, const fs::path&) { fs::create_directory(a); }, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        testes::PastaTemporaria dados("qel-armazenamento");
        testes::PastaTemporaria fora("qel-armazenamento-fora");
        const fs::path pasta = dados.caminho() / "webkit" / "dados" / "localstorage";
        fs::create_directories(pasta);
        const fs::path arquivo = pasta / kArmazenamentoPaginas;
        c.fazer(arquivo, fora.caminho());
        if (c.guardado) {
            // A journal beside the damaged file, as the engine leaves one.
            std::ofstream(pasta / "qel_app_0.localstorage-wal") << "diario";
        }
        const auto antes = fs::exists(fs::symlink_status(arquivo)) && fs::is_regular_file(fs::symlink_status(arquivo))
                               ? conteudo_de(arquivo)
                               : "";
        perfil_guardados_esquecer();
        armazenamento_paginas_conferir(dados.caminho());
        const auto guardados = perfil_guardados();
        if (!c.guardado) {
            EXPECT_TRUE(guardados.empty());
            if (!antes.empty()) {
                EXPECT_EQ(conteudo_de(arquivo), antes) << "a store that reads is left as it was";
            }
            continue;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(arquivo)));
        const fs::path guardado = pasta / "qel_app_0.localstorage.ilegivel";
        EXPECT_TRUE(fs::exists(fs::symlink_status(guardado)));
        if (!antes.empty()) {
            EXPECT_EQ(conteudo_de(guardado), antes) << "kept byte for byte";
        }
        EXPECT_FALSE(fs::exists(pasta / "qel_app_0.localstorage-wal")) << "its journal would be taken for the new one's";
        EXPECT_EQ(conteudo_de(pasta / "qel_app_0.localstorage.ilegivel-wal"), "diario");
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_TRUE(guardados[0].propria);
        EXPECT_TRUE(guardados[0].texto.starts_with(
            "O armazenamento das páginas da Qel (qel_app_0.localstorage) não se lia e foi guardado "
            "como qel_app_0.localstorage.ilegivel em " +
            pasta.string() + ": os ajustes das páginas recomeçaram"))
            << guardados[0].texto;
        EXPECT_EQ(conteudo_de(fora.caminho() / "banco").empty(), c.nome != std::string("a link to a database outside"));
    }
    perfil_guardados_esquecer();
}

TEST(AjustesPaginas, ACopiaGuardaLeEApagaSoOsAjustesDaLista) {
    testes::PastaTemporaria dados("qel-ajustes");
    AjustesPaginas a(dados.caminho());
    EXPECT_TRUE(a.ler().empty());
    ASSERT_TRUE(a.guardar("qel_tema", "escuro").has_value());
    ASSERT_TRUE(a.guardar("qel_token", "a.b.c").has_value());
    ASSERT_TRUE(a.guardar("qel_atalhos", R"([{"id":"x","nome":"Y","modelo":"https://y/?q=%s"}])").has_value());
    const auto arquivo = dados.caminho() / "ajustes-paginas.json";
    EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Signing out drops the token; the others stay.
    ASSERT_TRUE(a.guardar("qel_token", std::nullopt).has_value());
    AjustesPaginas outra(dados.caminho());
    const auto lidos = outra.ler();
    EXPECT_EQ(lidos, (std::map<std::string, std::string>{{"qel_atalhos", R"([{"id":"x","nome":"Y","modelo":"https://y/?q=%s"}])"},
                                                         {"qel_tema", "escuro"}}));
    // The page's other keys, values too large: refused, the file untouched.
    const auto antes = conteudo_de(arquivo);
    EXPECT_EQ(a.guardar("qel_lite_v1", "1").error(), "ajuste desconhecido: qel_lite_v1");
    EXPECT_EQ(a.guardar("qel_tema", std::string(kMaxValorAjuste + 1, 'x')).error(), "ajuste grande demais");
    EXPECT_EQ(conteudo_de(arquivo), antes);
    // A file edited by hand with other keys or kinds gives only what is of ours.
    std::ofstream(arquivo, std::ios::trunc) << R"({"qel_tema":"claro","qel_token":7,"outra":"x"})";
    EXPECT_EQ(outra.ler(), (std::map<std::string, std::string>{{"qel_tema", "claro"}}));
}

}  // namespace
}  // namespace qel
