#pragma once
// IndexWriterStatus: one record per channel generation of the index writer (a new one at each commit): whether
// the generation is alive, and a receiving end of its channel for the workers started on it. IndexWriterBomb: owned
// by every worker; a worker that ends without defusing it (an error, or an abnormal end) kills its generation:
// adds then fail at once, and the channel's last receiving ends go with the workers.
#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>

#include "fendra/src/indexer/operation_channel.hpp"

namespace fendra::indexer {

class IndexWriterBomb;

class IndexWriterStatus : public std::enable_shared_from_this<IndexWriterStatus> {
public:
    explicit IndexWriterStatus(OperationReceiver receiver) : m_receiver(std::move(receiver)) {}

    [[nodiscard]] bool is_alive() const noexcept { return m_alive.load(std::memory_order_relaxed); }
    // A new receiving end, or none once the generation was killed.
    [[nodiscard]] std::optional<OperationReceiver> operation_receiver() const;
    [[nodiscard]] IndexWriterBomb create_bomb();

private:
    friend class IndexWriterBomb;
    void kill();

    std::atomic<bool> m_alive{true};
    mutable std::shared_mutex m_lock;
    std::optional<OperationReceiver> m_receiver;
};

class IndexWriterBomb {
public:
    explicit IndexWriterBomb(std::shared_ptr<IndexWriterStatus> status) : m_status(std::move(status)) {}
    IndexWriterBomb(IndexWriterBomb&&) noexcept = default;
    IndexWriterBomb& operator=(IndexWriterBomb&&) = delete;
    ~IndexWriterBomb() {
        if (m_status) m_status->kill();
    }
    void defuse() noexcept { m_status.reset(); }

private:
    std::shared_ptr<IndexWriterStatus> m_status;
};

}  // namespace fendra::indexer
