/*
 * Opens the ONNX Runtime library at run time through its C API and runs models with it.
 * onnx_iniciar_runtime goes through one InicioOnnx, which has onnx_carregar open and vet the
 * library; SessaoOnnx::abrir then takes the environment from that runtime and creates a session,
 * and the rodar overloads bring typed inputs to one tensor form for rodar_tensores. Calls that
 * return a status go through verificar, which turns it into an expected. The runtime must outlive
 * its sessions, which reach the API table through it.
 */
#include "classificador/onnx.hpp"

#include <charconv>

#include "classificador/onnx_api.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::classificador {

namespace {

// Reads a status: NULL is success; otherwise its message, and the status is freed.
std::expected<void, std::string> verificar(const ort::OrtApi& api, ort::OrtStatus* status) {
    if (status == nullptr) return {};
    const char* m = api.GetErrorMessage(status);
    // The message belongs to the status, so it is copied into the string before ReleaseStatus
    // frees it.
    std::string texto = m != nullptr ? m : "erro do ONNX Runtime";
    api.ReleaseStatus(status);
    return std::unexpected(std::move(texto));
}

}  // namespace

// Compares major and minor as numbers, since as text "1.9" would sort after "1.17". "1.17.3" gives
// (1, 17) and the rest is ignored; "1", "1.17-rc" and an empty text are refused because each
// number must end at a dot, or, for the minor, at the end.
bool versao_onnx_aceita(std::string_view versao) {
    int maior = 0;
    int menor = 0;
    const char* fim = versao.data() + versao.size();
    auto [p, e] = std::from_chars(versao.data(), fim, maior);
    if (e != std::errc() || p == fim || *p != '.') return false;
    auto [q, e2] = std::from_chars(p + 1, fim, menor);
    if (e2 != std::errc() || (q != fim && *q != '.')) return false;
    return std::pair(maior, menor) >= kVersaoMinimaOnnx;
}

RuntimeOnnx::RuntimeOnnx(std::shared_ptr<plataforma::Biblioteca> biblioteca, const ort::OrtApi* api, std::string versao)
    : m_biblioteca(std::move(biblioteca)), m_api(api), m_versao(std::move(versao)) {}

// The process's runtime is never destroyed (it stays loaded until the process ends); a runtime that is, releases
// its environment before its library goes.
RuntimeOnnx::~RuntimeOnnx() {
    if (m_ambiente != nullptr) m_api->ReleaseEnv(m_ambiente);
}

// Creates the environment on first call and shares it with every later one; the lock keeps two
// sessions opened at once from creating two. A failure stores nothing, so the next call tries
// again. The pointer stays the runtime's to release.
std::expected<ort::OrtEnv*, std::string> RuntimeOnnx::ambiente() const {
    std::lock_guard t(m_trava);
    if (m_ambiente != nullptr) return m_ambiente;
    ort::OrtEnv* env = nullptr;
    if (auto r = verificar(*m_api, m_api->CreateEnv(ort::kLogError, kNomeAmbienteOnnx.data(), &env)); !r) {
        return std::unexpected(r.error());
    }
    m_ambiente = env;
    return env;
}

std::expected<std::unique_ptr<RuntimeOnnx>, std::string> onnx_carregar(plataforma::Sistema& sistema,
                                                                       const std::filesystem::path& pasta_onnx) {
    // The compiler vendor's runtime libraries that a Windows build preloads from this folder have no counterpart
    // here: the C++ runtime is an ordinary dependency that the system loader resolves.
    const auto caminho = pasta_onnx / kArquivoOnnxRuntime;
    auto biblioteca = sistema.biblioteca_carregar(caminho);
    if (!biblioteca) return std::unexpected("não consegui abrir " + std::string(kArquivoOnnxRuntime) + ": " + biblioteca.error());
    auto* obter = reinterpret_cast<ort::FuncaoGetApiBase>((*biblioteca)->simbolo("OrtGetApiBase"));
    if (obter == nullptr) return std::unexpected(caminho.string() + ": não tem OrtGetApiBase");
    const ort::OrtApiBase* base = obter();
    if (base == nullptr || base->GetVersionString == nullptr || base->GetApi == nullptr) {
        return std::unexpected(caminho.string() + ": OrtGetApiBase não respondeu");
    }
    const char* v = base->GetVersionString();
    const std::string versao = v != nullptr ? v : "";
    // An older library is dropped here (the handle closes it) and refused.
    if (!versao_onnx_aceita(versao)) {
        return std::unexpected("ONNX Runtime " + versao + " em " + caminho.string() +
                               " é antigo demais (precisa de 1.17 ou mais novo)");
    }
    // GetApi gives null when the library does not offer the requested API version. This last
    // refusal comes before manter_ate_o_fim, so a refused library can still be closed.
    const ort::OrtApi* api = base->GetApi(ort::kVersaoApi);
    if (api == nullptr) {
        return std::unexpected("ONNX Runtime " + versao + " em " + caminho.string() + " não oferece a API " +
                               std::to_string(ort::kVersaoApi));
    }
    // The runtime keeps threads and tables of its own that must outlive every session: once accepted, it stays.
    (*biblioteca)->manter_ate_o_fim();
    return std::make_unique<RuntimeOnnx>(std::move(*biblioteca), api, versao);
}

std::expected<const RuntimeOnnx*, std::string> InicioOnnx::iniciar(plataforma::Sistema& sistema,
                                                                   const std::filesystem::path& pasta_onnx) {
    // The first call decides for good: its result, success or failure, is kept, and later calls
    // get it back whatever folder they pass. Callers arriving during the first one wait for it.
    std::call_once(m_uma_vez, [&] {
        try {
            m_resultado = onnx_carregar(sistema, pasta_onnx);
        } catch (const std::exception& e) {
            // An exception leaving call_once would not mark it as done, and the next call would
            // load again; stored as a result, it is as final as any other failure.
            m_resultado = std::unexpected(std::string(e.what()));
        }
    });
    if (!m_resultado) return std::unexpected(m_resultado.error());
    return m_resultado->get();
}

std::expected<const RuntimeOnnx*, std::string> onnx_iniciar_runtime(plataforma::Sistema& sistema,
                                                                    const std::filesystem::path& pasta_onnx) {
    // Never destroyed: the runtime stays loaded until the process ends.
    static auto* inicio = new InicioOnnx();
    return inicio->iniciar(sistema, pasta_onnx);
}

SessaoOnnx::~SessaoOnnx() { m_runtime.api().ReleaseSession(m_sessao); }

std::expected<std::unique_ptr<SessaoOnnx>, std::string> SessaoOnnx::abrir(const RuntimeOnnx& runtime,
                                                                          const std::filesystem::path& modelo,
                                                                          int threads_intra) {
    // The reference to the API table stays valid because the runtime outlives this call and the
    // session it returns.
    const auto& api = runtime.api();
    auto env = runtime.ambiente();
    if (!env) return std::unexpected(env.error());
    ort::OrtSessionOptions* opcoes = nullptr;
    if (auto r = verificar(api, api.CreateSessionOptions(&opcoes)); !r) return std::unexpected(r.error());
    // Made right after the options exist, so every return below frees them. The session no longer
    // needs them once it is created.
    std::unique_ptr<ort::OrtSessionOptions, void (*)(ort::OrtSessionOptions*)> guarda(opcoes, api.ReleaseSessionOptions);
    if (auto r = verificar(api, api.SetIntraOpNumThreads(opcoes, threads_intra)); !r) return std::unexpected(r.error());
    ort::OrtSession* sessao = nullptr;
    if (auto r = verificar(api, api.CreateSession(*env, modelo.c_str(), opcoes, &sessao)); !r) {
        return std::unexpected(r.error());
    }
    // From here the session handle belongs to the object, whose destructor releases it.
    return std::unique_ptr<SessaoOnnx>(new SessaoOnnx(runtime, sessao));
}

std::expected<SaidaOnnx, std::string> SessaoOnnx::rodar(std::span<const EntradaInt64> entradas, const char* saida) {
    std::vector<Tensor> t;
    // Only pointers are gathered, no values are copied: `e` has to be a reference, or &e.forma
    // would dangle after its iteration. The size is in bytes, so 10 int64 values give 80.
    for (const auto& e : entradas) t.push_back({e.nome, e.valores.data(), e.valores.size_bytes(), &e.forma, ort::kTensorInt64});
    return rodar_tensores(t, saida);
}

std::expected<SaidaOnnx, std::string> SessaoOnnx::rodar(std::span<const EntradaFloat> entradas, const char* saida) {
    std::vector<Tensor> t;
    for (const auto& e : entradas) t.push_back({e.nome, e.valores.data(), e.valores.size_bytes(), &e.forma, ort::kTensorFloat});
    return rodar_tensores(t, saida);
}

// Wraps the inputs as tensors, runs the session for the single output named `saida` and copies
// that output into vectors. The guards release the API objects on every return, in reverse order
// of creation.
std::expected<SaidaOnnx, std::string> SessaoOnnx::rodar_tensores(std::span<const Tensor> entradas, const char* saida) {
    const auto& api = m_runtime.api();
    ort::OrtMemoryInfo* memoria = nullptr;
    if (auto r = verificar(api, api.CreateCpuMemoryInfo(ort::kAlocadorArena, ort::kMemoriaPadrao, &memoria)); !r) {
        return std::unexpected(r.error());
    }
    std::unique_ptr<ort::OrtMemoryInfo, void (*)(ort::OrtMemoryInfo*)> guarda_memoria(memoria, api.ReleaseMemoryInfo);

    // Holds the input tensors made so far, so a failure on the third input still releases the
    // first two.
    struct Valores {
        const ort::OrtApi& api;
        std::vector<ort::OrtValue*> v;
        ~Valores() {
            for (auto* x : v) api.ReleaseValue(x);
        }
    } tensores{api, {}};
    std::vector<const char*> nomes;
    for (const auto& e : entradas) {
        ort::OrtValue* valor = nullptr;
        // The tensor uses the caller's buffer in place instead of copying it, so the input data
        // must stay alive and unchanged until Run returns.
        if (auto r = verificar(api, api.CreateTensorWithDataAsOrtValue(memoria, e.dados, e.bytes, e.forma->data(),
                                                                       e.forma->size(), e.tipo, &valor));
            !r) {
            return std::unexpected(r.error());
        }
        tensores.v.push_back(valor);
        // Names and tensors are pushed in step, because Run pairs them by position.
        nomes.push_back(e.nome);
    }
    // Passed to Run as null, which makes the runtime allocate the output itself; the guard below
    // then owns it.
    ort::OrtValue* resultado = nullptr;
    if (auto r =
            verificar(api, api.Run(m_sessao, nullptr, nomes.data(), tensores.v.data(), tensores.v.size(), &saida, 1, &resultado));
        !r) {
        return std::unexpected(r.error());
    }
    std::unique_ptr<ort::OrtValue, void (*)(ort::OrtValue*)> guarda_resultado(resultado, api.ReleaseValue);
    ort::OrtTensorTypeAndShapeInfo* info = nullptr;
    if (auto r = verificar(api, api.GetTensorTypeAndShape(resultado, &info)); !r) return std::unexpected(r.error());
    std::unique_ptr<ort::OrtTensorTypeAndShapeInfo, void (*)(ort::OrtTensorTypeAndShapeInfo*)> guarda_info(
        info, api.ReleaseTensorTypeAndShapeInfo);
    int tipo = 0;
    std::size_t dimensoes = 0;
    std::size_t elementos = 0;
    if (auto r = verificar(api, api.GetTensorElementType(info, &tipo)); !r) return std::unexpected(r.error());
    // The data pointer comes untyped, so the element type is checked before the cast to float
    // further down; another type would be read as meaningless numbers.
    if (tipo != ort::kTensorFloat) return std::unexpected(std::string("a saída ") + saida + " não é float");
    if (auto r = verificar(api, api.GetDimensionsCount(info, &dimensoes)); !r) return std::unexpected(r.error());
    SaidaOnnx s;
    // GetDimensions writes into memory the caller provides, so the vector gets its size first. An
    // output shaped {1, 10, 384} has 3 dimensions and 3840 elements.
    s.forma.resize(dimensoes);
    if (auto r = verificar(api, api.GetDimensions(info, s.forma.data(), dimensoes)); !r) return std::unexpected(r.error());
    if (auto r = verificar(api, api.GetTensorShapeElementCount(info, &elementos)); !r) return std::unexpected(r.error());
    void* dados = nullptr;
    if (auto r = verificar(api, api.GetTensorMutableData(resultado, &dados)); !r) return std::unexpected(r.error());
    const auto* f = static_cast<const float*>(dados);
    // The data lives inside `resultado`, which is released on return, so the values are copied
    // out.
    s.valores.assign(f, f + elementos);
    return s;
}

}  // namespace qel::classificador
