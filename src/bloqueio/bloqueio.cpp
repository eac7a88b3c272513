// The block list's place in the application: its state, the publication of each new set to the site tabs'
// filters (as the mapped file beside the stored list), set-up and the tab hook.
#include "bloqueio/bloqueio.hpp"

#include "abas/teste_log.hpp"
#include "base/arquivo_atomico.hpp"
#include "base/arquivo_privado.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "bloqueio/decidir.hpp"
#include "lib/aplicacao.hpp"
#include "lib/perfil_ler.hpp"
#include "plataforma/plataforma.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace qel::bloqueio {

namespace {

// Every change of the set or of the switch reaches the filters on the main thread; the file is written before.
void publicar(Aplicacao& app, EstadoBloqueio& e, std::string arquivo) {
    app.runtime.no_principal([&app, arquivo = std::move(arquivo), ligado = e.ligado()] {
        app.plataforma.webviews().filtro_definir(plataforma::FiltroPedidos{arquivo, ligado});
    });
}

std::filesystem::path caminho_conjunto(const EstadoBloqueio& e) {
    const auto pasta = e.pasta();
    return pasta ? *pasta / kArquivoConjunto : std::filesystem::path();
}

}  // namespace

EstadoBloqueio& estado(Aplicacao& app) {
    if (auto e = app.estados.obter<EstadoBloqueio>()) return *e;
    auto novo = std::make_shared<EstadoBloqueio>();
    if (app.estados.registrar(novo)) {
        novo->ao_trocar([&app, e = novo.get()](const Conjunto& c) {
            const auto destino = caminho_conjunto(*e);
            if (destino.empty()) return;
            (void)base::pasta_privada_criar(destino.parent_path());  // a failure shows in the write
            const std::string bytes = conjunto_arquivo(c);
            bool gravado = base::arquivo_gravar_atomico(destino, bytes);
            // Something that is no file under the name (a folder) would keep every set from the filters for good:
            // it is set aside, and the set written again.
            std::error_code ec;
            if (!gravado && std::filesystem::exists(std::filesystem::symlink_status(destino, ec)) &&
                !std::filesystem::is_regular_file(std::filesystem::symlink_status(destino, ec)) &&
                !perfil_guardar_de_lado(destino.parent_path(), perfil::kBloqueioConjunto, "bloqueio", "não é um arquivo").empty())
                gravado = base::arquivo_gravar_atomico(destino, bytes);
            if (!gravado) {
                base::log("bloqueio", "não consegui gravar {}", destino.string());
                return;
            }
            publicar(app, *e, destino.string());
        });
        app.plataforma.webviews().ao_bloqueio([&app, e = novo.get()](const plataforma::PedidoBloqueado& p) {
            const auto n = e->contar_bloqueio(p.rotulo);
            abas::teste_log(p.rotulo + " bloqueou #" + std::to_string(n) + ": " + bloqueio_host_da_url(p.url).value_or(""));
        });
    }
    return *app.estados.obter<EstadoBloqueio>();
}

void bloqueio_carregar(Aplicacao& app, const std::filesystem::path& pasta) {
    auto& e = estado(app);
    e.lembrar_pasta(pasta);
    std::error_code ec;
    if (std::filesystem::exists(pasta / kMarcaDesligado, ec)) e.ligar(false);
    const auto dados = e.pasta().value_or(pasta);
    bloqueio_baixar_lista(app, dados / kArquivoDominios, dados);
}

void bloqueio_instalar(Aplicacao& app, const std::string& rotulo, const std::string& url) {
    if (std::getenv("QEL_SEM_BLOQUEIO")) return;
    // The tab's webview belongs to the main thread; its first subresource requests come after a round trip to the
    // server, well after this post.
    app.runtime.no_principal([&app, rotulo, host = bloqueio_host_da_url(url).value_or("")] {
        app.plataforma.webviews().filtro_instalar(rotulo, host);
    });
}

std::expected<void, std::string> bloqueio_definir(EstadoBloqueio& e, bool ligado) {
    e.ligar(ligado);
    const auto pasta = e.pasta();
    if (!pasta) return {};
    std::error_code ec;
    if (ligado) {
        std::filesystem::remove(*pasta / kMarcaDesligado, ec);
        if (ec) return std::unexpected(ec.message());
        return {};
    }
    if (const auto e = base::pasta_privada_criar(*pasta)) return std::unexpected(e.message());
    const int fd = perfil_abrir_para_gravar(*pasta, perfil::kBloqueioDesligado, "bloqueio", O_CREAT | O_TRUNC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    ::close(fd);
    return {};
}

}  // namespace qel::bloqueio
