#pragma once
// The depth model's state: its folder (the model file and ajustes.json), the ONNX Runtime folder, the network's
// session (loaded by the first estimate, released after 3 idle seconds or by lite mode), the last-use time and
// the download lock. Two locks that are never held together guard the session and the last use; an estimate
// holds the session's for its whole run, so estimates use the network one at a time.
//
// Blocking operations (the request, the estimate, the on-demand release) run on the blocking pool.
#include "base/relogio.hpp"
#include "base/rodadas.hpp"
#include "classificador/baixar.hpp"
#include "profundidade/resultado.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}
namespace plataforma {
class Sistema;
}
namespace qel {
struct Processo;
}
namespace qel::classificador {
class SessaoOnnx;
}

namespace qel::profundidade {

inline constexpr std::string_view kArquivoModelo = "depth-anything-v2-small-int8.onnx";
inline constexpr int kThreadsIntra = 2;
// The idle watchdog looks every half second while a session is open and releases after 3 whole seconds without use.
inline constexpr std::chrono::milliseconds kIntervaloSoltar{500};
inline constexpr std::chrono::seconds kOciosoSoltar{3};

// The fetch of a photo: the whole exchange within 12 s, the body at most 15 MiB.
inline constexpr std::chrono::seconds kTempoPedido{12};
inline constexpr std::size_t kMaxBytesImagem = 15 * 1024 * 1024;  // 15,728,640
inline constexpr std::string_view kAgente =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36 Qel";
inline constexpr std::string_view kAceitar = "image/avif,image/webp,image/png,image/jpeg,image/*;q=0.8";
inline constexpr std::string_view kErroDesligado = "fotos em 3D desligadas";
// A model file that did not load, whose digest showed it damaged, was deleted and fetched again; this precedes
// the new download's error when that failed too.
inline constexpr std::string_view kErroDanificado = "o modelo de profundidade estava danificado e o novo download falhou: ";
// What the person reads when the 3D mode cannot start on this machine (the cause goes to the log): the model did
// not come (the sentence names its size in whole megabytes after "3D ("), or it came and does not open here.
inline constexpr std::string_view kErroModeloNaoVeio = "Não consegui baixar o modelo das fotos em 3D";
inline constexpr std::string_view kErroConfiraInternet = "Confira a internet e tente de novo.";
inline constexpr std::string_view kErroModeloNaoAbre =
    "As fotos em 3D não funcionam neste computador: o modelo de profundidade não abriu.";

class Profundidade {
public:
    Profundidade(std::filesystem::path pasta, std::filesystem::path pasta_onnx, plataforma::Sistema& sistema,
                 base::Relogio& relogio, std::shared_ptr<Processo> processo);
    ~Profundidade();
    Profundidade(const Profundidade&) = delete;
    Profundidade& operator=(const Profundidade&) = delete;

    const std::filesystem::path pasta;       // <data folder>/profundidade
    const std::filesystem::path pasta_onnx;  // the ONNX Runtime folder
    plataforma::Sistema& sistema;
    base::Relogio& relogio;
    const std::shared_ptr<Processo> processo;  // the 3D values (the feature switch and the mode)
    classificador::OpcoesDownload opcoes_download;

    std::mutex trava_sessao;
    std::unique_ptr<classificador::SessaoOnnx> sessao;  // under trava_sessao; empty when released
    std::mutex trava_uso;
    base::Instante ultimo_uso;  // under trava_uso
    // Held while the model file is checked and, when missing, downloaded: concurrent first requests wait for one
    // download, and two downloads never write the same temporary file.
    std::mutex trava_baixar;
    // The model file's digest was found right (or the file was just downloaded, so verified): a network that does
    // not open is then not the file's doing, and the file is not hashed again.
    std::atomic<bool> conferido{false};
    // The idle watchdog's rounds (profundidade_tarefa_soltar), started again by each opened session.
    base::Rodadas vigia;
};

// tres_d_carregar_ajustes: <data folder>/profundidade created, its `cache` folder removed, the 3D settings read
// into `processo`, the ONNX folder <base>/onnx.
[[nodiscard]] std::shared_ptr<Profundidade> tres_d_carregar_ajustes(const std::filesystem::path& pasta_dados,
                                                                    const std::filesystem::path& pasta_base,
                                                                    plataforma::Sistema& sistema, base::Relogio& relogio,
                                                                    std::shared_ptr<Processo> processo);

// Present: the file exists with exactly the size of its setting.
[[nodiscard]] bool profundidade_modelo_presente(const Profundidade& p);
void profundidade_marcar_uso(Profundidade& p);
[[nodiscard]] bool profundidade_carregada(Profundidade& p);
// Waits for a running estimate, then drops the session (lite mode).
void profundidade_soltar(Profundidade& p);
// The idle watchdog, every 0.5 s on the state's clock while a session is open (from now and from each later
// opening), for as long as the state lives; it never waits for an estimate.
void profundidade_tarefa_soltar(const std::shared_ptr<Profundidade>& p);

// A failed opening of the network: its text, and whether the model file refused to load (rather than the runtime
// library).
struct FalhaSessao {
    std::string texto;
    bool do_arquivo = false;
};
// The network loaded, unless it is already (blocking; takes the session's lock).
[[nodiscard]] std::expected<void, FalhaSessao> profundidade_sessao_abrir(Profundidade& p);

// The estimate of one image's bytes (blocking).
[[nodiscard]] std::expected<ResultadoProfundidade, std::string> profundidade_estimar(Profundidade& p, std::string_view bytes);
// The model file, under the download lock: nothing when it is present, otherwise fetched from the hub of
// `enderecos` and verified (the downloader's error text on failure). Blocking.
[[nodiscard]] std::expected<void, std::string> profundidade_garantir_modelo(Profundidade& p, const base::Enderecos& enderecos);
// Before the 3D mode is switched on: the model brought from the hub of `enderecos` when missing and the network
// opened (a damaged file fetched again once, as for a photo), so that a machine where photos cannot get their
// depth says so at once instead of lighting a mode that does nothing. Refused while the feature is off. The error
// is the sentence the person reads; the cause goes to the log. Blocking.
[[nodiscard]] std::expected<void, std::string> profundidade_preparar(Profundidade& p, const base::Enderecos& enderecos);
// The request for a photo's address: refused unless the feature and the mode are on, the address checked, the
// photo fetched with the internal-address guard, the model brought from the hub of `enderecos` when missing, the
// network opened (a model file it refuses is checked against its digest and, when damaged, fetched again once),
// then the estimate (blocking).
[[nodiscard]] std::expected<ResultadoProfundidade, std::string> profundidade_baixar_e_estimar(Profundidade& p,
                                                                                              const base::Enderecos& enderecos,
                                                                                              const std::string& url);

}  // namespace qel::profundidade
