// The platform contract on GTK/WebKitGTK under Xvfb. The session's configuration folder is a fresh temporary one
// for the whole run (GLib reads it once), so the autostart entries land there.
#include "base/json.hpp"
#include "criar.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/contrato/plataforma.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace qel::contrato {
namespace {

struct ConfiguracaoTemporaria : ::testing::Environment {
    std::unique_ptr<testes::PastaTemporaria> pasta;
    void SetUp() override {
        pasta = std::make_unique<testes::PastaTemporaria>("qel-gtk-config");
        ::setenv("XDG_CONFIG_HOME", pasta->caminho().c_str(), 1);
    }
    void TearDown() override { pasta.reset(); }
};
auto* const kConfiguracao = static_cast<ConfiguracaoTemporaria*>(::testing::AddGlobalTestEnvironment(new ConfiguracaoTemporaria));

std::filesystem::path pasta_autoinicio() { return kConfiguracao->pasta->caminho() / "autostart"; }

const Fundo kGtk{
    "gtk",
    [] { return testes::criar_gtk(); },
    [](plataforma::Plataforma&, const std::string& id) -> std::optional<plataforma::Sistema::EntradaAutoinicio> {
        std::ifstream f(pasta_autoinicio() / (id + ".desktop"));
        if (!f) return std::nullopt;
        plataforma::Sistema::EntradaAutoinicio e;
        for (std::string linha; std::getline(f, linha);) {
            if (linha.starts_with("Exec=")) e.linha_comando = linha.substr(5);
            if (linha.starts_with("TryExec=")) e.programa = linha.substr(8);
        }
        return e;
    },
    // A file where the entries' folder should be: refused even for root.
    [](plataforma::Plataforma&) {
        std::filesystem::remove_all(pasta_autoinicio());
        std::ofstream(pasta_autoinicio()) << "não é uma pasta";
    },
    [](plataforma::Plataforma&) {
        std::error_code ec;
        if (!std::filesystem::is_directory(pasta_autoinicio(), ec)) std::filesystem::remove(pasta_autoinicio(), ec);
    },
    [](plataforma::Plataforma&, const std::vector<std::string>& chamadas, const std::string&, const std::string& janela) {
        std::vector<std::string> r;
        for (const auto& c : chamadas) {
            const auto espaco = c.find(' ');
            if (c.substr(0, espaco) != janela) continue;
            auto j = base::json_ler(c.substr(espaco + 1));
            if (j && j->contains("p")) r.push_back(base::json_texto((*j)["p"]));
        }
        return r;
    },
    // The script runs before the find that follows it: both go to the page's process in order.
    [](plataforma::Plataforma& p, const std::string& rotulo, const std::string& texto) {
        (void)p.webviews().executar(rotulo, "document.body.textContent = " + base::json_texto(base::Json(texto)) + ";");
    },
    // A real signal to this process: the back end's handler is installed, so it does not end it.
    [](plataforma::Plataforma&, plataforma::App::PedidoFim pedido) {
        using Pedido = plataforma::App::PedidoFim;
        ::kill(::getpid(), pedido == Pedido::terminar ? SIGTERM : pedido == Pedido::interromper ? SIGINT : SIGHUP);
    },
};

QEL_CONTRATO_INSTANCIAR(Gtk, kGtk);

// The free space of a folder's volume is the system's own figure (the fake answers what a test sets).
TEST(SistemaGtk, EspacoLivreDoVolumeDeUmaPasta) {
    auto plat = testes::criar_gtk();
    ASSERT_TRUE(plat);
    const testes::PastaTemporaria pasta{"qel-gtk-espaco"};
    const auto livre = plat->sistema().espaco_livre(pasta.caminho());
    ASSERT_TRUE(livre.has_value());
    EXPECT_GT(*livre, 0u);
    EXPECT_LE(*livre, std::filesystem::space(pasta.caminho()).capacity);
    EXPECT_FALSE(plat->sistema().espaco_livre(pasta.caminho() / "nao-existe").has_value());
}

}  // namespace
}  // namespace qel::contrato
