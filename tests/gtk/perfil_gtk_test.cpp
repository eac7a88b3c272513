// The profile's web data on the real WebKitGTK back end: with the application's data folder given before the
// first back end, the persistent store lives in 0700 folders inside it, what an earlier version left in the
// engine's default folders moves in (only the engine's own entries), a site's storage lands there and nowhere
// else, and a private tab writes nothing. Runs apart (gtk.perfil): the store is made once per process.
#include "criar.hpp"

#include "plataforma/gtk/estado_gtk.hpp"
#include "plataforma/perfil.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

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
    escrever(antigo / "localstorage" / "qel_app_0.localstorage", "antigo");
    escrever(antigo / "hsts-storage.sqlite", "hsts");
    escrever(antigo / "de-outro-programa.txt", "fica");
    escrever(raiz / "cache" / "qel_gtk_testes" / "WebKitCache" / "marca", "cache");
    fs::permissions(antigo / "localstorage", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);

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
    EXPECT_TRUE(fs::exists(dados / "localstorage" / "qel_app_0.localstorage"));
    EXPECT_EQ(modo(dados / "localstorage"), 0700u);
    EXPECT_EQ(modo(dados / "localstorage" / "qel_app_0.localstorage"), 0600u);
    EXPECT_TRUE(fs::exists(dados / "hsts-storage.sqlite"));
    EXPECT_TRUE(fs::exists(cache / "WebKitCache" / "marca"));
    EXPECT_FALSE(fs::exists(antigo / "localstorage"));
    EXPECT_TRUE(fs::exists(antigo / "de-outro-programa.txt"));
    EXPECT_FALSE(fs::exists(raiz / "cache" / "qel_gtk_testes")) << "an emptied folder goes";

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
    gtk.reset();
    fs::remove_all(raiz);
}

}  // namespace
