#pragma once
// FutureResult<T>: the answer to a task handed to another thread (the segment updater's). It is either ready (the
// result was known when the task was refused, always an error here) or pending on a one-shot channel whose sending
// end, a ResultPromise, goes with the task. If the promise is dropped without an answer (its job never ran), `wait`
// gives SystemError with the future's fixed failure text instead of blocking forever. A future may be dropped
// without waiting; the task still runs and its answer is thrown away.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "fendra/src/error/fendra_error.hpp"

namespace fendra::indexer {

namespace detail {
template <typename T>
struct OneShot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<FendraResult<T>> result;
    bool sender_gone = false;
};
}  // namespace detail

template <typename T>
class ResultPromise {
public:
    explicit ResultPromise(std::shared_ptr<detail::OneShot<T>> slot) : m_slot(std::move(slot)) {}
    ResultPromise(ResultPromise&&) noexcept = default;
    ResultPromise& operator=(ResultPromise&&) noexcept = delete;
    ResultPromise(const ResultPromise&) = delete;
    ~ResultPromise() {
        if (!m_slot) return;
        std::lock_guard lock(m_slot->mutex);
        m_slot->sender_gone = true;
        m_slot->done.notify_all();
    }

    void set(FendraResult<T> result) {
        std::lock_guard lock(m_slot->mutex);
        if (!m_slot->result) m_slot->result.emplace(std::move(result));
        m_slot->done.notify_all();
    }

private:
    std::shared_ptr<detail::OneShot<T>> m_slot;
};

template <typename T>
class FutureResult {
public:
    [[nodiscard]] static FutureResult ready(FendraResult<T> result) {
        FutureResult future;
        future.m_ready.emplace(std::move(result));
        return future;
    }
    // The future and the promise that answers it.
    [[nodiscard]] static std::pair<FutureResult, ResultPromise<T>> pending(std::string failure_message) {
        auto slot = std::make_shared<detail::OneShot<T>>();
        FutureResult future;
        future.m_slot = slot;
        future.m_failure_message = std::move(failure_message);
        return {std::move(future), ResultPromise<T>(std::move(slot))};
    }

    [[nodiscard]] FendraResult<T> wait() && {
        if (m_ready) return std::move(*m_ready);
        std::unique_lock lock(m_slot->mutex);
        m_slot->done.wait(lock, [&] { return m_slot->result.has_value() || m_slot->sender_gone; });
        if (m_slot->result) return std::move(*m_slot->result);
        return std::unexpected(FendraError::system_error(m_failure_message));
    }

private:
    FutureResult() = default;
    std::optional<FendraResult<T>> m_ready;
    std::shared_ptr<detail::OneShot<T>> m_slot;
    std::string m_failure_message;
};

}  // namespace fendra::indexer
