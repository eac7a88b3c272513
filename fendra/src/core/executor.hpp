#pragma once
// Executor: runs one task per segment, either one after the other on the calling thread or on a pool of threads
// while the caller waits, and gives the results back in argument order whatever the order the tasks finish in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"

namespace fendra {

class Executor {
public:
    [[nodiscard]] static Executor single_thread() { return Executor(0, {}); }
    // Threads are named by the prefix followed by their index ("fendra-search-0").
    [[nodiscard]] static Executor thread_pool(std::size_t num_threads, std::string thread_name_prefix) {
        return Executor(num_threads == 0 ? 1 : num_threads, std::move(thread_name_prefix));
    }

    [[nodiscard]] bool is_single_thread() const noexcept { return m_num_threads == 0; }

    // The task's results in argument order, or the first error: on one thread the first in argument order (later
    // arguments are not visited), on the pool the first to arrive.
    template <typename R, typename A, typename F>
    [[nodiscard]] FendraResult<std::vector<R>> map(F&& task, const std::vector<A>& arguments) const {
        std::vector<R> results;
        results.reserve(arguments.size());
        if (is_single_thread()) {
            for (const A& argument : arguments) {
                FendraResult<R> r = task(argument);
                if (!r) return std::unexpected(std::move(r).error());
                results.push_back(std::move(*r));
            }
            return results;
        }
        std::mutex lock;
        std::vector<std::optional<R>> slots(arguments.size());
        std::optional<FendraError> first_error;
        run_on_pool(arguments.size(), [&](std::size_t i) {
            FendraResult<R> r = task(arguments[i]);
            const std::lock_guard guard(lock);
            if (!r) {
                if (!first_error) first_error = std::move(r).error();
            } else {
                slots[i] = std::move(*r);
            }
        });
        if (first_error) return std::unexpected(std::move(*first_error));
        for (std::optional<R>& slot : slots) {
            if (!slot) return std::unexpected(FendraError::internal_error("One of the mapped execution failed."));
            results.push_back(std::move(*slot));
        }
        return results;
    }

private:
    Executor(std::size_t num_threads, std::string prefix) : m_num_threads(num_threads), m_prefix(std::move(prefix)) {}

    // Runs job(0) .. job(n - 1) on up to m_num_threads threads and returns when all have finished. A job that
    // fails to start on its thread leaves its slot empty, which map turns into the "mapped execution" error.
    void run_on_pool(std::size_t n, const std::function<void(std::size_t)>& job) const;

    std::size_t m_num_threads;  // 0: the calling thread
    std::string m_prefix;
};

}  // namespace fendra
