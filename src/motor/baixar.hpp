#pragma once
// The language model's download pass: fetches the GGUF file from the model hub into the model folder, resuming a
// partial file with a byte range, retrying with growing pauses, giving up on a stalled connection, refusing to
// start when the disk is too full, then verifying the file's SHA-256 and warming the prompt's prefix. Every status
// change goes to the pages as the event `motor-estado` (the status record), and the pass ends with one more
// `motor-estado` whose payload is null.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/relogio.hpp"
#include "motor/motor.hpp"

namespace base {
class Enderecos;
class Runtime;
}  // namespace base

namespace qel::motor {

// Free space needed on top of the part of the file still missing.
inline constexpr std::uint64_t kFolgaDisco = 1'000'000'000;
inline constexpr int kTentativasMotor = 5;
// Pause after failed attempt n (0-based): kPausaBaseMotor × (n + 1), that is 15, 30, 45, 60 and 75 s.
inline constexpr std::chrono::seconds kPausaBaseMotor{15};
inline constexpr std::chrono::seconds kLimiteParadoMotor{60};
inline constexpr std::chrono::seconds kConexaoMotor{20};
// At most one progress event per this interval during a transfer.
inline constexpr std::chrono::milliseconds kIntervaloProgresso{700};

// The texts the page shows. The megabyte figures are the real model's, fixed: (size + margin) / 10^6 and size /
// 10^6, remainders dropped.
inline constexpr std::string_view kTextoSemEspaco = "Precisa de 2117 MB livres";
inline constexpr std::string_view kTextoCorrompido = "arquivo corrompido — vai baixar de novo";
inline constexpr std::string_view kTextoParado = "rede parada há 60 s";
inline constexpr std::string_view kTextoSemDigest = "sem SHA-256 esperado configurado para o modelo";
static_assert((kTamanhoModelo + kFolgaDisco) / 1'000'000 == 2117 && kTamanhoModelo / 1'000'000 == 1117);

// Where the file comes from and what it must be: the model-file settings (base::ArquivoModelo::motor_modelo).
struct FonteMotor {
    std::string url;
    std::uint64_t tamanho = kTamanhoModelo;
    std::string sha256;  // 64 lowercase hexadecimal characters; empty: none known, nothing is downloaded
    base::Duracao limite_parado = kLimiteParadoMotor;
    std::string agente_usuario;  // the site user agent of the caller's address table
};
[[nodiscard]] FonteMotor motor_fonte_configurada(const base::Enderecos& enderecos);

// True exactly when the file reads and its digest is `sha256`, byte for byte. Blocking.
[[nodiscard]] bool motor_conferir_modelo(const std::filesystem::path& caminho, std::string_view sha256);

// Receives the JSON payload of each `motor-estado` event.
using EmitirMotor = std::function<void(const std::string& payload)>;

// After the library refused the model file: its digest, once. A damaged file is deleted, the status becomes
// kTextoCorrompido (shown to the page), and a download pass brings the file again, started the way the last one
// was (the running one goes again at its end); with no pass ever started, the page's own download button will.
// Blocking (hashes the file).
void motor_conferir_apos_falha(Motor& m);

// One whole pass on the calling thread (blocking: network, disk, digest, warm-up; pauses on the state's clock).
void motor_baixar_passo(Motor& m, const FonteMotor& fonte, const EmitirMotor& emitir);
// The pass on the blocking pool, unless one is running already: answers whether it started. The file comes from
// the model hub of `enderecos`. The state keeps how it was started (motor_conferir_apos_falha).
bool motor_tarefa_baixar(const std::shared_ptr<Motor>& m, base::Runtime& runtime, const base::Enderecos& enderecos,
                         EmitirMotor emitir);

}  // namespace qel::motor
