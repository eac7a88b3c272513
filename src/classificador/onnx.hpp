#pragma once
// ONNX Runtime for the models that run on it (the classifier, the depth model): loaded once per process from
// the folder `onnx` beside the executable, its outcome kept for good, and sessions over model files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plataforma {
class Biblioteca;
class Sistema;
}  // namespace plataforma

namespace qel::classificador {

namespace ort {
struct OrtApi;
struct OrtEnv;
struct OrtSession;
}  // namespace ort

// The library's file inside the runtime folder.
inline constexpr std::string_view kArquivoOnnxRuntime = "libonnxruntime.so.1";
inline constexpr std::string_view kNomeAmbienteOnnx = "qel";
// Oldest runtime accepted (major, minor).
inline constexpr std::pair<int, int> kVersaoMinimaOnnx{1, 17};

// "1.17 or newer", read as (major, minor) from a version text such as "1.30.0"; false when it does not read.
[[nodiscard]] bool versao_onnx_aceita(std::string_view versao);

// A started runtime: the API table, its library (kept loaded) and the process's environment, made with the
// first session.
class RuntimeOnnx {
public:
    RuntimeOnnx(std::shared_ptr<plataforma::Biblioteca> biblioteca, const ort::OrtApi* api, std::string versao);
    ~RuntimeOnnx();
    RuntimeOnnx(const RuntimeOnnx&) = delete;
    RuntimeOnnx& operator=(const RuntimeOnnx&) = delete;

    [[nodiscard]] const ort::OrtApi& api() const { return *m_api; }
    [[nodiscard]] const std::string& versao() const { return m_versao; }
    // The environment "qel", created on first call; the error text of the runtime when it cannot be.
    [[nodiscard]] std::expected<ort::OrtEnv*, std::string> ambiente() const;

private:
    std::shared_ptr<plataforma::Biblioteca> m_biblioteca;
    const ort::OrtApi* m_api;
    std::string m_versao;
    mutable std::mutex m_trava;
    mutable ort::OrtEnv* m_ambiente = nullptr;
};

// One start-up: the first call loads the runtime from its folder and keeps the outcome; every later call (any
// folder) answers that same outcome. Concurrent first callers wait for the one start-up.
class InicioOnnx {
public:
    [[nodiscard]] std::expected<const RuntimeOnnx*, std::string> iniciar(plataforma::Sistema& sistema,
                                                                         const std::filesystem::path& pasta_onnx);

private:
    std::once_flag m_uma_vez;
    std::expected<std::unique_ptr<RuntimeOnnx>, std::string> m_resultado = std::unexpected(std::string());
};

// Loads and checks the runtime in `pasta_onnx`, without keeping anything (InicioOnnx keeps it).
[[nodiscard]] std::expected<std::unique_ptr<RuntimeOnnx>, std::string> onnx_carregar(plataforma::Sistema& sistema,
                                                                                     const std::filesystem::path& pasta_onnx);

// The process's start-up (never retried within the process).
[[nodiscard]] std::expected<const RuntimeOnnx*, std::string> onnx_iniciar_runtime(plataforma::Sistema& sistema,
                                                                                  const std::filesystem::path& pasta_onnx);

// The output a run hands back: its shape and its values as 32-bit floats.
struct SaidaOnnx {
    std::vector<std::int64_t> forma;
    std::vector<float> valores;
};

struct EntradaInt64 {
    const char* nome;
    std::span<std::int64_t> valores;  // the tensor's data, borrowed for the run
    std::vector<std::int64_t> forma;
};

struct EntradaFloat {
    const char* nome;
    std::span<float> valores;  // the tensor's data, borrowed for the run
    std::vector<std::int64_t> forma;
};

// A session over one model file. One run at a time (the caller's lock).
class SessaoOnnx {
public:
    ~SessaoOnnx();
    SessaoOnnx(const SessaoOnnx&) = delete;
    SessaoOnnx& operator=(const SessaoOnnx&) = delete;

    [[nodiscard]] static std::expected<std::unique_ptr<SessaoOnnx>, std::string> abrir(const RuntimeOnnx& runtime,
                                                                                       const std::filesystem::path& modelo,
                                                                                       int threads_intra);
    // Runs with the given inputs and reads the named output, which must be a float tensor.
    [[nodiscard]] std::expected<SaidaOnnx, std::string> rodar(std::span<const EntradaInt64> entradas, const char* saida);
    [[nodiscard]] std::expected<SaidaOnnx, std::string> rodar(std::span<const EntradaFloat> entradas, const char* saida);

private:
    SessaoOnnx(const RuntimeOnnx& runtime, ort::OrtSession* sessao) : m_runtime(runtime), m_sessao(sessao) {}
    struct Tensor {
        const char* nome;
        void* dados;
        std::size_t bytes;
        const std::vector<std::int64_t>* forma;
        int tipo;
    };
    [[nodiscard]] std::expected<SaidaOnnx, std::string> rodar_tensores(std::span<const Tensor> entradas, const char* saida);
    const RuntimeOnnx& m_runtime;
    ort::OrtSession* m_sessao;
};

}  // namespace qel::classificador
