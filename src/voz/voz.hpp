#pragma once
// The speech recogniser's state, registered once by set-up under `voz`: the voice folder in the data folder, the
// loaded speech context (under its own lock, held by a transcription for its whole run, so transcriptions run one
// at a time and a release waits for one that runs) and the flag of a preparation in progress. The voice has no
// idle release: a loaded model stays until voz_soltar.
//
// The voice log, `voz.log` in the folder, gets one time-stamped line per voice operation. It holds what the person
// said, so it is created readable by its owner alone (0600).
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace plataforma {
class Sistema;
}

namespace qel::voz {

namespace parakeet {
struct Contexto;
}
class CarregadorVoz;

inline constexpr std::uintmax_t kVozLogMaximo = 1000000;
inline constexpr std::string_view kArquivoModeloVoz = "parakeet-v3-q4_k.bin";
inline constexpr std::string_view kArquivoLogVoz = "voz.log";

class Voz {
public:
    Voz(std::filesystem::path pasta, plataforma::Sistema& sistema, CarregadorVoz& carregador);
    ~Voz();
    Voz(const Voz&) = delete;
    Voz& operator=(const Voz&) = delete;

    [[nodiscard]] const std::filesystem::path& pasta() const { return m_pasta; }
    // Appends "[<seconds since 1970>] <linha>\n" (0 before 1970); a file already past kVozLogMaximo bytes is
    // emptied first. File errors are ignored.
    void log(std::string_view linha, std::int64_t agora_unix_ms);

    plataforma::Sistema& sistema;
    CarregadorVoz& carregador;

    std::mutex trava_contexto;
    parakeet::Contexto* contexto = nullptr;  // under trava_contexto; null when no model is loaded
    std::mutex trava_preparando;
    bool preparando = false;  // under trava_preparando
    // The model file's digest was found right (or the file was just downloaded, so verified): a model that does
    // not load is then not the file's doing, and the file is not hashed again.
    std::atomic<bool> conferido{false};

private:
    std::filesystem::path m_pasta;
};

// The voice folder inside the data folder.
[[nodiscard]] std::filesystem::path voz_pasta(const std::filesystem::path& pasta_dados);

// The state with <data folder>/voz created (an error is ignored), no model, no preparation; the process's library
// slot unless a test gives its own.
[[nodiscard]] std::shared_ptr<Voz> voz_novo(const std::filesystem::path& pasta_dados, plataforma::Sistema& sistema);
[[nodiscard]] std::shared_ptr<Voz> voz_novo(const std::filesystem::path& pasta_dados, plataforma::Sistema& sistema,
                                            CarregadorVoz& carregador);

[[nodiscard]] bool voz_carregada(Voz& v);
// Frees a loaded context (through the library, when its record is there); nothing when none is loaded.
void voz_soltar(Voz& v);

}  // namespace qel::voz
