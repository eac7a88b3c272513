/*
 * Opens three shared libraries from one folder, fills a table of llama.cpp function pointers from
 * the last of them, starts the back end and loads models through that table. The result is kept in
 * a single process-wide object under a mutex, so successful calls to motor_backend_llama answer
 * the same table address. That call comes first: llama_modelo_abrir needs the table it answers,
 * and each ModeloLlama keeps a reference to the table to free its model later.
 */
#include "motor/llama_api.hpp"

#include <ggml-backend.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::motor {

namespace {

// libggml-base first, so the other two find it already loaded; libllama's own lookups then see all three.
constexpr std::string_view kBibliotecas[] = {"libggml-base.so", "libggml.v0.4.0.so", "libllama.v0.4.0.so"};
// Answered in two cases: libggml lacks one of the two entry points looked up by name, or no device
// registers.
constexpr std::string_view kErroBackend = "llama.cpp backend";
// Raised on each successful load and not lowered when a model is freed.
std::atomic<std::uint64_t> g_modelos_abertos{0};

// The handles follow the order of kBibliotecas and are picked by index further down: 1 is libggml,
// 2 is libllama. Changing that order means changing those indexes too.
struct Carregado {
    std::vector<std::shared_ptr<plataforma::Biblioteca>> bibliotecas;
    Llama api{};
};

// `trava` guards both optionals, and at most one of them ever holds a value. While both are empty,
// the next call tries the whole load.
struct EstadoProcesso {
    std::mutex trava;
    std::optional<Carregado> carregado;
    std::optional<std::string> erro_backend;  // set once: the back end does not start again in this process
};

// Built on the first call, which the language makes thread-safe, and never moved, so a pointer
// into it stays good until static objects are destroyed.
EstadoProcesso& estado() {
    static EstadoProcesso e;
    return e;
}

// The library's own lines are diagnostics: errors and warnings go to the leveled log, the rest is dropped.
void registrar_linha(ggml_log_level nivel, const char* texto, void*) {
    if (texto == nullptr || (nivel != GGML_LOG_LEVEL_ERROR && nivel != GGML_LOG_LEVEL_WARN)) return;
    std::string_view t(texto);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    // Errors are logged at the aviso level as well. A text of line breaks alone is empty by now
    // and is skipped.
    if (!t.empty()) base::log_nivel(base::NivelLog::aviso, "llama", t);
}

// F is deduced from the destination, so the pointer type comes from the llama.h declaration. A
// missing symbol leaves the destination null.
template <typename F>
bool achar(const plataforma::Biblioteca& b, const char* nome, F& destino) {
    destino = reinterpret_cast<F>(b.simbolo(nome));
    return destino != nullptr;
}

// Works on a local value and touches no shared state, so a failure halfway leaves EstadoProcesso
// as it was.
std::expected<Carregado, std::string> carregar(plataforma::Sistema& sistema, const std::filesystem::path& pasta) {
    Carregado c;
    for (std::string_view nome : kBibliotecas) {
        auto b = sistema.biblioteca_carregar(pasta / nome);
        if (!b) return std::unexpected("não consegui abrir " + std::string(nome) + ": " + b.error());
        // The back ends keep process-wide registries that outlive any handle: never unloaded.
        (*b)->manter_ate_o_fim();
        c.bibliotecas.push_back(std::move(*b));
    }
    const plataforma::Biblioteca& llama = *c.bibliotecas[2];
    Llama& a = c.api;
    bool ok = true;
// The lookup stands to the left of &&, so it runs even after an earlier one failed; `ok` stays
// false once any symbol is missing.
#define QEL_LLAMA(campo, simbolo) ok = achar(llama, #simbolo, a.campo) && ok
    QEL_LLAMA(model_default_params, llama_model_default_params);
    QEL_LLAMA(context_default_params, llama_context_default_params);
    QEL_LLAMA(backend_init, llama_backend_init);
    QEL_LLAMA(log_set, llama_log_set);
    QEL_LLAMA(model_load_from_file, llama_model_load_from_file);
    QEL_LLAMA(model_free, llama_model_free);
    QEL_LLAMA(model_get_vocab, llama_model_get_vocab);
    QEL_LLAMA(init_from_model, llama_init_from_model);
    QEL_LLAMA(free, llama_free);
    QEL_LLAMA(get_memory, llama_get_memory);
    QEL_LLAMA(memory_clear, llama_memory_clear);
    QEL_LLAMA(tokenize, llama_tokenize);
    QEL_LLAMA(token_to_piece, llama_token_to_piece);
    QEL_LLAMA(vocab_is_eog, llama_vocab_is_eog);
    QEL_LLAMA(batch_init, llama_batch_init);
    QEL_LLAMA(batch_free, llama_batch_free);
    QEL_LLAMA(decode, llama_decode);
    QEL_LLAMA(state_load_file, llama_state_load_file);
    QEL_LLAMA(state_save_file, llama_state_save_file);
    QEL_LLAMA(sampler_init_grammar, llama_sampler_init_grammar);
    QEL_LLAMA(sampler_apply, llama_sampler_apply);
    QEL_LLAMA(sampler_accept, llama_sampler_accept);
    QEL_LLAMA(sampler_free, llama_sampler_free);
    QEL_LLAMA(get_logits_ith, llama_get_logits_ith);
    QEL_LLAMA(vocab_n_tokens, llama_vocab_n_tokens);
#undef QEL_LLAMA
    // One missing function refuses the whole table, so callers need not test its pointers for
    // null.
    if (!ok) return std::unexpected("llama.cpp sem as funções esperadas em " + (pasta / kBibliotecas[2]).string());
    return c;
}

}  // namespace

// The lock is held for the whole load: a second caller waits, then finds the stored table or the
// stored error.
std::expected<const Llama*, std::string> motor_backend_llama(plataforma::Sistema& sistema, const std::filesystem::path& pasta) {
    auto& e = estado();
    std::lock_guard t(e.trava);
    if (e.erro_backend) return std::unexpected(*e.erro_backend);
    if (e.carregado) return &e.carregado->api;
    auto c = carregar(sistema, pasta);
    if (!c) return std::unexpected(c.error());
    const plataforma::Biblioteca& ggml = *c->bibliotecas[1];
    void (*carregar_todos)(const char*) = nullptr;
    size_t (*dispositivos)() = nullptr;
    if (!achar(ggml, "ggml_backend_load_all_from_path", carregar_todos) || !achar(ggml, "ggml_backend_dev_count", dispositivos)) {
        e.erro_backend = std::string(kErroBackend);
        return std::unexpected(*e.erro_backend);
    }
    // Set before the back ends are loaded, so that the library's messages from that step already
    // pass through registrar_linha.
    c->api.log_set(registrar_linha, nullptr);
    carregar_todos(pasta.c_str());
    // Without a device (no CPU back end found in the folder) no model can be loaded at all.
    if (dispositivos() == 0) {
        e.erro_backend = std::string(kErroBackend);
        return std::unexpected(*e.erro_backend);
    }
    c->api.backend_init();
    // Stored only once every step has succeeded. The address answered must be the one inside `e`,
    // since `c` ends with this call.
    e.carregado = std::move(*c);
    return &e.carregado->api;
}

std::expected<std::shared_ptr<ModeloLlama>, std::string> llama_modelo_abrir(const Llama& api,
                                                                            const std::filesystem::path& caminho) {
    const std::string texto = caminho.string();
    // c_str() is read up to the first NUL, so a path "a\0b" would open "a" instead.
    if (texto.find('\0') != std::string::npos) return std::unexpected("caminho do modelo com caractere NUL: " + texto);
    llama_model_params p = api.model_default_params();
    llama_model* m = api.model_load_from_file(texto.c_str(), p);
    if (m == nullptr) return std::unexpected("llama.cpp não carregou o modelo " + texto);
    ++g_modelos_abertos;
    // The ModeloLlama owns `m` and frees it through `api`, which must therefore outlive it.
    return std::make_shared<ModeloLlama>(api, m);
}

namespace motor_testes {
std::uint64_t modelos_abertos() { return g_modelos_abertos.load(); }
}  // namespace motor_testes

}  // namespace qel::motor
