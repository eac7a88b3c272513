// The profile's web data on the real WebKitGTK back end: with the application's data folder given before the
// first back end, the persistent store lives in 0700 folders inside it, what an earlier version left in the
// engine's default folders moves in (only the engine's own entries), a site's storage lands there and nowhere
// else, and a private tab writes nothing. Runs apart (gtk.perfil): the store is made once per process.
#include "criar.hpp"

#include "base/log.hpp"
#include "plataforma/gtk/estado_gtk.hpp"
#include "plataforma/perfil.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

unsigned modo(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void escrever(const fs::path& p, const std::string& texto) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << texto;
}

// Any file under `raiz` whose name holds `trecho`.
bool tem_arquivo(const fs::path& raiz, const std::string& trecho) {
    std::error_code ec;
    if (!fs::exists(raiz, ec)) return false;
    for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(trecho) != std::string::npos) return true;
    return false;
}

TEST(PerfilGtk, DadosDaWebFicamNaPastaDoApp) {
    const fs::path raiz = fs::path(::testing::TempDir()) / ("perfil_gtk_" + std::to_string(::getpid()));
    fs::remove_all(raiz);
    // The user's folders, before anything reads them.
    ::setenv("XDG_DATA_HOME", (raiz / "dados").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (raiz / "cache").c_str(), 1);
    const fs::path app = raiz / "dados" / "br.qel.navegador";
    // What an earlier version left where the engine puts a program's data by default (its name: the test binary's),
    // beside a file of another program that shares that folder.
    const fs::path antigo = raiz / "dados" / "qel_gtk_testes";
    const auto aberta = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec;
    escrever(antigo / "databases" / "indice.db", "antigo");
    escrever(antigo / "hsts-storage.sqlite", "hsts");
    escrever(antigo / "de-outro-programa.txt", "fica");
    escrever(raiz / "cache" / "qel_gtk_testes" / "WebKitCache" / "marca", "cache");
    fs::permissions(antigo / "databases", aberta);
    // Links that lead out of the profile, to a folder anyone may read: the local storage folder itself, and inside
    // a folder that moves a link, another name of a file outside (a hard link), and a pipe.
    const fs::path fora = raiz / "fora";
    escrever(fora / "arquivo", "de fora");
    fs::create_directories(fora / "localstorage");
    fs::permissions(fora, aberta);
    fs::permissions(fora / "arquivo", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(fora / "localstorage", aberta);
    fs::create_directory_symlink(fora / "localstorage", antigo / "localstorage");
    fs::create_symlink(fora / "arquivo", antigo / "databases" / "ligado");
    fs::create_hard_link(fora / "arquivo", antigo / "databases" / "duro");
    ASSERT_EQ(::mkfifo((antigo / "databases" / "cano").c_str(), 0600), 0);
    std::vector<std::string> linhas;
    base::log_capturar([&](std::string_view l) { linhas.emplace_back(l); });

    plataforma::perfil_web_definir(app);
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    const fs::path dados = plataforma::gtk::perfil_web_dados(app), cache = plataforma::gtk::perfil_web_cache(app);
    EXPECT_EQ(dados, app / "webkit" / "dados");
    EXPECT_EQ(cache, app / "webkit" / "cache");

    WebKitWebsiteDataManager* gerente = webkit_web_context_get_website_data_manager(plataforma::gtk::contexto_do_processo());
    EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(gerente));
    const auto texto = [](const char* s) { return std::string(s ? s : ""); };  // the engine's default store names none
    EXPECT_EQ(texto(webkit_website_data_manager_get_base_data_directory(gerente)), dados.string());
    EXPECT_EQ(texto(webkit_website_data_manager_get_base_cache_directory(gerente)), cache.string());
    for (const fs::path& p : {app, app / "webkit", dados, cache}) EXPECT_EQ(modo(p), 0700u) << p;
    // The engine's own entries moved in, closed like the rest of the profile; the other program's file stayed.
    EXPECT_TRUE(fs::exists(dados / "databases" / "indice.db"));
    EXPECT_EQ(modo(dados / "databases"), 0700u);
    EXPECT_EQ(modo(dados / "databases" / "indice.db"), 0600u);
    EXPECT_TRUE(fs::exists(dados / "hsts-storage.sqlite"));
    EXPECT_TRUE(fs::exists(cache / "WebKitCache" / "marca"));
    EXPECT_FALSE(fs::exists(antigo / "databases" / "indice.db"));
    EXPECT_TRUE(fs::exists(antigo / "de-outro-programa.txt"));
    EXPECT_FALSE(fs::exists(raiz / "cache" / "qel_gtk_testes")) << "an emptied folder goes";
    // No link came in, and each one that stayed is in the log, with the other name and the pipe.
    for (const char* nome : {"localstorage", "databases/ligado", "databases/duro", "databases/cano"}) {
        SCOPED_TRACE(nome);
        EXPECT_FALSE(fs::is_symlink(dados / nome));
        // The engine makes its own local storage folder when it needs one.
        if (std::string_view(nome) != "localstorage") EXPECT_FALSE(fs::exists(fs::symlink_status(dados / nome))) << "it came in";
        EXPECT_TRUE(fs::exists(fs::symlink_status(antigo / nome))) << "it is not where it was";
        EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) {
            return l.find((antigo / nome).string() + " ficou") != std::string::npos;
        })) << "no line tells it stayed";
    }
    EXPECT_EQ(modo(fora / "arquivo"), 0644u) << "the move closed a file outside the profile through its other name";

    // A site's storage, in an ordinary tab and in a private one.
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/guardar", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<script>localStorage.setItem('chave', 'valor'); document.title = 'guardou'</script>", "text/html");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 800, 600, true, true}));
    plataforma::OpcoesWebview o;
    o.url = "http://127.0.0.1:" + std::to_string(porta) + "/guardar";
    o.area = plataforma::Retangulo{0, 0, 300, 200};
    ASSERT_TRUE(gtk->webviews().criar("site-normal", "main", o));
    plataforma::OpcoesWebview privada = o;
    privada.url = "http://localhost:" + std::to_string(porta) + "/guardar";
    privada.privada = true;
    ASSERT_TRUE(gtk->webviews().criar("site-privada", "main", privada));
    const std::string origem_normal = "127.0.0.1_" + std::to_string(porta);
    const std::string origem_privada = "localhost_" + std::to_string(porta);
    bool guardou = false;
    std::thread roteiro([&] {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!guardou && std::chrono::steady_clock::now() < prazo) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            guardou = tem_arquivo(dados, origem_normal);
        }
        // The private tab had as long as the other one, and more.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gtk->app().postar([&] { gtk->app().sair(0); });
    });
    gtk->app().rodar();
    roteiro.join();
    servidor.stop();
    t_servidor.join();
    EXPECT_TRUE(guardou) << "the ordinary tab's storage is not in the profile";
    EXPECT_FALSE(tem_arquivo(raiz, origem_privada)) << "the private tab wrote its storage to disk";
    // Nothing new in the engine's default folders.
    EXPECT_FALSE(tem_arquivo(antigo, origem_normal));
    EXPECT_FALSE(fs::exists(antigo / "storage"));
    EXPECT_FALSE(tem_arquivo(fora, origem_normal)) << "the site's storage went out of the profile through a link";
    EXPECT_TRUE(fs::is_empty(fora / "localstorage")) << "storage went out of the profile through a link";
    gtk.reset();
    base::log_capturar(nullptr);
    fs::remove_all(raiz);
}

}  // namespace
