/*
 * Keeps one process-wide sink behind a mutex and its level in an atomic, so enabled needs no lock;
 * level 0 lies below Error and turns everything off.
 */
#include "fendra/src/log/log.hpp"

#include <atomic>
#include <mutex>

namespace fendra::log {
namespace {

std::atomic<int> g_max_level{0};
std::mutex g_mutex;
Sink& sink_slot() {
    static Sink sink;
    return sink;
}

}  // namespace

void set_sink(Sink sink, Level max_level) {
    std::lock_guard lock(g_mutex);
    const bool on = static_cast<bool>(sink);
    sink_slot() = std::move(sink);
    g_max_level.store(on ? static_cast<int>(max_level) : 0, std::memory_order_relaxed);
}

bool enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
    std::lock_guard lock(g_mutex);
    // Checked again under the lock, since the sink may have changed since the caller's test. The
    // sink runs with the mutex held, so it must not log itself.
    if (sink_slot() && enabled(level)) sink_slot()(level, target, message);
}

}  // namespace fendra::log
