#pragma once
// The sentence classifier: an on-device multilingual sentence encoder (an ONNX network and its tokenizer.json,
// downloaded on demand into the data folder) that turns a short text into 384 floats of unit length, and a
// logistic question head over those vectors. The network is loaded on first use and released after 3 idle
// seconds unless the voice is on.
//
// Two locks, never held together: the model slot's (held for a whole embedding, so one runs at a time and a
// release waits for it) and the last-use time's (held briefly).
//
// Every operation but the two tasks blocks (disk, the runtime, the network): call it on the blocking pool.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arquivos_modelos.hpp"
#include "base/relogio.hpp"
#include "base/rodadas.hpp"
#include "classificador/baixar.hpp"

namespace base {
class Enderecos;
class Runtime;
}  // namespace base
namespace plataforma {
class Sistema;
}

namespace qel {
struct Aplicacao;
struct Processo;
}  // namespace qel

namespace qel::classificador {

class SessaoOnnx;
class Tokenizador;

inline constexpr std::size_t kDimensao = 384;
inline constexpr std::size_t kMaxTokensClassificador = 64;
inline constexpr int kThreadsIntraClassificador = 2;
// The idle watchdog looks every half second while the network is loaded and releases after 3 whole seconds
// without use.
inline constexpr std::chrono::milliseconds kIntervaloSoltar{500};
inline constexpr std::chrono::seconds kOciosoSoltar{3};
// The on-demand mark dates the last use this far back, so the watchdog releases about a second later.
inline constexpr std::chrono::seconds kRecuoSobDemanda{2};
// The files task tries a download this many times, waiting kEsperaBaseArquivos × (attempt + 1) after each
// failure (20, 40, 60 and 80 s).
inline constexpr int kTentativasArquivos = 4;
inline constexpr std::chrono::seconds kEsperaBaseArquivos{20};
// Below this, a norm counts as this (no division by zero for an all-zero mean).
inline constexpr float kNormaMinima = 1e-9f;

// What the user is told (the voice's answer while the network cannot load) after a file of the network did not
// load and its digest showed it damaged: it was deleted, and the files task brings it again; or that download
// failed (the failure's text follows); or no files task runs in this process, and the next start brings it. The
// note lasts until the network loads.
inline constexpr std::string_view kAvisoDanificado = "o arquivo do entendimento estava danificado; estou baixando de novo";
inline constexpr std::string_view kAvisoDanificadoFalhou = "o arquivo do entendimento estava danificado e o novo download falhou: ";
inline constexpr std::string_view kAvisoDanificadoDepois =
    "o arquivo do entendimento estava danificado e foi apagado; a Qel baixa de novo quando abrir";

// The question head: one weight per embedding dimension and a bias. No trained head ships with the program
// (kCabecaEmbutida holds none), so the score is absent until one does; the embeddings do not need it.
struct CabecaClassificador {
    std::vector<float> w;
    float b = 0;
};
extern const std::string_view kCabecaEmbutida;
// Reads {"w": [numbers...], "b": number}: every number of "w" in order (other elements skipped), "b" or 0; a text
// that does not parse gives an empty head.
[[nodiscard]] CabecaClassificador cabeca_ler(std::string_view json);

struct ArquivoClassificador {
    std::string_view local;
    base::ArquivoModelo configuracao;
};
inline constexpr std::array<ArquivoClassificador, 2> kArquivosClassificador = {{
    {"modelo.onnx", base::ArquivoModelo::classificador_modelo},
    {"tokenizer.json", base::ArquivoModelo::classificador_tokenizer},
}};

class Classificador : public std::enable_shared_from_this<Classificador> {
public:
    Classificador(std::filesystem::path pasta, std::filesystem::path pasta_onnx, CabecaClassificador cabeca,
                  plataforma::Sistema& sistema, base::Relogio& relogio);
    ~Classificador();
    Classificador(const Classificador&) = delete;
    Classificador& operator=(const Classificador&) = delete;

    const std::filesystem::path pasta;       // <data folder>/classificador: modelo.onnx and tokenizer.json
    const std::filesystem::path pasta_onnx;  // the ONNX Runtime folder
    const CabecaClassificador cabeca;
    plataforma::Sistema& sistema;
    base::Relogio& relogio;
    OpcoesDownload opcoes_download;  // the files task's downloads (tests shorten the wait limit)

    struct Rede;
    std::mutex trava_sessao;
    std::unique_ptr<Rede> sessao;  // under trava_sessao; empty when released
    std::mutex trava_uso;
    base::Instante ultimo_uso;                   // under trava_uso
    std::atomic<bool> arquivos_em_curso{false};  // one files task at a time
    // Per file of kArquivosClassificador: its digest was found right (or it was just downloaded, so verified), so
    // a load that fails is not the file's doing and the file is not hashed again.
    std::array<std::atomic<bool>, kArquivosClassificador.size()> conferidos{};

    // Where the files task last ran: a file found damaged later is brought again by the same runtime and table.
    std::mutex trava_origem;
    base::Runtime* runtime_arquivos = nullptr;           // under trava_origem
    std::optional<base::Enderecos> enderecos_arquivos;  // under trava_origem
    // What the user is told about the files (kAvisoDanificado...), empty when there is nothing to tell.
    std::mutex trava_aviso;
    std::string aviso;  // under trava_aviso
    // The idle watchdog's rounds (classificador_tarefa_soltar), started again by each load.
    base::Rodadas vigia;
};

// The state, with <data folder>/classificador created and the ONNX folder <base>/onnx. The head is the built-in
// one, unless the test switch QEL_TESTE_CABECA names a JSON file holding another.
[[nodiscard]] std::shared_ptr<Classificador> classificador_novo(const std::filesystem::path& pasta_dados,
                                                                const std::filesystem::path& pasta_base,
                                                                plataforma::Sistema& sistema, base::Relogio& relogio);

// Present means: exists with exactly the size of its setting.
[[nodiscard]] bool classificador_arquivo_presente(const Classificador& c, const ArquivoClassificador& a);

// Loads the network when its files are present. A load that a file fails (the session or the tokenizer, not the
// runtime library) has that file checked against its digest once: a damaged one is deleted, the user's note set
// and the files task asked for again (see kAvisoDanificado).
[[nodiscard]] bool classificador_carregar(Classificador& c);
// The note for the user about the files, or empty.
[[nodiscard]] std::string classificador_aviso(Classificador& c);
[[nodiscard]] std::expected<void, std::string> classificador_sessao_abrir(Classificador& c);
[[nodiscard]] bool classificador_carregado(Classificador& c);
[[nodiscard]] std::optional<std::vector<float>> classificador_embedding(Classificador& c, std::string_view texto);
[[nodiscard]] std::optional<float> classificador_pontuar(Classificador& c, std::string_view texto);
void classificador_soltar(Classificador& c);
void classificador_soltar_sob_demanda(Classificador& c);

// The files task on the blocking pool: brings each missing file (up to 4 attempts), then logs that both are
// ready. Asked for while one runs, it does not start a second one. Answers whether it started. The files come
// from the model hub of `enderecos` (the task keeps its own copy, and the state remembers both for a file found
// damaged later).
bool classificador_tarefa_arquivos(const std::shared_ptr<Classificador>& c, base::Runtime& runtime, base::Enderecos enderecos);
// The files task's body, run on the calling thread (waits through the state's clock).
void classificador_arquivos_garantir(Classificador& c, const base::Enderecos& enderecos);
// The idle watchdog: every 0.5 s on the state's clock while the network is loaded (from now and from each later
// load), for as long as the state lives; while the application's voice is on (`processo`) the network stays.
void classificador_tarefa_soltar(const std::shared_ptr<Classificador>& c, std::shared_ptr<const Processo> processo);
// A second launch of the program: when no network is loaded and QEL_SEM_CLASSIFICADOR is absent, the files task
// starts again (nothing is loaded).
void classificador_ao_abrir_segunda_instancia(Aplicacao& app);

}  // namespace qel::classificador
