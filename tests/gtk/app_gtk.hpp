#pragma once
// The application on the real GTK back end as the site-tab tests build it, with what they need around it: a folder
// of the test's own holding the test log (QEL_TESTE_LOG while the test lives), a server on 127.0.0.1 for its pages
// (started once its pages are set), and a wait for a line of the log; and a program run to its end (xdotool's clicks
// and keys, which reach the page as the user's own).
#include "criar.hpp"
#include "espia.hpp"

#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace qel::testes {

// Runs `argv` (looked up on PATH) and waits for it; its exit code, or -1.
inline int rodar_argv(std::vector<std::string> argv) {
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

inline std::string conteudo_de(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppGtk {
public:
    // None without a display. `nome` names the test's folder.
    static std::unique_ptr<AppGtk> criar(const std::string& nome) {
        auto gtk = criar_gtk();
        if (!gtk) return nullptr;
        return std::unique_ptr<AppGtk>(new AppGtk(std::move(gtk), nome));
    }
    AppGtk(const AppGtk&) = delete;
    AppGtk& operator=(const AppGtk&) = delete;
    ~AppGtk() {
        servidor.stop();
        if (m_servindo.joinable()) m_servindo.join();
        ::unsetenv("QEL_TESTE_LOG");
        runtime.parar();
        std::error_code ec;
        std::filesystem::remove_all(pasta, ec);
    }

    // Starts serving the pages set on `servidor`.
    void servir() {
        m_porta = servidor.bind_to_any_port("127.0.0.1");
        m_servindo = std::thread([this] { servidor.listen_after_bind(); });
    }
    [[nodiscard]] std::string endereco(std::string_view caminho, std::string_view host = "127.0.0.1") const {
        return "http://" + std::string(host) + ":" + std::to_string(m_porta) + std::string(caminho);
    }
    [[nodiscard]] std::string texto_do_log() const { return conteudo_de(log); }
    // Waits until the log holds `trecho`.
    [[nodiscard]] bool esperar_log(std::string_view trecho, std::chrono::seconds prazo = std::chrono::seconds(30)) const {
        const auto fim = std::chrono::steady_clock::now() + prazo;
        while (std::chrono::steady_clock::now() < fim) {
            if (texto_do_log().find(trecho) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    AppGtk(std::unique_ptr<plataforma::Plataforma> g, const std::string& nome)
        : m_gtk(std::move(g)), plat(*m_gtk), app{plat, runtime, relogio, {}, {"qel_gtk_testes"}},
          pasta(std::filesystem::path(::testing::TempDir()) / (nome + "_" + std::to_string(::getpid()))), log(pasta / "teste.log") {
        aplicacao_ligar(app, tabela);
        std::filesystem::create_directories(pasta);
        ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    }
    std::unique_ptr<plataforma::Plataforma> m_gtk;

public:
    PlataformaEspia plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio{runtime};
    Aplicacao app;
    despacho::Tabela tabela;
    const std::filesystem::path pasta, log;
    httplib::Server servidor;

private:
    int m_porta = 0;
    std::thread m_servindo;
};

}  // namespace qel::testes
