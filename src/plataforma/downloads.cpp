/*
 * The download back end for a platform without one: pausing and controls are refused, paths and
 * types come back empty, and opening or showing a file fails with a fixed text. It asks for no
 * destination and sends no report, so handlers set on it are stored but not called.
 */
#include "plataforma/plataforma.hpp"

namespace plataforma {

namespace {

// A platform with no downloads: nothing is handed over, so the engine's downloads are all cancelled.
class SemDownloads final : public Downloads {
public:
    void instalar(std::string_view) override {}
    bool pausa_suportada() const override { return false; }
    bool controlar(std::uint64_t, AcaoDownload) override { return false; }
    void soltar(std::uint64_t) override {}
    void decidir(std::uint64_t, std::optional<std::string>) override {}
    void interromper(std::uint64_t) override {}
    std::filesystem::path pasta() const override { return {}; }
    std::string tipo_conteudo(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> abrir(const std::filesystem::path&) override {
        return std::unexpected(std::string("sem downloads nesta plataforma"));
    }
    std::expected<void, std::string> mostrar(const std::filesystem::path&) override {
        return std::unexpected(std::string("sem downloads nesta plataforma"));
    }
};

}  // namespace

Downloads& Plataforma::downloads() {
    // Built on the first call and then shared: each Plataforma that falls back here gets this one
    // object and its handlers.
    static SemDownloads sem;
    return sem;
}

}  // namespace plataforma
