/*
 * Runs a batch of numbered jobs on threads started for that one call, which draw the next index
 * from a shared atomic counter, so a slow job holds up only the thread running it; the caller
 * blocks until all are joined.
 */
#include "fendra/src/core/executor.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra {

void Executor::run_on_pool(std::size_t n, const std::function<void(std::size_t)>& job) const {
    std::atomic<std::size_t> next{0};
    const std::size_t num_threads = std::min(n, m_num_threads);
    std::vector<std::thread> threads;
    threads.reserve(num_threads);
    for (std::size_t t = 0; t < num_threads; ++t) {
        try {
            threads.emplace_back([&, t] {
                directory::set_current_thread_name(m_prefix + std::to_string(t));
                // fetch_add hands out each index once, and a thread stops at its first index of n
                // or more.
                for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
                    try {
                        job(i);
                    } catch (...) {
                        log::write(log::Level::Error, "fendra::core::executor",
                                   "Failed to send search task. It probably means all search threads have panicked. ");
                    }
                }
            });
        } catch (...) {
            break;  // no thread: the ones running take every job
        }
    }
    // No thread started, so the caller draws every index itself; for n = 0 the loop ends at once.
    if (threads.empty())
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) job(i);
    for (std::thread& t : threads) t.join();
}

}  // namespace fendra
