// Downloads on the real WebKitGTK back end under Xvfb, against a fixture server on 127.0.0.1: what the engine
// reports to the application (name, length, type, progress, the end and its kind), that the file lands where
// the application said, and that downloads of webviews never handed over, or refused, write nothing.
#include "criar.hpp"
#include "espia.hpp"

#include "downloads/nomes.hpp"
#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace plataforma;

// What the engine's callbacks report, gathered for the checks. The callbacks, the script thread
// and the test body touch these fields, so each access takes `trava` while the loop may still be
// running. `novos` keeps the order of arrival, and the first test relies on that order to know
// which download is which.
struct Relatos {
    std::mutex trava;
    std::vector<DownloadNovo> novos;
    // The latest byte count per operation: each progress report overwrites the one before, so this
    // tells that a download moved, not how it moved.
    std::map<std::uint64_t, std::int64_t> recebidos;
    // Appended and never merged, so a download whose end was reported twice would show up as two
    // entries. The tests ask for exactly one.
    std::vector<MudancaDownload> mudancas;
};

// The test thread runs the GTK loop while `roteiro` drives the webviews from a second thread and
// `vigia` limits the time. The script's order fixes the indexes read at the end: 0 is the
// completed download, 1 the refused one, 2 the cancelled one. Another download in the script has
// to come after these, or the final checks have to be renumbered.
TEST(DownloadsGtk, TheEngineReportsAndWritesWhereTheApplicationSays) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    // mkdtemp writes the final name over the six X's in place, so the template has to be a mutable
    // string of its own.
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-gtk-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());

    const std::string corpo(20 * 1024, 'q');
    httplib::Server servidor;
    // Binding comes apart from listening because the port is picked by the system and has to be
    // known here, before the server thread starts, to build `base`.
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/pagina", [](const httplib::Request&, httplib::Response& r) { r.set_content("<!doctype html><p>oi", "text/html"); });
    servidor.Get("/arquivo", [&](const httplib::Request&, httplib::Response& r) {
        // A suggested name that tries to climb out of the folder. The file goes to the path the
        // application returns, so the check on this name asks only that it still ends in x.txt.
        r.set_header("Content-Disposition", "attachment; filename=\"../../x.txt\"");
        r.set_content(corpo, "application/octet-stream");
    });
    servidor.Get("/recusado", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"recusado.bin\"");
        r.set_content(corpo, "application/octet-stream");
    });
    // Ends the endless answer of /lento. The content provider runs on a server thread and returns
    // false once this is set, so that the server can stop and be joined.
    std::atomic<bool> parar_lento{false};
    servidor.Get("/lento", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"lento.bin\"");
        // Chunked, so the answer carries no length and the download's total is reported as -1. The
        // provider never says it is done: it sends 4096 bytes and sleeps 50 ms, some 80 KiB a
        // second at most, which keeps the download running until it is cancelled.
        r.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& s) {
            if (parar_lento) return false;
            const std::string pedaco(4096, 'l');
            s.write(pedaco.data(), pedaco.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        });
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    Relatos rel;
    auto& dl = gtk->downloads();
    EXPECT_FALSE(dl.pausa_suportada());
    // Returning a path accepts the download and returning nullopt refuses it. The download is
    // recorded before that choice, so a refused one still counts in `novos`.
    dl.ao_iniciar([&](const DownloadNovo& d) -> std::optional<std::string> {
        std::lock_guard t(rel.trava);
        rel.novos.push_back(d);
        // Refused before the empty file is made: the later check that no destino file exists for
        // this operation depends on this order.
        if (d.url.ends_with("/recusado")) return std::nullopt;
        const auto destino = pasta / ("destino-" + std::to_string(d.operacao) + ".bin");
        std::ofstream(destino).flush();  // the application holds the name with an empty file
        return destino.string();
    });
    // The third argument is ignored here; the expected length is checked through
    // `DownloadNovo::total` instead.
    dl.ao_progresso([&](std::uint64_t op, std::int64_t recebidos, std::int64_t) {
        std::lock_guard t(rel.trava);
        rel.recebidos[op] = recebidos;
    });
    dl.ao_mudar([&](const MudancaDownload& m) {
        std::lock_guard t(rel.trava);
        rel.mudancas.push_back(m);
    });
    // Polls every 50 ms and gives up after `segundos`, returning false. It blocks its thread, so
    // it belongs on the script thread: on the loop's thread it would hold back the very callbacks
    // it waits for. The predicate takes whatever locks it needs, and none is held during the
    // sleep.
    const auto esperar = [](const std::function<bool()>& pronto, int segundos = 30) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (pronto()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Runs `fn` on the loop's thread and returns once it has run. The wait is what lets callers
    // capture locals by reference. It needs a running loop and a caller on another thread, since a
    // blocked loop would never reach the posted step.
    const auto no_principal = [&](std::function<void()> fn) {
        std::promise<void> feito;
        gtk->app().postar([&] {
            fn();
            feito.set_value();
        });
        feito.get_future().wait();
    };
    // Returns copies made under the lock, so the caller can read them freely afterwards. `trava`
    // is not recursive: calling this, or `novos`, while holding it would deadlock.
    const auto mudancas_de = [&](std::uint64_t op) {
        std::lock_guard t(rel.trava);
        std::vector<MudancaDownload> r;
        for (const auto& m : rel.mudancas)
            if (m.operacao == op) r.push_back(m);
        return r;
    };
    const auto novos = [&] {
        std::lock_guard t(rel.trava);
        return rel.novos;
    };

    // The window and its first webview are made directly, before the loop runs and while this is
    // the only thread using them. What the script does later goes through `no_principal`.
    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    ASSERT_TRUE(gtk->webviews().criar("main", "main", OpcoesWebview{.url = "about:blank"}));

    std::atomic<bool> acabou{false};
    // A plain string without a lock: the script thread writes it and the test body reads it only
    // after joining that thread.
    std::string falha;
    std::thread roteiro([&] {
        // The steps sit in an inner lambda so that a `return` on failure leaves only the steps.
        // The lines after it still run, release the slow answer and end the loop.
        [&] {
            // A webview never handed over: its download is cancelled unseen.
            no_principal([&] { (void)gtk->webviews().criar("site-2-fora", "main", OpcoesWebview{.url = base + "/arquivo", .area = Retangulo{0, 0, 10, 10}}); });
            // Nothing signals that a download was not reported, so a fixed wait gives a wrong
            // report time to arrive.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (!novos().empty()) {
                falha = "a webview não instalada entregou um download";
                return;
            }
            // The view starts on an ordinary page and is handed over in the same posted step, so
            // it is already installed when the first navigation to a download is made.
            no_principal([&] {
                (void)gtk->webviews().criar("site-1-dl", "main", OpcoesWebview{.url = base + "/pagina", .area = Retangulo{0, 0, 400, 300}});
                gtk->downloads().instalar("site-1-dl");
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/arquivo"); });
            // The emptiness test comes first because `novos()[0]` needs an element. An end of
            // either kind stops the wait; whether it was a completion is checked after the loop.
            if (!esperar([&] { return !novos().empty() && !mudancas_de(novos()[0].operacao).empty(); })) {
                falha = "o download não terminou";
                return;
            }
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/recusado"); });
            if (!esperar([&] { return novos().size() >= 2; })) {
                falha = "o download recusado não chegou";
                return;
            }
            // Time for the refused download to report an end or write a file by mistake, both of
            // which are checked at the end.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/lento"); });
            // `novos()` takes and releases the lock before it is taken again here; the other order
            // would deadlock. Indexing `recebidos` inserts a zero when no progress has come yet,
            // which simply reads as not moving.
            if (!esperar([&] {
                    const auto n = novos();
                    if (n.size() < 3) return false;
                    std::lock_guard t(rel.trava);
                    return rel.recebidos[n[2].operacao] > 0;
                })) {
                falha = "o download lento não andou";
                return;
            }
            // By now bytes have arrived and the server is still sending, so the cancellation hits
            // a download in the middle of its transfer.
            no_principal([&] { EXPECT_TRUE(gtk->downloads().controlar(novos()[2].operacao, AcaoDownload::cancelar)); });
            // The result is not looked at: if no end is reported in 30 seconds, the check that the
            // operation has exactly one change fails later.
            esperar([&] { return !mudancas_de(novos()[2].operacao).empty(); });
        }();
        parar_lento = true;
        acabou = true;
        gtk->app().sair(0);
    });
    // A limit for the whole run: 1800 steps of 50 ms are 90 seconds. Past that the loop ends with
    // code 2, which the check of `codigo` turns into a failure. Once `acabou` is set it returns
    // within one step, so a quick run is not held up.
    std::thread vigia([&] {
        for (int i = 0; i < 1800 && !acabou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!acabou) gtk->app().sair(2);
    });
    const int codigo = gtk->app().rodar();
    // The script still uses the server and the loop's state, so both helper threads are joined
    // before the server is stopped. `listen_after_bind` returns on the stop, and only then can its
    // thread be joined.
    roteiro.join();
    vigia.join();
    parar_lento = true;
    servidor.stop();
    t_servidor.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    const auto n = novos();
    // The checks below index up to 2, so a shorter list has to end the test here.
    ASSERT_GE(n.size(), 3u);
    // The completed download.
    EXPECT_EQ(n[0].webview, "site-1-dl");
    EXPECT_EQ(n[0].url, base + "/arquivo");
    EXPECT_EQ(n[0].total, static_cast<std::int64_t>(corpo.size()));
    EXPECT_EQ(n[0].mime, "application/octet-stream");
    EXPECT_TRUE(n[0].nome_sugerido.ends_with("x.txt")) << n[0].nome_sugerido;
    const auto m0 = mudancas_de(n[0].operacao);
    ASSERT_EQ(m0.size(), 1u);
    EXPECT_EQ(m0[0].fase, FaseDownload::concluido);
    const auto destino = pasta / ("destino-" + std::to_string(n[0].operacao) + ".bin");
    EXPECT_EQ(m0[0].caminho, destino.string());
    std::ifstream f(destino, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), corpo);
    // The refused one reports nothing more and writes nothing.
    EXPECT_TRUE(mudancas_de(n[1].operacao).empty());
    EXPECT_FALSE(std::filesystem::exists(pasta / ("destino-" + std::to_string(n[1].operacao) + ".bin")));
    // The cancelled one.
    EXPECT_EQ(n[2].total, -1) << "a chunked answer has no length";
    const auto m2 = mudancas_de(n[2].operacao);
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0].fase, FaseDownload::interrompido);
    EXPECT_EQ(m2[0].motivo, MotivoParada::usuario_cancelou);
    std::filesystem::remove_all(pasta);
}

// A top document the engine cannot show (a .zip served as application/zip, no attachment header) downloads instead
// of leaving the view blank, whether the page's link leads there or the address is loaded into the view; the page
// the view showed stays. So does a response sent as an attachment, though its type is one the engine shows. A
// frame's unshowable response is no download, and a type the engine shows is shown.
TEST(DownloadsGtk, AResponseThePageCannotShowIsDownloadedAndThePageStays) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-tipo-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());

    // Bytes no text reader would keep: every value of a byte, then the zip's own end record.
    std::string zip;
    // 7 shares no factor with 256, so 256 steps in a row visit each byte value once: 0, 7, 14, up
    // to 252, then 3 (37 * 7 = 259). 4096 steps repeat that cycle 16 times.
    for (int i = 0; i < 4096; ++i) zip.push_back(static_cast<char>(i * 7 % 256));
    // The lengths are given explicitly because the tail is made of zero bytes. The 4 bytes of
    // signature and 18 zeros bring the body to 4096 + 22 = 4118 bytes, the total each download
    // should announce.
    zip += std::string("PK\x05\x06", 4) + std::string(18, '\0');
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/pagina", [](const httplib::Request&, httplib::Response& r) {
        // The script clicks the link through its id `z`, so the two have to change together.
        r.set_content("<!doctype html><title>pagina</title><a id=z href=\"/arquivo.zip\">zip</a>", "text/html");
    });
    servidor.Get("/quadro", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<!doctype html><title>quadro</title><iframe src=\"/no-quadro.zip\"></iframe>", "text/html");
    });
    // One route serves the linked, the typed and the framed .zip. They differ only in their URL,
    // and by the URL the checks tell them apart.
    servidor.Get(R"(/[a-z-]+\.zip)", [&](const httplib::Request&, httplib::Response& r) { r.set_content(zip, "application/zip"); });
    servidor.Get("/texto.txt", [](const httplib::Request&, httplib::Response& r) { r.set_content("texto simples", "text/plain"); });
    servidor.Get("/anexo", [&](const httplib::Request&, httplib::Response& r) {
        // An image: a text type would go compressed, and its length on the wire is not the file's.
        r.set_header("Content-Disposition", "attachment; filename=\"anexo.png\"");
        r.set_content(zip, "image/png");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    Relatos rel;
    auto& dl = gtk->downloads();
    // Nothing is refused here, so a download that should not exist, such as the frame's, is
    // recorded and even written, and the final comparison shows it.
    dl.ao_iniciar([&](const DownloadNovo& d) -> std::optional<std::string> {
        std::lock_guard t(rel.trava);
        rel.novos.push_back(d);
        const auto destino = pasta / ("destino-" + std::to_string(d.operacao) + ".zip");
        std::ofstream(destino).flush();
        return destino.string();
    });
    dl.ao_mudar([&](const MudancaDownload& m) {
        std::lock_guard t(rel.trava);
        rel.mudancas.push_back(m);
    });
    // URLs of the completed downloads, in the order they ended. A change carries only the
    // operation number, so the URL is looked up among the started ones. Interrupted downloads are
    // left out, which makes a wait on this count run out instead of passing.
    const auto concluidos = [&] {
        std::lock_guard t(rel.trava);
        std::vector<std::string> urls;
        for (const auto& m : rel.mudancas) {
            if (m.fase != FaseDownload::concluido) continue;
            for (const auto& n : rel.novos)
                if (n.operacao == m.operacao) urls.push_back(n.url);
        }
        return urls;
    };
    const auto esperar = [](const std::function<bool()>& pronto) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (pronto()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Like the helper of the first test, but it hands back what `fn` returns. `set_value(fn())`
    // needs a value, so `fn` may not return void; that is why the steps below return something
    // even when it is ignored.
    const auto no_principal = [&](auto fn) {
        std::promise<decltype(fn())> feito;
        gtk->app().postar([&] { feito.set_value(fn()); });
        return feito.get_future().get();
    };
    // The webviews whose load ended, once per end.
    std::vector<std::string> terminadas;
    // Guards `terminadas` alone, apart from the lock of the download reports; no code here holds
    // both.
    std::mutex trava_eventos;
    gtk->webviews().ao_evento([&](const EventoWebview& e) {
        if (e.tipo != EventoWebview::Tipo::carregamento_terminou) return;
        std::lock_guard t(trava_eventos);
        terminadas.push_back(e.rotulo);
    });
    const auto terminados = [&](const std::string& rotulo) {
        std::lock_guard t(trava_eventos);
        return std::count(terminadas.begin(), terminadas.end(), rotulo);
    };

    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    ASSERT_TRUE(gtk->webviews().criar("main", "main", OpcoesWebview{.url = "about:blank"}));
    std::atomic<bool> acabou{false};
    std::string falha;
    // Written by the script thread and read after it is joined. They stay empty when the script
    // stops early, but the check of `falha` comes before they are compared.
    std::optional<std::string> url_depois_do_link, titulo_depois_do_link, titulo_do_texto;
    std::thread roteiro([&] {
        [&] {
            // Creates and hands over in one posted step. For a view whose very first address is a
            // download this matters: as the first test shows, a view that was not handed over has
            // its download cancelled without a report.
            const auto criar = [&](const char* rotulo, const std::string& url) {
                no_principal([&] {
                    const bool ok = gtk->webviews().criar(rotulo, "main", OpcoesWebview{.url = url, .area = Retangulo{0, 0, 400, 300}});
                    gtk->downloads().instalar(rotulo);
                    return ok;
                });
            };
            // A link of a shown page.
            criar("site-1-link", base + "/pagina");
            // The click needs the link to be in the document, hence the wait for the load to end.
            // `return void(falha = ...)` records the reason and leaves the steps in one statement.
            if (!esperar([&] { return terminados("site-1-link") >= 1; })) return void(falha = "a página não carregou");
            no_principal([&] { return gtk->webviews().executar("site-1-link", "document.getElementById('z').click()"); });
            if (!esperar([&] { return concluidos().size() >= 1; })) return void(falha = "o link do .zip não virou download");
            // Read after the download has completed, when a view that had left the page for the
            // .zip would already show another address or title.
            url_depois_do_link = no_principal([&] { return gtk->webviews().url("site-1-link"); });
            titulo_depois_do_link = no_principal([&] { return gtk->webviews().titulo("site-1-link"); });
            // An address loaded into a new view: what a typed address does.
            criar("site-2-digitado", base + "/digitado.zip");
            if (!esperar([&] { return concluidos().size() >= 2; })) return void(falha = "o endereço do .zip não virou download");
            // Each download is waited for before the next is started, which makes the order
            // compared at the end predictable.
            criar("site-5-anexo", base + "/anexo");
            if (!esperar([&] { return concluidos().size() >= 3; })) return void(falha = "o anexo não virou download");
            // A frame's .zip and a page of text: neither downloads; the text is shown.
            criar("site-3-quadro", base + "/quadro");
            criar("site-4-texto", base + "/texto.txt");
            // Both loads have to end before the checks, so that the frame had its chance to start
            // a download. That it started none is seen afterwards in the recorded lists.
            if (!esperar([&] { return terminados("site-3-quadro") >= 1 && terminados("site-4-texto") >= 1; }))
                return void(falha = "o quadro ou o texto não carregou");
            // The title is what the application can read back from the view, so the body's text is
            // copied into it. Finding that text there shows that the engine rendered the file.
            no_principal([&] { return gtk->webviews().executar("site-4-texto", "document.title = document.body.innerText"); });
            // The new title reaches the application some time after the script runs, so it is
            // asked for repeatedly. The last value seen stays in `titulo_do_texto`, and the check
            // after the loop judges it.
            esperar([&] {
                titulo_do_texto = no_principal([&] { return gtk->webviews().titulo("site-4-texto"); });
                return titulo_do_texto == std::optional<std::string>("texto simples");
            });
        }();
        acabou = true;
        gtk->app().sair(0);
    });
    std::thread vigia([&] {
        for (int i = 0; i < 1800 && !acabou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!acabou) gtk->app().sair(2);
    });
    const int codigo = gtk->app().rodar();
    roteiro.join();
    vigia.join();
    servidor.stop();
    t_servidor.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    // `concluidos` locks `trava` itself, so it is called before the block below takes the same
    // lock.
    EXPECT_EQ(concluidos(), (std::vector<std::string>{base + "/arquivo.zip", base + "/digitado.zip", base + "/anexo"}))
        << "the frame's .zip must not download";
    {
        std::lock_guard t(rel.trava);
        for (const auto& n : rel.novos) {
            // The attachment is the only URL here not ending in .zip, so that suffix decides which
            // type to expect.
            EXPECT_EQ(n.mime, n.url.ends_with(".zip") ? "application/zip" : "image/png") << n.url;
            EXPECT_EQ(n.total, static_cast<std::int64_t>(zip.size())) << n.url;
            const auto destino = pasta / ("destino-" + std::to_string(n.operacao) + ".zip");
            std::ifstream f(destino, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), zip) << n.url;
        }
        // Counts the started downloads, not just the completed ones: a frame's .zip that began and
        // was then interrupted would be caught here.
        EXPECT_EQ(rel.novos.size(), 3u);
    }
    EXPECT_EQ(url_depois_do_link, base + "/pagina") << "the page that showed stays";
    EXPECT_EQ(titulo_depois_do_link, std::optional<std::string>("pagina"));
    EXPECT_EQ(titulo_do_texto, std::optional<std::string>("texto simples")) << "a type the engine shows is shown";
    std::filesystem::remove_all(pasta);
}

// Regression: a name of 245 to 255 bytes, which the file system takes, failed with a write error: the engine writes
// the file under the name plus its own suffix until the end. The application's destination leaves room for it.
TEST(DownloadsGtk, ANameNearTheFileSystemsLimitDownloadsWhole) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-longo-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());

    const std::string corpo(8 * 1024, 'n');
    const std::string nome(250 - 4, 'n');  // 250 bytes with ".bin": within the file system's 255
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/longo", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"" + nome + ".bin\"");
        r.set_content(corpo, "application/octet-stream");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });

    Relatos rel;
    std::string destino;
    gtk->downloads().ao_iniciar([&](const DownloadNovo& d) -> std::optional<std::string> {
        // The place is reserved from the suggested name, outside the lock. When that fails the
        // download is refused without being recorded, and the check for exactly one entry in
        // `novos` reports it.
        const auto reservado = qel::downloads::destino_reservar(pasta, d.nome_sugerido);
        if (!reservado) return std::nullopt;
        std::lock_guard t(rel.trava);
        rel.novos.push_back(d);
        destino = reservado->string();
        return destino;
    });
    gtk->downloads().ao_mudar([&](const MudancaDownload& m) {
        std::lock_guard t(rel.trava);
        rel.mudancas.push_back(m);
    });
    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    std::promise<void> criado;
    // Posted before the loop starts, so it runs once `rodar` does. The address is the download
    // itself, so creating the view and handing it over stay in the same step.
    gtk->app().postar([&] {
        (void)gtk->webviews().criar("site-1-longo", "main",
                                    OpcoesWebview{.url = "http://127.0.0.1:" + std::to_string(porta) + "/longo", .area = Retangulo{0, 0, 400, 300}});
        gtk->downloads().instalar("site-1-longo");
        criado.set_value();
    });
    std::atomic<bool> acabou{false};
    // Here one thread is both script and time limit: it waits up to 600 * 50 ms = 30 seconds for
    // the first change and then ends the loop. The exit code is 0 either way; a download that
    // never ended shows up as an empty `mudancas`.
    std::thread vigia([&] {
        for (int i = 0; i < 600 && !acabou; ++i) {
            {
                // The lock lives only in this inner block: held through the sleep, it would keep
                // the callbacks from recording the change being waited for.
                std::lock_guard t(rel.trava);
                if (!rel.mudancas.empty()) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        acabou = true;
        gtk->app().sair(0);
    });
    (void)gtk->app().rodar();
    vigia.join();
    servidor.stop();
    t_servidor.join();

    std::lock_guard t(rel.trava);
    ASSERT_EQ(rel.novos.size(), 1u);
    // The engine passes on the full 250 bytes. Any shortening happens in the reserved destination,
    // which is checked separately below.
    EXPECT_EQ(rel.novos[0].nome_sugerido, nome + ".bin");
    ASSERT_EQ(rel.mudancas.size(), 1u);
    EXPECT_EQ(rel.mudancas[0].fase, FaseDownload::concluido)
        << qel::downloads::motivo_texto(rel.mudancas[0].motivo);
    const std::filesystem::path caminho(destino);
    EXPECT_TRUE(caminho.filename().string().ends_with(".bin"));
    EXPECT_LE(caminho.filename().string().size(), qel::downloads::kNomeMaximo);
    std::ifstream f(caminho, std::ios::binary);
    const std::string escrito(std::istreambuf_iterator<char>(f), {});
    EXPECT_EQ(escrito.size(), corpo.size());
    // Compared as a bool so that a failure does not print both bodies; the size check before it
    // already tells a truncated file from a wrong one.
    EXPECT_TRUE(escrito == corpo);
    std::filesystem::remove_all(pasta);
}

// Long names of every kind, through the engine: each suggested name (a plain filename, or filename* in UTF-8 with
// percent escapes) of 200 to 300 bytes lands in the folder whole, under a name within the file system's limit, its
// extension kept, cut where a character ends, and its bytes are the ones served.
struct NomeLongo {
    std::string sugerido;  // the name the server suggests, as bytes
    std::string extensao;  // what the name on the disk ends with ("" for none)
    bool estrela = false;  // sent as filename*=UTF-8''
};

std::string repetir(std::string_view pedaco, std::size_t bytes) {
    std::string r;
    while (r.size() + pedaco.size() <= bytes) r += pedaco;
    return r;
}

// Percent escapes for filename*: every byte outside letters and digits.
std::string escapar(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    // The bytes are taken as unsigned: a negative char would be out of range for `isalnum` and
    // would give a wrong index after the shift. The "é" of a name is C3 A9 in UTF-8 and comes out
    // as %C3%A9: for the first byte, 0xC3 >> 4 is 12, 'C', and 0xC3 & 15 is 3.
    for (const unsigned char c : s) {
        if (std::isalnum(c)) {
            r.push_back(static_cast<char>(c));
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

// Whether `s` is whole UTF-8: no sequence cut short, none stray.
bool utf8_inteiro(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The length of the sequence, from the high bits of its first byte: 0xC3 >> 5 is 6, so 2
        // bytes; 0xE6 >> 4 is 14, so 3; 0xF0 >> 3 is 30, so 4. A continuation byte, 0x80 to 0xBF,
        // matches none of these and gives 0, which marks it as stray.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Checking the end first keeps the loop below within the string, and it is what catches a
        // name cut inside its last character. An empty string never gets here and counts as whole.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The cut falls where the longest name kept (qel::downloads::kNomeMaximo less the extension) ends; `inicio` moves it
// to the byte of a character the case wants cut into.
std::vector<NomeLongo> nomes_longos() {
    // Adds whole pieces only, so `bytes` is a ceiling and not the exact size. With "relatorio-"
    // (10 bytes), ".csv" and 300, the pieces stop at 290 and the name has 294 bytes. Pieces are
    // never split, which keeps the suggested name valid UTF-8.
    const auto com = [](std::string inicio, std::string_view pedaco, std::string_view ext, std::size_t bytes, bool estrela) {
        while (inicio.size() + pedaco.size() + ext.size() <= bytes) inicio += pedaco;
        return NomeLongo{inicio + std::string(ext), std::string(ext), estrela};
    };
    // Names with characters beyond ASCII are the ones marked `true` and travel percent-escaped;
    // the plain ones can go between quotes as they are.
    return {
        com("", "a", ".txt", 200, false),                              // fits whole
        com("", "b", ".pdf", qel::downloads::kNomeMaximo, false),      // exactly the longest kept whole
        com("", "c", ".pdf", qel::downloads::kNomeMaximo + 1, false),  // one byte over
        com("", "relatorio-", ".csv", 300, false),
        com("relatorio-", "é", ".docx", 260, true),  // accented Latin, 2 bytes: cut 1 byte into a letter
        com("Ata ", "ção", ".odt", 281, true),       // 1 byte into "ç"
        com("x-", "文件", ".pdf", 270, true),         // CJK, 3 bytes: 1 byte into a character
        com("", "文件", ".xlsx", 290, true),          // 2 bytes into one
        com("abc", "🎉", ".png", 280, true),         // emoji, 4 bytes: 1 byte into one
        com("a", "🎉", ".jpeg", 297, true),          // 2 bytes into one
        com("", "v1.2.3.final.", ".tar", 300, false),  // dots all along the name: only the last starts the extension
        com("", "semextensao", "", 290, false),        // no extension at all
        com("", "名前", "", 258, true),                 // no extension, CJK: 1 byte into a character
        com("", "copia ", ".configuracao-2024", 270, false),  // an extension longer than usual
        com("X", "Ação 🎉 文件 ", ".html", 300, true),          // mixed scripts: 3 bytes into the emoji
    };
}

// One webview asks for the names in turn, and the index in the URL ties together the name, the
// body served, the download and its destination. The callbacks only record; each name is judged
// after the loop has ended, so one bad name does not hide the result of the others.
TEST(DownloadsGtk, LongNamesOfEveryKindDownloadWholeUnderANameTheFileSystemTakes) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-nomes-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());

    const auto nomes = nomes_longos();
    ASSERT_EQ(nomes.size(), 15u);
    std::vector<std::string> corpos;
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        // These check the table itself: a case edited out of the range, or built with a broken
        // character, stops the test here instead of looking like a fault of the engine.
        ASSERT_GE(nomes[i].sugerido.size(), 200u) << i;
        ASSERT_LE(nomes[i].sugerido.size(), 300u) << i;
        ASSERT_TRUE(utf8_inteiro(nomes[i].sugerido)) << i;
        // Each body has its own length, from 1024 bytes for the first name to 1024 + 97 * 14 =
        // 2382 for the last, and its own starting byte. Body 0 begins 0, 31, 62 and body 1 begins
        // 7, 38, 69, so a file holding another name's bytes does not pass.
        std::string corpo(1024 + 97 * i, '\0');
        for (std::size_t k = 0; k < corpo.size(); ++k) corpo[k] = static_cast<char>((k * 31 + i * 7) % 251);
        corpos.push_back(std::move(corpo));
    }
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get(R"(/nome/(\d+))", [&](const httplib::Request& q, httplib::Response& r) {
        const std::size_t i = std::stoul(q.matches[1]);
        if (i >= nomes.size()) return void(r.status = 404);
        const auto& n = nomes[i];
        r.set_header("Content-Disposition", n.estrela ? "attachment; filename*=UTF-8''" + escapar(n.sugerido)
                                                      : "attachment; filename=\"" + n.sugerido + "\"");
        r.set_content(corpos[i], "application/octet-stream");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    Relatos rel;
    // Where each download went, or the reason it had no destination.
    std::map<std::uint64_t, std::expected<std::filesystem::path, std::string>> destinos;
    gtk->downloads().ao_iniciar([&](const DownloadNovo& d) -> std::optional<std::string> {
        auto reservado = qel::downloads::destino_reservar(pasta, d.nome_sugerido);
        std::lock_guard t(rel.trava);
        rel.novos.push_back(d);
        // Stored whether or not the reservation worked: a failure lets `acabou` stop waiting for
        // that name at once, and its text is printed with the final checks.
        destinos.emplace(d.operacao, reservado);
        if (!reservado) return std::nullopt;
        return reservado->string();
    });
    gtk->downloads().ao_mudar([&](const MudancaDownload& m) {
        std::lock_guard t(rel.trava);
        rel.mudancas.push_back(m);
    });
    // Takes no lock, so the caller must hold `trava`, and the pointer is good only while it does:
    // another `push_back` may move the elements. The "/nome/" in the suffix keeps index 1 from
    // matching the URL of index 11.
    const auto do_nome = [&](std::size_t i) -> const DownloadNovo* {
        for (const auto& n : rel.novos)
            if (n.url.ends_with("/nome/" + std::to_string(i))) return &n;
        return nullptr;
    };
    // Needs `trava` held as well. It returns the end iterator while the download has no change
    // yet, so callers compare before they dereference.
    const auto fim_de = [&](const DownloadNovo& n) {
        return std::find_if(rel.mudancas.begin(), rel.mudancas.end(), [&](const MudancaDownload& m) { return m.operacao == n.operacao; });
    };
    // Ended, or refused a destination.
    const auto acabou = [&](std::size_t i) {
        std::lock_guard t(rel.trava);
        const auto* n = do_nome(i);
        // `at` finds its entry because the start callback fills `novos` and `destinos` under one
        // lock: whoever sees the first sees the second.
        return n && (!destinos.at(n->operacao) || fim_de(*n) != rel.mudancas.end());
    };
    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    std::string falha;
    std::thread roteiro([&] {
        // One after another: each name's download ends before the next is asked for.
        for (std::size_t i = 0; i < nomes.size() && falha.empty(); ++i) {
            std::promise<void> pedido;
            gtk->app().postar([&] {
                // Only the first request creates the view, with the download as its address. The
                // others navigate the same view, which also shows that it keeps working after a
                // download.
                if (i == 0) {
                    (void)gtk->webviews().criar("site-1-nomes", "main", OpcoesWebview{.url = base + "/nome/0", .area = Retangulo{0, 0, 400, 300}});
                    gtk->downloads().instalar("site-1-nomes");
                } else {
                    gtk->webviews().navegar("site-1-nomes", base + "/nome/" + std::to_string(i));
                }
                pedido.set_value();
            });
            // The posted step refers to `i` and `pedido` of this turn, so the turn may not go on
            // before it has run.
            pedido.get_future().wait();
            const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!acabou(i) && std::chrono::steady_clock::now() < prazo) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // A name that runs past its 30 seconds sets `falha`, which ends the loop over the
            // names; the rest are then reported as not started.
            if (!acabou(i)) falha = "o download " + std::to_string(i) + " não terminou";
        }
        gtk->app().postar([&] { gtk->app().sair(0); });
    });
    // The limit of 120 seconds goes to a shared helper here, in place of a `vigia` thread of the
    // test's own.
    const int codigo = qel::testes::rodar_com_limite(*gtk, std::chrono::seconds(120));
    roteiro.join();
    servidor.stop();
    t_servidor.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    // Expected rather than asserted, so that the names that did finish are still judged one by one
    // below.
    EXPECT_EQ(falha, "");
    // Held to the end of the test, as `do_nome` and `fim_de` require.
    std::lock_guard t(rel.trava);
    std::size_t certos = 0;
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        const auto& n = nomes[i];
        SCOPED_TRACE("nome " + std::to_string(i) + " (" + std::to_string(n.sugerido.size()) + " bytes)");
        const auto* novo = do_nome(i);
        if (!novo) {
            ADD_FAILURE() << "o download não começou";
            continue;
        }
        const auto& destino = destinos.at(novo->operacao);
        if (!destino) {
            ADD_FAILURE() << "sem destino: " << destino.error();
            continue;
        }
        const auto m = fim_de(*novo);
        const std::string nome = destino->filename().string();
        const std::string base_nome = n.sugerido.substr(0, n.sugerido.size() - n.extensao.size());
        // The `min` keeps the subtraction from wrapping around when the name on the disk is
        // shorter than the extension: with 3 bytes against 4 it takes off 3 and leaves an empty
        // base.
        const std::string base_disco = nome.substr(0, nome.size() - std::min(nome.size(), n.extensao.size()));
        // The name on the disk: the suggested one when it fits, else its start cut where a character ends, no
        // more than a character short of the longest, the extension kept.
        const bool cabe = n.sugerido.size() <= qel::downloads::kNomeMaximo;
        const bool ok_sugerido = novo->nome_sugerido == n.sugerido;
        const bool ok_fim = m != rel.mudancas.end() && m->fase == FaseDownload::concluido;
        const bool ok_tamanho = nome.size() <= qel::downloads::kNomeMaximoSistema && nome.size() <= qel::downloads::kNomeMaximo;
        const bool ok_extensao = nome.ends_with(n.extensao);
        // A name that fits must come through unchanged. A longer one must be a prefix of the
        // original and lose no more than needed: a UTF-8 character has at most 4 bytes, so backing
        // up to its start costs at most 3. A result 3 bytes under `kNomeMaximo` passes, and one 4
        // bytes under fails.
        const bool ok_corte = utf8_inteiro(nome) && base_nome.starts_with(base_disco) &&
                              (cabe ? nome == n.sugerido : nome.size() + 4 > qel::downloads::kNomeMaximo);
        std::ifstream f(*destino, std::ios::binary);
        const bool ok_bytes = std::string(std::istreambuf_iterator<char>(f), {}) == corpos[i];
        EXPECT_TRUE(ok_sugerido) << novo->nome_sugerido;
        // The end iterator is tested first, since a download without an end has no reason to
        // print.
        EXPECT_TRUE(ok_fim) << (m == rel.mudancas.end() ? "sem fim" : std::string(qel::downloads::motivo_texto(m->motivo)));
        EXPECT_TRUE(ok_tamanho) << nome.size() << " bytes: " << nome;
        EXPECT_TRUE(ok_extensao) << nome;
        EXPECT_TRUE(ok_corte) << nome;
        EXPECT_TRUE(ok_bytes);
        // Only a name that passes each check counts; those left by `continue` above stay out, so
        // the total printed below agrees with the failures.
        if (ok_sugerido && ok_fim && ok_tamanho && ok_extensao && ok_corte && ok_bytes) ++certos;
    }
    std::printf("nomes longos: %zu de %zu\n", certos, nomes.size());
    EXPECT_EQ(certos, nomes.size());
    std::filesystem::remove_all(pasta);
}

}  // namespace

namespace {

// The file manager's ShowItems over the session bus: a stand-in owns org.freedesktop.FileManager1 on the test's
// private bus (dbus-run-session) and records the items it is asked to show.
constexpr const char* kInterface = R"XML(<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/></method>
</interface></node>)XML";

// State shared between the D-Bus callbacks, which write it, and the script thread, which polls it;
// `trava` guards both fields. `dono` turns true when the bus grants the name.
struct Gerenciador {
    std::mutex trava;
    std::vector<std::string> itens;
    bool dono = false;
};

TEST(DownloadsGtk, ShowingAFileAsksTheFileManagerOnTheSessionBus) {
    // Without a session bus there is nobody to ask, so the test is skipped before it creates a
    // window system or a folder.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "sem barramento de sessão: rode sob dbus-run-session";
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-mostrar-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());
    // The space and the accent are there on purpose: in the URI they have to arrive escaped, as
    // %20 and %C3%B3.
    const auto arquivo = pasta / "relatório final.pdf";
    std::ofstream(arquivo) << "x";

    Gerenciador g;
    GDBusNodeInfo* no = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    ASSERT_TRUE(no);
    // Static so that the callback below, which captures nothing and so converts to a plain C
    // function pointer, can still name it.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo, GVariant* params, GDBusMethodInvocation* inv,
            gpointer d) {
            auto* ger = static_cast<Gerenciador*>(d);
            if (g_strcmp0(metodo, "ShowItems") == 0) {
                GVariantIter* it = nullptr;
                const gchar* inicio = nullptr;
                // "as" hands over a new iterator, freed below, while "&s" lends strings that
                // belong to `params`. They are copied into `itens` and must not be freed.
                g_variant_get(params, "(as&s)", &it, &inicio);
                const gchar* uri = nullptr;
                std::lock_guard t(ger->trava);
                while (g_variant_iter_next(it, "&s", &uri)) ger->itens.emplace_back(uri);
                g_variant_iter_free(it);
            }
            // Answers with an empty result, as ShowItems returns nothing. The reply is also what
            // completes the call for whoever made it.
            g_dbus_method_invocation_return_value(inv, nullptr);
        },
        nullptr, nullptr, {}};
    // GLib passes a single pointer to the callbacks, so the two they need travel together. It
    // lives on the test's stack and has to outlast the ownership of the name.
    struct Dados {
        Gerenciador* g;
        GDBusNodeInfo* no;
    } dados{&g, no};
    // GLib calls the first callback when the connection is ready and the second when the name is
    // granted. Registering the object in the first means that it already answers by the time
    // others can find the name.
    const guint dono = g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection* c, const gchar*, gpointer d) {
            auto* x = static_cast<Dados*>(d);
            g_dbus_connection_register_object(c, "/org/freedesktop/FileManager1", x->no->interfaces[0], &vtable, x->g, nullptr, nullptr);
        },
        +[](GDBusConnection*, const gchar*, gpointer d) {
            auto* x = static_cast<Dados*>(d);
            std::lock_guard t(x->g->trava);
            x->g->dono = true;
        },
        nullptr, &dados, nullptr);

    std::atomic<bool> acabou{false};
    // Starts as an error, so that a posted step that never ran fails the check with this text
    // instead of passing.
    std::expected<void, std::string> r = std::unexpected(std::string("não rodou"));
    std::thread roteiro([&] {
        // Waits up to 600 * 50 ms = 30 seconds and reports nothing: a wait that ran out is noticed
        // by the checks after the loop.
        const auto esperar = [&](const std::function<bool()>& pronto) {
            for (int i = 0; i < 600 && !pronto(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        // The name has to be owned before `mostrar` is called, or the request would find no file
        // manager of this test on the bus.
        esperar([&] {
            std::lock_guard t(g.trava);
            return g.dono;
        });
        std::promise<void> feito;
        gtk->app().postar([&] {
            r = gtk->downloads().mostrar(arquivo);
            feito.set_value();
        });
        feito.get_future().wait();
        // The item is recorded by a callback of its own, so it is waited for apart from the return
        // of `mostrar`.
        esperar([&] {
            std::lock_guard t(g.trava);
            return !g.itens.empty();
        });
        acabou = true;
        gtk->app().sair(0);
    });
    std::thread vigia([&] {
        // 900 steps of 50 ms, 45 seconds, before the loop is ended with code 2.
        for (int i = 0; i < 900 && !acabou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!acabou) gtk->app().sair(2);
    });
    const int codigo = gtk->app().rodar();
    roteiro.join();
    vigia.join();
    // Given up before `no` is released and before `g` and `dados` go out of scope, since the
    // callbacks hold pointers to them.
    g_bus_unown_name(dono);
    g_dbus_node_info_unref(no);
    std::filesystem::remove_all(pasta);

    ASSERT_EQ(codigo, 0) << "o gerenciador de arquivos não foi chamado";
    // `error()` is evaluated only when the check fails, which is also the only time it may be
    // read.
    EXPECT_TRUE(r.has_value()) << r.error();
    std::lock_guard t(g.trava);
    ASSERT_EQ(g.itens.size(), 1u);
    // The expected URI comes from GLib's own conversion, so its escaping is not spelled out by
    // hand. The string is newly allocated and freed below.
    gchar* esperado = g_filename_to_uri(arquivo.c_str(), nullptr, nullptr);
    EXPECT_EQ(g.itens[0], esperado);
    g_free(esperado);
}

}  // namespace
