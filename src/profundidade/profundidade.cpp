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
      ultimo_uso(relogio_.agora()) {}

Profundidade::~Profundidade() = default;

std::shared_ptr<Profundidade> tres_d_carregar_ajustes(const std::filesystem::path& pasta_dados,
                                                      const std::filesystem::path& pasta_base, plataforma::Sistema& sistema,
                                                      base::Relogio& relogio, std::shared_ptr<Processo> processo) {
    const auto pasta = pasta_dados / "profundidade";
    (void)base::pasta_privada_criar(pasta);  // a failure shows later as a missing model or a write error
    std::error_code ec;
    std::filesystem::remove_all(pasta / "cache", ec);
    tres_d_ler_ajustes(*processo, pasta);
    return std::make_shared<Profundidade>(pasta, pasta_base / "onnx", sistema, relogio, std::move(processo));
}

bool profundidade_modelo_presente(const Profundidade& p) {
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
    std::unique_ptr<classificador::SessaoOnnx> velha;
    std::lock_guard t(p.trava_sessao);
    velha = std::move(p.sessao);
}

namespace {

void agendar_soltar(std::weak_ptr<Profundidade> fraco, base::Relogio& relogio) {
    relogio.depois(kIntervaloSoltar, [fraco, &relogio] {
        auto p = fraco.lock();
        if (!p) return;  // the state is gone: so is its watchdog
        base::Instante ultimo;
        {
            std::lock_guard t(p->trava_uso);
            ultimo = p->ultimo_uso;
        }
        const auto inteiros = std::chrono::duration_cast<std::chrono::seconds>(p->relogio.agora() - ultimo);
        if (inteiros >= kOciosoSoltar) {
            std::unique_ptr<classificador::SessaoOnnx> velha;
            // A running estimate holds the lock: this round is skipped rather than waited for.
            if (std::unique_lock t(p->trava_sessao, std::try_to_lock); t.owns_lock()) velha = std::move(p->sessao);
            if (velha) base::log_nivel(base::NivelLog::info, kModulo, "parado — saiu da memória");
        }
        agendar_soltar(fraco, relogio);
    });
}

}  // namespace

void profundidade_tarefa_soltar(const std::shared_ptr<Profundidade>& p) { agendar_soltar(p, p->relogio); }

}  // namespace qel::profundidade
