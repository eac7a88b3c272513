/*
 * Runs subscribed callbacks on a detached thread and reports the outcome through a future.
 * subscribe stores a weak reference and returns the owning registration; broadcast turns live
 * entries into strong references under the lock, then passes them with a promise to
 * deliver_watch_callbacks. A set promise means every callback returned; one destroyed unset makes
 * wait return the failure message.
 */
#include "fendra/src/directory/watch_callback_list.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::directory {

std::expected<void, std::string> CompletionHandle::wait() {
    try {
        // get() consumes the future, so wait can be called once, and wait_for must not follow it.
        m_future.get();
        return {};
    } catch (...) {
        return std::unexpected(m_failure_message);
    }
}

bool CompletionHandle::wait_for(std::chrono::milliseconds timeout) {
    return m_future.wait_for(timeout) == std::future_status::ready;
}

void deliver_watch_callbacks(std::vector<std::shared_ptr<const MetaChangeCallback>> callbacks,
                             std::promise<void> completion) {
    try {
        for (std::shared_ptr<const MetaChangeCallback>& callback : callbacks) {
            (*callback)();
            callback.reset();
        }
    } catch (...) {
        // Dropping the promise uncompleted reports the failure to the waiter.
        return;
    }
    completion.set_value();
}

WatchRegistration WatchCallbackList::subscribe(MetaChangeCallback callback) {
    auto shared = std::make_shared<const MetaChangeCallback>(std::move(callback));
    std::unique_lock lock(m_mutex);
    m_callbacks.push_back(shared);
    return WatchRegistration(std::move(shared));
}

std::size_t WatchCallbackList::entry_count() const {
    std::shared_lock lock(m_mutex);
    return m_callbacks.size();
}

CompletionHandle WatchCallbackList::broadcast() {
    std::vector<std::shared_ptr<const MetaChangeCallback>> live;
    {
        std::unique_lock lock(m_mutex);
        std::size_t i = 0;
        while (i < m_callbacks.size()) {
            if (auto strong = m_callbacks[i].lock()) {
                live.push_back(std::move(strong));
                ++i;
            } else {
                // Fills the hole with the last entry and leaves i in place so that entry is
                // checked next. Order is not kept: [A, dead, C, D] becomes [A, D, C], and D is
                // called before C.
                m_callbacks[i] = std::move(m_callbacks.back());
                m_callbacks.pop_back();
            }
        }
    }
    // The mutex is released by now, so callbacks never run under it and may subscribe or broadcast
    // themselves.
    std::promise<void> promise;
    CompletionHandle handle(promise.get_future(), kBroadcastFailure);
    if (live.empty()) {
        promise.set_value();
        return handle;
    }
    try {
        // If the thread cannot start, the closure is destroyed with the promise unset, so the
        // returned handle reports failure.
        std::thread([promise = std::move(promise), live = std::move(live)]() mutable {
            set_current_thread_name(kBroadcastThreadName);
            deliver_watch_callbacks(std::move(live), std::move(promise));
        }).detach();
    } catch (const std::system_error& error) {
        log::emit(log::Level::Error, "fendra::directory::watch_event_router", [&] {
            return std::string("Failed to spawn thread to call watch callbacks. Cause: ") + error.what();
        });
    }
    return handle;
}

}  // namespace fendra::directory
