// Downloads on the real WebKitGTK back end under Xvfb, against a fixture server on 127.0.0.1: what the engine
// reports to the application (name, length, type, progress, the end and its kind), that the file lands where
// the application said, and that downloads of webviews never handed over, or refused, write nothing.
#include "criar.hpp"

#include "plataforma/plataforma.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace plataforma;

struct Relatos {
    std::mutex trava;
    std::vector<DownloadNovo> novos;
    std::map<std::uint64_t, std::int64_t> recebidos;
    std::vector<MudancaDownload> mudancas;
};

TEST(DownloadsGtk, TheEngineReportsAndWritesWhereTheApplicationSays) {
    auto gtk = qel::testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    std::string modelo = (std::filesystem::temp_directory_path() / "qel-dl-gtk-XXXXXX").string();
    const std::filesystem::path pasta = ::mkdtemp(modelo.data());

    const std::string corpo(20 * 1024, 'q');
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/pagina", [](const httplib::Request&, httplib::Response& r) { r.set_content("<!doctype html><p>oi", "text/html"); });
    servidor.Get("/arquivo", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"../../x.txt\"");
        r.set_content(corpo, "application/octet-stream");
    });
    servidor.Get("/recusado", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"recusado.bin\"");
        r.set_content(corpo, "application/octet-stream");
    });
    std::atomic<bool> parar_lento{false};
    servidor.Get("/lento", [&](const httplib::Request&, httplib::Response& r) {
        r.set_header("Content-Disposition", "attachment; filename=\"lento.bin\"");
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
    dl.ao_iniciar([&](const DownloadNovo& d) -> std::optional<std::string> {
        std::lock_guard t(rel.trava);
        rel.novos.push_back(d);
        if (d.url.ends_with("/recusado")) return std::nullopt;
        const auto destino = pasta / ("destino-" + std::to_string(d.operacao) + ".bin");
        std::ofstream(destino).flush();  // the application holds the name with an empty file
        return destino.string();
    });
    dl.ao_progresso([&](std::uint64_t op, std::int64_t recebidos, std::int64_t) {
        std::lock_guard t(rel.trava);
        rel.recebidos[op] = recebidos;
    });
    dl.ao_mudar([&](const MudancaDownload& m) {
        std::lock_guard t(rel.trava);
        rel.mudancas.push_back(m);
    });
    const auto esperar = [](const std::function<bool()>& pronto, int segundos = 30) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (pronto()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    const auto no_principal = [&](std::function<void()> fn) {
        std::promise<void> feito;
        gtk->app().postar([&] {
            fn();
            feito.set_value();
        });
        feito.get_future().wait();
    };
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

    ASSERT_TRUE(gtk->janelas().criar("main", {"Qel", 900, 600, true, true}));
    ASSERT_TRUE(gtk->webviews().criar("main", "main", OpcoesWebview{.url = "about:blank"}));

    std::atomic<bool> acabou{false};
    std::string falha;
    std::thread roteiro([&] {
        [&] {
            // A webview never handed over: its download is cancelled unseen.
            no_principal([&] { (void)gtk->webviews().criar("site-2-fora", "main", OpcoesWebview{.url = base + "/arquivo", .area = Retangulo{0, 0, 10, 10}}); });
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (!novos().empty()) {
                falha = "a webview não instalada entregou um download";
                return;
            }
            no_principal([&] {
                (void)gtk->webviews().criar("site-1-dl", "main", OpcoesWebview{.url = base + "/pagina", .area = Retangulo{0, 0, 400, 300}});
                gtk->downloads().instalar("site-1-dl");
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/arquivo"); });
            if (!esperar([&] { return !novos().empty() && !mudancas_de(novos()[0].operacao).empty(); })) {
                falha = "o download não terminou";
                return;
            }
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/recusado"); });
            if (!esperar([&] { return novos().size() >= 2; })) {
                falha = "o download recusado não chegou";
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            no_principal([&] { gtk->webviews().navegar("site-1-dl", base + "/lento"); });
            if (!esperar([&] {
                    const auto n = novos();
                    if (n.size() < 3) return false;
                    std::lock_guard t(rel.trava);
                    return rel.recebidos[n[2].operacao] > 0;
                })) {
                falha = "o download lento não andou";
                return;
            }
            no_principal([&] { EXPECT_TRUE(gtk->downloads().controlar(novos()[2].operacao, AcaoDownload::cancelar)); });
            esperar([&] { return !mudancas_de(novos()[2].operacao).empty(); });
        }();
        parar_lento = true;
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
    parar_lento = true;
    servidor.stop();
    t_servidor.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    const auto n = novos();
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

}  // namespace
