/*
 * Keeps the depth network's session in memory only while it is being used. Loading reads the
 * settings into the shared `processo` and builds the state around it; each use stamps the clock,
 * and the watchdog compares that stamp with the present to decide when to drop the session. The
 * stamp and the session have separate locks, taken one after the other, so stamping a use does not
 * wait for a running estimate.
 */
#include "profundidade/profundidade.hpp"

#include "base/arquivo_privado.hpp"
#include "base/arquivos_modelos.hpp"
#include "base/log.hpp"
#include "classificador/onnx.hpp"
#include "lib/processo.hpp"
#include "profundidade/ajustes.hpp"

namespace qel::profundidade {

namespace {

constexpr std::string_view kModulo = "profundidade";

}  // namespace

Profundidade::Profundidade(std::filesystem::path pasta_, std::filesystem::path pasta_onnx_, plataforma::Sistema& sistema_,
                           base::Relogio& relogio_, std::shared_ptr<Processo> processo_)
    : pasta(std::move(pasta_)),
      pasta_onnx(std::move(pasta_onnx_)),
      sistema(sistema_),
      relogio(relogio_),
      processo(std::move(processo_)),
      opcoes_download{&relogio_},
      ultimo_uso(relogio_.agora()),
      vigia(relogio_, kIntervaloSoltar) {}

// Defined here, where onnx.hpp is included: destroying the unique_ptr needs the complete
// SessaoOnnx, which the header only declares.
Profundidade::~Profundidade() = default;

std::shared_ptr<Profundidade> tres_d_carregar_ajustes(const std::filesystem::path& pasta_dados,
                                                      const std::filesystem::path& pasta_base, plataforma::Sistema& sistema,
                                                      base::Relogio& relogio, std::shared_ptr<Processo> processo) {
    const auto pasta = pasta_dados / "profundidade";
    (void)base::pasta_privada_criar(pasta);  // a failure shows later as a missing model or a write error
    std::error_code ec;
    std::filesystem::remove_all(pasta / "cache", ec);
    // Must come before the return below, which moves `processo` away.
    tres_d_ler_ajustes(*processo, pasta);
    return std::make_shared<Profundidade>(pasta, pasta_base / "onnx", sistema, relogio, std::move(processo));
}

bool profundidade_modelo_presente(const Profundidade& p) {
    // With the error_code form a missing file answers false instead of throwing. Only the size is
    // compared, not the content.
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(p.pasta / kArquivoModelo, ec);
    return !ec && tamanho == base::arquivo_modelo(base::ArquivoModelo::profundidade_modelo).tamanho;
}

void profundidade_marcar_uso(Profundidade& p) {
    std::lock_guard t(p.trava_uso);
    p.ultimo_uso = p.relogio.agora();
}

bool profundidade_carregada(Profundidade& p) {
    std::lock_guard t(p.trava_sessao);
    return p.sessao != nullptr;
}

void profundidade_soltar(Profundidade& p) {
    // Declared before the lock, so destroyed after it: the session is torn down once the mutex is
    // free again.
    std::unique_ptr<classificador::SessaoOnnx> velha;
    std::lock_guard t(p.trava_sessao);
    velha = std::move(p.sessao);
}

namespace {

// One round: drops the session after 3 whole idle seconds; answers whether one may still be open. A running
// estimate holds the session's lock: the round is skipped rather than waited for.
bool rodada_soltar(Profundidade& p) {
    base::Instante ultimo;
    {
        std::lock_guard t(p.trava_uso);
        ultimo = p.ultimo_uso;
    }
    // The cast truncates: 2.9 s idle counts as 2 and keeps the session, 3.0 s counts as 3 and
    // drops it.
    const auto inteiros = std::chrono::duration_cast<std::chrono::seconds>(p.relogio.agora() - ultimo);
    std::unique_ptr<classificador::SessaoOnnx> velha;
    std::unique_lock t(p.trava_sessao, std::try_to_lock);
    if (!t.owns_lock()) return true;
    if (inteiros >= kOciosoSoltar) velha = std::move(p.sessao);
    // Null after the move above, so the round that drops the session answers false.
    const bool aberta = p.sessao != nullptr;
    t.unlock();
    if (velha) base::log_nivel(base::NivelLog::info, kModulo, "parado — saiu da memória");
    return aberta;
}

}  // namespace

void profundidade_tarefa_soltar(const std::shared_ptr<Profundidade>& p) {
    // The watchdog is a member of the state: a shared_ptr captured here would form a cycle and
    // keep the state alive.
    p->vigia.definir([fraco = std::weak_ptr(p)] {
        auto viva = fraco.lock();
        return viva && rodada_soltar(*viva);  // the state gone: so is its watchdog
    });
    p->vigia.armar();
}

}  // namespace qel::profundidade
