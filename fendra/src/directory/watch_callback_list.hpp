#pragma once
// Callbacks that want to hear about "meta.json" changes. The list keeps weak references only: a registration
// keeps its callback alive, and a dropped registration costs nothing until the next broadcast sweeps it out.
#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace fendra::directory {

using MetaChangeCallback = std::function<void()>;

class WatchRegistration {
public:
    WatchRegistration() = default;
    explicit WatchRegistration(std::shared_ptr<const MetaChangeCallback> callback) : m_callback(std::move(callback)) {}

private:
    std::shared_ptr<const MetaChangeCallback> m_callback;
};

// One-shot result of a background job. If the sending side goes away without sending, waiting yields the fixed
// failure message (the engine reports it as a system error).
class CompletionHandle {
public:
    CompletionHandle(std::future<void> future, std::string failure_message)
        : m_future(std::move(future)), m_failure_message(std::move(failure_message)) {}

    [[nodiscard]] std::expected<void, std::string> wait();
    // Whether the job finished (successfully or not) within `timeout`.
    [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout);

private:
    std::future<void> m_future;
    std::string m_failure_message;
};

// The body of the broadcast thread: calls each callback in list order and lets go of it once called (so a
// callback its owner dropped meanwhile dies as soon as it has run), then completes the result. A callback that
// throws ends the delivery there and leaves the result uncompleted, which its waiter reads as the failure.
void deliver_watch_callbacks(std::vector<std::shared_ptr<const MetaChangeCallback>> callbacks,
                             std::promise<void> completion);

class WatchCallbackList {
public:
    static constexpr const char* kBroadcastThreadName = "watch-callbacks";
    static constexpr const char* kBroadcastFailure = "One of the callback panicked.";

    [[nodiscard]] WatchRegistration subscribe(MetaChangeCallback callback);
    // Calls every live callback once, in list order, on a thread of its own; returns without waiting.
    [[nodiscard]] CompletionHandle broadcast();
    [[nodiscard]] std::size_t entry_count() const;

private:
    mutable std::shared_mutex m_mutex;
    std::vector<std::weak_ptr<const MetaChangeCallback>> m_callbacks;
};

}  // namespace fendra::directory
