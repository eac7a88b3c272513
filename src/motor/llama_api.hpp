#pragma once
// The entry points of llama.cpp this module calls, looked up in the libraries loaded with dlopen from the folder
// beside the executable. Include from this module's .cpp files only: it brings in llama.h.
#include <llama.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace plataforma {
class Sistema;
}

namespace qel::motor {

struct Llama {
    decltype(&::llama_model_default_params) model_default_params;
    decltype(&::llama_context_default_params) context_default_params;
    decltype(&::llama_backend_init) backend_init;
    decltype(&::llama_log_set) log_set;
    decltype(&::llama_model_load_from_file) model_load_from_file;
    decltype(&::llama_model_free) model_free;
    decltype(&::llama_model_get_vocab) model_get_vocab;
    decltype(&::llama_init_from_model) init_from_model;
    decltype(&::llama_free) free;
    decltype(&::llama_get_memory) get_memory;
    decltype(&::llama_memory_clear) memory_clear;
    decltype(&::llama_tokenize) tokenize;
    decltype(&::llama_token_to_piece) token_to_piece;
    decltype(&::llama_vocab_is_eog) vocab_is_eog;
    decltype(&::llama_batch_init) batch_init;
    decltype(&::llama_batch_free) batch_free;
    decltype(&::llama_decode) decode;
    decltype(&::llama_state_load_file) state_load_file;
    decltype(&::llama_state_save_file) state_save_file;
    decltype(&::llama_sampler_init_grammar) sampler_init_grammar;
    decltype(&::llama_sampler_apply) sampler_apply;
    decltype(&::llama_sampler_accept) sampler_accept;
    decltype(&::llama_sampler_free) sampler_free;
    decltype(&::llama_get_logits_ith) get_logits_ith;
    decltype(&::llama_vocab_n_tokens) vocab_n_tokens;
};

// The libraries of `pasta` loaded and the back end started, once per process: the CPU back ends are registered
// from that folder (ggml_backend_load_all_from_path) before llama_backend_init. A library that is missing or
// lacks an entry point answers the loader's text (and the next call tries again); a back end that registers no
// device answers "llama.cpp backend", then and on every later call. Blocking (disk).
[[nodiscard]] std::expected<const Llama*, std::string> motor_backend_llama(plataforma::Sistema& sistema,
                                                                           const std::filesystem::path& pasta);

// A loaded model; freed when the last reference goes.
class ModeloLlama {
public:
    ModeloLlama(const Llama& api, llama_model* modelo) : api(api), modelo(modelo) {}
    ~ModeloLlama() { api.model_free(modelo); }
    ModeloLlama(const ModeloLlama&) = delete;
    ModeloLlama& operator=(const ModeloLlama&) = delete;
    const Llama& api;
    llama_model* const modelo;
};

// Loads a GGUF file with the library's default parameters. Blocking.
[[nodiscard]] std::expected<std::shared_ptr<ModeloLlama>, std::string> llama_modelo_abrir(const Llama& api,
                                                                                          const std::filesystem::path& caminho);

}  // namespace qel::motor
