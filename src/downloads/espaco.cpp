#include "downloads/espaco.hpp"

#include "base/log.hpp"
#include "base/relogio.hpp"
#include "downloads/estado.hpp"
#include "downloads/operacoes.hpp"
#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <map>
#include <system_error>

namespace qel::downloads {

namespace {

constexpr const char* kModuloEspaco = "downloads";

std::optional<std::uint64_t> espaco_do_sistema(const std::filesystem::path& caminho) {
    std::error_code ec;
    const auto info = std::filesystem::space(caminho, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

struct Espaco {
    LerEspacoLivre ler = espaco_do_sistema;
    std::map<std::uint64_t, base::Instante> olhado;  // operation -> when its disk was last looked at
};

Espaco& espaco(Aplicacao& app) { return *app.estados.obter_ou_criar<Espaco>(); }

}  // namespace

void espaco_leitor_definir(Aplicacao& app, LerEspacoLivre ler) { espaco(app).ler = std::move(ler); }

bool espaco_conferir(Aplicacao& app, std::uint64_t operacao) {
    auto est = estado(app);
    auto& ops = operacoes(app);
    const auto id = ops.id_de(operacao);
    auto& e = espaco(app);
    if (!est || !id) {
        e.olhado.erase(operacao);
        return false;
    }
    const auto agora = app.relogio.agora();
    if (auto it = e.olhado.find(operacao); it != e.olhado.end() && agora - it->second < kIntervaloEspaco) return false;
    e.olhado[operacao] = agora;
    const auto reg = est->registro(*id);
    if (!reg || reg->caminho.empty()) return false;
    const auto livre = e.ler(std::filesystem::path(reg->caminho).parent_path());
    if (!livre || *livre >= kEspacoLivreMinimo) return false;

    base::log(kModuloEspaco, "{}: parado com {} MiB livres no disco", reg->caminho, *livre / (1024 * 1024));
    app.plataforma.downloads().interromper(operacao);
    ops.terminar(*id);
    e.olhado.erase(operacao);
    auto copia = est->parar(*id, kMotivoSemEspaco, std::max<std::int64_t>(0, app.relogio.agora_unix_ms()));
    est->salvar();
    if (copia) download_emitir(app, "download", std::move(*copia));
    return true;
}

}  // namespace qel::downloads
