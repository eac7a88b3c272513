#pragma once
// What one save of an office file and the page that asked for it agree on, whichever of them is first. The page
// waits only so long for the host's answer; when it gives up it cancels the save. The save, right before the rename
// that replaces the file, looks whether it was cancelled, under a lock of its own that a cancel takes too, and held
// only for that look and the rename. So exactly one of two things happens: the file is replaced, and a cancel that
// comes later is told so (with the name of the original kept beside it); or the save is cancelled, and the file is
// never replaced by it. The page then says what is true, never "not saved" for a save that happens afterwards.
//
// Beside that, how much work the save has done so far (bytes written, written out to the disk, copied): a count
// that grows while the save makes headway, so the page can tell a slow save at work (a large file synced to slow
// storage) from one that is stuck, and waits for the first as long as it keeps going.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qel::office {

inline constexpr std::string_view kSalvamentoCancelado = "o salvamento foi cancelado";

class ControleGravacao {
public:
    enum class Desfecho {
        em_curso,
        cancelado,  // by the page (or dropped unfinished): the file was not replaced
        salvo,      // the file was replaced
        falhou,     // it ended on an error: the file was not replaced
    };
    struct Situacao {
        Desfecho desfecho = Desfecho::em_curso;
        std::optional<std::string> original;  // when salvo: the name the original was kept under, if it was
    };

    // `n` more units of work done.
    void avancar(std::uint64_t n) noexcept { m_progresso.fetch_add(n, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t progresso() const noexcept { return m_progresso.load(std::memory_order_relaxed); }

    // The page gives up: a save still going is cancelled; one that is over stays as it ended. Gives how it is now.
    // Waits only while a rename is under way.
    Situacao cancelar();
    [[nodiscard]] Situacao situacao() const;
    [[nodiscard]] bool em_curso() const { return situacao().desfecho == Desfecho::em_curso; }

    // The save's last step: runs `trocar` (the rename) under the lock unless the save was cancelled, and records
    // the outcome (salvo, with `original`, when `trocar` succeeded). A cancelled save fails with
    // kSalvamentoCancelado, `trocar` not run.
    [[nodiscard]] std::expected<void, std::string> trocar_se_em_curso(const std::function<std::expected<void, std::string>()>& trocar,
                                                                      std::optional<std::string> original);
    // The save ended without replacing the file (an error, or dropped): a save still going is recorded as failed.
    void encerrar_sem_trocar();

private:
    mutable std::mutex m_trava;
    Situacao m_situacao;
    std::atomic<std::uint64_t> m_progresso{0};
};

// Runs in a save's last step right before the rename that replaces the file, on the save's thread.
using AntesDeTrocar = std::function<void(ControleGravacao&)>;

}  // namespace qel::office
