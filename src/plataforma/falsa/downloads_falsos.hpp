#pragma once
// The fake back end's downloads: a test plays the engine (a webview starts a download, bytes arrive, the state
// changes with any reason), and every call the application makes is recorded as a line of text.
#include "plataforma/downloads.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plataforma::falsa {

struct AjustesDownloads {
    bool pausa_suportada = true;
    std::filesystem::path pasta = "/tmp/qel-downloads-falsos";
    std::map<std::string, std::string> tipos;  // file path -> content type; missing: ""
    std::optional<std::string> erro_abrir;     // set: abrir fails with this text
    std::optional<std::string> erro_mostrar;
};

class DownloadsFalsos final : public Downloads {
public:
    void instalar(std::string_view webview) override;
    [[nodiscard]] bool pausa_suportada() const override;
    bool controlar(std::uint64_t operacao, AcaoDownload acao) override;
    void soltar(std::uint64_t operacao) override;
    void decidir(std::uint64_t operacao, std::optional<std::string> caminho) override;
    void interromper(std::uint64_t operacao) override;
    [[nodiscard]] std::filesystem::path pasta() const override;
    [[nodiscard]] std::string tipo_conteudo(const std::filesystem::path& arquivo) override;
    [[nodiscard]] std::expected<void, std::string> abrir(const std::filesystem::path& arquivo) override;
    [[nodiscard]] std::expected<void, std::string> mostrar(const std::filesystem::path& arquivo) override;

    // ---- the engine, played by a test (main thread) ----
    // A webview starts a download: answers the application's destination, or none when it was refused, waits
    // (recorded as "espera <op>"; its answer comes through decidir) or the webview was never handed over, which
    // asks nothing. An operation of 0 gets the next number (1, 2, ...).
    std::optional<std::string> comecar(DownloadNovo d);
    [[nodiscard]] std::uint64_t ultima_operacao() const;
    void progresso(std::uint64_t operacao, std::int64_t recebidos, std::int64_t total);
    void mudar(MudancaDownload m);

    void ajustar(const std::function<void(AjustesDownloads&)>& fn);
    // "instalar <webview>", "controlar <op> pausar|retomar|cancelar", "soltar <op>", "espera <op>",
    // "decidir <op> <path>|recusar", "interromper <op>", "abrir <path>", "mostrar <path>", in call order.
    [[nodiscard]] std::vector<std::string> registro() const;
    // Operations started and not let go of.
    [[nodiscard]] std::set<std::uint64_t> vivas() const;

private:
    void anotar(std::string linha);
    mutable std::mutex m_trava;
    AjustesDownloads m_ajustes;
    std::set<std::string, std::less<>> m_instaladas;
    std::set<std::uint64_t> m_vivas;
    std::uint64_t m_proxima = 1;
    std::vector<std::string> m_registro;
};

}  // namespace plataforma::falsa
