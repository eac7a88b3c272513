#pragma once
// Loading the speech model into the voice state and transcribing a block of 16 kHz mono samples. Both block (the
// disk, the library): call them on the blocking pool.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace base {
class Relogio;
}

namespace qel::voz {

class Voz;

inline constexpr std::size_t kAmostrasMinimas = 4800;  // 0.3 s at 16 kHz: shorter audio is not sent to the model
inline constexpr unsigned kThreadsMinimas = 2;
inline constexpr unsigned kThreadsMaximas = 8;

inline constexpr std::string_view kErroVozNaoPronta = "a voz ainda não está pronta";
inline constexpr std::string_view kErroTranscrever = "a voz falhou ao transcrever";
inline constexpr std::string_view kErroModeloNaoCarregou = "o modelo da voz não carregou (arquivo corrompido?)";

struct Transcricao {
    std::string texto;
    std::uint64_t ms = 0;
    std::string lingua = "auto";
    float confianca = 0;
    float sem_fala = 1;
    bool operator==(const Transcricao&) const = default;
};

// {"texto", "ms", "lingua", "confianca", "sem_fala"} in this order; the floats in the shortest form that reads back
// as the same 32-bit value.
[[nodiscard]] std::string transcricao_json(const Transcricao& t);

// The voice library folder for a runtime folder: its parent joined with `voz` (the folder itself when it has no
// parent).
[[nodiscard]] std::filesystem::path voz_pasta_bibliotecas(const std::filesystem::path& pasta_runtime);

// Loads the libraries once (their kept error otherwise), reads the model file through the library's reader and
// puts the new context in place of any loaded one, which is freed. A failed load leaves the state as it was.
[[nodiscard]] std::expected<void, std::string> voz_carregar_modelo(Voz& v, const std::filesystem::path& pasta_runtime);

// Whether the speech library can load a model file of this name and size, asked before it is fetched: loads the
// libraries once (their kept error otherwise) and asks them. A library that has no such question is taken to
// load the model it is made for.
[[nodiscard]] std::expected<bool, std::string> voz_pode_carregar(Voz& v, const std::filesystem::path& pasta_runtime,
                                                                 std::string_view nome_arquivo, std::uint64_t bytes);

// Half the parallelism (rounded down) kept within 2..8; 2 when it cannot be read (0).
[[nodiscard]] unsigned voz_threads(unsigned paralelismo);

// Holds the context for the whole run. `relogio` times it.
[[nodiscard]] std::expected<Transcricao, std::string> voz_transcrever_bloqueante(Voz& v, std::span<const float> amostras,
                                                                                 std::string_view lingua,
                                                                                 const base::Relogio& relogio);

// True when a character lies in U+0400..U+04FF.
[[nodiscard]] bool contem_cirilico(std::string_view texto);
// Cyrillic letters of the table replaced by Latin ones (the first letter upper case for an upper-case letter);
// the rest copied as it is.
[[nodiscard]] std::string transliterar_cirilico(std::string_view texto);

}  // namespace qel::voz
