#pragma once
// What one save of an office file shares with the requests that ask about it while it runs: how much work it has
// done so far (bytes written, written out to the disk, copied), a count that grows while the save makes headway.

#include <atomic>
#include <cstdint>
#include <functional>

namespace qel::office {

class ControleGravacao {
public:
    // `n` more units of work done.
    void avancar(std::uint64_t n) noexcept { m_progresso.fetch_add(n, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t progresso() const noexcept { return m_progresso.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_progresso{0};
};

// Runs in a save's last step right before the rename that replaces the file, on the save's thread.
using AntesDeTrocar = std::function<void(ControleGravacao&)>;

}  // namespace qel::office
