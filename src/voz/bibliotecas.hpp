#pragma once
// The speech library and the tensor libraries under it, loaded once per process by absolute path from the voice
// library folder (`voz` beside the ONNX Runtime folder), in this order:
//   libgomp.so.1      the OpenMP runtime; optional (a build without OpenMP does not ship it)
//   libggml-base.so   the tensor library's base, then libggml.so, whose backends in the folder are registered
//   libparakeet.so    the speech library: parakeet_log_set (called once, silencing it), the nine functions kept
//                     and, when it has it, parakeet_model_supported
// The outcome is kept: the record for the life of the process, or the error of the failed attempt, which is never
// retried (a later call answers it at once, without touching the disk). On a failure every library loaded so far
// is unloaded again: the one being handled first, then the others in load order.
#include <array>
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "voz/parakeet_api.hpp"

namespace plataforma {
class Biblioteca;
class Sistema;
}  // namespace plataforma

namespace qel::voz {

inline constexpr std::string_view kBibliotecaOpenMp = "libgomp.so.1";
inline constexpr std::string_view kBibliotecaGgmlBase = "libggml-base.so";
inline constexpr std::string_view kBibliotecaGgml = "libggml.so";
inline constexpr std::string_view kBibliotecaParakeet = "libparakeet.so";

struct BibliotecaVoz {
    // In load order: the OpenMP runtime (only when it loaded), ggml-base, ggml, the speech library.
    std::vector<std::shared_ptr<plataforma::Biblioteca>> bibliotecas;
    parakeet::InitWithParams init_with_params = nullptr;
    parakeet::ContextDefaultParams context_default_params = nullptr;
    parakeet::FullDefaultParams full_default_params = nullptr;
    parakeet::Full full = nullptr;
    parakeet::FullNSegments full_n_segments = nullptr;
    parakeet::FullGetSegmentText full_get_segment_text = nullptr;
    parakeet::FullNTokens full_n_tokens = nullptr;
    parakeet::FullGetTokenP full_get_token_p = nullptr;
    parakeet::Free free = nullptr;
    // Optional: whether a model file can be loaded at all (null when the library does not answer it).
    parakeet::ModelSupported model_supported = nullptr;
};

// The nine kept functions, in the order they are resolved (the first missing one names the error).
inline constexpr std::array<std::string_view, 9> kFuncoesParakeet = {
    "parakeet_init_with_params",
    "parakeet_context_default_params",
    "parakeet_full_default_params",
    "parakeet_full",
    "parakeet_full_n_segments",
    "parakeet_full_get_segment_text",
    "parakeet_full_n_tokens",
    "parakeet_full_get_token_p",
    "parakeet_free",
};

// One attempt's steps, with no slot: the record, or the error text ("não consegui abrir <arquivo>: <causa>", the
// cause alone for a missing ggml_backend_load_all_from_path, "<função>: <causa>" for a missing function).
[[nodiscard]] std::expected<BibliotecaVoz, std::string> voz_bibliotecas_abrir(plataforma::Sistema& sistema,
                                                                              const std::filesystem::path& pasta);

// The slot that holds the outcome. One per process (carregador_voz()); tests make their own.
class CarregadorVoz {
public:
    // Fills the slot on the first call (callers meanwhile wait) and answers the kept outcome. A copy of the
    // error text on failure.
    [[nodiscard]] std::expected<const BibliotecaVoz*, std::string> carregar(plataforma::Sistema& sistema,
                                                                            const std::filesystem::path& pasta);
    // The record when the slot holds one; never loads.
    [[nodiscard]] const BibliotecaVoz* carregada() const;

private:
    std::once_flag m_uma_vez;
    std::optional<std::expected<BibliotecaVoz, std::string>> m_resultado;  // written once, inside call_once
    std::atomic<const BibliotecaVoz*> m_pronta{nullptr};
};

// The process's slot; never destroyed (the libraries stay loaded until the process ends).
[[nodiscard]] CarregadorVoz& carregador_voz();

}  // namespace qel::voz
